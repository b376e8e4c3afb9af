/*
 * Turns throttle, rpm and loaded curves into engine torque, and keeps the engine's speed within
 * its idle, stall and limiter rules. Load reads the settings and ends in PreCalculate, which
 * derives the idle throttle and resets the engine. In the running simulation ApplyThrottle leaves
 * a throttle in the car's controls, CalcForces turns it into torque, CalcAccelerations applies
 * that while the clutch slips, and Integrate advances the speed and then decides on limiters,
 * stalling and the automatic clutch for the following step. The flags word and revLimiterCount
 * carry those decisions from Integrate back to ApplyThrottle and CalcForces.
 */
#include "engine/car/rengine.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarblock.h"
#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rpartialphysics.h"
#include "engine/car/rpartkey.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkfiles.h"
#include "engine/core/vkformat.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vaska/toolkit/plut.h"
#include "vendax/core/log.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"

#include <cmath>
#include <cstdio>

// Counted down by the CalcForces of each engine, so with two engines running a count of 1000 is
// used up in 500 rounds.
int REngine::starterCounter = 0;

namespace {

constexpr float PI = 3.14159265358979f;
// Rad/s per rpm: 1000 rpm is about 104.72 rad/s.
constexpr float RPM_TO_RAD = 2 * PI / 60;

} // namespace

// The parameters are registered by address, so an edit lands directly in the field and
// OnSystemParamChange then reacts to it. The drive line pointer is copied once here, so the car
// must already have its drive line for the engine to see it. SetDefaults comes last and gives
// gearMap its first values.
REngine::REngine(RCar *car_) : car(car_) {
  SetName("engine");
  driveLine = car->driveLine;
  system = RCarMakeSystem(car, "engine", car->params, &OnSystemParamChange, this);
  constexpr const char *doc = "tutorial/engine.htm";
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "mass", "kg", &mass, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "inertia", "kg*m^2", &inertia, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "max_torque", "Nm", &maxTorque, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "max_torque_factor", "", &maxTorqueFactor, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "idle_throttle", "%", &idleThrottle, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "idle_static_throttle", "%", &idleStaticThrottle,
                            doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "idle_start_throttle_rpm", "rpm",
                            &idleStartThrottleRPM, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "stall_rpm", "rpm", &stallRPM, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "start_rpm", "rpm", &startRPM, doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "tc_max_velocity_ratio", "", &tcMaxVelocityRatio,
                            doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "tc_min_velocity_ratio", "", &tcMinVelocityRatio,
                            doc);
  system->AddParameterFloat(PSystem::STATIC_TEXTS, "tc_min_velocity", "", &tcMinVelocity, doc);
  system->AddSignalFloat(PSystem::STATIC_TEXTS, "rotation_vel", "rad/s", &rotationV, doc);
  SetDefaults();
}

// The system holds addresses of this object's fields, so it has to go together with the engine.
REngine::~REngine() {
  FreeCurves();
  RCarDeleteSystem(car, system);
}

// Nulling the pointers lets this run again at any time, and makes GetMaxTorque and
// GetBrakingTorque use their curveless answers until new tables are loaded.
void REngine::FreeCurves() {
  delete torqueCurve;
  delete torqueTable;
  delete brakingCurve;
  delete brakingTable;
  torqueCurve = brakingCurve = nullptr;
  torqueTable = brakingTable = nullptr;
}

// The flags are cleared and idleRPM is set before the closing Reset, which reads both: without
// START_STALLED the engine comes out running at 500 rpm. Inertia is not touched here and keeps the
// value it had.
void REngine::SetDefaults() {
  position = DVector3();
  mass = 0;
  flags = 0;
  idleMethod = 0;
  maxRPM = 30000;
  idleRPM = idleStartThrottleRPM = startRPM = 500;
  stallRPM = 400;
  autoClutchRPM = peakTorqueRPM = minWarnRPM = maxWarnRPM = 0;
  brakingCoeff = brakingOffset = 0;
  idleThrottle = idleStaticThrottle = throttleRange = 0;
  FreeCurves();
  maxTorque = 0;
  maxTorqueFactor = 1;
  starterTorque = 50;
  for (float &g : gearMap) g = 1;
  tcMaxVelocityRatio = tcMinVelocityRatio = tcMinVelocity = 0;
  tcActive = 0;
  jitterAmplitude = 0;
  jitterFrequencyMin = jitterFrequencySpread = jitterDurationMin = jitterDurationSpread = 0;
  autoClutchDepression = throttleOut = torqueReaction = 0;
  // The limiter times are counted in Integrate calls, not in milliseconds of the clock.
  revLimiterCount = revLimiterTime = speedLimiterTime = 0;
  speedLimiterVelocity = 1000;
  crankAngle = 0;
  cylinders = 4;
  cylinderAngle = 0;
  rumbleAmplitude = 0;
  rumbleMaxRPM = 20000;
  damageFactor = 1;
  boostModel = PBoostModel();
  boostModel.flags &= ~PBoostModel::ENABLED;
  Reset();
}

