// Routes, traffic and waypoints, the track's movables and the scene's nodes
// as scripts reach them: on a copy of the oval with a traffic grid (four
// waypoints on the start straight, a ring with a shortcut), two crates on
// physics bodies and an animated figure without (a movable is named by its
// file).
#include "engine/car/rbody.h"
#include "engine/scripting/tests/scriptfamilytest.h"
#include "engine/track/ranimated.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/ai/rrobot.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rtrackvrml.h"
#include "engine/track/rtrafficgrid.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/prigidbody.h"
#include "world/scene/worldnode.h"
#include "world/nodes/worldgeodenode.h"

#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

using stest::Call;
using stest::Recorded;
using Strings = std::vector<std::string>;

using stest::ZERO3;

// One entry of the objects block in geometry.ini. The name also gives the model file, so scripts
// find the movable as name.dof. With y at 20 the object starts high up, and x keeps the entries
// apart.
std::string Crate(const char *name, int type, float x) {
  return std::string("  ") + name + "\n  {\n    file=" + name +
         ".dof\n    movable=1\n    type=" + std::to_string(type) +
         "\n    shape=0\n    mass=25\n    size_phys\n    {\n      x=1\n      y=1\n      z=1\n    "
         "}\n"
         "    offset_dyn\n    {\n      x=" +
         std::to_string(x) + "\n      y=20\n    }\n  }\n";
}

// Each test builds its own track through StartOnMovers before it adds cars, since the waypoints
// and movables it expects exist only on that copy.
class ScriptRouteFuncsTest : public stest::ScriptFamilyTest {
protected:
  // The engine on "movers": the oval, the crates, and the traffic grid
  // 0 -> 1 -> 2 -> 3 -> 0 with the shortcut 1 -> 3 (right).
  void StartOnMovers() {
    // The track is not loaded until its files have been written below; LoadTrack has to stay the
    // last step before the grid is fetched.
    StartEngine("", false);
    RCTX->env.gravity = 9.81f;
    // Working on a copy leaves the oval as it is for others. Without an overwrite option the copy
    // throws if a file is already there, so the directory must be new.
    std::filesystem::copy("data/tracks/oval", "data/tracks/movers",
                          std::filesystem::copy_options::recursive);
    // One model under two file names, because a movable is looked up by its file and the tests
    // need to tell the crates apart.
    for (const char *name : {"crate", "twin"})
      std::filesystem::copy_file("data/models/box.dof",
                                 std::string("data/tracks/movers/") + name + ".dof");
    // An animated figure without bodies.
    std::filesystem::copy_file("data/cars/coupe/driver.dof", "data/tracks/movers/still.dof");
    std::filesystem::copy_file("data/cars/coupe/driver.anim", "data/tracks/movers/still.anim");
    // A cache copied along would describe the oval and not the geometry written next; remove_all
    // does nothing if there is none.
    std::filesystem::remove_all("data/tracks/movers/cache");
    host_->WriteFile("data/tracks/movers/geometry.ini",
                     "objects\n{\n  ground\n  {\n    file=ground.dof\n    flags=6\n  }\n" +
                         Crate("crate", 1, 30) + Crate("twin", 1, 40) + Crate("still", 4, 50) +
                         "}\n");
    std::string traffic = "waypoints\n{\n  count=4\n";
    // Indexed by waypoint, with -1 for no link. Waypoint 1 leads forward to 2 and right to 3, so 0
    // to 3 can be driven as 0, 1, 2, 3 or as 0, 1, 3.
    const int forward[4] = {1, 2, 3, 0}, right[4] = {-1, 3, -1, -1};
    // Positions and speeds follow from the index, so the tests can tell which waypoint answered:
    // waypoint 2 stands at x = 40 with velocity 12, waypoint 3 at x = 60 with 13.
    for (int i = 0; i < 4; i++)
      traffic += "  waypoint" + std::to_string(i) + "\n  {\n    pos=" + std::to_string(20 * i) +
                 " 0.5 -82.5\n    forward=" + std::to_string(forward[i]) +
                 "\n    left=-1\n    right=" + std::to_string(right[i]) +
                 "\n    velocity=" + std::to_string(10 + i) + "\n  }\n";
    host_->WriteFile("data/tracks/movers/traffic.ini", traffic + "}\n");
    ASSERT_TRUE(m_->LoadTrack("movers", nullptr));
    grid_ = m_->GetTrack()->GetTrafficGrid();
    ASSERT_EQ(grid_->GetWayPointCount(), 4);
  }
  // Null until StartOnMovers has loaded the track, which owns the grid.
  RTrafficGrid *grid_ = nullptr;
};

