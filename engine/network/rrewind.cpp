/*
 * Puts the local car back to an earlier moment of its recorded log. The commands for time,
 * distance driven and absolute distance each check the log, turn their argument into a log time in
 * seconds and pass it to vkRewindTo. That pauses the engine, reads the signals at that time and
 * sets gear, engine speed, position, velocity and rotation under the step lock. A physics plug-in
 * is restarted last, because its initial conditions are read from the restored car.
 */
#include "engine/network/rrewind.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "engine/core/rplugin.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "engine/network/rlog.h"
#include "kzm/math/dmatrix3.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/core/qstring.h"

#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t NEEDED_GROUPS = RLog::ORIENTATION | RLog::ENGINE | RLog::POSITION | RLog::LAP;
constexpr float PI = 3.14159265358979f;

// A signal's value at t seconds, t taken into the recorded stretch: its
// first sample before it, its last one after it (which interpolation alone
// would not reach). 0 for a signal without samples.
float ValueAt(const PSignals *run, const char *name, float t) {
  const PSignal *s = run->FindSignal(name);
  const int n = s ? s->GetCount() : 0;
  if (n <= 0) return 0;
  const float first = s->GetXOfIndex(0), last = s->GetXOfIndex(n - 1);
  if (t > first && t < last) return s->GetValueAt(t);
  const PSignalTypeDef *def = s->GetDef();
  // Stored samples are raw and need the signal's scale: a raw 200 with factor 0.5 and offset 10
  // gives 110.
  return s->GetSamples()[t <= first ? 0 : n - 1] * def->GetFactor() + def->GetOffset();
}

DVector3 VectorAt(const PSignals *run, const char *x, const char *y, const char *z, float t) {
  return DVector3(ValueAt(run, x, t), ValueAt(run, y, t), ValueAt(run, z, t));
}

// Back to the state of the engine before the pause.
void Resume(bool ran) {
  if (ran) RLog::GetHost().Pause(false);
}

// What a physics plug-in starts again from: the restored pose, the speed,
// the gear and the engine's speed; then the car is warped onto it and the
// plug-in takes it.
void RestartPlugin(RCar *car, const DVector3 &v, const DMatrix3 &m) {
  RPluginInitialCond &c = car->pluginInitialCond;
  const DVector3 &p = car->body->position;
  // The plug-in's axes are a cycle of the engine's: position (1, 2, 3) is passed as 3, 1, 2. The
  // rotation below is cycled for the same reason.
  c.position[0] = p.z;
  c.position[1] = p.x;
  c.position[2] = p.y;
  // Only the size of the velocity is passed, in the first component; the other two stay 0 from the
  // memset in vkRewindTo.
  c.velocity[0] = v.Length();
  c.gear = car->gearbox ? car->gearbox->GetGearNumber() : 0;
  // From radians per second to turns per minute: 104.72 / (2 * PI) * 60 is about 1000.
  c.rpm = car->engine ? car->engine->rotationV / (2 * PI) * 60 : 0;
  DMatrix3 cycled = m;
  cycled.TransposeCycleAxesBack();
  memcpy(c.rotation, cycled.m, sizeof c.rotation);
  const float h = car->GetWarpHeight();
  RCarPlace place;
  // The warp's start lies one unit from the car along the matrix's third column, so the line
  // between the two points gives its heading.
  place.from = p + DVector3(m.m[2], m.m[5], m.m[8]);
  place.to = p;
  place.from.y -= h;
  place.to.y -= h;
  // The conditions are copied before Warp and put back after it, so the plug-in gets the logged
  // values whatever Warp leaves in the field.
  const RPluginInitialCond kept = c;
  car->Warp(place, false);
  car->pluginInitialCond = kept;
  car->physicsPlugin->SetInitialConditions(&car->pluginInitialCond);
  car->physicsPlugin->Restart();
}

} // namespace

bool vkRewindCheck(const RLog *log, qstring &message) {
  if (!log || !(log->GetState() & RLog::LOGGING)) {
    message = "No log enabled";
    return false;
  }
  if (log->GetType() != RLog::KVX) {
    message = "Log type must be KVX";
    return false;
  }
  // All the bits must be present; a test for a non-zero result would accept a log with just one of
  // the groups.
  if ((log->GetGroups() & NEEDED_GROUPS) != NEEDED_GROUPS) {
    message = "Need at least engine/orientation/position/lap groups recorded";
    return false;
  }
  message = "";
  return true;
}

