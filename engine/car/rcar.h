// One simulated car: the owner of every part of the car and the record the
// rest of the engine reads and writes when it deals with a car.
//
//   construction -> Init (every part, fixed order)   rcarlife.cpp
//   Load (the car's files, the settings chain)       rcarload.cpp
//   Step, PrepareStep, PostIntegrate, PostStep        rcarstep.cpp
//   Warp, velocities, hiding, collision correction    rcarplace.cpp
//   SetControls and the driving aids                  rcarcontrols.cpp
//   race flags, pit stops, levels, the AI             rcarrace.cpp
//   telemetry, attitude, masses                       rcartelemetry.cpp
//   the small operations and static properties        rcar.cpp
//   DestroyParts (fixed order), StartOver, Reload     rcarlife.cpp
//
// A part that a later layer of the car brings stays null until it does; a
// car without it is valid and steps. Pointers are owned unless said.
#pragma once

#include "engine/car/raudioset.h"
#include "engine/car/rcarblock.h"
#include "engine/car/rcarcontrols.h"
#include "engine/car/rpidcontroller.h"
#include "engine/core/rtime.h"
#include "kzm/math/dmatrix3.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dplane3.h"
#include "kzm/math/dquaternion.h"
#include "kzm/math/dvector3.h"
#include "vaska/tyres/rpacejkaquad.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <optional>

class CarPilotController;
class DCell;
class DDirector;
class DRail;
class DTexture;
class DWorld;
class PBlinker;
class PFuelModel;
class PSystem;
class QArchive;
class QInfo;
class RAudioProducer;
class RBody;
class RCamera;
class RCarDamage;
class RCarLight;
class RDifferential;
class RDriveLine;
class REngine;
class RExhaust;
class RFilter;
class RGearBox;
class RInternalPhysics;
class RModel;
class RNetCarPredictor;
class RPartialPhysics;
class RPhysicsPlugin;
class RRobotBase;
class RRouteBase;
class RSteer;
class RSuspension;
struct RTelemetry;
class RTrackPath;
class RViews;
class RWheel;
class RWing;
class RWipers;
class WorldBillBoardNode;
class WorldFlareNode;
class WorldGroupNode;
class WorldParticleEmitter;
class WorldProjectedShadowNode;
class WorldSinglePolyNode;
class WorldTransformationNode;
struct RPartialCarState;
struct RPhysicsOutput;
struct RRaceStatusCar;

// Car flags (RCar::flags).
enum : uint32_t {
  RCAR_AI = 0x1,      // the AI drives
  RCAR_NETWORK = 0x2, // state comes from another machine; no physics here
  RCAR_ABS = 0x4,     // abs.enable or assist.abs
  RCAR_ASL = 0x8,     // assist.asl: brakes to the AI line's speed
  RCAR_PACECAR = 0x10,
  RCAR_PACECAR_LEADING = 0x20,
  RCAR_COLLISION_PENDING = 0x40, // car-to-car collision correction pending
  RCAR_HOVER = 0x80,
  RCAR_WHEELS_VISIBLE = 0x100,
  RCAR_PIT_REQUESTED = 0x200,
  RCAR_IN_PIT = 0x400,
  RCAR_HIDDEN = 0x800,
  RCAR_FINISHED = 0x1000,
  RCAR_BLIP_THROTTLE = 0x2000, // engine.shifting.blip_throttle > 0
  RCAR_CUT_THROTTLE = 0x4000,  // engine.shifting.cut_throttle
  RCAR_AUTO_CLUTCH = 0x8000,   // engine.autoclutch or assist.auto_clutch
  RCAR_GHOST = 0x20000,
  RCAR_OUTSIDE_VIEW = 0x40000, // the view is not an inside camera of this car
  RCAR_TRAFFIC = 0x80000,
};

