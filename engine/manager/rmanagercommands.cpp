// The manager's side of the console's weather, sun, camera, race-control and
// media commands: each entry reaches one of the manager's objects and does
// nothing while that object is missing.
#include "engine/manager/rmanagercommands.h"

#include "engine/car/rcamera.h"
#include "engine/car/rcar.h"
#include "engine/core/raudio.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/renv.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rparticlemanager.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/manager/vkloadingimage.h"
#include "engine/scripting/rscriptingworld.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "platform/gl/pgl.h"

#include <map>
#include <memory>
#include <string>

namespace {

Renv *Env() { return RMGR ? RMGR->environment : nullptr; }
RSun *Sun() { return RMGR ? RMGR->sun : nullptr; }
RScene *Scene() { return RMGR ? RMGR->scene : nullptr; }

// The environment's values are read by the step (grip in rain and snow).
template <void (Renv::*Set)(float)> void SetEnv(float value) {
  if (Renv *env = Env()) {
    RStepLock lock;
    (env->*Set)(value);
  }
}

void SetCloudSpeed(int axis, float speed) {
  Renv *env = Env();
  if (!env) return;
  float xy[2] = {env->GetCloudSpeed()[0], env->GetCloudSpeed()[1]};
  xy[axis != 0] = speed;
  env->SetCloudSpeed(xy[0], xy[1]);
}

void SetSunAzimuth(float degrees) {
  if (RSun *sun = Sun()) {
    sun->azimuthOffset = degrees;
    sun->SetTimeOfDay(sun->GetTimeOfDay(), true);
  }
}

void SetSunDirectionX(float x) {
  if (RSun *sun = Sun()) sun->SetDirection(x, sun->GetDirection().y, sun->GetDirection().z);
}

void SetSunColour(int which, float value) {
  RSun *sun = Sun();
  if (!sun) return;
  float *colour = which == RSCRIPTING_SUN_AMBIENT   ? sun->ambient
                  : which == RSCRIPTING_SUN_DIFFUSE ? sun->diffuse
                                                    : sun->specular;
  colour[0] = colour[1] = colour[2] = value;
}

void SetFastTime(float factor) {
  RSun *sun = Sun();
  if (!sun) return;
  if (factor == 0)
    sun->StopFastClock();
  else
    sun->SetFastTimeFactor(factor);
}

void SetFlare(bool on) {
  if (RSun *sun = Sun()) sun->flareOn = on;
}

void SetTimeOfDay(int seconds) {
  if (RSun *sun = Sun()) sun->SetTimeOfDay(seconds, true);
}

void SelectCamera(int index) {
  if (RScene *scene = Scene()) scene->SelectCamera(index);
}

RCamera *CurrentCarCamera() {
  RScene *scene = Scene();
  RCar *car = scene ? scene->GetFocusCar() : nullptr;
  if (!car || scene->GetCamMode() != RScene::CAM_CAR) return nullptr;
  const int i = scene->GetCameraIndex();
  return i >= 0 && i < RCar::MAX_CAMERAS ? car->camera[i] : nullptr;
}

void LoadGlobalViews() {
  if (RScene *scene = Scene()) scene->LoadGlobalViews();
}

void SaveTrackMap() {
  if (RScene *scene = Scene()) scene->sceneFlags |= 1;
}

void ResetRace() {
  if (RMGR) RMGR->ResetRace(true);
}

void ResetCar(float distance) {
  if (RMGR) RMGR->ResetCar(nullptr, distance, true);
}

void ClearScreen() {
  if (!RMGR) return;
  QCanvas *canvas = app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
  if (canvas) {
    canvas->Select();
    glClearColor(0, 0, 0, 0);
    canvas->Clear();
  }
  RMGR->PaintFrame();
}

bool ShowImage(const char *file) { return vkShowImage(file, true, 0, 1.0f); }

bool RerenderEnvMap() {
  if (!RMGR || !(RMGR->liveMapFlags & 1)) return false;
  RMGR->liveMapFlags &= ~2u;
  return true;
}

void ReloadParticles() {
  if (RParticleManager *particles = RMGR ? RMGR->particleManager : nullptr) {
    particles->Reload();
    particles->DbgPrint();
  }
}

// One voice per file name, kept until the manager goes: playing a name
// again restarts its voice instead of making another.
std::map<std::string, std::unique_ptr<RAudioProducer>> &ConsoleSounds() {
  static std::map<std::string, std::unique_ptr<RAudioProducer>> sounds;
  return sounds;
}

void PlaySample(const char *file) {
  RAudio *audio = RMGR ? RMGR->audio : nullptr;
  if (!audio) return;
  std::unique_ptr<RAudioProducer> &voice = ConsoleSounds()[file];
  if (!voice) {
    voice = std::make_unique<RAudioProducer>(file);
    voice->SetLoop(false);
  }
  if (voice->GetSample()) audio->PlayAt(voice.get(), nullptr, nullptr);
}

const RScriptingWorld HOOKS = {
    .setSunny = &SetEnv<&Renv::SetSunny>,
    .setRain = &SetEnv<&Renv::SetRain>,
    .setSnow = &SetEnv<&Renv::SetSnow>,
    .setThunder = &SetEnv<&Renv::SetThunder>,
    .setClouds = &SetEnv<&Renv::SetClouds>,
    .setCloudHeight = &SetEnv<&Renv::SetCloudHeight>,
    .setCloudSpeed = &SetCloudSpeed,
    .setSunAzimuth = &SetSunAzimuth,
    .setSunDirectionX = &SetSunDirectionX,
    .setSunColour = &SetSunColour,
    .setFastTime = &SetFastTime,
    .setFlare = &SetFlare,
    .setTimeOfDay = &SetTimeOfDay,
    .selectCamera = &SelectCamera,
    .currentCarCamera = &CurrentCarCamera,
    .loadGlobalViews = &LoadGlobalViews,
    .saveTrackMap = &SaveTrackMap,
    .resetRace = &ResetRace,
    .resetCar = &ResetCar,
    .clearScreen = &ClearScreen,
    .showImage = &ShowImage,
    .rerenderEnvMap = &RerenderEnvMap,
    .reloadParticles = &ReloadParticles,
    .playSample = &PlaySample,
};

} // namespace

const RScriptingWorld *vkManagerCommandHooks() { return &HOOKS; }

void vkFreeConsoleSounds() { ConsoleSounds().clear(); }
