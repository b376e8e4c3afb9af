// Whole sessions on the sample oval with one sample coupe driven by scripted
// controls, through the race server on 127.0.0.1: the states from waiting
// to inactive, the console's lines, the lap times against the steps in
// which the car crossed the start line, the start lights counted from the
// trigger, and the session's time limit with its count-down.
#include "engine/testing/racetest.h"

#include "engine/testing/rprobeto.h"
#include "engine/testing/rscopedvalue.h"

#include "vendax/app/qsample.h"

namespace {

using namespace racetest;

class RaceSessionTest : public RaceTest {
protected:
  // A quick two-lap session from the event's start: the states, the
  // console's lines, the lap times against the steps that crossed the start
  // line (within tolerance ms), the finish and the result.
  void TwoLaps(RCar *car, int tolerance) {
    m->StartRaceEvent();
    EXPECT_EQ(race->GetLaps(), 2);
    EXPECT_EQ(race->GetState(), RRACE_WAIT_FOR_CARS);
    m->Pause(false);
    states.push_back(race->GetState());
    // At most 4 minutes of simulated time; the session ends the game.
    for (int i = 0; i < 24000 && race->GetState() != RRACE_INACTIVE; i++) {
      Drive(car, 20);
      Frame();
    }
    m->Pause(true);
    EXPECT_EQ(states, (std::vector<int>{RRACE_WAIT_FOR_CARS, RRACE_START_SCENE, RRACE_START_LIGHTS,
                                        RRACE_RUNNING, RRACE_FINISH_FLAG, RRACE_ALL_FINISHED,
                                        RRACE_FADING_OUT, RRACE_INACTIVE}));
    EXPECT_TRUE(ConsoleHas("#race_started\n"));
    EXPECT_TRUE(ConsoleHas("Finish flag waved\n"));
    // Three start-line crossings: the start, then the end of each lap.
    ASSERT_EQ(watch->crossings.size(), 3u);
    RRaceStatus *status = race->GetRaceStatus();
    for (int lap = 0; lap < 2; lap++) {
      SCOPED_TRACE(lap);
      const int steps = watch->crossings[size_t(lap) + 1] - watch->crossings[size_t(lap)];
      EXPECT_GT(steps, 20000) << "a lap of the oval";
      EXPECT_NEAR(status->GetLapTime(car, lap), steps, tolerance);
    }
    EXPECT_TRUE(car->flags & RCAR_FINISHED);
    EXPECT_EQ(race->GetLapsToGo(), 0);
    EXPECT_EQ(race->GetCarsIn(), 1);
    // The race's result: the car with its best lap.
    EXPECT_EQ(race->GetRaceResult().count, 1);
    EXPECT_EQ(race->GetRaceResult().entry[0].bestLap, race->GetBestLapTime(car));
    EXPECT_EQ(race->GetRaceResult().entry[0].lap, 2);
  }
};

TEST_F(RaceSessionTest, AQuickTwoLapSessionRunsFromWaitingToInactive) {
  Start("race.quickstart=1\nrace.laps=2\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  watch = std::make_unique<StartLineWatch>(m->worldScene, car, m->GetTrack()->GetTimeLine(0));
  TwoLaps(car, 1);
}

// With the steps on the "Physics" thread a crossing is sent by the next
// frame, stamped with its clock: the lap times hold to a frame.
TEST_F(RaceSessionTest, WithThePhysicsThreadTheSessionRunsTheSameWay) {
  Start("race.quickstart=1\nrace.laps=2\nphysics.async=1\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  watch = std::make_unique<StartLineWatch>(m->worldScene, car, m->GetTrack()->GetTimeLine(0));
  TwoLaps(car, 10);
}

} // namespace

namespace {

using namespace racetest;

std::vector<std::pair<uint32_t, bool>> horns;
void RecordHorn(bool high) { horns.push_back({RTestHost::Now(), high}); }

class RaceLightsTest : public RaceTest {
protected:
  void TearDown() override {
    probe_.reset();
    RaceTest::TearDown();
  }
  std::optional<RProbeTo> probe_;
};

TEST_F(RaceLightsTest, TheLightsCountFromTheTriggerWithAHornEachSecond) {
  Start("");
  horns.clear();
  probe_.emplace().horn = &RecordHorn;
  ASSERT_NE(EnterCar(), nullptr) << "its client reports ready with its car";
  EXPECT_EQ(race->GetTimePerLight(), 1000);
  EXPECT_EQ(race->GetStartSceneTime(), 1000);
  m->StartRaceEvent();
  m->Pause(false);
  uint32_t triggered = 0, started = 0;
  float alphaAt[3] = {-1, -1, -1}; // 500, 1500 and 2100 ms after the start
  for (int i = 0; i < 1000; i++) {
    Frame();
    const uint32_t now = RTestHost::Now();
    if (!triggered && race->GetState() == RRACE_START_LIGHTS) triggered = now;
    if (!started && race->GetState() == RRACE_RUNNING) started = now;
    if (started) {
      const uint32_t since = now - started;
      if (since == 500) alphaAt[0] = race->GetLightsAlpha();
      if (since == 1500) alphaAt[1] = race->GetLightsAlpha();
      if (since == 2100) alphaAt[2] = race->GetLightsAlpha();
    }
  }
  ASSERT_NE(triggered, 0u);
  EXPECT_TRUE(ConsoleHas("Begin Start scene!\n"));
  // The start scene's second, then the lights.
  ASSERT_EQ(horns.size(), 4u);
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(horns[size_t(i)].first - triggered, uint32_t(1000 * (i + 1)));
    EXPECT_EQ(horns[size_t(i)].second, i == 3) << "the high horn at the start";
  }
  EXPECT_EQ(started - triggered, 4000u);
  EXPECT_TRUE(ConsoleHas("#race_started\n"));
  EXPECT_TRUE(ConsoleHas("Race has started!\n"));
  // Fully shown for a second after the start, gone in the next.
  EXPECT_FLOAT_EQ(alphaAt[0], 1.0f);
  EXPECT_NEAR(alphaAt[1], 0.5f, 0.01f);
  EXPECT_FLOAT_EQ(alphaAt[2], 0.0f);
}

TEST_F(RaceLightsTest, TheTimeLimitCountsDownAndEndsTheSession) {
  Start("race.quickstart=1\nrace.max_time_race=20\nrace.countdown_start=10\n");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  m->StartRaceEvent();
  EXPECT_EQ(race->GetSessionTimeLimit(), 20000);
  m->Pause(false);
  states.push_back(race->GetState());
  int startedAt = 0, flagAt = 0;
  for (int i = 0; i < 3000 && race->GetState() < RRACE_ALL_FINISHED; i++) {
    Frame();
    if (!startedAt && race->GetState() == RRACE_RUNNING) startedAt = RCTX->time->GetSimTime();
    if (!flagAt && race->GetState() == RRACE_FINISH_FLAG) flagAt = RCTX->time->GetSimTime();
  }
  ASSERT_NE(startedAt, 0);
  // From 10 s before the end the count-down shows 10 .. 1, each second
  // begun counting whole.
  std::vector<std::string> countdown;
  for (const std::string &t : InfoTexts())
    if (t.rfind("Race ends in ", 0) == 0 && (countdown.empty() || countdown.back() != t))
      countdown.push_back(t);
  std::vector<std::string> expected;
  for (int s = 10; s >= 1; s--) expected.push_back("Race ends in " + std::to_string(s));
  EXPECT_EQ(countdown, expected);
  EXPECT_TRUE(ConsoleHas("Sending Finish flag to all MP clients\n"));
  EXPECT_TRUE(ConsoleHas("Finish flag waved\n"));
  EXPECT_GE(flagAt - startedAt, 20000);
  EXPECT_LT(flagAt - startedAt, 20100) << "the flag comes back from the server within frames";
  EXPECT_EQ(states, (std::vector<int>{RRACE_WAIT_FOR_CARS, RRACE_START_SCENE, RRACE_START_LIGHTS,
                                      RRACE_RUNNING, RRACE_FINISH_FLAG, RRACE_ALL_FINISHED}));
  EXPECT_TRUE(car->flags & RCAR_FINISHED) << "the time is up for every car";
}

TEST_F(RaceLightsTest, LanguageTextsTakeOnlyOurNumbers) {
  struct Case {
    const char *format;
    std::vector<int> values;
    const char *out;
  } cases[] = {
      {"Race ends in %d", {7}, "Race ends in 7"},
      {"%d of %d cars loaded", {2, 5}, "2 of 5 cars loaded"},
      {"%s %n %x 100%% %d", {3}, "%s %n %x 100% 3"},
      {"%d %d %d", {1}, "1 %d %d"},
      {"no number", {4}, "no number"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    char out[64];
    RRace::FormatText(out, sizeof out, c.format, c.values.data(), int(c.values.size()));
    EXPECT_STREQ(out, c.out);
  }
  char small[6];
  const int big = 1234567;
  RRace::FormatText(small, sizeof small, "ab%d", &big, 1);
  EXPECT_STREQ(small, "ab123");
}

} // namespace

namespace {

using namespace racetest;

std::vector<int> resets;

// The manager's services, with each car's reset noted in resets.
class ResetRecorder final : public WorldOver {
public:
  void ResetCar(RCar *, float, bool) override { resets.push_back(RCTX->time->GetSimTime()); }
};

class RaceAssistTest : public RaceTest {
protected:
  void TearDown() override {
    installed_.reset();
    recorder_.reset();
    RaceTest::TearDown();
  }
  void RecordResets() {
    recorder_ = std::make_unique<ResetRecorder>();
    installed_ = std::make_unique<RScopedHost<RRaceWorld>>(&RRace::SetWorld, recorder_.get());
    resets.clear();
  }
  std::unique_ptr<ResetRecorder> recorder_;
  std::unique_ptr<RScopedHost<RRaceWorld>> installed_;
};

TEST_F(RaceAssistTest, OffTheRoadTheCarIsWarnedFromFiveSecondsAndPutBackAtTen) {
  Start("assist.time_allowed_offroad=10000\n");
  RCar *car = AddCar(5, 0);
  EXPECT_EQ(RCTX->GetFocusCar(), car);
  RecordResets();
  // Far beyond the track: no surface under the wheels.
  car->Warp({{1000, 0, 1000}, {990, 0, 1000}}, false);
  m->Pause(false);
  const int t0 = RCTX->time->GetSimTime();
  int warnedAt = 0;
  std::string firstWarning;
  for (int i = 0; i < 1100 && resets.empty(); i++) {
    host->RunFor(10, 10);
    if (!warnedAt && (race->GetFlags() & RRace::ASSIST_WARNING)) {
      warnedAt = RCTX->time->GetSimTime();
      firstWarning = InfoTexts().back();
    }
  }
  ASSERT_TRUE(car->offTrackTimer.flags & RSimStopwatch::RUNNING);
  EXPECT_GT(warnedAt - t0, 5000);
  EXPECT_LE(warnedAt - t0, 5020);
  EXPECT_EQ(firstWarning, "Off the road; reset in 5");
  ASSERT_FALSE(resets.empty());
  EXPECT_GT(resets[0] - t0, 10000);
  EXPECT_LE(resets[0] - t0, 10020);
}

TEST_F(RaceAssistTest, ACarNearbyRestartsTheWatchInsteadOfAReset) {
  Start("assist.time_allowed_offroad=10000\nassist.distance_allowed_reset=2000\n");
  RCar *car = AddCar(5, 0);
  AddCar(6, 1);
  m->scene->SetFocusCar(car);
  RecordResets();
  car->Warp({{1000, 0, 1000}, {990, 0, 1000}}, false);
  m->Pause(false);
  host->RunFor(12000, 10);
  // Any car on the lap is nearer than the reset distance.
  EXPECT_TRUE(resets.empty());
  EXPECT_FALSE(race->GetFlags() & RRace::ASSIST_WARNING);
  EXPECT_LE(car->offTrackTimer.Elapsed(), 5010);
}

} // namespace
