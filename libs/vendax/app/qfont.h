// A font for canvas text and caption measuring: either glyph bitmaps in
// OpenGL display lists (one list per character, rasterised by FreeType from
// the DejaVu face that stands in for the named one) or a texture font.
#pragma once

#include "vendax/core/qobject.h"

#include <memory>

class DTexFont;
class QGlyphAtlas;
class qstring;

class QFont : public QObject {
public:
  enum { FLAG_WIDE = 0x1 };
  enum { TYPE_DEFAULT = 0, TYPE_ARABIC = 1, TYPE_COMPLETE = 2, TYPE_EURO = 3 };

  QFont(const char *face, int height, int value3, int weightIndex, int value5);
  explicit QFont(const char *face); // a texture font
  ~QFont() override;
  QFont(const QFont &) = delete;
  QFont &operator=(const QFont &) = delete;

  const char *ClassName() const override { return "QFont"; }
  void DbgPrint() const override;

  void SetFontType(int type) { fontType_ = type; }
  int GetFontType() const { return fontType_; }
  void SetArabic(bool on) { fontType_ = on ? TYPE_ARABIC : 0; }
  void SetComplete(bool on) { fontType_ = on ? TYPE_COMPLETE : 0; }
  void SetEuro(bool on) { fontType_ = on ? TYPE_EURO : 0; }
  void SetResX(int x);
  void SetResY(int y);

  bool Create();
  unsigned GetListBase() const { return listBase_; }
  int GetListCount() const { return listCount_; }
  DTexFont *GetTexFont() const { return texFont_; }
  // The lists' glyphs in one image, for lists of at most 256 codes; or nullptr.
  const QGlyphAtlas *GetGlyphAtlas() const { return atlas_.get(); }
  int GetFlags() const { return flags_; }
  const char *GetFace() const { return face_; }

  float GetAscent();
  float GetDescent();
  float GetHeight(int = 0);
  float GetHeightF(int = 0) { return GetHeight(); }
  float GetMetric1(int) { return 0; }
  float GetMetric2(int) { return 0; }
  int *GetCreatedMarker() const { return created_; }
  void SetScale(float x, float y);
  float GetScaleX();
  float GetScaleY();

  float GetCharWidth(unsigned short c);
  float GetCharWidth(char c) { return GetCharWidth((unsigned short)(unsigned char)c); }
  float GetWidth(const char *text, int len = -1);
  float GetWidth(const unsigned short *text, int len = -1);
  float GetWidth(const qstring &text, int len = -1);

private:
  template <class Code> float WidthOf(const Code *text, int len);
  bool BuildLists(); // rasterises the type's character ranges

  int flags_ = 0;
  int *created_;
  DTexFont *texFont_ = nullptr;
  char *face_;
  int height_;
  int value3_, weightIndex_, value5_;
  int resX_ = 100, resY_ = 100;
  unsigned listBase_ = 0;
  int listCount_ = 0;
  int fontType_ = 0;
  // Metrics in pixels (what the text metrics gave).
  float ascent_ = 0, descent_ = 0, lineHeight_ = 0;
  // Advance per character code for the codes that have lists.
  float *advances_ = nullptr;
  int advanceCount_ = 0;
  std::unique_ptr<QGlyphAtlas> atlas_;
};

// "%04x" of each byte; cut with a warning when dst is too small.
void QFontASCII2QC(const char *src, char *dst, int dstBytes);
// Four hex digits per 16-bit code, cut to the destination; 0-terminated.
void QFontQC2UC(const char *src, unsigned short *dst, int dstBytes);
// Copies src with its terminator; returns src just past the terminator.
const unsigned short *QFontCopyUC(const unsigned short *src, unsigned short *dst);
// The DejaVu file that stands in for a named face at a weight: Courier, mono,
// console or fixed faces -> DejaVuSansMono, Times, serif, Georgia or roman
// ones (not sans) -> DejaVuSerif, else DejaVuSans; bold from weight 600.
const char *QFontFacePath(const char *face, int weight);
// The folder those files are read from (DejaVu's, or it again for null).
void QFontSetFaceFolder(const char *folder);
