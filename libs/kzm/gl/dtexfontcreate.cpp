// Building a texture font from a font file: FreeType draws each character,
// which is shrunk by the divisor and packed in rows into the font image.
#include "kzm/gl/dtexfont.h"
#include "kzm/gl/textureload.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

// The Euro sign's Unicode value. Windows-1252 has the sign at 128 and ISO 8859-15 at 164, and
// Create draws it for both codes.
constexpr int EURO = 0x20AC;

// Closes whatever was opened on every way out of Create. The face belongs to the library, so it
// goes first.
struct FreeTypeFace {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  ~FreeTypeFace() {
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }
};

struct Placed {
  int code, x, y, width, height;
};

// The character drawn white on black into a w x h bitmap, baseline at the
// font's ascender.
void DrawGlyph(FT_Face face, int ascender, QBitMap *out) {
  FT_Bitmap &b = face->glyph->bitmap;
  // With ascender 20 and a bitmap top of 15 the glyph begins 5 rows below the cell's top. Parts
  // that fall outside the cell are cut off below.
  int left = face->glyph->bitmap_left, top = ascender - face->glyph->bitmap_top;
  for (unsigned row = 0; row < b.rows; row++) {
    int ty = top + int(row);
    if (ty < 0 || ty >= out->GetHeight()) continue;
    // The rows are stored upside down: row 5 from the top in a cell 24 high goes to bitmap row 18.
    uint8_t *dst = out->GetPixelPointer(0, out->GetHeight() - 1 - ty);
    const uint8_t *src = b.buffer + ptrdiff_t(row) * b.pitch;
    for (unsigned col = 0; col < b.width; col++) {
      int tx = left + int(col);
      if (tx < 0 || tx >= out->GetWidth()) continue;
      uint8_t v = src[col];
      uint8_t *p = dst + tx * 4;
      p[0] = p[1] = p[2] = v;
      // Coverage sits in the colour for now; Create moves it to alpha once the whole image is
      // packed.
      p[3] = 255;
    }
  }
}

} // namespace

