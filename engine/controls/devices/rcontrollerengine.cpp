/*
 * Builds the controllers named in the controls file and turns their polled inputs into slot
 * values, a safety word and force-feedback effects. Load must come first, since it fills the
 * controller list that the lifecycle passes, polling and outputs walk; disabled entries stay
 * listed but are skipped there. Within Update the order matters: controllers are polled, then the
 * slots' controls are updated, then the gear logic may override or watch shift slots, and Mirror
 * copies the result to RCTX->controls. GetCarControls reads the slots themselves, while other
 * readers use that mirror.
 */
#include "engine/controls/devices/rcontrollerengine.h"

#include "engine/car/rcarcontrols.h"
#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontroller.h"
#include "engine/controls/devices/rcontrolnames.h"
#include "engine/controls/devices/rforcefeedback.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/controls/devices/rjoystickcontroller.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/controls/devices/qsafety.h"
#include "engine/controls/devices/rchaircontroller.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/core/vkapp.h"
#include "engine/core/vkreport.h"
#include "vaska/toolkit/pvalues.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qinfoiterator.h"
#include "vendax/core/qstring.h"

#include <cstring>
#include <string>

namespace {

// The type words of a controller's path, first match wins.
enum ControllerType {
  MOUSE,
  KEYBOARD,
  MONITOR,
  DELAY,
  JOYSTICK,
  CHAIR,
  DBOX,
  MOTION_E2M,
  MOTION_FCS,
  UNKNOWN
};
// The order must match ControllerType, because TypeOf turns the index of the matching word into
// the enum value. UNKNOWN comes last and so doubles as the number of words.
const char *const TYPE_WORDS[] = {"mouse", "keyboard", "monitor",   "delay",    "joystick",
                                  "chair", "dbox",     "motione2m", "motionfcs"};

// The word may stand anywhere in the path, and the earlier table entry wins:
// "controllers.chair_joystick" gives JOYSTICK, because "joystick" precedes "chair" in the table.
ControllerType TypeOf(const char *path) {
  for (int i = 0; i < UNKNOWN; i++)
    if (strstr(path, TYPE_WORDS[i])) return ControllerType(i);
  return UNKNOWN;
}

constexpr size_t PREFIX_LENGTH = 12; // "controllers."

} // namespace

RControllerEngine::RControllerEngine()
    : stepTimer_(new QTimer), forceFeedback_(new RForceFeedback),
      constant_(new RForceFeedbackEffect(RForceFeedbackEffect::CONSTANT)),
      rumble_(new RForceFeedbackEffect(RForceFeedbackEffect::TRIANGLE)),
      noise_(new RForceFeedbackEffect(RForceFeedbackEffect::NOISE)) {
  stepTimer_->Start();
  // Taken after the start, so the first Update measures its time step from here.
  lastTime_ = stepTimer_->GetMilliSeconds();
  // Once added, the effects belong to forceFeedback_, which deletes them; the engine keeps its
  // pointers only to set amplitudes and frequencies.
  forceFeedback_->AddEffect(constant_);
  forceFeedback_->AddEffect(rumble_);
  forceFeedback_->AddEffect(noise_);
}

RControllerEngine::~RControllerEngine() {
  for (int i = 0; i < count_; i++) delete controllers_[i];
  count_ = 0;
  delete forceFeedback_;
  delete shiftState_;
  delete stepTimer_;
  // The slots' readers below must not see values of controllers now gone.
  for (float &v : RCTX->controls.value) v = 0;
  RCTX->controls.steerLock = 0;
}

bool RControllerEngine::LoadControllers() {
  // A passive run succeeds without opening the file and so has no controllers. vkIsPassive itself
  // can be null and is tested before the call.
  if (vkIsPassive && vkIsPassive()) return true;
  QInfo *info = OpenControlsFile();
  bool ok = Load(info, "controllers");
  delete info;
  return ok;
}

