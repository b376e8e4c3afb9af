// The screen's design size and current size, and the factors between them.
#pragma once

class QScreenScale {
public:
  QScreenScale(int width, int height);
  void SetCurrent(int width, int height, int word);

  float ScaleX(float x) const { return x * xScale; }
  float ScaleY(float y) const { return y * yScale; }
  // rect is x, y, width, height; each result truncated toward zero.
  void ScaleRect(int rect[4]) const;
  void ScalePair(int &a, int &b) const; // both by the x scale

  int designWidth, designHeight;
  int currentWidth, currentHeight;
  int word; // the third argument of SetCurrent, 1 at construction
  float xScale, yScale;
};
