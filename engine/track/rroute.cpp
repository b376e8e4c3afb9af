// Route planning over the traffic grid and following it frame by frame.
#include "engine/track/rroute.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/track/rrace.h"
#include "engine/track/rracehost.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/core/qrandom.h"

namespace {

// Beyond this, in metres, the car is off the route.
constexpr float OFF_ROUTE = 8;

// The index is not checked here; callers pass one from the grid's own range or from a route that
// Stale has tested.
DVector3 RoutePoint(const RTrafficGrid *grid, int32_t w) {
  const float *p = grid->GetWayPoint(w)->pos;
  return DVector3(p[0], p[1], p[2]);
}

const RTrafficGrid *LoadedTrackGrid() {
  RTrack *track = RRace::Host().Track();
  return track ? track->GetTrafficGrid() : nullptr;
}

} // namespace

RRoute::RRoute(RCar *owner, const RTrafficGrid *grid) : car(owner), grid_(grid) {
  if (!grid_ || grid_->GetWayPointCount() == 0) flags |= DISABLED;
}

// The grid given to the constructor only decides whether the route starts disabled. Afterwards the
// pointer is dropped and the lookup function kept, so the route does not hold on to the grid of a
// track that has since been replaced.
RRouteBase *RRoute::Make(RCar *owner) {
  auto *route = new RRoute(owner, LoadedTrackGrid());
  route->grid_ = nullptr;
  route->gridOf_ = &LoadedTrackGrid;
  return route;
}

// A route stores plain indices, which can outlast the waypoints they named when the grid shrinks
// or goes away.
bool RRoute::Stale() const {
  const RTrafficGrid *grid = GetGrid();
  const int32_t count = grid ? grid->GetWayPointCount() : 0;
  for (int32_t w : waypoints)
    if (w < 0 || w >= count) return true;
  return false;
}

void RRoute::Reset() {
  // Only the arrival mark is cleared; the other flags survive a reset.
  flags &= ~ARRIVED;
  waypoints.clear();
  progress = 1.0f;
  position = 0;
  offRouteDistance = 0;
}

// Gives -1 when there is no usable grid or the car has no body. The scan runs from the highest
// index down, and the first waypoint within 2 m ends it, even if a lower one is nearer.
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

// At position 0 the car is still on its way to the first waypoint, so there is no segment behind
// it.
int32_t RRoute::GetFromWayPoint() const {
  if (waypoints.size() < 2 || position <= 0) return -1;
  return waypoints[position - 1];
}

int32_t RRoute::GetLastWayPoint() const { return waypoints.empty() ? -1 : waypoints.back(); }

bool RRoute::InList(int32_t w) const {
  for (int32_t v : waypoints)
    if (v == w) return true;
  return false;
}

// The waypoint list serves as both the path so far and the guard against loops. A dead end takes
// itself off again, so another branch may still pass through it. The first path found is kept,
// trying forward, right, then left, and need not be the shortest.
bool RRoute::SearchDepthFirst(int32_t w, int32_t target, bool random) {
  if (InList(w)) return false;
  waypoints.push_back(w);
  const RTrafficWayPoint *wp = GetGrid()->GetWayPoint(w);
  // Closed waypoints block only random routes, as a stop on the way and as the destination; a
  // route to a named waypoint may use them.
  if (!(random && (wp->flags & RTrafficWayPoint::CLOSED))) {
    if (w == target) return true;
    for (int32_t link : {wp->forward, wp->right, wp->left})
      if (link >= 0 && SearchDepthFirst(link, target, random)) return true;
  }
  waypoints.pop_back();
  return false;
}

