// Sections: construction and modes; colour and blending; clearing; shapes;
// text; pixels (draw, queue, read, copy); hooks.
#include "vendax/app/qcanvas.h"

#include "kzm/gl/dtexfont.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qblitqueue.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qgc.h"
#include "vendax/core/log.h"
#include "vendax/core/qdrawable.h"
#include "vendax/core/qstring.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qopengl.h"
#include "vendax/image/qbitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

// ---- construction and modes ------------------------------------------------

QCanvas::QCanvas(QDrawable *drawable)
    : drawable_(drawable), color_(new QColor(255, 255, 255, 255)) {
  color_->SetName("cv.Color");
}

// The copy gets a QColor of its own, since each destructor deletes color_. Drawable, font and GL
// context are shared pointers. Flags, offset, clip, blend mode, blit queue and X context are not
// taken over but start at their defaults.
QCanvas::QCanvas(const QCanvas &other)
    : QObject(), drawable_(other.drawable_), drawBuffer_(other.drawBuffer_), font_(other.font_),
      glContext_(other.glContext_), color_(new QColor(*other.color_)),
      textStyle_(other.textStyle_) {
  color_->SetName("cv.Color");
  Select();
  SetDrawBuffer(drawBuffer_);
}

// Deletes only what the canvas itself created; the drawable, font, GL context and target bitmap
// belong to others.
QCanvas::~QCanvas() {
  delete blitQueue_;
  delete color_;
  delete gc_;
}

int QCanvas::GetWidth() { return drawable_ ? drawable_->GetWidth() : 0; }
int QCanvas::GetHeight() { return drawable_ ? drawable_->GetHeight() : 0; }

// The clip takes effect only while the CLIP flag is set, and only in Rectfill and DrawPixels. Both
// compare it after adding the offset, so it does not move with SetOffset.
void QCanvas::SetClipRect(int x, int y, int w, int h) {
  clip_[0] = x, clip_[1] = y, clip_[2] = w, clip_[3] = h;
}

void QCanvas::GetClipRect(QRect *out) const {
  *out = QRect(clip_[0], clip_[1], clip_[2], clip_[3]);
}

// Enter X mode through this call rather than SetFlags(USEX): the IsX() branches use gc_ without a
// null check, and it is created here. Of the other flags only BITMAP_TARGET survives, so CLIP,
// QUEUED_BLITS, IS3D and YUP have to be set again.
void QCanvas::UseX() {
  if (!gc_) gc_ = new QGC(0);
  flags_ = (flags_ & BITMAP_TARGET) | USEX;
}

// The bitmap is borrowed and must outlive its use as target. If USEX was set it stays set, and
// DrawPixels then refuses to draw because it tests IsX() first.
void QCanvas::UseBM(QBitMap *bm) {
  flags_ = (flags_ & USEX) | BITMAP_TARGET;
  target_ = bm;
}

void QCanvas::Select() {
  if (glContext_ && !IsX()) glContext_->Select();
}

void QCanvas::Set2D() {
  ClearFlags(IS3D);
  Select();
  if (glContext_) glContext_->Setup2D();
}

void QCanvas::Set3D() {
  SetFlags(IS3D);
  if (glContext_) glContext_->Setup3D(1000);
}

void QCanvas::SetDrawBuffer(int flag) {
  drawBuffer_ = flag;
  Select();
  if (glContext_) glContext_->DrawBuffer(flag ? GL_BACK : GL_FRONT);
}

// On a 640x480 drawable (320, 240) becomes (0, 0) and (0, 0) becomes (-320, 240). FromCentered is
// the exact inverse, as both round the halves alike.
void QCanvas::ToCentered(int *x, int *y) {
  *x = *x - GetWidth() / 2;
  *y = GetHeight() / 2 - *y;
}

void QCanvas::FromCentered(int *x, int *y) {
  *x = *x + GetWidth() / 2;
  *y = GetHeight() / 2 - *y;
}

// ---- colour and blending ---------------------------------------------------

