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

#include "engine/core/rsceneview.h"
#include "engine/core/rtrackview.h"
#include "vendax/core/log.h"

#include <atomic>
#include <cstdint>

class DTexFont;
class DVector3;
class PNewtonWorld;
class PSystem;
class QInfo;
class QMutex;
class QLanguage;
class RAudio;
class RAudioProducer;
class RAudioset;
class RCar;
class RMovablePart;
class RNetPhysics;
class RPhysMatMgr;
class REvent;
class RRobotBase;
class RRouteBase;
class RTime;
class RViews;
class WorldParticleEmitter;
struct RRaceStatusCar;
class RResultRecord;

// The race's figures of a car at a session's end (RCar::OutRaceResult).
struct RRaceCarResult {
  int eventType = 2;    // 2: qualifying and racing
  int sessionType = 0;  // 0 race, 1 qualifying
  int bestLap = 0;      // ms, 0 without a status slot
  int currentLap = -1;  // -1 without a status slot
  int sessionTime = 0;  // ms
  int lapStartTime = 0; // when the car began its current lap, ms
  const char *trackName = "";
};
struct RSurfaceInfo;
class WorldParticleEmitter;
class WorldScene;
class WorldSkidmarkNode;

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
  // The network's cars follow their states in linear mode (the network's
  // multiplayer.linear_interpolation, written when it reads its settings).
  bool multiplayerLinearInterpolation = false;
  // pacecar.min_distance, .min_distance_time, .max_distance, the track's
  // value, .disappear_distance
  enum {
    PACE_MIN_DISTANCE,
    PACE_MIN_DISTANCE_TIME,
    PACE_MAX_DISTANCE,
    PACE_TRACK,
    PACE_DISAPPEAR_DISTANCE,
  };
  float paceCar[5] = {10, 5, 100, 0, -100};
  // The mini-map's place on the virtual screen (minimap.x, .y, .wid, .hgt)
  // and resolution.height, which its car marks are placed from.
  int32_t minimap[4] = {0, 0, 0, 0};
  int32_t resolutionHeight = 1;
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

// The race states (RRaceValues::state).
enum : int32_t {
  RRACE_WAIT_FOR_CARS = 0,
  RRACE_START_SCENE = 1,
  RRACE_START_LIGHTS = 2,
  RRACE_RUNNING = 3,
  RRACE_RETURNING = 4,
  RRACE_FINISH_FLAG = 5,
  RRACE_ALL_FINISHED = 6,
  RRACE_FADING_OUT = 7,
  RRACE_INACTIVE = 8,
};

// The race's flags that other parts read (RRaceValues::flags).
enum : uint32_t {
  RRACEF_HIDE_QUALIFYING =
      0x8, // the other machines' cars are hidden in qualifying; set when the race is made
};

// The race's values, written by the race as it runs.
struct RRaceValues {
  enum { MAX_CARS = 50 };
  int32_t state = RRACE_WAIT_FOR_CARS;
  uint32_t flags = RRACEF_HIDE_QUALIFYING; // the race's flags word (RRACEF_*)
  int32_t sessionType = 0;                 // 0 a race session
  int32_t sessionTime = 0;                 // ms into the session
  int32_t sessionMaxTime = 0;              // ms, 0 without a limit
  // race.ai.performance by car index; 1 for a car without one
  float aiPerformance[MAX_CARS] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
  bool IsRacing() const { return state == RRACE_RUNNING || state == RRACE_FINISH_FLAG; }
  bool IsActive() const {
    return IsRacing() || state == RRACE_START_SCENE || state == RRACE_START_LIGHTS;
  }
  bool IsShiftingAllowed() const { return IsRacing() || state == RRACE_START_LIGHTS; }
};

// The difficulty levels 0..4 of levels.level%d, written by the manager when
// it makes them; level 0 is always made.
struct RLevelValues {
  enum { MAX_LEVELS = 5 };
  struct Level {
    bool made;
    float grip, torque, damage;
  };
  int32_t count = 1; // levels made
  Level level[MAX_LEVELS] = {{true, 1, 1, 1}};
};