// Race flags (RCar::raceFlags).
enum : int {
  RACEFLAG_DISQUALIFIED = 1,
  RACEFLAG_CAR_PROBLEM = 2,
  RACEFLAG_WRONG_DIRECTION = 4,
};

// A place on the track: the car faces from `to` towards `from`, which marks
// its front.
struct RCarPlace {
  DVector3 from, to;
};

// The initial conditions a warp hands a physics plug-in: 17 words.
struct RPluginInitialCond {
  float position[3];
  float velocity[3];
  float rotation[9];
  int32_t gear;
  float rpm;
};

class RCar {
public:
  enum {
    MAX_WHEELS = 8,
    MAX_WINGS = 10,
    MAX_DIFFERENTIALS = 3,
    MAX_CAMERAS = 10,
    MAX_SOUNDSETS = 17,
    MAX_EXHAUSTS = 10,
    MAX_FLARES = 60,
    PARTICLE_SYSTEMS = 7,
  };
  // Flare rules (flareRule): lit with the lights, with the flashing lights,
  // with the brakes.
  enum { FLARE_PLAIN = 0, FLARE_REAR = 1, FLARE_BRAKE = 2 };
  // Sound set slots, in the order Init names them.
  enum {
    SS_ACCELERATE_OUT,
    SS_DECELERATE_OUT,
    SS_ACCELERATE_IN,
    SS_DECELERATE_IN,
    SS_REVERSE_IN,
    SS_REVERSE_OUT,
    SS_THROTTLE_ON,
    SS_THROTTLE_OFF,
    SS_SKID,
    SS_WIND,
    SS_COLLIDE,
    SS_BRAKE_SQUEAL,
    SS_BUMPSTOP,
    SS_HORN,
    SS_GEARWHINE,
    SS_GEARWHINE_OFF,
    SS_BRAKE,
  };
  // Physics types (physicsType).
  enum { PHYSICS_INTERNAL = 0, PHYSICS_PLUGIN = 1, PHYSICS_NETWORK = 2 };

  // Lifecycle (rcarlife.cpp). A name from outside that would leave
  // data/cars is refused: the car then has no folder to load from.
  RCar(const char *shortName, uint32_t flags);
  ~RCar();
  RCar(const RCar &) = delete;
  RCar &operator=(const RCar &) = delete;
  void Init(uint32_t flags);
  void DestroyParts(); // every pointer null afterwards; safe on any car
  void Reload(const char *name);
  // Back to the car as built (a new name when one is given), keeping who
  // owns it: what a load made goes with its parts.
  void StartOver(const char *name = nullptr);
  bool Load(); // the car's files: false when it can't drive
  void AttachPhysicsPlugin(const char *name);
  void MakeCameras();    // ten, numbered 0..9, on the car's rail under its director
  void ReleaseCameras(); // no frameport keeps the car's director

  // The 1 ms step and the frame's work (rcarstep.cpp). The scene runs Step
  // for every car, the world's update, then PostIntegrate.
  void Step();
  void PrepareStep();
  void PostIntegrate();
  void PostStep();
  // The end of a network car's step: the body's, then the collision
  // correction once it is due.
  void StepRemoteTail();
  void UpdateLights();

  // Outside physics (rcarplugins.cpp): the step through a whole-physics
  // plug-in; a checked, converted output written into the car; the body's
  // rotation from a matrix; the partial-physics plug-in's car-state record
  // with the ten nearest opponents.
  void StepPhysicsPlugin();
  void ApplyPhysicsOutput(const RPhysicsOutput *out);
  void SetRotationMatrix(const DMatrix3 &m);
  void FillPartialPhysicsState(RPartialCarState *r);
  void FillPartialPhysicsOpponents(RPartialCarState *r);
  // A state from outside in plug-in axes, EXTERNAL_STATE_WORDS 32-bit words:
  // floats 4..6 the velocity, 7..9 and 10..12 the acceleration and angular
  // acceleration, 22 the engine's speed, 23 the steering force; word 27 the
  // gearbox index as an integer. The frame's update follows.
  enum { EXTERNAL_STATE_WORDS = 28 };
  void ApplyExternalState(const float *state);

