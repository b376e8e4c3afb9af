/*
 * Runs the gear shifts of a car, from the request to the engaged gear. ProcessShiftRequests
 * decides on a shift from the controls or, for an automatic, from the rpm, and records its start
 * time and target gear; Integrate then works through the phases by the clock: declutch, neutral,
 * clutch in. A shiftStart of 0 means that no shift is running, and a new one is taken up only
 * then. The engine takes part through its cut and blip flags, set when the shift begins and
 * cleared when it ends.
 */
#include "engine/car/rgearbox.h"

#include "engine/car/rcar.h"
#include "engine/car/rcarblock.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "vaska/params/psystem.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <cstdio>
#include <cstring>

namespace {

int Now() { return RCTX->time ? RCTX->time->GetSimTime() : 0; }

// The per-gear parameter names, made once: every car's gearbox registers the
// same forty-five, and formatting them each time was most of its making.
struct GearParameterNames {
  enum { RATIO, INERTIA, SOUND_RPM, SOUND_DURATION, SOUND_FREQ, KINDS };
  char text[RGearBox::MAX_GEARS][KINDS][40];
  GearParameterNames() {
    static const char *const FORMATS[KINDS] = {
        "gear%d_ratio", "gear%d_inertia", "gear%d_warning_sound_rpm",
        "gear%d_warning_sound_duration", "gear%d_warning_sound_freq"};
    for (int n = 0; n < RGearBox::MAX_GEARS; n++)
      for (int k = 0; k < KINDS; k++) snprintf(text[n][k], sizeof text[n][k], FORMATS[k], n);
  }
};

const GearParameterNames &GearNames() {
  static const GearParameterNames names;
  return names;
}

} // namespace

RGearBox::RGearBox(RCar *car_) : car(car_) {
  SetName("gearbox");
  SetDefaults();
}

RGearBox::~RGearBox() { RCarDeleteSystem(car, system); }

// Makes the parameter system anew, so it can be called again on a used gearbox. The loop starts at
// 1 because neutral has no editable values. The parameters point into the arrays, so an edit
// changes the gear's entry directly.
void RGearBox::SetDefaults() {
  RCarDeleteSystem(car, system);
  system = RCarMakeSystem(car, "gearbox", car->params, &OnSystemParamChange, this);
  constexpr const char *doc = "reference/carphys.htm#gearratios";
  using Names = GearParameterNames;
  // The names' table is made once and kept for the program.
  const auto Lasting = PSystemStaticText::Lasting;
  for (int n = 1; n < MAX_GEARS; n++) {
    const auto &name = GearNames().text[n];
    system->AddParameterFloat(PSystem::STATIC_TEXTS, Lasting(name[Names::RATIO]), "", &gearRatio[n],
                              doc);
    system->AddParameterFloat(PSystem::STATIC_TEXTS, Lasting(name[Names::INERTIA]), "kg*m^2",
                              &gearInertia[n], doc);
    system->AddParameterFloat(PSystem::STATIC_TEXTS, Lasting(name[Names::SOUND_RPM]), "rpm",
                              &warningSound[n].rpm, doc);
    system->AddParameterInt(PSystem::STATIC_TEXTS, Lasting(name[Names::SOUND_DURATION]), "ms",
                            &warningSound[n].duration, doc);
    system->AddParameterFloat(PSystem::STATIC_TEXTS, Lasting(name[Names::SOUND_FREQ]), "?",
                              &warningSound[n].frequency, doc);
  }
  system->AddParameterInt(PSystem::STATIC_TEXTS, "gears", "", &gears, doc);
  system->AddParameterInt(PSystem::STATIC_TEXTS, "time_to_declutch_up", "ms", &timeToDeclutchUp,
                          doc);
  system->AddParameterInt(PSystem::STATIC_TEXTS, "time_in_neutral_up", "ms", &timeInNeutralUp, doc);
  system->AddParameterInt(PSystem::STATIC_TEXTS, "time_to_clutch_up", "ms", &timeToClutchUp, doc);
  system->AddParameterInt(PSystem::STATIC_TEXTS, "time_to_declutch_down", "ms", &timeToDeclutchDown,
                          doc);
  system->AddParameterInt(PSystem::STATIC_TEXTS, "time_in_neutral_down", "ms", &timeInNeutralDown,
                          doc);
  system->AddParameterInt(PSystem::STATIC_TEXTS, "time_to_clutch_down", "ms", &timeToClutchDown,
                          doc);
  system->AddSignalInt(PSystem::STATIC_TEXTS, "cur_gear", "", &curGear, doc);

  flags = 0;
  for (int i = 0; i < MAX_GEARS; i++) {
    gearRatio[i] = 1;
    gearInertia[i] = 0;
    warningSound[i] = WarningSound{0, 0, 0};
  }
  gears = 4;
  timeToDeclutchUp = timeInNeutralUp = timeToClutchUp = 0;
  timeToDeclutchDown = timeInNeutralDown = timeToClutchDown = 0;
  shiftUpRPM = shiftDownRPM = 0;
  shiftDeclutchTime = shiftNeutralTime = shiftClutchTime = 0;
  shiftClutch = 0;
  directShiftDelay = 0;
  Reset();
}

