// The car's construction, Init (every part in a fixed order), DestroyParts
// (the fixed order of deletion) and Reload. A part is made after the parts
// it reads at its creation, and a part the car cannot make stays null.
#include "engine/car/carpilotcontroller.h"
#include "engine/car/raudioset.h"
#include "engine/car/rbody.h"
#include "engine/car/rcamera.h"
#include "engine/car/rcardamage.h"
#include "engine/car/rexhaust.h"
#include "engine/car/rcar.h"
#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rnetcarpredictor.h"
#include "engine/car/rnumberedname.h"
#include "engine/car/rpartialphysics.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rroutebase.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/car/rwing.h"
#include "engine/car/rwipers.h"
#include "world/nodes/worldbillboardnode.h"
#include "world/scene/worldscene.h"
#include "engine/car/rnetphysics.h"
#include "engine/core/rcontext.h"
#include "engine/core/rplugin.h"
#include "engine/core/rprobe.h"
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/camera/drail.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vaska/toolkit/pvalues.h"
#include "vendax/core/archive.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qobject.h"
#include "vendax/core/osfiles.h"

#include <cstring>

namespace {

void Trace(const char *what) { vkProbe().CarPart(what); }

// Room for the parts Init makes in the car's block, each with its alignment.
template <class... T> constexpr size_t Room() { return ((sizeof(T) + alignof(T)) + ...); }
constexpr size_t PART_BLOCK_BYTES =
    Room<RTelemetry, RFilter, PBlinker, RInternalPhysics, RPartialPhysics, RCarDamage, RDriveLine,
         REngine, RGearBox, RBody, RSteer, RWipers, DRail, DDirector>() +
    RCar::MAX_WHEELS * Room<RSuspension>() + RCar::MAX_WINGS * Room<RWing>() +
    RCar::MAX_CAMERAS * Room<RCamera>() +
    // The car's two systems, one each of the suspensions, wheels and wings,
    // and those of the body, engine, gearbox and steering.
    (2 + 2 * RCar::MAX_WHEELS + RCar::MAX_WINGS + 4) * Room<PSystem>();

} // namespace

template <class T> void RCar::Destroy(T *&p, const char *what) {
  if (!p) return;
  Trace(what);
  partBlock.Delete(p);
}

bool RCarIsPlainName(const char *name) {
  if (!name || !*name) return false;
  if (!strcmp(name, ".") || !strcmp(name, "..")) return false;
  for (const char *p = name; *p; p++)
    if (*p == '/' || *p == '\\' || *p == ':') return false;
  return true;
}

RCar::RCar(const char *shortName_, uint32_t flags_) {
  qmsg("RCar ctor (%s)\n", shortName_ ? shortName_ : "");
  index = RCTX->GetCarCount();
  shortName = shortName_;
  netState = new RNetCarPredictor; // before Init, whose race-state reset clears its send time
  Init(flags_);
}

RCar::~RCar() {
  RCTX->OnCarPartsGone(this, true);
  DestroyParts();
  delete netState;
}

void RCar::Init(uint32_t flags_) {
  partBlock.Open(PART_BLOCK_BYTES);
  InitValues(flags_);
  MakeParameters();
  InitLightsAndRaceState();
  FindCarFolder();

  // The node all the car's looks hang under.
  if (RCTX->scene) {
    groupNode = new WorldGroupNode(RCTX->scene, "carGroup");
    RCTX->scene->AddNode(groupNode, nullptr);
  }

  // No wheels or wings until the load counts them; the cameras wait for it too.
  wheelCount = 0;
  wingCount = 0;
  MakeCameras();
  physicsType = PHYSICS_INTERNAL;
  trackCell = nullptr;

  MakePhysicsHosts();
  MakeDriveLineAndBody();
  MakeWheelsAndWings();
  MakeSoundSets(); // loaded with the car
  MakeAIDriver();
  partBlock.Close();
}

