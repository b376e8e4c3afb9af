#include "vendax/app/qglyphatlas.h"

#include <algorithm>
#include <atomic>

namespace {

constexpr int WIDTH = 1024; // rows of glyphs this wide, one clear texel apart
constexpr int LARGEST = 64; // a glyph's side, pixels: 256 of them fit a small image

std::atomic<unsigned> &Serials() {
  static std::atomic<unsigned> next{1};
  return next;
}

} // namespace

std::unique_ptr<QGlyphAtlas> QGlyphAtlas::Make(const QFUCGlyph *glyphs, int count) {
  bool any = false;
  for (int i = 0; i < count; i++) {
    if (!glyphs[i].listed) continue;
    if (glyphs[i].width > LARGEST || glyphs[i].rows > LARGEST) return nullptr;
    any = true;
  }
  return any ? std::unique_ptr<QGlyphAtlas>(new QGlyphAtlas(glyphs, count)) : nullptr;
}

QGlyphAtlas::QGlyphAtlas(const QFUCGlyph *glyphs, int count)
    : entries_(size_t(std::max(count, 0))), listed_(size_t(std::max(count, 0))),
      serial_(Serials()++) {
  // Shelves left to right, bottom up.
  int x = 1, y = 1, shelf = 0;
  for (int i = 0; i < count; i++) {
    const QFUCGlyph &g = glyphs[i];
    if (!g.listed) continue;
    listed_[size_t(i)] = true;
    Entry &e = entries_[size_t(i)];
    e.width = g.width, e.rows = g.rows;
    e.xorig = g.xorig, e.yorig = g.yorig, e.advance = g.advance;
    if (x + e.width + 1 > WIDTH) x = 1, y += shelf + 1, shelf = 0;
    e.x = x, e.y = y;
    x += e.width + 1;
    shelf = std::max(shelf, e.rows);
  }
  // A power of two high, so texel rows are exact fractions.
  width_ = WIDTH, height_ = 1;
  while (height_ < y + shelf + 1) height_ *= 2;
  pixels_.assign(size_t(width_) * size_t(height_), 0);
  for (int i = 0; i < count; i++) {
    if (!listed_[size_t(i)]) continue;
    const Entry &e = entries_[size_t(i)];
    const QFUCGlyph &g = glyphs[i];
    const int rowBytes = (g.width + 7) / 8;
    for (int r = 0; r < e.rows; r++)
      for (int c = 0; c < e.width; c++) {
        const size_t at = size_t(r) * size_t(rowBytes) + size_t(c / 8);
        if (at < g.bits.size() && (g.bits[at] & (0x80 >> (c % 8))))
          pixels_[size_t(e.y + r) * size_t(width_) + size_t(e.x + c)] = 255;
      }
  }
}
