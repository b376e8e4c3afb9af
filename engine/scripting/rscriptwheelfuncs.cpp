// A car's wheels (motion, load, slip, the surface under them, and the
// power-gearing, brake and grip factors scripts tune) and the loaded
// track's surfaces.
#include "engine/car/rcar.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/scripting/rscriptfnsupport.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/track/rtrack.h"

namespace rsfn::wheel {

// Wheel i of a car in the scene, or null.
RWheel *WheelOf(RCar *car, int32_t i) {
  // The index is tested against the car's own wheel count before the array is touched, so a
  // negative or too large number gives null.
  return car && i >= 0 && i < car->wheelCount ? car->wheel[i] : nullptr;
}

// Pops the wheel number, then the car. False means that a pop failed; a car or wheel that doesn't
// exist still returns true, with wheel null, and callers must test for that.
bool PopWheel(QScriptStack *s, void *c, RWheel *&wheel) {
  int32_t i;
  RCar *car;
  if (!PopInt(s, i) || !PopCar(s, c, car)) return false;
  wheel = WheelOf(car, i);
  return true;
}

// The member is a template argument, so each table row gets a plain function of its own with the
// callback's signature. A missing wheel gives three zeros, which keeps the number of results the
// same.
template <DVector3 RWheel::*V> bool WheelVector(QScriptStack *s, void *c) {
  RWheel *w;
  if (!PopWheel(s, c, w)) return false;
  if (!w) return PushVector(s, 0, 0, 0);
  const DVector3 &v = w->*V;
  return PushVector(s, v.x, v.y, v.z);
}

// A result of 0 can be the real value or a missing wheel.
template <float RWheel::*F> bool WheelFloat(QScriptStack *s, void *c) {
  RWheel *w;
  if (!PopWheel(s, c, w)) return false;
  return PushFloat(s, w ? w->*F : 0.0f);
}

// Pops the new value before the wheel. For a missing wheel the value is dropped and the call still
// succeeds.
template <float RWheel::*F> bool SetWheelFloat(QScriptStack *s, void *c) {
  float v;
  RWheel *w;
  if (!PopFloat(s, v) || !PopWheel(s, c, w)) return false;
  if (w) w->*F = v;
  return true;
}

// The surface under the wheel: its type, or its place in the track's list.
template <uint8_t RSurfaceType::*BYTE> bool WheelSurface(QScriptStack *s, void *c) {
  RWheel *w;
  if (!PopWheel(s, c, w)) return false;
  const RSurfaceType *surface = w ? w->surfaceInfo.surface : nullptr;
  // The byte widens to 0 to 255. No wheel and no surface both give 0, which may also be a real
  // type or index.
  return PushInt(s, surface ? surface->*BYTE : 0);
}

bool FnSurfaceCount(QScriptStack *s, void *) {
  RTrack *track = Track();
  return PushInt(s, track ? track->GetSurfaceTypeCount() : 0);
}

bool FnSurfaceName(QScriptStack *s, void *) {
  int32_t i;
  if (!PopInt(s, i)) return false;
  RTrack *track = Track();
  // The tests run left to right, so the track is known before its count is read, and
  // GetSurfaceType sees just indices from 0 to count - 1.
  const RSurfaceType *surface =
      track && i >= 0 && i < track->GetSurfaceTypeCount() ? track->GetSurfaceType(i) : nullptr;
  return PushText(s, surface ? surface->name.GetCString() : "");
}

// Mind the order of getters and setters: 1309 reads and 1310 writes, but 1311 and 1313 write while
// 1312 and 1314 read.
const RScriptCallbackRow WHEEL_CALLBACKS[] = {
    {1301, &WheelVector<&RWheel::contactVelocity>},
    {1302, &WheelVector<&RWheel::contactPointWorld>},
    {1303, &WheelFloat<&RWheel::load>},
    {1304, &WheelFloat<&RWheel::slipAngle>},
    {1305, &WheelFloat<&RWheel::slipRatio>},
    {1306, &WheelFloat<&RWheel::optimalSlipAngle>},
    {1307, &WheelFloat<&RWheel::optimalSlipRatio>},
    {1308, &WheelSurface<&RSurfaceType::type>},
    {1309, &WheelFloat<&RWheel::powerGearing>},
    {1310, &SetWheelFloat<&RWheel::powerGearing>},
    {1311, &SetWheelFloat<&RWheel::brakingFactor>},
    {1312, &WheelFloat<&RWheel::brakingFactor>},
    {1313, &SetWheelFloat<&RWheel::gripFactor>},
    {1314, &WheelFloat<&RWheel::gripFactor>},
    {1315, &WheelSurface<&RSurfaceType::index>},
};

const RScriptCallbackRow SURFACE_CALLBACKS[] = {
    {1901, &FnSurfaceCount},
    {1902, &FnSurfaceName},
};

} // namespace rsfn::wheel

// The wheels and the surfaces are handed out as two tables, each with its own count.
const RScriptCallbackRow *vkWheelScriptCallbacks(int *count) {
  *count = int(sizeof rsfn::wheel::WHEEL_CALLBACKS / sizeof rsfn::wheel::WHEEL_CALLBACKS[0]);
  return rsfn::wheel::WHEEL_CALLBACKS;
}

const RScriptCallbackRow *vkSurfaceScriptCallbacks(int *count) {
  *count = int(sizeof rsfn::wheel::SURFACE_CALLBACKS / sizeof rsfn::wheel::SURFACE_CALLBACKS[0]);
  return rsfn::wheel::SURFACE_CALLBACKS;
}
