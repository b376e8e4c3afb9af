// The race status through the headless host, fed race events the way a
// client receives them: the tables of the shipped oval (a circuit of 3
// timelines) and of a point-to-point track of 4, lap and split times and
// when the lap counter moves, repeated and older serials, gaps between cars,
// slots running out, events that name a timeline or a lap beyond the
// tables, and the finish flag.
#include "engine/car/rcar.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/core/rtime.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "engine/testing/rpassingviews.h"
#include "engine/track/race/revent.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the race would be told, with the slot's lap and next timeline as
// they were when it was told.
struct Listener : RRaceStatusListener {
  void TimeLineCrossed(RCar *car, int time) override {
    const RRaceStatusCar *sc = status->FindCar(car);
    crossings.push_back(
        {car->objectID, time, sc ? int(sc->lap) : -9, sc ? int(sc->nextTimeLine) : -9});
  }
  void FinishFlag() override { flags++; }
  int LapsToGo() const override { return lapsToGo; }
  void CarFinished(RCar *car) override { finished.push_back(car->objectID); }

  struct Crossing {
    int id, time, lap, next;
    bool operator==(const Crossing &) const = default;
  };
  const RRaceStatus *status = nullptr;
  std::vector<Crossing> crossings;
  std::vector<int> finished;
  int flags = 0;
  int lapsToGo = 1;
};

class RaceStatusTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<RTestHost>();
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(host->Start());
    ASSERT_TRUE(RTestHost::LoadTrack("oval"));
    ASSERT_EQ(RTestHost::GetTrack()->GetTimeLineCount(), 3);
    status = std::make_unique<RRaceStatus>();
    status->SetTrack(RTestHost::GetTrack());
    status->SetListener(&listener);
    listener.status = status.get();
    for (int id : {11, 12, 13}) {
      RCar *car = new RCar("coupe", 0);
      car->objectID = id;
      ASSERT_TRUE(RTestHost::AddCar(car));
      cars.push_back(car);
    }
  }
  void TearDown() override {
    clockInstalled_.reset();
    status.reset();
    host.reset();
  }
  // A point-to-point track of 4 timelines instead of the oval.
  void UseSprint() {
    host->WriteFile("data/tracks/sprint/track.ini", "track\n{\n  id=sprint\n  version=100\n}\n");
    host->WriteFile("data/tracks/sprint/special.ini",
                    "timeline\n{\n  count=4\n  point_to_point=1\n}\n");
    sprint = std::make_unique<RTrack>();
    sprint->SetName("sprint");
    ASSERT_TRUE(sprint->Load());
    ASSERT_EQ(sprint->GetTimeLineCount(), 4);
    status->SetTrack(sprint.get());
  }
  // A crossing as the server sends it; serials count up per car unless given.
  bool Cross(int id, int timeLine, int time, float speed = 40, float distance = 0, int serial = 0) {
    REvent e;
    e.MakeTimeLine(id, timeLine, time, speed, distance, serial ? serial : ++serials[id]);
    return status->OnEvent(&e);
  }
  const RRaceStatusCar &Slot(int id) {
    const RRaceStatusCar *sc = status->FindCarById(id);
    EXPECT_NE(sc, nullptr) << "car " << id;
    static RRaceStatusCar none;
    return sc ? *sc : none;
  }
  // The race server's clock at ms as this machine sees it: its own clock
  // less the offset the network measured.
  static int &Offset() {
    static int offset = 0;
    return offset;
  }
  void ServerClockAt(int ms) {
    host->RunFor(20);
    Offset() = RSimNow() - ms;
    if (!clockInstalled_) clockInstalled_.emplace(&clock_.emplace());
  }
  // The manager's network with the server clock's offset the test sets.
  class ClockNetwork : public RPassingNetworkView {
  public:
    int ServerClockOffset() override { return Offset(); }
  };
  std::optional<ClockNetwork> clock_;
  std::optional<RScopedView<RNetworkView>> clockInstalled_;

  std::unique_ptr<RTestHost> host;
  std::unique_ptr<RRaceStatus> status;
  std::unique_ptr<RTrack> sprint;
  Listener listener;
  std::vector<RCar *> cars;
  int serials[100] = {};
};

