/*
 * Sets the ratio of current to design size in SetCurrent and applies it to integer coordinates;
 * until the first SetCurrent both factors are 1.
 */
#include "vendax/core/qscreenscale.h"

QScreenScale::QScreenScale(int width, int height)
    : designWidth(width), designHeight(height), currentWidth(width), currentHeight(height), word(1),
      xScale(1), yScale(1) {}

void QScreenScale::SetCurrent(int width, int height, int word_) {
  currentWidth = width;
  currentHeight = height;
  word = word_;
  // A zero design size has no factor; keep 1 rather than infinity.
  xScale = designWidth ? float(width) / float(designWidth) : 1.0f;
  // A design height of 480 shown at 720 gives 1.5, so ScaleRect turns a y of 5 into 7.
  yScale = designHeight ? float(height) / float(designHeight) : 1.0f;
}

void QScreenScale::ScaleRect(int rect[4]) const {
  rect[0] = int(float(rect[0]) * xScale);
  rect[1] = int(float(rect[1]) * yScale);
  rect[2] = int(float(rect[2]) * xScale);
  rect[3] = int(float(rect[3]) * yScale);
}

void QScreenScale::ScalePair(int &a, int &b) const {
  a = int(float(a) * xScale);
  b = int(float(b) * xScale);
}