float REngine::GetRPM() const { return rotationV / (2 * PI) * 60; }

void REngine::SetRPM(float rpm) { rotationV = rpm * 2 * PI / 60; }

// The idle throttle depends on the maximum torque, hence the PreCalculate. That also resets the
// engine, so a call in mid-drive puts the speed back to idle, or to 0 when the engine starts
// stalled.
void REngine::SetMaxTorque(float t) {
  maxTorque = t;
  PreCalculate();
}

// The table is scaled to a peak of 1 on loading, so maxTorque carries the size: a table value of
// 0.8 with 340 Nm and both factors at 1 gives 272 Nm. Without a table the answer is a flat 100,
// whatever the factors.
float REngine::GetMaxTorque(float rpm) const {
  if (!torqueTable) return 100;
  return torqueTable->GetValue(rpm) * maxTorque * maxTorqueFactor * damageFactor;
}

// Braking is returned as a negative torque. A curve replaces the straight line altogether, and its
// values are used unscaled, unlike those of the torque curve. On the line, a coefficient of 1 and
// an offset of 10 give -(3000 / 60 + 10) = -60 at 3000 rpm.
float REngine::GetBrakingTorque(float rpm) const {
  if (brakingTable) return -(brakingTable->GetValue(rpm) * maxTorqueFactor);
  return -((brakingCoeff * rpm / 60 + brakingOffset) * maxTorqueFactor);
}

// Solves braking + (full - braking) * t = 0 for t, the same blend that CalcForces uses. With 90 Nm
// full and -10 Nm braking, t = 10 / 100 = 0.1. Returning 0 for no braking also keeps 0 / 0 out
// when the full torque is 0 as well.
float REngine::GetZeroTorqueThrottle(float rpm) const {
  const float full = GetMaxTorque(rpm), braking = GetBrakingTorque(rpm);
  if (fabsf(braking) < 0.00001f) return 0;
  return -braking / (full - braking);
}

// Must run again whenever a value it derives from changes. The damage factor goes back to 1 first
// because GetZeroTorqueThrottle multiplies by it through GetMaxTorque. The closing Reset discards
// the current engine speed.
void REngine::PreCalculate() {
  damageFactor = 1;
  const float a = GetZeroTorqueThrottle(idleRPM);
  if (fabsf(GetBrakingTorque(idleRPM)) < 0.00001f)
    qwarn("REngine: engine braking torque at rpm=%.f is 0; that's not realistic", double(idleRPM));
  if (idleMethod == 0) {
    // Method 0 adds the balancing throttle permanently, so a released pedal gives zero net torque
    // at idle rpm.
    idleThrottle = a;
  } else {
    // Other methods use a fixed minimum and a ramp in ApplyThrottle that is 1 at stallRPM and 0 at
    // idleStartThrottleRPM. The start is placed so that the ramp passes through a at idle: with
    // idle 1000, stall 500 and a = 0.2 it is (1000 - 100) / 0.8 = 1125, and at 1000 rpm the ramp
    // gives 1 - 500 / 625 = 0.2.
    idleThrottle = idleStaticThrottle;
    // An engine without torque at idle needs the whole pedal to hold it:
    // there is no ramp to start.
    idleStartThrottleRPM = fabsf(1 - a) > 0.00001f ? (idleRPM - a * stallRPM) / (1 - a) : idleRPM;
  }
  // The pedal's travel is squeezed into what is left above the idle throttle, so a full pedal
  // still gives exactly 1.
  throttleRange = 1 - idleThrottle;
  // Each bank leans half the angle to its own side of the body's y axis. For 90 degrees the
  // directions are about (0.707, 0.707, 0) and (-0.707, 0.707, 0); for 0 both point straight along
  // y.
  const float h = cylinderAngle / 2;
  bankDirection[0] = DVector3(sinf(h), cosf(h), 0);
  bankDirection[1] = DVector3(-sinf(h), cosf(h), 0);
  Reset();
  boostModel.Reset();
  boostModel.maxTorque = maxTorque;
}

