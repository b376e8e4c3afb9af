// The race's information panels on a fixed race: three sample coupes whose
// crossings come as race events, with drivers bound as the network's car
// join binds them. Each display mode's texts are watched as they are drawn;
// the places panel is also read back from the window. Also: the splits
// against the fastest lap, a refused mode, hidden panels, a car without a
// driver, and the time and simulator-number forms.
#include "engine/testing/racetest.h"

#include "engine/core/vkformat.h"
#include "engine/core/vkscreen.h"
#include "engine/testing/rprobeto.h"
#include "engine/track/race/rracepanels.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/language.h"

#include <algorithm>
#include <cstdint>

namespace {

using namespace racetest;

struct Drawn {
  std::string text;
  float x, y;
};
std::vector<Drawn> &Texts() {
  static std::vector<Drawn> texts;
  return texts;
}
void Watch(const char *text, float x, float y) { Texts().push_back({text, x, y}); }

class RacePanelsTest : public RaceTest {
protected:
  void SetUp() override {
    RaceTest::SetUp();
    Texts().clear();
    probe_.emplace().panelText = &Watch;
  }
  void TearDown() override {
    probe_.reset();
    for (RCar *car : cars)
      if (car) car->ownerRecord = nullptr;
    RaceTest::TearDown();
  }

  // A car with a driver of that name (empty: none).
  RCar *Driven(int objectID, int grid, const char *driver) {
    RCar *car = AddCar(objectID, grid);
    if (driver[0]) {
      car->ownerRecord = DriverRecord(driver);
    }
    cars.push_back(car);
    return car;
  }
  // Server time now: the race status's clock.
  static int Now() { return RSimNow() - RCTX->GetServerClockOffset(); }

  // A three-lap race of Ann_Lee, Bo and Cy, in that order by distance and
  // at the line 0.5 s and 1 s apart; Bo is in focus.
  void ThreeCars() {
    Start("race.laps=3\n");
    a = Driven(11, 0, "Ann_Lee");
    b = Driven(12, 1, "Bo");
    c = Driven(13, 2, "Cy");
    m->StartRaceEvent();
    Distances({30, 20, 10});
    Cross(a, 0, 1000);
    Cross(b, 0, 1500);
    Cross(c, 0, 2000);
    m->scene->SetFocusCar(b);
  }
  void Distances(std::vector<float> d) {
    for (size_t i = 0; i < d.size(); i++) RCTX->GetCar(int(i))->telemetry->longDistance = d[i];
    race->SortPositions();
  }
  std::vector<std::string> Panel(int mode) {
    Texts().clear();
    race->Show(mode);
    race->PaintPanel();
    std::vector<std::string> out;
    for (const Drawn &d : Texts()) out.push_back(d.text);
    return out;
  }
  static bool Has(const std::vector<std::string> &texts, const std::string &t) {
    return std::find(texts.begin(), texts.end(), t) != texts.end();
  }

  std::vector<RCar *> cars;
  std::optional<RProbeTo> probe_;
  RCar *a = nullptr, *b = nullptr, *c = nullptr;
};

TEST_F(RacePanelsTest, EachDisplayModeShowsItsPanel) {
  ThreeCars();
  EXPECT_TRUE(Panel(0).empty());

  // Leaders: numbers, names, the leader's lap and the second's gap.
  EXPECT_EQ(Panel(1), (std::vector<std::string>{"1", "Ann_Lee", "Lap 1", "2", "Bo", "+0.500"}));

  // Splits of the focus car: the lap of three, the driver in second place.
  std::vector<std::string> t = Panel(2);
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(t[0], "Lap 1/3 - Race");
  EXPECT_EQ(t[1], "2") << "the place box";
  EXPECT_EQ(t[2], "Bo");
  char time[32];
  vkFormatRaceTime(race->GetRaceStatus()->GetCurrentLapTime(b), time);
  EXPECT_EQ(t[3], time);

  // Standings: a line per car with the leader's time and the others' gaps.
  t = Panel(3);
  EXPECT_EQ(
      t, (std::vector<std::string>{"1     Ann_Lee (Coupe)\n", "0.00:00.000", "2     Bo (Coupe)\n",
                                   "+0.500", "3     Cy (Coupe)\n", "+1.000"}));
  EXPECT_GT(Texts()[0].y, Texts()[2].y) << "each further line lower";

  // Places by distance: blanks for the underscores, no simulator number.
  t = Panel(5);
  EXPECT_EQ(
      t, (std::vector<std::string>{"1", "Ann Lee (sim 0)", "2", "Bo (sim 0)", "3", "Cy (sim 0)"}));

  // Gaps around Bo after a lap of all three: Ann 0.5 s ahead, Cy 0.5 s behind.
  for (RCar *car : {a, b, c}) {
    const int start = car == a ? 1000 : car == b ? 1500 : 2000;
    Cross(car, 1, start + 20000);
    Cross(car, 2, start + 40000);
    Cross(car, 0, start + 60000);
  }
  Distances({1030, 1020, 1010});
  t = Panel(6);
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0], "Lap 2/3 - Race");
  EXPECT_EQ(t[2], "Bo");
  EXPECT_EQ(t[4], "\x80 Ann_Lee\n");
  EXPECT_EQ(t[5], "-0.500");
  EXPECT_EQ(t[6], "\x81 Cy\n");
  EXPECT_EQ(t[7], "+0.500");
}

