// QBitMap: writing TGA, SGI RGB and JPEG files.
#include "vendax/image/qbitmap.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/core/stream.h"
#include "vendax/image/jpegerror.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Closes the stream; a failed write or close (a full disk) is a failure.
bool CloseWritten(FILE *fp, bool ok) {
  // Takes over fp and closes it on success and failure alike, so callers must not use it
  // afterwards. ok carries in the result of the caller's own writes.
  ok = !ferror(fp) && ok;
  // fwrite may only have filled the stdio buffer, so an error can first show up here. The flush
  // has to come before the close, while its result can still be collected.
  if (fflush(fp) != 0) ok = false;
  qfclose(fp);
  return ok;
}

} // namespace

// quality reaches the JPEG writer only; the other formats ignore it.
bool QBitMap::Write(const char *fileName, int format, int quality) const {
  switch (format) {
    case FORMAT_SGI:
      return WriteSGI(fileName);
    case FORMAT_TGA:
      return WriteTGA(fileName, TGA_32);
    case FORMAT_TGA_GREY:
      return WriteTGA(fileName, TGA_GREY);
    case FORMAT_JPG:
      return WriteJPG(fileName, quality);
    default:
      qwarn("QBitMap:Write(); unsupported format %d to write '%s'", format, fileName);
      return false;
  }
}

bool QBitMap::WriteTGA(const char *fileName, int kind) const {
  // The size and depth are tested before the file is opened, because opening with "wb" would
  // already have emptied an existing file.
  if (width_ > QBITMAP_MAX_WRITE_WIDTH) {
    qerr("QBitMap:WriteTGA(); image too wide");
    return false;
  }
  if (height_ > QBITMAP_MAX_WRITE_HEIGHT) {
    qerr("QBitMap:WriteTGA(); image too tall");
    return false;
  }
  if (depth_ != 32) return false;
  FILE *fp = qfopen(fileName, "wb");
  if (!fp) return false;
  uint8_t hdr[18] = {};
  // TGA image type 2 is uncompressed true colour and type 3 is uncompressed greyscale.
  hdr[2] = kind == TGA_GREY ? 3 : 2;
  QPutLE16(hdr + 12, uint16_t(width_));
  QPutLE16(hdr + 14, uint16_t(height_));
  hdr[16] = kind == TGA_GREY ? 8 : 32;
  // The low four bits give the number of alpha bits. The origin bits stay zero, meaning bottom
  // left, which is why the rows below can go out in stored order.
  hdr[17] = 8;
  bool ok = fwrite(hdr, sizeof(hdr), 1, fp) == 1;
  if (kind != TGA_32 && kind != TGA_GREY) {
    qerr("QBitMap::WriteTGA() unsupported format %d", kind);
    return CloseWritten(fp, ok);
  }
  int bpp = kind == TGA_GREY ? 1 : 4;
  std::vector<uint8_t> row(size_t(width_) * bpp);
  for (int y = 0; y < height_ && ok; y++) {
    const uint8_t *in = pixels_ + int64_t(y) * width_ * 4;
    for (int x = 0; x < width_; x++, in += 4) {
      if (bpp == 1) {
        // Grey output takes the red byte alone and does no weighting, so the picture should
        // already be grey: (200, 10, 10) is written as 200.
        row[x] = in[0];
      } else {
        uint8_t *o = &row[size_t(x) * 4];
        // TGA stores blue first, so red and blue change places.
        o[0] = in[2];
        o[1] = in[1];
        o[2] = in[0];
        o[3] = in[3];
      }
    }
    // A short write clears ok, which ends the row loop and becomes the return value.
    ok = fwrite(row.data(), 1, row.size(), fp) == row.size();
  }
  return CloseWritten(fp, ok);
}

