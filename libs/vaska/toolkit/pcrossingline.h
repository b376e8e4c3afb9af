// Whether a moving point crossed a segment laid on the ground: timing, pit
// and trigger lines.
#pragma once

#include "kzm/math/dplane3.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

class PCrossingLine {
public:
  PCrossingLine(const DVector3 &a, const DVector3 &b);
  ~PCrossingLine();
  PCrossingLine(const PCrossingLine &) = delete;
  PCrossingLine &operator=(const PCrossingLine &) = delete;

  void Set(const DVector3 &a, const DVector3 &b);
  // The step from p to q crosses the vertical plane of the line with both
  // ends within one line length of both end points; no direction is told.
  bool IsCrossed(const DVector3 &p, const DVector3 &q) const;

  DVector3 a, b;
  DPlane3 *plane = nullptr;
  float lengthSquared = 0;
  qstring name;
};
