// Run-length coders of 32-bit pixels (TGA packets) and of runs only.
#include "vendax/image/qbitmap.h"

#include "vendax/core/log.h"

#include <cstring>

namespace {

// memcpy lets the pixels start at any address, and the 64-bit product keeps i * 4 from
// overflowing.
uint32_t Pixel(const uint8_t *pixels, int i) {
  uint32_t v;
  memcpy(&v, pixels + int64_t(i) * 4, 4);
  return v;
}

bool ThreeEqual(const uint8_t *pixels, int i, int n) {
  return i + 2 < n && Pixel(pixels, i) == Pixel(pixels, i + 1) &&
         Pixel(pixels, i) == Pixel(pixels, i + 2);
}

int PixelSize(int depth) { return depth == 32 ? 4 : depth == 24 ? 3 : depth == 16 ? 2 : 0; }

} // namespace

// Three or more equal pixels become a run packet, the rest go out as copies: A A A B gives 0x82 A
// 0x00 B, 10 bytes. The caller sizes out, with room for the count bytes on top of the pixels.
int RLECompress(uint8_t *out, const uint8_t *pixels, int size) {
  qmsg("RLECompress(size=%d)\n", size);
  int n = size / 4, o = 0;
  for (int p = 0; p < n;) {
    qmsg("i=%d\n", p);
    int len = 1;
    if (ThreeEqual(pixels, p, n)) {
      qmsg("Seeing run\n");
      uint32_t pix = Pixel(pixels, p);
      while (p + len < n && len < 128 && Pixel(pixels, p + len) == pix) len++;
      qmsg("Run of length %d, pix %x\n", len, pix);
      out[o++] = uint8_t((len - 1) | 0x80);
      memcpy(out + o, pixels + int64_t(p) * 4, 4);
      o += 4;
    } else {
      while (p + len < n && len < 127 && !ThreeEqual(pixels, p + len, n)) len++;
      qmsg("Copy length %d\n", len);
      // The copy stopped before the next three equal pixels, which then start a run; a mere pair
      // stays inside the copy.
      out[o++] = uint8_t(len - 1);
      memcpy(out + o, pixels + int64_t(p) * 4, size_t(len) * 4);
      o += len * 4;
    }
    p += len;
  }
  qmsg("Ret size %d\n", o);
  return o;
}

int RLEEncodeRuns(uint8_t *out, const uint8_t *in, int size, int depth) {
  int ps = PixelSize(depth);
  if (!ps) return 0;
  int n = size / ps, o = 0;
  for (int p = 0; p < n;) {
    const uint8_t *pix = in + int64_t(p) * ps;
    int len = 1;
    while (p + len < n && len < 127 && !memcmp(pix, pix + int64_t(len) * ps, size_t(ps))) len++;
    // Counts 1 to 127 become 0x81 to 0xFF; a lone pixel is a run of 1.
    out[o++] = uint8_t(0x80 + len);
    memcpy(out + o, pix, size_t(ps));
    o += ps;
    p += len;
  }
  return o;
}

int RLEDecodeRuns(uint8_t *out, int outSize, const uint8_t *in, int size, int depth) {
  int ps = PixelSize(depth);
  if (!ps) return 0;
  int o = 0;
  // A count byte below 0x80 or a pixel cut short ends the input; a full out only stops the writes.
  for (int i = 0; i + ps < size && in[i] >= 0x80; i += 1 + ps)
    for (int k = 0; k < in[i] - 128 && o + ps <= outSize; k++, o += ps)
      memcpy(out + o, in + i + 1, size_t(ps));
  return o;
}
