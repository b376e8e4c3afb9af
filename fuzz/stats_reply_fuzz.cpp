// The statistics service's replies on arbitrary bytes: every list and record
// reader, in the XML form and the word form, with counts up to and past the
// lists' capacities.
#include "engine/network/rstatsclient.h"
#include "engine/network/rstatsreply.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  const qstring reply(bytes.c_str()); // a reply is text up to its first 0
  const int n = size ? data[0] % 64 : 0;
  auto distances = std::make_unique<RStatsBestDistances>();
  auto laps = std::make_unique<RStatsBestLaps>();
  auto drivers = std::make_unique<RStatsHeatDrivers>();
  vkStatsReadBestDistances(reply, n, distances.get());
  vkStatsReadBestDistances(reply, 1000, distances.get());
  vkStatsReadBestLaps(reply, n, laps.get());
  vkStatsReadHeatDrivers(reply, drivers.get());
  qstring ids[8], names[8];
  int maxID = 0;
  vkStatsReadHeats(reply, ids, 8);
  vkStatsReadCompetitions(reply, ids, names, 8, &maxID);
  vkStatsReadLinkDistances(reply, n, distances.get());
  vkStatsReadLinkLaps(reply, 1000, true, laps.get());
  vkStatsReadLinkLaps(reply, n, false, laps.get());
  vkStatsReadLinkCompetitions(reply, ids, names, 8);
  vkStatsReplyInt(reply.GetCString());
  RStatsXmlReply x(reply);
  qstring text;
  x.Text("customer.firstname", text);
  x.Int("lastrace.distance");
  RStatsWords w(reply);
  for (int i = -1; i <= w.Count(); i++) w.Int(i);
  return 0;
}