  // Looks (rcargraphics.cpp): once a frame after the steps, the node
  // placement from the body; the model sets the camera picks; the name plate.
  void UpdateGraphics();
  void UpdateSimpleShadow();
  void UpdateProjectedShadow();
  void ShowInteriorModels();
  void ShowExteriorModels();
  void HideAllModels();
  void SetNameTexture(const char *text);
  void CreateParticleSystems();
  // The car's shader file into the scene's world (rcardebug.cpp); true.
  bool LoadShaders();
  int PaintDebugBoxes(); // the collision box or hull and the driver's bones; 0
  // Sounds (rcaraudio.cpp): the sound sets fed from the car's state, once a
  // frame.
  void UpdateAudio();
  // What the body gathers from the wheels, suspensions and wings.
  void ApplyWheelForcesToBody();
  void ApplyWingForcesToBody();

  // Placement (rcarplace.cpp)
  void Warp(const RCarPlace &place, bool withPlugin);
  void WarpToGridOrPit(int kind, int n);
  void WarpToRacePositionGrid();
  float GetWarpHeight();
  void SetRotationalVelocity(const DVector3 &w);
  void SetRotation(const DQuaternion &q);
  bool WrapIntoEndlessBox();
  void MarkCollision(RCar *other);
  void ApplyCollisionCorrection();
  // Both cars' velocities to the network, unless a correction of either
  // is pending.
  static void SendCollisionVelocities(RCar *a, RCar *b);
  // A point of the exterior model's frame in the world (unchanged without
  // the model).
  void ModelToWorld(const DVector3 &in, DVector3 &out) const;

  // Flags and small operations (rcar.cpp)
  bool HasPhysicsPlugin() const { return physicsPlugin != nullptr; }
  bool IsNetworkPhysics() const { return physicsType == PHYSICS_NETWORK; }
  void ResetAudio();
  void SetHover(bool on) { SetFlag(RCAR_HOVER, on); }
  void SetWheelsVisible(bool on) { SetFlag(RCAR_WHEELS_VISIBLE, on); }
  void SetInPit() { flags |= RCAR_IN_PIT; }
  void SetNetworkCar(bool on) { SetFlag(RCAR_NETWORK, on); }
  void SetGhost() { flags |= RCAR_GHOST; }
  void ClearGhost() { flags &= ~RCAR_GHOST; }
  void SetFinished(bool on) { SetFlag(RCAR_FINISHED, on); }
  void SetPaceCarLeading(bool on) { SetFlag(RCAR_PACECAR_LEADING, on); }
  void SetCollisionPending() { flags |= RCAR_COLLISION_PENDING; }
  void ClearCollisionPending() { flags &= ~RCAR_COLLISION_PENDING; }
  bool TestFlags(uint32_t mask) const { return (flags & mask) != 0; }
  bool IsAI() const { return TestFlags(RCAR_AI); }
  bool IsNetworkCar() const { return TestFlags(RCAR_NETWORK); }
  bool IsLocal() const { return !TestFlags(RCAR_NETWORK); }
  bool IsPaceCar() const { return TestFlags(RCAR_PACECAR); }
  bool IsPaceCarLeading() const { return TestFlags(RCAR_PACECAR_LEADING); }
  bool IsCollisionPending() const { return TestFlags(RCAR_COLLISION_PENDING); }
  bool IsPitStopRequested() const { return TestFlags(RCAR_PIT_REQUESTED); }
  bool IsInPit() const { return TestFlags(RCAR_IN_PIT); }
  bool IsHidden() const { return TestFlags(RCAR_HIDDEN); }
  bool IsFinished() const { return TestFlags(RCAR_FINISHED); }
  bool IsGhost() const { return TestFlags(RCAR_GHOST); }
  bool IsTraffic() const { return TestFlags(RCAR_TRAFFIC); }
  void RequestPitStop();
  void ClearRaceFlag(int bits) { raceFlags &= ~bits; }
  void GetProblemText(qstring &out) const;
  void FireGenericEvents();
  void SetLights(bool on) { lightsOn = on ? 1 : 0; }
  void SetPosition(const DVector3 &p);
  void ConvertBodyToWorldDir(const DVector3 &in, DVector3 &out) const;
  void ConvertBodyToWorldPos(const DVector3 &in, DVector3 &out) const;
  void ConvertWorldToBodyDir(const DVector3 &in, DVector3 &out) const;
  void ConvertWorldToBodyPos(const DVector3 &in, DVector3 &out) const;
  void SyncMovables();
  void UpdateDriveLine();
  // Engine, gearbox, the first differential and its wheels as one tree; the
  // loaded parts and the differentials attached first.
  void LinkDriveLine();
  void UpdateWheelEffects();
  // The steering wheel's angle onto every steered wheel in use, scaled from
  // the steering wheel's lock to the wheel's.
  void ApplySteering();
  void RecordReplayFrame();
  void ReplayStep(float) {}
  void SetScale(float f);
  void SetCG(const DVector3 &v);
  void CalcStaticProperties();
  void ResetFuel();
  bool AreBrakeLightsOn() const;
  const char *GetCarDir() const { return carDir.GetCString(); }
  const char *GetShortName() const { return shortName.GetCString(); }
  int GetTrackNode() const { return trackNode; }
  RFilter *GetFFDampingFilter() const { return ffDampingFilter; }
  int GetBrakeLightHold() const { return brakeLightHold; }
  int GetCollisionDueTime() const { return collisionDueTime; }
  void SetCollisionDueTime(int t) { collisionDueTime = t; }
  // The speed of the body (0 without one) and its world velocity.
  float GetSpeed() const;
  DVector3 GetVelocity() const;
  void SetVelocity(const DVector3 &v);
  void Hide(); // not drawn, no contacts
  void Show();