// The caller owns the result; null means that no type word occurs in the path.
RController *RControllerEngine::CreateController(const char *path) {
  switch (TypeOf(path)) {
    case MOUSE:
      return new RMouseController(this);
    case KEYBOARD:
      return new RKeyboardController(this);
    case MONITOR:
      return new RMonitorController(this);
    case DELAY:
      return new RDelayController(this);
    case JOYSTICK:
      return new RJoystickController(this);
    case CHAIR:
      return new RChairController(this);
    case DBOX:
      return new RDBoxController(this);
    case MOTION_E2M:
      return new RMotionE2MController(this);
    case MOTION_FCS:
      return new RMotionFCSController(this);
    case UNKNOWN:
      break;
  }
  vkWarning("RControllerEngine: unknown controller type '%s'", path);
  return nullptr;
}

bool RControllerEngine::Load(QInfo *info, const char *prefix) {
  if (info->GetInt("global.free_shifting", 0))
    flags_ |= FREE_SHIFTING;
  else
    flags_ &= ~FREE_SHIFTING;
  if (info->GetBool("global.gearbox_c2", false)) {
    // Frees the lever of an earlier Load before it is replaced.
    delete shiftState_;
    shiftState_ = new PGearLever;
    flags_ |= GEARBOX_C2;
  }

  QInfoIterator it(info, prefix);
  qstring path;
  while (it.GetNext(path)) {
    if (!info->IsTree(path.GetCString())) continue;
    RController *c = CreateController(path.GetCString());
    if (!c) continue;
    // Drops the leading "controllers." so that "controllers.mouse" is named "mouse"; a path of 12
    // characters or fewer is kept whole.
    const char *name =
        path.GetCString() + (strlen(path.GetCString()) > PREFIX_LENGTH ? PREFIX_LENGTH : 0);
    // Searched before the new controller joins the list, so it can't find itself. Names must be
    // unique because FindController returns the first match.
    if (FindController(name)) qfatal("RControllerEngine: name '%s' is seen more than once", name);
    c->SetName(name);
    // Checked before Load, so a controller beyond the limit is deleted without having put any
    // control into a slot.
    if (count_ == MAX_CONTROLLER) {
      vkWarning("RControllerEngine: too many controllers defined (max=%d)", int(MAX_CONTROLLER));
      delete c;
      continue;
    }
    if (c->Load(info, path.GetCString())) {
      controllers_[count_++] = c;
      continue;
    }
    // A Load that failed may already have filled slots. They are cleared while the owner can still
    // be compared, or they would point at controls of a deleted controller.
    for (RControl *&slot : controls_)
      if (slot && slot->GetOwner() == c) slot = nullptr;
    delete c;
  }
  // Shows the newly loaded slots in RCTX->controls without waiting for the first Update.
  Mirror();
  return true;
}

RController *RControllerEngine::FindController(const char *name) const {
  for (int i = 0; i < count_; i++)
    if (!strcmp(controllers_[i]->GetName(), name)) return controllers_[i];
  return nullptr;
}

RController *RControllerEngine::FindControllerOfType(const char *typeName) const {
  for (int i = 0; i < count_; i++)
    if (!strcmp(controllers_[i]->GetTypeName(), typeName)) return controllers_[i];
  return nullptr;
}

// Calls one lifecycle method on the enabled controllers in file order. A failure doesn't end the
// pass: the remaining controllers still get their call, and the result is false. A null failure
// text, as OnRaceControllers passes, suppresses the warning. With no enabled controller the result
// is true.
bool RControllerEngine::RunPass(const char *line, Pass op, const char *failure) {
  bool ok = true;
  for (int i = 0; i < count_; i++) {
    RController *c = controllers_[i];
    if (!c->IsEnabled()) continue;
    RCTX->ConsolePrint(line, i, c->GetName());
    if ((c->*op)()) {
      if (op == &RController::Connect) c->AfterConnect();
      continue;
    }
    ok = false;
    if (failure) vkWarning(failure, i, c->GetName());
  }
  return ok;
}