// The controller engine's control slots, in its control list's order.
enum : int {
  RCTL_STEERLEFT,
  RCTL_STEERRIGHT,
  RCTL_THROTTLE,
  RCTL_BRAKES,
  RCTL_SHIFTUP,
  RCTL_SHIFTDOWN,
  RCTL_CLUTCH,
  RCTL_HANDBRAKE,
  RCTL_STARTER,
  RCTL_HORN,
  RCTL_SHIFT_R,
  RCTL_SHIFT_1, // .. RCTL_SHIFT_1 + 8 for shift_9
  RCTL_AUTOMATIC = RCTL_SHIFT_1 + 9,
  RCTL_CHANGE_CAMERA,
  RCTL_RESET_CAR,
  RCTL_SPEEDLIMITER,
  RCTL_POV_YAW,
  RCTL_POV_PITCH,
  RCTL_LIGHTS,
  RCTL_SIDELOAD,
  RCTL_GENERIC1, // .. RCTL_GENERIC1 + 5 for generic6
  RCTL_INDICATOR_LEFT = RCTL_GENERIC1 + 6,
  RCTL_INDICATOR_RIGHT,
  RCTL_HAZARD_LIGHTS,
  RCTL_HIGHBEAM,
  RCTL_PREV_CAMERA,
  RCTL_WIPERS,
  RCTL_BRAKE_REAR,
};

