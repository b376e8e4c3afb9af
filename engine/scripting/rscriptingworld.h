// What the weather, time-of-day, camera, race-control and media commands
// need of the manager's own objects (its environment, the track's sun, the
// scene's cameras, the race reset, the pictures, the particle definitions
// and the console's sounds). The manager hands its own over with its
// scripting hooks (RScriptingHooks::World); without one RNoScriptingWorld
// answers.
#pragma once

#include "engine/scripting/rscriptinghooks.h"

class RCamera;

class RScriptingWorld {
public:
  virtual ~RScriptingWorld() = default;
  // The scene's environment; each passes the value on to the world scene.
  virtual void SetSunny(float value) = 0;
  virtual void SetRain(float amount) = 0; // clamped 0..1 there; snow off
  virtual void SetSnow(float amount) = 0; // clamped 0..1 there; rain off when above 0
  virtual void SetThunder(float amount) = 0;
  virtual void SetClouds(float cover) = 0;
  virtual void SetCloudHeight(float height) = 0;
  virtual void SetCloudSpeed(int axis, float speed) = 0; // 0 x, 1 y; the other kept

  // The track's sun.
  virtual void SetSunAzimuth(float degrees) = 0;         // then placed again at its time of day
  virtual void SetSunDirectionX(float x) = 0;            // y and z kept, then normalised
  virtual void SetSunColour(int which, float value) = 0; // RSCRIPTING_SUN_*: red, green and blue
  virtual void SetFastTime(float factor) = 0;            // exactly 0 stops the fast clock
  virtual void SetFlare(bool on) = 0;
  virtual void SetTimeOfDay(int seconds) = 0; // restarts the fast clock from there

  // The scene's cameras: the car camera index (clamped there), the focus
  // car's current car camera while the scene shows the car cameras (null
  // otherwise), the views without a car read again, and the track map
  // saved by the next render.
  virtual void SelectCamera(int index) = 0;
  virtual RCamera *CurrentCarCamera() = 0;
  virtual void LoadGlobalViews() = 0;
  virtual void SaveTrackMap() = 0;

  // The race and the cars: the race reset (its scripts around it); the
  // focus car put back on the track at a distance (below 0: where it stands).
  virtual void ResetRace() = 0;
  virtual void ResetCar(float distance) = 0;

  // The screen: cleared to black with one frame painted; a picture shown
  // over the whole window at once (false when it can't be loaded); the
  // environment map rendered again on the next frame (false when it is not
  // rendered once).
  virtual void ClearScreen() = 0;
  virtual bool ShowImage(const char *file) = 0;
  virtual bool RerenderEnvMap() = 0;

  // The particle definitions read again and logged.
  virtual void ReloadParticles() = 0;
  // A sound file played once: one voice per file name, kept until the
  // manager goes.
  virtual void PlaySample(const char *file) = 0;
};

// Commands without a manager: nothing to change, show or play.
class RNoScriptingWorld : public RScriptingWorld {
public:
  void SetSunny(float) override {}
  void SetRain(float) override {}
  void SetSnow(float) override {}
  void SetThunder(float) override {}
  void SetClouds(float) override {}
  void SetCloudHeight(float) override {}
  void SetCloudSpeed(int, float) override {}
  void SetSunAzimuth(float) override {}
  void SetSunDirectionX(float) override {}
  void SetSunColour(int, float) override {}
  void SetFastTime(float) override {}
  void SetFlare(bool) override {}
  void SetTimeOfDay(int) override {}
  void SelectCamera(int) override {}
  RCamera *CurrentCarCamera() override { return nullptr; }
  void LoadGlobalViews() override {}
  void SaveTrackMap() override {}
  void ResetRace() override {}
  void ResetCar(float) override {}
  void ClearScreen() override {}
  bool ShowImage(const char *) override { return true; } // nothing said
  bool RerenderEnvMap() override { return false; }
  void ReloadParticles() override {}
  void PlaySample(const char *) override {}
};

enum RScriptingSunColour : int {
  RSCRIPTING_SUN_AMBIENT = 0,
  RSCRIPTING_SUN_DIFFUSE = 1,
  RSCRIPTING_SUN_SPECULAR = 2,
};

// The manager's, or the "none" one without a manager.
RScriptingWorld &vkGetScriptingWorld();
