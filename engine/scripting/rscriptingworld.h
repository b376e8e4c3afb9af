// What the weather, time-of-day, camera, race-control and media commands
// need of the manager's own objects (its environment, the track's sun, the
// scene's cameras, the race reset, the pictures, the particle definitions
// and the console's sounds). The manager hands this table over with its
// scripting hooks (RScriptingHooks::world). Each entry may be null; its
// command then does nothing.
#pragma once

#include "engine/scripting/rscriptinghooks.h"

class RCamera;

struct RScriptingWorld {
  // The scene's environment; each passes the value on to the world scene.
  void (*setSunny)(float value) = nullptr;
  void (*setRain)(float amount) = nullptr; // clamped 0..1 there; snow off
  void (*setSnow)(float amount) = nullptr; // clamped 0..1 there; rain off when above 0
  void (*setThunder)(float amount) = nullptr;
  void (*setClouds)(float cover) = nullptr;
  void (*setCloudHeight)(float height) = nullptr;
  void (*setCloudSpeed)(int axis, float speed) = nullptr; // 0 x, 1 y; the other kept

  // The track's sun.
  void (*setSunAzimuth)(float degrees) = nullptr;         // then placed again at its time of day
  void (*setSunDirectionX)(float x) = nullptr;            // y and z kept, then normalised
  void (*setSunColour)(int which, float value) = nullptr; // RSCRIPTING_SUN_*: red, green and blue
  void (*setFastTime)(float factor) = nullptr;            // exactly 0 stops the fast clock
  void (*setFlare)(bool on) = nullptr;
  void (*setTimeOfDay)(int seconds) = nullptr; // restarts the fast clock from there

  // The scene's cameras: the car camera index (clamped there), the focus
  // car's current car camera while the scene shows the car cameras (null
  // otherwise), the views without a car read again, and the track map
  // saved by the next render.
  void (*selectCamera)(int index) = nullptr;
  RCamera *(*currentCarCamera)() = nullptr;
  void (*loadGlobalViews)() = nullptr;
  void (*saveTrackMap)() = nullptr;

  // The race and the cars: the race reset (its scripts around it); the
  // focus car put back on the track at a distance (below 0: where it stands).
  void (*resetRace)() = nullptr;
  void (*resetCar)(float distance) = nullptr;

  // The screen: cleared to black with one frame painted; a picture shown
  // over the whole window at once (false when it can't be loaded); the
  // environment map rendered again on the next frame (false when it is not
  // rendered once).
  void (*clearScreen)() = nullptr;
  bool (*showImage)(const char *file) = nullptr;
  bool (*rerenderEnvMap)() = nullptr;

  // The particle definitions read again and logged.
  void (*reloadParticles)() = nullptr;
  // A sound file played once: one voice per file name, kept until the
  // manager goes.
  void (*playSample)(const char *file) = nullptr;
};

enum RScriptingSunColour : int {
  RSCRIPTING_SUN_AMBIENT = 0,
  RSCRIPTING_SUN_DIFFUSE = 1,
  RSCRIPTING_SUN_SPECULAR = 2,
};

// The manager's table, or an empty one without a manager.
const RScriptingWorld &vkGetScriptingWorld();
