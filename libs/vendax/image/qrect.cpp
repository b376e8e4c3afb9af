/*
 * Works out unions, clips, insets, scales and overlaps of integer rectangles from their corner and
 * size. The methods that change a rectangle do so in place, while QRectIntersect writes its result
 * to a separate one.
 */
#include "vendax/image/qrect.h"

#include "vendax/core/log.h"

#include <algorithm>

void QRect::Include(const QRect &o) {
  // Both far edges are taken before x and y move, because width and height count from the old
  // corner.
  int32_t right = std::max(x + width, o.x + o.width);
  int32_t bottom = std::max(y + height, o.y + o.height);
  x = std::min(x, o.x);
  y = std::min(y, o.y);
  width = right - x;
  height = bottom - y;
}

void QRect::Clip(const QRect &o) {
  if (x < o.x) width -= o.x - x, x = o.x;
  if (y < o.y) height -= o.y - y, y = o.y;
  // Nothing is left when o starts beyond this rectangle: x 0, width 5 against o.x 10 gives 5 - 10
  // = -5.
  if (width < 0 || height < 0) {
    width = height = 0;
    return;
  }
  if (x + width > o.x + o.width) width = o.x + o.width - x;
  if (y + height > o.y + o.height) height = o.y + o.height - y;
  if (width < 0 || height < 0) width = height = 0;
}

void QRect::Inset(int32_t n) {
  x += n, y += n;
  width = std::max(width - 2 * n, 1);
  height = std::max(height - 2 * n, 1);
}

void QRect::Scale(float fx, float fy) {
  x = int32_t(float(x) * fx);
  width = int32_t(float(width) * fx);
  y = int32_t(float(y) * fy);
  height = int32_t(float(height) * fy);
}

void QRect::ScaleFrom1080p(float screenWidth, float screenHeight) {
  Scale(screenWidth / 1920.0f, screenHeight / 1080.0f);
}

void QRect::DbgPrint(const char *label) const {
  qmsg("Rect [%s]: %d,%d %dx%d\n", label, x, y, width, height);
}

void QRectIntersect(QRect *out, const QRect &a, const QRect &b) {
  out->x = std::max(a.x, b.x);
  out->y = std::max(a.y, b.y);
  out->width = std::max(std::min(a.x + a.width, b.x + b.width) - out->x, 0);
  out->height = std::max(std::min(a.y + a.height, b.y + b.height) - out->y, 0);
}