// Goes to neutral with no shift under way; a requestControl of -1 means that no control is waiting
// for its release.
void RGearBox::Reset() {
  RDriveLineComp::Reset();
  shiftStart = targetGear = shiftLockout = neutralSince = curGear = warningStart = 0;
  requestControl = -1;
}

// Reads raw ints, so the order and sizes must match those in SaveState.
bool RGearBox::LoadState(QFile *f) {
  RDriveLineComp::LoadState(f);
  f->Read(&curGear, sizeof curGear);
  f->Read(&shiftStart, sizeof shiftStart);
  f->Read(&targetGear, sizeof targetGear);
  return true;
}

bool RGearBox::SaveState(QFile *f) {
  RDriveLineComp::SaveState(f);
  f->Write(&curGear, sizeof curGear);
  f->Write(&shiftStart, sizeof shiftStart);
  f->Write(&targetGear, sizeof targetGear);
  return true;
}

// Puts a gear into effect at once, without any shift timing. The drive line is updated last
// because it is recomputed from the ratio and inertia set just before. An index out of range
// leaves the current gear in place.
void RGearBox::SetGear(int index) {
  if (index < 0 || index >= MAX_GEARS) {
    qwarn("RGearBox:SetGear(%d) out of range", index);
    return;
  }
  curGear = index;
  SetRatio(gearRatio[index]);
  inertia = gearInertia[index];
  car->UpdateDriveLine();
}

void RGearBox::SetGears(int n) {
  if (n >= 1 && n <= MAX_FILE_GEARS)
    gears = n;
  else
    qwarn("RGearBox:SetGears(); %d is out of range 1..%d", n, int(MAX_FILE_GEARS));
}

// Turns the index into the driver's number: index 0 is neutral and gives 0, index 1 is reverse and
// gives -1, index 2 gives 1 for first gear.
int RGearBox::GetGearNumber() const {
  return curGear == NEUTRAL ? 0 : curGear == REVERSE ? -1 : curGear - 1;
}

// Changes the index alone; ratio, inertia and drive line stay as they are, unlike with SetGear.
void RGearBox::SetGearNumber(int n) { curGear = n == -1 ? REVERSE : n == 0 ? NEUTRAL : n + 1; }

char RGearBox::GetGearChar() const {
  return curGear == NEUTRAL ? 'N' : curGear == REVERSE ? 'R' : char('0' + curGear - 1);
}

const char *RGearBox::GetGearName(int index) {
  static const char *const names[] = {"N",   "R",   "1st", "2nd", "3rd",
                                      "4th", "5th", "6th", "7th", "8th"};
  return index >= 0 && index < MAX_GEARS ? names[index] : "G??";
}

bool RGearBox::IsAutomatic() const {
  return (flags & AUTOMATIC) || (RCTX->flags & RMF_AUTO_SHIFT) || car->IsAI();
}