// The base class zeroes the velocity, so it has to run before the idle speed is set. Shift flags
// and a running limiter count are dropped so that no throttle cut outlives the reset, while the
// speed limiter and traction control switches stay as they were.
void REngine::Reset() {
  qmsg("REngine:Reset()\n");
  RDriveLineComp::Reset();
  damageFactor = 1;
  boostModel.Reset();
  if (flags & START_STALLED) {
    flags |= STALLED;
    rotationV = 0;
  } else {
    flags &= ~STALLED;
    SetRPM(idleRPM);
  }
  flags &= ~(SHIFT_CUT | SHIFT_BLIP);
  revLimiterCount = 0;
  tcActive = 0;
}

// The first condition that holds picks the throttle: limiter, shift cut, shift blip, then the
// pedal. The idle ramp is applied after that choice and can raise any of them, even a limiter's 0.
void REngine::ApplyThrottle(float t) {
  float out;
  if (revLimiterCount > 0) {
    out = 0;
  } else if (flags & SHIFT_CUT) {
    out = idleThrottle;
  } else if (flags & SHIFT_BLIP) {
    out = car->blipThrottle;
  } else {
    out = t;
    // Gear index 0 is neutral and has no map, so index 1 uses gearMap[0]. Neutral, or a car
    // without a gearbox, leaves the pedal unshaped.
    const int g = car->gearbox ? car->gearbox->curGear : 0;
    if (g >= 1 && g <= GEARS) out = vkApplyLinearity(t, gearMap[g - 1]);
    // With an idle throttle of 0.1 the range is 0.9, and half a pedal becomes 0.9 * 0.5 + 0.1 =
    // 0.55.
    out = throttleRange * out + idleThrottle;
    out = out < 0 ? 0 : out > 1 ? 1 : out;
  }
  const float rpm = GetRPM();
  if (idleMethod == 1 && rpm < idleStartThrottleRPM) {
    // The span is held at 1 rpm or more to keep the division sound when both ends meet. With stall
    // 500 and start 1125, 750 rpm gives 1 - 250 / 625 = 0.6; below the stall speed the result is
    // capped at 1.
    const float span = std::fmax(idleStartThrottleRPM - stallRPM, 1.0f);
    const float v = std::fmin(1 - (rpm - stallRPM) / span, 1.0f);
    out = std::fmax(out, v);
  }
  throttleOut = out;
  car->controls.throttle = out;
  // Traction control comes last because it reads the throttle just written and may set it to 0. An
  // AI car gets it regardless of the flag.
  if ((flags & TRACTION_CONTROL) || car->IsAI()) CalcTractionControl();
}

// Compares the mean speed of the driven wheels with that of the others and closes the throttle
// when the ratio is too high. Two thresholds prevent chatter: with a maximum of 1.2 and a minimum
// of 1.1, control starts above 1.2 and ends at 1.1 or less, and a ratio of 1.15 leaves it as it
// was. Low speed, an idle throttle or a running shift switches it off at once.
void REngine::CalcTractionControl() {
  if (!(car->GetSpeed() > tcMinVelocity) || !(car->controls.throttle > idleThrottle) ||
      (car->gearbox && car->gearbox->IsShifting())) {
    tcActive = 0;
    return;
  }
  float front = 0, rear = 0;
  int nFront = 0, nRear = 0;
  for (int i = 0; i < car->wheelCount; i++) {
    const RWheel *w = car->wheel[i];
    if (w->IsFront()) {
      front += w->GetRotationV();
      nFront++;
    } else {
      rear += w->GetRotationV();
      nRear++;
    }
  }
  front = nFront ? front / float(nFront) : 0;
  rear = nRear ? rear / float(nRear) : 0;
  // The front counts as driven only when the first differential's output[0] is 0; in every other
  // case, also without a differential, the rear does.
  const bool frontDriven = car->diff[0] && car->diff[0]->output[0] == 0;
  const float driven = frontDriven ? front : rear, undriven = frontDriven ? rear : front;
  // With the undriven wheels at rest there is no ratio to form. Using the lower threshold ends a
  // running intervention and, with the minimum not above the maximum, starts none.
  const float r = fabsf(undriven) > 0.00001f ? driven / undriven : tcMinVelocityRatio;
  if (tcActive && r <= tcMinVelocityRatio)
    tcActive = 0;
  else if (!tcActive && r > tcMaxVelocityRatio)
    tcActive = 1;
  // Only the control is closed; throttleOut keeps what ApplyThrottle had worked out.
  if (tcActive) car->controls.throttle = 0;
}