void QCanvas::SetColor(int pxCode) {
  // Indexed by the PX_ codes in their enum order, PX_WHITE to PX_RED. A new code needs a row here
  // and a new upper bound in the range check below.
  static const int table[][3] = {{255, 255, 255}, {0, 0, 0},       {224, 224, 224},
                                 {212, 208, 200}, {128, 128, 128}, {255, 0, 0}};
  if (IsX()) {
    gc_->SetForeground(pxCode);
    return;
  }
  if (pxCode < 0 || pxCode > PX_RED) {
    qwarn("QCanvas::SetColor(%d) unknown PX_xxx", pxCode);
    color_->SetRGBA(0, 255, 0, 255);
    return;
  }
  color_->SetRGBA(table[pxCode][0], table[pxCode][1], table[pxCode][2], 255);
}

void QCanvas::SetColor(int r, int g, int b, int a) { color_->SetRGBA(r, g, b, a); }
void QCanvas::SetColor(const QColor *c) { color_->Set(*c); }

// Returns the font just set, not the previous one, so a caller who wants to restore the old font
// must call GetFont first.
QFont *QCanvas::SetFont(QFont *font) {
  font_ = font;
  return font;
}

// A null blendColor keeps the constant colour from an earlier call.
void QCanvas::SetBlending(int mode, const QColor *blendColor) {
  blendMode_ = mode;
  if (blendColor) blendColor_.Set(*blendColor);
}

void QCanvas::SetLineStipple(int pattern, int factor) {
  Select();
  glEnable(GL_LINE_STIPPLE);
  glLineStipple(factor, GLushort(pattern));
}

// Acts on whichever context is current, so call it while the one used by SetLineStipple is still
// selected.
void QCanvas::DisableLineStipple() { glDisable(GL_LINE_STIPPLE); }

// Blend state belongs to the GL context, not the canvas, so the drawing calls set it again before
// they draw. It must run before glBegin, since glEnable and glBlendFunc are not allowed between
// glBegin and glEnd. Any mode outside 1 to 4 means opaque.
void QCanvas::ApplyBlending() {
  switch (blendMode_) {
    case 1:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 2:
      // Every channel is mixed by the constant colour instead of the source alpha: with 128 in a
      // channel, about half source and half destination. Without BLEND_COLOR support the context's
      // constant is left unchanged.
      glEnable(GL_BLEND);
      SetGLColor(&blendColor_, 1);
      glBlendFunc(GL_CONSTANT_COLOR, GL_ONE_MINUS_CONSTANT_COLOR);
      break;
    case 3:
      glEnable(GL_BLEND);
      // For colours already multiplied by their alpha.
      glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
      break;
    case 4:
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA_SATURATE, GL_ONE);
      break;
    default:
      glDisable(GL_BLEND);
  }
}

void QCanvas::SetGLColor(const QColor *c, int mode) {
  // Red sits in the top byte and alpha in the lowest: 0xFF8000FF gives r 1, g about 0.5, b 0, a 1.
  // Mode 0 sets the drawing colour and may be used between glBegin and glEnd; other modes set the
  // blend constant and may not.
  uint32_t v = c->GetRGBA();
  float r = (v >> 24) / 255.f, g = ((v >> 16) & 255) / 255.f, b = ((v >> 8) & 255) / 255.f,
        a = (v & 255) / 255.f;
  if (mode == 0)
    glColor4f(r, g, b, a);
  else if (glContext_ && glContext_->IsSupported(QOpenGL::BLEND_COLOR))
    glBlendColor(r, g, b, a);
}

// ---- clearing --------------------------------------------------------------

