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
  bool IsLoaded() const { return loaded_; }
  // Builds "<path>.dtf" and "<path>.tga" from a font file (FreeType) at a
  // pixel height; up to three ranges of codes, glyphs shrunk by divisor.
  // Measuring only checks that the glyphs fit. The old files are replaced
  // only when both new ones are complete.
  bool Create(const char *fontFile, int fontHeight, int texWidth, int texHeight, int first0,
              int last0, const char *path, int divisor, int rangeCount, int first1 = 0,
              int last1 = 0, int first2 = 0, int last2 = 0, bool measureOnly = false);

  void SetScale(float x, float y) {
    scaleX_ = x;
    scaleY_ = y;
  }
  float GetScaleX() const { return scaleX_; }
  float GetScaleY() const { return scaleY_; }
  void SetSlant(float dx, float second) {
    slant_ = dx;
    slant2_ = second;
  }
  void SetSpacing(float s) { spacing_ = s; }
  void SetColor(const QColor &c) { color_.Set(c); }
  QColor &GetColor() { return color_; }
  int GetFlags() const { return flags_; }
  void SetFlags(int f) { flags_ = f; }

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

  int GetRangeCount() const { return rangeCount_; }
  int GetRangeStart(int i) const { return rangeStart_[i]; }
  int GetRangeEnd(int i) const { return rangeEnd_[i]; }
  int GetRangeBase(int i) const { return rangeBase_[i]; }
  int GetGlyphCount() const { return glyphCount_; }
  int GetMinChar() const { return minChar_; }
  int GetMaxChar() const { return maxChar_; }
  DTexture *GetTexture() const { return texture_; }

private:
  int FindIndex(int code) const;
  template <class Code>
  float PaintGlyphs(const Code *codes, int count, float x, float y, bool wide);

  int version_ = 0, minChar_ = 0, maxChar_ = 0, outline_ = 0;
  DTexFontChar *glyphs_ = nullptr;
  DTexFontChar *outlineGlyphs_ = nullptr;
  int glyphCount_ = 0;
  int rangeStart_[MAX_RANGES] = {}, rangeEnd_[MAX_RANGES] = {}, rangeBase_[MAX_RANGES] = {};
  int rangeCount_ = 0;
  DTexture *texture_ = nullptr;
  DTexture *outlineTexture_ = nullptr;
  float scaleX_ = 1, scaleY_ = 1, slant_ = 0, slant2_ = 0, spacing_ = 0, boldOffset_ = 1;
  QColor color_{255, 255, 255, 255};
  int flags_ = 0;
  bool loaded_ = false;
};

// Red, green and blue of every pixel of a 32-bit bitmap become 255.
class QBitMap;
void kzmWhitenBitMap(QBitMap *bitmap);
