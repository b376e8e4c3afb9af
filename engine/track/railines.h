// Where a computer-driven car wants to be on every spline line: its racing
// line and overtaking line across the road (u, 0 at the left edge, 1 at the
// right) and its target speed. One table per car, line i for spline line i;
// the car's values come from "<track>/ai/<car short name>.ini", or from
// "<track>/ai/default.ini" scaled to the car's top AI speed.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>

class RCar;
class RSplineRep;

struct RAILine {
  DVector3 cp0, cp1; // left and right edge points of the spline line
  float u_racingline = 0.5f;
  float u_overtake = 0.5f;
  float velocity = 0; // m/s
  float segment = 0;  // to the next line
  float width = 0;    // |cp1 - cp0|
  int32_t flags = 0;  // carried only
  float u_driven = 0.5f;

  DVector3 GetRacingLinePoint() const { return cp0 + (cp1 - cp0) * u_racingline; }
};

class RAILines {
public:
  RAILines() = default;
  ~RAILines() { Free(); }
  RAILines(const RAILines &) = delete;
  RAILines &operator=(const RAILines &) = delete;

  void Free();
  bool Allocate(int32_t n);
  void CreateFromSplineRep(const RSplineRep &rep);
  // The car's file in the track folder; false when nothing was loaded.
  bool Load(RCar *car, const char *trackDir);
  bool Save(RCar *car, const char *trackDir);
  void Copy(const RAILines &other);
  void ResetVelocities();
  void ScaleVelocities(float factor);
  void SmoothVelocities();
  // Blends racing line and speed over the 2n lines around the start line,
  // where a recorded lap's two ends meet.
  void SmoothStartFinish(int32_t n);
  // Debug: every line across the road coloured by the change of speed from
  // the line before (green faster, red slower, white the same), and the
  // racing line as a green loop.
  void Paint() const;

  int32_t GetCount() const { return count_; }
  RAILine *GetLine(int32_t i) { return &lines_[i]; }
  const RAILine *GetLine(int32_t i) const { return &lines_[i]; }

  int32_t recorded = 0; // low byte 1 after a completed recording lap

private:
  int32_t count_ = 0;
  RAILine *lines_ = nullptr;
};
