/*
 * Keeps the weather and air values and passes changes on: rain, snow, grip and air to the shared
 * context through Publish, clouds and sun to the scene's environment when there is one. Update
 * runs the timed parts, which are wind, rain sound and rain curve. UpdateThunder only notes a
 * strike, and the next Update plays it.
 */
#include "engine/manager/renv.h"

#include "engine/car/raudioset.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscreenflash.h"
#include "kzm/math/worldwind.h"
#include "vaska/toolkit/pthunder.h"
#include "vendax/core/log.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldparticleinfluence.h"
#include "world/nodes/worldrainnode.h"
#include "world/scene/worldenvironment.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cstdio>

namespace {

WorldEnvironment *Atmosphere() {
  return RMGR && RMGR->worldScene ? RMGR->worldScene->GetEnvironment() : nullptr;
}

WorldRainNode *RainNode() { return RMGR ? RMGR->rainNode : nullptr; }

float GripFactor(QInfo *info, const char *key) {
  // A missing key gives 1, the top of the allowed range.
  float f = info->GetFloat(key, 1);
  if (f < 0) {
    qwarn("%s (%.2f) is too low (minimum=0); capped", key, double(f));
    f = 0;
  } else if (f > 1) {
    qwarn("%s (%.2f) is too high (maximum=1); capped", key, double(f));
    f = 1;
  }
  return f;
}

} // namespace

Renv::Renv() {
  // Runs before the thunder generator exists, so it must not call SetThunder, which uses the
  // generator unchecked.
  LoadSettings();
  thunderGenerator_ = new PThunder;
  rainSet_ = new RAudioset(nullptr, "rain");
  if (RCTX->info) rainSet_->Load(RCTX->info);
  rainSet_->SetValue(1);
  for (int i = 0; i < THUNDER_SOUNDS; i++) {
    char name[64];
    snprintf(name, sizeof name, "data/audio/thunder%d.wav", i + 1);
    thunderSounds_[i] = new RAudioProducer(name);
    thunderSounds_[i]->SetLoop(false);
  }
}

Renv::~Renv() {
  delete rainCurve_;
  delete thunderGenerator_;
  delete rainSet_;
  for (RAudioProducer *&p : thunderSounds_) {
    delete p;
    p = nullptr;
  }
  // The scene's environment holds the wind object, so just the current-wind pointer is cleared
  // here.
  WorldSetCurrentWind(nullptr);
}

bool Renv::LoadSettings() {
  QInfo *info = RCTX->info;
  if (!info) return true;
  airDensity_ = info->GetFloat("environment.air_density", 0);
  gravity_ = info->GetFloat("environment.gravity", 0);
  temperature_ = info->GetFloat("environment.temperature", 20);
  SetRain(0);
  rainGripFactor_ = GripFactor(info, "environment.rain.grip_factor");
  SetSnow(0);
  snowGripFactor_ = GripFactor(info, "environment.snow.grip_factor");
  // SetRain and SetSnow have published already, but before the snow grip was read, so the full set
  // goes out once more.
  Publish();
  return true;
}

void Renv::Publish() const {
  REnvValues &e = RCTX->env;
  e.gravity = gravity_;
  e.airDensity = airDensity_;
  e.temperature = temperature_;
  e.rain = rain_;
  e.snow = snow_;
  e.rainGrip = rainGripFactor_;
  e.snowGrip = snowGripFactor_;
}

void Renv::LoadWind(QInfo *info) {
  const float defaultDirection[3] = {1, 0, 0};
  float d[3];
  info->GetFloats("env.wind.direction", 3, d, defaultDirection);
  DVector3 direction(d[0], d[1], d[2]);
  // Only the direction counts; the strength comes from the power setting.
  direction.Normalize();
  float power = info->GetFloat("env.wind.power", 2);
  float variance = info->GetFloat("env.wind.power_variance", 0.2f);
  WorldEnvironment *atmosphere = Atmosphere();
  WorldWind *wind = nullptr;
  // Both must be zero: a power of 0 with some variance still makes a wind.
  if (power == 0 && variance == 0) {
    qdbg("Renv: No wind available in this track. Particles will not have windinfluence.");
  } else {
    wind = new WorldWind(direction, info->GetInt("env.wind.direction_variance", 10),
                         info->GetFloat("env.wind.direction_changerate", 10), power, variance,
                         info->GetFloat("env.wind.power_changerate", 0.5f));
  }
  if (atmosphere) {
    delete atmosphere->wind;
    atmosphere->wind = wind;
  } else {
    delete wind; // nobody to hold it
    wind = nullptr;
  }
  // Set on all paths, so the pointer doesn't stay on the wind deleted above; it is null when there
  // is no wind or no environment.
  WorldSetCurrentWind(wind);
}

