/*
 * Asks for the shell window anew on each call and keeps no pointer, so size and canvas requests
 * work before the window exists, giving zeros or null.
 */
#include "kzm/display/projectorwindow.h"

#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qwindow.h"

QWindow *kzmProjectorWindow() { return QAppGetShell(); }

void kzmProjectorWindowSize(int *width, int *height) {
  QWindow *w = kzmProjectorWindow();
  *width = w ? w->GetWidth() : 0;
  *height = w ? w->GetHeight() : 0;
}

QCanvas *kzmProjectorCanvas2D() {
  QWindow *w = kzmProjectorWindow();
  QCanvas *cv = w ? w->GetCanvas() : nullptr;
  // A canvas without a GL context counts as none, which lets painters test one pointer before
  // drawing.
  if (!cv || !cv->GetGLContext()) return nullptr;
  cv->Set2D();
  return cv;
}

QFont *kzmProjectorFont() { return app ? app->GetSystemFont() : nullptr; }

void kzmProjectorOverlayState() {
  glDisable(GL_LIGHTING);
  glDisable(GL_FOG);
  glDisable(GL_DEPTH_TEST);
  glColor4f(1, 1, 1, 1);
}