TEST_F(RacePanelsTest, ResultsTableHasTheRankingsColumns) {
  ThreeCars();
  race->SnapshotResults();
  const RSessionResut &r = race->GetRaceResult();
  ASSERT_EQ(r.count, 3);
  std::vector<std::string> t = Panel(4);
  // Laps ranking on the oval: position, name, race time, speed, best lap.
  ASSERT_GE(t.size(), 5u);
  const std::vector<std::string> titles(t.begin(), t.begin() + 5);
  for (const char *key :
       {"results.pos", "results.name", "results.racetime", "results.speed", "results.bestlap"}) {
    const char *text = RCTX->language ? RCTX->language->GetString(key) : nullptr;
    EXPECT_TRUE(Has(titles, text ? text : key)) << key;
  }
  EXPECT_EQ(t.size(), 5u * 4u) << "a row of five per car";
  EXPECT_TRUE(Has(t, "Ann_Lee"));
  EXPECT_TRUE(Has(t, "-")) << "no speed or best lap before a whole lap";
}

TEST_F(RacePanelsTest, ADistanceRaceOnARallyTrackHasNoBestLapColumn) {
  ThreeCars();
  race->SnapshotResults();
  race->GetRaceResult().mode = RSessionResut::RANK_DISTANCE;
  m->GetTrack()->racingClass = 1;
  const std::vector<std::string> t = Panel(4);
  const auto title = [](const char *key) {
    const char *text = RCTX->language ? RCTX->language->GetString(key) : nullptr;
    return std::string(text ? text : key);
  };
  ASSERT_GE(t.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(t.begin(), t.begin() + 4),
            (std::vector<std::string>{title("results.pos"), title("results.name"),
                                      title("results.distance"), title("results.speed")}));
  EXPECT_EQ(t.size(), 4u * 4u) << "four columns a row";
  EXPECT_TRUE(Has(t, "0.000 km")) << "no distance driven yet";
  m->GetTrack()->racingClass = 0;
}

TEST_F(RacePanelsTest, ModeSevenIsRefusedAndHiddenPanelsPaintNothing) {
  ThreeCars();
  race->Show(3);
  race->Show(7);
  EXPECT_EQ(race->GetDisplayMode(), 3);
  race->Show(-1);
  EXPECT_EQ(race->GetDisplayMode(), 3);
  race->SetFlags(RRace::HIDE_PANELS);
  EXPECT_TRUE(Panel(1).empty());
  race->ClearFlags(RRace::HIDE_PANELS);
  EXPECT_FALSE(Panel(1).empty());
}

TEST_F(RacePanelsTest, ACarWithoutADriverStopsTheLeaders) {
  Start("race.laps=3\n");
  RCar *first = Driven(21, 0, "Ann");
  RCar *second = Driven(22, 1, "");
  m->StartRaceEvent();
  Distances({30, 20});
  Cross(first, 0, 1000);
  Cross(second, 0, 1500);
  EXPECT_EQ(Panel(1), (std::vector<std::string>{"1", "Ann", "Lap 1", "2"}));
}

