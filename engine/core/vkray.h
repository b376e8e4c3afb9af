// The ray-triangle test of the engine's ray queries (the track's surface
// query, the car body's dent ray). Inline: the surface query makes it for
// every triangle near every wheel on every step.
#pragma once

#include "kzm/math/dvector3.h"

// A hit only from the front side (the side (b - a) x (c - a) points to), at
// any t; u and v weigh corners b and c: hit = (1 - u - v) a + u b + v c.
inline bool IntersectRayTriangle(const DVector3 &origin, const DVector3 &direction,
                                 const DVector3 &a, const DVector3 &b, const DVector3 &c, float *t,
                                 float *u, float *v) {
  const DVector3 e1 = b - a, e2 = c - a;
  DVector3 p;
  p.Cross(direction, e2);
  const float det = e1.Dot(p);
  if (det < 0.00001f) return false; // from behind, or parallel
  const DVector3 s = origin - a;
  const float uu = s.Dot(p);
  if (uu < 0 || uu > det) return false;
  DVector3 q;
  q.Cross(s, e1);
  const float vv = direction.Dot(q);
  if (vv < 0 || uu + vv > det) return false;
  *t = e2.Dot(q) / det;
  *u = uu / det;
  *v = vv / det;
  return true;
}
