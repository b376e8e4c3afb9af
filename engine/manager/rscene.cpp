// The scene's construction, its car table and the focus. Cars enter and
// leave on the main thread, under the step lock so that a step on the
// "Physics" thread never sees a half-changed table or a car being deleted;
// the table stays packed so the step walks positions 0..count-1 without a
// search.
#include "engine/manager/rscene.h"

#include "engine/car/raudioset.h"
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rmodel.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "engine/manager/reditorutilities.h"
#include "engine/manager/rmanager.h"
#include "engine/network/rlog.h"
#include "engine/track/replay/rghost.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worldscene.h"

namespace {

QInfo *MainSettings() { return RCTX->info; }

int ReadInt(const char *key, int def) {
  QInfo *info = MainSettings();
  return info ? info->GetInt(key, def) : def;
}

// The radius of the car body's model box; 1 m for a car without a model.
float BodyRadius(RCar *car) {
  if (car->body && car->body->modelBody && car->body->modelBody->geode) {
    DBox box;
    car->body->modelBody->geode->GetBoundingBox(box);
    return box.GetRadius();
  }
  vkWarning("RScene:AddCar(); new car doesn't have body model");
  return 1.0f;
}

// The surface sets follow the car that fed them last, and play on from it
// in every frame: never from a car that is gone.
void ForgetCarInSurfaceSounds(const RCar *car) {
  for (RAudioset *s : RCTX->surfaceSounds)
    if (s && s->car == car) s->car = nullptr;
}

} // namespace

RScene::RScene(RManager &manager) : manager_(manager) {
  effectsInterval = ReadInt("fx.interval", 100);
  replayInterval = ReadInt("replay.interval", 100);
  if (ReadInt("camera.focus_front_car", 0)) options |= FOCUS_FRONT_CAR;
  if (RCTX->parameterRoot) {
    params = new PSystem("scene", RCTX->parameterRoot);
    params->AddSignalInt("render_delta_time", "", &renderDeltaTime);
    params->AddSignalInt("last_render_time", "", &lastRenderTime);
  }
  CreateCameras();
  Reset();
  LoadGlobalViews();
}

void RScene::LoadGlobalViews() {
  delete globalViews;
  globalViews = new RViews(nullptr);
  QInfo info("data/gui/globalviews.ini");
  globalViews->Load(&info);
}

RScene::~RScene() {
  ClearCars();
  delete playbackGhost;
  delete recordGhost;
  delete bestOfHeatGhost;
  playbackGhost = recordGhost = bestOfHeatGhost = nullptr;
  delete editDirector;
  delete editRail;
  delete editCamera;
  DestroyCameras();
  delete editorUtilities;
  editorUtilities = nullptr;
  delete globalViews;
  globalViews = nullptr;
  delete params;
  params = nullptr;
}

void RScene::Reset() {
  ClearCars();
  ResetLapStartFuel();
  camIndex = 0;
  focusCar = nullptr;
  SetCamMode(4, -1, 0);
  focusCar = nullptr;
}

void RScene::ClearCars() {
  RStepLock lock;
  // Emptied before the cars go: a car's teardown may ask the scene about
  // its cars.
  RCar *gone[MAX_CARS];
  const int n = carCount;
  for (int i = 0; i < n; i++) {
    gone[i] = cars[i];
    cars[i] = nullptr;
  }
  carCount = 0;
  paceCar = nullptr;
  focusCar = nullptr;
  for (int i = 0; i < n; i++) {
    ForgetCarInSurfaceSounds(gone[i]);
    delete gone[i];
  }
  RCar *ghost = ghostCar;
  ghostCar = nullptr;
  ForgetCarInSurfaceSounds(ghost);
  delete ghost;
}

static_assert(int(RScene::MAX_CARS) == int(RSceneView::MAX_CARS),
              "the parts below count on the scene's size");

