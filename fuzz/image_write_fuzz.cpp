// The TGA and SGI writers on pictures of any size up to past what the
// formats can state (tall ones included): the first four bytes give width
// and height, the rest the pixels (repeated). What the formats hold reads
// back pixel for pixel; what they can't is refused and leaves no file.
#include "image_fuzz.h"

#include <algorithm>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  if (size < 5) return 0;
  int w = 1 + (data[0] | (data[1] & 0x1F) << 8);                // 1 .. 8192
  int h = 1 + (data[2] | data[3] << 8) + (data[1] >> 5) * 3000; // 1 .. 86536
  if (int64_t(w) * h > (1 << 18)) return 0;
  QBitMap bm(32, w, h);
  uint8_t *p = bm.GetPixelPointer(0, 0);
  size_t n = size_t(bm.GetByteSize()), have = size - 4;
  for (size_t at = 0; at < n; at += have) memcpy(p + at, data + 4, std::min(have, n - at));
  ImageRoundTrip(bm, 1 << 18);
  return 0;
}