TEST_F(RaceStatusTest, ACircuitOfThreeTimelinesFillsItsRows) {
  RCar *car = cars[0];
  struct Step {
    int timeLine, time;
    int row;       // where the crossing is stored
    int lap, next; // the slot afterwards
    int lapTime0;  // lap 0's time afterwards
    int split;     // the last split afterwards
    int bestLapTime, bestLapNumber;
  };
  const Step steps[] = {
      {0, 1000, 0, 0, 1, 0, 0, 0, 0},              // the first start: lap 0 begins
      {1, 21000, 0, 0, 2, 0, 20000, 0, 0},         // splits stay in row 0,
      {2, 41000, 0, 0, 0, 0, 40000, 0, 0},         // and the lap counter stays
      {0, 61500, 1, 1, 1, 60500, 60500, 60500, 0}, // the start again: lap 0 is done
      {1, 80000, 1, 1, 2, 60500, 18500, 60500, 0},
      {2, 99000, 1, 1, 0, 60500, 37500, 60500, 0},
      {0, 119500, 2, 2, 1, 60500, 58000, 58000, 1}, // a faster lap 1
  };
  float distance = 0;
  for (const Step &s : steps) {
    SCOPED_TRACE("timeline " + std::to_string(s.timeLine) + " at " + std::to_string(s.time));
    distance += 400;
    EXPECT_TRUE(Cross(11, s.timeLine, s.time, 30 + float(s.timeLine), distance));
    const RRaceStatusCar &sc = Slot(11);
    EXPECT_EQ(sc.times[s.row][s.timeLine], s.time);
    EXPECT_FLOAT_EQ(sc.speeds[s.row][s.timeLine], 30 + float(s.timeLine));
    EXPECT_FLOAT_EQ(sc.distances[s.row][s.timeLine], distance);
    EXPECT_EQ(int(sc.lap), s.lap);
    EXPECT_EQ(int(sc.nextTimeLine), s.next);
    EXPECT_EQ(status->GetTimeLineIndex(car), s.next);
    EXPECT_EQ(status->GetLapTime(car, 0), s.lapTime0);
    EXPECT_EQ(status->GetLastSplitTime(car), s.split);
    EXPECT_EQ(sc.bestLapTime, s.bestLapTime);
    EXPECT_EQ(sc.bestLapNumber, s.bestLapNumber);
  }
  EXPECT_EQ(status->GetLapTime(car, 1), 58000);
  EXPECT_EQ(status->GetLapTime(car, 2), 0) << "not complete";
  EXPECT_EQ(status->GetLapStartTime(car, 2), 119500);
  EXPECT_FLOAT_EQ(status->GetVelocity(car, 1, 2), 32);
  EXPECT_FLOAT_EQ(status->GetTimeLineDistance(car), 400 * 7);
  EXPECT_EQ(status->fastestLap, 1);
  EXPECT_EQ(status->fastestCar, car->index);

  // The race saw each crossing with the lap just completed, before the
  // slot moved on.
  ASSERT_EQ(listener.crossings.size(), 7u);
  EXPECT_EQ(listener.crossings[0], (Listener::Crossing{11, 1000, -1, 0}));
  EXPECT_EQ(listener.crossings[2], (Listener::Crossing{11, 41000, 0, 2}));
  EXPECT_EQ(listener.crossings[3], (Listener::Crossing{11, 61500, 0, 0}));

  // The dump shows the current lap's row up to its first empty timeline.
  {
    RProblems problems;
    Slot(11).Dump("oval");
    EXPECT_TRUE(problems.noted("RRaceStatusCar [oval]\n"));
    EXPECT_TRUE(problems.noted("ObjectID 11, lap 2\n"));
    EXPECT_TRUE(problems.noted("  This lap timeLine 0: 119500\n"));
    EXPECT_TRUE(problems.noted("  This lap timeLine 1: 0\n"));
    EXPECT_FALSE(problems.noted("  This lap timeLine 2:"));
  }

  // The running lap against the clock; "bump lap" moves only the counter.
  ServerClockAt(125000);
  EXPECT_EQ(status->GetCurrentLapTime(car), 125000 - 119500);
  status->BumpLap(car);
  EXPECT_EQ(int(Slot(11).lap), 3);
  EXPECT_EQ(int(Slot(11).nextTimeLine), 1);
}

