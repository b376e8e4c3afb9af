/*
 * Changes a running car's parts from the console and starts its analyses. A setup command picks
 * the local or the focus car and reads its values at fixed offsets in the line. Where it takes
 * RStepLock, it does so after reading and checking, so that the lock is held briefly and no step
 * meets a half-made change. Angles are typed in degrees and stored in radians. Commands return
 * true whether or not they found something to change.
 */
#include "engine/scripting/rcarsetupcommands.h"

#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rnetphysics.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rtyreanalysis.h"
#include "engine/car/rwheel.h"
#include "engine/car/rwing.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/scripting/rcommandargs.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/rscriptinghooks.h"
#include "engine/track/ai/rrobot.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/qinfo.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Typed degrees are divided by this: 90 / 57.29578 is about 1.5708 radians.
constexpr float DEGREES_PER_RADIAN = 57.29578f;
// These offsets are the lengths of the command words with their blanks: "analyse " has 8
// characters, "dynaxo spare " 13, "dynaxo aux0 " 12 and "dynaxo motionnoisegain " 23.
constexpr int ANALYSE_WHAT = 8;
constexpr int DYNAXO_SPARE_ARGS = 13, DYNAXO_AUX0_ARGS = 12, DYNAXO_GAIN_ARGS = 23;
constexpr const char *ANALYSIS_FILE = "data/dump/analyse.txt";

RTyreAnalysis *TyreAnalysis() {
  RScriptingDevices &h = vkScriptingDevices();
  return h.TyreAnalysis();
}

RNetPhysics *NetPhysics() {
  RScriptingDevices &h = vkScriptingDevices();
  return h.NetPhysics();
}

// A wheel's camber or toe: index at indexPos, degrees at valuePos.
bool SetWheelAngle(const char *line, int indexPos, int valuePos, float RWheel::*angle) {
  RCar *car = RCTX->GetLocalCar();
  // "camber 2 -1.5" has its index at 7 and its angle at 9, which stores about -0.0262 radians in
  // wheel 2. A two-digit index still works, since the number reader skips the blank that then
  // stands at the value's offset.
  const int i = vkCommandInt(line, indexPos);
  if (!car || i < 0 || i >= car->wheelCount) return true;
  const float radians = vkCommandFloat(line, valuePos) / DEGREES_PER_RADIAN;
  RStepLock lock;
  car->wheel[i]->*angle = radians;
  return true;
}

// One axis of the focus car's centre of gravity; the others kept.
bool SetCGAxis(const char *line, float DVector3::*axis) {
  RCar *car = RCTX->GetFocusCar();
  if (!car) return true;
  // The whole vector is copied and handed back through SetCG, because only one axis comes from the
  // line.
  DVector3 cg = car->cg;
  cg.*axis = vkCommandFloat(line, 5);
  RStepLock lock;
  car->SetCG(cg);
  return true;
}

bool SetHover(bool on) {
  if (RCar *car = RCTX->GetLocalCar()) car->SetHover(on);
  return true;
}

} // namespace

bool CmdArbRate(const char *line) {
  RCar *car = RCTX->GetLocalCar();
  if (!car) return true;
  const int i = vkCommandInt(line, 8);
  // With 4 wheels the indexes 0 to 3 pass. A missing number reads as 0 and so means the first
  // suspension.
  if (i < 0 || i >= car->wheelCount) {
    RCTX->ConsolePrint("Suspension index %d out of range, 0-%d.", i, car->wheelCount - 1);
    return true;
  }
  RSuspension *s = car->susp[i];
  // A suspension without a partner has no bar to set. With one, both ends get the same rate under
  // one lock, so no step sees them differ.
  if (!s->arbPartner) return true;
  const float rate = vkCommandFloat(line, 10);
  RStepLock lock;
  s->arbRate = s->arbPartner->arbRate = rate;
  return true;
}

bool CmdCamber(const char *line) { return SetWheelAngle(line, 7, 9, &RWheel::camber); }

bool CmdToe(const char *line) { return SetWheelAngle(line, 4, 6, &RWheel::toe); }

bool CmdCGX(const char *line) { return SetCGAxis(line, &DVector3::x); }

bool CmdCGY(const char *line) { return SetCGAxis(line, &DVector3::y); }

bool CmdCGZ(const char *line) { return SetCGAxis(line, &DVector3::z); }

