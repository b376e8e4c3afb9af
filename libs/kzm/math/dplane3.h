// An oriented plane: the points p with n.p + d = 0; n.p + d > 0 is in
// front. Made without arguments it is the ground plane facing up.
#pragma once

#include "kzm/math/dvector3.h"

class DPlane3 {
public:
  enum { FRONT = 0, BACK = 1, ON = 2 }; // Classify

  DVector3 n;
  float d;

  DPlane3() : n(0, 1, 0), d(0) {}
  DPlane3(const DVector3 &normal, float distance) : n(normal), d(distance) {}

  // n = (p0 - p2) x (p1 - p2) normalised (degenerate points face up).
  void MakeFromPoints(const DVector3 &p0, const DVector3 &p1, const DVector3 &p2);
  float Distance(const DVector3 &p) const { return n.Dot(p) + d; } // signed; n taken as unit
  bool IsOnBackSide(const DVector3 &p) const { return Distance(p) < 0; }
  int Classify(const DVector3 &p) const; // FRONT, BACK or ON (within 0.00001)
  void DbgPrint(const char *label) const;
};

inline int DPlane3::Classify(const DVector3 &p) const {
  float s = Distance(p);
  if (s > 0.00001f) return FRONT;
  if (s < -0.00001f) return BACK;
  return ON;
}
