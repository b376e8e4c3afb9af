/*
 * Paints textures over a window through OpenGL. Both methods set up the canvas's pixel projection,
 * select the texture and draw one quad, and they give up when the canvas has no context. Window
 * coordinates count down from the top while the quad's vertical axis counts up, so y is subtracted
 * from the canvas height.
 */
#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/log.h"

namespace {

// The canvas's pixel projection; false when it has no context to draw with.
bool Begin2D(QCanvas *cv) {
  if (!cv || !cv->GetGLContext()) return false;
  cv->Set3D();
  cv->Set2D();
  return true;
}

void TexturedQuad(float left, float bottom, float right, float top, float u0, float v0, float u1,
                  float v1) {
  glBegin(GL_QUADS);
  glTexCoord2f(u0, v0);
  glVertex2f(left, bottom);
  glTexCoord2f(u1, v0);
  glVertex2f(right, bottom);
  glTexCoord2f(u1, v1);
  glVertex2f(right, top);
  glTexCoord2f(u0, v1);
  glVertex2f(left, top);
  glEnd();
}

// The wrap calls act on the bound texture, so t is selected first. Blending is left to the
// callers: one turns it off, the other on.
void TextureState(DTexture *t) {
  t->Select();
  glEnable(GL_TEXTURE_2D);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
}

} // namespace

void QWindow::PaintTexture(DTexture *t, const QRect *src, const QRect *dst) {
  if (!t) {
    qwarn("QWindow:PaintTexture(); no texture");
    return;
  }
  // Soft windows lie at their position in the native window; a window with
  // its own native window starts at its corner.
  int ox = xwindow_ ? 0 : x_, oy = xwindow_ ? 0 : y_;
  QRect d(ox, oy, width_, height_);
  if (dst) d = QRect(ox + dst->x, oy + dst->y, dst->width, dst->height);
  canvas_->Blend(true);
  if (!Begin2D(canvas_)) return;
  int height = canvas_->GetHeight();
  TextureState(t);
  glDisable(GL_BLEND);
  // With GL_REPLACE the current colour has no effect on the texels.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  float tw = float(t->GetWidth()), th = float(t->GetHeight());
  QRect s = src ? *src : QRect(0, 0, t->GetWidth(), t->GetHeight());
  // With a canvas 600 high, d.y 20 and d.height 100, top is 580 and bottom 480.
  float bottom = float(height - (d.y + d.height)), top = float(height - d.y);
  TexturedQuad(float(d.x), bottom, float(d.x + d.width), top, float(s.x) / tw, float(s.y) / th,
               float(s.x + s.width) / tw, float(s.y + s.height) / th);
  glDisable(GL_TEXTURE_2D);
}

void QWindow::PaintTextureGrid() {
  if (!bgTexture_) {
    qwarn("QWindow:PaintTexture(); no texture");
    return;
  }
  if (texGrid_.width == 0) {
    qwarn("QWindow:PaintTexture(); texGrid.wid=0");
    return;
  }
  canvas_->Blend(true);
  if (!Begin2D(canvas_)) return;
  int height = canvas_->GetHeight();
  TextureState(bgTexture_);
  glEnable(GL_BLEND);
  glColor4f(1, 1, 1, IsEnabled() ? 1.0f : 0.3f);
  float tw = float(bgTexture_->GetWidth()), th = float(bgTexture_->GetHeight());
  // A cell's share of the texture's width: 32 of 128 is 0.25, so cell 2 spans 0.5 to 0.75.
  // Vertically the cells take the range that ends at 1.0; the x and y of texGrid_ aren't used.
  float cellU = float(texGrid_.width) / tw;
  int ox = xwindow_ ? 0 : x_, oy = xwindow_ ? 0 : y_;
  float left = float(ox + texOffsetX_);
  float top = float(height - 1 - (oy + texOffsetY_));
  TexturedQuad(left, top - float(height_), left + float(width_), top, float(texCell_) * cellU,
               1.0f - float(texGrid_.height) / th, float(texCell_ + 1) * cellU, 1.0f);
  glDisable(GL_TEXTURE_2D);
}
