// TGA: types 2 and 10 (24/32-bit, plain and run-length) and 3 (8-bit grey).
#include "vendax/image/imagereaders.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/image/qbitmap.h"

#include <cstring>

namespace {

// Values of header byte 2.
enum { TYPE_RGB = 2, TYPE_GREY = 3, TYPE_RGB_RLE = 10 };

// One file pixel (BGR, BGRA or grey) to RGBA.
inline void Convert(uint8_t *out, const uint8_t *in, int bytes) {
  // The caller passes 1, 3 or 4. A grey byte fills alpha as well, so 0x40 becomes 40 40 40 40.
  switch (bytes) {
    case 4:
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = in[3];
      break;
    case 3:
      out[0] = in[2];
      out[1] = in[1];
      out[2] = in[0];
      out[3] = 255;
      break;
    default:
      memset(out, in[0], 4);
  }
}

// Stored row of file row i.
inline uint8_t *Row(QBitMap *bm, int i, bool topDown) {
  // Stored row 0 is the bottom of the picture. With height 3, row 0 of a top-down file goes to
  // stored row 2.
  return bm->GetPixelPointer(0, topDown ? bm->GetHeight() - 1 - i : i);
}

// A file that ends early is no error: the whole pixels present are copied and the rest keeps what
// Alloc left.
void DecodePlain(QBitMap *bm, const uint8_t *p, const uint8_t *end, int bytes, bool topDown) {
  int w = bm->GetWidth();
  int64_t rowBytes = int64_t(w) * bytes;
  for (int i = 0; i < bm->GetHeight() && p < end; i++) {
    uint8_t *out = Row(bm, i, topDown);
    // With w 4, 3 bytes per pixel and 8 bytes left, n is 2 and the last 2 bytes are dropped.
    int n = end - p >= rowBytes ? w : int((end - p) / bytes);
    if (bytes == 4) {
      for (int x = 0; x < n; x++, p += 4, out += 4) {
        uint32_t v;
        memcpy(&v, p, 4); // BGRA to RGBA: swap bytes 0 and 2
        // This relies on a little-endian load. Bytes 40 20 10 80 load as 0x80102040 and become
        // 0x80402010, stored as 10 20 40 80.
        v = (v & 0xFF00FF00u) | (v >> 16 & 0xFFu) | (v & 0xFFu) << 16;
        memcpy(out, &v, 4);
      }
    } else {
      for (int x = 0; x < n; x++, p += bytes, out += 4) Convert(out, p, bytes);
    }
    if (n < w) break;
  }
}

// Packets run on across row ends: the stream is the picture's pixels in
// file order.
void DecodeRLE(QBitMap *bm, const uint8_t *p, const uint8_t *end, int bytes, bool topDown) {
  int w = bm->GetWidth();
  int64_t total = int64_t(w) * bm->GetHeight(), k = 0;
  uint8_t *out = Row(bm, 0, topDown);
  auto put = [&](const uint8_t *pix) {
    Convert(out, pix, bytes);
    k++;
    out += 4;
    // The k < total test keeps the last pixel from asking for a row beyond the picture.
    if (k % w == 0 && k < total) out = Row(bm, int(k / w), topDown);
  };
  while (k < total && p < end) {
    int c = *p++;
    // The low seven bits hold the count less one. 0x82 repeats the next pixel three times, while
    // 0x02 is followed by three separate pixels.
    int n = (c & 0x7F) + 1;
    if (c & 0x80) {
      if (end - p < bytes) break;
      for (int i = 0; i < n && k < total; i++) put(p);
      p += bytes;
    } else {
      for (int i = 0; i < n && k < total && end - p >= bytes; i++, p += bytes) put(p);
    }
  }
}

} // namespace

bool QImageReadTGA(QBitMap *bm, const uint8_t *data, size_t size, const char *name) {
  if (size < 18) {
    qwarn("QImage:ReadTGA(%s); damaged file", name);
    return false;
  }
  int idLength = data[0], mapType = data[1], type = data[2];
  // The width is read as signed, so 0xFFFF becomes -1, passes the upper limit and is caught by the
  // width <= 0 test. The height is unsigned and may reach 65535.
  int width = int16_t(QGetLE16(data + 12)), height = QGetLE16(data + 14);
  int depth = data[16];
  bool topDown = data[17] & 0x20;
  if (width > QBITMAP_MAX_WRITE_WIDTH) {
    qwarn("QImage:ReadTGA(%s); too wide (max width=%d)", name, QBITMAP_MAX_WRITE_WIDTH);
    return false;
  }
  if (mapType != 0) {
    qwarn("QImage:ReadTGA(%s); colormap is not supported", name);
    return false;
  }
  // Zero marks a type and depth pair that has no decoder, such as type 2 with 16 bits.
  int bytes = 0;
  if ((type == TYPE_RGB || type == TYPE_RGB_RLE) && (depth == 24 || depth == 32)) bytes = depth / 8;
  if (type == TYPE_GREY && depth == 8) bytes = 1;
  if (!bytes) {
    qwarn("QImage:ReadTGA(); no image loader for type %d, pixDepth %d", type, depth);
    return false;
  }
  if (width <= 0 || height <= 0) {
    qwarn("QImage:ReadTGA(%s); damaged file", name);
    return false;
  }
  // The header checks come first, so a file refused by them leaves bm untouched.
  if (!bm->Alloc(32, width, height)) {
    qwarn("QImage:ReadTGA(); out of memory");
    return false;
  }
  // Pixels start after the header and the id field of up to 255 bytes. The test must precede the
  // pointer setup, or p could start beyond end.
  if (size <= size_t(18 + idLength)) return true; // no pixel data: the picture stays zero
  const uint8_t *p = data + 18 + idLength, *end = data + size;
  if (type == TYPE_RGB_RLE)
    DecodeRLE(bm, p, end, bytes, topDown);
  else
    DecodePlain(bm, p, end, bytes, topDown);
  return true;
}