// ---- routes and traffic

TEST_F(ScriptRouteFuncsTest, RouteAndTrafficFunctionsAnswerTheirDefaultsForANullOrGoneCar) {
  StartOnMovers();
  AddCar(0);
  RCar *second = AddCar(1);
  // Each row holds a statement with $h for the car, the type of its answer and the strings
  // expected on record; "-" marks a statement without an answer. The defaults differ by meaning:
  // -1 for waypoints, list positions and the list size, 1 for the two route distances, 0 for
  // refusals and flags.
  const std::vector<Call> calls = {
      {"get $h route destination waypoint", "int", {"-1"}},
      {"set $h route 2", "int", {"0"}},
      {"set $h fastest route 2", "int", {"0"}},
      {"get $h route from waypoint", "int", {"-1"}},
      {"get $h route to waypoint", "int", {"-1"}},
      {"get $h route progress from to", "float", {"f1"}},
      {"get $h route autorecalc", "int", {"0"}},
      {"get $h route arrived", "int", {"0"}},
      {"get $h route ideal distance", "float", {"f1"}},
      {"get $h route list current index", "int", {"-1"}},
      {"get $h route list size", "int", {"-1"}},
      {"get $h route list element 0", "int", {"-1"}},
      {"get $h traffic", "int", {"0"}},
      {"get $h randomroute", "int", {"0"}},
      {"get $h traffic velocityfactor", "float", {"f0"}},
      {"warp $h to waypoint 1", "int", {"0"}},
      {"warp $h on waypoint 1 dir 2", "int", {"0"}},
      {"warp $h on waypoint 1 posoffset $o", "int", {"0"}},
      {"set $h route autorecalc 1", "-", {}},
      {"set $h randomroute 1", "-", {}},
      {"set $h traffic 1", "-", {}},
      {"set $h traffic velocityfactor 2", "-", {}},
  };
  // Car 1 is removed by the callback after $gone was taken, so the handle outlives its car. second
  // must not be used after this.
  ExpectDefaults(calls, "rcar", "float $o[3] = float[3] {0, 0, 0}\nrcar $gone = get car 1",
                 [&] { EXPECT_TRUE(m_->scene->RemoveCar(second)); });
  // Waypoint indices out of range, for the waypoint functions and a car's list.
  const std::vector<Call> outside = {
      {"get waypoint $h velocity", "float", {"f0"}},
      {"get waypoint $h pos", "float[3]", ZERO3},
      {"get waypoint $h forward", "int", {"-1"}},
      {"get waypoint $h left", "int", {"-1"}},
      {"get waypoint $h right", "int", {"-1"}},
      {"get waypoint $h can pass dynamic", "int", {"0"}},
      {"get waypoint $h can pass randomroute", "int", {"0"}},
      {"set waypoint $h can pass dynamic 0", "-", {}},
      {"set waypoint $h can pass randomroute 0", "-", {}},
      {"warp $c to waypoint $h", "int", {"0"}},
      {"warp $c on waypoint $h dir 1", "int", {"0"}},
      {"warp $c on waypoint 1 dir $h", "int", {"0"}},
      {"warp $c on waypoint $h posoffset $o", "int", {"0"}},
      {"get $c route list element $h", "int", {"-1"}},
  };
  // CallLines adds to the source and to want together, which keeps the statements and answers in
  // step. -1 and 4 lie just outside the waypoints 0 to 3, and the route to 3 has four entries, so
  // 4 is also just past the end of the car's list.
  Strings want;
  std::string source = "rcar $c = get car 0\nfloat $o[3] = float[3] {0, 0, 0}\nset $c route 3\n";
  source += stest::CallLines(outside, "-1", &want) + stest::CallLines(outside, "4", &want);
  RProblems problems;
  EXPECT_EQ(RunOnce(source), want);
  // The two setters ran with 0 on both bad indices; a flag on a real waypoint would mean that an
  // index had been wrapped or clamped into the grid.
  for (int i = 0; i < 4; i++) EXPECT_EQ(grid_->GetWayPoint(i)->flags, 0) << i;
  EXPECT_EQ(problems.count(), 0u) << "refused before the grid is asked: " << problems.all();
}

