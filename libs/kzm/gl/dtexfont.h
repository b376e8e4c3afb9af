// A bitmap font in a texture: "<path>.dtf" says where each character lies in
// "<path>.tga" (and "<path>_outline.tga" for outlined fonts); text is drawn
// as one textured quad per character.
//
// .dtf keys: general.minchar, general.maxchar, general.version (1: advance =
// width + 1; 2+: advance and bearingx per character), general.outline, and a
// tree "chars" of "char<code>" trees with x, y, wid, hgt, advance, bearingx,
// outline.x, outline.y, outline.wid, outline.hgt.
#pragma once

#include "vendax/core/qcolor.h"

#include <cstdint>

class DTexture;
class qstring;

struct DTexFontChar {
  int code;
  int x, y, width, height, advance, bearingX; // pixels; width = wid + 1
  float u0, vBottom, u1, vTop;
};

class DTexFont {
public:
  enum { FLAG_BOLD = 0x2, FLAG_WIDE_CODES = 0x4 }; // codes above 255 present
  enum { MAX_RANGES = 5 };

  explicit DTexFont(const char *path = nullptr);
  ~DTexFont();
  DTexFont(const DTexFont &) = delete;
  DTexFont &operator=(const DTexFont &) = delete;

  void Free();
  bool Load(const char *path);
  bool IsLoaded() const { return loaded; }
  // Builds "<path>.dtf" and "<path>.tga" from a font file (FreeType) at a
  // pixel height; up to three ranges of codes, glyphs shrunk by divisor.
  // Measuring only checks that the glyphs fit. The old files are replaced
  // only when both new ones are complete.
  bool Create(const char *fontFile, int fontHeight, int texWidth, int texHeight, int first0,
              int last0, const char *path, int divisor, int rangeCount, int first1 = 0,
              int last1 = 0, int first2 = 0, int last2 = 0, bool measureOnly = false);

  void SetScale(float x, float y) {
    scaleX = x;
    scaleY = y;
  }
  void SetSlant(float dx, float second) {
    slant = dx;
    slant2 = second;
  }
  void SetSpacing(float s) { spacing = s; }
  void SetColor(const QColor &c) { color.Set(c); }
  QColor &GetColor() { return color; }
  int GetFlags() const { return flags; }
  void SetFlags(int f) { flags = f; }

  float GetHeight(const char *text = nullptr) const;
  float GetWidth(const char *text, int count = -1) const;
  float GetWidth(const char16_t *text) const;
  float GetWidth(const qstring &text) const;
  float GetCharWidth(char c) const;
  const DTexFontChar *FindChar(int code) const;
  const DTexFontChar *FindOutlineChar(int code) const;
  float Paint(const char *text, float x, float y, int count = -1);
  float Paint(const char16_t *text, float x, float y, int count = -1);
  float PaintChars(const char16_t *text, float x, float y, int count = -1) {
    return Paint(text, x, y, count);
  }
  float Paint(const qstring &text, float x, float y, int count = -1);
  bool HasArabic() const;

  int GetRangeCount() const { return rangeCount; }
  int GetRangeStart(int i) const { return rangeStart[i]; }
  int GetRangeEnd(int i) const { return rangeEnd[i]; }
  int GetRangeBase(int i) const { return rangeBase[i]; }
  int GetGlyphCount() const { return glyphCount; }
  int GetMinChar() const { return minChar; }
  int GetMaxChar() const { return maxChar; }
  DTexture *GetTexture() const { return texture; }

private:
  int FindIndex(int code) const;
  template <class Code> float PaintGlyphs(const Code *codes, int count, float x, float y, bool wide);

  int version = 0, minChar = 0, maxChar = 0, outline = 0;
  DTexFontChar *glyphs = nullptr;
  DTexFontChar *outlineGlyphs = nullptr;
  int glyphCount = 0;
  int rangeStart[MAX_RANGES] = {}, rangeEnd[MAX_RANGES] = {}, rangeBase[MAX_RANGES] = {};
  int rangeCount = 0;
  DTexture *texture = nullptr;
  DTexture *outlineTexture = nullptr;
  float scaleX = 1, scaleY = 1, slant = 0, slant2 = 0, spacing = 0, boldOffset = 1;
  QColor color{255, 255, 255, 255};
  int flags = 0;
  bool loaded = false;
};

// Red, green and blue of every pixel of a 32-bit bitmap become 255.
class QBitMap;
void kzmWhitenBitMap(QBitMap *bitmap);