TEST_F(RaceStatusTest, APointToPointRunIsTimedAtTheFinish) {
  UseSprint();
  ASSERT_TRUE(status->IsPointToPoint());
  ASSERT_EQ(status->GetFinishTimeLine(), 3);
  RCar *car = cars[1];
  struct Step {
    int timeLine, time;
    int lap, next;
    int lapTime; // of the run of the step's row
    int best;
  };
  const Step steps[] = {
      {0, 2000, 0, 1, 0, 0},          {1, 12000, 0, 2, 0, 0},      {2, 22000, 0, 3, 0, 0},
      {3, 32000, 0, 0, 30000, 30000}, // known at the finish; the counter stays
      {0, 90000, 1, 1, 0, 30000},     // the next run starts: only now lap 1
      {1, 99000, 1, 2, 0, 30000},     {2, 108000, 1, 3, 0, 30000}, {3, 117000, 1, 0, 27000, 27000},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE("timeline " + std::to_string(s.timeLine) + " at " + std::to_string(s.time));
    Cross(12, s.timeLine, s.time);
    const RRaceStatusCar &sc = Slot(12);
    EXPECT_EQ(sc.times[s.lap][s.timeLine], s.time);
    EXPECT_EQ(int(sc.lap), s.lap);
    EXPECT_EQ(int(sc.nextTimeLine), s.next);
    EXPECT_EQ(status->GetLapTime(car, s.lap), s.lapTime);
    EXPECT_EQ(sc.bestLapTime, s.best);
    if (s.timeLine == 3) {
      // Between the finish and the next start the run just driven is shown.
      EXPECT_EQ(status->GetCurrentLapTime(car), s.lapTime);
      EXPECT_EQ(status->GetLastSplitTime(car), s.lapTime);
    }
  }
  EXPECT_EQ(Slot(12).bestLapNumber, 1);
  EXPECT_EQ(status->GetLapTime(car, 0), 30000);
  // During a run: the server's clock since the run's start.
  Cross(12, 0, 150000);
  ServerClockAt(153000);
  EXPECT_EQ(status->GetCurrentLapTime(car), 3000);
  EXPECT_EQ(status->GetLastSplitTime(car), 27000) << "the run before";
}

TEST_F(RaceStatusTest, RepeatedAndOlderSerialsChangeNothing) {
  RProblems problems;
  Cross(11, 0, 1000, 40, 0, 5);
  EXPECT_FALSE(problems.noted("event already seen"));
  // The same event again.
  Cross(11, 0, 1000, 40, 0, 5);
  EXPECT_TRUE(problems.noted("  event already seen (5<=5)\n"));
  EXPECT_EQ(int(Slot(11).lap), 0);
  EXPECT_EQ(int(Slot(11).nextTimeLine), 1);
  // 7 arrives before 6: 6 is ignored although it was never stored.
  Cross(11, 1, 20000, 40, 0, 7);
  Cross(11, 2, 30000, 40, 0, 6);
  EXPECT_TRUE(problems.noted("  event already seen (6<=7)\n"));
  EXPECT_EQ(Slot(11).times[0][2], 0);
  EXPECT_EQ(int(Slot(11).nextTimeLine), 2);
  EXPECT_EQ(Slot(11).serialIn, 7);
  EXPECT_EQ(listener.crossings.size(), 2u) << "the race hears only new crossings";
  EXPECT_EQ(problems.count(), 0u) << problems.all();
}

TEST_F(RaceStatusTest, GapsBetweenCars) {
  RCar *front = cars[0], *rear = cars[1], *none = cars[2];
  // Front starts lap 0 at 1000, rear at 3500.
  Cross(11, 0, 1000);
  Cross(12, 0, 3500);
  EXPECT_EQ(status->GetGapByLap(front, rear, false), 2500) << "same lap: ms between the starts";
  Cross(11, 1, 21000);
  Cross(12, 1, 24200);
  EXPECT_EQ(status->GetGapAhead(rear, front), 3200) << "at timeline 1";
  EXPECT_EQ(status->GetGapFollowing(front, rear), 3200);
  Cross(11, 2, 41000);
  EXPECT_EQ(status->GetGapAhead(front, rear), 0) << "rear has not crossed timeline 2";
  EXPECT_EQ(status->GetGapFollowing(rear, front), 0);
  // Front two laps on.
  for (int lap = 0; lap < 2; lap++) {
    Cross(11, 0, 61000 + lap * 60000);
    Cross(11, 1, 81000 + lap * 60000);
    Cross(11, 2, 101000 + lap * 60000);
  }
  EXPECT_EQ(status->GetGapByLap(front, rear, false), -2) << "laps down";
  EXPECT_EQ(status->GetGapByLap(front, rear, true), -1) << "rear has just crossed";
  EXPECT_EQ(status->GetGapByLap(front, none, false), 0) << "no slot";
  EXPECT_EQ(status->GetGapAhead(none, front), 0);
  EXPECT_EQ(status->GetGapByLap(nullptr, rear, false), 0);
}

