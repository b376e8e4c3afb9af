// Whatever bytes it is given, read as a DDS file (header and levels).
#include "kzm/gl/dglobal.h"
#include "kzm/shader/dddds.h"
#include "vendax/core/log.h"

static void Quiet(const char *) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool once = (qwarn_set_output(&Quiet), qerr_set_output(&Quiet), kzmGetDGlobal(), true);
  (void)once;
  DDDS dds;
  if (dds.LoadFromMemory(data, size, "fuzz.dds")) {
    // Every level read lies inside the buffer it claims.
    for (int i = 0; i < DDDS::MAX_LEVELS; i++)
      if (dds.GetLevel(i)) {
        volatile uint8_t last = dds.GetLevel(i)[dds.GetLevelSize(i) - 1];
        (void)last;
      }
  }
  return 0;
}
