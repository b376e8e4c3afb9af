// E2M status datagrams on any bytes: the first byte picks the input
// protocol (and the interlock hack), the rest is the datagram. Whatever is
// read leaves the driver answering with states, flags and texts.
#include "engine/controls/motion/qmotionplatforme2m.h"
#include "fuzz_support.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  if (size == 0) return 0;
  QMotionPlatformE2M driver;
  driver.SetProtocolIn(data[0] & 3);
  if (data[0] & 4) driver.SetFlags(driver.GetFlags() | QMotionPlatformE2M::HACK_INTERLOCK);
  driver.ReadDatagram(data + 1, int(size - 1));
  driver.ReadDatagram(data + 1, int(size - 1) / 2);
  if (!QMotionPlatformE2M::GetStateName(driver.GetMotionState())) abort();
  if (!QMotionPlatformE2M::GetWheelStateName(driver.GetWheelState())) abort();
  (void)driver.GetSafetyFlags();
  for (int i = 0; i < 32; i++)
    if (driver.GetButton(i) & ~1) abort();
  return 0;
}
