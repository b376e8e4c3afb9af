// The telemetry log's KVX run: named and opened on the frame before the
// car's first sample, filled by the steps into buffers sized once, saved by
// WriteSignals. Which signals exist and which a sample fills follow the
// groups; per wheel at most the first four.
#include "engine/network/rlog.h"

#include "engine/car/rcar.h"
#include "engine/car/rpluginrecords.h"
#include "engine/core/rcontext.h"
#include "engine/core/rplugin.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "kzm/math/dmatrix3.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qdate.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A folder name from the settings joined under the database folder: one
// plain name, so that it cannot lead elsewhere.
bool IsPlainName(const char *name) {
  // The empty name is refused too: index 0 is then the terminator, and joining it would leave the
  // run in the database folder itself.
  if (!name[0] || !strcmp(name, ".") || !strcmp(name, "..")) return false;
  // The backslash and the colon count as well as the slash, since Windows reads them as separator
  // and drive mark: "a/b", "a\b" and "c:" all fail.
  return !strpbrk(name, "/\\:");
}

// Null means no custom signals, whether the car or its physics plugin is absent. Opening a run and
// each sample both ask through here, so a count seen at opening may differ from the one a later
// step sees.
const RPhysicsCustomSignals *CustomSignals(RCar *car) {
  if (!car || !car->HasPhysicsPlugin()) return nullptr;
  return static_cast<const RPhysicsCustomSignals *>(car->physicsPlugin->GetCustomSignals());
}

} // namespace

// Date and time are taken once, so that the file name and GetRunDate/GetRunTime agree. With a
// database folder the run goes to <databaseDir_>/<cid>/<date>__<time>.kvx, otherwise to data/dump
// with log.filename in front. The start time is set after Open, in simulated time.
void RLog::OpenKVXForCar() {
  runDate_ = QGetDateString("%Y_%m_%d");
  runTime_ = QGetTimeString("%H_%M_%S");
  char path[1024];
  if (databaseDir_.IsNotEmpty()) {
    qstring cid = customerID_;
    // Tested before IsPlainName, which would refuse an empty name as well, so that a missing
    // setting gets its own message.
    if (cid.IsEmpty()) {
      qwarn("RLog:LogOneKVX(); race.cid is empty; using 'unknown'");
      cid = "unknown";
    } else if (!IsPlainName(cid.GetCString())) {
      qwarn("RLog:LogOneKVX(); race.cid '%s' is not a plain folder name; using 'unknown'",
            cid.GetCString());
      cid = "unknown";
    }
    char folder[768];
    snprintf(folder, sizeof folder, "%s/%s", databaseDir_.GetCString(), cid.GetCString());
    // A failure is only reported; the path below still points into this folder.
    if (!QDirExists(folder) && !QMkDir(folder)) qerr("RLog: can't create directory '%s'", folder);
    snprintf(path, sizeof path, "%s/%s__%s.kvx", folder, runDate_.GetCString(),
             runTime_.GetCString());
  } else {
    qstring first;
    if (QInfo *info = Settings())
      info->GetString("log.filename", first, "race");
    else
      first = "race";
    QMkDir("data/dump");
    snprintf(path, sizeof path, "data/dump/%s_%s__%s.kvx", first.GetCString(),
             runDate_.GetCString(), runTime_.GetCString());
  }
  fileName_ = path;
  qdbg("RLog: opening KVX file (%s)", path);
  Open(path);
  startTime_ = RSimNow();
}

