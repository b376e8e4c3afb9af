// QBitMap: operations on every pixel.
#include "vendax/image/qbitmap.h"

#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/image/qfilter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The weights add up to 100, so the result stays within 0..255: white gives 255, and pure red
// gives 255 * 29 / 100 = 73.
int Brightness(const uint8_t *p) { return (p[1] * 58 + p[0] * 29 + p[2] * 13) / 100; }

bool SameSize(const QBitMap *a, const QBitMap *b, const char *op) {
  if (a->GetWidth() == b->GetWidth() && a->GetHeight() == b->GetHeight()) return true;
  qwarn("QBitMap:%s(); sizes differ (%dx%d and %dx%d)", op, a->GetWidth(), a->GetHeight(),
        b->GetWidth(), b->GetHeight());
  return false;
}

} // namespace

void QBitMap::Clear() {
  // memset must not be given a null pointer, so a bitmap without pixels is passed over.
  if (pixels_) memset(pixels_, 0, size_t(byteSize_));
}

// Flips the bits of one byte per pixel (0 red to 3 alpha) inside a rectangle, so a second call
// with the same arguments restores the picture. y counts from the top row, and -1 for w or h means
// the full width or height.
void QBitMap::InvertChannel(int channel, int x, int y, int w, int h) {
  if (depth_ != 32) {
    qwarn("QBitMap::InvertChannel() only supported for 32-bit");
    return;
  }
  if (!pixels_ || channel < 0 || channel > 3) return;
  if (w == -1) w = width_;
  if (h == -1) h = height_;
  // The sums are made in 64 bits so that x + w can't overflow before it is clipped. With x = -5
  // and w = 10, columns 0 to 4 are changed; a rectangle wholly outside leaves the loops empty.
  int64_t x0 = std::max<int64_t>(x, 0), x1 = std::min<int64_t>(int64_t(x) + w, width_);
  int64_t y0 = std::max<int64_t>(y, 0), y1 = std::min<int64_t>(int64_t(y) + h, height_);
  for (int64_t yy = y0; yy < y1; yy++) {
    // Rows are stored bottom first: in a bitmap 100 rows high, y = 0 is stored row 99.
    uint8_t *row = pixels_ + (height_ - 1 - yy) * width_ * 4;
    for (int64_t xx = x0; xx < x1; xx++) row[xx * 4 + channel] = uint8_t(~row[xx * 4 + channel]);
  }
}

void QBitMap::SetAlpha(int a) {
  if (!Is32()) return;
  // Byte 3 of each 4-byte pixel is its alpha. Only the low eight bits of a are kept.
  for (int i = 3; i < byteSize_; i += 4) pixels_[i] = uint8_t(a);
}

void QBitMap::ScaleAlpha(int multiplier, int divisor, int offset) {
  if (!Is32()) return;
  if (divisor == 0) {
    qwarn("QBitMap:ScaleAlpha(); divisor 0");
    return;
  }
  // The product is made before the division to keep precision, and in 64 bits so it can't
  // overflow. With multiplier 1, divisor 2 and offset 10, alpha 200 becomes 110; results above 255
  // are capped.
  for (int i = 3; i < byteSize_; i += 4)
    pixels_[i] =
        uint8_t(std::min<int64_t>(255, offset + int64_t(multiplier) * pixels_[i] / divisor));
}

// Stops at the first pixel that is not fully opaque.
bool QBitMap::HasAlpha() const {
  if (!Is32()) return false;
  for (int i = 3; i < byteSize_; i += 4)
    if (pixels_[i] != 255) return true;
  return false;
}

void QBitMap::KeyColorToAlpha(const QColor &c) {
  if (!Is32()) return;
  uint32_t v = c.GetRGBA();
  uint8_t r = uint8_t(v >> 24), g = uint8_t(v >> 16), b = uint8_t(v >> 8);
  for (int i = 0; i < byteSize_; i += 4) {
    uint8_t *p = pixels_ + i;
    // The old alpha is overwritten either way: matching pixels become transparent and the others
    // fully opaque. The alpha of c plays no part.
    p[3] = p[0] == r && p[1] == g && p[2] == b ? 0 : 255;
  }
}

// Counting also clears: matching pixels are set to zero by ClearColorPixels, so a second call in a
// row returns 0.
int QBitMap::CountKeyColorPixels() { return ClearColorPixels(0xFF00FF); }

int QBitMap::ClearColorPixels(uint32_t rgb) {
  if (!Is32()) return 0;
  // rgb is laid out as 0xRRGGBB, without the low alpha byte that QColor::GetRGBA carries.
  uint8_t r = uint8_t(rgb >> 16), g = uint8_t(rgb >> 8), b = uint8_t(rgb);
  int n = 0;
  for (int i = 0; i < byteSize_; i += 4) {
    uint8_t *p = pixels_ + i;
    // Alpha is not compared, so a pixel of this colour matches at whatever opacity it has.
    if (p[0] == r && p[1] == g && p[2] == b) {
      memset(p, 0, 4);
      n++;
    }
  }
  return n;
}

void QBitMap::AlphaToMask() {
  if (!Is32()) return;
  for (int i = 0; i < byteSize_; i += 4) {
    // Even alpha 1 gives white; the alpha byte itself is kept.
    uint8_t v = pixels_[i + 3] ? 255 : 0;
    memset(pixels_ + i, v, 3);
  }
}

// Removes colour hidden under alpha 0. QFilterOutline, for one, treats a pixel as empty only when
// all four of its bytes are zero.
void QBitMap::ClearTransparent() {
  if (!Is32()) return;
  for (int i = 0; i < byteSize_; i += 4)
    if (!pixels_[i + 3]) memset(pixels_ + i, 0, 3);
}