TEST_F(RaceStatusTest, SlotsAreTakenInOrderUntilTheyRunOut) {
  EXPECT_EQ(status->FindCarById(0), nullptr);
  RRaceStatusCar *first = status->AddCar(0);
  EXPECT_EQ(first, &status->cars[0]);
  EXPECT_EQ(first->GetObjectID(), 0) << "left free";
  for (int id = 1; id <= RRaceStatus::MAX_CARS; id++)
    ASSERT_EQ(status->AddCar(id), &status->cars[id - 1]);
  EXPECT_EQ(status->AddCar(7), &status->cars[6]) << "an id keeps its slot";
  RProblems problems;
  EXPECT_EQ(status->AddCar(51), nullptr);
  EXPECT_TRUE(problems.contains("RRaceStatus:AddCar(id 51): all cars in use"));
  // The 51st car's crossings are dropped and its queries answer "none".
  RCar *car = cars[0];
  car->objectID = 51;
  Cross(51, 0, 1000);
  EXPECT_EQ(status->FindCar(car), nullptr);
  EXPECT_EQ(status->GetTimeLineIndex(car), 0);
  EXPECT_EQ(status->GetCurrentLapTime(car), 0);
  EXPECT_TRUE(listener.crossings.empty());

  // A reset frees every slot and clears the tables.
  ASSERT_TRUE(status->cars[3].StoreCrossing(5, 2, 7, 1.5f, 2.5f));
  status->fastestLap = 4;
  status->Reset();
  EXPECT_EQ(status->FindCarById(4), nullptr);
  EXPECT_EQ(status->cars[3].times[5][2], 0);
  EXPECT_EQ(status->cars[3].speeds[5][2], 0);
  EXPECT_EQ(status->cars[3].distances[5][2], 0);
  EXPECT_EQ(int(status->cars[3].lap), -1);
  EXPECT_EQ(status->fastestLap, 0);
  EXPECT_EQ(status->AddCar(99), &status->cars[0]);
}

// Cells of any table of any slot that are not 0.
long NonZeroCells(const RRaceStatus &s) {
  long n = 0;
  for (const RRaceStatusCar &c : s.cars)
    for (int lap = 0; lap < RRaceStatusCar::MAX_LAPS; lap++)
      for (int k = 0; k < RRaceStatusCar::MAX_TIMELINES; k++)
        n += c.times[lap][k] != 0 || c.speeds[lap][k] != 0 || c.distances[lap][k] != 0;
  return n;
}

TEST_F(RaceStatusTest, AResetAfterARaceLeavesNothingOfItForTheNext) {
  // Two races on one status, as two sessions of one race: cars of different
  // lap counts, one moved on 40 laps by the console so that its last row
  // lies far past the others, and crossings the tables refuse.
  for (int race = 0; race < 2; race++) {
    SCOPED_TRACE(race);
    const int laps[] = {12 + 5 * race, 3, 1};
    int t = 1000;
    for (int lap = 0; lap < laps[0]; lap++)
      for (int i = 0; i < 3; i++)
        for (int tl = 0; lap < laps[i] && tl < 3; tl++)
          Cross(11 + i, tl, t += 700, 30 + float(tl), 1000 * float(lap) + 300 * float(tl));
    status->BumpLap(cars[1]);
    for (int k = 1; k < 40; k++) status->BumpLap(cars[1]);
    Cross(12, 0, t += 700, 33, 44000);
    Cross(12, 1, t += 700, 34, 44300);
    EXPECT_EQ(Slot(11).times[laps[0] - 1][2], Slot(11).times[laps[0] - 1][1] + 700);
    EXPECT_EQ(Slot(12).times[43][0], t - 700);
    EXPECT_FLOAT_EQ(Slot(12).distances[43][1], 44300);
    RRaceStatusCar *twelve = status->FindCarById(12);
    EXPECT_FALSE(twelve->StoreCrossing(RRaceStatusCar::MAX_LAPS, 0, 1, 1, 1));
    EXPECT_FALSE(twelve->StoreCrossing(44, RRaceStatusCar::MAX_TIMELINES, 1, 1, 1));
    EXPECT_FALSE(twelve->StoreCrossing(-1, 0, 1, 1, 1));
    // Every crossing stored: three timelines a lap, and the two after the jump.
    EXPECT_EQ(NonZeroCells(*status), 3 * (laps[0] + laps[1] + laps[2]) + 2);

    status->Reset();
    EXPECT_EQ(NonZeroCells(*status), 0);
    for (const RRaceStatusCar &c : status->cars) {
      EXPECT_EQ(c.GetObjectID(), 0);
      EXPECT_EQ(int(c.lap), -1);
      EXPECT_EQ(int(c.nextTimeLine), 0);
      EXPECT_EQ(c.bestLapTime, 0);
      EXPECT_EQ(c.serialIn, 0);
    }
    EXPECT_EQ(status->FindCarById(12), nullptr);
  }
}

