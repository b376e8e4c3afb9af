// Traffic cars driven by the AI along routes over the sample oval's traffic
// grid: a coupe follows a chain of waypoints to its destination and stops
// there, a stop waypoint halts it, and a car that finds a slower car ahead
// keeps behind it.
#include "engine/track/ai/rrobot.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rtrafficgrid.h"
#include "engine/testing/racetest.h"

#include <algorithm>
#include <vector>

namespace {

using namespace racetest;

const char *const TRAFFIC_SETTINGS =
    "ai.pid_accelerate.proportional=-0.5\nai.pid_steering.proportional=15\n"
    "race.quickstart=1\nrace.laps=5\n";

class TrafficDriveTest : public RaceTest {
protected:
  // Waypoints in the middle of the road every `every` spline lines from
  // line `first`, each linked forward to the next; the last one links
  // nowhere, or back to the first for a loop.
  void LayWayPoints(int first, int count, int every, float velocity, bool loop = false) {
    RTrafficGrid *grid = m->GetTrack()->GetTrafficGrid();
    const RSplineRep *rep = m->GetTrack()->GetSplineRep();
    for (int k = 0; k < count; k++) {
      const RSplineLine *line = rep->GetLine((first + k * every) % rep->GetLineCount());
      RTrafficWayPoint *wp = grid->AddWayPoint();
      ASSERT_NE(wp, nullptr);
      const DVector3 mid = (line->cp0 + line->cp1) * 0.5f;
      wp->pos[0] = mid.x;
      wp->pos[1] = mid.y;
      wp->pos[2] = mid.z;
      wp->velocity = velocity;
      wp->forward = k + 1 < count ? grid->GetWayPointCount() : (loop ? 0 : -1);
    }
  }
  DVector3 At(int w) const {
    const float *p = m->GetTrack()->GetTrafficGrid()->GetWayPoint(w)->pos;
    return DVector3(p[0], p[1], p[2]);
  }

