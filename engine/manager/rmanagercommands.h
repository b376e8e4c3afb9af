// What the console's weather, sun, camera, race-control and media commands
// reach of the manager, and the sounds those commands played, which go
// before the audio manager does.
#pragma once

#include "engine/scripting/rscriptingworld.h"

class RManager;
class Renv;
class RScene;
class RSun;

// Each reaches one of the manager's objects and does nothing while that
// object is missing.
class RManagerScriptingWorld final : public RScriptingWorld {
public:
  explicit RManagerScriptingWorld(RManager &manager) : m_(manager) {}
  void SetSunny(float value) override;
  void SetRain(float amount) override;
  void SetSnow(float amount) override;
  void SetThunder(float amount) override;
  void SetClouds(float cover) override;
  void SetCloudHeight(float height) override;
  void SetCloudSpeed(int axis, float speed) override;
  void SetSunAzimuth(float degrees) override;
  void SetSunDirectionX(float x) override;
  void SetSunColour(int which, float value) override;
  void SetFastTime(float factor) override;
  void SetFlare(bool on) override;
  void SetTimeOfDay(int seconds) override;
  void SelectCamera(int index) override;
  RCamera *CurrentCarCamera() override;
  void LoadGlobalViews() override;
  void SaveTrackMap() override;
  void ResetRace() override;
  void ResetCar(float distance) override;
  void ClearScreen() override;
  bool ShowImage(const char *file) override;
  bool RerenderEnvMap() override;
  void ReloadParticles() override;
  void PlaySample(const char *file) override;

private:
  Renv *Env();
  RSun *Sun();
  RScene *Scene();

  RManager &m_;
};

void vkFreeConsoleSounds();
