// Route planning over the traffic grid and following it frame by frame.
#include "engine/track/ai/rroute.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracehost.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/core/qrandom.h"

namespace {

// Beyond this, in metres, the car is off the route.
constexpr float OFF_ROUTE = 8;

DVector3 RoutePoint(const RTrafficGrid *grid, int32_t w) {
  const float *p = grid->GetWayPoint(w)->pos;
  return DVector3(p[0], p[1], p[2]);
}

const RTrafficGrid *LoadedTrackGrid() {
  RTrack *track = RRace::World().Track();
  return track ? track->GetTrafficGrid() : nullptr;
}

enum : int32_t { UNSEEN = 0, ON_ROUTE = 1, NO_WAY = 2 };

// A waypoint's links in the order the searches try them.
int32_t Link(const RTrafficWayPoint *wp, int k) {
  return k == 0 ? wp->forward : k == 1 ? wp->right : wp->left;
}

} // namespace

RRoute::RRoute(RCar *owner, const RTrafficGrid *grid) : car(owner), grid_(grid) {
  if (!grid_ || grid_->GetWayPointCount() == 0) flags |= DISABLED;
}

RRouteBase *RRoute::Make(RCar *owner) {
  auto *route = new RRoute(owner, LoadedTrackGrid());
  route->grid_ = nullptr;
  route->gridOf_ = &LoadedTrackGrid;
  return route;
}

bool RRoute::Stale() const {
  const RTrafficGrid *grid = GetGrid();
  const int32_t count = grid ? grid->GetWayPointCount() : 0;
  for (int32_t w : waypoints)
    if (w < 0 || w >= count) return true;
  return false;
}

void RRoute::Reset() {
  flags &= ~ARRIVED;
  waypoints.clear();
  progress = 1.0f;
  position = 0;
  offRouteDistance = 0;
}