// The plain route to 3 lists 0, 1, 2, 3, so its size is 4 and element 2 is 2. The fastest lists 0,
// 1, 3, so its size is 3 and element 2 is 3. Waypoint 9 does not exist: the call answers 0 and
// leaves a list of one entry, not the earlier route. Until the car has moved on, it heads for
// waypoint 0 and comes from -1.
TEST_F(ScriptRouteFuncsTest, RoutesAreBuiltFollowedAndRefused) {
  StartOnMovers();
  RCar *car = AddCar(0); // nearest to waypoint 0
  auto *route = static_cast<RRoute *>(car->route);
  ASSERT_NE(route, nullptr);
  // Depth first goes the long way, the fastest takes the shortcut.
  EXPECT_EQ(
      RunNow("rcar $c = get car 0\nrecord set $c route 3\nrecord get $c route list size\n"
             "record get $c route list element 0\nrecord get $c route list element 2\n"
             "record get $c route destination waypoint\nrecord get $c route list current index\n"
             "record get $c route to waypoint\nrecord get $c route from waypoint\n"
             "record get $c route progress from to\n"
             "record set $c fastest route 3\nrecord get $c route list size\n"
             "record get $c route list element 1\nrecord get $c route list element 2\n"
             "record set $c route 9\nrecord get $c route list size\n"),
      (Strings{"1", "4", "0", "2", "3", "0", "0", "-1", "f1", "1", "3", "1", "3", "0", "1"}));

  // A random destination: never where the car starts, always reached.
  std::set<int> destinations;
  // -1 asks for a random destination. That leaves 1, 2 and 3, so twenty draws are ample to see
  // more than one of them.
  for (int i = 0; i < 20; i++) {
    Strings got = RunNow(
        "rcar $c = get car 0\nrecord set $c route -1\nrecord get $c route destination waypoint\n");
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "1");
    EXPECT_NE(got[1], "0") << "the waypoint it starts from";
    destinations.insert(std::stoi(got[1]));
  }
  EXPECT_GT(destinations.size(), 1u) << "drawn, not fixed";

  // Auto-recalculation and arriving are the route's flags.
  route->flags |= RRoute::ARRIVED;
  // Switching autorecalc off and on must leave the ARRIVED bit alone, which is why it is read
  // between the two.
  EXPECT_EQ(
      RunNow("rcar $c = get car 0\nset $c route autorecalc 0\nrecord get $c route autorecalc\n"
             "record get $c route arrived\nset $c route autorecalc 1\nrecord get $c route "
             "autorecalc\n"),
      (Strings{"0", "1", "1"}));
  // A locked route refuses a new one; a single waypoint gives no random one.
  route->flags |= RRoute::DISABLED;
  // Both requests would succeed on this grid if the route were not locked, so the two zeros come
  // from DISABLED alone.
  EXPECT_EQ(RunNow("rcar $c = get car 0\nrecord set $c route 2\nrecord set $c route -1\n"),
            (Strings{"0", "0"}));
  // Only the lock is lifted; the cast makes the mask as wide as the flags, and the other bits stay
  // as they were.
  route->flags &= ~uint32_t(RRoute::DISABLED);
  // Highest index first, so that each index still names the waypoint meant, whatever a removal
  // does to those behind it. Waypoint 0 remains.
  for (int i = 3; i >= 1; i--) ASSERT_TRUE(grid_->RemoveWayPoint(i));
  // Empties the list, so the size of 0 read below shows that the refused random request added
  // nothing.
  route->Reset();
  EXPECT_EQ(RunNow("rcar $c = get car 0\nrecord set $c route -1\nrecord get $c route list size\n"
                   "record set $c route 0\n"),
            (Strings{"0", "0", "1"}))
      << "refused at once, the route left as it was; a fixed destination still plans";
}