// Begins an upward shift; the gear itself changes later, in Integrate. The request is noted even
// in top gear, so a held control is not tried again until its release. The gear count includes
// reverse: with gears at 4 the top index is 4, which is third gear.
void RGearBox::ShiftUp(int now) {
  requestControl = RCTL_SHIFTUP;
  if (curGear >= gears) return;
  shiftStart = now;
  shiftDeclutchTime = timeToDeclutchUp;
  shiftNeutralTime = timeInNeutralUp;
  shiftClutchTime = timeToClutchUp;
  // Counted down once per Integrate, this keeps an AI car from starting another shift for 300
  // steps.
  if (car->IsAI()) shiftLockout = 300;
  // The flag makes the engine hold its idle throttle until Integrate clears it at the end of the
  // shift.
  if (car->engine && ((car->flags & RCAR_CUT_THROTTLE) || car->IsAI()))
    car->engine->flags |= REngine::SHIFT_CUT;
  // The order of the lever is reverse, neutral, first and on upwards, although the indices have
  // neutral at 0 and reverse at 1.
  targetGear = curGear == NEUTRAL ? FIRST : curGear == REVERSE ? NEUTRAL : curGear + 1;
  if (car->engine) car->engine->StartJitter();
  RCTX->PlayAtCar(car->sndShiftOut, car);
}

// The mirror of ShiftUp with its own set of times; reverse is the lowest place. A blip takes
// precedence over a cut when the car has both, and an AI car uses neither here.
void RGearBox::ShiftDown(int now) {
  requestControl = RCTL_SHIFTDOWN;
  if (curGear == REVERSE) return;
  shiftStart = now;
  shiftDeclutchTime = timeToDeclutchDown;
  shiftNeutralTime = timeInNeutralDown;
  shiftClutchTime = timeToClutchDown;
  if (car->IsAI()) {
    shiftLockout = 300;
  } else if (car->engine) {
    if (car->flags & RCAR_BLIP_THROTTLE)
      car->engine->flags |= REngine::SHIFT_BLIP;
    else if (car->flags & RCAR_CUT_THROTTLE)
      car->engine->flags |= REngine::SHIFT_CUT;
  }
  targetGear = curGear == NEUTRAL ? REVERSE : curGear == FIRST ? NEUTRAL : curGear - 1;
  if (car->engine) car->engine->StartJitter();
  RCTX->PlayAtCar(car->sndShiftOut, car);
}

// A shift can start only when none is running, the last control has been released, the lockout is
// over and the race allows it.
void RGearBox::ProcessShiftRequests() {
  // The gear controls come with the car's own control record, so a car
  // driven by a program shifts as one driven through the controllers.
  const RCarControls &controls = car->controls;
  const int now = Now();
  if (shiftStart == 0 && requestControl == -1 && shiftLockout == 0 &&
      RCTX->race.IsShiftingAllowed()) {
    bool sequential = true;
    if (IsAutomatic()) {
      const float rpm = car->engine ? car->engine->GetRPM() : 0;
      bool shifted = false;
      // In neutral or reverse the rpm decides nothing. A person's automatic falls through to the
      // shift controls below and can be put in gear there, while an AI car returns without a
      // shift.
      if (curGear != NEUTRAL && curGear != REVERSE) {
        if (rpm > shiftUpRPM && curGear < gears) {
          ShiftUp(now);
          shifted = true;
        } else if (rpm < shiftDownRPM && curGear > FIRST) {
          ShiftDown(now);
          shifted = true;
        }
      }
      if (shifted) {
        // An automatic shift just begun must not be overwritten by a shift control held in the
        // same call.
        sequential = false;
      } else if (car->IsAI()) {
        return;
      }
    } else if (RCTX->controls.freeShifting) {
      sequential = false;
      int selection = NEUTRAL;
      // The first control in use wins; k = 0 is reverse, so the gear index is k + 1. With none in
      // use the lever stands in neutral.
      for (int k = 0; k < 10; k++) {
        if (controls.Slot(RCTL_SHIFT_R + k) != 0) {
          selection = k + 1;
          break;
        }
      }
      if (selection != curGear) {
        if (selection == NEUTRAL) {
          // Neutral takes effect at once, and its time is kept so that the following gear's delay
          // counts from the moment the lever left the old one.
          SetGear(NEUTRAL);
          neutralSince = now;
        } else {
          shiftStart = neutralSince != 0 ? neutralSince : now;
          targetGear = selection;
          directShiftDelay = 0;
        }
      }
    }
    if (sequential) {
      if (controls.Slot(RCTL_SHIFTUP) != 0)
        ShiftUp(now);
      else if (controls.Slot(RCTL_SHIFTDOWN) != 0)
        ShiftDown(now);
    }
  }
  // One press gives one shift: a person's request waits for the release.
  if (car->IsAI())
    requestControl = -1;
  else if (requestControl != -1 && controls.Slot(requestControl) == 0)
    requestControl = -1;
}

