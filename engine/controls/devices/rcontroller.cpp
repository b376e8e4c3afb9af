/*
 * Base of the controllers: loads the common settings, creates and owns the controls, and paces
 * input and output. Load registers each control it creates with the engine, which gets the same
 * pointer that this class later deletes. InputIfDue and OutputIfDue may be called more often than
 * the periods; they pass on only the calls that are due.
 */
#include "engine/controls/devices/rcontroller.h"

#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rcontrolnames.h"
#include "engine/core/rtime.h"
#include "engine/core/vkreport.h"
#include "vendax/core/qinfo.h"

#include <string>

namespace {

int SimTime() { return RCTX->time ? RCTX->time->GetSimTime() : 0; }

// Due when the period has passed, or when the clock went back past it.
bool Due(int32_t &next, int period) {
  // With next 100 and period 10, times 90 to 100 wait; 101 is due and sets next to 111. A clock
  // restarted at 0 is due at once instead of waiting to reach 111. Missed periods are not made up.
  int now = SimTime();
  if (now <= next && now >= next - period) return false;
  next = now + period;
  return true;
}

} // namespace

RController::RController(RControllerEngine *engine) : engine_(engine), name_("controller") {}

RController::~RController() {
  for (RControl *&c : controls_) {
    delete c;
    c = nullptr;
  }
}

bool RController::Connect() {
  state_ = 1;
  return true;
}

bool RController::Engage() {
  state_ = 3;
  return true;
}

bool RController::Disengage() {
  state_ = 1;
  return true;
}

RControl *RController::GetControl(int slot) const {
  return slot >= 0 && slot < RControlValues::SLOTS ? controls_[slot] : nullptr;
}

bool RController::Load(QInfo *info, const char *prefix) {
  std::string p(prefix);
  if (!info->GetInt((p + ".enable").c_str(), 1)) {
    flags_ &= ~ENABLED;
    return false;
  }
  flags_ |= ENABLED;
  if (info->GetInt((p + ".debug").c_str(), 0)) flags_ |= DEBUG;
  inPeriod_ = info->GetInt((p + ".time_per_update_in").c_str(), 10);
  outPeriod_ = info->GetInt((p + ".time_per_update_out").c_str(), 10);
  std::string lockKey = p + ".lock";
  lock_ = info->GetFloat(lockKey.c_str(), float(DEFAULT_LOCK));
  // A lock of 0 would leave steering no range, since RControl::Update scales by half of it.
  if (lock_ == 0) {
    vkWarning("%s set to 0; using 240 degrees instead", lockKey.c_str());
    lock_ = DEFAULT_LOCK;
  }
  if (info->GetBool((p + ".require_spectator").c_str(), false)) flags_ |= REQUIRE_SPECTATOR;

  for (int slot = 0; slot < RControlValues::SLOTS; slot++) {
    std::string path = p + "." + vkGetControlName(slot);
    // A slot absent from the settings keeps the control of an earlier load.
    if (!info->PathExists(path.c_str())) continue;
    delete controls_[slot];
    RControl *c = new RControl(slot);
    c->Load(info, path.c_str(), 0);
    c->SetOwner(this);
    controls_[slot] = c;
    if (engine_) engine_->SetControl(slot, c);
  }
  return true;
}

void RController::InputIfDue() {
  if (Due(nextIn_, inPeriod_)) Input();
}

void RController::OutputIfDue() {
  if (Due(nextOut_, outPeriod_)) Output();
}