// The controller engine's slots and safety word, written by the controls.
struct RControlValues {
  enum { SLOTS = 41 };
  float value[SLOTS] = {};
  int32_t safety = -1;       // condition bits; 0 safe, -1 unknown
  float ffForce = 0;         // the force-feedback effects' summed output
  bool freeShifting = false; // global.free_shifting: gears picked directly
  float steerLock = 0;       // degrees, of the controller on slot 0; 0 while none serves it
};
static_assert(RCTL_BRAKE_REAR == RControlValues::SLOTS - 1, "41 control slots");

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
  // The race: a car's current lap (-1 before its first); the smallest track
  // distance to another car (9999999 for none); the fade after a problem; a
  // car leaving the race; a car's slot in the race status; the replay's
  // record of a car.
  int (*raceCurrentLap)(RCar *car) = nullptr;
  float (*raceDistanceToOtherCars)(RCar *car, int flags) = nullptr;
  void (*raceProblemFade)() = nullptr;
  void (*raceRemoveCar)(RCar *car) = nullptr;
  RRaceStatusCar *(*raceAddCar)(int id) = nullptr;
  // A car's grid slot in the race (-1: none).
  int (*raceGridPosition)(RCar *car) = nullptr;
  void (*replayRecordCar)(RCar *car) = nullptr;
  // The replay's records of the wheels' effects (skid strips taken, points,
  // strips ended, smoke puffs) and of a car joining at a scene index.
  void (*replaySkidTake)(int strip) = nullptr;
  void (*replaySkidPoint)(int strip, const DVector3 &pos, float intensity) = nullptr;
  void (*replaySkidEnd)(int strip) = nullptr;
  void (*replaySmoke)(RCar *car, const DVector3 &pos, const DVector3 &direction) = nullptr;
  void (*replayCarName)(const char *name, int sceneIndex) = nullptr;
  // The AI driver a new car gets (the car owns it); no driver without one.
  RRobotBase *(*makeRobot)(RCar *car) = nullptr;
  // The route over the traffic waypoints a new car gets (the car owns it);
  // no route without one.
  RRouteBase *(*makeRoute)(RCar *car) = nullptr;
  // The controls: a control reads 0 until its input has been released.
  void (*requireRelease)(int control) = nullptr;
  // The console's command scripts, by name; quiet: no message when missing.
  void (*runScript)(const char *name, bool quiet) = nullptr;
  // The manager: the engine paused (true) and running again (false).
  void (*pause)(bool on) = nullptr;
  // Sound: a car's sample at its body; heavy-impact sound 0..3 at a car.
  void (*playAtCar)(RAudioProducer *producer, RCar *car) = nullptr;
  void (*playHeavyImpact)(int index, RCar *car) = nullptr;
  // The physics runner: a car's physics failed in a step; the next frame
  // shows it and puts the local car back on the track.
  void (*physicsError)() = nullptr;

  // The network's reach into the race for the cars that join and leave a
  // session. The race's grid slots: the car on a slot (null when free or reserved),
  // the slot holding an object ID (-1: none), a free slot (the wanted one
  // when free, else the first; -1: none), a slot set (car index -2 reserves
  // it, -1 frees it), and how many slots a client's cars hold.
  RCar *(*raceGridCar)(int slot) = nullptr;
  int (*raceGridSlotOfObject)(int objectID) = nullptr;
  int (*raceFindEmptyGridPosition)(int wanted) = nullptr;
  void (*raceSetGridSlot)(int slot, int carIndex, int objectID) = nullptr;
  int (*raceGridSlotsOfClient)(int clientID) = nullptr;
  // The race's side of the scene, installed with the race; without them a
  // crossing changes nothing and a removal touches no grid. A car's track
  // distance to another (m, positive when the other is ahead); a car's lap
  // (-1 before its first) and next timeline in the race status (false: no
  // slot); a lap's time (ms); the start line crossed (at the crossing's
  // time, ms); the results placed at the finish; a lap completed (laps
  // done); a split (timeline, time); a removed car's grid place freed; the
  // grid shifted after the car left (its old index still set); the fastest
  // lap recomputed and no car expected.
  float (*raceTrackDistance)(RCar *car, RCar *other) = nullptr;
  bool (*raceTimeLineState)(RCar *car, int *lap, int *nextTimeLine) = nullptr;
  int (*raceLapTime)(RCar *car, int lap) = nullptr;
  void (*raceStartLineCrossed)(RCar *car, int lap, int time) = nullptr;
  void (*raceResultsAtFinish)(RCar *car, int time) = nullptr;
  void (*raceLapDone)(RCar *car, int lap) = nullptr;
  void (*raceTimeLineSplit)(RCar *car, int timeLine, int time) = nullptr;
  void (*raceFreeGridPosition)(int position) = nullptr;
  void (*raceCarRemoved)(RCar *car) = nullptr;
  void (*raceCarsChanged)() = nullptr;
  // The scene's paint: the race's displays, the last but two of the
  // overlays; a car's 0-based place in the race (-1: no race). Installed with
  // the race.
  void (*racePaint)() = nullptr;
  int (*raceCarPlace)(RCar *car) = nullptr;
  // A car's figures for its result at the session's end (false: no race).
  // Installed with the race.
  bool (*raceCarResult)(RCar *car, RRaceCarResult *out) = nullptr;
  // The local car's result: to the statistics service in the background,
  // then the telemetry log finishes when it records the car.
  void (*sendRaceResult)(const RResultRecord &result) = nullptr;
  void (*logRaceResult)(RCar *car) = nullptr;

  // The cars' physics plug-ins: whether the physics runner's plug-in
  // failure flag is up (no car steps through its plug-in while it is); the
  // telemetry log's run saved at once; the motion platform's feedback value
  // by index (false: no platform); a control's raw value (before its
  // shaping, 1 minus it when negated, 0 when unassigned).
  bool (*physicsFailed)() = nullptr;
  void (*logSaveRun)() = nullptr;
  bool (*motionFeedback)(int index, float *value) = nullptr;
  float (*controlRawValue)(int slot) = nullptr;
  // The motion platforms' cues fade in anew (a car warped).
  void (*resetMotionTimers)() = nullptr;
  // The car's dashboards (controls): made for a car and loaded from its
  // views.ini tree at its load, stepped in its step, deleted with it.
  RViews *(*carViewsLoad)(RCar *car, QInfo *views) = nullptr;
  void (*carViewsStep)(RViews *views, float dt) = nullptr;
  void (*carViewsDelete)(RViews *views) = nullptr;
  // Ghosts: before the heat's best ghost is saved, a heat without a finished
  // lap keeps the lap being recorded.
  void (*ghostKeepBest)() = nullptr;
  // A car's movable part (the track's loader of movable objects): the part
  // described under path in the car's settings, its body ids counted from
  // idBase; null when it can't be made.
  RMovablePart *(*carMovableLoad)(const char *path, QInfo *info, int idBase, RCar *car) = nullptr;
  // The scripts of a car's folder, loaded at the end of its load; when its
  // parts go (a reload, or with carDeleted the car itself) the scripts go
  // with them, and what scripts hold of them reads as null from then on.
  void (*carScriptsLoad)(RCar *car) = nullptr;
  void (*carPartsGone)(RCar *car, bool carDeleted) = nullptr;
};

