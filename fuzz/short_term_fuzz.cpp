// The last race's file, short_term.ini, on any text, read back as the
// results page reads it: at most 50 cars, each car's customer id asked of
// the statistics service (a local HTTP server here, answering every
// question with one car's last race). Each question carries the id as its
// one value, encoded, whatever the file holds; the answer reaches the
// car's entry; the cars beyond the count are "-".
#include "engine/network/rlaplog.h"
#include "engine/network/rstatsclient.h"
#include "engine/testing/rhttptestserver.h"
#include "fuzz/fuzz_support.h"
#include "vendax/core/qinfo.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const char *const ANSWER = "<lastrace><car>coupe</car><track>oval</track><distance>1234</distance>"
                           "<time_driven>61000</time_driven><laps>3</laps></lastrace>";

class Host : public RLapLogHost {
public:
  RRace *Race() override { return nullptr; }
  const char *TrackName() override { return ""; }
  bool Driver(RCar *, qstring *, qstring *) override { return false; }
  RStatsClient *StatsClient() override { return &stats; }
  RStatsClient stats;
};

int FromHex(char c) {
  return c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// The id a question carried: its one value "cid=...", decoded.
std::string AskedId(const std::string &target) {
  const size_t q = target.find('?');
  if (q == std::string::npos || target.compare(q + 1, 4, "cid=") != 0) abort();
  const std::string value = target.substr(q + 5);
  if (value.find_first_of("&=?#/ ") != std::string::npos) abort();
  std::string id;
  for (size_t i = 0; i < value.size(); i++) {
    if (value[i] != '%') {
      id += value[i];
      continue;
    }
    if (i + 2 >= value.size() || FromHex(value[i + 1]) < 0 || FromHex(value[i + 2]) < 0) abort();
    id += char(FromHex(value[i + 1]) * 16 + FromHex(value[i + 2]));
    i += 2;
  }
  return id;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  static RHttpTestServer *server = nullptr;
  static Host *host = nullptr;
  if (!host) {
    // The file is the working folder's.
    if (chdir(fuzz::PrivateDir().c_str()) != 0) abort();
    server = new RHttpTestServer([](const std::string &) {
      return RHttpTestServer::Reply{200, ANSWER};
    });
    host = new Host;
    QInfo settings(fuzz::PrivateFile("stats.ini").c_str(), QInfo::NO_WARN_MISSING);
    settings.SetString("statsclient.enable", "1");
    settings.SetString("statsclient.host", "127.0.0.1");
    settings.SetInt("statsclient.port_http", server->GetPort());
    host->stats.Load(&settings, "statsclient");
    settings.SetFlags(0);
    vkSetLapLogHost(host);
  }
  fuzz::WriteFile("short_term.ini", data, size);
  const size_t asked = server->GetTargets().size();
  static RLastRace table;
  vkReadLastRace(&table);
  if (table.count < 0 || table.count > RLastRace::MAX) abort();
  const std::vector<std::string> targets = server->GetTargets();
  if (targets.size() - asked != size_t(table.count)) abort();
  for (int i = 0; i < table.count; i++) {
    const RResultRecord &e = table.entry[i];
    if (AskedId(targets[asked + size_t(i)]) !=
        std::string(e.cid.GetCString() ? e.cid.GetCString() : ""))
      abort();
    if (e.laps != 3 || e.distance != 1234 || e.time_driven != 61000) abort();
  }
  for (int i = table.count; i < RLastRace::MAX; i++)
    if (table.name[i] != qstring("-") || table.entry[i].cid != qstring("-")) abort();
  return 0;
}
