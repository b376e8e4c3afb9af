/*
 * Turns impact loads into a chassis damage value from 0 to 1 and runs the engine penalty that high
 * damage sets off. RCarDamage::Load replaces the one element and fills it from the
 * "damage.chassis" keys; from then on each Update either fades the damage or counts a running
 * penalty down. The methods here change the damage through SetDamage, which clamps it. They share
 * engineCountdown: while it is above 0, AddDamage ignores impacts and Update cannot start a second
 * penalty.
 */
#include "engine/car/rcardamage.h"

#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rphysmatmgr.h"
#include "engine/core/rcontext.h"
#include "vaska/params/psystem.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

namespace {

// The mass an impact with the track or another body without a rigid body counts with.
constexpr float STATIC_BODY_MASS = 10000;

float Key(QInfo *info, const char *name, const char *key, float def) {
  char path[128];
  snprintf(path, sizeof path, "damage.%s.%s", name, key);
  return info->GetFloat(path, def);
}

float Clamp01(float x) { return x < 0 ? 0 : x > 1 ? 1 : x; }

} // namespace

RCarDamageElement::RCarDamageElement(RCar *car_, int index_) : index(index_), car(car_) {
  char name[32];
  snprintf(name, sizeof name, "damage%d", index);
  params = new PSystem(name, car ? car->params : nullptr, nullptr, this);
  // The parameter system gets the addresses of this object's fields, so it must not outlive the
  // element; the destructor deletes it.
  params->AddParameterFloat(PSystem::STATIC_TEXTS, "initial", "", &initial);
  params->AddSignalFloat(PSystem::STATIC_TEXTS, "damage", "", &damage);
}

RCarDamageElement::~RCarDamageElement() { delete params; }

void RCarDamageElement::SetDamage(float x) { damage = Clamp01(x); }

void RCarDamageElement::LoadCommon(QInfo *info, const char *name) {
  initial = Key(info, name, "damage", 0);
  SetDamage(initial);
  fade = -Key(info, name, "fade", 0);
}

const char *RCarDamageElement::GetTypeName(int type) {
  return type == CHASSIS ? "chassis" : "<unknown_damage_type>";
}

RCarDamageChassis::RCarDamageChassis(RCar *car_, int index_) : RCarDamageElement(car_, index_) {
  params->AddParameterFloat(PSystem::STATIC_TEXTS, "force_factor", "", &forceFactor);
  params->AddParameterFloat(PSystem::STATIC_TEXTS, "speed_factor", "", &speedFactor);
}

void RCarDamageChassis::Load(QInfo *info, const char *name) {
  speedFactor = Key(info, name, "speed_factor", 0);
  forceFactor = Key(info, name, "force_factor", 0);
  damageFactor = Key(info, name, "damage_factor", 0);
  engineFactor = Key(info, name, "damage_engine_factor", 0.2f);
  engineFrom = Key(info, name, "damage_engine_from", 1.0f);
  engineTo = Key(info, name, "damage_engine_to", 0.5f);
  char path[128];
  snprintf(path, sizeof path, "damage.%s.damage_engine_time", name);
  engineTime = info->GetInt(path, 5000);
}

void RCarDamageChassis::Reset() {
  engineCountdown = 0;
  SetDamage(initial);
}

void RCarDamageChassis::AddDamage(float x) {
  // The engine damage phase ignores impacts.
  if (engineCountdown == 0) SetDamage(damage + x);
}

void RCarDamageChassis::SetEngineDamageFactor(float f) {
  if (car && car->engine) car->engine->damageFactor = f;
}

// With the default keys, damage reaching 1.0 sets the engine factor to 0.2, drops the damage to
// 0.5 and counts 5000 updates before the factor returns to 1. An engineFactor of 1 or more turns
// the trigger off.
void RCarDamageChassis::Update() {
  if (engineCountdown > 0) {
    if (--engineCountdown == 0) SetEngineDamageFactor(1);
    SetDamage(damage + fade);
  } else if (engineFrom <= damage && engineFactor < 1) {
    RCTX->ConsolePrint("Engine damage trigger!\n");
    engineCountdown = engineTime;
    SetEngineDamageFactor(engineFactor);
    SetDamage(engineTo);
  } else {
    SetDamage(damage + fade);
  }
}

// Gives the share of the penalty still to run, falling from 1 to 0: 1250 updates left of 5000 give
// 0.25. The test avoids a division by zero.
float RCarDamageChassis::GetEngineDamageProgress() const {
  return engineTime > 0 ? float(engineCountdown) / float(engineTime) : 0;
}

// The speed part grows with the other body's mass. At normalSpeed 5 and speedFactor 0.0001, a body
// of mass 1000 gives 0.5, while the static mass of 10000 gives 5, clamped to 1.
float RCarDamageChassis::GetContactDamage(int side, const RPhysMatContact *contact) const {
  const PRigidBody *other = side == 0 ? contact->body1 : contact->body0;
  const float m = other ? other->mass : STATIC_BODY_MASS;
  const float d = contact->normalSpeed * speedFactor * m + contact->forceMagnitude * forceFactor;
  return Clamp01(d);
}

void RCarDamage::Load(QInfo *info, RCar *car) {
  // The old element goes first, so two parameter systems named "damage0" never stand side by side
  // under the car.
  DeleteElement();
  element = new RCarDamageChassis(car, 0);
  element->LoadCommon(info, "chassis");
  element->Load(info, "chassis");
}

void RCarDamage::Reset() {
  if (element) element->Reset();
}

void RCarDamage::Update() {
  if (element) element->Update();
}

void RCarDamage::DeleteElement() {
  delete element;
  element = nullptr;
}