enum : int { RVIEWS_LAP_START_FUEL = 100 };

// A car camera's flags, as the scene hands them to the car.
enum : int {
  RCAM_MODEL_INCAR = 0x40, // "model" 1: the interior set of models
  RCAM_MODEL_NONE = 0x80,  // "model" 2: none of the car's models
  RCAM_NO_WHEELS = 0x100,  // "wheels" 0
};

class RContext {
public:
  RContext() = default;
  RContext(const RContext &) = delete;
  RContext &operator=(const RContext &) = delete;

  // Everything back to its start values, no objects, no hooks and the
  // "none" views.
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
  int GetGridPosition(RCar *car) const;
  int GetCurrentLap(RCar *car) const;
  float GetDistanceToOtherCars(RCar *car, int flags) const;
  void ProblemFade() const;
  void RemoveCarFromRace(RCar *car) const;
  RRaceStatusCar *AddCarToRace(int id) const;
  void RecordReplayCar(RCar *car) const;
  void RequireRelease(int control) const;
  void RunScript(const char *name, bool quiet) const;
  void Pause(bool on) const;
  void PlayAtCar(RAudioProducer *producer, RCar *car) const;
  void PlayHeavyImpact(int index, RCar *car) const;
  void ReportPhysicsError() const;
  // The network's cars on the race's grid.
  RCar *GetGridCar(int slot) const;
  int FindGridSlotOfObject(int objectID) const;
  int FindEmptyGridPosition(int wanted) const;
  void SetGridSlot(int slot, int carIndex, int objectID) const;
  int GetGridSlotsOfClient(int clientID) const;
  // The scene (see RSceneView).
  int GetCarCount() const { return sceneView_->CarCount(); }
  RCar *GetCar(int index) const { return sceneView_->Car(index); }
  RCar *GetFocusCar() const { return sceneView_->FocusCar(); }
  RCar *GetLocalCar() const { return sceneView_->LocalCar(); }
  RCar *GetGhostCar() const { return sceneView_->GhostCar(); }
  RCar *GetPaceCar() const { return sceneView_->PaceCar(); }
  void SetPaceCar(RCar *car) const { sceneView_->SetPaceCar(car); }
  void AddCarToScene(RCar *car) const { sceneView_->AddCar(car); }
  void RemoveCarFromScene(RCar *car) const { sceneView_->RemoveCar(car); }
  int GetCamMode() const { return sceneView_->CamMode(); }
  int GetCarCameraFlags() const { return sceneView_->CarCameraFlags(); }
  void SetCamMode(int mode, int returnMode, float shotLength) const {
    sceneView_->SetCamMode(mode, returnMode, shotLength);
  }
  void DetectTrackCamera() const { sceneView_->DetectTrackCamera(); }
  bool GetMonitorProjection(float *down, float *up, float *fov) const {
    return sceneView_->MonitorProjection(down, up, fov);
  }
  float GetViewAspect() const { return sceneView_->ViewAspect(); }
  WorldParticleEmitter *AddParticleSystem(const char *type, const char *name) const {
    return sceneView_->AddParticleSystem(type, name);
  }
  void RemoveParticleSystem(WorldParticleEmitter *system) const {
    if (system) sceneView_->RemoveParticleSystem(system);
  }
  WorldParticleEmitter *FindParticleSystem(const char *name) const {
    return sceneView_->FindParticleSystem(name);
  }
  float GetViewsValue(RCar *car, int variable) const {
    return sceneView_->ViewsValue(car, variable);
  }
  // A multiview slave only mirrors, and sends nothing back.
  void ForwardParticle(WorldParticleEmitter *system, const DVector3 &position,
                       const DVector3 *color, const DVector3 *velocity, int count) const {
    if (!multiviewSlave) sceneView_->ForwardParticle(system, position, color, velocity, count);
  }
  void SendCarTexDamage(RCar *car, float damage, const DVector3 &origin,
                        const DVector3 &direction) const {
    if (!multiviewSlave) sceneView_->ForwardCarTexDamage(car, damage, origin, direction);
  }
  // The loaded track (see RTrackView).
  bool QuerySurface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) const {
    return trackView_->Surface(origin, direction, out);
  }
  bool GetTrackPlace(int kind, int n, DVector3 *from, DVector3 *to) const {
    return trackView_->Place(kind, n, from, to);
  }
  int GetTrackRacingClass() const { return trackView_->RacingClass(); }
  bool GetTrackEndlessBox(DVector3 *min, DVector3 *max) const {
    return trackView_->EndlessBox(min, max);
  }
  int GetTrackNight() const { return trackView_->Night(); }
  float GetTrackLength() const { return trackView_->Length(); }
  int GetTrackLineCount() const { return trackView_->LineCount(); }
  bool GetTrackLine(int index, RTrackLine *out) const { return trackView_->Line(index, out); }
  // The race's side of the scene; nothing (false, 0) without the race.
  bool GetTrackDistance(RCar *car, RCar *other, float *out) const;
  int GetCarPlace(RCar *car) const { return hooks.raceCarPlace ? hooks.raceCarPlace(car) : -1; }
  bool GetTimeLineState(RCar *car, int *lap, int *nextTimeLine) const;
  int GetLapTime(RCar *car, int lap) const;
  void OnStartLineCrossed(RCar *car, int lap, int time) const;
  void UpdateResultsAtFinish(RCar *car, int time) const;
  void OnLapDone(RCar *car, int lap) const;
  void OnTimeLineSplit(RCar *car, int timeLine, int time) const;
  void FreeGridPosition(int position) const;
  void OnCarRemoved(RCar *car) const;
  void OnCarsChanged() const;
  // The physics plug-ins' side; without the hooks: not failed, nothing
  // saved, no platform, the slot's shaped value.
  bool IsPhysicsFailed() const { return hooks.physicsFailed && hooks.physicsFailed(); }
  void SaveLogRun() const {
    if (hooks.logSaveRun) hooks.logSaveRun();
  }
  bool GetMotionFeedback(int index, float *value) const {
    return hooks.motionFeedback && hooks.motionFeedback(index, value);
  }
  float GetControlRawValue(int slot) const {
    return hooks.controlRawValue ? hooks.controlRawValue(slot) : controls.value[slot];
  }

  // The parts above install what they answer; null puts the "none" answers
  // back. Each returns the one installed before.
  RSceneView *Install(RSceneView *view);
  RTrackView *Install(RTrackView *view);
  RSceneView &SceneView() const { return *sceneView_; }
  RTrackView &TrackView() const { return *trackView_; }
  // Whether the parts above have installed theirs.
  bool HasSceneView() const { return sceneView_ != &noSceneView_; }
  bool HasTrackView() const { return trackView_ != &noTrackView_; }

  // Shared objects, owned by the manager.
  QInfo *info = nullptr;         // the main settings (velkor.ini)
  QLanguage *language = nullptr; // the language table of ini.locale
  RTime *time = nullptr;         // the simulation clock
  PSystem *parameterRoot = nullptr;
  PNewtonWorld *newtonWorld = nullptr;
  RAudio *audio = nullptr; // the audio manager; null with sound switched off
  // The physics runner's lock while the steps run on the "Physics" thread;
  // null while the frame runs them. Taken through RStepLock
  // (engine/core/rsteplock.h).
  QMutex *stepLock = nullptr;
  RPhysMatMgr *materials = nullptr;     // the physics materials (engine/car)
  RNetPhysics *physicsBridge = nullptr; // the networked physics client (engine/car)
  // What the cars' looks and sounds use of the scene, set by the manager
  // when it makes them: the world scene, its skid marks, and the sound
  // sets of the ten surface types.
  WorldScene *scene = nullptr;
  WorldSkidmarkNode *skidmarks = nullptr;
  RAudioset *surfaceSounds[10] = {};
  DTexFont *textFont = nullptr; // the name plates' font
  // The GPU programs' folder (the manager's shader path): the cars' lights
  // and flares take their programs from it.
  char shaderFolder[256] = "data/renderer/shaders";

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
  RRaceValues race;
  RLevelValues levels;
  RContextHooks hooks;

private:
  static RNoSceneView noSceneView_;
  static RNoTrackView noTrackView_;
  RSceneView *sceneView_ = &noSceneView_;
  RTrackView *trackView_ = &noTrackView_;
};

extern RContext *RCTX;
