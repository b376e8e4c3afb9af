// What the car needs of its route over the track's traffic waypoints. The
// route itself lives with the track; it derives from this, and the engine
// makes one for every car through RCTX->MakeRoute. A car without one
// (no hook) has no route.
#pragma once

class RRouteBase {
public:
  RRouteBase() = default;
  virtual ~RRouteBase() = default;
  RRouteBase(const RRouteBase &) = delete;
  RRouteBase &operator=(const RRouteBase &) = delete;

  virtual void Reset() {}  // the car was warped or reset: no route
  virtual void Update() {} // once a frame, after the steps
};