// Works from the throttle left in the car's controls. A stalled engine has only its braking torque
// plus the starter, and an AI car holds the starter on until the engine runs.
void REngine::CalcForces() {
  if (starterCounter > 0) starterCounter--;
  const float rpm = GetRPM();
  if (flags & STALLED) {
    torque = GetBrakingTorque(rpm);
    if (car->IsAI() || RCTX->controls.value[RCTL_STARTER] > 0) {
      torque += starterTorque;
      // The sound is started again only once the shared count has run out. An AI car plays none
      // but still restarts the count.
      if (starterCounter == 0) {
        if (!car->IsAI()) RCTX->PlayAtCar(car->sndStarter, car);
        starterCounter = 1000;
      }
    }
  } else {
    const float braking = GetBrakingTorque(rpm);
    if (car->fuel && car->fuel->IsEmpty()) {
      torque = braking;
    } else {
      // Throttle 0 gives pure braking and 1 gives the full curve: with -10 and 90 Nm, a throttle
      // of 0.5 gives 40 Nm and 0.1 gives 0. An empty tank leaves the braking alone.
      torque = braking + (GetMaxTorque(rpm) - braking) * car->controls.throttle;
      if (car->partialPhysics && car->partialPhysics->HasEngine()) {
        // The library's torque in place of the curves' blend, unless it is
        // not a number; its input record is not the host's to fill.
        uint8_t input[64] = {};
        // Starting from NAN means that a library call which writes nothing leaves the blended
        // torque in force; infinities are refused too.
        float libraryTorque = NAN;
        car->partialPhysics->EngineStep(input, &libraryTorque);
        if (std::isfinite(libraryTorque)) torque = libraryTorque;
      }
    }
    boostModel.inputRpm = rpm;
  }
  // The boost model is updated at the end of Integrate, so the torque added here does not yet
  // reflect this step's inputs.
  torque += boostModel.outputTorque;
  boostModel.inputTorque = torque;
  CalcRumble();
}

// Shakes the body by summing a push per cylinder over a cycle of two crank turns, 4 pi. A cylinder
// pushes with +f from pi to 2 pi and -f from 2 pi to 3 pi, and is silent otherwise. Four cylinders
// at crank angle 0 stand at 0, pi, 2 pi and 3 pi, so bank 0 gets -f and bank 1 gets +f.
void REngine::CalcRumble() {
  const float rpm = GetRPM();
  if (!(rpm < rumbleMaxRPM) || !(rumbleAmplitude > 0) || !car->body) return;
  // The force fades linearly to 0 at rumbleMaxRPM: an amplitude of 100 with a limit of 20000
  // leaves 75 at 5000 rpm.
  const float f = rumbleAmplitude * (1 - rpm / rumbleMaxRPM);
  float bank[2] = {0, 0};
  float angle = crankAngle;
  for (int k = 0; k < cylinders; k++) {
    if (angle >= PI && angle < 3 * PI) bank[k % 2] += angle < 2 * PI ? f : -f;
    angle += 4 * PI / float(cylinders);
    // One subtraction is enough, since the spacing is at most a whole cycle.
    if (angle > 4 * PI) angle -= 4 * PI;
  }
  for (int b = 0; b < 2; b++)
    car->body->AddBodyForceAtBodyPos(bankDirection[b] * bank[b], position);
}

// Applies only while the clutch slips; when it is locked rotationA is left untouched here. The
// inertia must be above 0, which LoadInertia and OnSystemParamChange enforce. With 200 Nm against
// a clutch torque of 150 and an inertia of 0.1 the result is 500 rad/s^2.
void REngine::CalcAccelerations() {
  if (driveLine && !driveLine->clutchLocked)
    rotationA = (torque - driveLine->clutchTorque) / inertia;
}

