// The slipstream of a moving body: a wedge trailing it and a smaller one in
// front, in which another body feels a draft factor of 0..1.
#pragma once

#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

class QInfo;

class PDraftZone {
public:
  void Load(QInfo *info, const char *prefix);
  void Set(const DVector3 &position, const DVector3 &velocity); // once a step
  float GetFactor(const DVector3 &point) const;
  // Debug drawing in world coordinates through the program's debug painter
  // (pdebugpainter.h); the caller sets the matrices and turns lighting,
  // texturing and the depth test off.
  void Paint() const;

  float lonRear = 1, latRear = 1, lonFront = 1, latFront = 1;
  DVector3 position;
  float speed = 0;
  DVector3 heading; // opposite to the velocity: into the wake
  DVector3 side;
  DVector3 up{0, 1, 0};
  qstring name;
};
