/*
 * Books elapsed milliseconds to one current section. Push books the time so far to the outer
 * section before switching, and Pop books to the inner one before restoring the saved section.
 * Both go through Update, which also starts a new period; the stack and the current section
 * survive that, so open brackets stay valid.
 */
#include "engine/scripting/rprofile.h"

#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

RProfile::RProfile() : flags_(ENABLED), timer_(new QTimer()) { timer_->Restart(); }

RProfile::~RProfile() { delete timer_; }

// A section outside the table would book into memory that is not one.
bool RProfile::Valid(int id, const char *where) const {
  if (id >= 0 && id < SECTIONS) return true;
  qerr("RProfile:%s(%d); no such section (0..%d)", where, id, SECTIONS - 1);
  return false;
}

void RProfile::Push(int id) {
  if (!IsEnabled()) return;
  if (depth_ == MAX_DEPTH) qfatal("RProfile:Push(%d); stack overflow", id);
  if (!Valid(id, "Push")) return;
  stack_[depth_++] = current_;
  Update();
  current_ = id;
}

void RProfile::Pop() {
  if (!IsEnabled()) return;
  if (depth_ == 0) qfatal("RProfile:Pop(); stack underflow");
  Update();
  current_ = stack_[--depth_];
}

void RProfile::Update() {
  int t = timer_->GetMilliSeconds();
  if (t > PERIOD_MS) {
    Reset(); // what passed since the last booking belongs to no period
    return;
  }
  // With periodMs_ at 300 and the stopwatch at 450, the current section gains 150. The sum of
  // times_ thus stays equal to periodMs_.
  times_[current_] += t - periodMs_;
  periodMs_ = t;
}

void RProfile::SetSection(int id) {
  if (!Valid(id, "SetSection")) return;
  Update();
  current_ = id;
}

int RProfile::GetTime(int i) const { return i >= 0 && i < SECTIONS ? times_[i] : 0; }

float RProfile::GetPercentage(int i) const {
  if (periodMs_ == 0 || i < 0 || i >= SECTIONS) return 0;
  return float(times_[i]) * 100.0f / float(periodMs_);
}

void RProfile::Reset() {
  timer_->Restart();
  periodMs_ = 0;
  for (int32_t &t : times_) t = 0;
}