  // Controls and aids (rcarcontrols.cpp)
  void SetControls(const RCarControls &c);
  float GetBrakes() const;
  float GetSteeringTorque() const;
  float GetWheelSpeedRatio(float fallback) const;

  // Race flags, pit stops, levels and the AI (rcarrace.cpp)
  void SetRaceFlag(int bits);
  void UpdatePitStop();
  void AddPenalty(int n);
  // The local driver's result of the session to the statistics service
  // (rcarresult.cpp).
  void OutRaceResult();
  RRaceStatusCar *SetObjectID(int id);
  void MakePaceCar();
  void ResetRaceState();
  void ApplyLevel();
  void SetGripFactorPlayer(float g);
  // The roll centres from their loaded places, the centre of gravity's
  // shift and each suspension's offset (an AI car's drawn towards the
  // centre of gravity); the base height the offsets count from: the mean
  // loaded height.
  void PlaceRollCentres();
  float GetBaseRollCentreHeight() const;
  void EnableAI();
  void DisableAI();
  void AIStartLearning();
  void AIStopLearning();
  void AIToggleLearning();
  void AIStoreLastLap();
  void AIStoreRaceLine();
  void PlayImpactSound();

  // Telemetry and attitude (rcartelemetry.cpp)
  void UpdateTelemetry();
  float GetSlipBalance() const;
  float GetRoll() const;
  float GetPitch() const;
  float GetSurfaceRoll() const;
  float GetSurfacePitch() const;
  float GetHeading() const;
  float GetBodySlipAngle() const;
  float GetAILineDelta() const;
  float GetTotalMass() const;
  float GetBodyAndEngineMass() const;
  float GetTachoVelocity() const;
  void AddDifferential(RDifferential *d);
  int GetRemoteFlags() const;

  // What the 1 ms step reads comes first, together, so that a field of cars
  // keeps few cache lines each; what frames, loads and the race read
  // follows from the sounds on.