void QCanvas::Clear() {
  Select();
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

// Where a child region's corner lies in its top-level surface: scissor boxes
// and pixel reads count from there, not from the viewport.
static void RegionCorner(QGLContext *c, int *x, int *y) {
  // GetRegion reports the size as well, which is not needed here. Without a context the corner
  // stays at (0, 0).
  int w, h;
  *x = *y = 0;
  if (c) c->GetRegion(x, y, &w, &h);
}

void QCanvas::Clear(const QRect &r) {
  Select();
  int rx, ry;
  RegionCorner(glContext_, &rx, &ry);
  // Scissor boxes count from the bottom: with height 100, a rectangle at y 10 and 20 high starts
  // at GL row 70. Neither the canvas offset nor its clip is applied.
  glScissor(rx + r.x, ry + GetHeight() - r.y - r.height, r.width, r.height);
  glEnable(GL_SCISSOR_TEST);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glDisable(GL_SCISSOR_TEST);
  if (glContext_) glContext_->ApplyRegion(); // a child's own box again
}

// ---- shapes ----------------------------------------------------------------

void QCanvas::Rectfill(const QRect &r, const QColor *topLeft, const QColor *topRight,
                       const QColor *bottomRight, const QColor *bottomLeft) {
  ClearFlags(IS3D);
  Select();
  if (glContext_ && !IsX()) glContext_->Setup2D();
  int x = r.x + offsetX_, y = r.y + offsetY_, w = r.width, h = r.height;
  if (HasFlag(CLIP)) {
    // The size is cut before the origin is overwritten, as the cut needs the old origin. With the
    // clip starting at x 10, a rectangle at x 4 and 20 wide becomes x 10, width 14.
    if (x < clip_[0]) w -= clip_[0] - x, x = clip_[0];
    if (y < clip_[1]) h -= clip_[1] - y, y = clip_[1];
    if (w <= 0 || h <= 0) return;
    if (x + w > clip_[0] + clip_[2]) w = clip_[0] + clip_[2] - x;
    if (y + h > clip_[1] + clip_[3]) h = clip_[1] + clip_[3] - y;
    if (w <= 0 || h <= 0) return;
  }
  if (IsX()) {
    // X mode fills with the context's foreground; the four corner colours play no part.
    gc_->FillRectangle(x, y, w, h, 0, 0);
    return;
  }
  // The vertices lie on pixel edges, so the far corner must be one past the last pixel, and the
  // widened size minus 1 gives that. With height 100, y 10 and h 20 become 9 and 21, bottom is 70
  // and the top edge 90, which fills window rows 10 to 29.
  y -= 1, w += 1, h += 1;
  Select();
  int H = GetHeight();
  if (!IsYUp()) {
    int bottom = H - h - y;
    // Cuts the part below the window while the top edge stays put: bottom -5 with h 21 becomes 0
    // with h 16, and both put the top at 15.
    if (bottom < 0) h += bottom, bottom = 0;
    if (w <= 0 || h <= 0) return;
    ApplyBlending();
    glBegin(GL_QUADS);
    SetGLColor(bottomLeft, 0);
    glVertex2i(x, bottom);
    SetGLColor(bottomRight, 0);
    glVertex2i(x + w - 1, bottom);
    SetGLColor(topRight, 0);
    glVertex2i(x + w - 1, bottom + h - 1);
    SetGLColor(topLeft, 0);
    glVertex2i(x, bottom + h - 1);
    glEnd();
    return;
  }
  // With YUP set, y is used as a GL row without flipping, and the quad extends downwards from it.
  if (w <= 0 || h <= 0) return;
  ApplyBlending();
  glBegin(GL_QUADS);
  SetGLColor(bottomLeft, 0);
  glVertex2i(x, y);
  SetGLColor(bottomRight, 0);
  glVertex2i(x + w - 1, y);
  SetGLColor(topRight, 0);
  glVertex2i(x + w - 1, y - h + 1);
  SetGLColor(topLeft, 0);
  glVertex2i(x, y - h + 1);
  glEnd();
}

void QCanvas::Rectfill(const QRect &r) { Rectfill(r, color_, color_, color_, color_); }
void QCanvas::Rectfill(int x, int y, int w, int h) { Rectfill(QRect(x, y, w, h)); }

void QCanvas::Rectangle(int x, int y, int w, int h) {
  Rectfill(x, y, 1, h);
  Rectfill(x, y, w, 1);
  // The bottom edge leaves out both end pixels because the side columns already cover them. In
  // Y-up mode the opposite edge lies at y - h + 1.
  Rectfill(x + 1, IsYUp() ? y - h + 1 : y + h - 1, w - 2, 1);
  Rectfill(x + w - 1, y, 1, h);
}

void QCanvas::Line(int x1, int y1, int x2, int y2) { Line(x1, y1, x2, y2, nullptr, nullptr); }

void QCanvas::Line(int x1, int y1, int x2, int y2, const QColor *c1, const QColor *c2) {
  if (IsX()) {
    qerr("Canvas:Line not supported for X");
    return;
  }
  Select();
  SetGLColor(color_, 0);
  ApplyBlending();
  int H = GetHeight();
  x1 += offsetX_, x2 += offsetX_, y1 += offsetY_, y2 += offsetY_;
  // Through pixel centres; as everywhere in GL the last pixel stays open.
  glBegin(GL_LINES);
  // A colour stays current until changed: without c1 the first end has the canvas colour, and
  // without c2 the second end keeps the colour of the first.
  if (c1) SetGLColor(c1, 0);
  // Row y has its centre at H - y - 0.5, so with height 100 row 0 is drawn at 99.5.
  glVertex2f(x1 + 0.5f, H - y1 - 1 + 0.5f);
  if (c2) SetGLColor(c2, 0);
  glVertex2f(x2 + 0.5f, H - y2 - 1 + 0.5f);
  glEnd();
}

// Each side starts where the previous one ended, so the open last pixel of one line is filled by
// the first pixel of the next. Reversing a single side would leave a gap at a corner.
void QCanvas::LineRect(int x, int y, int w, int h) {
  Line(x, y, x + w - 1, y);
  Line(x + w - 1, y, x + w - 1, y + h - 1);
  Line(x + w - 1, y + h - 1, x, y + h - 1);
  Line(x, y + h - 1, x, y);
}

void QCanvas::FocusRect(int x, int y, int w, int h) {
  Select();
  // The pattern 0xAAAA with factor 1 draws every other pixel. Stippling is context state and must
  // be switched off afterwards, or later lines would come out dotted too. The canvas colour stays
  // grey after the call.
  SetLineStipple(0xAAAA, 1);
  SetColor(128, 128, 128, 255);
  LineRect(x, y, w, h);
  DisableLineStipple();
}

void QCanvas::Plot(int x, int y, float size) {
  Select();
  SetGLColor(color_, 0);
  ApplyBlending();
  glPointSize(size);
  glBegin(GL_POINTS);
  glVertex2f(x + offsetX_ + 0.5f, GetHeight() - (y + offsetY_) - 1 + 0.5f);
  glEnd();
}

void QCanvas::Triangle(int x1, int y1, int x2, int y2, int x3, int y3, const QColor *c1,
                       const QColor *c2, const QColor *c3) {
  // Missing corner colours mean opaque black, not the canvas colour.
  QColor black(0, 0, 0, 255);
  if (!c1) c1 = &black;
  if (!c2) c2 = &black;
  if (!c3) c3 = &black;
  if (IsX()) return; // the X context draws nothing
  Select();
  ApplyBlending();
  int H = GetHeight();
  glBegin(GL_TRIANGLES);
  SetGLColor(c1, 0);
  glVertex2i(x1 + offsetX_, H - (y1 + offsetY_));
  // GL keeps the last colour, so it is set again only on a change; the third corner is therefore
  // compared with the second, not the first.
  if (*c2 != *c1) SetGLColor(c2, 0);
  glVertex2i(x2 + offsetX_, H - (y2 + offsetY_));
  if (*c3 != *c2) SetGLColor(c3, 0);
  glVertex2i(x3 + offsetX_, H - (y3 + offsetY_));
  glEnd();
}

void QCanvas::Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4) {
  Select();
  ClearFlags(IS3D);
  if (glContext_) glContext_->Setup2D();
  ApplyBlending();
  SetGLColor(color_, 0);
  int H = GetHeight();
  float p[4][2] = {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}};
  // Points given clockwise on screen are sent as 0, 3, 2, 1, which makes them anticlockwise, GL's
  // default front face.
  static const int down[4] = {0, 3, 2, 1}, up[4] = {0, 1, 2, 3};
  const int *order = IsYUp() ? up : down;
  glBegin(GL_QUADS);
  // Coordinates are truncated to whole pixels before the offset is added.
  for (int i = 0; i < 4; i++)
    glVertex2i(int(p[order[i]][0]) + offsetX_, H - (int(p[order[i]][1]) + offsetY_));
  glEnd();
}

