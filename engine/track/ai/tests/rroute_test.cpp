// Traffic cars on the sample oval: the sample coupe placed on a traffic
// waypoint facing its link, routes planned over a small grid of waypoints
// (depth first, shortest, random), and followed frame by frame as the car
// moves along, leaves the route and arrives.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rtesthost.h"
#include "engine/testing/tracktest.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/core/qrandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string List(const RRoute &route) {
  std::string s;
  for (int32_t w : route.GetWayPoints()) s += (s.empty() ? "" : " ") + std::to_string(w);
  return s;
}

class TrafficCarTest : public ttest::ShippedHostTest {
protected:
  TrafficCarTest() { applicationKind_ = 0; }
  void SetUp() override {
    ShippedHostTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(RTestHost::LoadTrack("oval"));
    car_ = new RCar("coupe", 0);
    ASSERT_TRUE(car_->Load());
    ASSERT_TRUE(RTestHost::AddCar(car_));
    origin_ = RTestHost::GetTrack()->GetGridPos(0).from;
  }
  // A waypoint at origin + (x, 0, z) with its links.
  void Add(float x, float z, int32_t forward = -1, int32_t left = -1, int32_t right = -1,
           int32_t flags = 0) {
    RTrafficWayPoint *wp = grid_.AddWayPoint();
    wp->pos[0] = origin_.x + x;
    wp->pos[1] = origin_.y;
    wp->pos[2] = origin_.z + z;
    wp->forward = forward;
    wp->left = left;
    wp->right = right;
    wp->flags = flags;
    wp->velocity = 10;
  }
  DVector3 At(int32_t w) const {
    const float *p = grid_.GetWayPoint(w)->pos;
    return DVector3(p[0], p[1], p[2]);
  }
  void PutCar(const DVector3 &p) { car_->body->position = p; }
  // The way the car's nose points, flat.
  DVector3 Heading() const {
    const DMatrix3 &r = car_->body->rotation;
    DVector3 d(r.m[2], 0, r.m[8]);
    d.Normalize();
    return d;
  }

  RCar *car_ = nullptr;
  DVector3 origin_;
  RTrafficGrid grid_;
};

TEST_F(TrafficCarTest, APlacedCarStandsOneMetreOnFacingItsLink) {
  Add(0, 0, -1, -1, 1); // only a right link
  Add(0, 20);
  Add(20, 0, 0);
  struct Case {
    int32_t w, towards;
    DVector3 facing;
  } cases[] = {
      {0, -1, DVector3(0, 0, 1)}, // the right link when it is the only one
      {2, -1, DVector3(-1, 0, 0)},
      {0, 2, DVector3(1, 0, 0)}, // an explicit target beats the links
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.w * 10 + c.towards);
    ASSERT_TRUE(grid_.PlaceCarAtWayPoint(car_->index, c.w, c.towards));
    EXPECT_NEAR(Heading().Dot(c.facing), 1, 1e-3f);
    // The nose one metre from the waypoint.
    const DVector3 nose = car_->body->position + Heading() * (0.5f * car_->body->boxSize[2]);
    EXPECT_NEAR(nose.x, At(c.w).x + c.facing.x, 1e-3f);
    EXPECT_NEAR(nose.z, At(c.w).z + c.facing.z, 1e-3f);
  }

  // An offset moves the point the car faces from: the car turns.
  const float offset[3] = {0, 0, -1};
  ASSERT_TRUE(grid_.PlaceCarAtWayPoint(car_->index, 2, offset, 0));
  DVector3 expected(-1, 0, 1);
  expected.Normalize();
  EXPECT_NEAR(Heading().Dot(expected), 1, 1e-3f);
}

TEST_F(TrafficCarTest, PlacingRefusesBadCarsAndWayPoints) {
  Add(0, 0, 1);
  Add(0, 20);
  struct Case {
    int32_t car, w, towards;
    bool warp;
    const char *alert;
  } cases[] = {
      {7, 0, -1, false, "Car #7 not found"},
      {-1, 0, -1, false, "Car #-1 not found"},
      {0, 2, -1, false, "Waypoint 2 out of range 0..1"},
      {0, 0, 5, false, "Waypoint 5 out of range 0..1"},
      {0, 1, -1, false, "Waypoint -1 out of range 0..1"}, // no link to face
      {0, 1, -1, true, "RTrafficGrid::WarpCarToWayPoint() Need waypoint to warp to"},
      {0, -3, -1, true, "Waypoint -3 out of range 0..1"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alert);
    std::vector<std::string> alerts;
    static std::vector<std::string> *sink;
    sink = &alerts;
    RConsoleTo alerting(nullptr, [](const char *line) { sink->push_back(line); });
    RScopedView<RServices> keepAlert(&alerting);
    const bool ok = c.warp ? grid_.WarpCarToWayPoint(c.car, c.w)
                           : grid_.PlaceCarAtWayPoint(c.car, c.w, c.towards);
    EXPECT_FALSE(ok);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_NE(alerts[0].find(c.alert), std::string::npos) << alerts[0];
  }
  EXPECT_TRUE(grid_.WarpCarToWayPoint(0, 0));
}