void RCar::InitValues(uint32_t flags_) {
  // Flags, the telemetry block and the plain values.
  flags = flags_;
  wrongWayCount = 0;
  lastLonDistance = 0;
  Trace("telemetry");
  telemetry = partBlock.Make<RTelemetry>(false);
  wheelPos = prevWheelPos = lastPos = DVector3();
  boundSize[0] = boundSize[1] = boundSize[2] = 0;
  odometer = 0;
  collisionVelocity = collisionAngVelocity = DVector3();
  collisionPartner = nullptr;
  collisionDueTime = 0;
  collisionPending = 0;
  blipThrottle = 0;
  cg = cgShift = DVector3();
  frontAxleDistance = rearAxleDistance = wheelBase = trackWidth = 0;
  staticLoadFront = staticLoadRear = gripAccLong = gripAccLat = 0;
  skin = 1;
  shadowTexture = nullptr;
  shadowWidth = shadowLength = shadowDark = shadowLight = shadowIntensity = 0;
  shadowOffset[0] = shadowOffset[1] = shadowOffset[2] = 0;
  loadSerial = 0;
  ownerRecord = nullptr;
  level = 0;
  backfireArmed = 0;

  // Controls, aids, the warp state and the tuning values.
  controls.Clear();
  absMaxVelocityRatio = absMinVelocityRatio = absMinVelocity = 0;
  brakeLightHold = aslBraking = 0;
  absBrakingFactor = 1;
  initialCond = InitialCond();
  ffMzFactor = ffFrictionFactor = ffStickFrictionFactor = ffDampingFactor = ffInertiaFactor = 1;
  ffGain = accFactor = 1;
  gripFactor = gripFactorAI = gripFactorPlayer = 1;
  aiUndersteerCorrect = aiOversteerCorrect = aiMaxVelocity = rcFactorAI = cgFactorAI = 0;

  // The force-feedback filter; a damping of 0 warns and becomes 1 s.
  Trace("ffDampingFilter");
  ffDampingFilter =
      partBlock.Make<RFilter>(false, RCTX->info ? RCTX->info->GetFloat("ini.ff_damping", 0) : 0);
}

void RCar::MakeParameters() {
  // Identity and the parameter nodes.
  carId = "unknown_id";
  penalty = 0;
  raceFlags = 0;
  char nodeName[32];
  RNumberedName(nodeName, sizeof nodeName, "car", index);
  Trace("params");
  params = partBlock.Make<PSystem>(true, nodeName, RCTX->parameterRoot);
  const struct {
    const char *name;
    float *value;
  } parameters[] = {
      {"ff_mz_factor", &ffMzFactor},
      {"ff_friction_factor", &ffFrictionFactor},
      {"ff_stickfriction_factor", &ffStickFrictionFactor},
      {"ff_damping_factor", &ffDampingFactor},
      {"ff_inertia_factor", &ffInertiaFactor},
      {"ff_gain", &ffGain},
      {"acc_factor", &accFactor},
      {"grip_factor", &gripFactor},
      {"grip_factor_ai", &gripFactorAI},
      {"grip_factor_player", &gripFactorPlayer},
      {"rc_factor_ai", &rcFactorAI},
      {"cg_factor_ai", &cgFactorAI},
  };
  // The tables hold literals, kept without a copy.
  for (const auto &p : parameters)
    params->AddParameterFloat(PSystem::STATIC_TEXTS, PSystemStaticText::Lasting(p.name), "",
                              p.value);
  Trace("telemetryParams");
  telemetryParams = partBlock.Make<PSystem>(true, "telemetry", params);
  const struct {
    const char *name, *unit;
    float *value;
  } signals[] = {
      {"acc_x", "m/s^2", &telemetry->prevAcc[0]},
      {"acc_y", "m/s^2", &telemetry->prevAcc[1]},
      {"acc_z", "m/s^2", &telemetry->prevAcc[2]},
      {"cg_height", "m", &telemetry->cgHeight},
      {"lap_distance", "m", &telemetry->lapLength},
      {"lon_distance", "m", &telemetry->longDistance},
      {"lon_distance_lap", "m", &telemetry->longDistanceLap},
      {"lon_distance_max_measured", "m", &telemetry->longDistanceMaxMeasured},
  };
  for (const auto &s : signals)
    telemetryParams->AddSignalFloat(PSystem::STATIC_TEXTS, PSystemStaticText::Lasting(s.name),
                                    PSystemStaticText::Lasting(s.unit), s.value);
}