// Builds a whole run on the main thread, then shows it to the step in one short locked stretch.
// The old run_ is overwritten without being deleted, so whatever was open must be finished before
// this is called.
bool RLog::OpenKVX(const char *path) {
  // Everything is made before the step sees the run: it reads the handles
  // only once the run is there.
  PSignals *run = new PSignals;
  RCar *car = RCTX->GetLocalCar();
  run->AddProperty("filename", path);
  run->AddProperty("car", car ? car->carName.GetCString() : "-");
  run->AddProperty("track", TrackName());
  run->AddProperty("date", QGetDateString("%d-%m-%Y"));
  run->AddProperty("time", QGetTimeString("%H:%M:%S"));
  run->AddProperty("comment", (qstring("Created by Velkor v") + VERSION).GetCString());
  // Samples per signal, fixed for the life of the run: the defaults give 1800000 / 10 = 180000.
  // The period must not be zero here.
  const int capacity = bufferTime_ / period_;
  // Without a car there are no wheel signals and no custom ones; the car-wide signals are still
  // made.
  runWheels_ = car ? std::min(car->wheelCount, int(RUN_WHEELS)) : 0;
  AddKVXSignals(run, capacity);
  AddCustomSignals(run, car, capacity);
  qdbg("KVX log file opening: buffer of %d ms (%d minutes), period is %d ms (~%dHz), %d samples "
       "allocated per "
       "signal, %dMb total buffer size",
       bufferTime_, bufferTime_ / 60000, period_, 1000 / period_, capacity,
       run->GetStorageKB() / 1024);
  // Done after both Add calls so that custom signals get the interval too. It is in seconds: a 10
  // ms period becomes 0.01.
  for (int i = 0; i < run->GetSignalCount(); i++)
    run->GetSignal(i)->SetInterval(float(period_) / 1000.0f);
  // Each fault is reported once a run, so a new run may report it again.
  tooManyReported_ = missingReported_ = fullReported_ = false;
  // Held to the end of the function. car_ changes together with run_ because the custom handles
  // were made from this car's plugin and LogCustomSignals reads the values through car_.
  RStepLock lock;
  fileName_ = path;
  type_ = KVX;
  car_.store(car, std::memory_order_relaxed);
  run_ = run;
  return true;
}

// Most signals are made whatever the groups say, and LogOneKVX leaves those of a group that is off
// empty. Only the steering, orientation and per wheel signals are left out altogether; their
// handles then stay null and the sampler skips them.
void RLog::AddKVXSignals(PSignals *run, int n) {
  const uint32_t g = groups_;
  time_ = run->AddSignal("time", n);
  lapTime_ = run->AddSignal("laptime", n);
  throttle_ = run->AddSignal("throttle", n);
  brakes_ = run->AddSignal("brakes", n);
  clutch_ = run->AddSignal("clutch", n);
  if (g & STEERING) {
    steering_ = run->AddSignal("steering", n);
    steerTorque_ = run->AddSignal("steerTorque", n);
  }
  const char *const axes[3] = {"x", "y", "z"};
  char name[32];
  for (int a = 0; a < 3; a++) {
    snprintf(name, sizeof name, "acc_%s", axes[a]);
    acc_[a] = run->AddSignal(name, n);
  }
  velocity_ = run->AddSignal("velocity", n);
  for (int a = 0; a < 3; a++) {
    snprintf(name, sizeof name, "velocity_%s", axes[a]);
    velocityXYZ_[a] = run->AddSignal(name, n);
  }
  rpm_ = run->AddSignal("rpm", n);
  gear_ = run->AddSignal("gear", n);
  odometer_ = run->AddSignal("odometer", n);
  distance_ = run->AddSignal("distance", n);
  lapDistance_ = run->AddSignal("lapdistance", n);
  lap_ = run->AddSignal("lap", n);
  sector_ = run->AddSignal("sector", n);
  u_ = run->AddSignal("u", n);
  for (int a = 0; a < 3; a++) {
    snprintf(name, sizeof name, "pos_%s", axes[a]);
    pos_[a] = run->AddSignal(name, n);
  }
  if (g & ORIENTATION) {
    const char *const ori[4] = {"ori_x", "ori_y", "ori_z", "ori_w"};
    for (int a = 0; a < 4; a++) ori_[a] = run->AddSignal(ori[a], n);
    yaw_ = run->AddSignal("yaw", n);
    pitch_ = run->AddSignal("pitch", n);
    roll_ = run->AddSignal("roll", n);
  }
  // A wheel's signal: the name with the wheel's number after it.
  auto wheelSignal = [run, n](const char *base, int w) {
    char named[32];
    snprintf(named, sizeof named, "%s%d", base, w);
    return run->AddSignal(named, n);
  };
  // Wheels count from 0 here: "suspLength0", "surface_x_w0".
  for (int w = 0; w < runWheels_; w++) {
    if (g & STEERING) steer_[w] = wheelSignal("steer", w);
    if (g & SUSPENSION) suspLength_[w] = wheelSignal("suspLength", w);
    if (g & SURFACE)
      for (int a = 0; a < 3; a++) {
        snprintf(name, sizeof name, "surface_%s_w%d", axes[a], w);
        surface_[w][a] = run->AddSignal(name, n);
      }
    if (g & SLIP_ANGLE) slipAngle_[w] = wheelSignal("slipAngle", w);
    if (g & SLIP_RATIO) slipRatio_[w] = wheelSignal("slipRatio", w);
  }
}

