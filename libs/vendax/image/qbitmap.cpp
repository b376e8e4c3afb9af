// QBitMap: memory, access, copies, rotation and rescaling.
#include "vendax/image/qbitmap.h"

#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Shared by all bitmaps; while it is null, Resize uses nearest neighbour.
QBitMapScaleFunc scaler = nullptr;

// Byte size of a bitmap, or -1 when the sizes are negative or too large.
int64_t BitMapBytes(int depth, int width, int height) {
  if (depth <= 0 || depth > 32 || width < 0 || height < 0) return -1;
  // The product is taken in 64 bits. The pixel limit of 2^26 at 4 bytes gives at most 2^28 bytes,
  // which fits the int byteSize_.
  int64_t pixels = int64_t(width) * height;
  if (pixels > QBITMAP_MAX_PIXELS) return -1;
  // Depths round up to whole bytes, so 15 bits take 2. A zero width or height gives 0, which is
  // not an error.
  return pixels * ((depth + 7) / 8);
}

void SetPixel(uint8_t *p, const QColor &c) {
  uint32_t v = c.GetRGBA();
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

} // namespace

QBitMapScaleFunc QBitMapSetScaler(QBitMapScaleFunc f) {
  QBitMapScaleFunc old = scaler;
  scaler = f;
  return old;
}

QBitMap::QBitMap(int depth, int width, int height, int flags) {
  flags_ = flags;
  depth_ = depth;
  if (depth && width && height) Alloc(depth, width, height, flags);
}

QBitMap::QBitMap(const QBitMap *other) {
  // The copy gets memory of its own; with BORROWED kept it would never be freed.
  flags_ = other->flags_ & ~BORROWED;
  depth_ = other->depth_;
  int w = other->GetWidth(), h = other->GetHeight();
  if (depth_ && w && h) Alloc(depth_, w, h, flags_);
}

QBitMap::~QBitMap() {
  if (!(flags_ & BORROWED)) free(pixels_);
  pixels_ = nullptr;
  depth_ = byteSize_ = 0;
}

QBitMap *QBitMap::Clone(bool copyPixels) const {
  auto *bm = new QBitMap(depth_, width_, height_, flags_ & ~BORROWED);
  // If the allocation failed, the clone has no pixels and CopyPixels does nothing.
  if (copyPixels) bm->CopyPixels(this);
  return bm;
}

bool QBitMap::Alloc(int depth, int width, int height, int flags, void *memory) {
  // Must look at the old flags, before they are overwritten below. The old pixels are gone even
  // when the new allocation fails.
  if (!(flags_ & BORROWED)) free(pixels_);
  pixels_ = nullptr;
  int64_t bytes = BitMapBytes(depth, width, height);
  void *p = memory;
  // A size of 0 bytes allocates nothing and still succeeds, with null pixels.
  if (bytes >= 0 && !p && bytes > 0) p = calloc(size_t(bytes), 1);
  if (bytes < 0 || (bytes > 0 && !p)) {
    qwarn("QBitMap::Alloc() failed on %dx%d, depth %d, flags %d\n", width, height, depth, flags);
    // Without pixels the sizes must not promise any.
    flags_ = flags & ~BORROWED;
    depth_ = depth;
    width_ = height_ = byteSize_ = 0;
    return false;
  }
  // Ownership follows the memory argument, whatever the caller's flags say.
  flags_ = memory ? flags | BORROWED : flags & ~BORROWED;
  depth_ = depth;
  width_ = width;
  height_ = height;
  byteSize_ = int(bytes);
  pixels_ = static_cast<uint8_t *>(p);
  return true;
}

void QBitMap::FreePixels() {
  if (!pixels_) return;
  if (!(flags_ & BORROWED)) free(pixels_);
  pixels_ = nullptr;
  byteSize_ = depth_ = width_ = height_ = 0;
}