void QCanvas::FillBackground(int x, int y, int w, int h, bool face) {
  // Rectfill ignores its corner colours in X mode, so the foreground must be set first; the face
  // argument then makes no difference.
  if (IsX()) gc_->SetForeground(PX_LIGHTGRAY);
  QColor c = face ? QColor(212, 208, 200, 255) : QColor(255, 255, 255, 255);
  Rectfill(QRect(x, y, w, h), &c, &c, &c, &c);
}

// Four rows in all, two white above two black. The canvas colour is left black.
void QCanvas::Separator(int x, int y, int w) {
  SetColor(255, 255, 255, 255);
  Rectfill(x, y, w, 2);
  SetColor(0, 0, 0, 255);
  Rectfill(x, y + 2, w, 2);
}

// Two one-pixel rings, dark outside and lighter inside, then a bar along the top and left only.
// Its grey makes the look: 252 reads as raised, 124 as pressed. The canvas colour is left at that
// inner grey.
void QCanvas::OutlineWith(int x, int y, int w, int h, int inner) {
  if (IsX()) qwarn("QCanvas:Outline not support for ISX");
  SetColor(70, 70, 70, 255);
  Rectangle(x, y, w, h);
  SetColor(164, 164, 164, 255);
  Rectangle(x + 1, y + 1, w - 2, h - 2);
  SetColor(inner, inner, inner, 255);
  Rectfill(x + 2, y + 2, w - 4, 2);
  Rectfill(x + 2, y + 3, 2, h - 6);
}

