// Loading a car from its folder comes with the car's loading layer; until
// then a car stays as Init made it and says so.
#include "engine/car/rcar.h"

#include "vendax/core/log.h"

bool RCar::Load() {
  qwarn("RCar:Load(); can't load car '%s' yet: no car loading in this build",
        shortName.GetCString());
  return false;
}
