/*
 * Turns a texture name into a bitmap and resamples it on the CPU. The loader resolves the name on
 * the global texture path, reads the image, and either hands it back unchanged or scales it to a
 * size derived from the quality and the size limits. Whatever can't be used ends in a small stub
 * image. The scaler works in two passes, first across and then down, with weights worked out once
 * per axis.
 */
#include "kzm/gl/textureload.h"

#include "kzm/gl/dglobal.h"
#include "vendax/core/log.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qimage.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

// Regular files only: a path that resolves to a directory is refused before it gets to QImage.
bool FileExists(const char *name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// One axis of the resampling: for every output position the source range and
// weights, as a list of (source index, weight) runs.
struct Tap {
  int index;
  float weight;
};

// The weights of one output position add up to 1. Shrinking 5 to 2, output 0 covers 0 to 2.5 and
// takes 0.4, 0.4 and 0.2 of the first three pixels. Growing 2 to 4, output 1 has its centre at
// 0.25 and takes 0.75 of pixel 0 and 0.25 of pixel 1.
std::vector<std::vector<Tap>> AxisTaps(int src, int dst) {
  std::vector<std::vector<Tap>> taps(dst);
  float scale = float(src) / float(dst);
  for (int o = 0; o < dst; o++) {
    auto &t = taps[o];
    if (scale > 1) {
      float a = o * scale, b = (o + 1) * scale;
      for (int i = int(a); i < src && i < b; i++) {
        float w = std::min(b, float(i + 1)) - std::max(a, float(i));
        if (w > 0) t.push_back({i, w / scale});
      }
    } else {
      float c = (o + 0.5f) * scale - 0.5f;
      int i0 = int(std::floor(c));
      float f = c - i0;
      // At the borders both indices clamp to the same pixel, so the edge colour is repeated rather
      // than read from outside.
      int lo = std::clamp(i0, 0, src - 1), hi = std::clamp(i0 + 1, 0, src - 1);
      t.push_back({lo, 1 - f});
      t.push_back({hi, f});
    }
  }
  return taps;
}

} // namespace

bool kzmScaleRGBA(const uint8_t *src, int srcWidth, int srcHeight, uint8_t *dst, int dstWidth,
                  int dstHeight, const char **errorText) {
  if (!src || !dst || srcWidth <= 0 || srcHeight <= 0 || dstWidth <= 0 || dstHeight <= 0) {
    if (errorText) *errorText = "bad size";
    return false;
  }
  auto xt = AxisTaps(srcWidth, dstWidth), yt = AxisTaps(srcHeight, dstHeight);
  // Starts at zero because the taps are summed into it, and stays in float so that rounding
  // happens once, after the second pass.
  std::vector<float> rows(size_t(dstWidth) * srcHeight * 4); // horizontal pass
  for (int y = 0; y < srcHeight; y++) {
    const uint8_t *s = src + size_t(y) * srcWidth * 4;
    float *r = rows.data() + size_t(y) * dstWidth * 4;
    for (int x = 0; x < dstWidth; x++)
      for (const Tap &t : xt[x])
        for (int c = 0; c < 4; c++) r[x * 4 + c] += s[t.index * 4 + c] * t.weight;
  }
  for (int y = 0; y < dstHeight; y++) {
    uint8_t *d = dst + size_t(y) * dstWidth * 4;
    for (int x = 0; x < dstWidth * 4; x++) {
      float v = 0;
      for (const Tap &t : yt[y]) v += rows[size_t(t.index) * dstWidth * 4 + x] * t.weight;
      d[x] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
    }
  }
  return true;
}

QBitMap *DMakeStubImage(int type) {
  if (type != 0 && type != 1) {
    qwarn("DMakeStubImage(%d) unknown; using type 0 instead", type);
    type = 0;
  }
  if (type == 1) {
    QBitMap *b = new QBitMap(32, 1, 1);
    b->SetColorAt(0, 0, QColor(255, 255, 255, 255));
    return b;
  }
  QBitMap *b = new QBitMap(32, 2, 2);
  QColor red(255, 0, 0, 255), blue(0, 0, 255, 255);
  b->SetColorAt(0, 0, red);
  b->SetColorAt(1, 1, red);
  b->SetColorAt(0, 1, blue);
  b->SetColorAt(1, 0, blue);
  return b;
}

QBitMap *kzmLoadTextureMap(const char *name, bool *found) {
  DGlobal *g = kzmGetDGlobal();
  bool dummy;
  if (!found) found = &dummy;
  if (!g->AreTexturesEnabled()) {
    *found = true;
    return DMakeStubImage(1);
  }
  qstring path;
  g->texturePath.FindFile(name ? name : "", path);
  const char *resolved = path.GetCString();
  if (FileExists(resolved)) {
    auto image = std::make_unique<QImage>(resolved);
    int w = image->GetWidth(), h = image->GetHeight();
    // An image that is not 32 bits deep falls through to the stub, even though its file exists.
    if (image->IsOK() && w > 0 && h > 0 && image->GetDepth() == 32) {
      *found = true;
      int quality = g->textureQuality > 0 ? g->textureQuality : 1;
      // At quality 1 an image within the limits keeps its size, even if that is not a power of
      // two.
      if (quality == 1 && w <= g->maxTextureWidth && h <= g->maxTextureHeight)
        return image.release();
      // 1024x768 at quality 2 gives 512 and 384, and 384 goes to 512.
      int tw = std::min(QNearestPowerOf2(w / quality), std::max(1, g->maxTextureWidth));
      int th = std::min(QNearestPowerOf2(h / quality), std::max(1, g->maxTextureHeight));
      QBitMap *scaled = new QBitMap(32, tw, th);
      // Resampled here rather than by GLU: this runs without a GL context too.
      kzmScaleRGBA(image->GetPixelPointer(0, 0), w, h, scaled->GetPixelPointer(0, 0), tw, th,
                   nullptr);
      return scaled;
    }
  }
  qwarn("kzmLoadTextureMap(); can't load '%s'; creating red/blue stub image\n", resolved);
  *found = false;
  return DMakeStubImage(0);
}