TEST_F(ScriptRouteFuncsTest, TrafficCarsFlagsAndSpeed) {
  StartOnMovers();
  RCar *a = AddCar(0), *b = AddCar(1), *c = AddCar(2);
  a->flags |= RCAR_TRAFFIC;
  c->flags |= RCAR_TRAFFIC;
  (void)b;
  // The index in get traffic car counts traffic cars only: a is 0 and c is 1, with b skipped,
  // while 2 and -1 give null. The seventh answer, for get traffic cars, is 0 although three cars
  // carry the flag by then, so it is no count of that flag.
  EXPECT_EQ(RunNow("rcar $a = get car 0\nrcar $b = get car 1\nrcar $c = get car 2\nrcar $x = get "
                   "traffic car 1\n"
                   "record $x == $c\n$x = get traffic car 0\nrecord $x == $a\n$x = get traffic car "
                   "2\nrecord $x == 0\n"
                   "$x = get traffic car -1\nrecord $x == 0\n"
                   "record get $b traffic\nset $b traffic 1\nrecord get $b traffic\nrecord get "
                   "traffic cars\n"
                   "set $a randomroute 0\nrecord get $a randomroute\nset $a randomroute 1\nrecord "
                   "get $a randomroute\n"
                   "set $a traffic velocityfactor 0.5\nrecord get $a traffic velocityfactor\n"),
            (Strings{"1", "1", "1", "1", "0", "1", "0", "0", "1", "f0.5"}));
  EXPECT_TRUE(b->IsTraffic());
  // The script's settings land on the car's robot: velocityfactor in speedScale, and randomroute
  // in the lowest bit of autoReroute, hence the mask.
  auto *robot = static_cast<RRobot *>(a->robot);
  EXPECT_FLOAT_EQ(robot->speedScale, 0.5f);
  EXPECT_EQ(robot->autoReroute & 1, 1);
}