void RCar::InitLightsAndRaceState() {
  // Flasher, flares, network identity, stopwatches, race state.
  Trace("flasher");
  flasher = partBlock.Make<PBlinker>(false);
  flasher->enabled = 1;
  flasher->SetTimes(500, 500);
  for (int i = 0; i < MAX_FLARES; i++) {
    flare[i] = nullptr;
    flareRule[i] = 0;
  }
  flareNode = generalNode = nullptr;
  lightsOn = 0;
  ownerClient = objectID = -1;
  airborneTimer = offTrackTimer = stationaryTimer = RSimStopwatch();
  ResetRaceState();
}

void RCar::FindCarFolder() {
  // The car's folder, or the one a reference.ini names (a skinned car).
  carDir.Clear();
  if (RCarIsPlainName(shortName.GetCString())) {
    carDir = "data/cars/";
    carDir += shortName;
    qstring refPath = carDir + "/reference.ini";
    if (QFileExists(refPath.GetCString())) {
      QInfo ref(refPath.GetCString());
      qstring refCar;
      ref.GetString("reference.car", refCar);
      if (RCarIsPlainName(refCar.GetCString())) {
        carDir = "data/cars/";
        carDir += refCar;
        skin = ref.GetInt("reference.skin", 0);
        qmsg("Reference.ini found; skinned car in '%s' (skin=%d)\n", carDir.GetCString(), skin);
      } else {
        qwarn("RCar: reference.car '%s' of '%s' is not a car folder name; ignored",
              refCar.GetCString(), shortName.GetCString());
      }
    }
  } else {
    qwarn("RCar: car name '%s' is not a car folder name; the car has no folder",
          shortName.GetCString());
  }
}

void RCar::MakePhysicsHosts() {
  // The outside physics' hosts; the plug-in itself comes with a load.
  Trace("extPhysics");
  extPhysics = partBlock.Make<RInternalPhysics>(false, this);
  extPhysics->LoadSettings(RCTX->info);
  physicsPlugin = nullptr;
  Trace("partialPhysics");
  partialPhysics = partBlock.Make<RPartialPhysics>(false, this);

  // The damage holder; the load makes its element.
  Trace("damage");
  damage = partBlock.Make<RCarDamage>(false);
}

void RCar::MakeDriveLineAndBody() {
  // The drive line first (the engine keeps it), then the body, which
  // needs the engine's physics world.
  Trace("driveLine");
  driveLine = partBlock.Make<RDriveLine>(false, this);
  Trace("engine");
  engine = partBlock.Make<REngine>(false, this);
  Trace("gearbox");
  gearbox = partBlock.Make<RGearBox>(false, this);
  if (RCTX->newtonWorld) {
    Trace("body");
    body = partBlock.Make<RBody>(false, this);
  }
  Trace("steer");
  steer = partBlock.Make<RSteer>(false, this);
  Trace("wipers");
  wipers = partBlock.Make<RWipers>(false, this);
}

void RCar::MakeWheelsAndWings() {
  // Suspension i, then wheel i: the wheel hangs on its suspension.
  for (int i = 0; i < MAX_WHEELS; i++) {
    Trace("suspension");
    susp[i] = partBlock.Make<RSuspension>(false, this, i);
    Trace("wheel");
    wheel[i] = new RWheel(this, i, RCTX->car);
  }

  // The wings.
  for (int i = 0; i < MAX_WINGS; i++) {
    Trace("wing");
    wing[i] = partBlock.Make<RWing>(false, this, i);
  }

  for (RPIDController &pid : hoverPID) {
    pid = RPIDController();
    pid.SetGains(1, 0, -0.05f);
  }
}

void RCar::MakeAIDriver() {
  // The AI driver, from the layer that has it.
  if (RCTX->HasCarMakers()) {
    Trace("robot");
    robot = RCTX->MakeRobot(this);
    Trace("route");
    route = RCTX->MakeRoute(this);
  }
}

