// The car module's car functions: finding cars, their pose and motion,
// engine, gearbox, pedals, steering, driving aids, AI, driver, body models
// and movables. A car that left the scene reads like the null handle.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rmodel.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rsteer.h"
#include "engine/car/rtelemetry.h"
#include "engine/scripting/rscriptfnsupport.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/track/ranimated.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracehost.h"

#include <cmath>

namespace rsfn::car {

constexpr float GRAVITY = 9.81f; // m/s^2 in one g

// ---- the getters' values, each for a car that is there

float Rpm(RCar *c) { return c->engine ? c->engine->GetRPM() : 0; }
float Tacho(RCar *c) { return std::fabs(c->GetTachoVelocity()); }
float Throttle(RCar *c) { return c->controls.throttle; }
float Brake(RCar *c) { return c->GetBrakeLightHold() ? 1.0f : c->GetBrakes(); }
float Clutch(RCar *c) { return c->driveLine ? c->driveLine->clutchApplication : 0; }
float SteerAngle(RCar *c) { return c->steer ? c->steer->angle : 0; }
float SteerLock(RCar *c) { return c->steer ? c->steer->lock : 0; }
float EngineTorque(RCar *c) { return c->engine ? c->engine->torque : 0; }
float TorqueFactor(RCar *c) { return c->engine ? c->engine->maxTorqueFactor : 1.0f; }

int32_t Gear(RCar *c) { return c->gearbox ? c->gearbox->curGear : 0; }
int32_t TcEnabled(RCar *c) {
  return c->engine && (c->engine->flags & REngine::TRACTION_CONTROL) ? 1 : 0;
}
int32_t AslEnabled(RCar *c) { return c->TestFlags(RCAR_ASL); }
int32_t AbsEnabled(RCar *c) { return c->TestFlags(RCAR_ABS); }
int32_t TcActive(RCar *c) { return c->engine ? c->engine->tcActive : 0; }
int32_t AslActive(RCar *c) { return c->aslBraking; }
int32_t AbsActive(RCar *c) { return c->GetBrakeLightHold(); }
int32_t Movables(RCar *c) { return c->body ? c->body->movableCount : 0; }
int32_t Ai(RCar *c) { return c->TestFlags(RCAR_AI); }
int32_t BestLap(RCar *c) {
  RRace *race = RRace::GetCurrent();
  return RRace::World().DriverName(c) && race ? race->GetBestLapTime(c) : 0;
}

// ABSENT is whole: clang 14 takes no float template argument.
template <float (*GET)(RCar *), int ABSENT = 0> bool CarFloat(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  return PushFloat(s, car ? GET(car) : float(ABSENT));
}

template <int32_t (*GET)(RCar *)> bool CarInt(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  return PushInt(s, car ? GET(car) : 0);
}

// ---- finding cars

bool FnLocalCar(QScriptStack *s, void *c) { return PushCar(s, c, RCTX->GetLocalCar()); }
bool FnCarCount(QScriptStack *s, void *) { return PushInt(s, RCTX->GetCarCount()); }
bool FnFocusCar(QScriptStack *s, void *c) { return PushCar(s, c, RCTX->GetFocusCar()); }

bool FnCarByIndex(QScriptStack *s, void *c) {
  int32_t i;
  if (!PopInt(s, i)) return false;
  return PushCar(s, c, i >= 0 && i < RCTX->GetCarCount() ? RCTX->GetCar(i) : nullptr);
}

bool FnScriptOwnerCar(QScriptStack *s, void *c) {
  RScriptRecord *r = c ? Scripts(c)->GetCurrentScript() : nullptr;
  RCar *owner = r ? static_cast<RCar *>(const_cast<void *>(r->owner)) : nullptr;
  return PushCar(s, c, SceneIndex(owner) >= 0 ? owner : nullptr);
}

bool FnCarById(QScriptStack *s, void *c) {
  int32_t id;
  if (!PopInt(s, id)) return false;
  RCar *found = nullptr;
  for (int i = 0; i < RCTX->GetCarCount() && !found; i++)
    if (RCar *car = RCTX->GetCar(i); car && car->objectID == id) found = car;
  return PushCar(s, c, found);
}

// ---- pose and motion

// A vector of the car's body: position, velocity or angular velocity.
template <DVector3 PRigidBody::*V> bool BodyVector(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  if (!car || !car->body) return PushVector(s, 0, 0, 0);
  const DVector3 &v = car->body->*V;
  return PushVector(s, v.x, v.y, v.z);
}

bool FnRot(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  const DQuaternion q = car && car->body ? car->body->orientation : DQuaternion(0, 0, 0, 1);
  const float v[4] = {q.x, q.y, q.z, q.w};
  return PushFloats(s, v, 4);
}

bool FnSize(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  if (!car || !car->body) return PushVector(s, 0, 0, 0);
  return PushFloats(s, car->body->boxSize, 3);
}

bool FnGForce(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  if (!car || !car->telemetry) return PushVector(s, 0, 0, 0);
  const float *a = car->telemetry->acc;
  return PushVector(s, a[0] / GRAVITY, a[1] / GRAVITY, a[2] / GRAVITY);
}

// ---- setters: a value, then the car

bool PopCarInt(QScriptStack *s, void *c, RCar *&car, int32_t &v) {
  return PopInt(s, v) && PopCar(s, c, car);
}
bool PopCarFloat(QScriptStack *s, void *c, RCar *&car, float &v) {
  return PopFloat(s, v) && PopCar(s, c, car);
}

bool FnSetTc(QScriptStack *s, void *c) {
  RCar *car;
  int32_t on;
  if (!PopCarInt(s, c, car, on)) return false;
  if (car && car->engine) {
    if (on)
      car->engine->flags |= REngine::TRACTION_CONTROL;
    else
      car->engine->flags &= ~int(REngine::TRACTION_CONTROL);
  }
  return true;
}

template <uint32_t FLAG> bool FnSetCarFlag(QScriptStack *s, void *c) {
  RCar *car;
  int32_t on;
  if (!PopCarInt(s, c, car, on)) return false;
  if (car) {
    if (on)
      car->flags |= FLAG;
    else
      car->flags &= ~FLAG;
  }
  return true;
}

bool FnSetThrottle(QScriptStack *s, void *c) {
  RCar *car;
  float v;
  if (!PopCarFloat(s, c, car, v)) return false;
  if (!car) return true;
  car->controls.throttle = v;
  if (car->robot) car->robot->throttleBrake = v;
  return true;
}

bool FnSetBrake(QScriptStack *s, void *c) {
  RCar *car;
  float v;
  if (!PopCarFloat(s, c, car, v)) return false;
  if (!car) return true;
  car->controls.brakes = v;
  if (car->robot) car->robot->throttleBrake = -v;
  return true;
}

bool FnSetTorqueFactor(QScriptStack *s, void *c) {
  RCar *car;
  float v;
  if (!PopCarFloat(s, c, car, v)) return false;
  if (car && car->engine) car->engine->maxTorqueFactor = v;
  return true;
}

// The top gear is the gear count itself (0 neutral, 1 reverse, 2 first).
bool FnSetGear(QScriptStack *s, void *c) {
  RCar *car;
  int32_t gear;
  if (!PopCarInt(s, c, car, gear)) return false;
  if (car && car->gearbox && gear >= 0 && gear <= car->gearbox->gears) car->gearbox->SetGear(gear);
  return true;
}

bool FnSetAi(QScriptStack *s, void *c) {
  RCar *car;
  int32_t on;
  if (!PopCarInt(s, c, car, on)) return false;
  if (car) {
    if (on)
      car->EnableAI();
    else
      car->DisableAI();
  }
  return true;
}

// ---- identity, driver

bool FnDriverName(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  return PushText(s, car ? RRace::World().DriverName(car) : nullptr);
}

bool FnId(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  return PushInt(s, car ? car->objectID : -1);
}

bool FnBodyId(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  return PushInt(s, car && car->body ? car->body->GetID() : -1);
}

bool FnAlive(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  return PushBool(s, car != nullptr);
}

// ---- body models and movables

bool FnGenericModel(QScriptStack *s, void *c) {
  RCar *car;
  int32_t i;
  if (!PopCar(s, c, car) || !PopInt(s, i)) return false;
  RGenericModel *m =
      car && car->body && i >= 0 && i < RBody::MAX_GENERIC ? car->body->genericModel[i] : nullptr;
  if (m && !m->IsLoaded()) m = nullptr;
  return PushHandle(s, c, RSCRIPT_RCARMODEL, m, car);
}

bool PopModelVector(QScriptStack *s, void *c, RGenericModel *&m, float *v) {
  return PopFloats(s, v, 3) && PopHandle(s, c, RSCRIPT_RCARMODEL, m);
}

bool FnModelPosition(QScriptStack *s, void *c) {
  RGenericModel *m;
  float v[3];
  if (!PopModelVector(s, c, m, v)) return false;
  if (m)
    for (int k = 0; k < 3; k++) m->placement.m[12 + k] = v[k];
  return true;
}

bool FnModelRotation(QScriptStack *s, void *c) {
  RGenericModel *m;
  float v[3];
  if (!PopModelVector(s, c, m, v)) return false;
  if (!m) return true;
  const float at[3] = {m->placement.m[12], m->placement.m[13], m->placement.m[14]};
  m->placement.FromEuler(v[0], v[1], v[2]);
  for (int k = 0; k < 3; k++) m->placement.m[12 + k] = at[k];
  return true;
}

bool FnModelScripted(QScriptStack *s, void *c) {
  RGenericModel *m;
  int32_t on;
  if (!PopInt(s, on) || !PopHandle(s, c, RSCRIPT_RCARMODEL, m)) return false;
  if (m) {
    if (on)
      m->genericFlags |= RGenericModel::SCRIPT_PLACED;
    else
      m->genericFlags &= ~int(RGenericModel::SCRIPT_PLACED);
  }
  return true;
}

bool FnMovable(QScriptStack *s, void *c) {
  RCar *car;
  int32_t i;
  if (!PopCarInt(s, c, car, i)) return false;
  RAnimated *m = nullptr;
  if (car && car->body && i >= 0 && i < car->body->movableCount)
    m = dynamic_cast<RAnimated *>(car->body->movable[i]);
  return PushHandle(s, c, RSCRIPT_RMOVABLE, m, car);
}

const RScriptCallbackRow CAR_CALLBACKS[] = {
    {1001, &FnLocalCar},
    {1002, &FnCarCount},
    {1003, &FnCarByIndex},
    {1004, &FnScriptOwnerCar},
    {1005, &FnFocusCar},
    {1051, &BodyVector<&PRigidBody::position>},
    {1052, &FnRot},
    {1053, &BodyVector<&PRigidBody::velocity>},
    {1054, &BodyVector<&PRigidBody::omega>},
    {1055, &CarFloat<&Rpm>},
    {1056, &CarFloat<&Tacho>},
    {1057, &CarInt<&Gear>},
    {1058, &CarInt<&TcEnabled>},
    {1059, &CarInt<&AslEnabled>},
    {1060, &CarInt<&AbsEnabled>},
    {1061, &FnSetTc},
    {1062, &FnSetCarFlag<RCAR_ASL>},
    {1063, &FnSetCarFlag<RCAR_ABS>},
    {1064, &CarInt<&TcActive>},
    {1065, &CarInt<&AslActive>},
    {1066, &CarInt<&AbsActive>},
    {1067, &CarFloat<&Throttle>},
    {1068, &FnSetThrottle},
    {1069, &CarFloat<&Brake>},
    {1070, &FnSetBrake},
    {1071, &CarFloat<&Clutch>},
    {1072, &CarFloat<&SteerAngle>},
    {1073, &CarFloat<&SteerLock>},
    {1074, &FnGenericModel},
    {1075, &FnModelPosition},
    {1076, &FnModelRotation},
    {1077, &FnModelScripted},
    {1078, &FnDriverName},
    {1079, &CarInt<&BestLap>},
    {1080, &FnId},
    {1081, &FnCarById},
    {1082, &FnBodyId},
    {1083, &CarFloat<&TorqueFactor, 1>},
    {1084, &FnSetTorqueFactor},
    {1085, &FnSetGear},
    {1086, &CarInt<&Movables>},
    {1087, &FnMovable},
    {1201, &CarFloat<&SteerAngle>},
    {1202, &CarFloat<&EngineTorque>},
    {1203, &FnGForce},
    {1204, &CarInt<&Ai>},
    {1205, &FnSetAi},
    {1206, &FnAlive},
    {1207, &FnSize},
};

} // namespace rsfn::car

const RScriptCallbackRow *vkCarScriptCallbacks(int *count) {
  *count = int(sizeof rsfn::car::CAR_CALLBACKS / sizeof rsfn::car::CAR_CALLBACKS[0]);
  return rsfn::car::CAR_CALLBACKS;
}
