/*
 * Sets up the single Newton world with fixed solver and material settings, steps it, and counts
 * contacts of the default material pair. The constructor publishes the object in single_, because
 * the contact callback is a free function that finds it through GetWorld. A substitute version
 * query must be set before construction, which is when it is called.
 */
#include "vaska/rigid/pnewtonworld.h"

#include "platform/newton/newton.h"
#include "vendax/core/log.h"

PNewtonWorld *PNewtonWorld::single_ = nullptr;

namespace {

PNewtonWorld::VersionQuery versionQuery = NewtonWorldGetVersion;

void CountContacts(NewtonJoint *, float, int) {
  if (PNewtonWorld *world = PNewtonWorld::GetWorld()) world->AddContact();
}

// The text is passed as an argument, not as the format, so percent signs in it are printed as they
// are.
void LayerMessage(const char *text) { qwarn("%s", text); }

} // namespace

void PNewtonWorld::SetVersionQuery(VersionQuery query) {
  versionQuery = query ? query : NewtonWorldGetVersion;
}

PNewtonWorld::PNewtonWorld(int architecture) {
  if (single_) qfatal("Can't create more than 1 PNewtonWorld");
  single_ = this;
  contacts_ = 0;
  int version = versionQuery();
  if (version != PNEWTON_VERSION)
    qfatal("newton.dll version mismatch - EXE uses %d, DLL says it is %d", PNEWTON_VERSION,
           version);
  NewtonSetMessageHook(LayerMessage);
  world_ = NewtonCreate();
  NewtonSetPlatformArchitecture(world_, architecture);
  NewtonSetSolverModel(world_, 1);
  NewtonSetFrictionModel(world_, 1);
  NewtonSetThreadsCount(world_, 1);
  NewtonSetMultiThreadSolverOnSingleIsland(world_, 0);
  int id = NewtonMaterialGetDefaultGroupID(world_);
  NewtonMaterialSetDefaultSoftness(world_, id, id, 0.05f);
  NewtonMaterialSetDefaultElasticity(world_, id, id, 0.1f);
  NewtonMaterialSetDefaultCollidable(world_, id, id, 1);
  NewtonMaterialSetDefaultFriction(world_, id, id, 1.0f, 0.5f);
  NewtonMaterialSetCollisionCallback(world_, id, id, this, nullptr, CountContacts);
}

PNewtonWorld::~PNewtonWorld() {
  if (world_) {
    NewtonDestroy(world_);
    world_ = nullptr;
    // Clearing the pointer allows another world to be constructed later.
    single_ = nullptr;
  }
}

void PNewtonWorld::Update(float dt) {
  // The count is reset before the step because the callback raises it while NewtonUpdate runs.
  contacts_ = 0;
  NewtonUpdate(world_, dt);
}

void PNewtonWorld::SetWorldSize(const DVector3 &min, const DVector3 &max) {
  const float lo[3] = {min.x, min.y, min.z}, hi[3] = {max.x, max.y, max.z};
  NewtonSetWorldSize(world_, lo, hi);
}

void PNewtonWorld::DisableDefaultCollision() {
  int id = NewtonMaterialGetDefaultGroupID(world_);
  NewtonMaterialSetDefaultCollidable(world_, id, id, 0);
}
