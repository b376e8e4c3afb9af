// The telemetry log's Pi Toolbox output: a channel a recorded value through
// PIFile, opened with the engine paused and written by the frame from the
// rows the steps took. Per wheel at most the first four, named from 1.
#include "engine/network/rlog.h"

#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "vaska/telemetry/pifile.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <cmath>

namespace {

PIFileChannel *Channel(PIFile *file, const char *name, int type, const char *description, int unit,
                       int fifth) {
  return file->CreateChannel(name, type, description, unit, fifth);
}

// Per wheel, from 1: the name is its own description.
void WheelChannels(PIFile *file, PIFileChannel **out, int wheels, const char *format, int unit) {
  char name[32];
  for (int w = 0; w < wheels; w++) {
    snprintf(name, sizeof name, format, w + 1);
    out[w] = Channel(file, name, PIFileChannel::FLOAT, name, unit, 0);
  }
}

} // namespace

bool RLog::OpenPDS(const char *path) {
  PIFile *file = new PIFile(path);
  pdsFile_ = file; // kept when it fails: the run writes nothing
  if (!file->HasFileCreator()) {
    qwarn("RLog:OpenPDS(); couldn't create PIFile");
    return false;
  }
  RCar *car = RCTX->GetLocalCar();
  pdsWheels_ = car ? std::min(car->wheelCount, int(PDS_WHEELS)) : 0;
  CreatePDSChannels();
  const uint32_t g = groups_;
  if (g & TIRE_FORCES) qwarn("RLog:Open(); 'tire_forces' group unsupported for PDS files");
  if (g & ORIENTATION) qwarn("RLog:Open(); 'orientation' group unsupported for PDS files");
  if (g & ANGULAR_VELOCITY) qwarn("RLog:Open(); 'angvelocity' group unsupported for PDS files");
  if (g & AI) qwarn("RLog:Open(); 'ai' group unsupported for PDS files");
  file->track = TrackName();
  if (RCTX->GetCarCount() > 0) {
    RCar *first = RCTX->GetCar(0);
    file->car = first->carName;
    file->driver = DriverName(first);
    file->details = (qstring("Velkor ") + VERSION).GetCString();
  }
  file->sampleRate = 1000.0f / float(period_);
  qdbg("RLog:Open PDS file (%s)", path);
  if (!file->CreateFile()) {
    qwarn("RLog:Open(); can't open PDS file; PI Toolbox license in order?");
    return false;
  }
  lastDistance_ = 0;
  pdsRows_ = 0;
  return true;
}

void RLog::CreatePDSChannels() {
  PIFile *f = pdsFile_;
  const uint32_t g = groups_;
  const int F = PIFileChannel::FLOAT;
  if (g & VELOCITY) speedChannel_ = Channel(f, "Speed", F, "Vehicle speed", 3, 0);
  if (g & ENGINE) {
    rpmChannel_ = Channel(f, "RPM", F, "Engine RPM", 8, 0);
    gearChannel_ = Channel(f, "Gear", PIFileChannel::INT, "Current gear", 0, -1);
    torqueChannel_ = Channel(f, "Engine Torque", F, "Engine output torque", 15, 0);
  }
  if (g & ACCELERATION) {
    accChannel_[0] = Channel(f, "Accel Lateral", F, "Lateral acceleration", 10, 0);
    accChannel_[1] = Channel(f, "Accel Vertical", F, "Heave", 10, 0);
    accChannel_[2] = Channel(f, "Accel Longitudinal", F, "Longitudinal acceleration", 10, 0);
  }
  if (g & POSITION) distanceChannel_ = Channel(f, "Distance", F, "Track distance", 1, 0);
  if (g & CONTROLS) {
    pedalChannel_[0] = Channel(f, "Throttle", F, "Throttle pedal", 16, 1);
    pedalChannel_[1] = Channel(f, "Brakes", F, "Brake pedal", 16, 1);
    pedalChannel_[2] = Channel(f, "Clutch", F, "Clutch pedal", 16, 1);
  }
  if (g & STEERING) {
    WheelChannels(f, steerChannel_, pdsWheels_, "Steer%d", 7);
    steerTorqueChannel_ = Channel(f, "Steer Torque", F, "Force feedback at steering wheel", 15, 0);
  }
  if (g & SUSPENSION) WheelChannels(f, suspChannel_, pdsWheels_, "Susp%d Length", 1);
  if (g & SLIP_ANGLE) WheelChannels(f, slipAngleChannel_, pdsWheels_, "Wheel%d SlipAngle", 7);
  if (g & SLIP_RATIO) WheelChannels(f, slipRatioChannel_, pdsWheels_, "Wheel%d SlipRatio", 0);
}

void RLog::DeletePDSChannels() {
  // The file owns them.
  speedChannel_ = rpmChannel_ = gearChannel_ = torqueChannel_ = distanceChannel_ =
      steerTorqueChannel_ = nullptr;
  for (PIFileChannel *&c : accChannel_) c = nullptr;
  for (PIFileChannel *&c : pedalChannel_) c = nullptr;
  for (int w = 0; w < PDS_WHEELS; w++)
    steerChannel_[w] = suspChannel_[w] = slipAngleChannel_[w] = slipRatioChannel_[w] = nullptr;
  pdsWheels_ = 0;
}

void RLog::WritePDSRow(const RLogRow &r) {
  PIFile *f = pdsFile_;
  // The file writes ten values a channel at a time, from the time handed
  // with the tenth: every value of a block goes with the block's first time,
  // so that the block starts where its first sample was taken.
  if (pdsRows_++ % PIFileChannel::BUFFER_SIZE == 0) pdsBlockTime_ = r.time;
  const int t = pdsBlockTime_;
  auto put = [f, t](PIFileChannel *c, float v) {
    if (c) f->WriteBuffered(c, v, t);
  };
  const float *v = r.velocity;
  put(speedChannel_, std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
  put(rpmChannel_, r.rotationV);
  if (gearChannel_) f->WriteBuffered(gearChannel_, int(r.gear), t);
  put(torqueChannel_, r.torque);
  for (int a = 0; a < 3; a++) put(accChannel_[a], r.acc[a]);
  if (distanceChannel_) {
    // The distance must grow from sample to sample, also across blocks.
    const float d = std::max(r.distance, lastDistance_ + 0.01f);
    lastDistance_ = d;
    put(distanceChannel_, d);
  }
  put(pedalChannel_[0], r.throttle * 100);
  put(pedalChannel_[1], r.brakes * 100);
  put(pedalChannel_[2], r.clutch * 100);
  for (int w = 0; w < pdsWheels_; w++) put(steerChannel_[w], r.steer[w]);
  put(steerTorqueChannel_, r.steerTorque);
  for (int w = 0; w < pdsWheels_; w++) put(suspChannel_[w], r.suspLength[w]);
  for (int w = 0; w < pdsWheels_; w++) put(slipAngleChannel_[w], r.slipAngle[w]);
  for (int w = 0; w < pdsWheels_; w++) put(slipRatioChannel_[w], r.slipRatio[w]);
}