int32_t RRoute::FindNearestWayPoint() const {
  const RTrafficGrid *grid = GetGrid();
  if ((flags & DISABLED) || !grid || grid->GetWayPointCount() == 0 || !car->body) return -1;
  const DVector3 &at = car->body->position;
  int32_t best = -1;
  float bestDistance = 0;
  for (int32_t i = grid->GetWayPointCount() - 1; i >= 0; i--) {
    const float d = at.SquaredDistanceTo(RoutePoint(grid, i));
    if (d < 4) return i; // within 2 m: no need to look further
    if (best == -1 || d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return best;
}

bool RRoute::Advance() {
  if (position + 1 >= int32_t(waypoints.size())) return false;
  position++;
  return true;
}

int32_t RRoute::GetToWayPoint() const {
  if (waypoints.empty() || position >= int32_t(waypoints.size())) return -1;
  return waypoints[position];
}

int32_t RRoute::GetFromWayPoint() const {
  if (waypoints.size() < 2 || position <= 0) return -1;
  return waypoints[position - 1];
}

int32_t RRoute::GetLastWayPoint() const { return waypoints.empty() ? -1 : waypoints.back(); }

// Depth first along the loop-free paths, forward, right, left; the first
// path to the destination is the route. A waypoint whose every path failed
// is given up for the rest of the search: a later path through it could
// only reach the destination beyond a waypoint that was on the route then,
// and that waypoint, given up itself since, would have found it. So each
// waypoint is entered once at most and the route is the one trying every
// path finds.
bool RRoute::SearchDepthFirst(int32_t start, int32_t target, bool random) {
  const RTrafficGrid *grid = GetGrid();
  const int32_t count = grid->GetWayPointCount();
  mark_.assign(size_t(count), UNSEEN);
  next_.clear();
  searchVisits_ = 0;
  // w onto the route; true when the search ends there.
  auto enter = [&](int32_t w) {
    searchVisits_++;
    waypoints.push_back(w);
    mark_[size_t(w)] = ON_ROUTE;
    // A closed waypoint leads a random route nowhere, not even to itself.
    const bool closed = random && (grid->GetWayPoint(w)->flags & RTrafficWayPoint::CLOSED);
    next_.push_back(closed ? 3 : 0);
    return !closed && w == target;
  };
  if (enter(start)) return true;
  while (!next_.empty()) {
    const int32_t w = waypoints.back();
    const int32_t k = next_.back();
    if (k < 3) {
      next_.back() = k + 1;
      const int32_t link = Link(grid->GetWayPoint(w), k);
      if (link >= 0 && link < count && mark_[size_t(link)] == UNSEEN && enter(link)) return true;
      continue;
    }
    mark_[size_t(w)] = NO_WAY;
    waypoints.pop_back();
    next_.pop_back();
  }
  return false;
}

// The loop-free path of fewest waypoints, forward winning ties over right
// and right over left: every waypoint's steps to the destination, counted
// once walking back along the links from it, then from the start each step
// to the first link one step nearer. That is the path comparing every one
// gives: a step nearer never leads back onto the route behind it.
bool RRoute::SearchShortest(int32_t start, int32_t target) {
  const RTrafficGrid *grid = GetGrid();
  const int32_t count = grid->GetWayPointCount();
  searchVisits_ = 0;
  if (target < 0 || target >= count) return false;
  // The links into each waypoint, grouped by the waypoint they reach.
  intoStart_.assign(size_t(count) + 1, 0);
  for (int32_t w = 0; w < count; w++)
    for (int k = 0; k < 3; k++) {
      const int32_t link = Link(grid->GetWayPoint(w), k);
      if (link >= 0 && link < count) intoStart_[size_t(link) + 1]++;
    }
  for (int32_t w = 0; w < count; w++) intoStart_[size_t(w) + 1] += intoStart_[size_t(w)];
  into_.resize(size_t(intoStart_[size_t(count)]));
  next_.assign(intoStart_.begin(), intoStart_.end() - 1);
  for (int32_t w = 0; w < count; w++)
    for (int k = 0; k < 3; k++) {
      const int32_t link = Link(grid->GetWayPoint(w), k);
      if (link >= 0 && link < count) into_[size_t(next_[size_t(link)]++)] = w;
    }
  // Steps to the destination; -1: it is not reached from there.
  mark_.assign(size_t(count), -1);
  order_.assign(1, target);
  mark_[size_t(target)] = 0;
  for (size_t at = 0; at < order_.size() && mark_[size_t(start)] < 0; at++) {
    const int32_t w = order_[at];
    searchVisits_++;
    for (int32_t i = intoStart_[size_t(w)]; i < intoStart_[size_t(w) + 1]; i++) {
      const int32_t from = into_[size_t(i)];
      if (mark_[size_t(from)] >= 0) continue;
      mark_[size_t(from)] = mark_[size_t(w)] + 1;
      order_.push_back(from);
    }
  }
  if (mark_[size_t(start)] < 0) return false;
  for (int32_t w = start;;) {
    searchVisits_++;
    waypoints.push_back(w);
    if (w == target) return true;
    const RTrafficWayPoint *wp = grid->GetWayPoint(w);
    for (int k = 0; k < 3; k++) {
      const int32_t link = Link(wp, k);
      if (link >= 0 && link < count && mark_[size_t(link)] == mark_[size_t(w)] - 1) {
        w = link;
        break;
      }
    }
  }
}

bool RRoute::SetRoute(int32_t destination) {
  const RTrafficGrid *grid = GetGrid();
  const int32_t count = grid ? grid->GetWayPointCount() : 0;
  if ((flags & DISABLED) || count == 0) return false; // the editor may have emptied the grid
  int32_t start = FindNearestWayPoint();
  if (start < 0) start = 0;
  const bool random = destination == -1;
  if (random) {
    // Not the waypoint the car starts from: that would be no route at all,
    // and a single waypoint leaves no other to go to.
    if (count < 2) return false;
    destination = QRandom() % count;
    while (destination == start) destination = QRandom() % count;
  }
  // A destination outside the table is no waypoint to reach (the console
  // passes what it was given).
  if (destination < 0 || destination >= count) return Plan(start, -1, false, false);
  return Plan(start, destination, random, false);
}

bool RRoute::SetRouteShortest(int32_t destination) {
  const RTrafficGrid *grid = GetGrid();
  if ((flags & DISABLED) || !grid || grid->GetWayPointCount() == 0) return false;
  int32_t start = FindNearestWayPoint();
  if (start < 0) start = 0;
  if (destination < 0 || destination >= grid->GetWayPointCount())
    return Plan(start, -1, false, false);
  return Plan(start, destination, false, true);
}

bool RRoute::Plan(int32_t start, int32_t destination, bool random, bool shortest) {
  Reset();
  const bool found =
      shortest ? SearchShortest(start, destination) : SearchDepthFirst(start, destination, random);
  if (found) return true;
  waypoints.assign(1, start);
  position = 0;
  return false;
}

void RRoute::Replan() {
  const int32_t destination = GetLastWayPoint();
  Reset();
  SetRoute(destination);
}

void RRoute::Update() {
  if ((flags & DISABLED) || !HasRoute() || !car->body) return;
  if (Stale()) {
    Reset();
    return;
  }
  const RTrafficGrid *grid = GetGrid();
  const int32_t to = GetToWayPoint();
  const DVector3 &at = car->body->position;
  const DVector3 target = RoutePoint(grid, to);
  progress = 1.0f;
  const float c = at.DistanceTo(target);
  offRouteDistance = c;
  const int32_t from = GetFromWayPoint();
  if (from >= 0) {
    const DVector3 source = RoutePoint(grid, from);
    const float e = at.DistanceTo(source);
    const float f = target.DistanceTo(source);
    if (f >= 0.1f) {
      progress = e / (c + e);
      const DVector3 nearest = target + (source - target) * (1 - progress);
      offRouteDistance = nearest.DistanceTo(at);
      if (e > OFF_ROUTE && c > OFF_ROUTE && offRouteDistance > OFF_ROUTE) {
        if (flags & REPLAN)
          Replan();
        else
          Reset();
        return;
      }
      if (!(f <= e && c < e)) return;
    }
    if (position == int32_t(waypoints.size()) - 1) {
      Reset();
      flags |= ARRIVED;
      return;
    }
    Advance();
    return;
  }
  if (c < car->body->boxSize[2] * 0.5f)
    Advance();
  else if (c > OFF_ROUTE)
    Replan();
}
