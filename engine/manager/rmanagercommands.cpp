// The manager's side of the console's weather, sun, camera, race-control and
// media commands.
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
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "platform/gl/pgl.h"

#include <map>
#include <memory>
#include <string>

namespace {

// The environment's values are read by the step (grip in rain and snow).
template <void (Renv::*Set)(float)> void SetEnv(Renv *env, float value) {
  if (env) {
    // The lock is held to the end of this block, so no step sees the value while the setter runs.
    RStepLock lock;
    (env->*Set)(value);
  }
}

// One voice per file name, kept until the manager goes: playing a name
// again restarts its voice instead of making another.
std::map<std::string, std::unique_ptr<RAudioProducer>> &ConsoleSounds() {
  // A function-local static is built on the first call and otherwise lasts until the program
  // exits, after the manager and its audio are gone.
  static std::map<std::string, std::unique_ptr<RAudioProducer>> sounds;
  return sounds;
}

} // namespace

// These three look the pointer up on each call and keep no copy, because Destroy deletes the
// objects and nulls the manager's pointers.
Renv *RManagerScriptingWorld::Env() { return m_.GetEnvironment(); }
RSun *RManagerScriptingWorld::Sun() { return m_.sun; }
RScene *RManagerScriptingWorld::Scene() { return m_.scene; }

void RManagerScriptingWorld::SetSunny(float value) { SetEnv<&Renv::SetSunny>(Env(), value); }
void RManagerScriptingWorld::SetRain(float amount) { SetEnv<&Renv::SetRain>(Env(), amount); }
void RManagerScriptingWorld::SetSnow(float amount) { SetEnv<&Renv::SetSnow>(Env(), amount); }
void RManagerScriptingWorld::SetThunder(float amount) { SetEnv<&Renv::SetThunder>(Env(), amount); }
void RManagerScriptingWorld::SetClouds(float cover) { SetEnv<&Renv::SetClouds>(Env(), cover); }
void RManagerScriptingWorld::SetCloudHeight(float height) {
  SetEnv<&Renv::SetCloudHeight>(Env(), height);
}

void RManagerScriptingWorld::SetCloudSpeed(int axis, float speed) {
  Renv *env = Env();
  if (!env) return;
  // The setter takes both axes at once, so the current pair is read first and only one half
  // replaced: (2, 5) with axis 1 and speed 8 becomes (2, 8).
  float xy[2] = {env->GetCloudSpeed()[0], env->GetCloudSpeed()[1]};
  // Axis 0 picks the first value and any other number the second, so the index cannot leave the
  // array.
  xy[axis != 0] = speed;
  env->SetCloudSpeed(xy[0], xy[1]);
}

void RManagerScriptingWorld::SetSunAzimuth(float degrees) {
  if (RSun *sun = Sun()) {
    sun->azimuthOffset = degrees;
    // Setting the time it already has makes SetTimeOfDay run again with the new offset in place,
    // so the offset must be stored first.
    sun->SetTimeOfDay(sun->GetTimeOfDay(), true);
  }
}

void RManagerScriptingWorld::SetSunDirectionX(float x) {
  if (RSun *sun = Sun()) sun->SetDirection(x, sun->GetDirection().y, sun->GetDirection().z);
}

void RManagerScriptingWorld::SetSunColour(int which, float value) {
  RSun *sun = Sun();
  if (!sun) return;
  // Any value other than ambient or diffuse ends up at specular; an unknown one is not rejected.
  float *colour = which == RSCRIPTING_SUN_AMBIENT   ? sun->ambient
                  : which == RSCRIPTING_SUN_DIFFUSE ? sun->diffuse
                                                    : sun->specular;
  colour[0] = colour[1] = colour[2] = value;
}

void RManagerScriptingWorld::SetFastTime(float factor) {
  RSun *sun = Sun();
  if (!sun) return;
  // Zero is the off switch and never reaches SetFastTimeFactor as a factor.
  if (factor == 0)
    sun->StopFastClock();
  else
    sun->SetFastTimeFactor(factor);
}

void RManagerScriptingWorld::SetFlare(bool on) {
  if (RSun *sun = Sun()) sun->flareOn = on;
}

void RManagerScriptingWorld::SetTimeOfDay(int seconds) {
  if (RSun *sun = Sun()) sun->SetTimeOfDay(seconds, true);
}

void RManagerScriptingWorld::SelectCamera(int index) {
  if (RScene *scene = Scene()) scene->SelectCamera(index);
}

RCamera *RManagerScriptingWorld::CurrentCarCamera() {
  RScene *scene = Scene();
  RCar *car = scene ? scene->GetFocusCar() : nullptr;
  // A car is found only through a scene, so testing the car also covers a missing scene before it
  // is used here.
  if (!car || scene->GetCamMode() != RScene::CAM_CAR) return nullptr;
  const int i = scene->GetCameraIndex();
  // The slot itself may be empty, so callers must expect null even for an index in range.
  return i >= 0 && i < RCar::MAX_CAMERAS ? car->camera[i] : nullptr;
}

void RManagerScriptingWorld::LoadGlobalViews() {
  if (RScene *scene = Scene()) scene->LoadGlobalViews();
}

void RManagerScriptingWorld::SaveTrackMap() {
  if (RScene *scene = Scene()) scene->sceneFlags |= 1;
}

void RManagerScriptingWorld::ResetRace() { m_.ResetRace(true); }

void RManagerScriptingWorld::ResetCar(float distance) { m_.ResetCar(nullptr, distance, true); }

void RManagerScriptingWorld::ClearScreen() {
  QCanvas *canvas = app && app->GetShell() ? app->GetShell()->GetCanvas() : nullptr;
  if (canvas) {
    canvas->Select();
    // GL keeps the clear colour in the current context, so it is set after Select and before the
    // Clear that uses it.
    glClearColor(0, 0, 0, 0);
    canvas->Clear();
  }
  // This counts as a frame in PaintFrame, and runs even when there is no canvas to clear.
  m_.PaintFrame();
}

bool RManagerScriptingWorld::ShowImage(const char *file) {
  return vkShowImage(file, true, 0, 1.0f);
}

bool RManagerScriptingWorld::RerenderEnvMap() {
  // Without bit 0 the request is refused and the flags stay as they are; otherwise only bit 1 is
  // cleared, so 3 becomes 1.
  if (!(m_.liveMapFlags & 1)) return false;
  m_.liveMapFlags &= ~2u;
  return true;
}

void RManagerScriptingWorld::ReloadParticles() {
  if (RParticleManager *particles = m_.particleManager) {
    particles->Reload();
    particles->DbgPrint();
  }
}

void RManagerScriptingWorld::PlaySample(const char *file) {
  RAudio *audio = m_.audio;
  if (!audio) return;
  // A new name gets an empty slot here, and the reference lets the assignment below fill it in the
  // map. The key is the exact text, so two spellings of one path make two voices; file must not be
  // null.
  std::unique_ptr<RAudioProducer> &voice = ConsoleSounds()[file];
  if (!voice) {
    voice = std::make_unique<RAudioProducer>(file);
    voice->SetLoop(false);
  }
  // A voice without a sample stays in the map unplayed, so repeating its name does not construct
  // another.
  if (voice->GetSample()) audio->PlayAt(voice.get(), nullptr, nullptr);
}

// Clearing destroys the voices but leaves the map usable: a later PlaySample would simply make new
// ones.
void vkFreeConsoleSounds() { ConsoleSounds().clear(); }
