// The multiview object (made by the application, owned here) and the
// auto-join link: made at Init after the network, answered by the
// manager's scene, race and camera, run once a frame and taken down at
// teardown.
#include "engine/manager/rmanager.h"
#include "engine/manager/rmanagerviews.h"

#include "engine/car/rcar.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include <cstring>
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/renv.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/network/rautojoin.h"
#include "engine/network/rmessage.h"
#include "engine/network/rmultiview.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/race/rrace.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "engine/car/rbody.h"
#include "world/nodes/worldforegroundnode.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"
#include "vaska/toolkit/pthunder.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

namespace {

// Both links report this state, the multiview through its host and the auto-join through its
// function table. Without a manager it reads as 0, so a call before startup or after teardown is
// harmless.
int MvGameState() { return RMGR ? RMGR->sessionState : 0; }

void MvClientStatus() {
  RNetwork *net = RMGR ? RMGR->network : nullptr;
  if (!net || !net->IsClient()) return;
  // Grab and release form a pair around the send. The role check comes first so that no path
  // leaves the message grabbed, and a return added between the two would break that.
  net->GrabGlobalMessage()->OutClientStatus();
  net->ReleaseGlobalMessage();
}

void CopyVector(const DVector3 &v, float *out) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

DViewport *FirstViewport(RManager *m) {
  // Null covers a missing scene, a missing camera manager and an empty viewport list alike, so
  // callers need just one test.
  DCameraManager *cameras = m->worldScene ? m->worldScene->GetCameraManager() : nullptr;
  return cameras && !cameras->viewports.empty() ? cameras->viewports[0] : nullptr;
}

// The camera of the world scene's first frameport, as the frame paints
// it; a default one without.
const DCamera &ViewCamera(RManager *m) {
  // Static because the function returns a reference, and a plain local would be gone by the time
  // the caller read it.
  static const DCamera NO_VIEW;
  DViewport *view = FirstViewport(m);
  DDirector *director = view ? view->director : nullptr;
  return director && director->curCamera ? *director->curCamera : NO_VIEW;
}

// Fills the snapshot that MvApplyWorld unpacks on the other side, so both must agree on layout,
// such as angles holding yaw, pitch, roll in that order. Without a manager the state is left as it
// came in.
void MvCaptureWorld(RMultiviewState *s) {
  RManager *m = RMGR;
  if (!m) return;
  {
    const DCamera *cam = &ViewCamera(m);
    CopyVector(cam->from, s->eye);
    CopyVector(cam->to, s->lookAt);
    CopyVector(cam->up, s->up);
    s->fov = cam->fov;
    // The method travels as one byte, so its number must stay within 0 to 255 to arrive unchanged.
    s->cameraMethod = uint8_t(cam->method);
    s->angles[0] = cam->yaw, s->angles[1] = cam->pitch, s->angles[2] = cam->roll;
    s->projectDown = cam->y0, s->projectUp = cam->y1;
  }
  s->timeOfDay = m->sun ? m->sun->GetTimeOfDay() : 0;
  // A missing environment reports 1, not the 0 used for the other absent objects. The receiver
  // writes this value straight into its own environment.
  s->exposure = m->worldScene && m->worldScene->GetEnvironment()
                    ? m->worldScene->GetEnvironment()->exposure
                    : 1;
  RScene *scene = m->scene;
  s->focusIndex = scene && scene->GetFocusCar() ? uint8_t(scene->GetFocusCar()->index) : 0;
  // Both the car and its recording are needed to make a key. The ghost interval, key and flags are
  // written only when this is true, so a reader must test hasGhost before using them.
  s->hasGhost = scene && scene->ghostCar && scene->playbackGhost;
  if (s->hasGhost) {
    s->ghostKeyInterval = scene->playbackGhost->GetKeyInterval();
    scene->playbackGhost->MakeKey(scene->ghostCar, s->ghostKey);
    s->ghostFlags = scene->playbackGhost->IsEnabled() ? 1 : 0;
  }
  PThunder *thunder = m->GetEnvironment() ? m->GetEnvironment()->GetThunderGenerator() : nullptr;
  s->flash = thunder ? thunder->GetFlashIntensity() : 0;
  s->fadeAlpha = m->foregroundNode ? m->foregroundNode->GetAlpha() : 0;
  s->raceState = m->race ? m->race->GetState() : 0;
  s->allClientsReady = m->race && m->race->AreAllClientsReady();
}

// Each target is tested separately, so a partly built world takes whatever it has a place for. The
// flash, race state, readiness and the ghost's interval and flags are not applied here.
void MvApplyWorld(const RMultiviewState &s) {
  RManager *m = RMGR;
  if (!m) return;
  // This writes the manager's own camera, while MvCaptureWorld reads the one the first viewport's
  // director is using.
  if (DCamera *cam = m->camera) {
    cam->from = DVector3(s.eye[0], s.eye[1], s.eye[2]);
    cam->to = DVector3(s.lookAt[0], s.lookAt[1], s.lookAt[2]);
    cam->up = DVector3(s.up[0], s.up[1], s.up[2]);
    cam->fov = s.fov;
    cam->method = s.cameraMethod;
    cam->yaw = s.angles[0], cam->pitch = s.angles[1], cam->roll = s.angles[2];
    cam->y0 = s.projectDown, cam->y1 = s.projectUp;
  }
  // The state carries a time of day on each call, but the local sun follows it only when USE_TOD
  // is set.
  if (m->sun && m->multiview && (m->multiview->GetFlags() & RMultiview::USE_TOD))
    m->sun->SetTimeOfDay(s.timeOfDay, false);
  if (m->worldScene && m->worldScene->GetEnvironment())
    m->worldScene->GetEnvironment()->exposure = s.exposure;
  if (m->foregroundNode) m->foregroundNode->SetAlpha(s.fadeAlpha);
  RScene *scene = m->scene;
  // The index comes from the other machine and may run past the local cars. With three cars here,
  // index 2 is accepted, while index 3 leaves the current focus alone.
  if (scene && s.focusIndex < scene->GetCarCount()) scene->SetFocusCar(scene->GetCar(s.focusIndex));
  if (scene && s.hasGhost && scene->ghostCar && scene->playbackGhost)
    scene->playbackGhost->ApplyKey(s.ghostKey, scene->ghostCar);
}

const char *MvDriverName(RCar *car) {
  // The cast is unchecked, so a car's ownerRecord must be either null or an RDriverProfile.
  const auto *profile = car ? static_cast<const RDriverProfile *>(car->ownerRecord) : nullptr;
  return profile ? profile->name.GetCString() : nullptr;
}

RCar *MvGhostCar() { return RMGR && RMGR->scene ? RMGR->scene->ghostCar : nullptr; }

// A slave loads the master's car and places it on the master's grid slot;
// its own steps never move it away from the stream.
RCar *MvAddCar(int slot, bool ghost, const char *carDir, int objectID, const char *) {
  if (!RMGR || !RMGR->scene) return nullptr;
  // A full scene takes no more: said before a car loads for nothing.
  if (!ghost && RMGR->scene->GetCarCount() >= RScene::MAX_CARS) {
    qwarn("RMultiview: no room in the scene for the master's car '%s'", carDir);
    return nullptr;
  }
  // A ghost goes through the scene's own maker and returns early: it skips the room check above,
  // is not marked as a network car here and gets no grid slot.
  if (ghost) {
    RCar *g = RMGR->scene->MakeGhostCar(carDir);
    if (g) g->objectID = objectID;
    return g;
  }
  RCar *car = new RCar(carDir, 0);
  // Dents are sent with a car's objectID, so the local copy has to carry the master's number, not
  // one of its own.
  car->objectID = objectID;
  if (!car->Load()) {
    qwarn("RMultiview: can't load car '%s' of the master", carDir);
    delete car;
    return nullptr;
  }
  car->SetNetworkCar(true);
  // Ownership passes here. A car that failed to load is still ours to delete, but after a refusal
  // the pointer is already dead, so it must be neither used nor deleted again.
  if (!RCTX->AddCarToScene(car)) return nullptr; // refused, and deleted
  RCTX->SetGridSlot(slot, car->index, objectID);
  return car;
}

void MvRemoveCar(RCar *car) { RCTX->RemoveCarFromScene(car); }

// These are the same three actions that UpdateLinks runs for the auto-join words START, BREAK and
// QUIT. An unknown type does nothing.
void MvCommand(int type) {
  if (!RMGR) return;
  if (type == RMV_START)
    RMGR->StartRaceEvent();
  else if (type == RMV_BREAK)
    RMGR->BreakGame();
  else if (type == RMV_QUIT)
    vkExecCommand("exit");
}

// A slave's settings already hold the master's race settings when this is
// called; its race reads them at the next session the master starts, so a
// change needs nothing more here.
void MvRaceSettingsKept() {}

// A slave shows the master's particles and dents as its own.
void MvParticle(const char *emitter, const float *position, const float *v1, const float *v2,
                int count) {
  WorldParticleEmitter *system = RCTX->FindParticleSystem(emitter);
  if (!system) return;
  const DVector3 p(position[0], position[1], position[2]);
  DVector3 a, b;
  if (v1) a = DVector3(v1[0], v1[1], v1[2]);
  if (v2) b = DVector3(v2[0], v2[1], v2[2]);
  // An absent vector is passed on as null, not as zeros, so the emitter can tell "not given" from
  // a real zero vector.
  system->Spawn(p, v1 ? &a : nullptr, v2 ? &b : nullptr, count);
}

void MvCarTexDamage(RCar *car, float amount, const float *point, const float *direction) {
  if (!car || !car->body) return;
  // Held until the function returns, so the texture change cannot overlap a physics step.
  RStepLock lock;
  car->body->DamageTexture(amount, DVector3(point[0], point[1], point[2]),
                           DVector3(direction[0], direction[1], direction[2]));
}

// Holds no state: apart from RunScript, each override forwards to a function above, which looks up
// the current manager or context itself. One instance can therefore outlast any number of
// managers.
class ManagerMultiviewHost final : public RMultiviewHost {
public:
  int GameState() override { return MvGameState(); }
  void ClientStatus() override { MvClientStatus(); }
  void CaptureWorld(RMultiviewState *state) override { MvCaptureWorld(state); }
  void ApplyWorld(const RMultiviewState &state) override { MvApplyWorld(state); }
  const char *DriverName(RCar *car) override { return MvDriverName(car); }
  RCar *GhostCar() override { return MvGhostCar(); }
  RCar *AddCar(int slot, bool ghost, const char *carDir, int objectID,
               const char *driver) override {
    return MvAddCar(slot, ghost, carDir, objectID, driver);
  }
  void RemoveCar(RCar *car) override { MvRemoveCar(car); }
  void Command(int type) override { MvCommand(type); }
  // The master's lines are a peer's: only the remote-safe commands run.
  void RunScript(const char *line) override { vkExecRemoteCommand(line); }
  void RaceSettings() override { MvRaceSettingsKept(); }
  void Particle(const char *emitter, const float *position, const float *vector1,
                const float *vector2, int count) override {
    MvParticle(emitter, position, vector1, vector2, count);
  }
  void CarTexDamage(RCar *car, float amount, const float *point, const float *direction) override {
    MvCarTexDamage(car, amount, point, direction);
  }
};
ManagerMultiviewHost multiviewHost;

const RAutoJoinHost AUTOJOIN_HOST = {.gameState = &MvGameState};

} // namespace

