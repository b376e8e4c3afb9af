// The plain integer rectangle passed between bitmaps, windows and canvases:
// x, y (top-left corner, y down), width, height. It covers x <= px < x + width
// and y <= py < y + height; a width or height of 0 or less is empty. A value
// type: copied freely, never shared.
#pragma once

#include <cstdint>

struct QRect {
  int32_t x = 0, y = 0, width = 0, height = 0;

  QRect() = default;
  QRect(int32_t px, int32_t py, int32_t w, int32_t h) : x(px), y(py), width(w), height(h) {}

  void SetXY(int32_t px, int32_t py) { x = px, y = py; }
  void SetSize(int32_t w, int32_t h) { width = w, height = h; }
  bool Contains(int32_t px, int32_t py) const {
    return x <= px && px < x + width && y <= py && py < y + height;
  }
  bool ContainsLeftTop(int32_t px, int32_t py) const {
    return px >= x && y <= py && py < y + height;
  }
  bool Intersects(const QRect &o) const {
    return o.x < x + width && o.x + o.width > x && o.y < y + height && o.y + o.height > y;
  }
  void Include(const QRect &o);
  void Clip(const QRect &o);
  void Grow(int32_t n) { x -= n, y -= n, width += 2 * n, height += 2 * n; }
  void Inset(int32_t n); // width and height stay at least 1
  void Scale(float fx, float fy);
  void ScaleFrom1080p(float screenWidth, float screenHeight);
  bool IsEmpty() const { return width <= 0 || height <= 0; }
  int32_t Area() const { return width * height; }
  void DbgPrint(const char *label) const; // "Rect [%s]: %d,%d %dx%d\n"
};

// out = the overlap of a and b, width and height not below 0.
void QRectIntersect(QRect *out, const QRect &a, const QRect &b);

// The same layout in floats, for callers that scale.
struct QRectF {
  float x = 0, y = 0, width = 0, height = 0;

  QRectF() = default;
  QRectF(float px, float py, float w, float h) : x(px), y(py), width(w), height(h) {}
  void Scale(float fx, float fy) { x *= fx, width *= fx, y *= fy, height *= fy; }
};