TEST_F(TrafficCarTest, ARouteIsFoundOrTheStartAloneIsLeft) {
  // 0 -> 1 -> 2 forward; 3 stands alone.
  Add(0, 0, 1);
  Add(0, 20, 2);
  Add(0, 40);
  Add(40, 0);
  PutCar(At(0));
  RRoute route(car_, &grid_);
  EXPECT_EQ(route.GetFlags(), uint32_t(RRoute::REPLAN));
  EXPECT_EQ(route.FindNearestWayPoint(), 0);

  EXPECT_TRUE(route.SetRoute(2));
  EXPECT_EQ(List(route), "0 1 2");
  EXPECT_TRUE(route.HasRoute());
  EXPECT_EQ(route.GetToWayPoint(), 0);
  EXPECT_EQ(route.GetFromWayPoint(), -1);
  EXPECT_EQ(route.GetLastWayPoint(), 2);

  EXPECT_FALSE(route.SetRoute(3));
  EXPECT_EQ(List(route), "0");
  EXPECT_FALSE(route.HasRoute());
  EXPECT_FALSE(route.SetRouteShortest(3));
  EXPECT_EQ(List(route), "0");

  // The nearest waypoint is where the plan starts.
  PutCar(At(1) + DVector3(3, 0, 0));
  EXPECT_TRUE(route.SetRoute(2));
  EXPECT_EQ(List(route), "1 2");
}

TEST_F(TrafficCarTest, ARouteWithoutWayPointsIsDisabled) {
  RTrafficGrid empty;
  RRoute route(car_, &empty);
  RRoute none(car_, nullptr);
  for (RRoute *r : {&route, &none}) {
    EXPECT_TRUE(r->GetFlags() & RRoute::DISABLED);
    EXPECT_EQ(r->FindNearestWayPoint(), -1);
    EXPECT_FALSE(r->SetRoute(0));
    EXPECT_FALSE(r->SetRoute(-1));
    EXPECT_FALSE(r->SetRouteShortest(0));
    EXPECT_EQ(r->GetToWayPoint(), -1);
    r->Update();
  }
}

TEST_F(TrafficCarTest, SearchesTakeTheirBranchesInOrderAndNeverLoop) {
  // 0 forward to 1 -> 2 -> 3 -> 4; 0 left straight to 4; 1 right back to 0.
  Add(0, 0, 1, 4);
  Add(0, 20, 2, -1, 0);
  Add(0, 40, 3);
  Add(0, 60, 4);
  Add(20, 0);
  PutCar(At(0));
  RRoute route(car_, &grid_);
  EXPECT_TRUE(route.SetRoute(4)); // depth first: forward wins
  EXPECT_EQ(List(route), "0 1 2 3 4");
  EXPECT_TRUE(route.SetRouteShortest(4)); // fewest waypoints, even to the left
  EXPECT_EQ(List(route), "0 4");

  // Equal lengths: forward beats right beats left.
  grid_.GetWayPoint(0)->left = 2;
  grid_.GetWayPoint(0)->right = 2;
  grid_.GetWayPoint(0)->forward = 1;
  EXPECT_TRUE(route.SetRouteShortest(2));
  EXPECT_EQ(List(route), "0 2");
  grid_.GetWayPoint(0)->forward = 2;
  grid_.GetWayPoint(0)->right = 3;
  grid_.GetWayPoint(3)->forward = 2;
  EXPECT_TRUE(route.SetRouteShortest(2));
  EXPECT_EQ(List(route), "0 2");

  // A loop 0 -> 1 -> 0 without the destination ends.
  RTrafficGrid loop;
  for (int i = 0; i < 3; i++) loop.AddWayPoint()->pos[0] = origin_.x + 20 * float(i);
  loop.GetWayPoint(0)->forward = 1;
  loop.GetWayPoint(1)->forward = 0;
  loop.GetWayPoint(1)->left = 1;
  RRoute looped(car_, &loop);
  PutCar(DVector3(origin_.x, origin_.y, origin_.z));
  EXPECT_FALSE(looped.SetRoute(2));
  EXPECT_FALSE(looped.SetRouteShortest(2));
  EXPECT_EQ(List(looped), "0");
}

