/*
 * Works directly on a bitmap's own RGBA bytes. PixelsOf hands each filter the buffer, or null for
 * other depths, and the filter then returns with nothing changed. Brightness and fade build a
 * 256-entry table and run it through ApplyTable, one over the colours and the other over alpha;
 * the rest work out a pixel from itself or its neighbours. Results land in the buffer being read,
 * so the neighbour filters rely on their scan order or on a copy to see unaltered input.
 */
#include "vendax/image/qfilter.h"

#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

uint8_t *PixelsOf(QBitMap *bm) {
  return bm->GetDepth() == 32 ? bm->GetPixelPointer(0, 0) : nullptr;
}

void ColorBytes(const QColor &c, uint8_t out[4]) {
  uint32_t v = c.GetRGBA();
  // The top byte goes first, which matches the red, green, blue, alpha order of a pixel in memory.
  for (int i = 0; i < 4; i++) out[i] = uint8_t(v >> (24 - 8 * i));
}

// first and last are byte offsets within a pixel, both included: 0 to 2 for the colours, 3 to 3
// for alpha.
void ApplyTable(QBitMap *bm, const QFilterTable &t, int first, int last) {
  uint8_t *p = PixelsOf(bm);
  if (!p) return;
  for (int i = 0; i < bm->GetByteSize(); i += 4)
    for (int c = first; c <= last; c++) p[i + c] = t[p[i + c]];
}

} // namespace

void QFilterBoxAlpha(QBitMap *bm, int size) {
  int n = size == 4 ? 2 : size == 9 ? 3 : size == 16 ? 4 : 0;
  uint8_t *p = PixelsOf(bm);
  if (!n || !p) return;
  int w = bm->GetWidth(), h = bm->GetHeight();
  // Blocks that would cross the edge are skipped, so the last n - 1 rows and columns keep their
  // values. No copy is needed: a block reaches only forward from its first pixel, and the pixels
  // already written lie before it.
  for (int y = 0; y + n <= h; y++)
    for (int x = 0; x + n <= w; x++) {
      int sum = 0;
      for (int j = 0; j < n; j++)
        for (int i = 0; i < n; i++) sum += p[(int64_t(y + j) * w + x + i) * 4 + 3];
      uint8_t *first = p + (int64_t(y) * w + x) * 4;
      // A 2 x 2 block with alphas 255, 255, 0, 0 gives 510 / 4 = 127.
      first[3] = uint8_t(sum / (n * n));
      if (first[3]) memset(first, 255, 3);
    }
}

void QFilterAlphaToGrey(QBitMap *bm) {
  uint8_t *p = PixelsOf(bm);
  if (!p) return;
  for (int i = 0; i < bm->GetByteSize(); i += 4) {
    uint8_t a = p[i + 3];
    memset(p + i, a, a ? 3 : 4);
  }
}

void QFilterShadow(QBitMap *bm, int dx, int dy, const QColor &c) {
  uint8_t *p = PixelsOf(bm);
  if (!p || dx < 0 || dy < 0) return;
  uint8_t col[4];
  ColorBytes(c, col);
  int64_t w = bm->GetWidth(), h = bm->GetHeight();
  // Rows go up and columns go down so that the pixel read, dx to the left and dy rows on, has not
  // been changed yet. In another order, new shadow pixels could cast shadows of their own.
  for (int64_t y = 0; y <= h - dy - 2; y++)
    for (int64_t x = w - 1; x >= dx; x--) {
      uint8_t *pix = p + (y * w + x) * 4;
      if (pix[0] != 255 && p[((y + dy) * w + x - dx) * 4] == 255) memcpy(pix, col, 4);
    }
}

