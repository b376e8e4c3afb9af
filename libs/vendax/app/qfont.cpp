#include "vendax/app/qfont.h"

#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/eval.h"
#include "vendax/core/log.h"
#include "vendax/core/qstring.h"
#include "vendax/gl/qglcontext.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

const int WEIGHTS[5] = {0, 500, 700, 400, 400};

// Character codes -> list offsets of one character list.
struct Range {
  int first, count, offset;
};
struct ListKind {
  int reserved;
  std::vector<Range> ranges;
};

bool KindOf(int type, ListKind *out) {
  switch (type) {
  case QFont::TYPE_DEFAULT: *out = {256, {{0, 256, 0}}}; return true;
  case QFont::TYPE_ARABIC:
    *out = {1935, {{0, 256, 0}, {0x0600, 0xFF, 256}, {0xFE70, 0x8F, 1792}}};
    return true;
  case QFont::TYPE_COMPLETE: *out = {65535, {{0, 65535, 0}}}; return true;
  case QFont::TYPE_EURO: *out = {2, {{0x20AB, 2, 0}}}; return true;
  default: return false;
  }
}

char *CopyText(const char *s) {
  size_t n = strlen(s ? s : "");
  char *c = static_cast<char *>(malloc(n + 1));
  memcpy(c, s ? s : "", n + 1);
  return c;
}

// Makes the application window's context current, as list creation needs one.
void SelectMainContext() {
  if (QWindow *shell = QAppGetShell())
    if (QCanvas *c = shell->GetCanvas()) c->Select();
}

} // namespace

const char *QFontFacePath(const char *face, int weight) {
  static const char *const DIR = "/usr/share/fonts/truetype/dejavu/";
  static char path[256];
  const char *family = "DejaVuSans";
  if (face && (strcasestr(face, "courier") || strcasestr(face, "mono") || strcasestr(face, "console") ||
               strcasestr(face, "fixed")))
    family = "DejaVuSansMono";
  else if (face && (strcasestr(face, "times") || strcasestr(face, "serif") ||
                    strcasestr(face, "georgia") || strcasestr(face, "roman")) &&
           !strcasestr(face, "sans"))
    family = "DejaVuSerif";
  snprintf(path, sizeof path, "%s%s%s.ttf", DIR, family, weight >= 600 ? "-Bold" : "");
  return path;
}

QFont::QFont(const char *face, int height, int value3, int weightIndex, int value5)
    : created_(static_cast<int *>(calloc(1, sizeof(int)))), face_(CopyText(face)), height_(height),
      value3_(value3), weightIndex_(weightIndex), value5_(value5) {}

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
  ListKind kind;
  if (!KindOf(fontType_, &kind)) {
    // Sharing another font's lists would delete them twice.
    qerr("QFont:Create(): unknown fontType (%d)", fontType_);
    return false;
  }
  int weight = WEIGHTS[weightIndex_ >= 0 && weightIndex_ < 5 ? weightIndex_ : 0];
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  const char *path = QFontFacePath(face_, weight);
  if (FT_Init_FreeType(&lib) || FT_New_Face(lib, path, 0, &face) ||
      FT_Set_Pixel_Sizes(face, 0, FT_UInt(height_ > 0 ? height_ : -height_))) {
    qwarn("QFUC_GenDefaultList; can't create font %s/%d (Win error %d)", face_, height_, 2);
    if (lib) FT_Done_FreeType(lib);
    return false;
  }
  ascent_ = std::ceil(face->size->metrics.ascender / 64.f);
  descent_ = std::ceil(-face->size->metrics.descender / 64.f);
  lineHeight_ = ascent_ + descent_;

  SelectMainContext();
  listBase_ = glGenLists(kind.reserved);
  listCount_ = kind.reserved;
  delete[] advances_;
  advanceCount_ = kind.reserved;
  advances_ = new float[advanceCount_]();
  GLint oldAlign = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<GLubyte> bits;
  for (const Range &r : kind.ranges)
    for (int i = 0; i < r.count; i++) {
      int code = r.first + i, slot = r.offset + i;
      glNewList(listBase_ + slot, GL_COMPILE);
      FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(code));
      if (glyph && !FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
        const FT_Bitmap &bm = face->glyph->bitmap;
        int rowBytes = int(bm.width + 7) / 8;
        bits.assign(size_t(rowBytes) * bm.rows + 1, 0);
        for (unsigned y = 0; y < bm.rows; y++) // GL wants the bottom row first
          memcpy(&bits[size_t(bm.rows - 1 - y) * rowBytes], bm.buffer + ptrdiff_t(y) * bm.pitch,
                 size_t(rowBytes));
        float advance = face->glyph->advance.x / 64.f;
        advances_[slot] = advance;
        glBitmap(GLsizei(bm.width), GLsizei(bm.rows), float(-face->glyph->bitmap_left),
                 float(int(bm.rows) - face->glyph->bitmap_top), advance, 0, bits.data());
      }
      glEndList();
    }
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return true;
}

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

template <class Code> float QFont::WidthOf(const Code *text, int len) {
  if (!text || !text[0]) return 0;
  if (len == -1) {
    len = 0;
    while (text[len]) len++;
  }
  if (len < 1) return 0;
  float sum = 0;
  float last = GetCharWidth((unsigned short)(std::make_unsigned_t<Code>)text[len - 1]);
  if (last < 0) sum += -last;
  for (int i = 0; i < len; i++) sum += GetCharWidth((unsigned short)(std::make_unsigned_t<Code>)text[i]);
  return sum;
}

float QFont::GetWidth(const char *text, int len) { return WidthOf(text, len); }
float QFont::GetWidth(const unsigned short *text, int len) { return WidthOf(text, len); }
float QFont::GetWidth(const qstring &text, int len) {
  if (text.IsUnicode()) return WidthOf(reinterpret_cast<const unsigned short *>(text.GetUCString()), len);
  return WidthOf(text.GetCString(), len);
}

void QFontASCII2QC(const char *src, char *dst, int dstBytes) {
  int n = int(strlen(src));
  if (n >= dstBytes / 4) {
    qwarn("QFontASCII2QC(%s); destination (d) isn't big enough", src);
    n = dstBytes / 4 - 1;
  }
  if (n < 0) return;
  for (int i = 0; i < n; i++) snprintf(dst + 4 * i, 5, "%04x", (unsigned char)src[i]);
  dst[4 * n] = 0;
}

void QFontQC2UC(const char *src, unsigned short *dst, int dstBytes) {
  int n = int(strlen(src)) / 4;
  if (n > dstBytes / 2 - 1) n = dstBytes / 2 - 1;
  if (n < 0) return;
  for (int i = 0; i < n; i++) {
    char e[7] = {'0', 'x', src[4 * i], src[4 * i + 1], src[4 * i + 2], src[4 * i + 3], 0};
    dst[i] = (unsigned short)Eval(e);
  }
  dst[n] = 0;
}

const unsigned short *QFontCopyUC(const unsigned short *src, unsigned short *dst) {
  do *dst++ = *src;
  while (*src++);
  return src;
}
