/*
 * Reads a font description and its image into a glyph table and a texture, then measures and draws
 * text from them. Load takes the entries in file order and folds their codes into a few ranges;
 * FindIndex turns a code back into a table slot through those ranges, and the same slot serves the
 * plain and the outline table. Measuring and painting both go through that lookup, so a code
 * without a glyph adds no width and draws nothing. Painting is immediate mode GL and needs a
 * loaded texture and a current context.
 */
#include "kzm/gl/dtexfont.h"

#include "kzm/gl/dbitmaptexture.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qimage.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

bool FileExists(const char *name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

// White where the glyph covers, black elsewhere; alpha carries the shape.
void MaskToWhite(QBitMap *b) {
  for (int row = 0; row < b->GetHeight(); row++) {
    uint8_t *p = b->GetPixelPointer(0, row);
    for (int x = 0; x < b->GetWidth(); x++, p += 4) {
      // Any coverage at all gives full white: alpha 3 becomes colour 255 with alpha still 3. A
      // soft edge then fades through blending alone and isn't darkened a second time by a grey
      // colour.
      uint8_t v = p[3] ? 255 : 0;
      p[0] = p[1] = p[2] = v;
    }
  }
}

// The texture of an image file; null when the file can't be read.
DTexture *LoadFontTexture(const char *fileName, bool noCompression, float *w, float *h) {
  QImage image(fileName);
  // MaskToWhite steps four bytes a pixel, so other depths are refused. On failure w and h keep the
  // caller's values.
  if (!image.IsOK() || image.GetWidth() <= 0 || image.GetHeight() <= 0 || image.GetDepth() != 32)
    return nullptr;
  MaskToWhite(&image);
  DBitMapTexture *t = new DBitMapTexture;
  if (noCompression) t->DisableCompression();
  t->FromBitMap(&image);
  t->SetName(fileName);
  *w = float(image.GetWidth());
  *h = float(image.GetHeight());
  return t;
}

// Gives up the font's reference. Detach says true when that was the last one, and then the
// deleting falls to the caller. The pointer is cleared either way, so a later Free finds nothing
// to release.
void Release(DTexture *&t) {
  if (t && t->Detach()) delete t;
  t = nullptr;
}

// The image's y counts down from the top while v counts up from the bottom: y 10 and height 20 in
// an image 100 high give vTop 0.9 and vBottom 0.7. The right edge stops half a pixel inside the
// glyph: x 10 and wid 8 make width 9, and u1 is 17.5 / W, which keeps filtering from picking up
// the neighbour.
void SetCoords(DTexFontChar &g, float W, float H) {
  g.u0 = g.x / W;
  g.u1 = (g.x + g.width - 1.5f) / W;
  g.vBottom = 1 - (g.y + g.height) / H;
  g.vTop = 1 - g.y / H;
}

} // namespace

void kzmWhitenBitMap(QBitMap *bitmap) {
  if (!bitmap || bitmap->GetDepth() != 32) return;
  for (int row = 0; row < bitmap->GetHeight(); row++) {
    uint8_t *p = bitmap->GetPixelPointer(0, row);
    for (int x = 0; x < bitmap->GetWidth(); x++, p += 4) p[0] = p[1] = p[2] = 255;
  }
}

DTexFont::DTexFont(const char *path) {
  if (path) Load(path);
  color_.SetRGBA(255, 255, 255, 255);
}

DTexFont::~DTexFont() { Free(); }

// Scale, slant, spacing and colour are kept, so a font loaded again is drawn with the settings it
// had.
void DTexFont::Free() {
  qfree(glyphs_);
  qfree(outlineGlyphs_);
  glyphs_ = outlineGlyphs_ = nullptr;
  glyphCount_ = 0;
  rangeCount_ = 0;
  Release(texture_);
  Release(outlineTexture_);
  loaded_ = false;
}