TEST_F(ScriptRouteFuncsTest, WayPointsAreReadBlockedAndWarpedTo) {
  StartOnMovers();
  RCar *car = AddCar(0);
  // The script leaves waypoint 1 closed to random routes and waypoint 2 closed to dynamic passing;
  // the checks after it read those two flags, so the last set statements must stay last.
  EXPECT_EQ(
      RunNow(
          "record waypointcount\nrecord get waypoint 2 velocity\n"
          "float $p[3] = get waypoint 3 pos\nrecord $p[0]\nrecord $p[1]\nrecord $p[2]\n"
          "record get waypoint 1 forward\nrecord get waypoint 1 right\nrecord get waypoint 1 left\n"
          "record get waypoint 2 can pass dynamic\nset waypoint 2 can pass dynamic 0\n"
          "record get waypoint 2 can pass dynamic\nset waypoint 2 can pass dynamic 1\n"
          "record get waypoint 2 can pass dynamic\n"
          "set waypoint 1 can pass randomroute 0\nrecord get waypoint 1 can pass randomroute\n"
          "set waypoint 2 can pass dynamic 0\n"),
      (Strings{"4", "f12", "f60", "f0.5", "f-82.5", "2", "3", "-1", "1", "0", "1", "0"}));
  // The flags are the reverse of the script's words: can pass 0 sets a bit and can pass 1 clears
  // it. Comparing the whole value also shows that each setter touched its own bit only.
  EXPECT_EQ(grid_->GetWayPoint(1)->flags, RTrafficWayPoint::CLOSED);
  EXPECT_EQ(grid_->GetWayPoint(2)->flags, RTrafficWayPoint::STOP);

  // Warps: onto waypoint 2 facing on to 3; onto 1 facing 0; with an offset.
  EXPECT_EQ(RunNow("rcar $c = get car 0\nrecord warp $c to waypoint 2\n"), Strings{"1"});
  // Waypoint 2 stands at x = 20 * 2 = 40. The car may rest a little off it along the line, but
  // hardly at all across it, so z has the tighter limit.
  EXPECT_NEAR(car->body->position.x, 40, 2.5);
  EXPECT_NEAR(car->body->position.z, -82.5, 0.5);
  DVector3 towardsThree, towardsZero;
  // The body's z axis turned into world directions shows where the car points. The waypoints lie
  // along world x, so nearly all of it must fall on that axis.
  car->ConvertBodyToWorldDir(DVector3(0, 0, 1), towardsThree);
  EXPECT_GT(std::fabs(towardsThree.x), 0.9f) << "along the line of waypoints";
  EXPECT_EQ(RunNow("rcar $c = get car 0\nrecord warp $c on waypoint 1 dir 0\n"), Strings{"1"});
  car->ConvertBodyToWorldDir(DVector3(0, 0, 1), towardsZero);
  // Both are unit directions, so a product below -0.9 means they are more than about 154 degrees
  // apart.
  EXPECT_LT(towardsThree.Dot(towardsZero), -0.9f) << "turned round to face waypoint 0";
  EXPECT_NEAR(car->body->position.x, 20, 2.5);
  // An offset moves the point the car faces from: it stands elsewhere.
  EXPECT_EQ(RunNow("rcar $c = get car 0\nfloat $o[3] = float[3] {0, 0, 0}\n"
                   "record warp $c on waypoint 0 posoffset $o\n"),
            Strings{"1"});
  // A copy, since the next warp overwrites the body's position.
  const DVector3 plain = car->body->position;
  EXPECT_EQ(RunNow("rcar $c = get car 0\nfloat $o[3] = float[3] {0, 0, 6}\n"
                   "record warp $c on waypoint 0 posoffset $o\n"),
            Strings{"1"});
  // The offset is 6 along z; more than 1 is enough to tell the two places apart without fixing the
  // exact spot.
  EXPECT_GT(car->body->position.z - plain.z, 1) << "moved by the offset";
}

// ---- movables and scene nodes

