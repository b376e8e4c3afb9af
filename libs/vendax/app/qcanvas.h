// The drawing surface of a drawable: pixel-oriented calls (origin top left,
// y down) turned into immediate-mode OpenGL on the drawable's context, or
// software blits into a bitmap, or nothing through the X-style context.
// Queued blits go through QBlitQueue until Flush.
//
// Text: the baseline sits QFont::GetAscent below the given y; the raster
// position is moved from (0, 0) rather than set, so text starting left of or
// below the window still draws. Pixel uploads use unpack alignment 1 (bitmap
// rows carry no padding). In a child region (a native child window is a
// region of its top-level window) scissor boxes and pixel reads and copies
// count from the region's corner; the canvas adds it.
#pragma once

#include "vendax/core/qcolor.h"
#include "vendax/core/qobject.h"
#include "vendax/image/qrect.h"

class QBitMap;
class QBlitQueue;
class QDrawable;
class QFont;
class QGC;
class QGLContext;
class QGlyphAtlas;
class qstring;

enum { PX_WHITE = 0, PX_BLACK = 1, PX_LIGHTGRAY = 2, PX_FACE = 3, PX_GRAY = 4, PX_RED = 5 };

class QCanvas : public QObject {
public:
  enum {
    CLIP = 0x04,
    QUEUED_BLITS = 0x08,
    USEX = 0x10,
    BITMAP_TARGET = 0x20,
    IS3D = 0x40,
    YUP = 0x80,
  };

  explicit QCanvas(QDrawable *drawable);
  QCanvas(const QCanvas &other);
  QCanvas &operator=(const QCanvas &) = delete;
  ~QCanvas() override;

  const char *ClassName() const override { return "QCanvas"; }
  virtual int GetWidth();
  virtual int GetHeight();
  virtual void Line(int x1, int y1, int x2, int y2);
  virtual void Plot(int x, int y, float size);
  virtual void Text(const char *s, int x, int y, int len = -1);

  // Modes
  void SetGLContext(QGLContext *c) { glContext_ = c, pipelines_ = -1; }
  QGLContext *GetGLContext() const { return glContext_; }
  void SetOffset(int x, int y) { offsetX_ = x, offsetY_ = y; }
  int GetOffsetX() const { return offsetX_; }
  int GetOffsetY() const { return offsetY_; }
  void SetClipRect(int x, int y, int w, int h);
  void SetClipRect(const QRect &r) { SetClipRect(r.x, r.y, r.width, r.height); }
  void GetClipRect(QRect *out) const;
  QDrawable *GetDrawable() const { return drawable_; }
  int GetDrawBuffer() const { return drawBuffer_; }
  void SetFlags(int bits) { flags_ |= bits; }
  void ClearFlags(int bits) { flags_ &= ~bits; }
  bool HasFlag(int bits) const { return (flags_ & bits) != 0; }
  int GetFlags() const { return flags_; }
  bool HasAnyFlag() const { return flags_ != 0; }
  bool IsYUp() const { return HasFlag(YUP); }
  void UseX();
  void UseGL() { flags_ &= ~(USEX | BITMAP_TARGET); }
  void UseBM(QBitMap *bm);
  bool IsX() const { return HasFlag(USEX); }
  bool IsBM() const { return HasFlag(BITMAP_TARGET); }
  bool IsGL() const { return !IsX() && !IsBM(); }
  void Select();
  void Set2D();
  void Set3D();
  bool Is2D() const { return !HasFlag(IS3D); }
  bool Is3D() const { return HasFlag(IS3D); }
  void SetDrawBuffer(int flag);
  void ToCentered(int *x, int *y);
  void FromCentered(int *x, int *y);

  // Colour, font, blending
  void SetColor(int pxCode);
  void SetColor(int r, int g, int b, int a = 255);
  void SetColor(const QColor *c);
  void SetColor(QColor c) { SetColor(&c); }
  QColor *GetColor() const { return color_; }
  QFont *SetFont(QFont *font);
  QFont *GetFont() const { return font_; }
  void Blend(bool on) { blendMode_ = on ? 1 : 0; }
  void SetBlending(int mode, const QColor *blendColor = nullptr);
  void SetBlendColor(const QColor *c) { blendColor_.Set(*c); }
  int GetBlending() const { return blendMode_; }
  void SetTextStyle(int style) { textStyle_ = style; }
  int GetTextStyle() const { return textStyle_; }
  void SetLineStipple(int pattern, int factor);
  void DisableLineStipple();