  // Identity and status
  int index = 0;
  uint32_t flags = 0;
  int ownerClient = -1;
  int objectID = -1;
  int penalty = 0;
  int raceFlags = 0;
  PSystem *params = nullptr;
  PSystem *telemetryParams = nullptr;

  // Parts. What the car makes for itself, its wheels aside, shares one block
  // (rcarblock.h).
  RCarBlock partBlock;
  RWheel *wheel[MAX_WHEELS] = {};
  int wheelCount = 0;
  RSuspension *susp[MAX_WHEELS] = {};
  int wingCount = 0;
  RWing *wing[MAX_WINGS] = {};
  RSteer *steer = nullptr;
  RWipers *wipers = nullptr;
  REngine *engine = nullptr;
  RGearBox *gearbox = nullptr;
  RDifferential *diff[MAX_DIFFERENTIALS] = {};
  int diffCount = 0;
  RBody *body = nullptr;
  RDriveLine *driveLine = nullptr;
  PFuelModel *fuel = nullptr;
  void *ownerRecord = nullptr; // the owning player's record; not owned
  int physicsType = PHYSICS_INTERNAL;
  RPhysicsPlugin *physicsPlugin = nullptr;
  RInternalPhysics *extPhysics = nullptr;
  RPartialPhysics *partialPhysics = nullptr;
  RTelemetry *telemetry = nullptr;
  RRobotBase *robot = nullptr;
  RRouteBase *route = nullptr; // over the traffic waypoints (RCTX->MakeRoute)
  RTrackPath *trackPath = nullptr;
  RCarDamage *damage = nullptr;
  RViews *views = nullptr;
  RFilter *ffDampingFilter = nullptr;
  CarPilotController *pilot = nullptr;
  RNetCarPredictor *netState = nullptr; // made and deleted with the car, kept over a reload
  PBlinker *flasher = nullptr;

  // Tuning values
  float aiUndersteerCorrect = 0, aiOversteerCorrect = 0, aiMaxVelocity = 0;
  float gripFactorAI = 1, gripFactorPlayer = 1, gripFactor = 1;
  float rcFactorAI = 0, cgFactorAI = 0;
  float ffGain = 1, ffMzFactor = 1;
  float ffFrictionFactor = 1, ffStickFrictionFactor = 1, ffDampingFactor = 1, ffInertiaFactor = 1;
  float accFactor = 1;

  // Static properties (CalcStaticProperties)
  float frontAxleDistance = 0, rearAxleDistance = 0, wheelBase = 0, trackWidth = 0;
  float staticLoadFront = 0, staticLoadRear = 0;
  float gripAccLong = 0, gripAccLat = 0;

  // Geometry and assists
  DVector3 cg, cgShift;
  int level = 0;
  float absMaxVelocityRatio = 0, absMinVelocityRatio = 0, absMinVelocity = 0, absBrakingFactor = 1;
  uint8_t aslBraking = 0;
  uint8_t brakeLightHold = 0;
  uint8_t lightsOn = 0;
  float blipThrottle = 0;
  RSimStopwatch airborneTimer, offTrackTimer, stationaryTimer;
  RCarControls controls = {};
  DVector3 resetPosition, resetOffset;
  float resetTrackInfo[2] = {0, 0};
  float lastLonDistance = 0;
  int wrongWayCount = 0;
  int trackNode = 0;

  // Step bookkeeping
  DVector3 prevWheelPos, wheelPos;
  DCell *trackCell = nullptr;
  float boundSize[3] = {0, 0, 0};
  float odometer = 0;
  // The kerb's shake under the wheels: a triangle wave (-1..1) whose
  // frequency follows the car's speed, like the rumble a driver feels, run on
  // the car's own steps so that no device or frame rate reaches the physics.
  float kerbPhase = 0; // 0..1000, a period
  float kerbLevel = -1;
  void StepKerbWave();
  DVector3 lastPos;
  DVector3 collisionVelocity, collisionAngVelocity;
  RCar *collisionPartner = nullptr; // not owned
  int collisionDueTime = 0;
  uint8_t collisionPending = 0;
  RCar *carAhead = nullptr, *carFollowing = nullptr; // set by the scene; not owned
  int lastPostStepTime = 0;