// Starts the clutch-in phase: the gear goes in with the automatic clutch fully pressed, and
// Integrate releases it from there.
void RGearBox::Engage() {
  SetGear(targetGear);
  RCTX->PlayAtCar(car->sndShiftIn, car);
  if (car->flags & RCAR_AUTO_CLUTCH) shiftClutch = 1;
}

// Moves a running shift along by its age t. With 500 ms to declutch, 100 in neutral and 500 to
// clutch, the clutch is half pressed at 250, neutral goes in at 500, the target gear at 600, the
// clutch is half released at 850 and the shift ends at 1100.
void RGearBox::Integrate() {
  RDriveLineComp::Integrate();
  if (shiftLockout > 0) shiftLockout--;
  if (shiftStart == 0) return;
  const int t = Now() - shiftStart;

  // With a free lever the driver works the clutch, so the phases are skipped and the gear goes in
  // as soon as the delay has passed.
  if (!IsAutomatic() && RCTX->controls.freeShifting) {
    if (t > directShiftDelay) {
      SetGear(targetGear);
      RCTX->PlayAtCar(curGear == NEUTRAL ? car->sndShiftOut : car->sndShiftIn, car);
      shiftStart = 0;
      shiftClutch = 0;
    }
    return;
  }

  const bool autoClutch = car->flags & RCAR_AUTO_CLUTCH;
  if (autoClutch && car->driveLine) car->driveLine->autoClutch = true;
  const int d = shiftDeclutchTime, n = shiftNeutralTime, c = shiftClutchTime;
  if (curGear != targetGear) {
    // Without FAST the target gear also waits until the shift control is released, and the gearbox
    // stays in neutral meanwhile.
    if (t >= d + n && ((flags & FAST) || requestControl == -1)) {
      Engage();
    } else if (t < d) {
      // Worked out in whole thousandths; being below d also means that d is not 0.
      if (autoClutch) shiftClutch = float(t * 1000 / d) * 0.001f;
    } else if (targetGear != NEUTRAL) {
      curGear = NEUTRAL;
      SetRatio(gearRatio[NEUTRAL]);
      inertia = gearInertia[NEUTRAL];
      car->UpdateDriveLine();
      if (autoClutch) shiftClutch = 1;
    } else {
      // A shift into neutral needs no wait in between. Moving the start back by n makes the age
      // jump past that phase: with d = 500 and n = 100, an age of 500 reads as 600 and the clutch
      // begins to release.
      shiftStart -= n;
      Engage();
    }
  } else if (t >= d + n + c) {
    shiftStart = 0;
    // Without this the engine would stay at its shift throttle and ignore the pedal.
    if (car->engine) car->engine->flags &= ~(REngine::SHIFT_CUT | REngine::SHIFT_BLIP);
    if (autoClutch) shiftClutch = 0;
  } else if (autoClutch) {
    shiftClutch = 1 - float((t - d - n) * 1000 / c) * 0.001f;
  }
}