void Renv::SetRain(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  rain_ = x;
  // Rain ends snow even when set to 0, whereas SetSnow(0) leaves the rain as it is. So a snowfall
  // has to be set after the last SetRain.
  snow_ = 0;
  if (WorldRainNode *node = RainNode()) node->SetRain(x);
  Publish();
}

void Renv::SetSnow(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  snow_ = x;
  if (x > 0) rain_ = 0;
  if (WorldRainNode *node = RainNode()) node->SetSnow(x);
  Publish();
}

void Renv::SetThunder(float x) {
  thunder_ = std::clamp(x, 0.0f, 1.0f);
  thunderGenerator_->SetStrength(thunder_);
}

void Renv::SetClouds(float cover) {
  clouds_ = cover;
  if (WorldEnvironment *a = Atmosphere()) a->clouds = cover;
}

void Renv::SetCloudHeight(float height) {
  cloudHeight_ = height;
  if (WorldEnvironment *a = Atmosphere()) a->cloudHeight = height;
}

void Renv::SetCloudSpeed(float x, float y) {
  cloudSpeed_[0] = x;
  cloudSpeed_[1] = y;
  if (WorldEnvironment *a = Atmosphere()) {
    a->cloudSpeed[0] = x;
    a->cloudSpeed[1] = y;
  }
}

void Renv::SetSunny(float value) {
  sunny_ = value;
  if (WorldEnvironment *a = Atmosphere()) a->sunny = value;
}

// Once a curve is loaded, Update sets the rain from it on each call, which replaces values set by
// hand and clears the snow.
void Renv::LoadRainCurve(const char *fileName) {
  delete rainCurve_;
  QInfo info(fileName);
  rainCurve_ = new QCurve;
  rainCurve_->Load(&info, "curve");
}

void Renv::Update() {
  int now = RCTX->time ? RCTX->time->GetSimTime() : 0;
  // The wind moves with simulated time, so a paused engine holds it.
  if (WorldEnvironment *a = Atmosphere(); a && a->wind) {
    // A negative last time or a clock that went back gives no step; 20 ms of simulated time moves
    // the wind by 0.02 s. The time is stored even without a wind, so one loaded later doesn't
    // start with a big jump.
    if (lastWindTime_ >= 0 && now > lastWindTime_)
      a->wind->Update(float(now - lastWindTime_) * 0.001f);
  }
  lastWindTime_ = now;
  // Read and cleared in one operation, so a strike plays once. Strike n uses sound n - 1, and a
  // second strike noted before this point replaces the first.
  if (int n = pendingStrikes_.exchange(0)) thunderSounds_[n - 1]->Play();
  rainSet_->SetInput(1);
  rainSet_->SetValue(rain_);
  // Until a car is bound there is nothing to place the sound at; car 0 is taken as soon as there
  // is one, and the 3D update starts with the next call.
  if (rainSet_->car)
    rainSet_->Update3D();
  else
    rainSet_->car = RCTX->GetCar(0);
  if (rainCurve_) {
    int period = int(rainCurve_->xmax);
    // The curve repeats in whole seconds: with xmax 600, 650000 ms gives t = 50. A period of 0
    // stays at the curve's start. The rain sound above follows on the next Update.
    int t = period > 0 ? (now / 1000) % period : 0;
    SetRain(rainCurve_->GetValue(float(t)));
  }
}

void Renv::UpdateThunder() {
  if (thunder_ <= 0) return;
  int n = thunderGenerator_->Update(1);
  if (n <= 0) return;
  // Keeps the strike within the loaded sounds, as Update uses it as an index.
  if (n > THUNDER_SOUNDS) n = THUNDER_SOUNDS;
  pendingStrikes_ = n;
}

void Renv::PaintLightning() {
  float a = thunderGenerator_->GetFlashIntensity();
  // A flash this faint isn't worth painting.
  if (a < 0.01f) return;
  RPaintScreenFlash(a);
}