// The old font is gone even when loading fails. A missing description or main image gives false; a
// missing outline image only leaves FindOutlineChar answering null.
bool DTexFont::Load(const char *path) {
  Free();
  if (!path) return false;
  qstring name;
  name = path;
  name += ".dtf";
  if (!FileExists(name.GetCString())) {
    qwarn("DTexFont:Load(%s) failed", path);
    return false;
  }
  QInfo info(name.GetCString(), QInfo::NO_WARN_MISSING);
  minChar_ = info.GetInt("general.minchar", 0);
  maxChar_ = info.GetInt("general.maxchar", 0);
  version_ = info.GetInt("general.version", 1);
  outline_ = info.GetInt("general.outline", 0);

  // The entries are gathered first because their number sets the size of both glyph tables.
  std::vector<qstring> entries;
  {
    QInfoIterator it(&info, "chars");
    qstring p;
    while (it.GetNext(p, false))
      if (info.IsTree(p.GetCString())) entries.push_back(p);
  }
  // One slot more than needed, so a description without characters doesn't ask for zero bytes.
  size_t n = entries.size() + 1;
  glyphs_ = (DTexFontChar *)qcalloc(sizeof(DTexFontChar) * n);
  outlineGlyphs_ = (DTexFontChar *)qcalloc(sizeof(DTexFontChar) * n);
  if (!glyphs_ || !outlineGlyphs_) {
    Free();
    return false;
  }

  float W = 1, H = 1, Wo = 1, Ho = 1;
  qstring imageName;
  imageName = path;
  imageName += ".tga";
  texture_ = LoadFontTexture(imageName.GetCString(), true, &W, &H);
  if (!texture_) {
    Free();
    return false;
  }
  if (outline_ > 0) {
    imageName = path;
    imageName += "_outline.tga";
    outlineTexture_ = LoadFontTexture(imageName.GetCString(), false, &Wo, &Ho);
  }

  char key[300];
  auto get = [&](const qstring &p, const char *k, int def) {
    snprintf(key, sizeof key, "%s.%s", p.GetCString(), k);
    return info.GetInt(key, def);
  };
  int count = 0;
  for (const qstring &p : entries) {
    DTexFontChar g{};
    g.x = get(p, "x", -1);
    // An entry without x ends the reading, but the characters before it stay usable and Load still
    // succeeds.
    if (g.x == -1) {
      qwarn("No X defined for texfont %s, entry %d\n", path, count);
      break;
    }
    g.y = get(p, "y", 0);
    g.width = get(p, "wid", 0) + 1;
    if (version_ > 1) {
      g.advance = get(p, "advance", 0);
      g.bearingX = get(p, "bearingx", 0);
    } else {
      g.advance = g.width;
      g.bearingX = 0;
    }
    g.height = get(p, "hgt", 0);
    const char *s = p.GetCString();
    // "chars.char65" gives code 65. A name of another form, or a number outside Unicode, gives
    // code 0.
    const char *digits = strncmp(s, "chars.char", 10) == 0 ? s + 10 : "";
    long code = strtol(digits, nullptr, 10);
    if (code < 0 || code > 0x10FFFF) code = 0;
    g.code = int(code);
    if (g.code > 255) flags_ |= FLAG_WIDE_CODES;
    // Consecutive codes extend the last range and a gap opens a new one: 65, 66, 67, 97, 98 become
    // 65..67 and 97..98. The entries aren't sorted here, so the file must list them in ascending
    // order for FindIndex to work.
    if (rangeCount_ == 0) {
      rangeStart_[0] = rangeEnd_[0] = g.code;
      rangeCount_ = 1;
    } else if (g.code == rangeEnd_[rangeCount_ - 1] + 1) {
      rangeEnd_[rangeCount_ - 1] = g.code;
    } else if (rangeCount_ == MAX_RANGES) {
      // A data file must not end the program: the font keeps what it read.
      qwarn("DTexFont (%s) has too many ranges", path);
      // Leaving before the glyph is stored keeps the ranges and the glyph count in step.
      break;
    } else {
      rangeStart_[rangeCount_] = rangeEnd_[rangeCount_] = g.code;
      rangeCount_++;
    }
    SetCoords(g, W, H);
    glyphs_[count] = g;
    if (outlineTexture_) {
      // Filled at the same index as the plain glyph, so one lookup serves both tables. The
      // coordinates are divided by the outline image's own size.
      DTexFontChar &o = outlineGlyphs_[count];
      o.code = g.code;
      o.advance = g.advance;
      o.bearingX = g.bearingX;
      o.x = get(p, "outline.x", -1);
      o.y = get(p, "outline.y", -1);
      o.width = get(p, "outline.wid", 0) + 1;
      o.height = get(p, "outline.hgt", 0);
      SetCoords(o, Wo, Ho);
    }
    count++;
  }
  glyphCount_ = count;
  // The base is the slot of a range's first glyph. For 65..67 and 97..98 the bases are 0 and 3, so
  // code 98 lands in slot 3 + 98 - 97 = 4.
  rangeBase_[0] = 0;
  for (int i = 0; i + 1 < rangeCount_; i++)
    rangeBase_[i + 1] = rangeBase_[i] + rangeEnd_[i] - rangeStart_[i] + 1;
  loaded_ = true;
  return true;
}

