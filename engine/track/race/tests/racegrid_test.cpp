// The grid, the places by race distance and the live standings: ties in the
// order, the leader, a car 2.5 s behind and a lapped car placed by the
// crossings that come as race events, the next grid from a qualifying
// result and the grid shuffled into it, free positions and removals.
#include "engine/testing/racetest.h"

namespace {

using namespace racetest;

class RaceGridTest : public RaceTest {
protected:
  // A whole lap of timelines 1 and 2, then the start line at end.
  void Lap(RCar *car, int start, int end) {
    Cross(car, 1, start + (end - start) / 3);
    Cross(car, 2, start + 2 * (end - start) / 3);
    Cross(car, 0, end);
  }
  void Distances(std::vector<float> d) {
    for (size_t i = 0; i < d.size(); i++) RCTX->GetCar(int(i))->telemetry->longDistance = d[i];
    race->SortPositions();
  }
};

TEST_F(RaceGridTest, EqualDistancesKeepTheLowerSceneIndexFirst) {
  Start("");
  for (int i = 0; i < 3; i++) AddCar(10 + i, i);
  Distances({120, 300, 300});
  const int *order = race->GetDistanceOrder();
  EXPECT_EQ(std::vector<int>(order, order + 4), (std::vector<int>{1, 2, 0, -1}));
  EXPECT_EQ(race->GetEntry(1).place, 0);
  EXPECT_EQ(race->GetEntry(2).place, 1);
  EXPECT_EQ(race->GetEntry(0).place, 2);
  EXPECT_FLOAT_EQ(race->GetEntry(0).distance, 120);
  EXPECT_EQ(race->GetCarAhead(RCTX->GetCar(2)), RCTX->GetCar(1));
  EXPECT_EQ(race->GetCarAhead(RCTX->GetCar(1)), nullptr);
  EXPECT_EQ(race->GetCarFollowing(RCTX->GetCar(0)), nullptr);
  EXPECT_EQ(RCTX->GetCarPlace(RCTX->GetCar(0)), 2);
}

TEST_F(RaceGridTest, TheStandingsPlaceTheLeaderACarBehindAndALappedCar) {
  Start("");
  RCar *a = AddCar(11, 0), *b = AddCar(12, 1), *c = AddCar(13, 2);
  m->StartRaceEvent();
  // A leads on distance, then B, then C.
  Distances({30, 20, 10});
  Cross(a, 0, 1000);
  Cross(b, 0, 1500);
  Cross(c, 0, 2000);
  const RRace::Standings &s = race->GetStandings();
  EXPECT_EQ(std::vector<int>(s.ids, s.ids + 3), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(std::vector<int>(s.gaps, s.gaps + 3), (std::vector<int>{0, 500, 1000}));
  // Lap 1: A, then B 2.5 s after it: B's gap is compared with C's from the
  // start (1000, not refreshed until C crosses), so B goes behind C until C
  // crosses 4 s after A.
  Distances({1030, 1020, 1010});
  Lap(a, 1000, 61000);
  EXPECT_EQ(s.crossed[0], 1);
  EXPECT_EQ(s.crossed[1], 0) << "the others lose their crossed bit when the leader crosses";
  Lap(b, 1500, 63500);
  EXPECT_EQ(std::vector<int>(s.ids, s.ids + 3), (std::vector<int>{11, 13, 12}));
  Lap(c, 2000, 65000);
  EXPECT_EQ(std::vector<int>(s.ids, s.ids + 3), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(std::vector<int>(s.gaps, s.gaps + 3), (std::vector<int>{0, 2500, 4000}));
  // Lap 2: B, 2.5 s back, stays before C (4 s back).
  Distances({2030, 2020, 2010});
  Lap(a, 61000, 121000);
  Lap(b, 63500, 123500);
  EXPECT_EQ(std::vector<int>(s.ids, s.ids + 3), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(s.gaps[1], 2500);
  // A's third lap ends before C's second: C is a lap down, behind B.
  Distances({3030, 2950, 2500});
  Lap(a, 121000, 181000);
  Lap(c, 65000, 185000);
  EXPECT_EQ(s.gaps[2], -1) << "a lap down";
  Lap(b, 123500, 183500);
  EXPECT_EQ(std::vector<int>(s.ids, s.ids + 3), (std::vector<int>{11, 12, 13}));
  EXPECT_EQ(std::vector<int>(s.gaps, s.gaps + 3), (std::vector<int>{0, 2500, -1}));
  EXPECT_EQ(race->GetCurrentLap(a), 3);
  EXPECT_EQ(race->GetLastLapTime(a), 60000);
  EXPECT_EQ(race->GetBestLapTime(b), 60000);
}

TEST_F(RaceGridTest, AQualifyingResultMakesTheNextGridAndTheGridIsShuffledIntoIt) {
  Start("");
  // Objects 4, 7 and 9 on grid positions 0, 1 and 2.
  AddCar(4, 0);
  AddCar(7, 1);
  AddCar(9, 2);
  RSessionResut &q = race->GetQualifyResult();
  q.count = 3;
  const int ranked[3] = {1, 0, 2}; // scene indices: objects 7, 4, 9
  for (int i = 0; i < 3; i++) q.entry[i].car = ranked[i];
  race->SendNextGridFromQualifying();
  const int *next = race->GetNextGrid();
  EXPECT_EQ(std::vector<int>(next, next + 5), (std::vector<int>{7, 4, 9, 0, 0}));
  race->ShuffleGrid();
  EXPECT_EQ(race->GetEntry(0).objectID, 7);
  EXPECT_EQ(race->GetEntry(0).carIndex, 1);
  EXPECT_EQ(race->GetEntry(1).objectID, 4);
  EXPECT_EQ(race->GetEntry(2).objectID, 9);
  EXPECT_TRUE(ConsoleHas("ShuffleGrid: 7 4 9\n"));
  EXPECT_TRUE(ConsoleHas("Car obj 7 previously on gridpos 1, now on 0\n"));
  // A race after the qualifying takes the shuffled grid.
  EXPECT_EQ(race->GetCarAtGridPosition(0), RCTX->GetCar(1));
}

TEST_F(RaceGridTest, FreePositionsAndRemovals) {
  Start("");
  for (int i = 0; i < 5; i++) AddCar(20 + i, i);
  race->FreeGridPosition(0);
  EXPECT_EQ(race->FindEmptyGridPosition(3), 0) << "3 is taken, 0 is free";
  EXPECT_EQ(race->FindEmptyGridPosition(7), 7);
  EXPECT_EQ(race->FindGridPositionByObjectID(23), 3);
  EXPECT_EQ(race->NoofPositionsUsedForClient(-1, false), 4);
  // The scene removes the car of index 2: its position is freed, the cars
  // after it move up one index.
  m->scene->RemoveCar(RCTX->GetCar(2));
  EXPECT_EQ(race->GetEntry(2).carIndex, -1);
  EXPECT_EQ(race->GetEntry(3).carIndex, 2);
  EXPECT_EQ(race->GetEntry(4).carIndex, 3);
  EXPECT_EQ(race->GetCarAtGridPosition(3), RCTX->GetCar(2));
  // A position from outside the table changes nothing.
  race->SetGridPosition(50, 0, 99);
  race->SetGridPosition(-1, 0, 99);
  EXPECT_EQ(race->FindGridPositionByObjectID(99), -1);
}

// The race's view answers from the field's lap order as it is at the look:
// a car moved, a car gone and the scene's indices shifted, a hidden car
// (still among them: whether it counts is the asker's), with no step
// between the looks; the stretch reaches on by the widest car; while the
// order is held (over the drivers' looks in a step) it is made only once.
TEST_F(RaceGridTest, CarsWithinFollowTheFieldBetweenLooks) {
  Start("");
  for (int i = 0; i < 5; i++) AddCar(30 + i, i);
  auto place = [](int i, float at) {
    RCTX->GetCar(i)->telemetry->longDistanceLap = at;
    RCTX->GetCar(i)->telemetry->lapLength = 2000;
  };
  auto within = [](int i, float behind, float ahead, float perWidth = 0) {
    uint64_t cars = 0;
    EXPECT_TRUE(RCTX->GetCarsWithin(RCTX->GetCar(i), behind, ahead, perWidth, &cars));
    return cars;
  };
  const float at[] = {100, 104, 150, 1990, 300};
  for (int i = 0; i < 5; i++) place(i, at[i]);
  EXPECT_EQ(within(0, -8, 8), 0b00011u);
  EXPECT_EQ(within(3, 0, 120), 0b01011u) << "0 and 1 across the line";
  place(2, 101); // the same count, one place changed
  EXPECT_EQ(within(0, -8, 8), 0b00111u);
  RCTX->GetCar(1)->Hide();
  EXPECT_EQ(within(0, -8, 8), 0b00111u);
  m->scene->RemoveCar(RCTX->GetCar(0)); // 1..4 become 0..3
  EXPECT_EQ(within(0, -8, 8), 0b011u);
  EXPECT_EQ(within(3, -8, 8), 0b1000u);
  float gap = 0;
  EXPECT_TRUE(RCTX->GetTrackDistance(RCTX->GetCar(0), RCTX->GetCar(1), &gap));
  EXPECT_EQ(gap, -3.0f) << "the same distance the order is made of";
  // A wider car's half-diagonal reaches it on: 1.5 of it past 8 m.
  RCar *wide = RCTX->GetCar(3);
  wide->boundSize[0] = 6;
  wide->boundSize[2] = 8; // half-diagonal 5
  place(3, 104 + 8 + 7.4f);
  EXPECT_EQ(within(0, -8, 8), 0b011u);
  EXPECT_EQ(within(0, -8, 8, 1.5f), 0b1011u);
  race->HoldLapOrder(true);
  EXPECT_EQ(within(0, -8, 8), 0b011u);
  place(2, 105);
  EXPECT_EQ(within(0, -8, 8), 0b011u) << "held: made at the first look";
  race->HoldLapOrder(false);
  EXPECT_EQ(within(0, -8, 8), 0b111u);
  // Without the race there is no lap order.
  RNoRaceView none;
  RScopedView<RRaceView> noRace(&none);
  uint64_t cars = 0;
  EXPECT_FALSE(RCTX->GetCarsWithin(RCTX->GetCar(0), -8, 8, 0, &cars));
}

} // namespace
