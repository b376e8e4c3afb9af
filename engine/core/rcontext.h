// What the engine's parts below the manager (cars, track, controls, network,
// scripting) need of it: the main settings, the manager's words, the values
// read in the car's step, a few counters, the clock, and the views of the
// parts that sit above them (RSceneView, RTrackView, RRaceView, RNetworkView,
// RReplayRecorder, RServices, RCarMakers, RControlsHost), never null: the "none" views
// answer until the parts above install their own. One process-wide instance, RCTX.
//
// The manager fills it: the settings and values at construction and Init,
// the views in one place at Init (RManager::InstallContextHooks; the race
// its own while it exists), and sets it back with Reset at teardown. A
// part's tests may fill it themselves and Reset it afterwards, or install a
// view for a scope (RScopedView).
//
// Threads: the words that the physics thread and the main thread both touch
// are atomic; the values are written at start-up (or by the console between
// frames) and only read in the step.
#pragma once

#include "engine/core/rcarmakers.h"
#include "engine/core/rcontrolshost.h"
#include "engine/core/rnetworkview.h"
#include "engine/core/rraceview.h"
#include "engine/core/rreplayrecorder.h"
#include "engine/core/rsceneview.h"
#include "engine/core/rservices.h"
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

  // Everything back to its start values, no objects and the "none" views.
  void Reset();

  // The services (see RServices); a console line is formatted first.
  void ConsolePrint(const char *fmt, ...) QPRINTF(2, 3);
  void ConsoleAlert(const char *fmt, ...) QPRINTF(2, 3);
  void ExecCommand(const char *line) const { services_->ExecCommand(line); }
  void SetInfoText(const char *text) const { services_->InfoText(text); }
  void RequireRelease(int control) const { services_->RequireRelease(control); }
  void RunScript(const char *name, bool quiet) const { services_->RunScript(name, quiet); }
  void Pause(bool on) const { services_->Pause(on); }
  void PlayAtCar(RAudioProducer *producer, RCar *car) const {
    if (producer) services_->PlayAtCar(producer, car);
  }
  void PlayHeavyImpact(int index, RCar *car) const { services_->PlayHeavyImpact(index, car); }
  void ReportPhysicsError() const { services_->PhysicsError(); }
  bool IsPhysicsFailed() const { return services_->PhysicsFailed(); }
  void SaveLogRun() const { services_->SaveLogRun(); }
  void LogRaceResult(RCar *car) const { services_->LogRaceResult(car); }
  bool GetMotionFeedback(int index, float *value) const {
    return services_->MotionFeedback(index, value);
  }
  void ResetMotionTimers() const { services_->ResetMotionTimers(); }
  // Before its shaping; the shaped value without the controls.
  float GetControlRawValue(int slot) const {
    float value;
    return services_->ControlRawValue(slot, &value) ? value : controls.value[slot];
  }
  void GhostKeepBest() const { services_->GhostKeepBest(); }
  // What a car gets as it is made (see RCarMakers).
  RRobotBase *MakeRobot(RCar *car) const { return carMakers_->MakeRobot(car); }
  RRouteBase *MakeRoute(RCar *car) const { return carMakers_->MakeRoute(car); }
  RViews *LoadCarViews(RCar *car, QInfo *views) const { return carMakers_->LoadViews(car, views); }
  void StepCarViews(RViews *views, float dt) const { carMakers_->StepViews(views, dt); }
  void DeleteCarViews(RViews *views) const { carMakers_->DeleteViews(views); }
  RMovablePart *LoadMovablePart(const char *path, QInfo *info, int idBase, RCar *car) const {
    return carMakers_->LoadMovablePart(path, info, idBase, car);
  }
  void LoadCarScripts(RCar *car) const { carMakers_->LoadScripts(car); }
  void OnCarPartsGone(RCar *car, bool carDeleted) const { carMakers_->PartsGone(car, carDeleted); }
  // The scene (see RSceneView).
  int GetCarCount() const { return sceneView_->CarCount(); }
  RCar *GetCar(int index) const { return sceneView_->Car(index); }
  RCar *GetFocusCar() const { return sceneView_->FocusCar(); }
  RCar *GetLocalCar() const { return sceneView_->LocalCar(); }
  RCar *GetGhostCar() const { return sceneView_->GhostCar(); }
  RCar *GetPaceCar() const { return sceneView_->PaceCar(); }
  void SetPaceCar(RCar *car) const { sceneView_->SetPaceCar(car); }
  bool AddCarToScene(RCar *car) const { return sceneView_->AddCar(car); }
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
  // The race (see RRaceView).
  int GetCurrentLap(RCar *car) const { return raceView_->CurrentLap(car); }
  float GetDistanceToOtherCars(RCar *car, int flags) const {
    return raceView_->DistanceToOtherCars(car, flags);
  }
  void ProblemFade() const { raceView_->ProblemFade(); }
  void RemoveCarFromRace(RCar *car) const { raceView_->RemoveCar(car); }
  RRaceStatusCar *AddCarToRace(int id) const { return raceView_->AddCar(id); }
  int GetGridPosition(RCar *car) const { return raceView_->GridPosition(car); }
  RCar *GetGridCar(int slot) const { return raceView_->GridCar(slot); }
  int FindGridSlotOfObject(int objectID) const { return raceView_->GridSlotOfObject(objectID); }
  int FindEmptyGridPosition(int wanted) const { return raceView_->FindEmptyGridPosition(wanted); }
  void SetGridSlot(int slot, int carIndex, int objectID) const {
    raceView_->SetGridSlot(slot, carIndex, objectID);
  }
  int GetGridSlotsOfClient(int clientID) const { return raceView_->GridSlotsOfClient(clientID); }
  void FreeGridPosition(int position) const { raceView_->FreeGridPosition(position); }
  bool GetTrackDistance(RCar *car, RCar *other, float *out) const {
    return raceView_->TrackDistance(car, other, out);
  }
  bool GetCarsWithin(RCar *car, float behind, float ahead, float perWidth, uint64_t *cars) const {
    return raceView_->CarsWithin(car, behind, ahead, perWidth, cars);
  }
  bool GetTimeLineState(RCar *car, int *lap, int *nextTimeLine) const {
    return raceView_->TimeLineState(car, lap, nextTimeLine);
  }
  int GetLapTime(RCar *car, int lap) const { return raceView_->LapTime(car, lap); }
  void OnStartLineCrossed(RCar *car, int lap, int time) const {
    raceView_->StartLineCrossed(car, lap, time);
  }
  void UpdateResultsAtFinish(RCar *car, int time) const { raceView_->ResultsAtFinish(car, time); }
  void OnLapDone(RCar *car, int lap) const { raceView_->LapDone(car, lap); }
  void OnTimeLineSplit(RCar *car, int timeLine, int time) const {
    raceView_->TimeLineSplit(car, timeLine, time);
  }
  void OnCarRemoved(RCar *car) const { raceView_->CarRemoved(car); }
  void OnCarsChanged() const { raceView_->CarsChanged(); }
  void PaintRace() const { raceView_->Paint(); }
  int GetCarPlace(RCar *car) const { return raceView_->CarPlace(car); }
  bool GetCarResult(RCar *car, RRaceCarResult *out) const { return raceView_->CarResult(car, out); }
  // The replay's records (see RReplayRecorder).
  void RecordReplayCar(RCar *car) const { replayRecorder_->RecordCar(car); }
  void RecordSkidTake(int strip) const { replayRecorder_->SkidTake(strip); }
  void RecordSkidPoint(int strip, const DVector3 &pos, float intensity) const {
    replayRecorder_->SkidPoint(strip, pos, intensity);
  }
  void RecordSkidEnd(int strip) const { replayRecorder_->SkidEnd(strip); }
  void RecordSmoke(RCar *car, const DVector3 &pos, const DVector3 &direction) const {
    replayRecorder_->Smoke(car, pos, direction);
  }
  void RecordCarName(const char *name, int sceneIndex) const {
    replayRecorder_->CarName(name, sceneIndex);
  }
  // The network (see RNetworkView).
  void SendCarState(RCar *car) const { networkView_->SendCarState(car); }
  void SendCollisionVelocities(RCar *a, RCar *b) const {
    networkView_->SendCollisionVelocities(a, b);
  }
  void SendRaceEvent(const REvent *event) const { networkView_->SendRaceEvent(event); }
  int GetServerClockOffset() const { return networkView_->ServerClockOffset(); }
  void SendRaceResult(const RResultRecord &result) const { networkView_->SendRaceResult(result); }

  // The parts above install what they answer; null puts the "none" answers
  // back. Each returns the one installed before.
  RSceneView *Install(RSceneView *view);
  RTrackView *Install(RTrackView *view);
  RRaceView *Install(RRaceView *view);
  RReplayRecorder *Install(RReplayRecorder *recorder);
  RNetworkView *Install(RNetworkView *view);
  RServices *Install(RServices *services);
  RCarMakers *Install(RCarMakers *makers);
  RControlsHost *Install(RControlsHost *host);
  RSceneView &SceneView() const { return *sceneView_; }
  RTrackView &TrackView() const { return *trackView_; }
  RRaceView &RaceView() const { return *raceView_; }
  RNetworkView &NetworkView() const { return *networkView_; }
  RServices &Services() const { return *services_; }
  RCarMakers &CarMakers() const { return *carMakers_; }
  RControlsHost &ControlsHost() const { return *controlsHost_; }
  // Whether the parts above have installed theirs.
  bool HasSceneView() const { return sceneView_ != &noSceneView_; }
  bool HasTrackView() const { return trackView_ != &noTrackView_; }
  bool HasRaceView() const { return raceView_ != &noRaceView_; }
  bool HasReplayRecorder() const { return replayRecorder_ != &noReplayRecorder_; }
  bool HasNetworkView() const { return networkView_ != &noNetworkView_; }
  bool HasServices() const { return services_ != &noServices_; }
  bool HasCarMakers() const { return carMakers_ != &noCarMakers_; }
  bool HasControlsHost() const { return controlsHost_ != &noControlsHost_; }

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
  bool autoJoinSlave = false;         // an auto-join master runs this machine's sessions

  RCarValues car;
  RRuleValues rules;
  REnvValues env;
  RControlValues controls;
  RRaceValues race;
  RLevelValues levels;

private:
  static RNoSceneView noSceneView_;
  static RNoTrackView noTrackView_;
  static RNoRaceView noRaceView_;
  static RNoReplayRecorder noReplayRecorder_;
  static RNoNetworkView noNetworkView_;
  static RNoServices noServices_;
  static RNoCarMakers noCarMakers_;
  static RNoControlsHost noControlsHost_;
  RSceneView *sceneView_ = &noSceneView_;
  RTrackView *trackView_ = &noTrackView_;
  RRaceView *raceView_ = &noRaceView_;
  RReplayRecorder *replayRecorder_ = &noReplayRecorder_;
  RNetworkView *networkView_ = &noNetworkView_;
  RServices *services_ = &noServices_;
  RCarMakers *carMakers_ = &noCarMakers_;
  RControlsHost *controlsHost_ = &noControlsHost_;
};

extern RContext *RCTX;