// A code between two ranges belongs to neither (it would otherwise land on
// another character's glyph).
int DTexFont::FindIndex(int code) const {
  for (int i = 0; i < rangeCount_; i++) {
    // The first range that ends at or after the code decides the answer, which holds only while
    // the ranges ascend.
    if (rangeEnd_[i] < code) continue;
    if (code < rangeStart_[i]) return -1;
    int index = rangeBase_[i] + code - rangeStart_[i];
    return index >= 0 && index < glyphCount_ ? index : -1;
  }
  return -1;
}

// The pointer leads into the glyph table and dies with the next Free or Load.
const DTexFontChar *DTexFont::FindChar(int code) const {
  int i = FindIndex(code);
  return i < 0 ? nullptr : &glyphs_[i];
}

const DTexFontChar *DTexFont::FindOutlineChar(int code) const {
  int i = FindIndex(code);
  return i < 0 || !outlineTexture_ ? nullptr : &outlineGlyphs_[i];
}

// The text is ignored and the first glyph speaks for the whole font; Create gives all its glyphs
// one height.
float DTexFont::GetHeight(const char *) const {
  return glyphCount_ > 0 ? glyphs_[0].height * scaleY_ : 0;
}

// A negative count means the whole text, and a terminator ends it early in any case. Spacing
// follows every glyph, the last one too: advances 10 and 12 at scale 2 with spacing 1 give 21 + 25
// = 46.
float DTexFont::GetWidth(const char *text, int count) const {
  if (!text) return 0;
  if (count < 0) count = int(strlen(text));
  float w = 0;
  for (int i = 0; i < count && text[i]; i++) {
    int c = (unsigned char)text[i];
    if (c < minChar_ || c > maxChar_) continue;
    const DTexFontChar *g = FindChar(c);
    if (g) w += scaleX_ * g->advance + spacing_;
  }
  return w;
}

float DTexFont::GetWidth(const char16_t *text) const {
  if (!text) return 0;
  float w = 0;
  for (; *text; text++) {
    int c = *text;
    if (c < minChar_ || c > maxChar_) continue;
    const DTexFontChar *g = FindChar(c);
    if (g) w += scaleX_ * g->advance + spacing_;
  }
  return w;
}

float DTexFont::GetWidth(const qstring &text) const {
  return text.IsUnicode() ? GetWidth(text.GetUCString()) : GetWidth(text.GetCString(), -1);
}

float DTexFont::GetCharWidth(char c) const {
  const DTexFontChar *g = FindChar(int((signed char)c));
  if (!g || g->code == 0) return 0;
  return spacing_ + scaleX_ * g->advance;
}

// Looks at the glyphs the font holds, not at a text: one code in the block U+0600 to U+06FF is
// enough.
bool DTexFont::HasArabic() const {
  for (int i = 0; i < glyphCount_; i++)
    if (glyphs_[i].code >= 1536 && glyphs_[i].code <= 1791) return true;
  return false;
}

