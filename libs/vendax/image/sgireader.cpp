// SGI RGB: plain or run-length storage, little-endian (the kind QBitMap
// writes) or big-endian; one byte a channel.
#include "vendax/image/imagereaders.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

#include <cstring>

namespace {

constexpr size_t HEADER_BYTES = 512;

uint32_t Get32(const uint8_t *p, bool bigEndian) {
  return bigEndian ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : QGetLE32(p);
}

void FillChannel(QBitMap *bm, int c, uint8_t v) {
  uint8_t *p = bm->GetPixelPointer(0, 0);
  for (int i = c; i < bm->GetByteSize(); i += 4) p[i] = v;
}

// One run-length row into channel c: a count byte n (0 ends the row), with
// bit 7 n literal bytes, else the next byte n times.
void ExpandRow(uint8_t *out, int width, int c, const uint8_t *p, const uint8_t *end) {
  int x = 0;
  while (p < end) {
    int n = *p & 0x7F;
    bool literal = *p++ & 0x80;
    if (!n) break;
    if (literal) {
      for (int i = 0; i < n && p < end; i++, p++)
        if (x < width) out[x++ * 4 + c] = *p;
    } else {
      if (p >= end) break;
      for (int i = 0; i < n && x < width; i++) out[x++ * 4 + c] = *p;
      p++;
    }
  }
}

} // namespace

bool QImageReadSGI(QBitMap *bm, const uint8_t *data, size_t size, const char *name) {
  if (size < 108) return false;
  bool bigEndian = QGetLE16(data) == 0xDA01;
  auto get16 = [&](size_t at) {
    return bigEndian ? int(data[at]) << 8 | data[at + 1] : int(QGetLE16(data + at));
  };
  // A big-endian file has storage in byte 2; swapped, it lands in byte 3.
  bool rle = (bigEndian ? data[2] : data[3]) == 1;
  int width = get16(6), height = get16(8), channels = get16(10);
  if (!width || !height || width >= 4097) return false;
  // The file must hold a plane of the picture (or, run-length, the row
  // tables checked below) before it is made: a few bytes never make a huge
  // picture, and the work stays in proportion to what was read. A file cut
  // in a later plane still gives what it holds.
  if (channels < 1 || (!rle && int64_t(size) < int64_t(HEADER_BYTES) + int64_t(width) * height)) {
    qwarn("QImage:ReadSGI(%s); damaged file", name);
    return false;
  }
  if (!bm->Alloc(32, width, height)) return false;
  const uint8_t *end = data + size;
  int64_t rowBytes = int64_t(width) * 4;
  uint8_t *pixels = bm->GetPixelPointer(0, 0);
  if (!rle) {
    // Four planes, rows bottom first; channels the file lacks are opaque.
    size_t at = HEADER_BYTES;
    for (int c = 0; c < 4; c++) {
      if (c >= channels) {
        FillChannel(bm, c, 255);
        continue;
      }
      for (int y = 0; y < height; y++) {
        uint8_t *out = pixels + y * rowBytes + c;
        for (int x = 0; x < width && at < size; x++, at++) out[x * 4] = data[at];
      }
    }
    return true;
  }
  // Row start and length tables, height x channels entries each.
  int64_t entries = int64_t(height) * channels;
  if (int64_t(size) < int64_t(HEADER_BYTES) + entries * 8) {
    qwarn("QImage:ReadSGI(%s); damaged file", name);
    return false;
  }
  const uint8_t *starts = data + HEADER_BYTES;
  for (int c = 0; c < 4; c++) {
    if (c >= channels) {
      FillChannel(bm, c, 255);
      continue;
    }
    for (int y = 0; y < height; y++) {
      uint32_t start = Get32(starts + (int64_t(c) * height + y) * 4, bigEndian);
      if (start >= size) continue;
      ExpandRow(pixels + y * rowBytes, width, c, data + start, end);
    }
  }
  return true;
}