TEST_F(TrafficCarTest, AClosedWayPointIsPassedOnlyByAChosenDestination) {
  Add(0, 0, 1);
  Add(0, 20, 2, -1, -1, RTrafficWayPoint::CLOSED);
  Add(0, 40);
  PutCar(At(0));
  RRoute route(car_, &grid_);
  EXPECT_TRUE(route.SetRoute(2));
  EXPECT_EQ(List(route), "0 1 2");
  // Random destinations are drawn from the one seeded source: never through 1.
  QRandomSeed(7);
  for (int i = 0; i < 20; i++) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(route.SetRoute(-1));
    EXPECT_EQ(List(route), "0");
  }
  grid_.GetWayPoint(1)->flags = 0;
  EXPECT_TRUE(route.SetRoute(-1)); // never the start itself
  EXPECT_NE(route.GetLastWayPoint(), 0);
}

TEST_F(TrafficCarTest, UpdateMovesAlongTheRouteAndArrives) {
  Add(0, 0, 1);
  Add(0, 20, 2);
  Add(0, 40);
  PutCar(At(0));
  RRoute route(car_, &grid_);
  ASSERT_TRUE(route.SetRoute(2));
  route.Update(); // at the first waypoint: heading for the second
  EXPECT_EQ(route.GetToWayPoint(), 1);
  EXPECT_EQ(route.GetFromWayPoint(), 0);

  PutCar(At(0) + DVector3(0, 0, 5));
  route.Update();
  EXPECT_EQ(route.GetToWayPoint(), 1);
  EXPECT_NEAR(route.GetProgress(), 0.25f, 1e-4f);
  EXPECT_NEAR(route.GetOffRouteDistance(), 0, 1e-3f);

  PutCar(At(0) + DVector3(2, 0, 21)); // past waypoint 1
  route.Update();
  EXPECT_EQ(route.GetToWayPoint(), 2);

  PutCar(At(2) + DVector3(0, 0, 1));
  route.Update();
  EXPECT_FALSE(route.HasRoute());
  EXPECT_TRUE(route.GetFlags() & RRoute::ARRIVED);
  route.Reset();
  EXPECT_FALSE(route.GetFlags() & RRoute::ARRIVED);
}

TEST_F(TrafficCarTest, ACarOffTheRoutePlansAgainOrDropsIt) {
  Add(0, 0, 1);
  Add(0, 40, 2);
  Add(0, 80);
  Add(30, 40, 2);
  PutCar(At(0));
  RRoute route(car_, &grid_);
  ASSERT_TRUE(route.SetRoute(2));
  route.Update();
  ASSERT_EQ(route.GetToWayPoint(), 1);

  // Far beside the leg, nearest to waypoint 3: a new plan from there.
  PutCar(At(3) + DVector3(1, 0, 0));
  route.Update();
  EXPECT_EQ(List(route), "3 2");
  EXPECT_EQ(route.GetPosition(), 0);

  // Without re-planning the route is dropped.
  route.flags &= ~RRoute::REPLAN;
  PutCar(At(0));
  ASSERT_TRUE(route.SetRoute(2));
  route.Update();
  PutCar(At(3) + DVector3(1, 0, 0));
  route.Update();
  EXPECT_FALSE(route.HasRoute());
  EXPECT_FALSE(route.GetFlags() & RRoute::ARRIVED);
}

// Forty waypoints: thirty-eight in pairs, each of a pair linking forward and
// right to both of the next pair, the last pair back to the first (2^19
// loop-free paths round the ring and more), and two that lead into the
// pairs but that nothing leads to. Trying every path to one of them took
// hours; a plan looks at each waypoint once, the shortest twice.
TEST_F(TrafficCarTest, NoWayToADestinationIsFoundOutInAVisitAWayPoint) {
  constexpr int PAIRS = 19, COUNT = 40;
  for (int i = 0; i < PAIRS; i++)
    for (int side = 0; side < 2; side++) {
      const int next = 2 * ((i + 1) % PAIRS);
      Add(20.0f * float(side), 20.0f * float(i), next, -1, next + 1);
    }
  Add(60, 0, 0);
  Add(60, 20, 1);
  ASSERT_EQ(grid_.GetWayPointCount(), COUNT);
  PutCar(At(0));
  RRoute route(car_, &grid_);
  for (int32_t unreachable : {38, 39}) {
    SCOPED_TRACE(unreachable);
    EXPECT_FALSE(route.SetRoute(unreachable));
    EXPECT_EQ(List(route), "0");
    EXPECT_LE(route.GetSearchVisits(), COUNT);
    EXPECT_FALSE(route.SetRouteShortest(unreachable));
    EXPECT_EQ(List(route), "0");
    EXPECT_LE(route.GetSearchVisits(), 2 * COUNT);
  }
  // Random destinations as the traffic drivers draw them, none reachable
  // past a closed waypoint: the same bound.
  for (int i = 0; i < PAIRS; i++) grid_.GetWayPoint(2 * i + 1)->flags = RTrafficWayPoint::CLOSED;
  QRandomSeed(11);
  for (int i = 0; i < 20; i++) {
    route.SetRoute(-1);
    EXPECT_LE(route.GetSearchVisits(), COUNT);
  }
  // What is reached comes as before: the shortest way to the far side of
  // the last pair, forward wherever forward is as short.
  EXPECT_TRUE(route.SetRouteShortest(37));
  EXPECT_EQ(List(route), "0 2 4 6 8 10 12 14 16 18 20 22 24 26 28 30 32 34 37");
  EXPECT_LE(route.GetSearchVisits(), 2 * COUNT);
}