void QFilterOutline(QBitMap *bm, const QColor &c) {
  uint8_t *p = PixelsOf(bm);
  if (!p) return;
  uint8_t col[4];
  ColorBytes(c, col);
  // Neighbours are looked up in this copy; otherwise fresh outline pixels would count as picture
  // and the outline would spread.
  std::vector<uint8_t> copy(p, p + bm->GetByteSize());
  int64_t w = bm->GetWidth(), h = bm->GetHeight();
  // Four neighbours and no diagonals, so the outline is one pixel thick.
  static const int STEPS[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (auto &s : STEPS)
    for (int64_t y = 0; y < h; y++)
      for (int64_t x = 0; x < w; x++) {
        int64_t nx = x + s[0], ny = y + s[1];
        if (nx < 0 || nx >= w || ny < 0 || ny >= h) continue;
        uint8_t *pix = p + (y * w + x) * 4;
        static const uint8_t ZERO[4] = {};
        if (!memcmp(pix, ZERO, 4) && copy[size_t((ny * w + nx) * 4)]) memcpy(pix, col, 4);
      }
}

// Positive v moves values towards 255 and negative v towards 0. For the value 100, v = 50 gives
// 100 + 50 * 155 / 100 = 177 and v = -50 gives 50.
QFilterTable QFilterBrightnessTable(int v) {
  v = std::clamp(v, -100, 100);
  QFilterTable t;
  for (int i = 0; i < 256; i++)
    t[i] = uint8_t(v > 0 ? i + v * (255 - i) / 100 : v < 0 ? i * (100 + v) / 100 : i);
  return t;
}

// The sign works the other way round from brightness: positive v lowers alpha, so 25 turns 200
// into 150, and 100 makes everything transparent.
QFilterTable QFilterFadeTable(int v) {
  v = std::clamp(v, -100, 100);
  QFilterTable t;
  for (int i = 0; i < 256; i++)
    t[i] = uint8_t(v > 0 ? i * (100 - v) / 100 : v < 0 ? i + -v * (255 - i) / 100 : i);
  return t;
}

void QFilterApplyBrightness(QBitMap *bm, int v) {
  if (v) ApplyTable(bm, QFilterBrightnessTable(v), 0, 2);
}

void QFilterApplyFade(QBitMap *bm, int v) {
  if (v) ApplyTable(bm, QFilterFadeTable(v), 3, 3);
}

void QFilterApplyGray(QBitMap *bm, int v) {
  // Built once, on the first call. Each share is rounded down by itself, so white adds up to 73 +
  // 147 + 33 = 253.
  static const struct Tables {
    uint8_t r[256], g[256], b[256];
    Tables() {
      for (int i = 0; i < 256; i++) {
        r[i] = uint8_t(i * 29 / 100);
        g[i] = uint8_t(i * 58 / 100);
        b[i] = uint8_t(i * 13 / 100);
      }
    }
  } grey;
  int s = std::clamp(v, 0, 128);
  uint8_t *p = PixelsOf(bm);
  if (!s || !p) return;
  for (int i = 0; i < bm->GetByteSize(); i += 4) {
    int g = grey.r[p[i]] + grey.g[p[i + 1]] + grey.b[p[i + 2]];
    // Moves each colour s / 128 of the way to the grey value: with s = 64, 100 goes to 75 when the
    // grey is 50. At 128 it reaches the grey exactly.
    for (int c = 0; c < 3; c++) p[i + c] = uint8_t(p[i + c] + s * (g - p[i + c]) / 128);
  }
}

void QFilterApplyColorize(QBitMap *bm, int v, const QColor &c) {
  qmsg("QFilter0Colorize\n");
  uint8_t *p = PixelsOf(bm);
  // v acts as a switch here: zero leaves the picture alone, and other values all give the same
  // full effect.
  if (!v || !p) return;
  uint8_t col[4];
  ColorBytes(c, col);
  for (int i = 0; i < bm->GetByteSize(); i += 4) {
    int e = (p[i + 1] * 58 + p[i] * 29 + p[i + 2] * 13) / 100;
    // The pixel's brightness scales the colour, so white becomes the colour itself and black stays
    // black. Alpha is kept.
    for (int k = 0; k < 3; k++) p[i + k] = uint8_t(col[k] * e / 255);
  }
}
