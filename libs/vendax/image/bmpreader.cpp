// BMP: uncompressed 24-bit, and 8-bit read as grey (the palette is not used).
#include "vendax/image/imagereaders.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

#include <cstring>

// Stored rows run bottom first in both the file and the bitmap, so row y goes to row y without a
// flip.
bool QImageReadBMP(QBitMap *bm, const uint8_t *data, size_t size, const char *name) {
  // 14-byte file header, 40-byte information header.
  if (size < 54) {
    qwarn("QImage:ReadBMP(%s); damaged file", name);
    return false;
  }
  uint32_t offset = QGetLE32(data + 10);
  int32_t width = int32_t(QGetLE32(data + 18)), height = int32_t(QGetLE32(data + 22));
  int bits = QGetLE16(data + 28);
  int compression = int32_t(QGetLE32(data + 30));
  if ((bits != 24 && bits != 8) || compression != 0) {
    qwarn("QImage:ReadBMP(%s); unsupported #bits (%d) or compression (%d)", name, bits,
          compression);
    return false;
  }
  // Rows stored top first (a negative height) are not read either.
  if (width <= 0 || height <= 0 || !bm->Alloc(32, width, height)) {
    qwarn("QImage:ReadBMP(); (%s) out of memory", name);
    return false;
  }
  int bytes = bits / 8;
  // Rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a stride of
  // 16.
  int64_t stride = (int64_t(width) * bytes + 3) & ~int64_t(3);
  for (int y = 0; y < height; y++) {
    int64_t at = offset + y * stride;
    // A file cut short still succeeds; the rows it lacks stay zero from Alloc.
    if (at >= int64_t(size)) break;
    // Counts whole pixels left in the file, so a pixel cut in half is not read.
    int64_t avail = (int64_t(size) - at) / bytes;
    int n = avail < width ? int(avail) : width;
    const uint8_t *in = data + at;
    uint8_t *out = bm->GetPixelPointer(0, y);
    for (int x = 0; x < n; x++, in += bytes, out += 4) {
      if (bytes == 3) {
        // The file holds blue, green, red.
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
      } else {
        memset(out, in[0], 3);
      }
      out[3] = 255;
    }
  }
  return true;
}
