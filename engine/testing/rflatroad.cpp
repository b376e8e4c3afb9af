/*
 * Tests a segment against the plane y = 0: a hit needs a start at or above it and an end at or
 * below it.
 */
#include "engine/testing/rflatroad.h"

#include "engine/car/rsurfaceinfo.h"

namespace {

RSurfaceType road;

} // namespace

bool RFlatRoad::Surface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) {
  out->normal.Set(0, 1, 0);
  out->longGrip = 1;
  out->surface = &road;
  const float y0 = origin.y, y1 = origin.y + direction.y;
  if (direction.y == 0 || y0 < 0 || y1 > 0) {
    out->position = origin + direction;
    return false;
  }
  // From y = 2 with direction.y = -4, t is 0.5, halfway along the direction.
  out->t = -y0 / direction.y;
  out->position = origin + direction * out->t;
  return true;
}