void QCanvas::Outline(int x, int y, int w, int h) { OutlineWith(x, y, w, h, 252); }
void QCanvas::OutlinePressed(int x, int y, int w, int h) { OutlineWith(x, y, w, h, 124); }

void QCanvas::Fill(int, int, int, int) { fputs("QCanvas::Fill nyi\n", stdout); }

void QCanvas::Shade(int, int, int, int) { qwarn("QCanvas::Shade obsolete call"); }

// ---- text ------------------------------------------------------------------

// Moves the raster position from (0, 0) so that places left of or below the
// window still draw (a set position there would be invalid).
void QCanvas::RasterMove(int x, int y) {
  glRasterPos2i(0, 0);
  // The bitmap is empty; only its move arguments matter. GL checks validity in glRasterPos but not
  // in this move, so the position stays valid wherever it ends up.
  glBitmap(0, 0, 0, 0, float(x), float(y), nullptr);
}

void QCanvas::Text(const char *s, int x, int y, int len) {
  if (!font_) {
    qerr("QCanvas:Text(); no font selected");
    return;
  }
  if (!s) s = "";
  if (len == -1) len = int(strlen(s));
  x += offsetX_;
  // The given y is the top of the text. With ascent 12, y 10 and no offset the baseline is row 22,
  // which at height 100 becomes GL row 78.
  int baseline = int(font_->GetAscent() + y + offsetY_);
  if (IsX()) {
    if (textStyle_) qwarn("QCanvas:Text() doesn't support textstyles in X GC's");
    gc_->DrawString(s, x, baseline, len);
    return;
  }
  Select();
  int glY = GetHeight() - baseline;
  ApplyBlending();
  if (textStyle_) {
    qerr("QCanvas:Text(); can't handle styles nyi/win32");
    return;
  }
  // Texture fonts carry their own colour and take the position as arguments, so the raster
  // position is not needed.
  if (DTexFont *tf = font_->GetTexFont()) {
    tf->SetColor(*color_);
    tf->Paint(s, float(x), float(glY), len);
    return;
  }
  // The colour must be set before RasterMove: glRasterPos latches the current colour, and bitmaps
  // are drawn with the latched one.
  SetGLColor(color_, 0);
  RasterMove(x, glY);
  // True means the text is already drawn; otherwise the display lists draw it from the same raster
  // position, one list per byte, numbered from the font's list base.
  if (TextFromAtlas(s, len)) return;
  glListBase(font_->GetListBase());
  glCallLists(len, GL_UNSIGNED_BYTE, s);
}

void QCanvas::Text(const unsigned short *s, int x, int y, int len) {
  // Unlike the char version this returns silently without a font, and a null string draws nothing.
  if (!font_ || !s) return;
  if (len == -1) {
    len = 0;
    while (s[len]) len++;
  }
  x += offsetX_;
  int baseline = int(font_->GetAscent() + y + offsetY_);
  Select();
  int glY = GetHeight() - baseline;
  ApplyBlending();
  if (textStyle_) {
    qerr("QCanvas:Text(); can't handle styles nyi/win32");
    return;
  }
  if (DTexFont *tf = font_->GetTexFont()) {
    tf->SetColor(*color_);
    tf->PaintChars(reinterpret_cast<const char16_t *>(s), float(x), float(glY), len);
    return;
  }
  SetGLColor(color_, 0);
  RasterMove(x, glY);
  glListBase(font_->GetListBase());
  glCallLists(len, GL_UNSIGNED_SHORT, s);
}

