// What the parts below the manager ask of the loaded track: the surface
// under a wheel, the grid and pit places, the racing class, the endless box,
// night, and the spline lines the race distances come from. The manager
// installs its own at Init (RContext::Install); until then, and in a part's
// tests that need no track, RNoTrackView answers "no track".
#pragma once

#include <cstdint>

class DVector3;
struct RSurfaceInfo;

// One spline line of the track: its flags, distance from the start line and
// segment length (m).
struct RTrackLine {
  enum { PIT_LANE = 1 };
  uint32_t flags;
  float distance;
  float length;
};

class RTrackView {
public:
  virtual ~RTrackView() = default;
  // The surface below a point; false without a track or surface. Asked in
  // the step.
  virtual bool Surface(const DVector3 &origin, const DVector3 &direction, RSurfaceInfo *out) = 0;
  // The grid (kind 0) or pit (kind 1) place n as two points, the front
  // first; false when the track has no such place.
  virtual bool Place(int kind, int n, DVector3 *from, DVector3 *to) = 0;
  virtual int RacingClass() = 0;                             // 1: rally
  virtual bool EndlessBox(DVector3 *min, DVector3 *max) = 0; // false: none
  virtual int Night() = 0; // 1 a night track, 0 a day track, -1 no track
  virtual float Length() = 0;
  virtual int LineCount() = 0;
  virtual bool Line(int index, RTrackLine *out) = 0;
};

class RNoTrackView : public RTrackView {
public:
  bool Surface(const DVector3 &, const DVector3 &, RSurfaceInfo *) override { return false; }
  bool Place(int, int, DVector3 *, DVector3 *) override { return false; }
  int RacingClass() override { return 0; }
  bool EndlessBox(DVector3 *, DVector3 *) override { return false; }
  int Night() override { return -1; }
  float Length() override { return 0; }
  int LineCount() override { return 0; }
  bool Line(int, RTrackLine *) override { return false; }
};