// The format texts come from the table above, never from data.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
bool RControllerEngine::ConnectControllers() {
  return RunPass("RCE: Connecting controller %d: %s\n", &RController::Connect,
                 "RControllerEngine: controller %d (%s) didn't connect");
}
bool RControllerEngine::OnRaceControllers() {
  return RunPass("RCE: OnRace controller %d: %s\n", &RController::OnRace, nullptr);
}
bool RControllerEngine::EngageControllers() {
  return RunPass("RCE: Engaging controller %d: %s\n", &RController::Engage,
                 "RControllerEngine: controller %d (%s) didn't engage");
}
bool RControllerEngine::DisengageControllers() {
  return RunPass("RCE: Disengaging controller %d: %s\n", &RController::Disengage,
                 "RControllerEngine: controller %d (%s) didn't disengage");
}
bool RControllerEngine::DisconnectControllers() {
  return RunPass("RCE: Disconnecting controller %d: %s\n", &RController::Disconnect,
                 "RControllerEngine: controller %d (%s) didn't disconnect");
}
bool RControllerEngine::RestControllers() {
  return RunPass("RCE: Resting controller %d: %s\n", &RController::Rest,
                 "RControllerEngine: controller %d (%s) didn't go to Rest");
}
#pragma GCC diagnostic pop

void RControllerEngine::Update(bool pollAll) {
  int previous = safety_;
  // Bits of the mask count as raised whatever the controllers report.
  int safety = safetyMask_;
  for (int i = 0; i < count_; i++) {
    RController *c = controllers_[i];
    if (!c->IsEnabled()) continue;
    if (pollAll)
      c->Input();
    else
      c->InputIfDue();
    safety |= c->GetSafetyFlags();
  }
  if (RCTX->debugSwitches2 & RDBG2_IGNORE_SAFETY) {
    // Driving on with a safety fault must never go unnoticed.
    if (safety != 0 && safety != hiddenSafety_)
      RCTX->ConsoleAlert("!!! controls.ignore_safety: IGNORING SAFETY FLAGS 0x%x !!!\n",
                         unsigned(safety));
    // Remembered so that the alert above appears once per new fault word instead of at every step.
    // The else branch resets it, so turning the switch on again during a fault alerts anew.
    hiddenSafety_ = safety;
    safety = 0;
  } else {
    hiddenSafety_ = 0;
  }
  safety_ = safety;

  // Real milliseconds since the last Update, given to the controls in seconds: 16 ms becomes
  // 0.016.
  int now = stepTimer_->GetMilliSeconds();
  float dt = float(now - lastTime_) * 0.001f;
  lastTime_ = now;
  for (RControl *c : controls_)
    if (c) c->Update(dt);

  // Must follow the controls' own update, which could otherwise overwrite the shift values set
  // here. It precedes DetectShiftMode, so that the lever's presses count as paddle movement.
  if (flags_ & GEARBOX_C2) UpdateGearboxC2();
  if (RCTX->stepPhase & RPHASE_16MS) DetectShiftMode();
  Mirror();
  // report_ starts at 1, so the first Update reports even when the safety word is unchanged.
  if (safety_ != previous || report_) ReportSafetyChange();
}

// Puts the multi-line safety text on one line: "a\nb\nc" becomes "a, b, c". The search resumes two
// characters on, just past the separator inserted.
void RControllerEngine::ReportSafetyChange() {
  RCTX->ConsolePrint("#safety %d", safety_);
  qstring text;
  QSafety::GetText(safety_, text);
  std::string line(text.GetCString());
  for (size_t at = line.find('\n'); at != std::string::npos; at = line.find('\n', at + 2))
    line.replace(at, 1, ", ");
  RCTX->ConsolePrint("Safety changed to: %s\n", line.c_str());
  qdbg("Safety changed to: %s", line.c_str());
  report_ = 0;
}

