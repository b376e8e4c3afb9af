// A track's traffic.ini on any text: the grid loads (links into the void
// dropped), is saved and loads again the same, and routes are planned over
// it as a traffic car plans them, from the first waypoint to every other
// (to a sample of them on a large grid) and to random destinations. A
// route found starts there, ends at its destination, follows a link at
// every step and passes no waypoint twice; the shortest is no longer than
// the depth-first one; and no plan looks at more waypoints than the grid
// has (twice for the shortest), whatever links the file holds.
#include "engine/car/rcar.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rtrafficgrid.h"
#include "fuzz/fuzz_support.h"
#include "vendax/core/qrandom.h"

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <memory>
#include <set>
#include <string>

namespace {

bool Linked(const RTrafficWayPoint *wp, int32_t to) {
  return wp->forward == to || wp->right == to || wp->left == to;
}

// A found route as a plan must make it; its length.
size_t CheckRoute(const RTrafficGrid &grid, const RRoute &route, int32_t destination) {
  const std::deque<int32_t> &list = route.GetWayPoints();
  if (list.empty() || list.front() != 0) abort();
  if (destination >= 0 && list.back() != destination) abort();
  std::set<int32_t> seen;
  for (size_t i = 0; i < list.size(); i++) {
    if (list[i] < 0 || list[i] >= grid.GetWayPointCount() || !seen.insert(list[i]).second) abort();
    if (i > 0 && !Linked(grid.GetWayPoint(list[i - 1]), list[i])) abort();
  }
  return list.size();
}

void SameGrid(const RTrafficGrid &a, const RTrafficGrid &b) {
  if (a.GetWayPointCount() != b.GetWayPointCount()) abort();
  for (int32_t i = 0; i < a.GetWayPointCount(); i++) {
    const RTrafficWayPoint *p = a.GetWayPoint(i), *q = b.GetWayPoint(i);
    for (int k = 0; k < 3; k++)
      if (!fuzz::SameFloat(fuzz::AsStored(p->pos[k]), q->pos[k])) abort();
    if (p->forward != q->forward || p->left != q->left || p->right != q->right ||
        p->flags != q->flags || p->velocity != q->velocity)
      abort();
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Silence();
  // Unloaded: it stands nowhere, so every plan starts at waypoint 0.
  static RCar *car = new RCar("traffic", 0);
  const std::string path = fuzz::WriteFile("traffic.ini", data, size);
  auto grid = std::make_unique<RTrafficGrid>();
  if (!grid->Load(path.c_str())) abort();
  const int32_t count = grid->GetWayPointCount();
  for (int32_t i = 0; i < count; i++) {
    const RTrafficWayPoint *wp = grid->GetWayPoint(i);
    for (int32_t link : {wp->forward, wp->right, wp->left})
      if (link < -1 || link >= count) abort();
  }

  const std::string saved = fuzz::PrivateFile("saved.ini");
  remove(saved.c_str());
  grid->Save(saved.c_str());
  // A grid without waypoints saves as no file at all.
  auto again = std::make_unique<RTrafficGrid>();
  if (!again->Load(saved.c_str()) && count != 0) abort();
  SameGrid(*grid, *again);

  RRoute route(car, grid.get());
  if (count == 0) {
    if (route.SetRoute(0) || route.SetRouteShortest(0) || route.SetRoute(-1)) abort();
    return 0;
  }
  const int32_t step = count <= 64 ? 1 : count / 64;
  for (int32_t d = 0; d < count; d += step) {
    const bool deep = route.SetRoute(d);
    if (route.GetSearchVisits() > count) abort();
    const size_t deepLength = deep ? CheckRoute(*grid, route, d) : 0;
    if (!deep && (route.GetWayPoints().size() != 1 || route.GetWayPoints()[0] != 0)) abort();
    const bool near = route.SetRouteShortest(d);
    if (route.GetSearchVisits() > 2 * count || near != deep) abort();
    if (near && CheckRoute(*grid, route, d) > deepLength) abort();
  }
  QRandomSeed(size);
  for (int i = 0; i < 4; i++) {
    if (route.SetRoute(-1)) CheckRoute(*grid, route, -1);
    if (route.GetSearchVisits() > count) abort();
  }
  return 0;
}
