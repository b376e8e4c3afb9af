// Loading a car from its folder. The settings chain is setup -> car.ini ->
// the default car, so a key missing in the setup comes from car.ini and one
// missing there from the default car. The parts load in an order later parts
// rely on: the drive line is linked only once engine, gearbox, wheels and
// differential exist, and the bounding size needs the suspensions.
#include "engine/car/rcamera.h"
#include "engine/car/rcar.h"

#include "engine/car/carpilotcontroller.h"
#include "engine/car/rbody.h"
#include "engine/car/rcardamage.h"
#include "engine/car/rexhaust.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rpartialphysics.h"
#include "engine/car/rmodel.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/car/rwipers.h"
#include "engine/car/rnetphysics.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rplugin.h"
#include "engine/core/vkfiles.h"
#include "kzm/gl/dglobal.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vaska/toolkit/pvalues.h"
#include "vendax/core/archive.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

// The version every car must reach, compared as text.
const char *const NEED_VERSION = "090";

// Reads the program's main settings, not the car's chain. Without main settings the answer is
// false, whatever default the caller passes.
bool MainSwitch(const char *key, int def) {
  return RCTX->info && RCTX->info->GetInt(key, def) != 0;
}

} // namespace

// Returns false when car.ini is not found or the car's id or version is refused. What was made up
// to that point stays in the members and is let go by DestroyParts, either at the next Load or
// with the car.
bool RCar::Load() {
  qdbg("Loading car '%s'", shortName.GetCString());
  // Loaded before: everything that load made is let go first, or the old
  // looks, settings and parts would stay behind under the new ones.
  if (loadSerial) StartOver();
  // Set before anything can fail, so a load that stops half way also counts as loaded and the next
  // Load starts over. Init puts it back to 0.
  loadSerial = ++RCTX->carsLoaded;
  if (!OpenSettings()) return false;
  // Taken only after OpenSettings, which may have put the setup in front: carIni is then the
  // setup's tree with car.ini behind it.
  QInfo *info = carIni;

  // Comes before the looks, exhausts and other parts because it sets cgShift, which LoadBackfire
  // subtracts from positions.
  LoadCarValues(info);
  LoadShaders();
  if (!CheckIdentity(info)) return false;
  LoadPhysicsType(info);

  flasher->SetTimes(info->GetInt("animation.flash_lights", 0),
                    info->GetInt("animation.flash_lights", 0));
  LoadLooks(info);

  gearbox->Load(info, nullptr);
  engine->Load(info, "engine");
  // The body is null when the context has no physics world, so each use of it in this method is
  // guarded.
  if (body) body->Load(info, "body");
  LoadBackfire(info);
  LoadAI(info);
  for (RCamera *c : camera)
    if (c) c->Load(info);

  // The count must be settled first: LoadChassis and LoadWheels loop up to it, and the anti-roll
  // bars are checked against it.
  LoadWheelCount(info);
  LoadChassis(info);
  LoadABS(info);
  // Follows LoadChassis, so each wheel is tied to a suspension that has already read its own
  // settings.
  LoadWheels(info);
  // Only now do the wheels weigh what the car says: the suspensions' load
  // checks need the whole car's mass.
  for (int i = 0; i < wheelCount; i++) susp[i]->CheckGeometry();
  if (wipers) wipers->Load(info, "wipers");

  LoadShifting(info);
  driveLine->Load(info);
  fuel = new PFuelModel(50);
  fuel->Load(info, "fuel");
  if (damage) damage->Load(info, this);
  LoadSounds(info);

  // The debug setting is in thousandths: 250 gives a brake control of 0.25. Without main settings
  // the brakes start at 0.
  controls.brakes = RCTX->info ? RCTX->info->GetInt("dbg_controls.brakes", 0) * 0.001f : 0;
  CalcBoundSize();
  LinkDriveLine();
  CalcStaticProperties();
  if (body) body->Verify("RCar:Load()");

  FinishLoad(info);
  CheckBrakeBalance();
  return true;
}