// The length counts 16-bit units for a Unicode string and bytes otherwise, with -1 for the whole
// string.
void QCanvas::Text(const qstring &s, int x, int y, int len) {
  if (s.IsUnicode())
    Text(reinterpret_cast<const unsigned short *>(s.GetUCString()), x, y, len);
  else
    Text(s.GetCString(), x, y, len);
}

// Flag 1 centres each line horizontally on its own, flag 2 centres the block vertically. Nothing
// is wrapped or clipped to the rectangle.
void QCanvas::TextML(const char *text, const QRect *r, int flags) {
  enum { BUFFER = 1024, MAX_LINES = 29 };
  if (!text || !font_) return;
  if (strlen(text) >= BUFFER) {
    qwarn("QCanvas::TextML(); text>temp buffer");
    return;
  }
  char buf[BUFFER];
  // Works on a copy because each newline is overwritten with a terminator, which turns every line
  // into a C string of its own. The length check above leaves room for the final terminator.
  strcpy(buf, text);
  const char *lines[MAX_LINES];
  int n = 0;
  bool warned = false;
  char *p = buf;
  for (;;) {
    if (n < MAX_LINES) {
      lines[n++] = p;
    } else {
      if (!warned) qwarn("QCanvas::TextML() max #lines reached (10)");
      warned = true;
      // Further lines overwrite the last slot: of 31 lines, the first 28 and the 31st are drawn.
      lines[MAX_LINES - 1] = p;
    }
    char *nl = strchr(p, '\n');
    if (!nl) break;
    *nl = 0;
    // A newline at the very end yields one more, empty line, which counts in the height used for
    // centring.
    p = nl + 1;
  }
  int lineHeight = int(font_->GetHeight() * 4 * 0.25);
  int total = n * lineHeight;
  // With y 10, height 100 and three lines of 16, the text starts at 10 + (100 - 48) / 2 = 36. Text
  // taller than the rectangle starts above it.
  int top = (flags & 2) ? r->y + (r->height - total) / 2 : r->y;
  for (int k = 0; k < n; k++) {
    int x = (flags & 1) ? int((r->width - font_->GetWidth(lines[k], -1)) * 0.5 + r->x) : r->x;
    Text(lines[k], x, top + k * lineHeight, -1);
  }
}

// The position goes through the current GL matrices, with no offset or y flip. If it falls outside
// the view volume the raster position is invalid and nothing is drawn. The string must not be null
// when len is -1.
void QCanvas::Text3D(const char *s, float x, float y, float z, int len) {
  if (!font_) {
    qerr("QCanvas:Text3D(); no font selected");
    return;
  }
  Select();
  ApplyBlending();
  if (textStyle_) {
    qerr("QCanvas:Text3D(); can't handle styles nyi");
    return;
  }
  if (font_->GetTexFont()) {
    qerr("QCanvas:Text3D does not support texfonts");
    return;
  }
  if (len == -1) len = int(strlen(s));
  SetGLColor(color_, 0);
  glRasterPos3f(x, y, z);
  glBitmap(0, 0, 0, 0, 0, 0, nullptr);
  glListBase(font_->GetListBase());
  glCallLists(len, GL_UNSIGNED_BYTE, s);
}

// ---- pixels ----------------------------------------------------------------

void QCanvas::Blit(QBitMap *bm, int dx, int dy, int w, int h, int sx, int sy, bool blend) {
  if (IsX()) {
    qerr("QCanvas::Blit not implemented for USEX");
    return;
  }
  Select();
  // DrawPixels can switch blending on but does not apply the canvas mode, so that is done here. A
  // bitmap target needs no GL state.
  if (!IsBM()) ApplyBlending();
  DrawPixels(bm, dx, dy, w, h, sx, sy, blend);
}