TEST_F(RaceStatusTest, TwoThreadsTakingSlotsNeverShareOne) {
  // The race server takes slots in the car's step while events take them on
  // the main thread: each id ends up in exactly one slot.
  for (int round = 0; round < 20; round++) {
    status->Reset();
    std::thread other([&] {
      for (int id = 1; id <= 25; id++) status->AddCar(id);
    });
    for (int id = 26; id <= 50; id++) status->AddCar(id);
    other.join();
    std::vector<int> seen(51, 0);
    for (const RRaceStatusCar &c : status->cars) seen[c.GetObjectID()]++;
    for (int id = 1; id <= 50; id++) ASSERT_EQ(seen[id], 1) << "round " << round << ", id " << id;
  }
}

TEST_F(RaceStatusTest, HostileCrossingsAreDroppedWithOneLine) {
  Cross(11, 0, 1000);
  Cross(11, 1, 20000);
  RRaceStatusCar &sc = *status->FindCarById(11);
  struct Case {
    const char *what;
    int id, timeLine, lap; // lap: the slot's lap first (-2: as it is)
    const char *line;
  };
  const Case cases[] = {
      {"timeline 200", 11, 200, -2, "car 11: timeline 200 not on the track (3); dropped"},
      {"timeline 3 of 3", 11, 3, -2, "car 11: timeline 3 not on the track (3); dropped"},
      {"negative timeline", 11, -1, -2, "car 11: timeline -1 not on the track (3); dropped"},
      {"lap 1000 at the start", 11, 0, 999, "car 11: lap 1000 not in the table (0..999); dropped"},
      {"lap 1000 at a split", 11, 1, 1000, "car 11: lap 1000 not in the table (0..999); dropped"},
      {"a split before any start", 13, 1, -2, "car 13: lap -1 not in the table (0..999); dropped"},
      {"no car", 0, 0, -2, "event without a car dropped"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    if (c.lap != -2) sc.lap = c.lap;
    const int lap = sc.lap, next = sc.nextTimeLine, serial = sc.serialIn;
    const size_t heard = listener.crossings.size();
    RProblems problems;
    REvent e;
    e.MakeTimeLine(c.id, c.timeLine, 500000, 50, 9000, 1000);
    EXPECT_TRUE(status->OnEvent(&e));
    ASSERT_EQ(problems.count(), 1u) << problems.all();
    EXPECT_TRUE(problems.contains(c.line)) << problems.all();
    EXPECT_FALSE(problems.noted("OnCrossTimeLine")) << "nothing else said";
    EXPECT_EQ(int(sc.lap), lap);
    EXPECT_EQ(int(sc.nextTimeLine), next);
    EXPECT_EQ(sc.serialIn, serial) << "the serial is not taken";
    EXPECT_EQ(status->FindCarById(13), nullptr) << "no slot taken";
    EXPECT_EQ(listener.crossings.size(), heard);
  }
  // Queries past the table's rows answer 0 rather than reading beyond it.
  sc.lap = 999;
  sc.nextTimeLine = 2;
  RCar *car = cars[0];
  EXPECT_EQ(status->GetLapTime(car, 999), 0);
  EXPECT_EQ(status->GetLapTime(car, 1000), 0);
  EXPECT_EQ(status->GetLapStartTime(car, 1000), 0);
  EXPECT_EQ(status->GetVelocity(car, 1000, 0), 0);
  EXPECT_EQ(status->GetVelocity(car, 0, 50), 0);
  sc.lap = 5000;
  EXPECT_EQ(status->GetCurrentLapTime(car), 0);
  EXPECT_EQ(status->GetLastSplitTime(car), 0);
  EXPECT_EQ(status->GetTimeLineDistance(car), 0);
}

TEST_F(RaceStatusTest, NegativeLapsAreReported) {
  Cross(11, 0, 1000);
  RProblems problems;
  EXPECT_EQ(status->GetLapStartTime(cars[0], -1), 0);
  EXPECT_TRUE(problems.contains("RRaceStatus:GetLapStartTime() called with lap<0"));
  EXPECT_EQ(status->GetVelocity(cars[0], -1, 0), 0);
  EXPECT_TRUE(problems.contains("RRaceStatus:GetVelocity() lap<0"));
  EXPECT_EQ(status->GetLapTime(cars[0], -1), 0);
  EXPECT_EQ(problems.count(), 2u) << problems.all();
}

TEST_F(RaceStatusTest, FinishesAndTheFinishFlag) {
  // With no laps to go, a finish crossing finishes the car; a split does not.
  listener.lapsToGo = 0;
  Cross(11, 0, 1000);
  Cross(11, 1, 2000);
  EXPECT_EQ(listener.finished, (std::vector<int>{11}));

  struct Case {
    int kind, value;
    bool result;
    int flags;     // finish flags heard afterwards
    bool finished; // every scene car marked finished
  };
  const Case cases[] = {
      {REvent::FINISH_FLAG, 0, false, 1, false}, // the laps are done: cars finish as they cross
      {7, 1, false, 1, false},                   // an unknown kind does nothing
      {REvent::FINISH_FLAG, 1, false, 2, true},  // time up: everybody is done
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind * 10 + c.value);
    REvent e;
    e.kind = int8_t(c.kind);
    e.value = c.value;
    EXPECT_EQ(status->OnEvent(&e), c.result);
    EXPECT_EQ(listener.flags, c.flags);
    for (RCar *car : cars) EXPECT_EQ(car->IsFinished(), c.finished);
  }
}

} // namespace