// Also advances the warning, so it has to be called regularly. A warningStart of 0 is ready, a
// positive one is the time the sound began, and -1 means it has played out. With 7000 rpm and 500
// ms, a warning begun at 10000 ends after 10500 and cannot return until throttle or rpm has
// dropped.
bool RGearBox::IsWarningActive() {
  const WarningSound &r = warningSound[curGear];
  if (!car->sndWarnRpm || r.duration <= 0) return warningStart > 0;
  const float throttle = car->controls.throttle;
  const float rpm = car->engine ? car->engine->GetRPM() : 0;
  const bool below = throttle < 0.9f || rpm < r.rpm;
  if (warningStart == 0) {
    if (throttle > 0.9f && rpm > r.rpm) warningStart = Now();
  } else if (warningStart == -1) {
    if (below) warningStart = 0;
  } else if (Now() - warningStart > r.duration) {
    warningStart = -1;
  } else if (below) {
    warningStart = 0;
  }
  return warningStart > 0;
}

bool RGearBox::Load(QInfo *info, const char *prefix) {
  if (!prefix) prefix = "engine";
  // Both key makers write into this one buffer, so a key is valid only until the next is made.
  char key[256];
  auto Key = [&](const char *name) {
    snprintf(key, sizeof key, "%s.shifting.%s", prefix, name);
    return key;
  };
  // Loading only ever sets these flags; SetDefaults is what clears them.
  if (info->GetInt(Key("automatic"), 0)) flags |= AUTOMATIC;
  shiftUpRPM = info->GetFloat(Key("shift_up_rpm"), 3500);
  shiftDownRPM = info->GetFloat(Key("shift_down_rpm"), 2000);
  if (info->GetInt(Key("fast"), 0)) flags |= FAST;
  timeToDeclutchUp = info->GetInt(Key("time_to_declutch"), 500);
  timeToClutchUp = info->GetInt(Key("time_to_clutch"), 500);
  timeInNeutralUp = info->GetInt(Key("time_in_neutral"), 0);
  timeToDeclutchDown = info->GetInt(Key("time_to_declutch_down"), shiftDeclutchTime);
  timeToClutchDown = info->GetInt(Key("time_to_clutch_down"), shiftClutchTime);
  timeInNeutralDown = info->GetInt(Key("time_in_neutral_down"), shiftNeutralTime);

  gears = info->GetInt("gearbox.gears", 4);
  if (gears > MAX_FILE_GEARS) {
    qwarn("Too many gears defined (%d, max=%d)", gears, int(MAX_FILE_GEARS));
    gears = MAX_FILE_GEARS;
  }
  for (int i = 0; i < gears; i++) {
    auto GearKey = [&](const char *name) {
      snprintf(key, sizeof key, "gearbox.gear%d.%s", i, name);
      return key;
    };
    // The file's gear0 is index 1, reverse, and gear1 is first gear; neutral keeps its defaults.
    gearRatio[i + 1] = info->GetFloat(GearKey("ratio"), 1);
    gearInertia[i + 1] = info->GetFloat(GearKey("inertia"), 0);
    warningSound[i + 1].rpm = info->GetFloat(GearKey("warning_sound.rpm"), 0);
    warningSound[i + 1].frequency = info->GetFloat(GearKey("warning_sound.freq"), 0);
    warningSound[i + 1].duration = info->GetInt(GearKey("warning_sound.duration"), 0);
  }
  // With up at 3000 and down at 3500 an automatic at 3200 rpm would shift up and then, turning
  // slower in the higher gear, straight down again.
  if (shiftDownRPM >= shiftUpRPM)
    qwarn("[%s] Shift UP RPM (%.f) should be greater than shift DOWN RPM (%.f)",
          car->carName.GetCString(), double(shiftUpRPM), double(shiftDownRPM));
  return true;
}

void RGearBox::OnSystemParamChange(PSystemEvent *event) {
  if (event->type != PSystemEvent::PARAMETER_CHANGED) return;
  auto *g = static_cast<RGearBox *>(event->parameter->owner->GetUserData());
  const PSystemParameter *p = event->parameter;
  const char *name = p->name.GetCString();
  qmsg("Gearbox system param change %s\n", name);
  // Gear count, shift times and sound durations are int parameters, so the type is tested before a
  // float is read.
  if (p->type == PSystemValue::TYPE_FLOAT) {
    if (strstr(name, "_ratio"))
      g->SetRatio(p->GetValueFloat());
    else if (strstr(name, "_inertia"))
      g->inertia = p->GetValueFloat();
  }
  g->car->UpdateDriveLine();
}
