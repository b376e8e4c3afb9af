/*
 * Converts between a virtual screen of fixed size and the pixels of the main window, and paints
 * outlined text. The two scale factors are computed once, by the first call made while the main
 * window exists, and later calls share them until vkResetScreenScale. The monitor count is read
 * anew at each use, and only the screen-x and width conversions depend on it. vkPaintText takes
 * its rectangle in window pixels and does not convert it.
 */
#include "engine/core/vkscreen.h"

#include "engine/core/rcontext.h"
#include "kzm/gl/dtexfont.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/log.h"

namespace {

typedef long double Wide; // every conversion is rounded to float once

float scaleX = 0, scaleY = 0;
bool scalesReady = false;

// At least 1, as vkScaleWidth divides by it.
int Monitors() { return RCTX->monitors > 0 ? RCTX->monitors : 1; }

// Toward zero; before the scales exist a division gives no number, which
// becomes 0 rather than an undefined conversion.
int Truncate(Wide v) {
  // Written as a negated test so that NaN, from 0 / 0, fails it too; infinity and values beyond
  // the range of int also give 0.
  if (!(v > -2147483648.0L && v < 2147483648.0L)) return 0;
  return int(v);
}

// The window overlays paint into: the active dialog when one is up.
QWindow *CurrentWindow() {
  if (!app) return nullptr;
  QWindowManager *wm = app->GetWindowManager();
  if (wm && wm->GetActiveGroup()) return wm->GetActiveGroup();
  return app->GetShell();
}

} // namespace

void vkInitScreenScale() {
  // Leaving without setting scalesReady makes the next conversion try again once there is a
  // window.
  if (scalesReady || !app || !app->GetShell()) return;
  scaleX = float(app->GetShell()->GetWidth()) / float(VK_SCREEN_WIDTH);
  scaleY = float(app->GetShell()->GetHeight()) / float(VK_SCREEN_HEIGHT);
  scalesReady = true;
}

void vkResetScreenScale() {
  scaleX = scaleY = 0;
  scalesReady = false;
}

float vkGetScreenScaleX() {
  vkInitScreenScale();
  return scaleX;
}

float vkGetScreenScaleY() {
  vkInitScreenScale();
  return scaleY;
}

void vkScalePoint(int x, int y, int *px, int *py) {
  vkInitScreenScale();
  *px = Truncate(Wide(x) * scaleX);
  *py = Truncate(Wide(y) * scaleY);
}

void vkScaleRect(const QRect &in, QRect *out) {
  vkInitScreenScale();
  *out = QRect(Truncate(Wide(in.x) * scaleX), Truncate(Wide(in.y) * scaleY),
               Truncate(Wide(in.width) * scaleX), Truncate(Wide(in.height) * scaleY));
}

void vkUnscaleRect(const QRect &in, QRect *out) {
  vkInitScreenScale();
  *out = QRect(Truncate(Wide(in.x) / scaleX), Truncate(Wide(in.y) / scaleY),
               Truncate(Wide(in.width) / scaleX), Truncate(Wide(in.height) / scaleY));
}

float vkScaleX(float x) {
  vkInitScreenScale();
  return float(Wide(scaleX) * x);
}

float vkScaleY(float y) {
  vkInitScreenScale();
  return float(Wide(scaleY) * y);
}

float vkScaleHeight(float h) { return vkScaleY(h); }

float vkUnscaleY(float y) {
  vkInitScreenScale();
  return float(Wide(y) / scaleY);
}

float vkScaleScreenX(float x) {
  vkInitScreenScale();
  Wide s = scaleX;
  switch (Monitors()) {
    case 3:
      // One virtual width is added so that the virtual screen fills the middle third of the
      // window.
      return float(s * (Wide(x) + VK_SCREEN_WIDTH) / 3);
    case 2:
      return float(s * x * Wide(0.5));
    default:
      return float(s * x);
  }
}

float vkUnscaleScreenX(float x) {
  vkInitScreenScale();
  Wide b = Wide(x) / scaleX;
  // Solves the three-monitor formula for x: in a window 2400 wide the scale is 3, and 1200 gives 3
  // * 400 - 800 = 400.
  return float(Monitors() == 3 ? 3 * b - VK_SCREEN_WIDTH : b);
}

float vkScaleWidth(float w) {
  vkInitScreenScale();
  Wide r = Wide(scaleX) * w;
  int m = Monitors();
  return float(m == 2 ? r * Wide(0.5) : r / m);
}

void vkScaleScreenRect(const QRect &in, QRect *out) {
  vkInitScreenScale();
  *out = QRect(Truncate(vkScaleScreenX(float(in.x))), Truncate(Wide(in.y) * scaleY),
               Truncate(vkScaleWidth(float(in.width))), Truncate(Wide(in.height) * scaleY));
}

void vkPaintText(const char *text, DTexFont *font, const QRect &rect) {
  vkInitScreenScale();
  if (QWindow *w = CurrentWindow()) {
    if (QCanvas *canvas = w->GetCanvas()) {
      canvas->Set3D();
      canvas->Set2D();
    }
  }
  int width = 0, height = 0;
  if (font->GetFlags() & DTexFont::FLAG_WIDE_CODES) {
    qerr("vkPaintText; unicode nyi");
  } else {
    width = int(font->GetWidth(text, -1));
    height = int(font->GetHeight(text));
  }
  float savedX = font->GetScaleX(), savedY = font->GetScaleY();
  if (rect.width > 0) {
    // A text width of 0 makes this infinite, so nothing shrinks.
    float ratio = float(rect.width) / float(width);
    if (ratio < 1) {
      // Keeps the text one percent inside the rectangle: a text 200 wide in a rectangle 100 wide
      // gets the ratio 0.495 and a width of 99. Only the x scale changes, and the ratio multiplies
      // the scale the font already had.
      ratio *= 0.99f;
      font->SetScale(savedX * ratio, savedY);
      width = int(ratio * float(width));
    }
  }
  float x = float(rect.width / 2 + rect.x - width / 2);
  float y = float(rect.height / 2 - height / 2 + rect.y);
  font->GetColor().SetRGBA(20, 20, 20, 255);
  const float outline[6][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}, {1, 0}, {-1, 0}};
  // Later paints cover earlier ones, so the six outline copies and the shadow must come before the
  // white text.
  for (auto &o : outline) font->Paint(text, x + o[0], y + o[1], -1);
  font->GetColor().SetRGBA(20, 20, 20, 255);
  font->Paint(text, x + 5, y - 5, -1); // the shadow
  font->GetColor().SetRGBA(255, 255, 255, 255);
  font->Paint(text, x, y, -1);
  // The scale is put back, but the font's colour stays white.
  font->SetScale(savedX, savedY);
}
