#include "engine/car/rsurfaceinfo.h"

void RSurfaceInfo::Reset() {
  startCell = nullptr;
  hitPoint = DVector3();
  distance = 10;
  bumpOffset = 0;
  midPoint = DVector3();
  flags = 0;
  normal = DVector3();
  gripWeight = 1;
  u = v = 0;
  node = geob = triangle = -1;
  beta = gamma = 0;
  material = nullptr;
  surfaceType = nullptr;
}