TEST_F(ScriptRouteFuncsTest, MovablesAndNodesAnswerTheirDefaultsForNullGoneAndUnknown) {
  StartOnMovers();
  // Taken from the track, so the test does not depend on how nodes are named. It is held as a
  // string of its own because the track is replaced before the name is used.
  const std::string node =
      static_cast<RTrackVRML *>(m_->GetTrack())->GetNode(0)->sceneNode->GetName();
  const std::vector<Call> movable = {
      {"get $h pbody count", "int", {"0"}},
      {"get $h pbody 0", "pbody", {"1"}},
      {"command $h do \"play 0\"", "-", {}},
  };
  // The same track is loaded again, so a new crate.dof exists under the old name. $gone was taken
  // from the former track and must still answer like null, not come to life on the new crate.
  ExpectDefaults(movable, "rmovable", "rmovable $gone = get movable \"crate.dof\"",
                 [&] { ASSERT_TRUE(m_->ReplaceTrack("movers", nullptr)); });
  const std::vector<Call> nodes = {{"hide $h", "-", {}}, {"show $h", "-", {}}};
  ExpectDefaults(nodes, "rnode", "rnode $gone = get node \"" + node + "\"",
                 [&] { ASSERT_TRUE(m_->ReplaceTrack("movers", nullptr)); });
  // A movable needs its file's name: "Crate" finds nothing and "crate.dof" does. A crate has the
  // single body 0, so 1 and -1 give null, and the animated figure has a count of 0 and no body 0.
  EXPECT_EQ(RunNow("rmovable $m = get movable \"nothing\"\nrecord $m == 0\n$m = get movable "
                   "\"Crate\"\nrecord $m == 0\n"
                   "rnode $n = get node \"nothing\"\nrecord $n == 0\n"
                   "$m = get movable \"crate.dof\"\nrecord $m == 0\npbody $b = get $m pbody "
                   "1\nrecord $b == 0\n"
                   "$b = get $m pbody -1\nrecord $b == 0\n"
                   "$m = get movable \"still.dof\"\nrecord get $m pbody count\n$b = get $m pbody "
                   "0\nrecord $b == 0\n"),
            (Strings{"1", "1", "1", "0", "1", "1", "0", "1"}));
}

TEST_F(ScriptRouteFuncsTest, AMovablesBodyIsMovedAndPushedAndANodeHidden) {
  StartOnMovers();
  RMovableBodyList *list = m_->GetTrack()->GetMovables();
  // FindByName gives a position in the list and Get the object there. The cast holds for the
  // crates because they were written as movables with physics bodies.
  auto *crate = static_cast<RAnimatedPhy *>(list->Get(list->FindByName(qstring("crate.dof"))));
  auto *twin = static_cast<RAnimatedPhy *>(list->Get(list->FindByName(qstring("twin.dof"))));
  ASSERT_TRUE(crate && twin);
  // The body reached through the movable and the one looked up by its id must be the same handle,
  // and a loose crate has no joint.
  EXPECT_EQ(RunNow("rmovable $m = get movable \"crate.dof\"\nrecord get $m pbody count\npbody $b = "
                   "get $m pbody 0\n"
                   "record get $b has joint\nint $id = " +
                   std::to_string(crate->body->GetID()) +
                   "\npbody $same = get pbody id $id\nrecord $same == $b\n"),
            (Strings{"1", "0", "1"}));
  // Two crates falling side by side; a script lifts one with 1000 N in
  // every step.
  Add(2, "lift",
      "rmovable $m = get movable \"crate.dof\"\npbody $b = get $m pbody 0\n"
      "float $f[3] = float[3] {0, 1000, 0}\nadd $b bodyforce $f at cg\n");
  // The force is applied anew in each step, so the number of steps decides the speed gained; one
  // step is a millisecond.
  Steps(10);
  scripts_->RemoveAllScripts();
  DVector3 lifted, fallen;
  crate->body->newtonBody->GetVelocity(lifted);
  twin->body->newtonBody->GetVelocity(fallen);
  // Gravity acts on both crates alike and drops out of the difference, leaving the script's push:
  // 0.01 s * 1000 N / 25 kg = 0.4 m/s.
  const float dv = lifted.y - fallen.y;
  EXPECT_NEAR(dv, 10 * 0.001f * 1000 / 25, 0.1f) << "F / m for 10 ms";

  // Node 0 is fetched from the track itself, so the visibility is checked on the scene's own
  // object and not through the script.
  WorldNode *ground = static_cast<RTrackVRML *>(m_->GetTrack())->GetNode(0)->sceneNode;
  RunNow(std::string("rnode $n = get node \"") + ground->GetName() + "\"\nhide $n\n");
  EXPECT_FALSE(ground->IsVisible());
  // The second script looks the node up afresh, so this also shows that a hidden node can still be
  // found by name.
  RunNow(std::string("rnode $n = get node \"") + ground->GetName() + "\"\nshow $n\n");
  EXPECT_TRUE(ground->IsVisible());
}

} // namespace
