#include "platform/gl/pgl.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/log.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qbitmap.h"

bool QWindow::SaveScreenshot(const char *path) {
  QXWindow *xw = GetQXWindow();
  QGLContext *context = xw ? xw->GetGLContext() : nullptr;
  if (!context || width_ <= 0 || height_ <= 0) {
    qwarn("QWindow:SaveScreenshot(); no GL context for '%s'", path);
    return false;
  }
  QBitMap shot(32, width_, height_);
  context->Select();
  // Soft windows lie at their position inside the native window, whose
  // region starts at its corner of the top-level surface; GL counts rows up.
  int rx, ry, rw, rh;
  context->GetRegion(&rx, &ry, &rw, &rh);
  int left = rx + (xwindow_ ? 0 : x_);
  int bottom = ry + rh - (xwindow_ ? 0 : y_) - height_;
  glReadBuffer(GL_FRONT);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(left, bottom, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE,
               shot.GetPixelPointer(0, 0));
  glReadBuffer(GL_BACK);
  shot.SetAlpha(255);
  return shot.Write(path, QBitMap::FORMAT_TGA, 80);
}
