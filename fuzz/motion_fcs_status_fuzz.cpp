// FCS status datagrams on any bytes: the first byte picks the input
// protocol and the raw form, the rest is the big-endian datagram.
#include "engine/controls/motion/qmotionplatformfcs.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  if (size == 0) return 0;
  QMotionPlatformFCS driver;
  driver.SetProtocolIn(data[0] % 12);
  driver.SetRaw(data[0] & 0x80);
  driver.ReadDatagram(data + 1, int(size - 1));
  if (!QMotionPlatformFCS::GetStateName(driver.GetMotionState())) abort();
  (void)driver.GetSafetyFlags();
  for (int i = 0; i < 32; i++)
    if (driver.GetButton(i) & ~1) abort();
  return 0;
}