  // Clearing
  void Clear();
  void Clear(const QRect &r);

  // Shapes
  void Rectfill(const QRect &r, const QColor *topLeft, const QColor *topRight,
                const QColor *bottomRight, const QColor *bottomLeft);
  void Rectfill(const QRect &r);
  void Rectfill(int x, int y, int w, int h);
  void Rectangle(int x, int y, int w, int h);
  void Rectangle(const QRect &r) { Rectangle(r.x, r.y, r.width, r.height); }
  void Line(int x1, int y1, int x2, int y2, const QColor *c1, const QColor *c2);
  void LineRect(int x, int y, int w, int h);
  void FocusRect(int x, int y, int w, int h);
  void Triangle(int x1, int y1, int x2, int y2, int x3, int y3, const QColor *c1 = nullptr,
                const QColor *c2 = nullptr, const QColor *c3 = nullptr);
  void Quad(float x1, float y1, float x2, float y2, float x3, float y3, float x4, float y4);
  void FillBackground(int x, int y, int w, int h, bool face);
  void Separator(int x, int y, int w);
  void Outline(int x, int y, int w, int h);
  void Outline(const QRect &r) { Outline(r.x, r.y, r.width, r.height); }
  void OutlinePressed(int x, int y, int w, int h);
  void Fill(int x, int y, int w, int h);
  void Shade(int x, int y, int w, int h);

  // Text
  void Text(const unsigned short *s, int x, int y, int len = -1);
  void Text(const qstring &s, int x, int y, int len = -1);
  void TextML(const char *text, const QRect *r, int flags);
  void Text3D(const char *s, float x, float y, float z, int len = -1);

  // Pixels
  void Blit(QBitMap *bm, int dx, int dy, int w = -1, int h = -1, int sx = -1, int sy = -1,
            bool blend = false);
  void DrawPixels(QBitMap *bm, int dx, int dy, int w = -1, int h = -1, int sx = -1, int sy = -1,
                  bool blend = false);
  void ReadPixels(QBitMap *bm, int x, int y, int w = -1, int h = -1, int dx = 0, int dy = 0);
  void CopyPixels(int sx, int sy, int w, int h, int dx, int dy);
  void SetAlphaRect(int alpha, int x, int y, int w, int h, QBitMap *bm);
  void ExecuteBlitQueue(QBlitQueue *queue);
  void Flush();
  QBlitQueue *GetBlitQueue() const { return blitQueue_; }

  void ApplyBlending();
  void SetGLColor(const QColor *c, int mode);

  // Bitmap-font text drawn as quads from the font's glyph atlas where they
  // put the same pixels as its lists (on); off, always through the lists.
  static bool glyphQuads;

private:
  void OutlineWith(int x, int y, int w, int h, int inner);
  void RasterMove(int x, int y);
  // Text as quads from the font's atlas, from the raster position; false
  // where the lists must draw it.
  bool TextFromAtlas(const char *s, int len);
  bool QuadsDrawAsBitmaps();
  unsigned GlyphTexture(const QGlyphAtlas &atlas); // 0 when it can't be made

  QDrawable *drawable_;
  int drawBuffer_ = 1;
  int flags_ = 0;
  QFont *font_ = nullptr;
  int offsetX_ = 0, offsetY_ = 0;
  int clip_[4] = {0, 0, 0, 0};
  QGLContext *glContext_ = nullptr;
  QGC *gc_ = nullptr;
  QBitMap *target_ = nullptr;
  QBlitQueue *blitQueue_ = nullptr;
  QColor *color_;
  QColor blendColor_{uint32_t(255)};
  int blendMode_ = 0;
  int textStyle_ = 0;
  int pipelines_ = -1; // the context has program pipelines; -1 not asked yet
};

// Hooks the canvas into drawables and blit queues (idempotent).
void QCanvasInstallHooks();