void RControllerEngine::UpdateGearboxC2() {
  // Four buttons stand for a sequential lever: a held "+" or "-" keeps
  // pressing its paddle.
  int bits = 0;
  // Packs generic1 to generic4 into bits 0 to 3; generic1 and generic3 held together give 1 + 4 =
  // 5.
  for (int i = 0; i < 4; i++)
    if (GetControlValue(RCTL_GENERIC1 + i) != 0) bits |= 1 << i;
  shiftState_->Input(bits);
  // Outside the up and down states the shift slots keep what their own controls gave. A slot
  // without a control ignores the call, so both paddles need a binding for the lever to work.
  if (shiftState_->GetState() == PGearLever::STATE_UP) SetControlValue(RCTL_SHIFTUP, 1.0f);
  if (shiftState_->GetState() == PGearLever::STATE_DOWN) SetControlValue(RCTL_SHIFTDOWN, 1.0f);
}

void RControllerEngine::DetectShiftMode() {
  // Moving a paddle means sequential shifting; moving the H lever means
  // gears picked directly.
  static const int PADDLES[] = {RCTL_SHIFTUP, RCTL_SHIFTDOWN};
  // Reverse and gears 1 to 7; the slots for gears 8 and 9 don't switch the mode.
  static const int LEVER[] = {RCTL_SHIFT_R,     RCTL_SHIFT_1,     RCTL_SHIFT_1 + 1,
                              RCTL_SHIFT_1 + 2, RCTL_SHIFT_1 + 3, RCTL_SHIFT_1 + 4,
                              RCTL_SHIFT_1 + 5, RCTL_SHIFT_1 + 6};
  // Only the devices of the other mode are watched: the paddles while free shifting is on, the H
  // lever while it is off.
  const int *watched = IsFreeShifting() ? PADDLES : LEVER;
  int n = IsFreeShifting() ? 2 : 8;
  bool changed = false;
  for (int i = 0; i < n; i++) {
    int slot = watched[i];
    if (!controls_[slot]) continue;
    // Truncated to whole numbers, so an analog paddle moving from 0 to 0.6 changes nothing, while
    // reaching 1.0 does.
    int v = int(controls_[slot]->GetValue());
    if (v != lastShift_[slot]) changed = true;
  }
  if (!changed) return;
  for (int i = 0; i < n; i++)
    if (controls_[watched[i]]) lastShift_[watched[i]] = int(controls_[watched[i]]->GetValue());
  // One flip per call, however many watched slots changed.
  flags_ ^= FREE_SHIFTING;
}

// Empty slots are written as 0, so no value lingers from a control that has gone.
void RControllerEngine::Mirror() {
  RControlValues &out = RCTX->controls;
  for (int i = 0; i < RControlValues::SLOTS; i++)
    out.value[i] = controls_[i] ? controls_[i]->GetValue() : 0;
  out.safety = safety_;
  out.freeShifting = IsFreeShifting();
  // The car maps a controller with less lock than its own onto its full lock.
  const RControl *steer = controls_[RCTL_STEERLEFT];
  // The lock comes from whichever controller owns the left steering control; 0 means there is
  // none.
  out.steerLock = steer && steer->GetOwner() ? steer->GetOwner()->GetLock() : 0;
}

void RControllerEngine::StepControllers() {
  for (int i = 0; i < count_; i++)
    if (controllers_[i]->IsEnabled()) controllers_[i]->Step();
}

// Sends output at once, without regard to the output periods. Null excludes no controller.
void RControllerEngine::UpdateOutputs(RController *except) {
  for (int i = 0; i < count_; i++)
    if (controllers_[i]->IsEnabled() && controllers_[i] != except) controllers_[i]->Output();
}

void RControllerEngine::UpdatePausedOutputs() {
  // Raised only around the outputs, so a controller asking IsPaused during Output can tell this
  // call from a normal one.
  paused_ = true;
  UpdateOutputs(nullptr);
  paused_ = false;
}