void QBitMap::Resize(int w, int h) {
  int64_t bytes = BitMapBytes(32, w, h);
  // The new buffer comes first, so a failure leaves the old picture untouched. A zero width or
  // height counts as a failure here.
  uint8_t *dst = bytes > 0 ? static_cast<uint8_t *>(calloc(size_t(bytes), 1)) : nullptr;
  if (!dst) {
    qwarn("QBitMap::Alloc() failed on %dx%d, depth %d", w, h, 32);
    return;
  }
  // A bitmap of another depth, or without pixels, skips the scaling and ends up zeroed at the new
  // size.
  if (Is32() && width_ > 0 && height_ > 0) {
    const char *error = nullptr;
    if (!scaler || !scaler(pixels_, width_, height_, dst, w, h, &error)) {
      if (scaler) qwarn("QBitMap:Resize() failed; %s", error ? error : "");
      // Nearest neighbour: source = target x old / new, rounded down.
      for (int ty = 0; ty < h; ty++) {
        // Dividing before multiplying by the row size keeps the offset on a whole row: going from
        // 5 rows to 2, target row 1 reads row 1 x 5 / 2 = 2.
        const uint8_t *srcRow = pixels_ + int64_t(ty) * height_ / h * width_ * 4;
        uint32_t *out = reinterpret_cast<uint32_t *>(dst + int64_t(ty) * w * 4);
        for (int tx = 0; tx < w; tx++) memcpy(out + tx, srcRow + int64_t(tx) * width_ / w * 4, 4);
      }
    }
  }
  // The old pixels were the source of the scaling, so they can't be released earlier.
  if (!(flags_ & BORROWED)) free(pixels_);
  flags_ &= ~BORROWED;
  pixels_ = dst;
  depth_ = 32;
  width_ = w;
  height_ = h;
  byteSize_ = int(bytes);
}

uint8_t *QBitMap::GetPixelPointer(int x, int row) const {
  if (!pixels_ || x < 0 || x >= width_ || row < 0 || row >= height_) return nullptr;
  return pixels_ + (int64_t(row) * width_ + x) * ((depth_ + 7) / 8);
}

void QBitMap::GetColorAt(int x, int y, QColor *c) const {
  if (!Is32() || x < 0 || x >= width_ || y < 0 || y >= height_) {
    qwarn("QBitMap:GetColorAt(%d,%d) out of range (%dx%d)", x, y, width_, height_);
    return;
  }
  // Turns y from the top into a stored row: in a bitmap 10 high, y 0 is row 9.
  const uint8_t *p = GetPixelPointer(x, height_ - 1 - y);
  c->SetRGBA(p[0], p[1], p[2], p[3]);
}

void QBitMap::SetColorAt(int x, int y, const QColor &c) {
  if (!Is32()) return;
  if (x < 0 || x >= width_ || y < 0 || y >= height_) {
    qwarn("QBitMap:SetColorAt(%d,%d) out of range (%dx%d)", x, y, width_, height_);
    return;
  }
  SetPixel(GetPixelPointer(x, height_ - 1 - y), c);
}

void QBitMap::FillRect(const QRect &r, const QColor &c) {
  // 64-bit counters keep the end of the rectangle from overflowing. Parts outside the bitmap are
  // skipped, with a warning for each pixel.
  for (int64_t y = r.y; y < int64_t(r.y) + r.height; y++)
    for (int64_t x = r.x; x < int64_t(r.x) + r.width; x++) SetColorAt(int(x), int(y), c);
}

void QBitMap::CopyPixels(const QBitMap *other) {
  if (!pixels_ || !other->pixels_) return;
  // Copies raw bytes without looking at width or depth, so the picture carries over intact when
  // both match.
  memcpy(pixels_, other->pixels_, size_t(std::min(byteSize_, other->byteSize_)));
}

void QBitMap::CopyPixelsFrom(const QBitMap *src, int sx, int sy, int w, int h, int dx, int dy) {
  if (!Is32() || !src->Is32()) return;
  int rows = h;
  if (w > width_) {
    qerr("QBitMap:CopyPixelsFrom() swid>wid (%d>%d); capping", w, width_);
    w = width_;
  }
  if (h > height_) {
    qerr("QBitMap:CopyPixelsFrom() shgt>hgt(%d>%d); capping", h, height_);
    rows = height_;
  }
  // Columns that lie inside both bitmaps.
  int64_t c0 = std::max<int64_t>({0, -int64_t(sx), -int64_t(dx)});
  // With a source 10 wide, sx 6, w 8 and dx 0, four columns remain, since 10 - 6 = 4.
  int64_t c1 = std::min<int64_t>({w, int64_t(src->width_) - sx, int64_t(width_) - dx});
  if (c1 <= c0) return;
  for (int i = 0; i < rows; i++) {
    // Walks up from the rectangle's lowest row: with height 10, sy 2 and h 3, stored rows 5, 6 and
    // 7 are read.
    int64_t srcRow = int64_t(src->height_) - sy - h + i;
    int64_t dstRow = int64_t(height_) - dy - h + i;
    if (srcRow < 0 || srcRow >= src->height_ || dstRow < 0 || dstRow >= height_) continue;
    // Source and target may be the same bitmap, where a row shifted sideways overlaps itself;
    // memcpy doesn't allow that.
    memmove(pixels_ + (dstRow * width_ + dx + c0) * 4,
            src->pixels_ + (srcRow * src->width_ + sx + c0) * 4, size_t(c1 - c0) * 4);
  }
}