bool QBitMap::WriteSGI(const char *fileName) const {
  if (width_ > QBITMAP_MAX_WRITE_WIDTH) {
    qerr("QBitMap:Write; image too wide");
    return false;
  }
  if (height_ > QBITMAP_MAX_WRITE_HEIGHT) {
    qerr("QBitMap:Write; image too tall");
    return false;
  }
  if (depth_ != 32) return false;
  FILE *fp = qfopen(fileName, "wb");
  if (!fp) return false;
  uint8_t hdr[512] = {};
  QPutLE16(hdr + 0, 474);
  QPutLE16(hdr + 2, 1);
  QPutLE16(hdr + 4, 3);
  QPutLE16(hdr + 6, uint16_t(width_));
  QPutLE16(hdr + 8, uint16_t(height_));
  QPutLE16(hdr + 10, 4);
  QPutLE32(hdr + 12, 0);
  QPutLE32(hdr + 16, 255);
  // hdr starts out zeroed and at most 79 characters are copied, so byte 103 stays zero and ends
  // even a cut-off name.
  strncpy(reinterpret_cast<char *>(hdr + 24), fileName, 79);
  bool ok = fwrite(hdr, sizeof(hdr), 1, fp) == 1;
  std::vector<uint8_t> row(static_cast<size_t>(width_));
  // The file is planar: all rows of red, then all of green, blue and alpha. Rows keep their stored
  // order, bottom first, as SGI images expect.
  for (int c = 0; c < 4 && ok; c++)
    for (int y = 0; y < height_ && ok; y++) {
      // Starting at byte c and stepping by 4 picks a single channel out of the interleaved pixels.
      const uint8_t *in = pixels_ + int64_t(y) * width_ * 4 + c;
      for (int x = 0; x < width_; x++) row[x] = in[x * 4];
      ok = fwrite(row.data(), 1, row.size(), fp) == row.size();
    }
  return CloseWritten(fp, ok);
}

namespace {

// Everything the jump back from libjpeg may leave behind lives outside the
// frame that calls setjmp.
struct JpegWrite {
  jpeg_compress_struct cinfo;
  QJpegError err;
  FILE *fp = nullptr;
  // Set once cinfo has been initialised. WriteJPG destroys cinfo only then, since an error before
  // that point leaves nothing valid to destroy.
  bool created = false;
};

bool Compress(JpegWrite *w, const uint8_t *rgb, int width, int height, int quality) {
  // setjmp returns 0 on the first pass; a libjpeg error jumps back here with a non-zero value. It
  // has to run before the libjpeg calls, or an error would jump to an unset buffer.
  if (setjmp(w->err.back)) return false;
  // The error handler is installed first because jpeg_create_compress can itself report an error.
  w->cinfo.err = QJpegErrorInit(&w->err);
  jpeg_create_compress(&w->cinfo);
  w->created = true;
  jpeg_stdio_dest(&w->cinfo, w->fp);
  w->cinfo.image_width = JDIMENSION(width);
  w->cinfo.image_height = JDIMENSION(height);
  w->cinfo.input_components = 3;
  w->cinfo.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set before this call, and the quality after
  // it, or the defaults would replace it.
  jpeg_set_defaults(&w->cinfo);
  jpeg_set_quality(&w->cinfo, quality, TRUE);
  jpeg_start_compress(&w->cinfo, TRUE);
  // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own.
  while (w->cinfo.next_scanline < w->cinfo.image_height) {
    JSAMPROW row = const_cast<uint8_t *>(rgb) + size_t(w->cinfo.next_scanline) * width * 3;
    jpeg_write_scanlines(&w->cinfo, &row, 1);
  }
  jpeg_finish_compress(&w->cinfo);
  return true;
}

} // namespace

bool QBitMap::WriteJPG(const char *fileName, int quality) const {
  if (depth_ != 32 || !pixels_) return false;
  // libjpeg would refuse it only after the file was made.
  if (width_ > JPEG_MAX_DIMENSION || height_ > JPEG_MAX_DIMENSION) {
    qwarn("QBitMap:WriteJPG(%s); image too large for JPEG (%dx%d)", fileName, width_, height_);
    return false;
  }
  // The size_t cast comes first so that the whole product is computed in that type and not in int.
  uint8_t *rgb = static_cast<uint8_t *>(malloc(size_t(width_) * height_ * 3));
  if (!rgb) {
    qwarn("QBitMap:WriteJPG(%s); no memory for RGB image buffer", fileName);
    return false;
  }
  // Top row first, alpha dropped.
  for (int y = 0; y < height_; y++) {
    // In an image 100 rows high, output row 0 comes from stored row 99.
    const uint8_t *in = pixels_ + int64_t(height_ - 1 - y) * width_ * 4;
    uint8_t *out = rgb + int64_t(y) * width_ * 3;
    for (int x = 0; x < width_; x++, in += 4, out += 3) memcpy(out, in, 3);
  }
  JpegWrite w;
  // Opened only after the buffer is ready, so running out of memory doesn't leave an empty file
  // behind.
  w.fp = qfopen(fileName, "wb");
  if (!w.fp) {
    qwarn("QBitMap::WriteJPG(%s); can't open file", fileName);
    free(rgb);
    return false;
  }
  bool ok = Compress(&w, rgb, width_, height_, quality);
  // Reached after success and after a jump back, so libjpeg's memory is released in both cases.
  if (w.created) jpeg_destroy_compress(&w.cinfo);
  free(rgb);
  return CloseWritten(w.fp, ok);
}
