// The console's display commands on the engine with the oval and a coupe:
// "graph" choosing and binding the signal graphs (and "graph clear"), "fps
// on|off", the pacenote editor's "pacenotes edit|save|exit", "movieplay" and
// the dashboard's "rpmwarnmatrix" and "rpmwarnmatrix2".
#include "engine/car/rcar.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rwheel.h"
#include "engine/controls/debug/rdebugstats.h"
#include "engine/controls/dashboards/rsignalgraph.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/scripting/rconsole.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/rtrack.h"
#include "vaska/params/psystem.h"
#include "vendax/app/tests/avi_support.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

// Runs console lines through vkExecCommand on a started engine with the oval loaded, then checks
// the objects those lines change or the text the console holds. SetUp adds no car, so a test that
// needs one calls AddCar before its first command. Within a test the commands build on each other:
// which graph a line binds, and which flags it ends up with, depend on the lines before it.
class DisplayCommandsTest : public EngineManagerTest {
protected:
  // A skip or failed ASSERT in the base SetUp returns only from that function, so IsSkipped has to
  // be asked before the host is used.
  void SetUp() override {
    EngineManagerTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  }
  // Checks use EXPECT because gtest's ASSERT cannot return from a function that gives back a
  // value. The new car is handed to the scene and not deleted here.
  RCar *AddCar() {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(m_->scene->AddCar(car));
    car->WarpToGridOrPit(0, 0);
    m_->scene->SetFocusCar(car);
    return car;
  }
  RSignalGraph *Graph(int i) { return m_->signalGraphs[i]; }

  // Searches every line the console holds, so output of an earlier command counts too. The whole
  // line must match, its final newline included.
  bool Said(const std::string &line) const {
    for (int i = 0; i < m_->console->GetLineCount(); i++)
      if (m_->console->GetLine(i) == line) return true;
    return false;
  }

  RManager *m_ = nullptr;
};