void vkRewindStatus(const RLog *log) {
  qstring message;
  if (vkRewindCheck(log, message))
    RCTX->ConsolePrint("Rewind possible. Use 'rewind time' or 'rewind distance'\n");
  else
    RCTX->ConsolePrint("Rewind impossible: %s\n", message.GetCString());
}

void vkRewindTime(const RLog *log, float seconds) {
  qstring message;
  if (!vkRewindCheck(log, message)) {
    RCTX->ConsolePrint("Can't rewind in time: %s\n", message.GetCString());
    return;
  }
  const int start = log->GetStartTime(), now = RSimNow();
  // The simulation clock is in milliseconds: at 90000, going back 5 seconds gives 85000, passed on
  // as 85.0. A target before the log began is moved up to its start.
  int target = int(float(now) - seconds * 1000.0f);
  if (target < start) target = start;
  RCTX->ConsolePrint("%d ms available\n", now - start);
  vkRewindTo(log, float(target) / 1000.0f);
}

void vkRewindAbsolute(const RLog *log, float distance) {
  qstring message;
  if (!vkRewindCheck(log, message)) {
    RCTX->ConsolePrint("Can't rewind absolute: %s\n", message.GetCString());
    return;
  }
  const PSignal *d = log->GetRun() ? log->GetRun()->FindSignal("distance") : nullptr;
  // Takes the time of the first sample that reaches the distance, without blending: with 50 m at
  // 12 s and 100 m at 14 s, 60 m gives 14 s. Without a distance signal the log's start is used.
  const int i = d ? d->FindFirstAtOrAbove(distance) : -1;
  vkRewindTo(log, i >= 0 ? d->GetXOfIndex(i) : float(log->GetStartTime()) / 1000.0f);
}

void vkRewindDistance(const RLog *log, float metres) {
  qstring message;
  if (!vkRewindCheck(log, message)) {
    RCTX->ConsolePrint("Can't rewind distance: %s\n", message.GetCString());
    return;
  }
  RCar *car = RCTX->GetLocalCar();
  if (!car) return;
  const float driven = car->telemetry ? car->telemetry->longDistance : 0;
  // With 1200 m driven, going back 300 m looks for 900 m. A result below zero finds the first
  // sample.
  vkRewindAbsolute(log, driven - metres);
}

void vkRewindTo(const RLog *log, float t) {
  // Pause comes before any reading, and its answer is kept so that an engine already paused stays
  // paused. Every way out has to pass through Resume.
  const bool ran = RLog::GetHost().Pause(true);
  RCar *car = RCTX->GetLocalCar();
  const PSignals *run = log ? log->GetRun() : nullptr;
  if (!car || !car->body || !run) {
    Resume(ran);
    return;
  }
  {
    // The inner block ends the lock before the engine is resumed.
    RStepLock lock;
    // The cast drops the fraction, so a blend of 3.5 between gears 3 and 4 selects 3.
    if (car->gearbox) car->gearbox->SetGearNumber(int(ValueAt(run, "gear", t)));
    if (car->engine) car->engine->SetRPM(ValueAt(run, "rpm", t));
    const DVector3 p = VectorAt(run, "pos_x", "pos_y", "pos_z", t);
    car->body->position.DbgPrint("car pos");
    car->SetPosition(p);
    // The odometer counts driving, not the jump back.
    car->lastPos = p;
    p.DbgPrint("RC pos");
    const DVector3 v = VectorAt(run, "velocity_x", "velocity_y", "velocity_z", t);
    car->SetVelocity(v);
    v.DbgPrint("vel");
    DQuaternion q(ValueAt(run, "ori_w", t), ValueAt(run, "ori_x", t), ValueAt(run, "ori_y", t),
                  ValueAt(run, "ori_z", t));
    // Between two samples the blend is a little short of unit length.
    const float length = q.Length();
    // Dividing by the length makes it a pure rotation again; a length near 0 can't be divided by
    // and gives the default quaternion.
    q = length > 1e-6f ? DQuaternion(q.w / length, q.x / length, q.y / length, q.z / length)
                       : DQuaternion();
    DMatrix3 m;
    m.FromQuaternion(q);
    car->SetRotation(q);
    car->PostStep();
    // Clears values left from an earlier start, since RestartPlugin fills only some of the fields.
    memset(&car->pluginInitialCond, 0, sizeof car->pluginInitialCond);
    if (car->HasPhysicsPlugin()) RestartPlugin(car, v, m);
  }
  Resume(ran);
}