  // Sounds
  RAudioProducer *sndShiftIn = nullptr, *sndShiftOut = nullptr, *sndShiftMiss = nullptr,
                 *sndStarter = nullptr, *sndHorn = nullptr, *sndIndicator = nullptr,
                 *sndWarnRpm = nullptr, *sndSkid2 = nullptr, *sndSkid = nullptr;
  RAudioset *soundSet[MAX_SOUNDSETS] = {};

  // A warp's, cameras, lights and the hover mode
  RPluginInitialCond pluginInitialCond = {};
  RCamera *camera[MAX_CAMERAS] = {};
  DDirector *director = nullptr;
  DRail *rail = nullptr;
  RCarLight *carLights = nullptr;
  RExhaust *exhaust[MAX_EXHAUSTS] = {};
  int exhaustCount = 0;
  RPIDController hoverPID[MAX_WHEELS]; // the hover mode's height followers
  struct InitialCond {
    DVector3 position;
    DQuaternion orientation;
    DMatrix3 rotation3;
    DMatrix4 rotation4;
  } initialCond;
  int skin = 1;

  // Graphics and models
  WorldGroupNode *groupNode = nullptr;
  DTexture *shadowTexture = nullptr;
  float shadowWidth = 0, shadowLength = 0, shadowOffset[3] = {0, 0, 0};
  float shadowDark = 0, shadowLight = 0, shadowIntensity = 0;
  RModel *shadowModel = nullptr;
  WorldSinglePolyNode *simpleShadow = nullptr;
  WorldProjectedShadowNode *projectedShadow = nullptr;
  WorldParticleEmitter *particles[PARTICLE_SYSTEMS] = {};
  qstring backfireType;
  int backfireTime = 0, backfireTimeVariance = 0, backfireTimeout = 0;
  int backfireMinRpm = 0, backfireMaxRpm = 0;
  uint8_t backfireArmed = 0;
  WorldBillBoardNode *nameBillboard = nullptr;
  DTexture *nameTexture = nullptr;
  qstring nameText;
  DWorld *world = nullptr;
  int loadSerial = 0;
  DPlane3 shadowPlane;
  uint8_t shadowValid = 0;
  WorldFlareNode *flare[MAX_FLARES] = {};
  int flareRule[MAX_FLARES] = {};
  DTexture *flareTexture = nullptr;
  int flareTextureRef = 0; // the texture manager's reference of flareTexture
  RModel *helmet = nullptr;
  DVector3 helmetPos;
  struct Smoothing {
    float value = 0, factor = 0.2f;
  } helmetFilter[3];
  RModel *pilotBody = nullptr;
  WorldTransformationNode *flareNode = nullptr, *generalNode = nullptr;
  // The helmet's and driver's transformation nodes (null: not loaded).
  WorldTransformationNode *helmetNode = nullptr, *pilotNode = nullptr;

