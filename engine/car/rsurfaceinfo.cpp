#include "engine/car/rsurfaceinfo.h"

#include "vendax/core/log.h"

const char *RSurfaceType::SurfaceTypeName(int32_t type) {
  static const char *const NAMES[TYPES] = {"road", "grass", "gravel", "stone", "water",
                                           "kerb", "ice",   "snow",   "mud",   "sand"};
  if (type < 0 || type >= TYPES) {
    qwarn("RSurfaceType:SurfaceTypeName(%d) out of range", type);
    return "unknownsurf";
  }
  return NAMES[type];
}
