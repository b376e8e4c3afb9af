// Where the car meets its drive line.
#include "engine/car/rcar.h"

#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rwheel.h"
#include "vendax/core/log.h"

float RCar::GetEngineMass() const { return engine ? engine->mass : 0; }

void RCar::SetMaxTorqueFactor(float f) {
  if (engine) engine->maxTorqueFactor = f;
}

void RCar::UpdateDriveLine() {
  if (!driveLine) return;
  driveLine->CalcCumulativeRatios();
  driveLine->CalcEffectiveInertias();
  driveLine->CalcPostClutchInertia();
}

// Divides the gearbox speed by the first child's cumulative ratio and multiplies by a wheel
// radius: 100 / 4 * 0.3 = 7.5. The result follows the drive line, not the body's motion over the
// ground.
float RCar::GetTachoVelocity() const {
  // Without a differential the gearbox drives nothing: the speedometer reads 0.
  if (!gearbox || !gearbox->child[0]) return 0;
  const RWheel *w = wheelCount >= 3 ? wheel[2] : wheel[0];
  if (!w) return 0;
  return gearbox->rotationV / gearbox->child[0]->cumulativeRatio * w->radius;
}

// Wheels and engine must already be in place, because their pointers are copied here. A bad wheel
// index falls back to wheel 0; a differential beyond the maximum is neither stored nor linked.
void RCar::AddDifferential(RDifferential *d) {
  if (diffCount == MAX_DIFFERENTIALS) {
    qwarn("RCar::AddDifferential(); maximum (%d) exceeded", int(MAX_DIFFERENTIALS));
    return;
  }
  diff[diffCount] = d;
  for (int o = 0; o < 2; o++) {
    int i = d->output[o];
    if (i < 0 || i >= wheelCount) {
      qwarn("Differential bad wheel index (%d, max %d)", i, wheelCount);
      i = 0;
    }
    d->wheel[o] = wheel[i];
    wheel[i]->differential = d;
    wheel[i]->differentialSide = o;
  }
  d->engine = engine;
  diffCount++;
}

// Builds the tree engine, gearbox, first differential, wheels. Call it after the last
// AddDifferential, since it reads diffCount, and with driveLine, engine and gearbox set, since
// none is checked.
void RCar::LinkDriveLine() {
  driveLine->SetRoot(engine);
  engine->AddChild(gearbox);
  driveLine->gearbox = gearbox;
  driveLine->differentials = diffCount;
  if (diffCount > 0) {
    gearbox->AddChild(diff[0]);
    for (int i = 0; i < diffCount; i++) {
      diff[i]->AddChild(diff[i]->wheel[0]);
      diff[i]->AddChild(diff[i]->wheel[1]);
    }
  }
  driveLine->CalcPreClutchInertia();
}