void RCar::MakeCameras() {
  Trace("cameras");
  rail = partBlock.Make<DRail>(false);
  rail->Reserve(MAX_CAMERAS);
  for (int i = 0; i < MAX_CAMERAS; i++) {
    camera[i] = partBlock.Make<RCamera>(false, this);
    camera[i]->SetNumber(i);
    rail->AddCamera(camera[i]->GetAdapter());
  }
  director = partBlock.Make<DDirector>(false);
  director->AddRail(rail);
  director->SelectCamera(rail, 0);
}

// A frameport still showing this car's director gives it up before the
// director goes: the scene graph steps its frameports' directors.
void RCar::ReleaseCameras() {
  if (!director || !RCTX->scene || !RCTX->scene->GetCameraManager()) return;
  for (DViewport *port : RCTX->scene->GetCameraManager()->viewports)
    if (port->director == director) port->SetDirector(nullptr);
}

void RCar::DestroyParts() {
  RCTX->OnCarPartsGone(this, false);
  Destroy(telemetry, "~telemetry");
  Destroy(ffDampingFilter, "~ffDampingFilter");
  Destroy(body, "~body");
  Destroy(steer, "~steer");
  Destroy(wipers, "~wipers");
  Destroy(engine, "~engine");
  Destroy(gearbox, "~gearbox");
  Destroy(extPhysics, "~extPhysics");
  Destroy(partialPhysics, "~partialPhysics");
  Destroy(physicsPlugin, "~physicsPlugin");
  if (RCTX->physicsBridge) RCTX->physicsBridge->RemoveCar(this);
  Destroy(flasher, "~flasher");
  for (RSuspension *&s : susp) Destroy(s, "~suspension");
  for (RWheel *&w : wheel) Destroy(w, "~wheel");
  wheelCount = 0;
  for (int i = 0; i < diffCount; i++) Destroy(diff[i], "~differential");
  diffCount = 0;
  Destroy(driveLine, "~driveLine");
  Destroy(fuel, "~fuel");
  for (RCamera *&c : camera) Destroy(c, "~camera");
  ReleaseCameras();
  Destroy(director, "~director");
  Destroy(rail, "~rail");
  for (RWing *&w : wing) Destroy(w, "~wing");
  wingCount = 0;
  Destroy(robot, "~robot");
  Destroy(route, "~route");
  Destroy(archive, "~archive");
  airborneTimer.flags = offTrackTimer.flags = stationaryTimer.flags = 0;
  Destroy(damage, "~damage");
  if (views) RCTX->DeleteCarViews(views);
  views = nullptr;
  Destroy(pilot, "~pilot");
  DestroySounds();
  // The setup tree is the chain's head once it was read; on its own only
  // while a load stopped half way.
  if (setupIni != carIni) Destroy(setupIni, "~setupIni");
  setupIni = nullptr;
  Destroy(carIni, "~carIni"); // with the fallback chain
  defaultIni = nullptr;
  DestroyLooks();
  if (groupNode) Trace("~groupNode");
  delete groupNode;
  groupNode = nullptr;
  for (int i = 0; i < exhaustCount; i++) Destroy(exhaust[i], "~exhaust");
  exhaustCount = 0;
  Destroy(telemetryParams, "~telemetryParams");
  Destroy(params, "~params");
  partBlock.Release();
}

void RCar::StartOver(const char *name) {
  void *keptRecord = ownerRecord;
  int keptClient = ownerClient, keptObject = objectID;
  DestroyParts();
  if (name) shortName = name;
  Init(flags);
  ownerRecord = keptRecord;
  ownerClient = keptClient;
  objectID = keptObject;
}

void RCar::Reload(const char *name) {
  RCTX->Pause(true);
  RCTX->ConsolePrint("Reloading car.\n");
  QObjectReportNew("Car reload pre");
  MqReport(0, "Car reload pre");
  StartOver(name);
  Load();
  // Seen through its own cameras, the car's new ones take the view.
  if (RCTX->GetCamMode() == 0) RCTX->SetCamMode(0, -1, 0);
  QObjectReportNew("Car reload post");
  MqReport(0, "Car reload post");
  RCTX->Pause(false);
}