void QCanvas::DrawPixels(QBitMap *bm, int dx, int dy, int w, int h, int sx, int sy, bool blend) {
  if (IsX()) {
    qerr("QCanvas::DrawPixels() not implemented for USEX");
    return;
  }
  if (!bm || !bm->GetPixelPointer(0, 0)) return;
  ClearFlags(IS3D);
  if (!IsBM()) {
    Select();
    if (glContext_) glContext_->Setup2D();
  }
  if (w == -1) w = bm->GetWidth();
  if (h == -1) h = bm->GetHeight();
  if (sx == -1) sx = 0;
  if (sy == -1) sy = 0;
  dx += offsetX_, dy += offsetY_;
  if (HasFlag(CLIP)) {
    int cx = clip_[0], cy = clip_[1], cw = clip_[2], ch = clip_[3];
    // Cutting the top or left also advances the source start, so the remaining pixels keep their
    // place. With the clip from x 10 to 110, dx 4 and w 20 become sx 6, w 14, dx 10. The width
    // must be settled before dx is moved, as both tests read the old dx.
    if (dy < cy) h -= cy - dy, sy += cy - dy;
    if (dx < cx) sx += cx - dx;
    if (dx + w > cx + cw)
      w = cx + cw - std::max(dx, cx);
    else if (dx < cx)
      w -= cx - dx;
    dx = std::max(dx, cx), dy = std::max(dy, cy);
    if (dy + h > cy + ch) h = cy + ch - dy;
  }
  if (w <= 0 || h <= 0) return;
  // The source area must lie in the bitmap; a caller's overreach is cut.
  if (sx < 0 || sy < 0 || sx >= bm->GetWidth() || sy >= bm->GetHeight()) return;
  // This also settles a default width with a source offset: a 64 pixel wide bitmap read from sx 16
  // gives 48 columns.
  w = std::min(w, bm->GetWidth() - sx);
  h = std::min(h, bm->GetHeight() - sy);
  if (IsBM()) {
    if (target_)
      QBitMapBlit(bm, sx, bm->GetHeight() - h - sy, target_, dx, target_->GetHeight() - dy - h, w,
                  h, blend ? 1 : 0);
    return;
  }
  // GL wants the lower left corner: with height 480, dy 10 and h 16 give row 454.
  int glY = GetHeight() - dy - h;
  if (HasFlag(QUEUED_BLITS)) {
    if (!blitQueue_) blitQueue_ = new QBlitQueue(this);
    // Only recorded here, already in GL coordinates, and drawn when the queue is executed. The
    // blend choice comes from the canvas mode; the blend argument is not used on this path.
    blitQueue_->Add(bm, sx, bm->GetHeight() - h - sy, w, h, dx, glY, blendMode_ != 0);
    return;
  }
  Select();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, bm->GetWidth());
  // Bitmap rows are stored bottom-up while sy counts from the top. In a bitmap 64 high, sy 8 and h
  // 16 skip 40 stored rows. The row length above lets GL step over full rows even when w is
  // smaller.
  glPixelStorei(GL_UNPACK_SKIP_ROWS, bm->GetHeight() - h - sy);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, sx);
  if (dx < 0 || glY < 0)
    RasterMove(dx, glY);
  else
    glRasterPos2i(dx, glY);
  if (blend) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  // glDrawPixels produces fragments with a depth of their own; the mask keeps them out of the
  // depth buffer, and the pop restores the previous mask.
  glPushAttrib(GL_DEPTH_BUFFER_BIT);
  glDepthMask(GL_FALSE);
  glDrawPixels(w, h, bm->GetDepth() == 32 ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
               bm->GetPixelPointer(0, 0));
  glPopAttrib();
  // Unpack settings persist in the context and would skew later uploads, texture images included.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
}

void QCanvas::ExecuteBlitQueue(QBlitQueue *queue) {
  Select();
  if (queue) queue->Prepare();
  if (!queue || queue->GetCount() == 0) return;
  if (glContext_) {
    // Gives the loop a known start that matches its blending variable, so GL is touched only when
    // an item differs from the one before.
    glContext_->Disable(GL_BLEND);
    glContext_->BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  }
  bool blending = false;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  for (int i = 0; i < queue->GetCount(); i++) {
    QBlitItem *e = queue->Get(i);
    // Removed items keep their slot in the list, so they are skipped here.
    if (e->blend & QBlitQueue::REMOVED) continue;
    glPixelStorei(GL_UNPACK_ROW_LENGTH, e->source->GetWidth());
    glPixelStorei(GL_UNPACK_SKIP_ROWS, e->sy);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, e->sx);
    if (e->dx < 0 || e->dy < 0)
      RasterMove(e->dx, e->dy);
    else
      glRasterPos2i(e->dx, e->dy);
    bool want = (e->blend & QBlitQueue::BLEND_ALPHA) != 0;
    if (want != blending) {
      want ? glEnable(GL_BLEND) : glDisable(GL_BLEND);
      blending = want;
    }
    glDrawPixels(e->width, e->height, GL_RGBA, GL_UNSIGNED_BYTE, e->source->GetPixelPointer(0, 0));
  }
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // Emptied after drawing, so the next run does not repeat these blits.
  queue->Clear();
}