// Tries every loop-free path and keeps the one with the fewest waypoints; distance in metres plays
// no part. On failure the list is left as it was.
bool RRoute::SearchShortest(const RTrafficGrid *grid, std::deque<int32_t> &list, int32_t w,
                            int32_t target) {
  for (int32_t v : list)
    if (v == w) return false;
  list.push_back(w);
  if (w == target) return true;
  const RTrafficWayPoint *wp = grid->GetWayPoint(w);
  const std::deque<int32_t> *best = nullptr;
  // Each branch extends its own copy, so a failed or longer one leaves no trace in the others.
  std::deque<int32_t> copies[3] = {list, list, list};
  const int32_t links[3] = {wp->forward, wp->right, wp->left};
  for (int k = 0; k < 3; k++) {
    if (links[k] < 0 || !SearchShortest(grid, copies[k], links[k], target)) continue;
    // Strictly shorter only: forward wins ties over right, right over left.
    if (!best || copies[k].size() < best->size()) best = &copies[k];
  }
  if (!best) {
    list.pop_back();
    return false;
  }
  // The winner begins with the same waypoints as the list, so only its tail is added: a list of 4,
  // 7 and a best of 4, 7, 9, 12 append 9 and 12.
  list.insert(list.end(), best->begin() + long(list.size()), best->end());
  return true;
}

bool RRoute::SetRoute(int32_t destination) {
  const RTrafficGrid *grid = GetGrid();
  const int32_t count = grid ? grid->GetWayPointCount() : 0;
  if ((flags & DISABLED) || count == 0) return false; // the editor may have emptied the grid
  int32_t start = FindNearestWayPoint();
  // A car without a body has no nearest waypoint and starts from the first.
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

// When the search fails, the route becomes the start waypoint alone, so the car still has
// somewhere to head for, and the result is false. A destination of -1 matches no waypoint and ends
// this way.
bool RRoute::Plan(int32_t start, int32_t destination, bool random, bool shortest) {
  Reset();
  const bool found = shortest ? SearchShortest(GetGrid(), waypoints, start, destination)
                              : SearchDepthFirst(start, destination, random);
  if (found) return true;
  waypoints.assign(1, start);
  position = 0;
  return false;
}

void RRoute::Replan() {
  // Read before Reset empties the list; from an empty list it would be -1, which SetRoute takes as
  // a request for a random destination.
  const int32_t destination = GetLastWayPoint();
  Reset();
  SetRoute(destination);
}

void RRoute::Update() {
  if ((flags & DISABLED) || !HasRoute() || !car->body) return;
  // Tested before any waypoint is looked up, as the indices below go straight into the grid.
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
    // A segment shorter than 0.1 m has no useful direction and counts as passed at once. For
    // longer ones c + e is at least f, so the division is sound.
    if (f >= 0.1f) {
      // The share of the two distances stands in for a projection onto the segment. At 6 m from
      // the source and 2 m from the target, progress is 0.75 and the nearest point lies a quarter
      // of the way back from the target.
      progress = e / (c + e);
      const DVector3 nearest = target + (source - target) * (1 - progress);
      offRouteDistance = nearest.DistanceTo(at);
      // All three distances must exceed the limit, so a car near either end of the segment keeps
      // its route.
      if (e > OFF_ROUTE && c > OFF_ROUTE && offRouteDistance > OFF_ROUTE) {
        if (flags & REPLAN)
          Replan();
        else
          Reset();
        return;
      }
      // The target is passed once the car is at least the segment's length from the source and
      // nearer to the target. On a 10 m segment, 11 m from the source and 2 m from the target
      // moves on; 9 m from the source does not.
      if (!(f <= e && c < e)) return;
    }
    if (position == int32_t(waypoints.size()) - 1) {
      Reset();
      // Set after Reset, which clears this flag.
      flags |= ARRIVED;
      return;
    }
    Advance();
    return;
  }
  // With no segment yet, the first waypoint counts as reached within half of boxSize[2], 2 m for a
  // value of 4. Beyond 8 m the route is planned again from wherever the car is now.
  if (c < car->body->boxSize[2] * 0.5f)
    Advance();
  else if (c > OFF_ROUTE)
    Replan();
}