bool CmdGearRatio(const char *line) {
  RCar *car = RCTX->GetLocalCar();
  RGearBox *gearbox = car ? car->gearbox : nullptr;
  if (!gearbox) return true;
  const int i = vkCommandInt(line, 10);
  // The upper bound is itself a valid index here, unlike for wheels and wings: a gearbox with
  // gears at 5 takes 0 to 5.
  if (i < 0 || i > gearbox->gears) {
    RCTX->ConsolePrint("Gear index %d out of range, 0-%d.", i, gearbox->gears);
    return true;
  }
  const float ratio = vkCommandFloat(line, 12);
  RStepLock lock;
  gearbox->SetGearRatio(i, ratio);
  // The gear in use drives with its new ratio at once, not after a shift.
  if (i == gearbox->curGear) {
    // SetGearRatio changes the gear's entry, SetRatio the ratio now driving; the driveline is
    // updated last so that it follows the new value.
    gearbox->SetRatio(ratio);
    car->UpdateDriveLine();
  }
  return true;
}

bool CmdWingAngle(const char *line) {
  RCar *car = RCTX->GetLocalCar();
  if (!car) return true;
  const int i = vkCommandInt(line, 10);
  if (i < 0 || i >= car->wingCount) {
    RCTX->ConsolePrint("Wing index %d out of range, 0-%d.", i, car->wingCount - 1);
    return true;
  }
  const float radians = vkCommandFloat(line, 12) / DEGREES_PER_RADIAN;
  RStepLock lock;
  car->wing[i]->SetAngle(radians);
  return true;
}

bool CmdRollCenterY(const char *line) {
  RCar *car = RCTX->GetFocusCar();
  if (!car) return true;
  // The line gives a height, but the suspensions keep an offset from the car's base height: 0.25
  // typed over a base of 0.10 stores 0.15.
  const float offset = vkCommandFloat(line, 13) - car->GetBaseRollCentreHeight();
  {
    // All suspensions get the offset before the roll centres are placed from it, within one lock.
    // The block ends the lock before the console prints.
    RStepLock lock;
    for (int i = 0; i < car->wheelCount; i++) car->susp[i]->rollCentreOffset = offset;
    car->PlaceRollCentres();
  }
  RCTX->ConsolePrint("Set rollcenter.y to %.4f\n", double(offset));
  return true;
}

bool CmdBrakeBalance(const char *line) {
  RCar *car = RCTX->GetLocalCar();
  if (!car) return true;
  if (car->wheelCount < 4) {
    static const char NEEDS[] = "'brakebalance' command needs at least 4 wheels";
    RCTX->ConsolePrint("%s\n", NEEDS);
    qwarn("%s", NEEDS);
    return true;
  }
  const float front = vkCommandFloat(line, 13);
  RStepLock lock;
  // Wheels 0 and 1 share the typed value and wheels 2 and 3 the rest of 1: "brakebalance 0.6"
  // gives 0.6 and 0.4. Further wheels keep their factor.
  car->wheel[0]->brakingFactor = car->wheel[1]->brakingFactor = front;
  car->wheel[2]->brakingFactor = car->wheel[3]->brakingFactor = 1 - front;
  return true;
}

bool CmdGrip(const char *line) {
  RCar *car = RCTX->GetLocalCar();
  if (!car) return true;
  const float grip = vkCommandFloat(line, 5);
  RCTX->ConsolePrint("Setting player grip to %.2f.\n", double(grip));
  RStepLock lock;
  car->SetGripFactorPlayer(grip);
  return true;
}

bool CmdScaleCar(const char *line) {
  RCar *car = RCTX->GetLocalCar();
  if (!car) return true;
  const float factor = vkCommandFloat(line, 10);
  RStepLock lock;
  car->SetScale(factor);
  return true;
}

bool CmdHoverOn(const char *) { return SetHover(true); }

bool CmdHoverOff(const char *) { return SetHover(false); }

bool CmdStartEngine(const char *) {
  RCar *car = RCTX->GetLocalCar();
  REngine *engine = car ? car->engine : nullptr;
  if (!engine) return true;
  RStepLock lock;
  // The flag and the engine speed change under one lock, so that no step finds a running engine
  // still at its stalled speed.
  engine->flags &= ~REngine::STALLED;
  engine->SetRPM(engine->idleRPM);
  return true;
}

bool CmdStopEngine(const char *) {
  RCar *car = RCTX->GetLocalCar();
  REngine *engine = car ? car->engine : nullptr;
  if (!engine) return true;
  RStepLock lock;
  engine->flags |= REngine::STALLED;
  engine->SetRPM(0);
  return true;
}

