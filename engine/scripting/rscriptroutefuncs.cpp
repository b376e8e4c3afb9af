// Routes over the traffic waypoints, traffic cars and the waypoints
// themselves: a car's route and its progress, the traffic flag and speed,
// blocking waypoints for routes or for passing cars, and warps onto them.
#include "engine/car/rcar.h"
#include "engine/scripting/rscriptfnsupport.h"
#include "engine/scripting/rscriptfunctions.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrafficgrid.h"

namespace rsfn::route {

// The cast gives null for a missing route and for one of another class alike, so callers need a
// single null test.
RRoute *RouteOf(RCar *car) { return car ? dynamic_cast<RRoute *>(car->route) : nullptr; }
RRobot *RobotOf(RCar *car) { return car ? dynamic_cast<RRobot *>(car->robot) : nullptr; }
RTrafficGrid *Grid() {
  RTrack *track = Track();
  return track ? track->GetTrafficGrid() : nullptr;
}
int32_t WayPointCount() {
  RTrafficGrid *grid = Grid();
  return grid ? grid->GetWayPointCount() : 0;
}
// Also the guard for the grid: without a track or grid the count is 0 and no index passes. A
// result that isn't null therefore means Grid() can be used directly, as the warps below do.
RTrafficWayPoint *WayPoint(int32_t i) {
  return i >= 0 && i < WayPointCount() ? Grid()->GetWayPoint(i) : nullptr;
}

// ---- the car's route

bool PopRoute(QScriptStack *s, void *c, RRoute *&route) {
  // False means only that the car couldn't be popped. A null car, or one without a route, returns
  // true with route null, and each caller picks its own fallback.
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  route = RouteOf(car);
  return true;
}

// The getter is a template argument, so each instance is a plain function that fits the table.
// Without a route all of them push -1, the list's size included, where an empty list gives 0.
template <int32_t (*GET)(RRoute *)> bool RouteInt(QScriptStack *s, void *c) {
  RRoute *route;
  if (!PopRoute(s, c, route)) return false;
  return PushInt(s, route ? GET(route) : -1);
}

// A car without a route reads false, the same as a flag that is not set.
template <uint32_t FLAG> bool RouteFlag(QScriptStack *s, void *c) {
  RRoute *route;
  if (!PopRoute(s, c, route)) return false;
  return PushBool(s, route && (route->GetFlags() & FLAG));
}

int32_t Destination(RRoute *r) { return r->GetLastWayPoint(); }
int32_t FromWayPoint(RRoute *r) { return r->GetFromWayPoint(); }
int32_t ToWayPoint(RRoute *r) { return r->GetToWayPoint(); }
int32_t Position(RRoute *r) { return r->GetPosition(); }
int32_t ListSize(RRoute *r) { return int32_t(r->GetWayPoints().size()); }

bool FnSetRoute(QScriptStack *s, void *c) {
  int32_t destination;
  RRoute *route;
  if (!PopInt(s, destination) || !PopRoute(s, c, route)) return false;
  // The destination goes on without a range test here; the script gets false when there is no
  // route or SetRoute refuses.
  return PushBool(s, route && route->SetRoute(destination));
}

bool FnSetFastestRoute(QScriptStack *s, void *c) {
  int32_t destination;
  RRoute *route;
  if (!PopInt(s, destination) || !PopRoute(s, c, route)) return false;
  return PushBool(s, route && route->SetRouteShortest(destination));
}

bool FnProgress(QScriptStack *s, void *c) {
  RRoute *route;
  if (!PopRoute(s, c, route)) return false;
  // No route reads as 1, so this value alone does not tell a script that the car has a route.
  return PushFloat(s, route ? route->GetProgress() : 1.0f);
}

bool FnIdealDistance(QScriptStack *s, void *c) {
  RRoute *route;
  if (!PopRoute(s, c, route)) return false;
  // Despite the function's name, the value pushed is the distance off the route, or 1 without a
  // route.
  return PushFloat(s, route ? route->GetOffRouteDistance() : 1.0f);
}

bool FnSetAutoRecalc(QScriptStack *s, void *c) {
  int32_t on;
  RRoute *route;
  if (!PopInt(s, on) || !PopRoute(s, c, route)) return false;
  // Changes just the REPLAN bit, which the script reads back through RouteFlag; no new route is
  // worked out in this call.
  if (route) {
    if (on)
      route->flags |= RRoute::REPLAN;
    else
      route->flags &= ~uint32_t(RRoute::REPLAN);
  }
  return true;
}

bool FnListElement(QScriptStack *s, void *c) {
  int32_t i;
  RRoute *route;
  if (!PopInt(s, i) || !PopRoute(s, c, route)) return false;
  // A list of 5 takes 0 to 4. Other indices, or no route, push -1; since the size also reads -1
  // without a route, a script's loop from 0 up to the size runs no pass at all.
  const bool in = route && i >= 0 && i < int32_t(route->GetWayPoints().size());
  return PushInt(s, in ? route->GetWayPoints()[size_t(i)] : -1);
}

// ---- traffic

bool FnIsTraffic(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  return PushBool(s, car && car->IsTraffic());
}

bool FnSetTraffic(QScriptStack *s, void *c) {
  int32_t on;
  RCar *car;
  if (!PopInt(s, on) || !PopCar(s, c, car)) return false;
  // Only the car's flag changes; its robot and route are left as they are.
  if (car) {
    if (on)
      car->flags |= RCAR_TRAFFIC;
    else
      car->flags &= ~uint32_t(RCAR_TRAFFIC);
  }
  return true;
}

bool FnSetRandomRoute(QScriptStack *s, void *c) {
  int32_t on;
  RCar *car;
  if (!PopInt(s, on) || !PopCar(s, c, car)) return false;
  // Bit 0 alone is switched and the others are kept: 6 becomes 7 when on, and 7 goes back to 6
  // when off.
  if (RRobot *robot = RobotOf(car))
    robot->autoReroute = on ? robot->autoReroute | 1 : robot->autoReroute & ~1;
  return true;
}

bool FnRandomRoute(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  RRobot *robot = RobotOf(car);
  return PushBool(s, robot && (robot->autoReroute & 1));
}

bool FnTrafficCarCount(QScriptStack *s, void *) {
  RTrafficGrid *grid = Grid();
  return PushInt(s, grid ? grid->GetCarCount() : 0);
}

bool FnTrafficCar(QScriptStack *s, void *c) {
  int32_t i;
  if (!PopInt(s, i)) return false;
  RCar *found = nullptr;
  // Finds the i-th traffic car by counting i down at each one. With cars player, A, player, B,
  // where A and B are traffic, and i = 1: A lowers i to 0, then B meets 0 and is found. The
  // players don't count, since the flag is tested before i-- runs. A negative i ends the loop at
  // once, and one past the last traffic car pushes null. The numbering shifts when a car's traffic
  // flag changes.
  for (int k = 0; k < RCTX->GetCarCount() && !found && i >= 0; k++)
    if (RCar *car = RCTX->GetCar(k); car && car->IsTraffic() && i-- == 0) found = car;
  return PushCar(s, c, found);
}

bool FnSetVelocityFactor(QScriptStack *s, void *c) {
  float v;
  RCar *car;
  if (!PopFloat(s, v) || !PopCar(s, c, car)) return false;
  // A car without a robot ignores the factor, and FnVelocityFactor reads 0 for it.
  if (RRobot *robot = RobotOf(car)) robot->speedScale = v;
  return true;
}

bool FnVelocityFactor(QScriptStack *s, void *c) {
  RCar *car;
  if (!PopCar(s, c, car)) return false;
  RRobot *robot = RobotOf(car);
  return PushFloat(s, robot ? robot->speedScale : 0.0f);
}

// ---- waypoints

bool FnWayPointCount(QScriptStack *s, void *) { return PushInt(s, WayPointCount()); }

// A waypoint's flag: passable (the bit clear) reads 1.
template <int32_t FLAG> bool FnSetPassable(QScriptStack *s, void *) {
  // The script's value is the opposite of the stored bit: 0 sets FLAG and blocks, nonzero clears
  // it. The value is popped before the index, and an index out of range changes nothing.
  int32_t i, passable;
  if (!PopInt(s, passable) || !PopInt(s, i)) return false;
  if (RTrafficWayPoint *w = WayPoint(i)) {
    if (passable)
      w->flags &= ~FLAG;
    else
      w->flags |= FLAG;
  }
  return true;
}

template <int32_t FLAG> bool FnPassable(QScriptStack *s, void *) {
  int32_t i;
  if (!PopInt(s, i)) return false;
  RTrafficWayPoint *w = WayPoint(i);
  // An index out of range reads 0, the same as a blocked waypoint.
  return PushBool(s, w && !(w->flags & FLAG));
}

bool FnWayPointVelocity(QScriptStack *s, void *) {
  int32_t i;
  if (!PopInt(s, i)) return false;
  RTrafficWayPoint *w = WayPoint(i);
  return PushFloat(s, w ? w->velocity : 0.0f);
}

bool FnWayPointPos(QScriptStack *s, void *) {
  int32_t i;
  if (!PopInt(s, i)) return false;
  RTrafficWayPoint *w = WayPoint(i);
  // Both branches push a whole vector, so a bad index still leaves the script the three components
  // it will take off.
  return w ? PushFloats(s, w->pos, 3) : PushVector(s, 0, 0, 0);
}

// The link is chosen by a pointer to member fixed at compile time, so forward, left and right
// share this code. A bad index pushes -1.
template <int32_t RTrafficWayPoint::*LINK> bool FnWayPointLink(QScriptStack *s, void *) {
  int32_t i;
  if (!PopInt(s, i)) return false;
  RTrafficWayPoint *w = WayPoint(i);
  return PushInt(s, w ? w->*LINK : -1);
}

bool FnWarp(QScriptStack *s, void *c) {
  int32_t w;
  RCar *car;
  if (!PopInt(s, w) || !PopCar(s, c, car)) return false;
  const int index = SceneIndex(car);
  // WayPoint(w) must stay first: it proves that the grid exists before Grid() is dereferenced. The
  // index test keeps a car that has no place in the scene from reaching the grid.
  return PushBool(s, WayPoint(w) && index >= 0 && Grid()->WarpCarToWayPoint(index, w));
}

bool FnWarpFacing(QScriptStack *s, void *c) {
  int32_t w, towards;
  RCar *car;
  if (!PopInt(s, towards) || !PopInt(s, w) || !PopCar(s, c, car)) return false;
  const int index = SceneIndex(car);
  // Both waypoints must exist, or the car is not moved and the script gets false. The null stands
  // where FnWarpOffset passes its offset.
  return PushBool(s, WayPoint(w) && WayPoint(towards) && index >= 0 &&
                         Grid()->PlaceCarAtWayPoint(index, w, nullptr, towards));
}

bool FnWarpOffset(QScriptStack *s, void *c) {
  float offset[3];
  int32_t w;
  RCar *car;
  if (!PopFloats(s, offset, 3) || !PopInt(s, w) || !PopCar(s, c, car)) return false;
  const int index = SceneIndex(car);
  // The -1 takes the place of the waypoint that FnWarpFacing turns the car towards, so this call
  // names none.
  return PushBool(s, WayPoint(w) && index >= 0 && Grid()->PlaceCarAtWayPoint(index, w, offset, -1));
}

// The instances of RouteInt and RouteFlag differ only in their template argument, so check that
// argument against the number when adding a row.
const RScriptCallbackRow ROUTE_CALLBACKS[] = {
    {1088, &RouteInt<&Destination>},
    {1089, &FnSetRoute},
    {1090, &FnSetFastestRoute},
    {1091, &RouteInt<&FromWayPoint>},
    {1092, &RouteInt<&ToWayPoint>},
    {1093, &FnProgress},
    {1094, &RouteFlag<RRoute::REPLAN>},
    {1095, &FnSetAutoRecalc},
    {1096, &RouteFlag<RRoute::ARRIVED>},
    {1097, &FnIdealDistance},
    {1098, &RouteInt<&Position>},
    {1099, &RouteInt<&ListSize>},
    {1100, &FnListElement},
    {1101, &FnIsTraffic},
    {1102, &FnSetRandomRoute},
    {1103, &FnRandomRoute},
    {1104, &FnTrafficCarCount},
    {1105, &FnTrafficCar},
    {1106, &FnSetTraffic},
    {1107, &FnSetVelocityFactor},
    {1108, &FnVelocityFactor},
};

// STOP and CLOSED each have a setter and a getter made from the same two templates; a mixed-up
// flag would compile and change the other bit.
const RScriptCallbackRow WAYPOINT_CALLBACKS[] = {
    {3035, &FnWayPointCount},
    {3036, &FnSetPassable<RTrafficWayPoint::STOP>},
    {3037, &FnPassable<RTrafficWayPoint::STOP>},
    {3038, &FnSetPassable<RTrafficWayPoint::CLOSED>},
    {3039, &FnPassable<RTrafficWayPoint::CLOSED>},
    {3040, &FnWayPointVelocity},
    {3041, &FnWayPointPos},
    {3042, &FnWayPointLink<&RTrafficWayPoint::forward>},
    {3043, &FnWayPointLink<&RTrafficWayPoint::left>},
    {3044, &FnWayPointLink<&RTrafficWayPoint::right>},
    {3045, &FnWarp},
    {3046, &FnWarpFacing},
    {3047, &FnWarpOffset},
};

} // namespace rsfn::route

const RScriptCallbackRow *vkRouteScriptCallbacks(int *count) {
  *count = int(sizeof rsfn::route::ROUTE_CALLBACKS / sizeof rsfn::route::ROUTE_CALLBACKS[0]);
  return rsfn::route::ROUTE_CALLBACKS;
}

// The pointer stays valid for the whole run because the table is static, and count is written
// without a null test, so the caller must supply it.
const RScriptCallbackRow *vkWayPointScriptCallbacks(int *count) {
  *count = int(sizeof rsfn::route::WAYPOINT_CALLBACKS / sizeof rsfn::route::WAYPOINT_CALLBACKS[0]);
  return rsfn::route::WAYPOINT_CALLBACKS;
}
