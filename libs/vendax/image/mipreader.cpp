// MIP: 4-bit colour indices into a 16-entry colour map, first row on top.
#include "vendax/image/imagereaders.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

#include <cstring>

namespace {

// Bounds-checked walk over the file.
struct Cursor {
  const uint8_t *data;
  size_t size, at = 0;
  bool Has(size_t n) const { return n <= size - at; }
  bool Skip(size_t n) {
    if (!Has(n)) return false;
    at += n;
    return true;
  }
  const uint8_t *Take(size_t n) {
    if (!Has(n)) return nullptr;
    at += n;
    return data + at - n;
  }
};

// 8 bytes, a 32-bit size (64), 16 entries blue, green, red, alpha.
bool ReadColorMap(Cursor &c, uint8_t map[16][4], const char *name) {
  const uint8_t *p = c.Take(76);
  if (!p) {
    qwarn("QImage:ReadMIP(%s); damaged file", name);
    return false;
  }
  if (QGetLE32(p + 8) != 64) {
    qwarn("MIP with CMAP size!=64; unexpected");
    return false;
  }
  for (int i = 0; i < 16; i++) {
    const uint8_t *e = p + 12 + i * 4;
    map[i][0] = e[2];
    map[i][1] = e[1];
    map[i][2] = e[0];
    map[i][3] = e[3];
  }
  return true;
}

} // namespace

bool QImageReadMIP(QBitMap *bm, const uint8_t *data, size_t size, const char *name) {
  qmsg("QImage:ReadMip(%s)\n", name);
  Cursor c{data, size};
  const uint8_t *chunk = c.Take(12);
  if (!chunk || memcmp(chunk, "PIM ", 4) != 0) {
    qwarn("MIP image doesn't have correct header");
    return false;
  }
  uint8_t map[16][4] = {};
  const uint8_t *first = c.Take(13 + 19);
  if (!first) {
    qwarn("QImage:ReadMIP(%s); damaged file", name);
    return false;
  }
  if (first[12] <= 1 && !ReadColorMap(c, map, name)) return false;
  const uint8_t *image = c.Take(12 + 13 + 12 + 3);
  if (!image) {
    qwarn("QImage:ReadMIP(%s); damaged file", name);
    return false;
  }
  int type = image[24];
  int32_t width = int32_t(QGetLE32(image + 25)), height = int32_t(QGetLE32(image + 29));
  int32_t bytesPerRow = int32_t(QGetLE32(image + 33));
  if (type > 2) {
    qwarn("MIP type %d not yet supported", type);
    return false;
  }
  if (type == 2 && !ReadColorMap(c, map, name)) return false;
  if (width <= 0 || height <= 0 || bytesPerRow < 0 || !bm->Alloc(32, width, height)) {
    qwarn("QImage:ReadMIP(%s) out of memory", name);
    return false;
  }
  if (!c.Skip(12)) return true; // no pixel data: the picture stays zero
  // The pixel block is bytes per row x height; rows are (width + 1) / 2
  // bytes apart whatever that field says, and stop where the block does.
  int64_t block = int64_t(bytesPerRow) * height;
  int64_t avail = int64_t(size - c.at) < block ? int64_t(size - c.at) : block;
  const uint8_t *pix = data + c.at;
  int64_t stride = (int64_t(width) + 1) / 2;
  for (int y = 0; y < height; y++) {
    uint8_t *out = bm->GetPixelPointer(0, height - 1 - y);
    int64_t rowStart = y * stride;
    for (int x = 0; x < width; x++, out += 4) {
      int64_t at = rowStart + x / 2;
      if (at >= avail) return true;
      int index = x & 1 ? pix[at] & 0x0F : pix[at] >> 4;
      memcpy(out, map[index], 4);
    }
  }
  return true;
}