void QBitMap::CopyChannel(const QBitMap *src, int srcChannel, int dstChannel, int sx, int sy, int w,
                          int h, int dx, int dy) {
  if (depth_ != 32) {
    qwarn("QBitMap::CopyChannel() only supported for 32-bit");
    return;
  }
  if (dstChannel == -1) dstChannel = srcChannel;
  if (!pixels_ || !src->Is32() || srcChannel < 0 || srcChannel > 3 || dstChannel < 0 ||
      dstChannel > 3)
    return;
  if (w == -1) w = src->width_;
  if (h == -1) h = src->height_;
  for (int64_t i = 0; i < h; i++) {
    int64_t syTop = sy + i, dyTop = dy + i;
    if (syTop < 0 || syTop >= src->height_ || dyTop < 0 || dyTop >= height_) continue;
    const uint8_t *in = src->pixels_ + (src->height_ - 1 - syTop) * src->width_ * 4;
    uint8_t *out = pixels_ + (height_ - 1 - dyTop) * width_ * 4;
    for (int64_t j = 0; j < w; j++) {
      int64_t x = sx + j, tx = dx + j;
      if (x < 0 || x >= src->width_ || tx < 0 || tx >= width_) continue;
      // Writes one byte of the four, so the pixel's other channels keep their values.
      out[tx * 4 + dstChannel] = in[x * 4 + srcChannel];
    }
  }
}

// Visits source pixels and computes where each one lands; those outside either bitmap are skipped.
// The target should be a different bitmap, or pixels would be overwritten before they are read.
void QBitMap::Rotate(int angle, const QRect &s, QBitMap *target, const QRect &t) const {
  if (angle != 0 && angle != 90 && angle != 180 && angle != 270) {
    qwarn("QBitMap:Rotate(); angle %d not supported", angle);
    return;
  }
  if (!Is32() || !target->Is32()) return;
  // The rectangle's top is height - y - rectangle height: in a bitmap 10 high, y 2 and height 3
  // give 5, which CopyPixelsFrom turns back into row 10 - 5 - 3 = 2.
  if (angle == 0) {
    // The copy counts rows from the top.
    target->CopyPixelsFrom(this, s.x, height_ - s.y - s.height, s.width, s.height, t.x,
                           target->height_ - t.y - s.height);
    return;
  }
  for (int64_t i = 0; i < s.height; i++) {
    int64_t y = s.y + i;
    if (y < 0 || y >= height_) continue;
    for (int64_t j = 0; j < s.width; j++) {
      int64_t x = s.x + j;
      if (x < 0 || x >= width_) continue;
      int64_t tx, ty;
      switch (angle) {
        // A clockwise quarter turn: for a 3x2 source and a 2x3 target, the bottom-left pixel (0,0)
        // goes to (0,2), the top left.
        case 90:
          tx = t.x + i;
          ty = t.y + int64_t(t.height) - 1 - j;
          break;
        case 180:
          tx = t.x + int64_t(s.width) - 1 - j;
          ty = t.y + int64_t(s.height) - 1 - i;
          break;
        // Angle 270 turns the other way: in the same example (0,0) goes to (1,0), the bottom
        // right.
        default:
          tx = t.x + int64_t(t.width) - 1 - i;
          ty = t.y + j;
      }
      if (tx < 0 || tx >= target->width_ || ty < 0 || ty >= target->height_) continue;
      memcpy(target->pixels_ + (ty * target->width_ + tx) * 4, pixels_ + (y * width_ + x) * 4, 4);
    }
  }
}
