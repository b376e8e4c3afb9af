// One car's route over the traffic waypoints: the waypoint indices from one
// near the car to a destination, found by searching the links (forward,
// right, left), where the car is on it, and the per-frame check that moves
// the car along, notices when it has left the route and plans again.
#pragma once

#include "engine/car/rroutebase.h"

#include <cstdint>
#include <deque>
#include <vector>

class RCar;
class RTrafficGrid;

class RRoute : public RRouteBase {
public:
  enum : uint32_t {
    DISABLED = 0x1, // no waypoints: every query gives -1, every plan false
    REPLAN = 0x2,   // a car off the route plans again to the same destination
    ARRIVED = 0x4,  // the last waypoint was reached
  };
  // The grid is the track's; a route without one (or without waypoints) is
  // disabled for good.
  RRoute(RCar *car, const RTrafficGrid *grid);
  // A route on the grid of whichever track is loaded at the time (the
  // engine's hook, RCTX->MakeRoute): a track that goes takes its grid
  // along, and a route never holds on to it.
  static RRouteBase *Make(RCar *car);
  ~RRoute() override = default;

  void Reset() override;
  int32_t FindNearestWayPoint() const;
  bool HasRoute() const { return waypoints.size() > 1; }
  bool Advance();
  int32_t GetToWayPoint() const;
  int32_t GetFromWayPoint() const;
  int32_t GetLastWayPoint() const;
  bool SetRoute(int32_t destination); // -1: a random destination
  bool SetRouteShortest(int32_t destination);
  void Update() override; // once a frame
  const RTrafficGrid *GetGrid() const { return gridOf_ ? gridOf_() : grid_; }

  uint32_t GetFlags() const { return flags; }
  int32_t GetPosition() const { return position; }
  float GetProgress() const { return progress; }
  float GetOffRouteDistance() const { return offRouteDistance; }
  const std::deque<int32_t> &GetWayPoints() const { return waypoints; }
  // The waypoints the last plan's search looked at: each once at most,
  // twice for the shortest (its walk back from the destination and the
  // route), whatever the grid.
  int32_t GetSearchVisits() const { return searchVisits_; }

  // ---- fields, in their order ----
  RCar *car;
  uint32_t flags = REPLAN;
  int32_t position = 0;
  std::deque<int32_t> waypoints;
  float progress = 1.0f;
  float offRouteDistance = 0;

private:
  bool SearchDepthFirst(int32_t start, int32_t target, bool random);
  bool SearchShortest(int32_t start, int32_t target);
  bool Plan(int32_t start, int32_t destination, bool random, bool shortest);
  void Replan();

  // A route on the waypoints of a grid that no longer holds them is no
  // route: the grid changed under it (an editor, another track).
  bool Stale() const;

  const RTrafficGrid *grid_;
  const RTrafficGrid *(*gridOf_)() = nullptr;
  // The searches' scratch, a slot a waypoint, kept between plans so that a
  // plan in a step allocates only when the grid has grown.
  std::vector<int32_t> mark_, next_, order_, into_, intoStart_;
  int32_t searchVisits_ = 0;
};
