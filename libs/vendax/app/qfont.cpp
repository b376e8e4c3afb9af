/*
 * Builds fonts and measures text with them. The height decides the kind: Create loads a texture
 * font when it is 0 and otherwise has BuildLists make display lists and copy their metrics and
 * advances. Measuring then asks the texture font if there is one, or looks the code up in
 * advances_, so before Create widths come out as 0. Free functions at the end convert between text
 * and strings of four hex digits per character.
 */
#include "vendax/app/qfont.h"

#include "kzm/gl/dtexfont.h"
#include "vendax/app/qfontchars.h"
#include "vendax/app/qglyphatlas.h"
#include "vendax/core/eval.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

const int WEIGHTS[5] = {0, 500, 700, 400, 400};

// The copy comes from malloc, so it must be released with free, as the destructor does. Null gives
// an empty string.
char *CopyText(const char *s) {
  size_t n = strlen(s ? s : "");
  char *c = static_cast<char *>(malloc(n + 1));
  memcpy(c, s ? s : "", n + 1);
  return c;
}

// The folder always ends in a slash, because QFontFacePath joins it directly to the file name.
std::string &FaceFolder() {
  static std::string folder = "/usr/share/fonts/truetype/dejavu/";
  return folder;
}

} // namespace

void QFontSetFaceFolder(const char *folder) {
  FaceFolder() =
      folder && *folder ? std::string(folder) + "/" : "/usr/share/fonts/truetype/dejavu/";
}

// The result lies in a static buffer that the next call overwrites, so copy it to keep it.
// Fixed-width words are tested first. A face called "sans serif" contains "serif", but its "sans"
// keeps it on DejaVuSans.
const char *QFontFacePath(const char *face, int weight) {
  static char path[512];
  const char *family = "DejaVuSans";
  if (face && (strcasestr(face, "courier") || strcasestr(face, "mono") ||
               strcasestr(face, "console") || strcasestr(face, "fixed")))
    family = "DejaVuSansMono";
  else if (face &&
           (strcasestr(face, "times") || strcasestr(face, "serif") || strcasestr(face, "georgia") ||
            strcasestr(face, "roman")) &&
           !strcasestr(face, "sans"))
    family = "DejaVuSerif";
  snprintf(path, sizeof path, "%s%s%s.ttf", FaceFolder().c_str(), family,
           weight >= 600 ? "-Bold" : "");
  return path;
}

// The created marker is a separate zeroed int, which GetCreatedMarker hands out by pointer. Create
// sets it to 1, and from then on SetResX and SetResY refuse changes.
QFont::QFont(const char *face, int height, int value3, int weightIndex, int value5)
    : created_(static_cast<int *>(calloc(1, sizeof(int)))), face_(CopyText(face)), height_(height),
      value3_(value3), weightIndex_(weightIndex), value5_(value5) {}

// The height of 0 is what sends Create down the texture font path.
QFont::QFont(const char *face) : QFont(face, 0, 1, 0, 0) {}

QFont::~QFont() {
  free(face_);
  free(created_);
  delete texFont_;
  delete[] advances_;
}

void QFont::DbgPrint() const {
  qmsg("@%p %s (%s), family %s, size %d\n", static_cast<const void *>(this), GetName(), ClassName(),
       face_ && *face_ ? face_ : "?", height_);
}

void QFont::SetResX(int x) {
  if (*created_) {
    qerr("QFont::SetResX(); can't modify after Create()");
    return;
  }
  resX_ = x;
}

void QFont::SetResY(int y) {
  if (*created_) {
    qerr("QFont::SetResY(); can't modify after Create()");
    return;
  }
  resY_ = y;
}

// On failure the marker is not set. A failed texture font is deleted as well, so texFont_ is
// non-null only for a loaded one and the other methods can use it as their test.
bool QFont::Create() {
  if (height_ == 0) {
    delete texFont_;
    texFont_ = new DTexFont(face_);
    if (!texFont_->IsLoaded()) {
      delete texFont_;
      texFont_ = nullptr;
      return false;
    }
    if (texFont_->HasArabic()) flags_ |= FLAG_WIDE;
    *created_ = 1;
    return true;
  }
  if (!BuildLists()) return false;
  *created_ = 1;
  return true;
}

bool QFont::BuildLists() {
  using ListFunction = unsigned (*)(void *, const char *, int, int);
  ListFunction make = nullptr;
  switch (fontType_) {
    case TYPE_DEFAULT:
      make = &QFUC_GenDefaultList;
      break;
    case TYPE_ARABIC:
      make = &QFUC_GenArabicList;
      break;
    case TYPE_COMPLETE:
      make = &QFUC_GenCompleteList;
      break;
    case TYPE_EURO:
      make = &QFUC_GenEuroList;
      break;
    default:
      // Sharing another font's lists would delete them twice.
      qerr("QFont:Create(): unknown fontType (%d)", fontType_);
      return false;
  }
  // An index outside 0 to 4 falls back to entry 0: index 2 gives 700, index 7 gives 0.
  int weight = WEIGHTS[weightIndex_ >= 0 && weightIndex_ < 5 ? weightIndex_ : 0];
  // A face that doesn't load is warned about and its lists still reserved.
  listBase_ = make(nullptr, face_, height_, weight);
  QFUCTextMetrics metrics;
  // This call and the advance and glyph calls below name no font, so they belong right after make,
  // before another font is built.
  QFUC_GetTextMetrics(&metrics);
  ascent_ = metrics.ascent;
  descent_ = metrics.descent;
  lineHeight_ = metrics.height;
  const float *advances = QFUC_GetAdvances(&listCount_);
  // Frees the table of an earlier Create; the new one is the font's own copy, which the destructor
  // deletes.
  delete[] advances_;
  advanceCount_ = listCount_;
  advances_ = new float[size_t(advanceCount_)];
  std::copy(advances, advances + advanceCount_, advances_);
  int glyphCount = 0;
  const QFUCGlyph *glyphs = QFontListGlyphs(&glyphCount);
  atlas_ = QGlyphAtlas::Make(glyphs, glyphCount);
  return true;
}