// A master collects the emissions and dents (perhaps from the physics
// thread, under the step lock the multiview frame also takes) only while
// slaves are connected.
void vkSendParticleToSlaves(WorldParticleEmitter *system, const DVector3 &position,
                            const DVector3 *color, const DVector3 *velocity, int count) {
  RMultiview *mv = RMGR ? RMGR->multiview : nullptr;
  if (!mv || !mv->IsMaster() || mv->GetSlaveCount() == 0 || !system) return;
  const float p[3] = {position.x, position.y, position.z};
  // Either array stays unset when its vector is missing. That is harmless only because null is
  // then passed in its place, so keep the two tests matched.
  float a[3], b[3];
  if (color) a[0] = color->x, a[1] = color->y, a[2] = color->z;
  if (velocity) b[0] = velocity->x, b[1] = velocity->y, b[2] = velocity->z;
  mv->AddParticle(system->GetName(), p, color ? a : nullptr, velocity ? b : nullptr, count);
}

void vkSendCarTexDamageToSlaves(RCar *car, float damage, const DVector3 &origin,
                                const DVector3 &direction) {
  RMultiview *mv = RMGR ? RMGR->multiview : nullptr;
  if (!mv || !mv->IsMaster() || mv->GetSlaveCount() == 0 || !car) return;
  const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {direction.x, direction.y, direction.z};
  // The car goes out as its objectID, since a pointer means nothing on another machine.
  mv->AddCarTexDamage(car->objectID, damage, o, d);
}