// The result exists only on disk: the font itself is emptied here and must be loaded afterwards.
// Measuring runs the same layout without drawing or writing.
bool DTexFont::Create(const char *fontFile, int fontHeight, int W, int H, int first0, int last0,
                      const char *path, int divisor, int ranges, int first1, int last1, int first2,
                      int last2, bool measureOnly) {
  Free();
  if (ranges < 1 || ranges > 3 || divisor < 1 || W <= 0 || H <= 0 || !path || !fontFile) {
    qwarn("DTexFont:Create(); bad arguments");
    return false;
  }
  const int firsts[3] = {first0, first1, first2}, lasts[3] = {last0, last1, last2};
  minChar_ = first0;
  maxChar_ = lasts[ranges - 1];

  FreeTypeFace ft;
  // FreeType returns 0 for success, so the chain stops at the first step that fails.
  if (FT_Init_FreeType(&ft.library) || FT_New_Face(ft.library, fontFile, 0, &ft.face) ||
      FT_Set_Pixel_Sizes(ft.face, 0, fontHeight > 0 ? fontHeight : 16)) {
    qwarn("DTexFont:Create(); can't use font '%s'", fontFile);
    return false;
  }
  // FreeType's metrics are in 64ths of a pixel and the descender is negative: 1216 and -320 give
  // an ascender of 19 and a cell height of 24.
  int ascender = int(ft.face->size->metrics.ascender >> 6);
  int h = int((ft.face->size->metrics.ascender - ft.face->size->metrics.descender) >> 6);

  std::unique_ptr<QBitMap> image;
  if (!measureOnly) image = std::make_unique<QBitMap>(32, W, H);
  std::string dtfName = std::string(path) + ".dtf", tgaName = std::string(path) + ".tga";
  std::string dtfNew = std::string(path) + ".new.dtf", tgaNew = std::string(path) + ".new.tga";
  std::unique_ptr<QInfo> info;
  if (!measureOnly) {
    remove(dtfNew.c_str());
    info = std::make_unique<QInfo>(dtfNew.c_str(), QInfo::NO_WARN_MISSING);
    info->SetInt("general.minchar", minChar_);
    info->SetInt("general.maxchar", maxChar_);
  }

  // The pen carries on from one range to the next, so ranges share rows.
  int penX = 0, penY = 0;
  for (int r = 0; r < ranges; r++) {
    std::vector<Placed> placed;
    for (int c = firsts[r]; c <= lasts[r]; c++) {
      int drawn = (c == 128 || c == 164) ? EURO : c;
      int w = 0;
      // A character that can't be loaded keeps width 0 but still gets an entry, so the codes in
      // the file stay consecutive and make one range in Load.
      if (!FT_Load_Char(ft.face, FT_ULong(drawn), measureOnly ? FT_LOAD_DEFAULT : FT_LOAD_RENDER))
        w = int(ft.face->glyph->advance.x >> 6);
      int ws = w / divisor, hs = h / divisor;
      // One free pixel separates neighbours. In an image 256 wide a 20 pixel glyph at 235 would
      // reach 256 and starts a new row.
      if (penX + ws + 1 >= W) {
        int oldY = penY;
        penX = 0;
        penY += hs + 1;
        // Checks that the new row fits whole: with H 64 and glyphs 20 high, rows start at 0, 21
        // and 42, and a fourth would need 84.
        if (oldY + 2 * hs + 2 > H) {
          qwarn("DTexFont:Create(); texture Y overflow");
          if (measureOnly) return false;
          penY = oldY;
        }
      }
      if (!measureOnly && w > 0 && h > 0 && ws > 0 && hs > 0) {
        QBitMap glyph(32, w, h);
        DrawGlyph(ft.face, ascender, &glyph);
        QBitMap scaled(32, ws, hs);
        kzmScaleRGBA(glyph.GetPixelPointer(0, 0), w, h, scaled.GetPixelPointer(0, 0), ws, hs,
                     nullptr);
        image->CopyPixelsFrom(&scaled, 0, 0, ws, hs, penX, penY);
      }
      // Stored under the requested code, not the drawn one, so a text byte 128 finds the Euro
      // glyph.
      placed.push_back({c, penX, penY, ws, hs});
      penX += ws + 1;
    }
    if (measureOnly) continue;
    char key[64];
    for (const Placed &p : placed) {
      snprintf(key, sizeof key, "chars.char%d.x", p.code);
      info->SetInt(key, p.x);
      snprintf(key, sizeof key, "chars.char%d.y", p.code);
      info->SetInt(key, p.y);
      // The width goes in without the gap, which Load adds back. No version is written, so Load
      // assumes 1 and advances by width + 1.
      snprintf(key, sizeof key, "chars.char%d.wid", p.code);
      info->SetInt(key, p.width);
      snprintf(key, sizeof key, "chars.char%d.hgt", p.code);
      info->SetInt(key, p.height);
    }
  }
  if (measureOnly) return true;

  // Load takes a glyph's shape from alpha, so the coverage in channel 0 is copied to channel 3.
  image->CopyChannel(image.get(), 0, 3);
  // Both new files are written beside the old ones first; the old pair is
  // replaced only when both are complete.
  bool ok = image->WriteTGA(tgaNew.c_str(), QBitMap::TGA_32) && info->Write(dtfNew.c_str());
  info.reset();
  if (ok)
    ok = rename(tgaNew.c_str(), tgaName.c_str()) == 0 &&
         rename(dtfNew.c_str(), dtfName.c_str()) == 0;
  if (!ok) {
    qwarn("DTexFont:Create(); can't write '%s'", dtfName.c_str());
    remove(tgaNew.c_str());
    remove(dtfNew.c_str());
  }
  return ok;
}
