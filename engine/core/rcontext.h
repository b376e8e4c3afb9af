// What the engine's parts below the manager (cars, track, controls, network,
// scripting) need of it: the main settings, the manager's words, the values
// read in the car's step, a few counters, the clock, and hooks into the parts
// that sit above them. One process-wide instance, RCTX.
//
// The manager fills it: the settings and values at construction and Init,
// the hooks in one place at Init (RManager::InstallContextHooks), and sets it
// back with Reset at teardown. A part's tests may fill it themselves and
// Reset it afterwards.
//
// Threads: the words that the physics thread and the main thread both touch
// are atomic; the values are written at start-up (or by the console between
// frames) and only read in the step.
#pragma once

#include "vendax/core/log.h"

#include <atomic>
#include <cstdint>

class DVector3;
class PNewtonWorld;
class PSystem;
class QInfo;
class QLanguage;
class RCar;
class REvent;
class RTime;
struct RSurfaceInfo;

// Values the car simulation reads in its load and its step (car.*, dbg_car.*,
// collision.*, the wheel factors).
struct RCarValues {
  float lowSpeed = 0;             // car.low_speed
  float dampSrReversal = 0;       // car.damp_sr_reversal
  float maxLinearVelocity = 999;  // dbg_car.max_linear_velocity
  float maxAngularVelocity = 999; // dbg_car.max_angular_velocity
  float wheelFactor[4] = {1, 1, 1, 1};
  int32_t wheelSwitch = 0;
  float maxSlipLength = 999;        // dbg_car.max_slip_len
  float maxTanSlipAngle = 0.75f;    // dbg_car.max_tan_sa
  int32_t damperCorrectMethod = 2;  // dbg_car.damper_correct_method
  float maxBrakeReduction = 0.2f;   // dbg_car.max_brake_reduction
  float ffDampingThreshold = 0;     // ini.ff_damping_threshold, squared
  float roadNoiseFactor = 0.1f;     // dbg_controls.road_noise_factor
  float maxForce = 0;               // dbg_car.max_force
  float maxTorque = 0;              // dbg_car.max_torque
  float maxCamber = 25 / 57.29578f; // dbg_car.max_camber, radians
  float maxTirePenetration = 0.1f;  // dbg_car.max_tire_penetration
  int32_t frictionCircleMethod = 0; // dbg_car.friction_circle_method
  // collision.cfm, .erp, .mu, .restitution, .restitution_network
  float contact[5] = {0.01f, 0.9f, 0.1f, 0.1f, 1.0f};
};

// Values of the race, the AI, the assists and the control shaping.
struct RRuleValues {
  int32_t minTrackLength = 500;            // dev.min_track_length
  int32_t multiplayerTimePerUpdate = 1000; // ms, multiplayer.time_per_update
  // pacecar.min_distance, .min_distance_time, .max_distance, the track's
  // value, .disappear_distance
  float paceCar[5] = {10, 5, 100, 0, -100};
  int32_t pitstopAutohideDistance = 100; // rules.pitstop_autohide_distance
  // assist.time_allowed_offroad, _nowheel, _novelocity (ms)
  int32_t resetAssist[3] = {0, 0, 0};
  int32_t resetDistance = 0;         // assist.distance_allowed_reset
  float maxStartThrottle = 1;        // controls.max_start_throttle
  float centerSqueeze = 1;           // controls.center_squeeze
  float centerMinFactor = 1;         // controls.center_minfactor
  float centerVelocityThreshold = 0; // controls.center_velocity_threshold
  float povFollow[4] = {0, 1, 1, 1}; // min speed, min angle, max speed, max angle
  float aiLineAdjust = 2;            // ai.line_adjust
  float aiLineAdjustDistance = 20;   // ai.line_adjust_distance
  float fxVisibility = 0;            // fx.visibility
  float audioRolloff = 0;            // audio.rolloff_factor
};

// The environment's values, written by the environment when it loads.
struct REnvValues {
  float gravity = 0;    // environment.gravity
  float airDensity = 0; // environment.air_density
  float temperature = 20;
  float rain = 0, snow = 0;
  float rainGrip = 1, snowGrip = 1;
};

// The controller engine's slots and safety word, written by the controls.
struct RControlValues {
  enum { SLOTS = 41 };
  float value[SLOTS] = {};
  int32_t safety = -1; // condition bits; 0 safe, -1 unknown
};

// Hooks into the parts above; each may be null, and every caller goes through
// the RContext wrappers, which do nothing (or answer "none") without one.
struct RContextHooks {
  // The console (scripting): one line shown; an alert line; a command line run.
  void (*consolePrint)(const char *line) = nullptr;
  void (*consoleAlert)(const char *line) = nullptr;
  void (*execCommand)(const char *line) = nullptr;
  // The on-screen info message (controls).
  void (*infoText)(const char *text) = nullptr;
  // The network: a car's state to the peers; a race event from the server;
  // the server clock's offset to this machine (0 on the server).
  void (*sendCarState)(RCar *car) = nullptr;
  void (*sendRaceEvent)(const REvent *event) = nullptr;
  int (*serverClockOffset)() = nullptr;
  // The scene: its cars, the focus car and the local car.
  int (*sceneCarCount)() = nullptr;
  RCar *(*sceneCar)(int index) = nullptr;
  RCar *(*sceneFocusCar)() = nullptr;
  RCar *(*sceneLocalCar)() = nullptr;
  // The track: the surface below a point (false without a track or surface).
  bool (*trackSurface)(const DVector3 &origin, RSurfaceInfo *out) = nullptr;
};

class RContext {
public:
  RContext() = default;
  RContext(const RContext &) = delete;
  RContext &operator=(const RContext &) = delete;

  // Everything back to its start values, no objects and no hooks.
  void Reset();

  // Wrappers of the hooks.
  void ConsolePrint(const char *fmt, ...) QPRINTF(2, 3);
  void ConsoleAlert(const char *fmt, ...) QPRINTF(2, 3);
  bool HasConsole() const { return hooks.consolePrint != nullptr; }
  void ExecCommand(const char *line) const;
  void SetInfoText(const char *text) const;
  void SendCarState(RCar *car) const;
  void SendRaceEvent(const REvent *event) const;
  int GetServerClockOffset() const;
  int GetCarCount() const;
  RCar *GetCar(int index) const;
  RCar *GetFocusCar() const;
  RCar *GetLocalCar() const;
  bool QuerySurface(const DVector3 &origin, RSurfaceInfo *out) const;

  // Shared objects, owned by the manager.
  QInfo *info = nullptr;         // the main settings (velkor.ini)
  QLanguage *language = nullptr; // the language table of ini.locale
  RTime *time = nullptr;         // the simulation clock
  PSystem *parameterRoot = nullptr;
  PNewtonWorld *newtonWorld = nullptr;

  int32_t applicationKind = 0;        // 1 in the track editor
  int32_t monitors = 0;               // resolution.monitors; 0 while there is no manager
  std::atomic<uint32_t> flags{0};     // RMF_*
  uint32_t debugSwitches = 0;         // RDBG_*
  uint32_t debugSwitches2 = 0;        // RDBG2_*
  std::atomic<int32_t> stepPhase{0};  // RPHASE_* of the current step
  std::atomic<int32_t> carsLoaded{0}; // 0 when a track starts loading; +1 per car load
  bool multiviewSlave = false;        // this machine only mirrors a master

  RCarValues car;
  RRuleValues rules;
  REnvValues env;
  RControlValues controls;
  RContextHooks hooks;
};

extern RContext *RCTX;
