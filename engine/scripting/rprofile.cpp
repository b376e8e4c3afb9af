#include "engine/scripting/rprofile.h"

#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

RProfile::RProfile() : flags(ENABLED), timer(new QTimer()) { timer->Restart(); }

RProfile::~RProfile() { delete timer; }

// A section outside the table would book into memory that is not one.
bool RProfile::Valid(int id, const char *where) const {
  if (id >= 0 && id < SECTIONS) return true;
  qerr("RProfile:%s(%d); no such section (0..%d)", where, id, SECTIONS - 1);
  return false;
}

void RProfile::Push(int id) {
  if (!IsEnabled()) return;
  if (depth == MAX_DEPTH) qfatal("RProfile:Push(%d); stack overflow", id);
  if (!Valid(id, "Push")) return;
  stack[depth++] = current;
  Update();
  current = id;
}

void RProfile::Pop() {
  if (!IsEnabled()) return;
  if (depth == 0) qfatal("RProfile:Pop(); stack underflow");
  Update();
  current = stack[--depth];
}

void RProfile::Update() {
  int t = timer->GetMilliSeconds();
  if (t > PERIOD_MS) {
    Reset(); // what passed since the last booking belongs to no period
    return;
  }
  times[current] += t - periodMs;
  periodMs = t;
}

void RProfile::SetSection(int id) {
  if (!Valid(id, "SetSection")) return;
  Update();
  current = id;
}

int RProfile::GetTime(int i) const { return i >= 0 && i < SECTIONS ? times[i] : 0; }

float RProfile::GetPercentage(int i) const {
  if (periodMs == 0 || i < 0 || i >= SECTIONS) return 0;
  return float(times[i]) * 100.0f / float(periodMs);
}

void RProfile::Reset() {
  timer->Restart();
  periodMs = 0;
  for (int32_t &t : times) t = 0;
}