void QCanvas::Flush() {
  Select();
  if (blitQueue_) ExecuteBlitQueue(blitQueue_);
}

void QCanvas::ReadPixels(QBitMap *bm, int x, int y, int w, int h, int dx, int dy) {
  if (!bm || !bm->GetPixelPointer(0, 0)) return;
  ClearFlags(IS3D);
  Select();
  if (glContext_) glContext_->Setup2D();
  x += offsetX_, dx += offsetX_, y += offsetY_, dy += offsetY_;
  if (w == -1) w = bm->GetWidth();
  if (h == -1) h = bm->GetHeight();
  // Stay inside the bitmap: a read-back must not write past its pixels.
  if (dx < 0 || dy < 0 || dx + w > bm->GetWidth() || dy + h > bm->GetHeight() || w <= 0 || h <= 0)
    return;
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, bm->GetWidth());
  glPixelStorei(GL_PACK_SKIP_PIXELS, dx);
  // Same bottom-up conversion as for drawing, here for where the rows land in the bitmap.
  glPixelStorei(GL_PACK_SKIP_ROWS, bm->GetHeight() - h - dy);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  int rx, ry;
  RegionCorner(glContext_, &rx, &ry);
  // The corner is added because reads count from the top-level surface: with ry 50, height 200, y
  // 10 and h 20 the read starts at row 220.
  glReadPixels(rx + x, ry + GetHeight() - y - h, w, h, GL_RGBA, GL_UNSIGNED_BYTE,
               bm->GetPixelPointer(0, 0));
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
}

void QCanvas::CopyPixels(int sx, int sy, int w, int h, int dx, int dy) {
  ClearFlags(IS3D);
  Select();
  if (glContext_) glContext_->Setup2D();
  sx += offsetX_, dx += offsetX_, sy += offsetY_, dy += offsetY_;
  int H = GetHeight();
  // The destination is a raster position and so relative to the viewport; only the source below
  // needs the region's corner. RasterMove also permits a destination partly left of or below the
  // window.
  RasterMove(dx, H - h - dy);
  glDisable(GL_DITHER);
  // Copied pixels pass through the fragment stage, where blending or dithering would alter them.
  // Dithering is switched on again below, blending stays off.
  glDisable(GL_BLEND);
  int rx, ry;
  RegionCorner(glContext_, &rx, &ry);
  glCopyPixels(rx + sx, ry + H - sy - h, w, h, GL_COLOR);
  glEnable(GL_DITHER);
}

void QCanvas::SetAlphaRect(int alpha, int x, int y, int w, int h, QBitMap *bm) {
  int W = GetWidth(), H = GetHeight();
  // The bitmap has to be as wide as the canvas. Its height should match too, since the row below
  // is worked out from the canvas height, and it needs four bytes per pixel for p[3] to be the
  // alpha.
  if (!bm || bm->GetWidth() != W) return;
  for (int row = 0; row < h; row++)
    for (int col = 0; col < w; col++) {
      int stored = H - y - h + row;
      // Pixels without a pointer are skipped. Only alpha changes, cut to its low eight bits, so
      // 256 would store 0.
      if (uint8_t *p = bm->GetPixelPointer(x + col, stored)) p[3] = uint8_t(alpha);
    }
}

// ---- hooks -----------------------------------------------------------------

void QCanvasInstallHooks() {
  // Deleting needs the complete QCanvas type, which is known here.
  QDrawableSetCanvasDeleter([](QCanvas *c) { delete c; });
  // Hands the queue back to its canvas, which selects its own context before drawing. With a null
  // canvas nothing is drawn and the queue is left as it is.
  QBlitQueueSetExecutor([](QCanvas *c, QBlitQueue *q) {
    if (c) c->ExecuteBlitQueue(q);
  });
}