// The base class goes first, so every decision below is made on the new speed. What is decided
// here takes effect when the throttle and forces are next worked out.
void REngine::Integrate() {
  RDriveLineComp::Integrate();
  crankAngle += rotationV * STEP;
  if (crankAngle > 4 * PI) crankAngle -= 4 * PI;
  if (RCTX->stepPhase & RPHASE_16MS) jitterShaker.Step(10);

  float rpm = GetRPM();
  // While the count runs, ApplyThrottle gives 0. It is armed again only after reaching 0 with the
  // engine still too fast; at the 0.001 s step a time of 50 cuts the throttle for about 0.05 s.
  if (revLimiterCount > 0)
    revLimiterCount--;
  else if (rpm > maxRPM)
    revLimiterCount = revLimiterTime;
  // Shares the rev limiter's counter and rewrites it in each step above the limit, so the throttle
  // stays shut until speedLimiterTime steps after the car has slowed down.
  if ((flags & SPEED_LIMITER) && car->GetSpeed() > speedLimiterVelocity)
    revLimiterCount = speedLimiterTime;

  // A stalled engine runs again only from startRPM, while a running one stalls below stallRPM; a
  // gap between the two stops it from flickering. With stalling disabled the speed is lifted back
  // to stallRPM instead.
  if (flags & STALLED) {
    if (rpm >= startRPM) flags &= ~STALLED;
  } else if (rpm < stallRPM) {
    if (flags & STALL_ENABLED)
      flags |= STALLED;
    else
      rotationV = stallRPM * RPM_TO_RAD;
  }

  if (car->IsAI() || (car->flags & RCAR_AUTO_CLUTCH)) {
    // Read again because the stall rule above may have raised the speed.
    rpm = GetRPM();
    const float driver = car->IsAI() ? 0 : car->controls.clutch;
    const float throttle = car->controls.throttle;
    // Without a fixed rpm, the engagement speed climbs with the throttle from idle to the torque
    // peak: idle 1000, peak 5000 and half throttle give 3000. At 2000 rpm the depression below is
    // then 1000 / 2000 = 0.5.
    const float target = (flags & FIXED_AUTOCLUTCH_RPM)
                             ? autoClutchRPM
                             : idleRPM + (peakTorqueRPM - idleRPM) * throttle;
    autoClutchRPM = target;
    if (rpm >= target) {
      if (driveLine) driveLine->autoClutch = false;
    } else {
      // A target at idle leaves no span to engage over: fully open.
      float d = target - idleRPM > 0.00001f ? (target - rpm) / (target - idleRPM) : 1;
      // Gear index 2 is first gear. Launch control opens the clutch further with the throttle: 0.5
      // at half throttle becomes 0.5 + 0.5 * 0.5 = 0.75.
      if (car->gearbox && car->gearbox->curGear == 2 && (flags & LAUNCH_CONTROL))
        d += (1 - d) * throttle;
      autoClutchDepression = d < 0 ? 0 : d > 1 ? 1 : d;
      // A driver who presses the pedal at least as far as the automatic would keeps control of the
      // clutch, unless the debug switch forces the automatic.
      if (driveLine)
        driveLine->autoClutch =
            driver < autoClutchDepression || (RCTX->debugSwitches & RDBG_NO_CONTROLS_UPDATE) != 0;
    }
  }
  boostModel.Update(STEP);
}

// Gives 0 to 1 for a display: with warnings from 7000 to 9000, 8000 rpm gives 0.5. With the speed
// limiter on it blinks instead, 128 ms on and 128 ms off, from one bit of the simulated time. A
// range of 0.1 or less answers 1 rather than dividing by almost nothing.
float REngine::GetNormalizedRPMWarning() const {
  if (flags & SPEED_LIMITER) return (RSimNow() & 0x80) ? 1 : 0;
  const float rpm = GetRPM();
  if (maxWarnRPM - minWarnRPM <= 0.1f) {
    qwarn("REngine:GetNormalizedRPMWarning(); warn rpm range is too small, separate min_warn_rpm "
          "and max_warn_rpm in car.ini");
    return 1;
  }
  if (rpm < minWarnRPM) return 0;
  if (rpm > maxWarnRPM) return 1;
  return (rpm - minWarnRPM) / (maxWarnRPM - minWarnRPM);
}