// Returns the pen position after the text, or x unchanged when there is nothing to draw. Only -1
// means the whole text here; a larger count than the text has is not cut short.
float DTexFont::Paint(const char *text, float x, float y, int count) {
  if (!texture_ || !text) return x;
  if (count == -1) count = int(strlen(text));
  if (count <= 0) return x;
  // Read as unsigned, bytes above 127 become codes 128 to 255 instead of negative ones.
  return PaintGlyphs(reinterpret_cast<const unsigned char *>(text), count, x, y, false);
}

float DTexFont::Paint(const char16_t *text, float x, float y, int count) {
  if (!texture_ || !text) return x;
  if (count == -1) {
    count = 0;
    while (text[count]) count++;
  }
  if (count <= 0) return x;
  return PaintGlyphs(text, count, x, y, true);
}

float DTexFont::Paint(const qstring &text, float x, float y, int count) {
  return text.IsUnicode() ? Paint(text.GetUCString(), x, y, count)
                          : Paint(text.GetCString(), x, y, count);
}

template <class Code>
float DTexFont::PaintGlyphs(const Code *codes, int count, float x, float y, bool wide) {
  texture_->Select();
  glDisable(GL_LIGHTING);
  glEnable(GL_BLEND);
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_CULL_FACE);
  uint32_t rgba = color_.GetRGBA();
  // Plain white byte text takes the texture's colour as it is, so the current GL colour doesn't
  // matter. Otherwise the texture is multiplied by the font colour, whose red sits in the top
  // byte.
  if (!wide && rgba == 0xFFFFFFFFu) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f((rgba >> 24) / 255.0f, ((rgba >> 16) & 255) / 255.0f, ((rgba >> 8) & 255) / 255.0f,
              (rgba & 255) / 255.0f);
  }
  glDisable(GL_DEPTH_TEST);
  float pen = x;
  // The text is drawn twice. The first pass blends colour and leaves the target's alpha alone; the
  // second writes alpha only. There the saturate factor counts as 1, so coverage adds up: 0.5 over
  // 0.25 gives 0.75, limited to 1.
  for (int pass = 0; pass < 2; pass++) {
    if (pass == 0) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
      glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE);
    }
    // Each pass starts again at x, so the quads coincide and both end on the same pen.
    pen = x;
    glBegin(GL_QUADS);
    for (int i = 0; i < count; i++) {
      int c = codes[i];
      if (wide && (c < minChar_ || c > maxChar_)) continue;
      const DTexFontChar *g = FindChar(c);
      if (!g) {
        if (wide) qwarn("DTexFont: can't find char 0x%x", c);
        continue;
      }
      float left = pen + g->bearingX * scaleX_, right = left + g->width * scaleX_;
      // y is the bottom edge of the text and the glyph rises from it, so this expects a projection
      // with y upward.
      float top = y + g->height * scaleY_;
      // Bold is a second copy moved right by boldOffset_; the advance stays that of the plain
      // glyph.
      for (int k = 0; k < ((flags_ & FLAG_BOLD) ? 2 : 1); k++) {
        float dx = k ? boldOffset_ : 0;
        glTexCoord2f(g->u0, g->vBottom);
        glVertex2f(left + dx, y);
        glTexCoord2f(g->u0, g->vTop);
        // Slant moves only the two top corners, which leans the quad without widening it.
        glVertex2f(left + slant_ + dx, top);
        glTexCoord2f(g->u1, g->vTop);
        glVertex2f(right + slant_ + dx, top);
        glTexCoord2f(g->u1, g->vBottom);
        glVertex2f(right + dx, y);
      }
      pen += scaleX_ * g->advance + spacing_;
    }
    glEnd();
  }
  // Lighting, culling and depth testing stay off and the texture environment stays as set; a
  // caller that needs them otherwise must set them again.
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_BLEND);
  glDisable(GL_TEXTURE_2D);
  // Whole pixels; a pen far off the screen (a position from the network)
  // stays where it is rather than through an int.
  return std::trunc(pen);
}

template float DTexFont::PaintGlyphs(const unsigned char *, int, float, float, bool);
template float DTexFont::PaintGlyphs(const char16_t *, int, float, float, bool);