void RControllerEngine::OutputControllersIfDue() {
  for (int i = 0; i < count_; i++)
    if (controllers_[i]->IsEnabled()) controllers_[i]->OutputIfDue();
}

void RControllerEngine::GetCarControls(RCarControls *out) const {
  out->Clear();
  // Left is positive: 0.3 on the left slot alone gives 0.3, and equal values on both sides cancel
  // to 0.
  out->steer = GetControlValue(RCTL_STEERLEFT) - GetControlValue(RCTL_STEERRIGHT);
  out->throttle = GetControlValue(RCTL_THROTTLE);
  out->brakes = GetControlValue(RCTL_BRAKES);
  out->clutch = GetControlValue(RCTL_CLUTCH);
  out->handbrake = GetControlValue(RCTL_HANDBRAKE);
  out->horn = GetControlValue(RCTL_HORN);
  // The gearbox reads the gear controls from the car's record.
  out->shiftUp = GetControlValue(RCTL_SHIFTUP);
  out->shiftDown = GetControlValue(RCTL_SHIFTDOWN);
  out->shiftR = GetControlValue(RCTL_SHIFT_R);
  // shift[0] takes shift_1 and shift[8] takes shift_9, so the nine slots must stay consecutive.
  for (int k = 0; k < 9; k++) out->shift[k] = GetControlValue(RCTL_SHIFT_1 + k);
  out->indicatorLeft = GetControlValue(RCTL_INDICATOR_LEFT);
  out->indicatorRight = GetControlValue(RCTL_INDICATOR_RIGHT);
  out->hazardLights = GetControlValue(RCTL_HAZARD_LIGHTS);
}

void RControllerEngine::UpdateForceFeedback(float steeringForce, float kerbRumble, float speed,
                                            float noise) {
  constant_->SetAmplitude(steeringForce);
  noise_->SetAmplitude(noise);
  // Scaled and held within 0 to 10: a rumble of 2500 gives 2.5, and 12000 gives 10.
  float amplitude = kerbRumble * 0.001f;
  amplitude = amplitude < 0 ? 0 : amplitude > 10 ? 10 : amplitude;
  // The rumble quickens with speed: 30 m/s gives 15, and anything above 40 m/s is held at 20.
  // Below 0.02 m/s the amplitude becomes 0, so a standing car doesn't shake.
  float frequency = speed * 0.5f;
  if (frequency < 0.01f)
    amplitude = 0;
  else if (frequency > 20)
    frequency = 20;
  rumble_->SetAmplitude(amplitude);
  rumble_->SetFrequency(frequency);
  // Amplitudes and frequency must be set before this, as it computes the total read on the next
  // line.
  forceFeedback_->Update(RCTX->time ? RCTX->time->GetSimTime() : 0);
  RCTX->controls.ffForce = forceFeedback_->GetTotal();
}

// The range check the other slot methods rely on: a bad slot number looks like an empty slot.
RControl *RControllerEngine::GetControl(int slot) const {
  return slot >= 0 && slot < RControlValues::SLOTS ? controls_[slot] : nullptr;
}

void RControllerEngine::SetControl(int slot, RControl *control) {
  if (slot >= 0 && slot < RControlValues::SLOTS) controls_[slot] = control;
}

float RControllerEngine::GetControlValue(int slot) const {
  RControl *c = GetControl(slot);
  return c ? c->GetValue() : 0.0f;
}

void RControllerEngine::SetControlValue(int slot, float value) {
  RControl *c = GetControl(slot);
  if (!c) return;
  c->SetValue(value);
  // Written to the mirror too, so readers of RCTX->controls needn't wait for the next Mirror.
  RCTX->controls.value[slot] = value;
}

void RControllerEngine::RequireRelease(int slot) {
  if (RControl *c = GetControl(slot)) c->RequireRelease();
}
