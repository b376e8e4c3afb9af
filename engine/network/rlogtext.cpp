// The telemetry log's text output: two header lines, then a line a sample
// with the columns of the groups that are on, written by the frame from
// the rows the steps took.
#include "engine/network/rlog.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "vendax/core/qdate.h"
#include "vendax/core/stream.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>

namespace {

constexpr float RAD_TO_DEG = 57.29578f;
constexpr float PI = 3.14159265358979f;

// One line built in memory and written at once.
class Line {
public:
  void Add(const char *fmt, ...) __attribute__((format(printf, 2, 3))) {
    // vsnprintf returns the length it wanted, not what fitted, so length_ is capped at 8191, one
    // short of the buffer. At 8190 a piece of 10 characters stores one, and length_ becomes 8191,
    // not 8200; later pieces then find room for the terminator alone.
    if (length_ >= sizeof text_) return;
    va_list args;
    va_start(args, fmt);
    const int n = vsnprintf(text_ + length_, sizeof text_ - length_, fmt, args);
    va_end(args);
    if (n > 0) length_ = std::min(sizeof text_ - 1, length_ + size_t(n));
  }
  void Write(FILE *f) const { fwrite(text_, 1, length_, f); }

private:
  char text_[8192];
  size_t length_ = 0;
};

// " name%d" for each wheel.
void AddWheels(Line &line, const char *format, int wheels) {
  // The format must take exactly one int. Wheels count from 0: " sa%d" with 4 wheels gives " sa0
  // sa1 sa2 sa3".
  for (int w = 0; w < wheels; w++) line.Add(format, w);
}

void AddValues(Line &line, const float *values, int n, float scale = 1) {
  for (int i = 0; i < n; i++) line.Add(" %f", double(values[i] * scale));
}

} // namespace

// Opens the file and writes the header. WriteASCIIRow has to test the same groups in the same
// order, or values land under the wrong names. The file and the wheel count are stored only at the
// end, so a failed open leaves both as they were.
bool RLog::OpenASCII(const char *path) {
  FILE *f = qfopen(path, "wb");
  if (!f) return false;
  RCar *car = RCTX->GetLocalCar();
  const qstring date = QGetDateString("%d-%m-%Y");
  fprintf(f, "# Velkor log, date=%s time=%s track=%s car=%s driver=%s\n", date.GetCString(),
          QGetTimeString("%H:%M:%S"), TrackName(), car ? car->carName.GetCString() : "-",
          DriverName(car));
  // Fixed here for the whole file, so each row has the same columns whatever car it was taken
  // from. Without a car the per-wheel columns are left out.
  const int n = car ? std::min(car->wheelCount, int(RLogRow::WHEELS)) : 0;
  const uint32_t g = groups_;
  Line line;
  line.Add("time ");
  if (g & SUSPENSION) {
    AddWheels(line, " susp%d_length", n);
    AddWheels(line, " susp%d_f_arb", n);
  }
  if (g & SLIP_ANGLE) AddWheels(line, " sa%d", n);
  if (g & SLIP_RATIO) AddWheels(line, " sr%d", n);
  if (g & TIRE_FORCES) {
    AddWheels(line, " fx%d", n);
    AddWheels(line, " fy%d", n);
    AddWheels(line, " fz%d", n);
  }
  if (g & STEERING) {
    AddWheels(line, " steer%d", n);
    line.Add(" m_s");
  }
  if (g & CONTROLS) line.Add(" throttle brake clutch");
  if (g & ORIENTATION) line.Add(" yaw pitch roll");
  if (g & VELOCITY) line.Add(" vx vy vz");
  if (g & ANGULAR_VELOCITY) line.Add(" dvx dvy dvz");
  if (g & ACCELERATION) line.Add(" ax ay az");
  if (g & ENGINE) line.Add(" rpm gear torque");
  if (g & POSITION) line.Add(" x y z odo londistlap lap u");
  if (g & AI) line.Add(" ai_line_delta");
  if (g & SURFACE)
    for (int w = 0; w < n; w++) line.Add(" surface_x_w%d surface_y_w%d surface_z_w%d", w, w, w);
  line.Add("\n");
  line.Write(f);
  asciiWheels_ = n;
  asciiFile_ = f;
  return true;
}

// OpenASCII must have succeeded first, since the file and the wheel count come from it. groups_ is
// read anew for each row, so it must stay as it was when the header was written.
void RLog::WriteASCIIRow(const RLogRow &r) {
  const int n = asciiWheels_;
  const uint32_t g = groups_;
  Line line;
  line.Add("%d ", r.time);
  if (g & SUSPENSION) {
    AddValues(line, r.suspLength, n);
    AddValues(line, r.arbForce, n);
  }
  if (g & SLIP_ANGLE) AddValues(line, r.slipAngle, n);
  if (g & SLIP_RATIO) AddValues(line, r.slipRatio, n);
  if (g & TIRE_FORCES) {
    // Grouped by axis, not by wheel, as the header names them. The y and z forces change sign only
    // on their way out; the row keeps the wheel's signs.
    for (int w = 0; w < n; w++) line.Add(" %f", double(r.force[w][0]));
    for (int w = 0; w < n; w++) line.Add(" %f", double(-r.force[w][1]));
    for (int w = 0; w < n; w++) line.Add(" %f", double(-r.force[w][2]));
  }
  if (g & STEERING) {
    // Only the steering angles become degrees, 0.1 rad giving about 5.73; yaw, pitch and roll
    // below go out in radians.
    AddValues(line, r.steer, n, RAD_TO_DEG);
    line.Add(" %f", double(r.steerTorque));
  }
  if (g & CONTROLS) line.Add(" %f %f %f", double(r.throttle), double(r.brakes), double(r.clutch));
  if (g & ORIENTATION) {
    const float *m = r.m;
    const float yaw = std::atan2(m[6], m[8]);
    // A rotation's element can stray a rounding past 1.
    const float pitch = std::asin(std::clamp(m[5], -1.0f, 1.0f));
    // With m[3] and m[4] both 0 the body points straight up or down and they hold no angle, so
    // roll comes from the first row instead. An unrotated body has m[4] = 1 and gives 0.
    const float roll = m[3] == 0 && m[4] == 0 ? -std::atan2(m[1], m[0]) : -std::atan2(-m[3], m[4]);
    line.Add(" %f %f %f", double(yaw), double(pitch), double(roll));
  }
  if (g & VELOCITY) AddValues(line, r.velocity, 3);
  if (g & ANGULAR_VELOCITY) AddValues(line, r.omega, 3);
  if (g & ACCELERATION) AddValues(line, r.acc, 3);
  // Radians a second become turns a minute: 104.72 / (2 * PI) * 60 is about 1000.
  if (g & ENGINE)
    line.Add(" %f %d %f", double(r.rotationV / (2 * PI) * 60), r.gear, double(r.torque));
  if (g & POSITION)
    line.Add(" %f %f %f %f %f %d %f", double(r.position[0]), double(r.position[1]),
             double(r.position[2]), double(r.odometer), double(r.lapDistance), r.lap, double(r.u));
  if (g & AI) line.Add(" %f", double(r.aiDelta));
  if (g & SURFACE)
    for (int w = 0; w < n; w++)
      line.Add(" %f %f %f", double(r.surface[w][0]), double(r.surface[w][1]),
               double(r.surface[w][2]));
  line.Add("\n");
  line.Write(asciiFile_);
}