TEST_F(DisplayCommandsTest, GraphsAreBoundFirstFreeFirstAndClearedTogether) {
  RCar *car = AddCar();
  // The rows must stay in this order. The first takes graph 0 and the second graph 1; the last two
  // bind graph 1 again although it is in use by then. The DELTA_MODE expected in both of them is
  // left over from row two.
  struct Case {
    const char *line;
    int graph; // the graph the line binds
    int flags;
    float minimum, maximum;
    const char *name, *unit;
  } cases[] = {
      {"graph -10 10 gforce_lat", 0, 0, -10, 10, "gforce_lat", "m/s^2"},
      {"graph step delta 0 1 clutch", 1, RSignalGraph::STEP_MODE | RSignalGraph::DELTA_MODE, 0, 1,
       "clutch", "0..1"},
      // graph 0 is in use: graph 1 again; no "step" clears it, delta stays
      {"graph 0 1 clutch", 1, RSignalGraph::DELTA_MODE, 0, 1, "clutch", "0..1"},
      {"graph step -5000 5000 wheel0.load", 1, RSignalGraph::STEP_MODE | RSignalGraph::DELTA_MODE,
       -5000, 5000, "wheel0.load", "N"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    vkExecCommand(c.line);
    RSignalGraph *g = Graph(c.graph);
    EXPECT_EQ(g->GetFlags(), c.flags);
    EXPECT_FLOAT_EQ(g->GetMinimum(), c.minimum);
    EXPECT_FLOAT_EQ(g->GetMaximum(), c.maximum);
    EXPECT_STREQ(g->GetName(), c.name);
    EXPECT_STREQ(g->GetUnit(), c.unit);
    EXPECT_TRUE(g->IsInUse());
  }
  // The bound value is the wheel's load as it is when sampled.
  car->wheel[0]->load = 1234;
  // After the reset, index 0 is the reading taken on the next line.
  Graph(1)->Reset();
  Graph(1)->Sample();
  EXPECT_FLOAT_EQ(Graph(1)->GetSample(0), 1234);
  car->driveLine->clutchApplication = 0.25f;
  // The clear frees both graphs, so the clutch line lands on graph 0 again and the wheel load on
  // graph 1. Both must be in use before the unknown name is tried, as that line then aims at graph
  // 1, whose old name can be checked.
  vkExecCommand("graph clear");
  vkExecCommand("graph 0 1 clutch");
  Graph(0)->Sample();
  EXPECT_FLOAT_EQ(Graph(0)->GetSample(0), 0.25f);
  vkExecCommand("graph -5000 5000 wheel0.load");

  // An unknown name keeps the graph's source and says so.
  vkExecCommand("graph 0 1 nosuchvar");
  EXPECT_TRUE(Said("Unknown graph var 'nosuchvar' (try 'system export')\n"));
  EXPECT_STREQ(Graph(1)->GetName(), "wheel0.load");
  car->wheel[0]->load = 99;
  // Sample gives 1 because the clear dropped the earlier reading of 1234.
  EXPECT_EQ(Graph(1)->Sample(), 1);
  EXPECT_FLOAT_EQ(Graph(1)->GetSample(0), 99) << "none of the samples before the clear";

  vkExecCommand("graph clear");
  for (int i = 0; i < RManager::SIGNAL_GRAPHS; i++) EXPECT_FALSE(Graph(i)->IsInUse()) << i;
}

TEST_F(DisplayCommandsTest, GraphsTakeIntegersAndTheParameterSystemsSignals) {
  RCar *car = AddCar();
  vkExecCommand("graph 0 3 wheel0.surface.flags");
  // The flags are set after the graph is bound, so a graph that had copied the value at binding
  // would miss the 3.
  car->wheel[0]->surfaceInfo.flags = 3;
  Graph(0)->Sample();
  EXPECT_FLOAT_EQ(Graph(0)->GetSample(0), 3);
  EXPECT_STREQ(Graph(0)->GetUnit(), "-");

  // Any other name: a signal of the parameter system, its name as the unit.
  ASSERT_NE(RCTX->parameterRoot, nullptr);
  // The probe lives on the stack and is taken out of the parameter root again below. An ASSERT
  // between the two would return early and skip that, hence only EXPECTs there.
  PSystem probe("probe", nullptr);
  RCTX->parameterRoot->AddChild(&probe);
  float level = 7.5f;
  int32_t count = 4;
  // The graph does not show the unit "m" given here; it shows probe.level.
  probe.AddSignalFloat("level", "m", &level);
  probe.AddSignalInt("count", "", &count);
  vkExecCommand("graph 0 10 probe.level");
  Graph(1)->Sample();
  EXPECT_STREQ(Graph(1)->GetUnit(), "probe.level");
  EXPECT_FLOAT_EQ(Graph(1)->GetSample(0), 7.5f);
  vkExecCommand("graph 0 10 probe.count");
  // Sampling still gives 4 with the probe out of the tree, so a bound graph does not look its
  // signal up by name again. It does need count to stay alive, and the "graph clear" below ends
  // that binding before the locals go.
  RCTX->parameterRoot->RemoveChild(&probe);
  // Graph 1 already holds the 7.5 sampled from probe.level; the reset makes index 0 the count.
  Graph(1)->Reset();
  Graph(1)->Sample();
  EXPECT_STREQ(Graph(1)->GetName(), "probe.count");
  EXPECT_STREQ(Graph(1)->GetUnit(), "probe.count");
  EXPECT_FLOAT_EQ(Graph(1)->GetSample(0), 4);
  EXPECT_STREQ(Graph(0)->GetName(), "wheel0.surface.flags") << "graph 0 was in use";
  // Graph 0 must be free here, or the IsInUse check after the refused motion line would see the
  // old binding.
  vkExecCommand("graph clear");

  // The E2M platform's values need its controller.
  vkExecCommand("graph 0 1 motion.rollacc");
  EXPECT_STREQ(m_->console->GetLastLine(), "No motion found.\n");
  EXPECT_FALSE(Graph(0)->IsInUse());
}

TEST_F(DisplayCommandsTest, WithoutACarNoGraph) {
  vkExecCommand("graph 0 1 clutch");
  EXPECT_STREQ(m_->console->GetLastLine(), "No car for graph\n");
  EXPECT_FALSE(Graph(0)->IsInUse());
}

TEST_F(DisplayCommandsTest, FpsLineOnAndOff) {
  const struct {
    const char *line;
    bool fps;
  } cases[] = {{"fps on", true}, {"fps off", false}, {"fps on", true}, {"fps offx", true}};
  // The third row leaves the flag true, so the last one passes only if "offx" is not taken for
  // "off".
  for (const auto &c : cases) {
    vkExecCommand(c.line);
    EXPECT_EQ(RDebugIsFPS(), c.fps) << c.line;
  }
  // The flag is not part of the manager, so the true left by the last row could carry over into
  // later tests.
  RDebugSetFPS(false);
}

TEST_F(DisplayCommandsTest, PacenotesAreEditedAndSavedInTheTracksFile) {
  RPacenotes *notes = m_->GetTrack()->GetPacenotes();
  ASSERT_NE(notes, nullptr);
  ASSERT_GT(notes->GetCount(), 0);
  vkExecCommand("pacenotes edit");
  EXPECT_TRUE(notes->IsEditing());
  notes->notes[0].image = 9;
  notes->notes[0].end = 123.5f;
  vkExecCommand("pacenotes save");
  vkExecCommand("pacenotes exit");
  EXPECT_FALSE(notes->IsEditing());
  // Reads the file back from disk, so the checks do not see the edited notes in memory. Each
  // default differs from the value expected, so a missing key fails.
  QInfo saved((std::string(m_->GetTrack()->GetTrackDir()) + "/pacenotes.ini").c_str());
  EXPECT_EQ(saved.GetInt("pacenotes.count", 0), notes->GetCount());
  EXPECT_EQ(saved.GetInt("pacenotes.pacenote0.image", -1), 9);
  EXPECT_FLOAT_EQ(saved.GetFloat("pacenotes.pacenote0.end", 0), 123.5f);
}

uint32_t autoNow = 0;
// The command does not return until the movie is over, so time has to move on while it runs. At 5
// ms a reading, four seconds take 800 readings.
uint32_t AutoTick() { return autoNow += 5; } // every reading 5 ms later

TEST_F(DisplayCommandsTest, MoviesPlayToTheirEnd) {
  std::filesystem::create_directories(host_->Path("data/movies"));
  atest::Raw(8, 8, 24, 100).Write(host_->Path("data/movies/intro.avi"));
  // The first two rows are short of words; the other two each name one file that is not there,
  // first the movie, then the background.
  const struct {
    const char *line;
    const char *said; // the console's last line after it
  } cases[] = {
      {"movieplay intro", "Usage: movieplay <movie> <bgr> <scaleX> <scaleY>\n"},
      {"movieplay intro.avi race.tga 1", "Usage: movieplay <movie> <bgr> <scaleX> <scaleY>\n"},
      {"movieplay nothere.avi race.tga 1 1", "movieplay: can't open movie or background.\n"},
      {"movieplay intro.avi nothere.tga 1 1", "movieplay: can't open movie or background.\n"},
  };
  for (const auto &c : cases) {
    vkExecCommand(c.line);
    EXPECT_STREQ(m_->console->GetLastLine(), c.said) << c.line;
  }
  // 100 frames at 25 a second: the command returns after four seconds.
  vkExecCommand("echo before");
  autoNow = RTestHost::Now();
  uint32_t start, end;
  {
    const QTickFunc old = QSetTickSource(&AutoTick);
    RScopeExit tickBack([old] { QSetTickSource(old); });
    start = autoNow;
    vkExecCommand("movieplay intro.avi race.tga 0.5 0.5");
    end = autoNow;
  }
  // The hundredth frame is due at 99 * 40 = 3960 ms, so 3900 leaves a little slack yet fails if
  // the movie is cut short.
  EXPECT_GE(end - start, 3900u);
  EXPECT_STREQ(m_->console->GetLastLine(), "before\n");
}

TEST_F(DisplayCommandsTest, ShiftLightTableByLedGearAndRpm) {
  RCar *car = AddCar();
  RViewRPMWarningMatrix *table = car->views->rpmWarningMatrix;
  // The command takes the led first and then the gear, while GetRPM takes the gear first: "3 1
  // 6500" is read back as GetRPM(1, 3).
  const struct {
    const char *line;
    int gear, led;
    // The last two rows read this from the table while the array is built, before any command
    // runs, so they check that gear -1 leaves entry 0, 0 alone.
    float rpm; // the entry's value afterwards
  } cases[] = {
      {"rpmwarnmatrix 3 1 6500", 1, 3, 6500},
      {"rpmwarnmatrix2 3 1 6400", 0, 3, 6400}, // gears counted from 1
      {"rpmwarnmatrix 2*2 9 100", 9, 4, 100},  // integer words are expressions
      {"rpmwarnmatrix -1 -1 7", 0, 0, table->GetRPM(0, 0)},
      {"rpmwarnmatrix 0 -1 7", 0, 0, table->GetRPM(0, 0)},
  };
  for (const auto &c : cases) {
    vkExecCommand(c.line);
    EXPECT_FLOAT_EQ(table->GetRPM(c.gear, c.led), c.rpm) << c.line;
  }
  Problems problems;
  vkExecCommand("rpmwarnmatrix 3 1");
  EXPECT_STREQ(m_->console->GetLastLine(), "rpmwarningmatrix needs led, gear and rpm arguments\n");
  EXPECT_TRUE(problems.contains("rpmwarningmatrix needs led, gear and rpm arguments"));
  // Gear 9 was accepted in the table above, so 10 is the first one past the end.
  vkExecCommand("rpmwarnmatrix 3 10 100");
  EXPECT_TRUE(
      problems.contains("RViewRPMWarningMatrix:SetRPM(g=10,l=3,rpm=100.000): gear out of range"));
}

} // namespace
