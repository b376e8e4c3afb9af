// traffic.ini read and written by the traffic grid, alone and with the
// track's special data; waypoints added to a full table and removed with the
// later ones renumbered.
#include "engine/track/rtrafficgrid.h"
#include "engine/testing/tracktest.h"

#include <cstdio>

namespace {

using ttest::Problems;

// Write puts the dotted keys into traffic.ini through RInfoText and hands back the file name, so a
// test can pass the result straight to RTrafficGrid::Load. Links folds the three links of a
// waypoint into one string, so a single comparison checks them together and a failure prints them
// all.
class TrafficGridTest : public ttest::TrackTest {
protected:
  std::string Write(const std::string &dotted) {
    vtest::WriteFileBytes("traffic.ini", RInfoText(dotted));
    return "traffic.ini";
  }
  // The three links of waypoint i as "forward left right".
  static std::string Links(const RTrafficGrid &grid, int i) {
    const RTrafficWayPoint *wp = grid.GetWayPoint(i);
    char buf[64];
    snprintf(buf, sizeof buf, "%d %d %d", wp->forward, wp->left, wp->right);
    return buf;
  }
};

// Builds the dotted lines for one waypoint from a list of keys split at semicolons, so a value
// can't hold a semicolon itself. WayPoint(1, "pos=4;flags=3") gives "waypoints.waypoint1.pos=4"
// and "waypoints.waypoint1.flags=3", each ending in a newline; an empty list gives an empty
// string.
std::string WayPoint(int i, const std::string &keys) {
  std::string out, base = "waypoints.waypoint" + std::to_string(i) + ".";
  size_t start = 0;
  while (start < keys.size()) {
    size_t end = keys.find(';', start);
    // The last key has no semicolon after it. Left at npos, end + 1 would wrap round to 0 and the
    // loop would start over without end.
    if (end == std::string::npos) end = keys.size();
    out += base + keys.substr(start, end - start) + "\n";
    start = end + 1;
  }
  return out;
}

// The count of 10 is more than the file holds: waypoints 0 to 6 exist and 7 is missing, so the
// table ends at seven entries although 8 is there.
TEST_F(TrafficGridTest, LoadReadsWayPointsUntilTheFirstMissingOneAndTheCarList) {
  std::string text = "waypoints.count=10\n";
  // The forward links form a ring, 6 leading back to 0, so each stays inside the table of seven
  // that is read. Velocity is three times the index, which makes waypoint 0 the case of a zero
  // velocity.
  for (int i = 0; i < 7; i++)
    text += WayPoint(i, "pos=" + std::to_string(i) + " 1 2;forward=" + std::to_string((i + 1) % 7) +
                            ";left=-1;right=-1;velocity=" + std::to_string(i * 3));
  text += WayPoint(8, "pos=8 8 8"); // after the gap: not read
  // The car list stops at a gap too: car2 is missing, so car3 is not read. car1 names no waypoint
  // and gets 0.
  text += "cars.car0.car=coupe\ncars.car0.waypoint=3\ncars.car1.car=van\ncars.car3.car=lost\n";
  RTrafficGrid grid;
  ASSERT_TRUE(grid.Load(Write(text).c_str()));

  ASSERT_EQ(grid.GetWayPointCount(), 7);
  EXPECT_FLOAT_EQ(grid.GetWayPoint(0)->velocity, RTrafficGrid::DEFAULT_VELOCITY); // 0 in the file
  EXPECT_FLOAT_EQ(grid.GetWayPoint(4)->velocity, 12);
  EXPECT_FLOAT_EQ(grid.GetWayPoint(5)->pos[0], 5);
  EXPECT_FLOAT_EQ(grid.GetWayPoint(5)->pos[2], 2);
  EXPECT_EQ(Links(grid, 6), "0 -1 -1");
  ASSERT_EQ(grid.GetCarCount(), 2);
  EXPECT_STREQ(grid.GetCar(0).car.GetCString(), "coupe");
  EXPECT_EQ(grid.GetCar(0).waypoint, 3);
  EXPECT_STREQ(grid.GetCar(1).car.GetCString(), "van");
  EXPECT_EQ(grid.GetCar(1).waypoint, 0);
}

TEST_F(TrafficGridTest, MissingKeysTakeTheirDefaults) {
  RTrafficGrid grid;
  // The load goes into a grid already in use, and its waypoint 0 lands in the entry filled here.
  RTrafficWayPoint *kept = grid.AddWayPoint();
  kept->pos[1] = 7; // a component the file leaves out keeps its value
  ASSERT_TRUE(grid.Load(Write("waypoints.count=2\n" + WayPoint(0, "pos=4") +
                              WayPoint(1, "pos=1 1 1;forward=0;flags=3"))
                            .c_str()));
  ASSERT_EQ(grid.GetWayPointCount(), 2);
  const RTrafficWayPoint *wp = grid.GetWayPoint(0);
  EXPECT_FLOAT_EQ(wp->pos[0], 4);
  EXPECT_FLOAT_EQ(wp->pos[1], 7);
  EXPECT_EQ(Links(grid, 0), "0 0 0"); // a missing link reads as 0
  EXPECT_EQ(wp->flags, 0);
  EXPECT_FLOAT_EQ(wp->velocity, RTrafficGrid::DEFAULT_VELOCITY);
  EXPECT_EQ(grid.GetWayPoint(1)->flags, RTrafficWayPoint::CLOSED | RTrafficWayPoint::STOP);
}

TEST_F(TrafficGridTest, AMissingFileChangesNothing) {
  RTrafficGrid grid;
  grid.AddWayPoint()->velocity = 5;
  EXPECT_FALSE(grid.Load("no-such-traffic.ini"));
  EXPECT_EQ(grid.GetWayPointCount(), 1);
  EXPECT_FLOAT_EQ(grid.GetWayPoint(0)->velocity, 5);
}

// A link outside the table would send a route past the waypoints read.
TEST_F(TrafficGridTest, LinksOutsideTheTableAreDroppedWithAWarning) {
  Problems problems;
  RTrafficGrid grid;
  ASSERT_TRUE(
      grid.Load(Write("waypoints.count=2\n" + WayPoint(0, "pos=0 0 0;forward=1;left=9;right=-1") +
                      WayPoint(1, "pos=1 0 0;forward=-7;left=-1;right=0"))
                    .c_str()));
  // With two waypoints the valid links are 0 and 1. Both ends of that range are kept, while 9 and
  // -7 become -1, the value for no link.
  EXPECT_EQ(Links(grid, 0), "1 -1 -1");
  EXPECT_EQ(Links(grid, 1), "-1 -1 0");
  EXPECT_TRUE(problems.contains("waypoint 0 links to 9, outside 0..1"));
  EXPECT_TRUE(problems.contains("waypoint 1 links to -7, outside 0..1"));
}

TEST_F(TrafficGridTest, SaveWritesWholeVelocitiesAndKeepsOtherKeysAndTheCarList) {
  // The grid never loads this file, so the car entry can survive only if the save merges its keys
  // into what is there. The old count of 9 has to give way to 2.
  Write("cars.car0.car=coupe\ncars.car0.waypoint=1\nwaypoints.count=9\n");
  RTrafficGrid grid;
  RTrafficWayPoint *a = grid.AddWayPoint();
  a->pos[0] = 1.5f;
  a->pos[2] = -2;
  a->velocity = 12.7f;
  a->forward = 1;
  a->flags = RTrafficWayPoint::STOP;
  RTrafficWayPoint *b = grid.AddWayPoint();
  b->velocity = 30;
  b->right = 0;
  EXPECT_TRUE(grid.Save("traffic.ini"));

  QInfo info("traffic.ini");
  EXPECT_EQ(info.GetInt("waypoints.count"), 2);
  EXPECT_STREQ(info.GetStringTemp("waypoints.waypoint0.pos"), "1.500000 0.000000 -2.000000");
  // The fraction is cut off, not rounded: 12.7 becomes 12.
  EXPECT_STREQ(info.GetStringTemp("waypoints.waypoint0.velocity"), "12");
  EXPECT_EQ(info.GetInt("waypoints.waypoint0.flags"), RTrafficWayPoint::STOP);
  EXPECT_STREQ(info.GetStringTemp("cars.car0.car"), "coupe");

  RTrafficGrid back;
  ASSERT_TRUE(back.Load("traffic.ini"));
  ASSERT_EQ(back.GetWayPointCount(), 2);
  EXPECT_FLOAT_EQ(back.GetWayPoint(0)->velocity, 12);
  EXPECT_EQ(Links(back, 0), "1 -1 -1");
  // The links never set on the second waypoint come back as -1, so the save must write them out; a
  // key left out would read as 0.
  EXPECT_EQ(Links(back, 1), "-1 -1 0");
  EXPECT_FLOAT_EQ(back.GetWayPoint(1)->velocity, 30);
  EXPECT_EQ(back.GetCarCount(), 1);
}

TEST_F(TrafficGridTest, RemovingAWayPointRenumbersTheLaterOnesAndTheirLinks) {
  // 0 -> 3 -> 5, 5 -> 0 left, 4 -> 3 right; 6 waypoints.
  RTrafficGrid grid;
  for (int i = 0; i < 6; i++) grid.AddWayPoint()->pos[0] = float(i);
  grid.GetWayPoint(0)->forward = 3;
  grid.GetWayPoint(3)->forward = 5;
  grid.GetWayPoint(5)->left = 0;
  grid.GetWayPoint(4)->right = 3;
  grid.SetSelected(5);

  // With six waypoints, 6 is the first index past the end. Refused calls leave the table alone, as
  // the count of five after the one valid removal shows.
  EXPECT_FALSE(grid.RemoveWayPoint(6));
  EXPECT_FALSE(grid.RemoveWayPoint(-1));
  ASSERT_TRUE(grid.RemoveWayPoint(3));

  ASSERT_EQ(grid.GetWayPointCount(), 5);
  // Old waypoints 4 and 5 are now 3 and 4, which their x values prove. The links that led to the
  // removed 3, forward from 0 and right from old 4, are -1, while old 5's left link to 0 lies
  // before the gap and stays.
  struct Case {
    int index;
    float x;
    const char *links;
  } cases[] = {{0, 0, "-1 -1 -1"},
               {1, 1, "-1 -1 -1"},
               {2, 2, "-1 -1 -1"},
               {3, 4, "-1 -1 -1"},
               {4, 5, "-1 0 -1"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_FLOAT_EQ(grid.GetWayPoint(c.index)->pos[0], c.x);
    EXPECT_EQ(Links(grid, c.index), c.links);
  }
  EXPECT_EQ(grid.GetSelected(), 4); // the selection follows its waypoint

  // A link past the removed one goes down by one.
  grid.GetWayPoint(0)->forward = 4;
  // Waypoint 0 links to 4, and taking out 1 moves that target to 3.
  ASSERT_TRUE(grid.RemoveWayPoint(1));
  EXPECT_EQ(Links(grid, 0), "3 -1 -1");
}

// A full table makes AddWayPoint return null and leaves the count as it was, so callers have to
// check the pointer before using it.
TEST_F(TrafficGridTest, TheTableGivesOutOneLessThanItHolds) {
  RTrafficGrid grid;
  for (int i = 0; i < RTrafficGrid::MAX_WAYPOINT - 1; i++) ASSERT_NE(grid.AddWayPoint(), nullptr);
  EXPECT_EQ(grid.AddWayPoint(), nullptr);
  EXPECT_EQ(grid.GetWayPointCount(), RTrafficGrid::MAX_WAYPOINT - 1);
  // A new waypoint has no forward link, and following it gives null.
  EXPECT_EQ(grid.GetForwardWayPoint(grid.GetWayPoint(0)), nullptr);
}

TEST_F(TrafficGridTest, TheTrackLoadsAndSavesItsTrafficWithItsSpecialData) {
  WriteTrack("t", "tcam.count=0\n");
  WriteTrackFile("t", "traffic.ini",
                 RInfoText("waypoints.count=2\n" + WayPoint(0, "pos=1 2 3;forward=1;velocity=15") +
                           WayPoint(1, "pos=4 5 6;forward=0")));
  Problems quiet;
  std::unique_ptr<RTrack> track = Load("t");
  RTrafficGrid *grid = track->GetTrafficGrid();
  ASSERT_EQ(grid->GetWayPointCount(), 2);
  EXPECT_EQ(grid->GetForwardWayPoint(grid->GetWayPoint(0)), grid->GetWayPoint(1));

  // The velocity marks the waypoint that survives: once 0 is removed it is saved as waypoint0. Its
  // forward link led to the removed one and is written as -1.
  grid->GetWayPoint(1)->velocity = 44;
  EXPECT_TRUE(grid->RemoveWayPoint(0));
  track->Save();
  QInfo info((TrackDir("t") + "/traffic.ini").c_str());
  EXPECT_EQ(info.GetInt("waypoints.count"), 1);
  EXPECT_EQ(info.GetInt("waypoints.waypoint0.velocity"), 44);
  EXPECT_EQ(info.GetInt("waypoints.waypoint0.forward"), -1);
}

} // namespace