void RManager::CreateLinks() {
  // Installed before the multiview is created or connected, so that its calls into the manager
  // find a host from the start.
  vkSetMultiviewHost(&multiviewHost);
  // The application may have made no multiview, in which case only the auto-join link is set up.
  if (multiview) {
    multiview->SetSettings(info);
    multiview->CreateSystem(parameterRoot);
    multiview->Create();
    RCTX->multiviewSlave = multiview->IsSlave();
    if (multiview->IsSlave()) {
      multiview->Connect();
      // The slave's frame shows the master's camera whatever its own
      // camera mode (the scene keeps this director on the view).
      if (DViewport *view = FirstViewport(this)) view->SetDirector(multiview->GetViewDirector());
    }
  }
  autoJoin = new RAutoJoin(info);
  autoJoin->SetHost(&AUTOJOIN_HOST);
  autoJoin->Create();
  RCTX->autoJoinSlave = autoJoin->IsSlave();
  if (autoJoin->IsSlave()) autoJoin->Connect();
}

void RManager::UpdateLinks() {
  if (multiview) {
    multiview->Update();
    multiview->UpdateView(renderAspect * pixelAspect);
  }
  if (!autoJoin) return;
  if (autoJoin->IsMaster()) autoJoin->HandleServer();
  qstring command;
  // The cap bounds the work of one frame when many messages are waiting, and the loop ends early
  // once HandleInput has none to give. The role is tested again on each pass because a command
  // just run may have changed things.
  for (int n = 0; n < RAutoJoin::MAX_MESSAGES_PER_FRAME; n++) {
    if (!autoJoin->IsSlave() || !autoJoin->HandleInput(command)) break;
    // strcmp must not be given null. An empty command matches none of the words and is skipped,
    // though it still uses up one pass.
    const char *c = command.GetCString() ? command.GetCString() : "";
    // The settings sit in the message just handled, so they are read before the next HandleInput
    // call.
    if (strcmp(c, "SET_RACE") == 0)
      autoJoin->ReadRaceSettings(autoJoin->GetLastMessage());
    else if (strcmp(c, "START") == 0)
      StartRaceEvent();
    else if (strcmp(c, "BREAK") == 0)
      BreakGame();
    else if (strcmp(c, "QUIT") == 0)
      vkExecCommand("exit");
  }
}

// Can be called repeatedly: deleting null does nothing, and the log line appears only when there
// was a link to delete.
void RManager::DeleteAutoJoin() {
  if (autoJoin) qmsg("- Delete autojoin\n");
  delete autoJoin;
  autoJoin = nullptr;
  RCTX->autoJoinSlave = false;
}

void RManager::DestroyLinks() {
  DeleteAutoJoin();
  if (multiview) {
    DViewport *view = FirstViewport(this);
    // The director came from the multiview, so the view lets go of it before the multiview is
    // destroyed and cannot be left pointing at it. A different director on the view is kept.
    if (view && multiview->IsSlave() && view->director == multiview->GetViewDirector())
      view->SetDirector(nullptr);
    multiview->DestroySystem();
    delete multiview;
    multiview = nullptr;
  }
  RCTX->multiviewSlave = false;
  // Removed last, so that anything the multiview asks for during its own teardown still reaches
  // the host.
  vkSetMultiviewHost(nullptr);
}

bool RManager::HasAutoJoinClients() const { return autoJoin && autoJoin->GetClientCount() > 0; }
