/*
 * Turns the characters of a font face into OpenGL display lists, one glyph bitmap per list. The
 * public list functions differ only in the code ranges they hand to MakeLists, which loads the
 * face with FreeType, compiles the lists and returns the first list number. MakeLists also
 * overwrites one shared record of face path, metrics, advances and, for small sets, glyph bitmaps.
 * The getters read that record, so a caller has to fetch what it needs before the next list
 * function runs.
 */
#include "vendax/app/qfontchars.h"

#include "platform/gl/pgl.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/log.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Character codes -> list offsets.
struct Range {
  int first, count, offset;
};

struct LastList {
  std::string face;
  QFUCTextMetrics metrics;
  std::vector<float> advances;
  std::vector<QFUCGlyph> glyphs;
};

LastList &Last() {
  static LastList last;
  return last;
}

// Makes the application window's context current, as list creation needs one.
void SelectMainContext() {
  if (QWindow *shell = QAppGetShell())
    if (QCanvas *c = shell->GetCanvas()) c->Select();
}

// Glyph bitmaps of one face into `reserved` new lists. `who` names the list
// function in the warning about a face that doesn't load.
unsigned MakeLists(const char *who, const char *faceName, int height, int weight, int reserved,
                   std::initializer_list<Range> ranges) {
  // The record is reset before the face is loaded, so a failed load leaves zero metrics and
  // advances rather than those of the previous font.
  LastList &last = Last();
  last.face = QFontFacePath(faceName, weight);
  last.metrics = QFUCTextMetrics();
  last.advances.assign(size_t(reserved), 0.f);
  last.glyphs.assign(reserved <= 256 ? size_t(reserved) : 0, QFUCGlyph());
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  // The chain stops at the first failure, which leaves later handles null; the cleanup at the end
  // therefore tests each one. A negative height counts by its size, so -12 asks for 12 pixels.
  bool loaded = !FT_Init_FreeType(&lib) && !FT_New_Face(lib, last.face.c_str(), 0, &face) &&
                !FT_Set_Pixel_Sizes(face, 0, FT_UInt(height > 0 ? height : -height));
  if (!loaded)
    qwarn("%s; can't create font %s/%d (Win error %d)", who, faceName ? faceName : "", height, 2);

  SelectMainContext();
  unsigned base = glGenLists(reserved);
  if (loaded) {
    // FreeType gives these in 1/64 pixel with the descender negative below the baseline: 928
    // becomes 14.5 and rounds up to 15, -250 becomes 3.9 and rounds up to 4, for a height of 19.
    last.metrics.ascent = std::ceil(face->size->metrics.ascender / 64.f);
    last.metrics.descent = std::ceil(-face->size->metrics.descender / 64.f);
    last.metrics.height = last.metrics.ascent + last.metrics.descent;
  }
  GLint oldAlign = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &oldAlign);
  // The rows below are packed to whole bytes; at an alignment of 4, GL would skip padding that
  // isn't there and shear the glyphs.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  std::vector<GLubyte> bits;
  for (const Range &r : ranges)
    for (int i = 0; i < r.count; i++) {
      int code = r.first + i, slot = r.offset + i;
      glNewList(base + unsigned(slot), GL_COMPILE);
      FT_UInt glyph = loaded ? FT_Get_Char_Index(face, FT_ULong(code)) : 0;
      if (glyph && !FT_Load_Glyph(face, glyph, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO)) {
        const FT_Bitmap &bm = face->glyph->bitmap;
        int rowBytes = int(bm.width + 7) / 8;
        // The extra byte keeps the buffer non-empty for a glyph without pixels, such as a space,
        // whose glBitmap call still moves the raster position by the advance.
        bits.assign(size_t(rowBytes) * bm.rows + 1, 0);
        // FreeType's pitch can exceed rowBytes, so rows are copied one at a time.
        for (unsigned y = 0; y < bm.rows; y++) // GL wants the bottom row first
          memcpy(&bits[size_t(bm.rows - 1 - y) * size_t(rowBytes)],
                 bm.buffer + ptrdiff_t(y) * bm.pitch, size_t(rowBytes));
        float advance = face->glyph->advance.x / 64.f;
        last.advances[size_t(slot)] = advance;
        const float xorig = float(-face->glyph->bitmap_left);
        // Rows below the baseline: 12 rows with a bitmap_top of 9 give 3.
        const float yorig = float(int(bm.rows) - face->glyph->bitmap_top);
        glBitmap(GLsizei(bm.width), GLsizei(bm.rows), xorig, yorig, advance, 0, bits.data());
        if (size_t(slot) < last.glyphs.size()) {
          QFUCGlyph &g = last.glyphs[size_t(slot)];
          g.listed = true;
          g.width = int(bm.width), g.rows = int(bm.rows);
          g.xorig = xorig, g.yorig = yorig, g.advance = advance;
          g.bits.assign(bits.begin(), bits.begin() + ptrdiff_t(rowBytes) * bm.rows);
        }
      }
      glEndList();
    }
  glPixelStorei(GL_UNPACK_ALIGNMENT, oldAlign);
  if (face) FT_Done_Face(face);
  if (lib) FT_Done_FreeType(lib);
  return base;
}

} // namespace

unsigned QFUC_GenDefaultList(void *, const char *face, int height, int weight) {
  return MakeLists("QFUC_GenDefaultList", face, height, weight, 256, {{0, 256, 0}});
}

// Code 0x0627 lands at offset 256 + 0x27 = 295. Offsets 511 to 1791 are reserved but never
// compiled, and the last used is 1792 + 142 = 1934.
unsigned QFUC_GenArabicList(void *, const char *face, int height, int weight) {
  return MakeLists("QFUC_GenArabicList", face, height, weight, 1935,
                   {{0, 256, 0}, {0x0600, 0xFF, 256}, {0xFE70, 0x8F, 1792}});
}

unsigned QFUC_GenCompleteList(void *, const char *face, int height, int weight) {
  return MakeLists("QFUC_GenCompleteList", face, height, weight, 65535, {{0, 65535, 0}});
}

unsigned QFUC_GenEuroList(void *, const char *face, int height, int weight) {
  return MakeLists("QFUC_GenEuroList", face, height, weight, 2, {{0x20AB, 2, 0}});
}

unsigned QFUC_GenCyrillicGreekList(void *, const char *face, int height, int weight) {
  return MakeLists("QFUC_GenCyrillicGreekList", face, height, weight, 656,
                   {{0, 256, 0}, {256, 399, 256}});
}

// The text belongs to the shared record, so the pointer holds only until the next list function.
const char *QFUC_GetFont() { return Last().face.c_str(); }

void QFUC_GetTextMetrics(QFUCTextMetrics *out) {
  if (out) *out = Last().metrics;
}

const float *QFUC_GetAdvances(int *count) {
  if (count) *count = int(Last().advances.size());
  return Last().advances.data();
}

const QFUCGlyph *QFontListGlyphs(int *count) {
  if (count) *count = int(Last().glyphs.size());
  return Last().glyphs.data();
}

unsigned short *QFUC_ToWide(const char *s) {
  size_t n = strlen(s ? s : "");
  auto *w = static_cast<unsigned short *>(malloc((n + 1) * sizeof(unsigned short)));
  // The cast stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < n; i++) w[i] = (unsigned char)s[i];
  w[n] = 0;
  return w;
}