// Handle i belongs to entry i of the plugin's names and values, so the order must be kept. The
// count is brought into 0..MAX_CUSTOM: 1200 declared signals give an error and the first 1000, a
// negative count gives none.
void RLog::AddCustomSignals(PSignals *run, RCar *car, int n) {
  const RPhysicsCustomSignals *block = CustomSignals(car);
  if (!block) return;
  qdbg("Car Dynaxo/DLL declares %d custom output signals", block->count);
  int count = block->count < 0 ? 0 : block->count;
  if (count > MAX_CUSTOM) {
    qerr("Too many custom signals in Dynaxo DLL; %d wanted, only %d supported", count,
         int(MAX_CUSTOM));
    count = MAX_CUSTOM;
  }
  for (int i = 0; i < count; i++) {
    const char *given = block->names[i] ? block->names[i] : "";
    char name[256];
    // A copy, because the spaces are replaced in place and the plugin's string is const. Names
    // longer than 255 characters are cut.
    snprintf(name, sizeof name, "%s", given);
    if (strchr(name, ' ')) {
      qwarn("Custom signal name '%s' contains space - converted to underscores", given);
      for (char *c = name; *c; c++)
        if (*c == ' ') *c = '_';
    }
    qmsg("Custom signal %d: %s\n", i, name);
    custom_[i] = run->AddSignal(name, n);
  }
  customCount_ = count;
}

// Drops the pointers only; nothing is deleted here. LogOneKVX takes a null time_ as no run, and
// LogCustomSignals takes a null custom handle as one never made.
void RLog::ClearKVXHandles() {
  time_ = lapTime_ = throttle_ = brakes_ = clutch_ = steering_ = steerTorque_ = nullptr;
  velocity_ = rpm_ = gear_ = odometer_ = distance_ = lapDistance_ = lap_ = sector_ = u_ = nullptr;
  yaw_ = pitch_ = roll_ = nullptr;
  for (PSignal *&s : acc_) s = nullptr;
  for (PSignal *&s : velocityXYZ_) s = nullptr;
  for (PSignal *&s : pos_) s = nullptr;
  for (PSignal *&s : ori_) s = nullptr;
  for (int w = 0; w < RUN_WHEELS; w++) {
    steer_[w] = suspLength_[w] = slipAngle_[w] = slipRatio_[w] = nullptr;
    for (PSignal *&s : surface_[w]) s = nullptr;
  }
  // Only the first customCount_ entries were ever set, so the count may be zeroed only after this
  // loop.
  for (int i = 0; i < customCount_; i++) custom_[i] = nullptr;
  customCount_ = runWheels_ = 0;
}