// A new status starts with every slot free and every table cell 0, also
// where a status filled and freed before has left its memory behind.
TEST(RaceStatusMemory, ANewStatusStartsEmptyAfterAFilledOneIsFreed) {
  auto fill = [](RRaceStatus &s) {
    for (RRaceStatusCar &c : s.cars) {
      c.objectID = 9;
      c.lap = 4;
      c.bestLapTime = 77;
      for (auto &row : c.times)
        for (int32_t &t : row) t = 123;
      for (auto &row : c.speeds)
        for (float &v : row) v = 1.5f;
      for (auto &row : c.distances)
        for (float &d : row) d = 2.5f;
    }
  };
  for (int round = 0; round < 2; round++) {
    auto status = std::make_unique<RRaceStatus>();
    long nonZero = 0;
    for (const RRaceStatusCar &c : status->cars) {
      EXPECT_EQ(c.objectID.load(), 0);
      EXPECT_EQ(c.lap.load(), -1);
      EXPECT_EQ(c.bestLapTime, 0);
      for (int lap = 0; lap < RRaceStatusCar::MAX_LAPS; lap++)
        for (int k = 0; k < RRaceStatusCar::MAX_TIMELINES; k++)
          nonZero += c.times[lap][k] != 0 || c.speeds[lap][k] != 0 || c.distances[lap][k] != 0;
    }
    EXPECT_EQ(nonZero, 0) << "round " << round;
    fill(*status);
  }
  // Built in memory that holds anything (not by the status's own new): the
  // constructors clear it whole.
  std::vector<unsigned char> bytes(sizeof(RRaceStatus), 0xA5);
  RRaceStatus *inPlace = ::new (bytes.data()) RRaceStatus;
  EXPECT_EQ(NonZeroCells(*inPlace), 0);
  EXPECT_EQ(inPlace->cars[49].lap.load(), -1);
  inPlace->~RRaceStatus();
  std::fill(bytes.begin(), bytes.end(), 0x5A);
  RRaceStatusCar *slot = ::new (bytes.data()) RRaceStatusCar;
  long nonZero = 0;
  for (int lap = 0; lap < RRaceStatusCar::MAX_LAPS; lap++)
    for (int k = 0; k < RRaceStatusCar::MAX_TIMELINES; k++)
      nonZero +=
          slot->times[lap][k] != 0 || slot->speeds[lap][k] != 0 || slot->distances[lap][k] != 0;
  EXPECT_EQ(nonZero, 0);
  EXPECT_EQ(slot->bestLapTime, 0);
  slot->~RRaceStatusCar();
}