// Builds the settings chain and leaves its head in carIni. Only a missing car.ini makes it return
// false; a setup that can't be found is passed over silently and the car runs on car.ini alone.
bool RCar::OpenSettings() {
  qstring archivePath = carDir + "/data.ar";
  // Stays open for the rest of the load; FinishLoad deletes it, or DestroyParts does if the load
  // stops earlier.
  if (carDir.IsNotEmpty() && QFileExists(archivePath.GetCString()))
    archive = new QArchive(archivePath.GetCString());

  // The car's own settings, then the default car behind them.
  qstring iniPath =
      carDir.IsEmpty() ? qstring("") : qstring(vkFindDataFile("car.ini", carDir.GetCString()));
  // carDir is empty when FindCarFolder refused the car's name, so such a car ends here too.
  if (carDir.IsEmpty() || !QFileExists(iniPath.GetCString())) {
    char text[512];
    snprintf(text, sizeof text, "Can't find car.ini for '%s' (file '%s' not found)",
             shortName.GetCString(), iniPath.GetCString());
    qwarn("%s", text);
    RCTX->SetInfoText(text);
    return false;
  }
  carIni = new QInfo(iniPath.GetCString(),
                     MainSwitch("dev.note_ini_fallback", 0) ? QInfo::NOTE_FALLBACK : 0);
  // The default car sits beside the car's folder: for data/cars/abc this resolves to
  // data/cars/default/car.ini.
  qstring defaultPath = carDir + "/../default/car.ini";
  defaultIni = new QInfo(defaultPath.GetCString());
  if (!defaultIni->FileExists())
    qfatal("No data/cars/default.ini found (for default car parameters)");
  carIni->SetFallback(defaultIni);

  if (setupName.IsNotEmpty()) {
    // "fast.ini" and "fast" both name setup/fast/setup.ini.
    std::string name = setupName.GetCString();
    // Cuts from the last dot on, whatever follows it: "wet.v2.ini" becomes "wet.v2", but "wet.v2"
    // becomes "wet".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) name.resize(dot);
    const std::string setupPath =
        std::string(carDir.GetCString()) + "/setup/" + name + "/setup.ini";
    // The name is tested after the cut, as it will stand in the path. A name with a slash, or one
    // reduced to nothing or to a dot, is refused, so the path stays inside the car's setup folder.
    if (RCarIsPlainName(name.c_str()) && QFileExists(setupPath.c_str())) {
      setupIni = new QInfo(setupPath.c_str());
      setupIni->SetFallback(carIni);
      carIni = setupIni;
    }
    // carIni now holds the whole chain, and DestroyParts deletes it from there. A second owning
    // pointer to the same tree must not remain.
    setupIni = nullptr;
  }
  return true;
}

void RCar::LoadCarValues(QInfo *info) {
  info->GetString("car.name", carName);
  cg.Set(info->GetFloat("car.cg.x", 0), info->GetFloat("car.cg.y", 0.5f),
         info->GetFloat("car.cg.z", 0));
  // With this switch the car's origin moves to its centre of gravity. The old offset is kept in
  // cgShift and cg becomes zero: with cg.y 0.5, a point at height 0.3 in the settings ends up at
  // -0.2 once cgShift is subtracted.
  if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) {
    cgShift = cg;
    cg.Set(0, 0, 0);
  }
  // Must follow the switch above, so that the body gets the centre in the origin actually in use.
  if (body) body->SetCentreOfMass(cg);

  ffMzFactor = info->GetFloat("car.ff_factor", 1);
  ffFrictionFactor = info->GetFloat("car.ff_friction", 1);
  ffStickFrictionFactor = info->GetFloat("car.ff_stickfriction", 1);
  ffDampingFactor = info->GetFloat("car.ff_damping", 1);
  ffInertiaFactor = info->GetFloat("car.ff_inertia", 1);
  ffGain = info->GetFloat("car.ff_gain", 1);
  // The overall gain is folded into these four factors once, here: a friction of 0.8 with a gain
  // of 0.5 is stored as 0.4. ffMzFactor is stored without it.
  ffFrictionFactor *= ffGain;
  ffStickFrictionFactor *= ffGain;
  ffDampingFactor *= ffGain;
  ffInertiaFactor *= ffGain;
  accFactor = info->GetFloat("car.acc_factor", 1);
  gripFactorPlayer = info->GetFloat("car.grip_factor", 1);
}

bool RCar::CheckIdentity(QInfo *info) {
  info->GetString("car.id", carId, "");
  if (!vkIsValidID(carId.GetCString())) {
    qwarn("Car '%s' has bad ID (%s)", carName.GetCString(), carId.GetCString());
    return false;
  }
  info->GetString("car.version", version, "");
  // A text comparison goes character by character, so versions need the same width: "085" is
  // refused and "091" passes, but "0100" is refused because its second character is below '9'. A
  // missing version reads as empty and is refused as well.
  if (strcmp(version.GetCString(), NEED_VERSION) < 0) {
    qwarn("Car '%s' is incompatible with this Velkor version (car=%s, need %s)",
          carName.GetCString(), version.GetCString(), NEED_VERSION);
    return false;
  }
  return true;
}

