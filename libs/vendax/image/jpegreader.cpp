// JPEG through libjpeg. A libjpeg error comes back here and fails the read.
#include "vendax/image/imagereaders.h"

#include "vendax/core/log.h"
#include "vendax/image/jpegerror.h"
#include "vendax/image/qbitmap.h"

#include <cstring>

namespace {

constexpr int MAX_ROW_BYTES = 24576;

// What the jump back from libjpeg may leave behind lives outside the frame
// that calls setjmp.
struct JpegRead {
  jpeg_decompress_struct cinfo;
  QJpegError err;
  bool created = false;
  uint8_t row[MAX_ROW_BYTES];
};

bool Decompress(JpegRead *r, QBitMap *bm, const uint8_t *data, size_t size, const char *name) {
  if (setjmp(r->err.back)) return false;
  jpeg_decompress_struct *ci = &r->cinfo;
  ci->err = QJpegErrorInit(&r->err);
  jpeg_create_decompress(ci);
  r->created = true;
  jpeg_mem_src(ci, data, (unsigned long)size);
  jpeg_read_header(ci, TRUE);
  int width = int(ci->image_width), height = int(ci->image_height);
  int comps = ci->num_components;
  if (comps != 1 && comps != 3 && comps != 4) {
    qwarn("QImage:ReadJPG(%s); unsupported number of components (%d)", name, comps);
    return false;
  }
  if (int64_t(width) * comps > MAX_ROW_BYTES || !bm->Alloc(32, width, height)) {
    qwarn("QImage:ReadJPG(); (%s) out of memory", name);
    return false;
  }
#ifdef JCS_EXTENSIONS
  // Colour pictures decode straight into the bitmap's layout.
  bool direct = ci->jpeg_color_space == JCS_YCbCr || ci->jpeg_color_space == JCS_RGB;
  if (direct) ci->out_color_space = JCS_EXT_RGBA;
#else
  const bool direct = false;
#endif
  jpeg_start_decompress(ci);
  int outComps = ci->output_components;
  while (ci->output_scanline < ci->output_height) {
    // Line n (from 1) goes to stored row height - n: the top stays on top.
    uint8_t *out = bm->GetPixelPointer(0, height - 1 - int(ci->output_scanline));
    JSAMPROW line = direct ? out : r->row;
    if (jpeg_read_scanlines(ci, &line, 1) != 1) return false;
    if (direct) continue;
    const uint8_t *in = r->row;
    for (int x = 0; x < width; x++, in += outComps, out += 4) {
      if (outComps == 1) {
        memset(out, in[0], 3);
      } else {
        memcpy(out, in, 3);
      }
      out[3] = 255;
    }
  }
  jpeg_finish_decompress(ci);
  return true;
}

} // namespace

bool QImageReadJPG(QBitMap *bm, const uint8_t *data, size_t size, const char *name) {
  auto *r = new JpegRead;
  bool ok = Decompress(r, bm, data, size, name);
  if (r->created) jpeg_destroy_decompress(&r->cinfo);
  delete r;
  return ok;
}
