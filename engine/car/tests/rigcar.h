// The rigs' car. The rigs go without the engine's main settings; the one
// main setting a car reads while it is made, its force-feedback filter's
// damping, comes from a settings file of the rig's own with the shipped
// value, so that making the car says nothing. Made in the rig's folder.
#pragma once

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rscopedvalue.h"
#include "vendax/core/qinfo.h"

#include <cstdint>
#include <fstream>

inline RCar *NewRigCar(const char *name, uint32_t flags) {
  std::ofstream("rigmain.ini", std::ios::binary) << "ini\n{\n  ff_damping=0.1\n}\n";
  QInfo settings("rigmain.ini");
  RScopedValue keepSettings(RCTX->info, &settings);
  return new RCar(name, flags);
}