// Internal physics is the starting choice and remains when no plug-in is named, when plug-ins are
// switched off or when the network bridge is absent or disabled.
void RCar::LoadPhysicsType(QInfo *info) {
  qstring physics, physicsTypeName;
  info->GetString("car.physics", physics, "");
  info->GetString("car.physics_type", physicsTypeName, "dynaxo_dll");
  physicsType = PHYSICS_INTERNAL;
  if (physicsTypeName == "dynaxo_dll" && physics.IsNotEmpty()) {
    if (MainSwitch("motrel.enable", 0)) {
      RCTX->ConsolePrint("Loading physics '%s'\n", physics.GetCString());
      qdbg("Dynaxo/DLL: loading physics '%s'", physics.GetCString());
      AttachPhysicsPlugin(physics.GetCString());
      physicsType = PHYSICS_PLUGIN;
    } else {
      qdbg("Dynaxo/DLL: skipping physics plugin loading (%s) because motrel.enable=0",
           physics.GetCString());
    }
  } else if (physicsTypeName == "dynaxo_net") {
    RNetPhysics *bridge = RCTX->physicsBridge;
    if (bridge && bridge->IsEnabled()) {
      physicsType = PHYSICS_NETWORK;
      // The bridge now knows this car; DestroyParts takes it out again with RemoveCar.
      bridge->AddCar(this);
    } else {
      qdbg(
          "Dynaxo/NET: car '%s' specifies dynaxo_net but that is not enabled in velkor.ini - using "
          "internal physics",
          carName.GetCString());
    }
  }
  if (partialPhysics) partialPhysics->Load(info);
}

void RCar::LoadBackfire(QInfo *info) {
  info->GetString("particles.backfire.type", backfireType, "backfire");
  backfireTime = info->GetInt("particles.backfire.time", 400);
  backfireTimeVariance = info->GetInt("particles.backfire.time_variance", 100);
  backfireTimeout = info->GetInt("particles.backfire.timeout", 400);
  backfireMinRpm = info->GetInt("particles.backfire.min_rpm", 5500);
  backfireMaxRpm = info->GetInt("particles.backfire.max_rpm", 100000);
  for (int k = 0; k < MAX_EXHAUSTS; k++) {
    const std::string prefix = "particles.backfire.exhaust" + std::to_string(k);
    // The numbering must run without gaps from 0: with exhaust0 and exhaust2 only the first is
    // made.
    if (!info->PathExists(prefix.c_str())) break;
    float pos[3] = {0, 0, 0}, normal[3] = {0, 0, 0};
    info->GetFloats((prefix + ".pos").c_str(), 3, pos);
    info->GetFloats((prefix + ".normal").c_str(), 3, normal);
    DVector3 p(pos[0], pos[1], pos[2]);
    if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) p -= cgShift;
    exhaust[exhaustCount++] = new RExhaust(k, p, DVector3(normal[0], normal[1], normal[2]), this);
  }
}

void RCar::LoadAI(QInfo *info) {
  aiUndersteerCorrect = info->GetFloat("ai.understeer_correct", 99999);
  aiOversteerCorrect = info->GetFloat("ai.oversteer_correct", 99999);
  gripFactorAI = info->GetFloat("ai.grip_factor", 1);
  rcFactorAI = info->GetFloat("ai.rc_factor", 0);
  cgFactorAI = info->GetFloat("ai.cg_factor", 0);
  aiMaxVelocity = info->GetFloat("ai.max_velocity", 50);
  const float springLat = info->GetFloat("ai.spring_lat_factor", 0);
  const float springDir = info->GetFloat("ai.spring_dir_factor", 0);
  // The robot exists only where the context has car makers. Its spring factors are set before its
  // lines are initialised.
  if (robot) {
    robot->springLatFactor = springLat;
    robot->springDirFactor = springDir;
    robot->InitAILines();
  }
}

void RCar::LoadWheelCount(QInfo *info) {
  wheelCount = info->GetInt("car.wheels", 4);
  // Suspensions and wheels exist for MAX_WHEELS places only, so the count is held between 0 and
  // that; a negative value means no wheels.
  if (wheelCount > MAX_WHEELS) {
    qwarn("RCar: wheels=%d, but max=%d", wheelCount, int(MAX_WHEELS));
    wheelCount = MAX_WHEELS;
  }
  if (wheelCount < 0) wheelCount = 0;
}

