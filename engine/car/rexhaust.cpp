/*
 * Gives an exhaust outlet its flame and smoke particle systems and spawns the flames. The
 * constructor gets both from the particle service, Update emits flames at the outlet's place in
 * the world, moving with the body, and RemoveSystems gives both back and nulls them, after which
 * Update does nothing.
 */
#include "engine/car/rexhaust.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "world/nodes/worldparticleemitter.h"

#include <string>

RExhaust::RExhaust(int index_, const DVector3 &pos_, const DVector3 &normal_, RCar *car_)
    : index(index_), pos(pos_), normal(normal_), car(car_) {
  const std::string carName = car->carName.GetCString();
  const std::string type = car->backfireType.GetCString();
  const std::string number = std::to_string(index);
  std::string name = carName + "_backfiresystem for exhaust" + number + ": '" + type + "'";
  backfire = RCTX->AddParticleSystem(type.c_str(), name.c_str());
  // An effect type the service cannot supply falls back to the plain backfire.
  if (!backfire) {
    name = carName + "_backfiresystem for exhaust" + number + ": 'backfire'";
    backfire = RCTX->AddParticleSystem("backfire", name.c_str());
  }
  name = carName + "smoke_exhaust nr: " + number;
  smoke = RCTX->AddParticleSystem("smoke_exhaust", name.c_str());
}

void RExhaust::RemoveSystems() {
  RCTX->RemoveParticleSystem(backfire);
  RCTX->RemoveParticleSystem(smoke);
  backfire = smoke = nullptr;
}

void RExhaust::Update() {
  if (!backfire) return;
  const int now = RSimNow();
  if (lastTime == 0) lastTime = now;
  elapsed += now - lastTime;
  if (paused) {
    if (elapsed <= car->backfireTimeout) return;
    paused = false;
    elapsed = 0;
  } else if (elapsed > car->backfireTime) {
    elapsed = 0;
    paused = true;
    return;
  }
  RBody *body = car->body;
  DVector3 world = pos, velocity;
  if (body) {
    world = body->ConvertBodyToWorldPos(pos);
    velocity = body->velocity;
    backfire->orientation.SetIdentity();
    // The body's 3x3 matrix goes into the 4x4 one with rows and columns exchanged: element 1 lands
    // in element 4. The fourth row and column stay identity.
    for (int row = 0; row < 3; row++)
      for (int col = 0; col < 3; col++)
        backfire->orientation.m[4 * col + row] = body->rotation.m[3 * row + col];
  }
  backfire->Spawn(world, nullptr, &velocity, -1);
  lastTime = now;
}