// A texture font reports the height of a space as both ascent and height; its descent stays 0,
// since only BuildLists sets one.
float QFont::GetAscent() { return texFont_ ? texFont_->GetHeight(" ") : ascent_; }
float QFont::GetDescent() { return descent_; }
float QFont::GetHeight(int) { return texFont_ ? texFont_->GetHeight(" ") : lineHeight_; }

void QFont::SetScale(float x, float y) {
  if (!texFont_) {
    qwarn("QFont:SetScale(); only useful for texture fonts");
    return;
  }
  texFont_->SetScale(x, y);
}

float QFont::GetScaleX() {
  if (!texFont_) {
    qwarn("QFont:GetScaleX(); only useful for texture fonts");
    return 1;
  }
  return texFont_->GetScaleX();
}

float QFont::GetScaleY() {
  if (!texFont_) {
    qwarn("QFont:GetScaleY(); only useful for texture fonts");
    return 1;
  }
  return texFont_->GetScaleY();
}

float QFont::GetCharWidth(unsigned short c) {
  if (texFont_) {
    char16_t s[2] = {char16_t(c), 0};
    return texFont_->GetWidth(s);
  }
  // The list the code reaches: code and offset agree in every list kind
  // except the Euro list, whose offsets start at 0.
  int slot = fontType_ == TYPE_EURO ? c - 0x20AB : c;
  return slot >= 0 && slot < advanceCount_ ? advances_[slot] : 0.f;
}

// A len of -1 measures up to the terminator; 0 or any other negative gives 0. A positive len is
// taken as given, so the text must really hold that many codes.
template <class Code> float QFont::WidthOf(const Code *text, int len) {
  if (!text || !text[0]) return 0;
  if (len == -1) {
    len = 0;
    while (text[len]) len++;
  }
  if (len < 1) return 0;
  float sum = 0;
  // Going through the unsigned type keeps byte 0xE9 at 233; sign extension would turn it into
  // 0xFFE9.
  float last = GetCharWidth((unsigned short)(std::make_unsigned_t<Code>)text[len - 1]);
  // Cancels a negative advance on the last character, which the loop adds again: advances 8, 8 and
  // -3 give 3 + 8 + 8 - 3 = 16.
  if (last < 0) sum += -last;
  for (int i = 0; i < len; i++)
    sum += GetCharWidth((unsigned short)(std::make_unsigned_t<Code>)text[i]);
  return sum;
}

float QFont::GetWidth(const char *text, int len) { return WidthOf(text, len); }
float QFont::GetWidth(const unsigned short *text, int len) { return WidthOf(text, len); }
float QFont::GetWidth(const qstring &text, int len) {
  if (text.IsUnicode())
    return WidthOf(reinterpret_cast<const unsigned short *>(text.GetUCString()), len);
  return WidthOf(text.GetCString(), len);
}

void QFontASCII2QC(const char *src, char *dst, int dstBytes) {
  int n = int(strlen(src));
  // Each byte takes four digits and the terminator one more: 20 bytes hold 4 characters, 17 bytes
  // in all. Below 4 bytes n becomes -1 and nothing is written.
  if (n >= dstBytes / 4) {
    qwarn("QFontASCII2QC(%s); destination (d) isn't big enough", src);
    n = dstBytes / 4 - 1;
  }
  if (n < 0) return;
  // The size of 5 leaves room for snprintf's own terminator, which the next group overwrites. 'A'
  // becomes "0041".
  for (int i = 0; i < n; i++) snprintf(dst + 4 * i, 5, "%04x", (unsigned char)src[i]);
  dst[4 * n] = 0;
}

void QFontQC2UC(const char *src, unsigned short *dst, int dstBytes) {
  int n = int(strlen(src)) / 4;
  // One code is kept for the terminator, so 10 bytes take 4 codes. Leftover digits short of a
  // group of four are ignored.
  if (n > dstBytes / 2 - 1) n = dstBytes / 2 - 1;
  if (n < 0) return;
  for (int i = 0; i < n; i++) {
    char e[7] = {'0', 'x', src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3], 0};
    dst[i] = (unsigned short)Eval(e);
  }
  dst[n] = 0;
}

const unsigned short *QFontCopyUC(const unsigned short *src, unsigned short *dst) {
  // Copying comes before the test, so the terminator is copied too and even an empty string writes
  // one code. No size is passed; dst must have room for it all.
  do *dst++ = *src;
  while (*src++);
  return src;
}