// The searches as the plans describe them, trying every loop-free path: a
// route of each kind on a few hundred small grids of any links and closed
// waypoints is the one they find.
class EveryPath {
public:
  explicit EveryPath(const RTrafficGrid &grid) : grid_(grid) {}
  bool Depth(std::vector<int32_t> &list, int32_t w, int32_t t, bool random) const {
    if (std::find(list.begin(), list.end(), w) != list.end()) return false;
    list.push_back(w);
    const RTrafficWayPoint *wp = grid_.GetWayPoint(w);
    if (!(random && (wp->flags & RTrafficWayPoint::CLOSED))) {
      if (w == t) return true;
      for (int32_t link : {wp->forward, wp->right, wp->left})
        if (link >= 0 && Depth(list, link, t, random)) return true;
    }
    list.pop_back();
    return false;
  }
  bool Shortest(std::vector<int32_t> &list, int32_t w, int32_t t) const {
    if (std::find(list.begin(), list.end(), w) != list.end()) return false;
    list.push_back(w);
    if (w == t) return true;
    const RTrafficWayPoint *wp = grid_.GetWayPoint(w);
    const std::vector<int32_t> *best = nullptr;
    std::vector<int32_t> copies[3] = {list, list, list};
    const int32_t links[3] = {wp->forward, wp->right, wp->left};
    for (int k = 0; k < 3; k++) {
      if (links[k] < 0 || !Shortest(copies[k], links[k], t)) continue;
      if (!best || copies[k].size() < best->size()) best = &copies[k];
    }
    if (!best) {
      list.pop_back();
      return false;
    }
    list = *best;
    return true;
  }

private:
  const RTrafficGrid &grid_;
};

TEST_F(TrafficCarTest, PlansAreTheRoutesTryingEveryPathFinds) {
  constexpr int COUNT = 8;
  uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % uint32_t(n));
  };
  auto text = [](const std::vector<int32_t> &list) {
    std::string s;
    for (int32_t w : list) s += (s.empty() ? "" : " ") + std::to_string(w);
    return s;
  };
  PutCar(origin_);
  for (int g = 0; g < 300; g++) {
    SCOPED_TRACE(g);
    auto grid = std::make_unique<RTrafficGrid>();
    for (int i = 0; i < COUNT; i++) {
      RTrafficWayPoint *wp = grid->AddWayPoint();
      wp->pos[0] = origin_.x + 20 * float(i);
      wp->pos[1] = origin_.y;
      wp->pos[2] = origin_.z;
      wp->forward = next(COUNT + 2) - 1;
      wp->right = next(COUNT + 3) - 2;
      wp->left = next(COUNT + 4) - 3;
      for (int32_t *link : {&wp->forward, &wp->right, &wp->left})
        if (*link < 0) *link = -1;
      wp->flags = next(4) == 0 ? RTrafficWayPoint::CLOSED : 0;
    }
    RRoute route(car_, grid.get());
    const EveryPath every(*grid);
    for (int32_t d = 0; d < COUNT; d++) {
      std::vector<int32_t> depth, shortest;
      const bool found = every.Depth(depth, 0, d, false);
      EXPECT_EQ(found, route.SetRoute(d)) << d;
      EXPECT_EQ(found ? text(depth) : "0", List(route)) << d;
      const bool near = every.Shortest(shortest, 0, d);
      EXPECT_EQ(near, route.SetRouteShortest(d)) << d;
      EXPECT_EQ(near ? text(shortest) : "0", List(route)) << d;
    }
    // A random destination, drawn as the plan draws it.
    QRandomSeed(uint32_t(g));
    int32_t d = int32_t(QRandom() % COUNT);
    while (d == 0) d = int32_t(QRandom() % COUNT);
    std::vector<int32_t> random;
    const bool found = every.Depth(random, 0, d, true);
    QRandomSeed(uint32_t(g));
    EXPECT_EQ(found, route.SetRoute(-1));
    EXPECT_EQ(found ? text(random) : "0", List(route));
  }
}

} // namespace