void QBitMap::AddScaled(const QBitMap *other, int divisor) {
  if (!Is32() || !other->Is32() || !SameSize(this, other, "AddScaled")) return;
  if (divisor == 0) {
    qwarn("QBitMap:AddScaled(); divisor 0");
    return;
  }
  // Alpha is added like the colours. The division comes first and drops the remainder, so 7 with
  // divisor 2 adds 3.
  for (int i = 0; i < byteSize_; i++)
    pixels_[i] = uint8_t(pixels_[i] + other->pixels_[i] / divisor);
}

// Reverses the four bytes of each pixel, RGBA to ABGR; a second call restores them.
void QBitMap::SwapBytes() {
  if (!Is32()) return;
  for (int i = 0; i < byteSize_; i += 4) {
    std::swap(pixels_[i], pixels_[i + 3]);
    std::swap(pixels_[i + 1], pixels_[i + 2]);
  }
}

void QBitMap::Lut(int level, bool anyAlpha) {
  qmsg("QBitMap:Lut(%d)\n", level);
  if (!Is32()) return;
  for (int i = 0; i < byteSize_; i += 4) {
    uint8_t *p = pixels_ + i;
    // Alpha 254 counts as opaque too, which matters because QPSD::Compose leaves 254 where an
    // opaque layer lies on an empty bitmap.
    bool counts = p[3] > 253 || (anyAlpha && p[3] != 0);
    // Raises dark pixels to a grey floor and keeps their alpha. At level 40, (100, 10, 10) has
    // brightness 36 and becomes (40, 40, 40).
    if (counts && Brightness(p) < level) memset(p, uint8_t(level), 3);
  }
}

void QBitMap::Filter(int kind) {
  if (!Is32()) return;
  // Indexed by 1 + n, where n is the number of neighbours with non-zero alpha, 0 to 8. A lone
  // pixel gets 28 and a fully surrounded one 255; entry 0 is not reached.
  static const uint8_t SOFTEN[10] = {0, 28, 57, 55, 60, 70, 80, 98, 110, 255};
  switch (kind) {
    case 0:
    case 1:
      // In place: pixels already changed feed the later ones.
      for (int y = 1; y < height_ - 1; y++)
        for (int x = 1; x < width_ - 1; x++) {
          // Points at the alpha byte, so whole-pixel steps from here land on the neighbours'
          // alpha. The outermost rows and columns are left out of the loops because their
          // neighbours would lie outside the picture.
          uint8_t *a = pixels_ + (int64_t(y) * width_ + x) * 4 + 3;
          // Transparent pixels stay transparent, so the shape can't grow.
          if (!*a) continue;
          int n = 0, sum = 0;
          for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++) {
              int v = a[(int64_t(dy) * width_ + dx) * 4];
              sum += v;
              if ((dx || dy) && v) n++;
            }
          *a = kind == 0 ? SOFTEN[1 + n] : uint8_t(sum / 9);
        }
      break;
    // The argument is the area of the averaged block: 4, 9 and 16 stand for 2 x 2, 3 x 3 and 4 x
    // 4.
    case 2:
      QFilterBoxAlpha(this, 4);
      break;
    case 3:
      QFilterBoxAlpha(this, 9);
      break;
    case 4:
      QFilterBoxAlpha(this, 16);
      break;
    default:
      break;
  }
}

void QBitMap::SmoothVertical(int threshold) {
  if (!Is32()) return;
  int64_t row = int64_t(width_) * 4;
  for (int64_t p = 4; p < byteSize_; p += 4) {
    for (int c = 0; c < 3; c++) {
      int64_t i = p + c;
      // Rows are stored bottom first, so the row above lies at the higher offset. The top row has
      // none and uses its own value instead.
      int64_t above = i + row < byteSize_ ? i + row : i;
      int64_t below = i - row >= 0 ? i - row : 0;
      // The weights 1, 2, 1 add up to 4, which keeps the result in range: 100 above, 20 here and
      // 60 below give 200 / 4 = 50.
      int f = (pixels_[above] + 2 * pixels_[i] + pixels_[below]) / 4;
      int red = int8_t(pixels_[p]);
      if (abs(red - f) > threshold) pixels_[i] = uint8_t(f);
    }
  }
}

void QBitMap::BleedAlpha(QBitMap *target) const {
  if (!Is32() || !target->Is32() || !SameSize(this, target, "BleedAlpha")) return;
  // Reads go to this bitmap and writes to the copy, so a changed pixel does not feed its
  // neighbours.
  target->CopyPixels(this);
  int64_t row = int64_t(width_) * 4;
  for (int y = 1; y < height_ - 1; y++)
    for (int x = 1; x < width_ - 1; x++) {
      int64_t i = y * row + int64_t(x) * 4;
      // Pixels that are at least about half opaque stay as copied.
      if (pixels_[i + 3] >= 127) continue;
      for (int c = 0; c < 3; c++) {
        int sum = 0;
        for (int dy = -1; dy <= 1; dy++)
          for (int dx = -1; dx <= 1; dx++)
            if (dx || dy) sum += pixels_[i + dy * row + dx * 4 + c];
        // This is the mean of the eight neighbours without the pixel itself. Three neighbours at
        // 255 and five at 0 give 765 / 8 = 95; a sum below 8 changes nothing.
        if (sum / 8) {
          target->pixels_[i + c] = 0;
          target->pixels_[i + 3] = uint8_t(sum / 8);
        }
      }
    }
}