// Cars run by a physics plugin, by AI or over the network are left out, as the control belongs to
// the local driver. The script runs only when the limiter goes on.
void REngine::ToggleSpeedLimiter() {
  if (car->HasPhysicsPlugin() || car->TestFlags(RCAR_AI | RCAR_NETWORK)) return;
  if (RCTX->controls.value[RCTL_SPEEDLIMITER] == 0) return;
  RCTX->RequireRelease(RCTL_SPEEDLIMITER);
  flags ^= SPEED_LIMITER;
  if (!(flags & SPEED_LIMITER)) {
    RCTX->ConsolePrint("Speed limiter off\n");
  } else {
    RCTX->RunScript("onspeedlimiter", false);
    RCTX->ConsolePrint("Speed limiter on\n");
  }
}

// The gearbox warning is cleared before the amplitude test, so a shift ends it even on a car
// without jitter. The strength grows with rpm until n reaches its cap at 3400: 2000 rpm gives n =
// 500 and h = 250, plus a random remainder below 250. The test on h avoids a remainder by 0.
void REngine::StartJitter() {
  if (car->gearbox) car->gearbox->ClearWarning();
  if (jitterAmplitude == 0) return;
  int n = int(GetRPM() * 0.25f);
  if (n > 850) n = 850;
  int h = n / 2;
  if (h > 0) h += QRandom() % h;
  jitterShaker.amplitude = float(h) * jitterAmplitude;
  // The spreads must not be 0 here. LoadJitter raises them to 1, and the defaults of 0 come with
  // an amplitude of 0, which has already returned. Milliseconds become seconds.
  jitterShaker.duration = float(QRandom() % jitterDurationSpread + jitterDurationMin) * 0.001f;
  jitterShaker.frequency = float(QRandom() % jitterFrequencySpread + jitterFrequencyMin);
  jitterShaker.Start();
}

void REngine::DbgPrint(const char *text) const {
  qmsg("REngine state (%s):\n", text);
  qmsg("  rpm=%.2f, stalled: %d, idleThrottle: %.2f, Treaction=%.2f\n", double(GetRPM()),
       IsStalled() ? 1 : 0, double(idleThrottle), double(torqueReaction));
}

// Returns false and leaves curve and table alone when the key is absent. Otherwise both are
// overwritten without being freed, so FreeCurves must have run before. With check set, the curve
// is also tested for ending at 0 and supplies peakTorqueRPM, which the automatic clutch uses.
bool REngine::LoadCurve(QInfo *info, const char *key, QCurve *&curve, PLut *&table, bool check) {
  qstring name;
  info->GetString(key, name, "");
  if (name.IsEmpty()) return false;
  QInfo file(vkFindDataFile(name.GetCString(), car->GetCarDir()));
  curve = new QCurve;
  curve->Load(&file, "curve");
  if (check) {
    const float end = curve->GetValue(100000);
    if (fabsf(end) > 0.00001f)
      qwarn("The torque curve needs to end at 0 torque (is now %.2f)", double(end));
    curve->GetMaxY(&peakTorqueRPM);
  }
  const int steps = RCTX->info ? RCTX->info->GetInt("dbg_car.engine_lut_steps", 100) : 100;
  table = new PLut(steps);
  table->CreateFromCurve(curve);
  return true;
}

// The order of the steps matters. LoadTorqueCurve frees the braking curve too, so LoadBraking
// follows it; LoadStallAndStart needs maxRPM and clears all flags, so it follows LoadRevs and
// precedes LoadTractionControl. The gear map reads the gearbox's gear count, which must be known
// by then. Only a refused inertia makes the result false, and loading still runs to the end.
bool REngine::Load(QInfo *info, const char *prefix) {
  if (!prefix) prefix = "engine";
  LoadRevs(info, prefix);
  LoadTorqueCurve(info, prefix);
  const bool ok = LoadInertia(info, prefix);
  LoadBraking(info, prefix);
  LoadStallAndStart(info, prefix);
  LoadGearMap(info);
  LoadTractionControl(info);
  LoadJitter(info, prefix);
  LoadRumbleAndLimiters(info, prefix);

  PreCalculate();
  CheckStallRPM();
  return ok;
}

