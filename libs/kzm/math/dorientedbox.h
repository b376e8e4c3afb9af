// An oriented box: centre, half extents and orientation (rigid bodies).
#pragma once

#include "kzm/math/dmatrix3.h"
#include "kzm/math/dvector3.h"

class DOrientedBox {
public:
  DOrientedBox() = default;
  DOrientedBox(const DVector3 &c, const DVector3 &e) : center(c), extents(e) {}
  const DVector3 &GetExtents() const { return extents; }

  DVector3 center;
  DVector3 extents;
  DMatrix3 orientation; // identity unless set
};