  // The race runs with this machine's coupe in it, handed to the AI as a
  // traffic car; the waypoints must be there before the car is made.
  RCar *StartTraffic() {
    RCar *car = EnterCar();
    if (!car) return nullptr;
    car->flags |= RCAR_TRAFFIC;
    car->EnableAI();
    m->StartRaceEvent();
    m->Pause(false);
    for (int t = 0; t < 20000 && race->GetState() != RRACE_RUNNING; t += 10) Frame();
    EXPECT_EQ(race->GetState(), RRACE_RUNNING);
    return car;
  }
  static RRoute *Route(RCar *car) { return static_cast<RRoute *>(car->route); }
  static RRobot *Robot(RCar *car) { return static_cast<RRobot *>(car->robot); }
};

TEST_F(TrafficDriveTest, ACoupeFollowsItsRouteToTheDestinationAndStops) {
  Start(TRAFFIC_SETTINGS);
  LayWayPoints(10, 8, 6, 12);
  RCar *car = StartTraffic();
  ASSERT_NE(car, nullptr);
  RRoute *route = Route(car);
  ASSERT_NE(route, nullptr);
  EXPECT_FALSE(route->GetFlags() & RRoute::DISABLED) << "the track's grid has waypoints";
  Robot(car)->autoReroute = 0;

  // At waypoint 0 facing 1, then the way to 6.
  ASSERT_TRUE(m->GetTrack()->GetTrafficGrid()->PlaceCarAtWayPoint(car->index, 0, -1));
  ASSERT_TRUE(route->SetRoute(6));
  ASSERT_EQ(route->GetWayPoints().size(), 7u);

  std::vector<int> heading{route->GetToWayPoint()}; // the waypoints it headed for, in order
  float fastest = 0;
  int arrivedAt = 0, offRoad = 0;
  for (int t = 0; t < 90000 && !arrivedAt; t += 10) {
    Frame();
    const int to = route->GetToWayPoint();
    if (to >= 0 && (heading.empty() || heading.back() != to)) heading.push_back(to);
    fastest = std::max(fastest, car->GetSpeed());
    offRoad = std::max(offRoad, car->offTrackTimer.Elapsed());
    if (route->GetFlags() & RRoute::ARRIVED) arrivedAt = RCTX->time->GetSimTime();
  }
  ASSERT_NE(arrivedAt, 0) << "never arrived; last heading for "
                          << (heading.empty() ? -1 : heading.back());
  EXPECT_EQ(offRoad, 0) << "never off the road";
  EXPECT_EQ(heading, (std::vector<int>{0, 1, 2, 3, 4, 5, 6})) << "every waypoint in its turn";
  EXPECT_GT(fastest, 8) << "it drove at the waypoints' speed";
  EXPECT_LT(fastest, 15);
  EXPECT_FALSE(route->HasRoute()) << "the route ends with the arrival";

  // No new destination of its own: it comes to a halt near the last waypoint.
  for (int t = 0; t < 10000; t += 10) Frame();
  EXPECT_LT(car->GetSpeed(), 0.5f);
  EXPECT_LT(car->body->position.DistanceTo(At(6)), 30);
  EXPECT_EQ(Robot(car)->GetState(), RRobot::DRIVING);
}

TEST_F(TrafficDriveTest, AStopWayPointHaltsTheCarBeforeIt) {
  Start(TRAFFIC_SETTINGS);
  LayWayPoints(10, 6, 6, 12);
  m->GetTrack()->GetTrafficGrid()->GetWayPoint(3)->flags = RTrafficWayPoint::STOP;
  RCar *car = StartTraffic();
  ASSERT_NE(car, nullptr);
  RRoute *route = Route(car);
  Robot(car)->autoReroute = 0;
  ASSERT_TRUE(m->GetTrack()->GetTrafficGrid()->PlaceCarAtWayPoint(car->index, 0, -1));
  ASSERT_TRUE(route->SetRoute(5));
  for (int t = 0; t < 40000; t += 10) Frame();
  EXPECT_LT(car->GetSpeed(), 0.5f);
  EXPECT_EQ(route->GetToWayPoint(), 3) << "held at the stop waypoint";
  EXPECT_LT(car->body->position.DistanceTo(At(3)), 6);
  EXPECT_FALSE(route->GetFlags() & RRoute::ARRIVED);
}

// With nowhere to go, a traffic car picks its own destinations (from the
// seeded source) round a loop of waypoints and keeps driving.
TEST_F(TrafficDriveTest, WithoutARouteItPicksItsOwnDestinations) {
  Start(TRAFFIC_SETTINGS);
  const int lines = m->GetTrack()->GetSplineRep()->GetLineCount();
  LayWayPoints(0, lines / 8, 8, 12, true);
  RCar *car = StartTraffic();
  ASSERT_NE(car, nullptr);
  ASSERT_EQ(Robot(car)->autoReroute, 1);
  ASSERT_TRUE(m->GetTrack()->GetTrafficGrid()->PlaceCarAtWayPoint(car->index, 0, -1));
  RRoute *route = Route(car);
  EXPECT_FALSE(route->HasRoute());
  std::vector<int> destinations;
  const float odometer = car->odometer;
  int offRoad = 0;
  // The first destination may be any of the others, up to most of a lap
  // away: a minute of driving at least, until the second is picked.
  for (int t = 0; t < 150000 && (t < 60000 || destinations.size() < 2); t += 10) {
    Frame();
    const int last = route->GetLastWayPoint();
    if (route->HasRoute() && (destinations.empty() || destinations.back() != last))
      destinations.push_back(last);
    offRoad = std::max(offRoad, car->offTrackTimer.Elapsed());
  }
  EXPECT_GE(destinations.size(), 2u) << "a new destination after reaching one";
  EXPECT_GT(car->odometer - odometer, 300) << "on the move most of the minute";
  EXPECT_EQ(offRoad, 0);
}

// The speed a traffic car asks for with another car straight ahead of it:
// the waypoints' 12 m/s scaled by the gap (less a margin) over 20 m.
TEST_F(TrafficDriveTest, ACarAheadScalesTheSpeed) {
  Start(TRAFFIC_SETTINGS);
  LayWayPoints(10, 8, 6, 12);
  RCar *car = StartTraffic();
  ASSERT_NE(car, nullptr);
  RCar *other = AddCar(9, 1);
  RRobot *robot = Robot(car);
  robot->autoReroute = 0;
  ASSERT_TRUE(m->GetTrack()->GetTrafficGrid()->PlaceCarAtWayPoint(car->index, 0, -1));
  ASSERT_TRUE(Route(car)->SetRoute(7));
  const float halfLengths = 0.5f * (car->body->boxSize[2] + other->body->boxSize[2]);
  struct Case {
    float ahead, side; // metres in front of and beside the car's centre
    float factor;      // of the free speed
  } cases[] = {
      {halfLengths + 1 + 10, 0, 10.0f / 20}, // a standing car 10 m clear: half
      {halfLengths + 1 + 30, 0, 1},          // more than 20 m clear (28 m is the look)
      {halfLengths + 0.5f, 0, 0},            // closer than the margin: stop
      {halfLengths + 1 + 10, 4, 1},          // beside the lane
      {-10, 0, 1},                           // behind
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ahead * 100 + c.side);
    ASSERT_TRUE(m->GetTrack()->GetTrafficGrid()->PlaceCarAtWayPoint(car->index, 0, -1));
    ASSERT_TRUE(Route(car)->SetRoute(7));
    other->SetPosition(car->body->position +
                       car->body->ConvertBodyToWorldDir(DVector3(c.side, 0, c.ahead)));
    other->SetVelocity(DVector3(0, 0, 0));
    robot->Update(); // state start to driving
    robot->Update();
    const float free = 12; // at waypoint 0 heading for 1, both at 12 m/s
    EXPECT_NEAR(robot->GetLineTargetSpeed(), free * c.factor, 0.3f);
    EXPECT_NEAR(robot->GetSpeedTarget(), free * c.factor, 0.3f);
  }
}

} // namespace