void REngine::LoadRevs(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  position.x = info->GetFloat(Key("x"), 0);
  position.y = info->GetFloat(Key("y"), 0);
  position.z = info->GetFloat(Key("z"), 0);
  mass = info->GetFloat(Key("mass"), 0);
  maxRPM = info->GetFloat(Key("max_rpm"), 30000);
  idleRPM = info->GetFloat(Key("idle_rpm"), 1000);
  idleMethod = info->GetInt(Key("idle_method"), 0);
  idleStaticThrottle = info->GetFloat(Key("idle_throttle"), 0);
  torqueReaction = info->GetFloat(Key("torque_reaction"), 0);
}

void REngine::LoadTorqueCurve(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  maxTorque = info->GetFloat(Key("max_torque"), 340);

  FreeCurves();
  if (LoadCurve(info, Key("curve_torque"), torqueCurve, torqueTable, true)) {
    // Moves the curve's peak into maxTorque, leaving the product unchanged: a peak of 1.2 with
    // max_torque 340 becomes a table peaking at 1 and 408 Nm. A curve in Nm works with max_torque
    // 1. A flat zero curve is not scaled.
    const float m = torqueTable->GetMaxValue();
    if (m > 0.00001f) {
      torqueTable->Scale(1 / m);
      maxTorque *= m;
    }
  } else {
    qerr("No torque curve (torque.crv?) present; you really should have one");
  }
}

bool REngine::LoadInertia(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  // A zero or negative inertia would divide the unclutched acceleration by it.
  const float engineInertia = info->GetFloat(Key("inertia.engine"), 0);
  if (engineInertia > 0) {
    inertia = keptInertia_ = engineInertia;
  } else {
    qerr("REngine:Load(); %s is %g; it must be above 0 (kept %g)", Key.Last(),
         double(engineInertia), double(inertia));
    return false;
  }
  return true;
}

void REngine::LoadBraking(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  brakingCoeff = info->GetFloat(Key("braking_coeff"), 0);
  brakingOffset = info->GetFloat(Key("braking_offset"), 0);
  LoadCurve(info, Key("braking_torque_curve"), brakingCurve, brakingTable, false);
}

void REngine::LoadStallAndStart(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  // Starts from a clean word, which also drops STALLED; the Reset inside PreCalculate sets it
  // again from START_STALLED.
  flags = 0;
  if (info->GetInt(Key("start_stalled"), 1)) flags |= START_STALLED;
  if (info->GetInt(Key("enable_stall"), 1)) flags |= STALL_ENABLED;
  starterTorque = info->GetFloat(Key("starter_torque"), 0);
  stallRPM = info->GetFloat(Key("stall_rpm"), 0);
  startRPM = info->GetFloat(Key("start_rpm"), 0);
  autoClutchRPM = info->GetFloat(Key("autoclutch_rpm"), 0);
  // Any value but 0 pins the engagement speed; with 0, Integrate computes it from the throttle.
  if (autoClutchRPM != 0) flags |= FIXED_AUTOCLUTCH_RPM;
  if (info->GetBool(Key("launch_control"), false)) flags |= LAUNCH_CONTROL;
  minWarnRPM = info->GetFloat(Key("min_warn_rpm"), 0);
  // Without explicit values the warning range is 70 to 90 percent of maxRPM, so 7000 to 9000 for
  // an engine of 10000.
  if (minWarnRPM == 0) minWarnRPM = 0.7f * maxRPM;
  maxWarnRPM = info->GetFloat(Key("max_warn_rpm"), 0);
  if (maxWarnRPM == 0) maxWarnRPM = 0.9f * maxRPM;
}

// The file counts from gear0, which is gear index 1, the same shift by one that ApplyThrottle
// undoes. Entries past the gearbox's count keep their value.
void REngine::LoadGearMap(QInfo *info) {
  const int gears = car->gearbox ? car->gearbox->gears : 0;
  for (int i = 0; i < gears && i < GEARS; i++) {
    char gearKey[64];
    snprintf(gearKey, sizeof gearKey, "gearbox.gear%d.engine_map", i);
    gearMap[i] = info->GetFloat(gearKey, 1);
  }
}