bool CmdReloadCar(const char *line) {
  RCar *car = RCTX->GetFocusCar();
  if (!car) return true;
  // "reload car" is 10 characters, so line[10] is either the end or the blank before a name.
  // Testing it first keeps line[11] from being read past the end. Without a name, Reload gets
  // null.
  const char *name = line[10] == ' ' && line[11] ? line + 11 : nullptr;
  // A name that would leave the cars' folder leaves the car without parts.
  if (name && !RCarIsPlainName(name)) {
    RCTX->ConsolePrint("** Car name '%.40s' refused: it must be a plain folder name.\n", name);
    return true;
  }
  {
    // The car pauses the engine around its reload; the lock keeps a step
    // already under way from meeting its parts half made.
    RStepLock lock;
    car->Reload(name);
  }
  // A graph bound to one of the old parts would read freed memory.
  RScriptingTools &h = vkScriptingTools();
  // Done once the reload is over, for each of the four graph slots; a slot may hold no graph.
  for (int i = 0; i < 4; i++)
    if (RSignalGraph *graph = h.SignalGraph(i)) graph->Clear();
  return true;
}

bool CmdReloadPID(const char *) {
  RCar *car = RCTX->GetLocalCar();
  RRobot *robot = car ? dynamic_cast<RRobot *>(car->robot) : nullptr;
  if (!robot || !RCTX->info) return true;
  // The settings are reloaded before the lock is taken, so only handing the values to the robot
  // holds off the step.
  RCTX->info->Reload();
  {
    RStepLock lock;
    robot->LoadPIDs(RCTX->info);
  }
  RCTX->ConsolePrint("PID for acceleration & steering reloaded.\n");
  return true;
}

bool CmdAnalyse(const char *line) {
  RCar *car = RCTX->GetFocusCar();
  if (!car) {
    RCTX->ConsolePrint("No car to analyse.\n");
    return true;
  }
  const char *what = vkCommandRest(line, ANALYSE_WHAT);
  // The tyre analysis is started on its own object and writes no report here; other words go on to
  // the report file.
  if (strcmp(what, "tires") == 0) {
    if (RTyreAnalysis *analysis = TyreAnalysis()) analysis->Start();
    return true;
  }
  // The parent folder has to come first, as the report can't be opened until both exist.
  QMkDir("data");
  QMkDir("data/dump");
  // False also stands for a failed write after a good open; the report is shown only when it was
  // written whole.
  if (!vkWriteCarAnalysis(car, what, ANALYSIS_FILE)) {
    RCTX->ConsolePrint("Can't open analysis file (%s)", ANALYSIS_FILE);
    return true;
  }
  QNotePad(ANALYSIS_FILE);
  return true;
}

bool CmdDynaxoSpare(const char *line) {
  RCar *car = RCTX->GetLocalCar();
  if (!car || !car->extPhysics) {
    RCTX->ConsolePrint("** dynaxo spare: no car found\n");
    return true;
  }
  char *end = nullptr;
  const char *args = vkCommandRest(line, DYNAXO_SPARE_ARGS);
  // strtol leaves end just behind the index and strtof reads on from there: "3 0.5" gives spare 3
  // the value 0.5. With no number at all, both are 0.
  const long index = strtol(args, &end, 10);
  const float value = strtof(end, nullptr);
  // A negative index is out of range like one above 29, not a large one.
  car->extPhysics->SetSpare(
      index < 0 || index > INT_MAX ? unsigned(RInternalPhysics::SPARES) : unsigned(index), value);
  RCTX->ConsolePrint("Set Dynaxo/DLL spare %d to %.3f\n", int(index), double(value));
  return true;
}

bool CmdDynaxoAux0(const char *line) {
  const int value = vkCommandInt(line, DYNAXO_AUX0_ARGS);
  // The networked client may be absent, and the value is then not kept for a later one.
  if (RNetPhysics *client = NetPhysics()) client->SetAux(0, value);
  RCTX->ConsolePrint("Set Dynaxo/NET aux0 to %d\n", value);
  return true;
}

bool CmdDynaxoMotionNoiseGain(const char *line) {
  const float gain = vkCommandFloat(line, DYNAXO_GAIN_ARGS);
  if (RNetPhysics *client = NetPhysics()) client->motionNoiseGain = gain;
  RCTX->ConsolePrint("Set Dynaxo/NET motion noise gain to %.2f\n", double(gain));
  return true;
}
