// Any bytes as skids.bin, read with the buffer size its header claims (so
// most inputs pass the first checks); whatever loads must write and read
// back to the same marks.
#include "vendax/core/log.h"
#include "world/nodes/worldskidsfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
void quiet(const char *) {}

std::string TempName(const char *what) {
  return std::string("/tmp/skids_fuzz_") + std::to_string(getpid()) + what;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  qwarn_set_output(&quiet);
  qmsg_set_output(&quiet);
  qerr_set_output(&quiet);
  std::string in = TempName(".in"), out = TempName(".out");
  FILE *fp = fopen(in.c_str(), "wb");
  if (!fp) return 0;
  fwrite(data, 1, size, fp);
  fclose(fp);
  int32_t bufferSize = 4;
  if (size >= 8) memcpy(&bufferSize, data + 4, 4);
  if (bufferSize < 0 || bufferSize > 4096) bufferSize = 4;

  WorldSkidsFile f;
  if (f.Read(in.c_str(), bufferSize)) {
    size_t total = 0;
    for (int32_t c : f.pointCounts) {
      if (c < 0 || c > bufferSize) abort();
      total += size_t(c);
    }
    if (total != f.records.size()) abort();
    if (!f.Write(out.c_str())) abort();
    WorldSkidsFile again;
    if (!again.Read(out.c_str(), bufferSize)) abort();
    if (memcmp(again.pointCounts, f.pointCounts, sizeof f.pointCounts) != 0) abort();
    if (again.records.size() != f.records.size() ||
        (f.records.size() && memcmp(again.records.data(), f.records.data(),
                                    f.records.size() * sizeof f.records[0]) != 0))
      abort();
    remove(out.c_str());
  }
  remove(in.c_str());
  return 0;
}