void RLog::LogOneKVX(const RLogRow &r) {
  if (!run_ || !time_) return;
  // A full buffer drops the sample; the frame says so.
  if (time_->GetCount() >= time_->GetCapacity()) {
    bufferFull_.store(true, std::memory_order_relaxed);
    return;
  }
  const int t = r.time;
  auto put = [t](PSignal *s, float v) {
    // A null handle is a signal this run was opened without.
    if (s) s->Sample(v, t);
  };
  const uint32_t g = groups_;
  put(time_, float(t) / 1000.0f);
  put(lapTime_, float(r.lapTime) / 1000.0f);
  if (g & CONTROLS) {
    put(throttle_, r.throttle);
    put(brakes_, r.brakes);
    put(clutch_, r.clutch);
    // Needs both groups, while the torque below needs STEERING alone. The two sides become one
    // signed value, left positive: left 0 and right 0.25 give -0.25.
    if (g & STEERING) put(steering_, r.steerLeft - r.steerRight);
  }
  if (g & STEERING) put(steerTorque_, r.steerTorque);
  if (g & ACCELERATION)
    for (int a = 0; a < 3; a++) put(acc_[a], r.acc[a]);
  if (g & VELOCITY) {
    const float *v = r.velocity;
    // Speed is the length of the vector: (3, 0, 4) gives 5.
    put(velocity_, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
    for (int a = 0; a < 3; a++) put(velocityXYZ_[a], v[a]);
  }
  if (g & ENGINE) {
    put(rpm_, r.rotationV);
    put(gear_, float(r.gear));
  }
  if (g & POSITION) {
    put(odometer_, r.odometer);
    put(distance_, r.distance);
    put(lapDistance_, r.lapDistance);
  }
  if (g & LAP) {
    put(lap_, float(r.lap));
    put(sector_, 0);
  }
  if (g & POSITION) {
    put(u_, r.u);
    for (int a = 0; a < 3; a++) put(pos_[a], r.position[a]);
  }
  if (g & ORIENTATION) {
    // The row keeps the quaternion with w first, the signals are ordered x, y, z, w; hence the
    // shifted indices.
    put(ori_[0], r.q[1]);
    put(ori_[1], r.q[2]);
    put(ori_[2], r.q[3]);
    put(ori_[3], r.q[0]);
    DMatrix3 m;
    // Copies as many bytes as the matrix holds, so the row's m must have the same size and element
    // order.
    memcpy(m.m, r.m, sizeof m.m);
    float heading, bank, attitude;
    m.ToEuler(heading, bank, attitude);
    put(yaw_, heading);
    put(pitch_, bank);
    put(roll_, attitude);
  }
  for (int w = 0; w < runWheels_; w++) {
    if (g & STEERING) put(steer_[w], r.steer[w]);
    if (g & SUSPENSION) put(suspLength_[w], r.suspLength[w]);
    if (g & SURFACE)
      for (int a = 0; a < 3; a++) put(surface_[w][a], r.surface[w][a]);
    if (g & SLIP_ANGLE) put(slipAngle_[w], r.slipAngle[w]);
    if (g & SLIP_RATIO) put(slipRatio_[w], r.slipRatio[w]);
  }
  LogCustomSignals(t);
}

// Runs in the step, so it prints nothing and leaves what went wrong in atomics for ReportKVX. The
// count is read afresh each sample: if a plugin declared 5 signals at opening and now says 7,
// values 0 to 4 are recorded, index 5 is noted as missing and the rest is skipped.
void RLog::LogCustomSignals(int t) {
  const RPhysicsCustomSignals *block = CustomSignals(car_.load(std::memory_order_relaxed));
  if (!block) return;
  int count = block->count;
  if (count > MAX_CUSTOM) {
    customTooMany_.store(count, std::memory_order_relaxed);
    count = MAX_CUSTOM;
  }
  for (int i = 0; i < count; i++) {
    if (!custom_[i]) {
      customMissing_.store(i, std::memory_order_relaxed);
      return;
    }
    custom_[i]->Sample(block->values[i], t);
  }
}

// The frame's half of the exchange: each note is taken and reset in one operation, so one stored
// by a step meanwhile is kept for the next call. Missing uses -1 for none because 0 is a valid
// index.
void RLog::ReportKVX() {
  const int tooMany = customTooMany_.exchange(0, std::memory_order_relaxed);
  if (tooMany && !tooManyReported_)
    qerr("Dynaxo/DLL wants to log %d signals; only %d supported in RLog", tooMany, int(MAX_CUSTOM));
  tooManyReported_ = tooManyReported_ || tooMany;
  const int missing = customMissing_.exchange(-1, std::memory_order_relaxed);
  if (missing >= 0 && !missingReported_)
    qerr("Custom signal %d specified by DLL but wasn't there at init time - bug in DLL?", missing);
  missingReported_ = missingReported_ || missing >= 0;
  // The exchange stands first so that the flag is cleared even when the fault was already reported
  // or the run is gone.
  if (bufferFull_.exchange(false, std::memory_order_relaxed) && !fullReported_ && run_) {
    // Once a signal, as a signal says it.
    for (int i = 0; i < run_->GetSignalCount(); i++)
      if (run_->GetSignal(i)->GetCount() >= run_->GetSignal(i)->GetCapacity())
        qwarn("PSignal:Sample() - buffer full");
    fullReported_ = true;
  }
}