void REngine::LoadTractionControl(QInfo *info) {
  tcMaxVelocityRatio = info->GetFloat("traction_control.max_velocity_ratio", 0);
  tcMinVelocityRatio = info->GetFloat("traction_control.min_velocity_ratio", 0);
  if (tcMinVelocityRatio <= 1)
    qwarn("traction_control.min_velocity_ratio is <=1.0 - this does not make sense since it "
          "indicates deceleration. Try something just below max_velocity_ratio");
  tcMinVelocity = info->GetFloat("traction_control.min_velocity", 0);
  if (info->GetInt("traction_control.enable", 0) || (RCTX->flags & RMF_TRACTION_CONTROL))
    flags |= TRACTION_CONTROL;
}

void REngine::LoadJitter(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  jitterAmplitude = info->GetFloat(Key("jitter.amplitude"), 0);
  jitterDurationMin = info->GetInt(Key("jitter.time_min"), 0);
  jitterDurationSpread = info->GetInt(Key("jitter.time_var"), 0);
  jitterFrequencyMin = info->GetInt(Key("jitter.frequency_min"), 0);
  jitterFrequencySpread = info->GetInt(Key("jitter.frequency_var"), 0);
  // A spread of 1 gives a remainder of 0, so duration and frequency are then exactly their
  // minimum.
  if (jitterDurationSpread == 0) jitterDurationSpread = 1;
  if (jitterFrequencySpread == 0) jitterFrequencySpread = 1;
}

void REngine::LoadRumbleAndLimiters(QInfo *info, const char *prefix) {
  RPartKey Key(prefix);
  cylinders = info->GetInt(Key("cylinders"), 4);
  if (cylinders < 1) {
    qwarn("Car engine needs at least 1 cylinder (engine.cylinders in car.ini); was set to 0, "
          "corrected to 4");
    cylinders = 4;
  }
  cylinderAngle = info->GetFloat(Key("cylinder_angle"), 0) / 57.29578f;
  rumbleAmplitude = info->GetFloat(Key("rumble_amplitude"), 0);
  rumbleMaxRPM = info->GetFloat(Key("rumble_maxrpm"), 20000);
  revLimiterTime = info->GetInt(Key("rev_limiter_time"), 50);
  speedLimiterVelocity = info->GetFloat(Key("speedlimiter.velocity"), 22.22f);
  speedLimiterTime = info->GetInt(Key("speedlimiter.time"), 10);
}

// A stall speed at or above idle passes through both corrections: with idle 1000 a stall of 1200
// becomes 1000 and then 900. A start speed at or below the stall speed is only reported.
void REngine::CheckStallRPM() {
  const char *name = car->carName.GetCString();
  if (idleRPM <= stallRPM) {
    qwarn("[%s] Stall RPM (%.1f) >= idle RPM (%.1f), so car will stall all the time; correcting "
          "stall_rpm",
          name, double(stallRPM), double(idleRPM));
    stallRPM = idleRPM;
  }
  if (stallRPM >= idleRPM - 100) {
    qwarn("[%s] Stall RPM (%.1f) too close to idle RPM (%.1f), bad for idle throttling. "
          "Correcting to %.1f",
          name, double(stallRPM), double(idleRPM), double(idleRPM - 100));
    stallRPM = idleRPM - 100;
  }
  if (startRPM <= stallRPM)
    qwarn("[%s] Stall RPM (%.1f) >= start RPM (%.1f), so car may automagically start up", name,
          double(stallRPM), double(startRPM));
}

// The new value is already in the field when this runs. Any changed parameter leads to
// PreCalculate, so editing one also resets the engine's speed, and with idle method 0 an edited
// idle throttle is computed afresh.
void REngine::OnSystemParamChange(PSystemEvent *event) {
  if (event->type != PSystemEvent::PARAMETER_CHANGED) return;
  REngine *engine = static_cast<REngine *>(event->parameter->owner->GetUserData());
  // The unclutched engine divides its torque by the inertia every step.
  if (event->parameter->storage == &engine->inertia) {
    if (engine->inertia > 0) {
      engine->keptInertia_ = engine->inertia;
    } else {
      qwarn("REngine: inertia must be above 0 (was set to %g; kept %g)", double(engine->inertia),
            double(engine->keptInertia_));
      engine->inertia = engine->keptInertia_;
    }
  }
  engine->PreCalculate();
}