bool RScene::AddCar(RCar *car, int flags) {
  if (!car) return false;
  if (carCount >= MAX_CARS) {
    vkWarning("Too many cars in scene already");
    return false;
  }
  RStepLock lock;
  const int index = carCount;
  cars[index] = car;
  car->index = index;
  carRadius[index] = BodyRadius(car);
  int localCars = 0;
  for (int i = 0; i < index; i++)
    if (!cars[i]->IsNetworkCar()) localCars++;
  // Counted in now: the focus rules below ask the scene about its cars.
  carCount = index + 1;
  if (!(flags & ADD_KEEP_FOCUS)) {
    bool take;
    if (index == 0) {
      SelectCamera(ReadInt("camera.initial_car_camera", 0));
      SetFocusCar(car);
      if (ReadInt("multiplayer.audience", 0))
        SetCamMode(ReadInt("multiplayer.audience_camera_mode", 1), -1, 0);
      take = false;
    } else if (car->IsAI()) {
      take = localCars == 0 || ReadInt("ai.focus", 0) != 0;
    } else if (car->IsNetworkCar()) {
      take = ReadInt("camera.focus_network_car", 0) != 0;
    } else {
      take = true;
    }
    if (take) {
      SelectCamera(0);
      SetFocusCar(car);
    }
  }
  return true;
}

bool RScene::RemoveCar(RCar *car) {
  RCTX->ConsolePrint("Remove car\n");
  const int gridPosition = RCTX->GetGridPosition(car);
  const int index = GetCarIndex(car);
  if (index < 0) {
    vkWarning("RScene:RemoveCar(%p); car not found\n", static_cast<void *>(car));
    return false;
  }
  RStepLock lock;
  for (int i = index; i < carCount - 1; i++) {
    cars[i] = cars[i + 1];
    cars[i]->index = i;
    carRadius[i] = carRadius[i + 1];
    lapStartFuel[i] = lapStartFuel[i + 1];
  }
  carCount--;
  cars[carCount] = nullptr;
  if (focusCar == car) SetFocusCar(carCount > 0 ? cars[0] : nullptr);
  if (paceCar == car) paceCar = nullptr;
  ForgetCarInCameras(car);
  if (manager_.telemetryLog) manager_.telemetryLog->ForgetCar(car);
  RCTX->FreeGridPosition(gridPosition);
  RCTX->OnCarRemoved(car);
  ForgetCarInSurfaceSounds(car);
  delete car;
  RCTX->OnCarsChanged();
  RManager *m = &manager_;
  if (m->serverSettings && m->serverSettings->GetInt("global.enable", 0) &&
      CountNetworkCars() == 0) {
    RCTX->ConsolePrint("All network cars gone. Breaking game.\n");
    qdbg("All network cars removed; breaking game.");
    m->BreakGame();
  }
  return true;
}

void RScene::RemoveCarsOfClient(int clientId) {
  for (int i = 0; i < carCount;) {
    // After a removal the same position holds the next car.
    if (cars[i]->ownerClient == clientId && RemoveCar(cars[i])) continue;
    i++;
  }
}

int RScene::GetCarIndex(const RCar *car) const {
  for (int i = 0; i < carCount; i++)
    if (cars[i] == car) return i;
  return -1;
}

RCar *RScene::FindCarByID(int objectID) const {
  for (int i = 0; i < carCount; i++)
    if (cars[i]->objectID == objectID) return cars[i];
  return nullptr;
}

RCar *RScene::FindCarByClientID(int clientId) const {
  for (int i = 0; i < carCount; i++)
    if (cars[i]->ownerClient == clientId) return cars[i];
  return nullptr;
}

RCar *RScene::GetLocalCar() const {
  for (int i = 0; i < carCount; i++)
    if (!cars[i]->IsNetworkCar()) return cars[i];
  return nullptr;
}

RCar *RScene::GetTrafficCar(int n) const {
  for (int i = 0; i < carCount; i++)
    if (cars[i]->IsTraffic() && n-- == 0) return cars[i];
  return nullptr;
}

int RScene::CountNetworkCars() const {
  int n = 0;
  for (int i = 0; i < carCount; i++)
    if (cars[i]->IsNetworkCar()) n++;
  return n;
}

float RScene::GetLapStartFuel(RCar *car) const {
  const int i = car ? car->index : -1;
  if (i < 0 || i >= carCount) {
    vkWarning("RScene:GetLapStartFuel() car %d out of car range 0..%d", i, carCount - 1);
    return 0;
  }
  return lapStartFuel[i];
}

void RScene::ResetLapStartFuel() {
  for (float &f : lapStartFuel) f = 0;
  nextEffectsTime = RSimNow();
  // The first replay instant is the first state the steps make from here.
  nextReplayTime = RSimNow() + 1;
}

void RScene::SafetyBad() {
  RCTX->ConsolePrint("RScene:Safety bad.\n");
  for (int i = 0; i < carCount; i++) cars[i]->SetRaceFlag(RACEFLAG_CAR_PROBLEM);
}
