// The answer of a surface query: the ground point, normal, grip and surface
// under a wheel. The caller owns it (usually one per wheel) and resets it
// before first use; a query starts from the tree node the last one ended at.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>

class AABBNode;
class AABBPoly;
class DMaterial;
class RSurfaceType;

struct RSurfaceInfo {
  enum { SPLINE_HIT = 0x1, POSITION_SET = 0x2 }; // flags

  void Reset() { *this = RSurfaceInfo(); }

  AABBNode *startNode = nullptr; // null: the tree's root
  DVector3 position;             // the hit point
  float contact = 10;            // the caller's; 1 after a query that found no surface
  float callerValue = 0;
  int32_t flags = 0;
  DVector3 contactPoint; // the caller's
  DVector3 normal;
  DVector3 across; // right edge - left edge of the spline surface at the hit
  DVector3 along;  // the left edge's derivative along the track
  float callerValue2 = 0;
  float t = 0;    // along the ray, in units of the direction's length
  float u = 0, v = 0;
  float longGrip = 1;
  DMaterial *material = nullptr;
  RSurfaceType *surface = nullptr;
  int32_t nodeIndex = -1, partIndex = -1, triangleIndex = -1;
  AABBPoly *splineLeaf = nullptr, *modelLeaf = nullptr;
};