  // Settings and names
  qstring carId, version;
  QInfo *carIni = nullptr;
  QInfo *defaultIni = nullptr;
  QInfo *setupIni = nullptr;
  qstring carDir, carName, shortName;
  QArchive *archive = nullptr;
  qstring setupName;

private:
  // A part's end, from the block or the heap (rcarlife.cpp).
  template <class T> void Destroy(T *&p, const char *what);
  void LoadLooks(QInfo *info);
  void LoadFlares(QInfo *info);
  void DestroyLooks();
  void ShowSteeringWheel(bool on);
  void MakeSoundSets();
  void LoadSounds(QInfo *info);
  void DestroySounds();
  void SetFlag(uint32_t bit, bool on) { on ? flags |= bit : flags &= ~bit; }
  // Init's steps in their order (rcarlife.cpp), each part made in the car's block.
  void InitValues(uint32_t flags_); // plain values, controls, tuning; telemetry and ff filter
  void MakeParameters();            // identity and the car's parameter and telemetry nodes
  void InitLightsAndRaceState();    // flasher, flares, network identity, timers, race state
  void FindCarFolder();             // data/cars/<name>, or the car reference.ini names
  void MakePhysicsHosts();          // outside and partial physics hosts, the damage holder
  void MakeDriveLineAndBody();      // drive line, engine, gearbox, body, steering, wipers
  void MakeWheelsAndWings();        // MAX_WHEELS suspensions and wheels, wings, hover PIDs
  void MakeAIDriver();              // robot and route, where a layer makes them
  // Load's steps in their order (rcarload.cpp).
  bool OpenSettings();               // archive and settings chain; false without a car.ini
  void LoadCarValues(QInfo *info);   // name, centre of gravity, force feedback, grip
  bool CheckIdentity(QInfo *info);   // id and version; false (warned) when the car can't drive
  void LoadPhysicsType(QInfo *info); // internal, plug-in or network; the partial physics
  void LoadBackfire(QInfo *info);    // backfire timing and the exhausts
  void LoadAI(QInfo *info);          // the AI's corrections and its driver's springs
  void LoadWheelCount(QInfo *info);  // car.wheels, held to 0..MAX_WHEELS
  void LoadABS(QInfo *info);         // ABS values and flag, the ASL flag
  void LoadShifting(QInfo *info);    // blip, throttle cut and automatic clutch flags
  void CalcBoundSize();              // the body's box down to the lowest wheel
  void FinishLoad(QInfo *info);      // views, the pilot, particles, scripts; archive let go
  void CheckBrakeBalance();          // warns when the wheels' braking factors don't average 0.5
  // UpdateAudio's steps in their order (rcaraudio.cpp); vis is 0 for a hidden car, else 1.
  bool UpdateEngineAudio(float vis, float speed, float rpm, float torque, float throttle,
                         float brakes); // engine pair and brake squeal; true: the "on" sets
  void UpdateWindAndWhineAudio(float vis, float speed, bool on); // whine: on or off set
  void UpdateSkidAudio(float vis);                 // the wheels' skids, 2-D for the focus view
  void UpdateSwitchedAudio(float vis);             // horn, rev warning, indicator; shift sounds
  void UpdateSurfaceAudio(float vis, float speed); // the focus car's surface sets
  void UpdateBackfire(float throttle, float rpm);  // one per throttle lift in the rpm window
  // The parts of the chassis in the load's order (rcarparts.cpp):
  // suspensions, anti-roll bars and wings; then wheels and steering.
  void LoadChassis(QInfo *info);
  void LoadWheels(QInfo *info);
  // The wheels', suspensions' and wings' turns in the step.
  void PrepareWheels();   // tyre evaluation, suspension forces cleared
  RPacejkaQuad tyreQuad_; // the four wheels' tyres side by side
  void CalcWingForces();
  void CalcSuspensionForces();
  void PreIntegrateWheels();
  float GetWheelSurfaceDistance(int i) const; // to the ground below; 0.99 or more: none
  DVector3 GetWheelCentre(int i) const;       // body axes
  // The drive line's side of the car (rcardriveline.cpp).
  float GetEngineMass() const;
  void SetMaxTorqueFactor(float f);
  // What soundSet points at: inside the car, seventeen allocations fewer
  // each time a car is made.
  std::optional<RAudioset> ownSoundSets_[MAX_SOUNDSETS];
};

// True for a name that stays one folder below its parent: not empty, not "."
// or "..", without '/', '\' or ':'. Car names, reference.ini's car and
// setup names from outside go through it before they become paths.
bool RCarIsPlainName(const char *name);