class RaceSplitsTest : public RacePanelsTest {
protected:
  // Ann's fastest lap reached timeline 2 referenceMs into it; Bo crosses
  // timeline 1 2 s into his lap, then timeline 2 5.1 s in. The difference
  // shown after the second crossing.
  std::string SplitAgainst(int referenceMs) {
    Start("race.laps=3\n");
    a = Driven(11, 0, "Ann");
    b = Driven(12, 1, "Bo");
    m->StartRaceEvent();
    host->RunFor(3000, 100);
    const int now = Now();
    Cross(a, 0, 100);
    Cross(a, 1, 600);
    Cross(a, 2, 100 + referenceMs);
    Cross(a, 0, 100 + referenceMs + 500);
    race->GetRaceStatus()->UpdateFastest();
    Cross(b, 0, now - 2000);
    m->scene->SetFocusCar(b);
    race->Show(2);
    race->PaintPanel();
    EXPECT_EQ(race->GetSplitDisplay().shown, -1) << "armed: the rival's split is near";
    Cross(b, 1, now);
    race->OnTimeLineSplit(b, 1, -1);
    EXPECT_EQ(race->GetSplitDisplay().shown, now + 3000);
    EXPECT_EQ(race->GetSplitDisplay().time, 2000);
    std::vector<std::string> texts = Panel(2);
    EXPECT_TRUE(Has(texts, "Intermediate 1") || Has(texts, "2.0")) << "the split on screen";
    host->RunFor(3100, 100);
    Panel(2); // the reference of the next timeline is taken
    EXPECT_EQ(race->GetSplitDisplay().referenceTime, referenceMs);
    Panel(2); // armed again
    Cross(b, 2, Now());
    EXPECT_EQ(race->GetRaceStatus()->GetCurrentLapTime(b), 5100);
    race->OnTimeLineSplit(b, 2, -1);
    texts = Panel(2);
    EXPECT_TRUE(Has(texts, "Ann")) << "the rival";
    char ref[32];
    vkFormatRaceTime(referenceMs, ref);
    EXPECT_TRUE(Has(texts, ref));
    std::string shown = texts.empty() ? "" : texts.back();
    host->RunFor(3100, 100);
    Panel(2); // the last frame of the comparison
    texts = Panel(2);
    EXPECT_FALSE(Has(texts, shown)) << "gone 3 s after the crossing";
    return shown;
  }
};

TEST_F(RaceSplitsTest, ASlowerSplitShowsAPlus) { EXPECT_EQ(SplitAgainst(3600), "+1.500"); }

TEST_F(RaceSplitsTest, AFasterSplitShowsAMinus) { EXPECT_EQ(SplitAgainst(6600), "-1.500"); }

// The places panel read back: the red number box and the grey odd row.
TEST_F(RacePanelsTest, PlacesPanelPixels) {
  ThreeCars();
  QCanvas *canvas = app->GetShell()->GetCanvas();
  canvas->Select();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  race->Show(5);
  race->PaintPanel();
  glFinish();
  const auto pixel = [](float vx, float vy) {
    uint8_t p[4];
    glReadPixels(int(vkScaleScreenX(vx)), int(vkScaleY(600 - vy)), 1, 1, GL_RGBA, GL_UNSIGNED_BYTE,
                 p);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  const std::vector<int> box = pixel(31, 41);
  EXPECT_NEAR(box[0], 200, 3) << "red at alpha 200 over black";
  EXPECT_LT(box[1], 3);
  const std::vector<int> odd = pixel(290, 24 + 40 + 2);
  EXPECT_NEAR(odd[0], 71, 3) << "the odd row's grey";
  EXPECT_EQ(odd[0], odd[2]);
  const std::vector<int> below = pixel(290, 40 + 3 * 24 + 5);
  EXPECT_EQ(below[0], 0) << "nothing under the last car";
}

TEST(RacePanelFormsTest, RaceTimesAndSimulatorNumbers) {
  struct Time {
    int ms;
    const char *text;
  };
  for (const Time &c : std::vector<Time>{{0, "0.0"},
                                         {59999, "59.9"},
                                         {60000, "1:00.0"},
                                         {83456, "1:23.4"},
                                         {3600000, "1.00:00.0"},
                                         {3723400, "1.02:03.4"},
                                         {-5, "0.0"}}) {
    char out[32];
    vkFormatRaceTime(c.ms, out);
    EXPECT_STREQ(out, c.text) << c.ms;
  }
  struct Sim {
    const char *name;
    int number;
  };
  for (const Sim &c : std::vector<Sim>{{"coupe_2", 2},
                                       {"car_10_1", 10},
                                       {"car_1_12", 12},
                                       {"car_3_1", 1},
                                       {"car_11", 11},
                                       {"coupe", 0},
                                       {"", 0},
                                       {nullptr, 0}}) {
    EXPECT_EQ(vkGetSimNumber(c.name), c.number) << (c.name ? c.name : "null");
  }
}

} // namespace
