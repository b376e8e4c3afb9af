/*
 * Tests steps of a moving point against the vertical plane through a and b, which Set builds and
 * IsCrossed reads.
 */
#include "vaska/toolkit/pcrossingline.h"

PCrossingLine::PCrossingLine(const DVector3 &a_, const DVector3 &b_) { Set(a_, b_); }

PCrossingLine::~PCrossingLine() { delete plane; }

void PCrossingLine::Set(const DVector3 &a_, const DVector3 &b_) {
  delete plane;
  a = a_;
  b = b_;
  DVector3 m = (a + b) * 0.5f;
  // Raising the midpoint by 1 gives a third point off the ground line, so the plane stands upright
  // through a and b.
  m.y += 1;
  plane = new DPlane3;
  plane->MakeFromPoints(a, m, b);
  lengthSquared = (b - a).LengthSquared();
}

bool PCrossingLine::IsCrossed(const DVector3 &p, const DVector3 &q) const {
  if (plane->IsOnBackSide(p) == plane->IsOnBackSide(q)) return false;
  if ((p - a).LengthSquared() > lengthSquared) return false;
  if ((q - a).LengthSquared() > lengthSquared) return false;
  if ((p - b).LengthSquared() > lengthSquared) return false;
  if ((q - b).LengthSquared() > lengthSquared) return false;
  return true;
}