void RCar::LoadABS(QInfo *info) {
  absMaxVelocityRatio = info->GetFloat("abs.max_velocity_ratio", 1.1f);
  absMinVelocityRatio = info->GetFloat("abs.min_velocity_ratio", 1.0f);
  absMinVelocity = info->GetFloat("abs.min_velocity", 0);
  // Either the car's settings or the context's flag can switch ABS on, while ASL below depends on
  // the context's flag alone.
  if (info->GetInt("abs.enable", 0) != 0 || (RCTX->flags & RMF_ABS)) flags |= RCAR_ABS;
  absBrakingFactor = info->GetFloat("abs.braking_factor", 0.5f);
  if (RCTX->flags & RMF_ASL) flags |= RCAR_ASL;
}

void RCar::LoadShifting(QInfo *info) {
  blipThrottle = info->GetFloat("engine.shifting.blip_throttle", 0);
  if (blipThrottle > 0) flags |= RCAR_BLIP_THROTTLE;
  if (info->GetInt("engine.shifting.cut_throttle", 1) != 0) flags |= RCAR_CUT_THROTTLE;
  if (info->GetBool("engine.autoclutch", false) || (RCTX->flags & RMF_AUTO_CLUTCH))
    flags |= RCAR_AUTO_CLUTCH;
}

void RCar::CalcBoundSize() {
  // The bounding size: the body's box, lowered to the lowest a wheel reaches.
  DBox bounds;
  if (body && body->modelBody && body->modelBody->IsLoaded()) bounds = *body->box;
  for (int i = 0; i < wheelCount; i++) {
    // The lowest point with the suspension fully extended: a mount at -0.2, a maximum length of
    // 0.3 and a radius of 0.3 give -0.8.
    const float bottom = susp[i]->position.y - susp[i]->maxLength - wheel[i]->radius;
    if (bottom < bounds.min.y) bounds.min.y = bottom;
  }
  // All three sizes get the same radius, so the bound does not depend on how the car is turned.
  boundSize[0] = boundSize[1] = boundSize[2] = bounds.GetRadius();
}

void RCar::FinishLoad(QInfo *info) {
  if (RCTX->HasCarMakers()) {
    QInfo viewsIni(vkFindDataFile("views.ini", carDir.GetCString()));
    views = RCTX->LoadCarViews(this, &viewsIni);
  }
  delete archive;
  archive = nullptr;
  // The texture path and skin number are shared by all texture loading, so they are reset or the
  // next load would search this car's folders.
  kzmGetDGlobal()->texturePath.Clear();
  kzmGetDGlobal()->skinNumber = 0;

  pilot = new CarPilotController();
  // A pilot that fails to initialise is dropped and the load goes on, so a null pilot is a normal
  // state.
  if (!pilot->Init(this, pilotBody, info)) {
    delete pilot;
    pilot = nullptr;
  }
  CreateParticleSystems();
  RCTX->LoadCarScripts(this);

  if (MainSwitch("dev.note_ini_unused", 0)) {
    qstring dumpPath = carDir + "/car.ini";
    info->Dump(dumpPath.GetCString(), 1);
  }
}

// Warns only and changes nothing. Wheels at 0.6, 0.6, 0.4 and 0.4 average 0.5 and pass; four at
// 0.6 bring the warning. A car without wheels is skipped, which also avoids dividing by zero.
void RCar::CheckBrakeBalance() {
  if (wheelCount > 0) {
    float sum = 0;
    for (int i = 0; i < wheelCount; i++) sum += wheel[i]->brakingFactor;
    const float average = sum / float(wheelCount);
    if (fabsf(average - 0.5f) > 0.00001f)
      qwarn("Car '%s' braking factor of all the wheels don't average out to 0.5 per wheel (now: "
            "%.4f); "
            "brake balance is not correctly setup like this",
            carName.GetCString(), double(average));
  }
}

void RCar::AttachPhysicsPlugin(const char *name) {
  // Only a plain name, from the car's own plug-ins folder; the path is whole
  // so that no one changes the process's working folder under other threads.
  qstring folder = carDir;
  folder += "/plugins";
  char path[1024];
  if (!vkPluginPath(folder.GetCString(), name, "so", path, sizeof path)) {
    qwarn("Car '%s' attempted to load bad physics dll (%s); disabled", shortName.GetCString(),
          name);
    return;
  }
  physicsPlugin = new RPhysicsPlugin(path);
  // The object is made even if the library fails to load, so its state is asked afterwards and a
  // failed one is deleted. A non-null physicsPlugin thus passed this check.
  if (!physicsPlugin->IsOK()) {
    qwarn("Car '%s' attempted to load bad physics dll (%s); disabled", shortName.GetCString(),
          path);
    delete physicsPlugin;
    physicsPlugin = nullptr;
  }
}
