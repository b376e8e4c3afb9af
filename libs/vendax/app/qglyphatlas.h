// A bitmap font's glyphs packed into one alpha image, so that a line of text
// can be drawn as textured quads in one batch rather than bitmap by bitmap:
// a set bit is an opaque texel, the rest clear. Each entry keeps what the
// glyph's list gives glBitmap (origin and advance), so the quads land on the
// same pixels.
#pragma once

#include "vendax/app/qfontchars.h"

#include <memory>
#include <vector>

class QGlyphAtlas {
public:
  struct Entry {
    int x = 0, y = 0, width = 0, rows = 0; // in the image, rows bottom first
    float xorig = 0, yorig = 0, advance = 0;
  };

  // From the glyphs of a list function, by list offset; nullptr when there
  // is none, or a glyph is larger than text is drawn (the lists serve those).
  static std::unique_ptr<QGlyphAtlas> Make(const QFUCGlyph *glyphs, int count);

  // The glyph a list offset draws; nullptr where its list is empty or missing.
  const Entry *Find(unsigned code) const {
    return code < entries_.size() && listed_[code] ? &entries_[code] : nullptr;
  }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  const std::vector<unsigned char> &GetPixels() const { return pixels_; } // 0 or 255
  // Tells atlases apart where a texture is kept per atlas (never reused).
  unsigned GetSerial() const { return serial_; }

private:
  QGlyphAtlas(const QFUCGlyph *glyphs, int count);

  std::vector<Entry> entries_;
  std::vector<bool> listed_;
  std::vector<unsigned char> pixels_;
  int width_ = 0, height_ = 0;
  unsigned serial_;
};
