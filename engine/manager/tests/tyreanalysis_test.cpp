// The tyre-stability analysis as the manager holds it: made inactive at Init,
// started by "analyse tires" on the console, fed by the physics step with the
// local car's first wheel load, and written out by a frame when its 5000
// samples are in. Without the command nothing is recorded.
#include "engine/car/rcar.h"
#include "engine/car/rtyreanalysis.h"
#include "engine/core/rtime.h"
#include "engine/manager/rscene.h"
#include "engine/manager/tests/managertest.h"
#include "engine/scripting/rconsole.h"
#include "engine/testing/rscopedvalue.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;

// openViewer is a plain function pointer, so the lambda standing in for it cannot capture
// anything. The paths go into this static list instead, which outlives each test and therefore has
// to be cleared in SetUp.
std::vector<std::string> &Shown() {
  static std::vector<std::string> shown;
  return shown;
}

class TyreAnalysisManagerTest : public EngineManagerTest {
protected:
  void SetUp() override {
    EngineManagerTest::SetUp();
    // A skip in the base SetUp returns from that function alone; going on here would start a host
    // for a skipped test.
    if (IsSkipped()) return;
    host_->WriteSettings("limits.max_sim_time_per_frame=200\n");
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    ASSERT_NE(m_->stabilityAnalysis, nullptr);
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    std::filesystem::create_directories(host_->Path("data/dump"));
    Shown().clear();
    viewer_.emplace(RTyreAnalysis::openViewer, [](const char *path) { Shown().push_back(path); });
  }
  void TearDown() override {
    // The viewer goes before the base takes the host down. After a skipped SetUp the optional is
    // empty and reset does nothing.
    viewer_.reset();
    EngineManagerTest::TearDown();
  }
  std::optional<RScopedValue<void (*)(const char *)>> viewer_;
  RCar *AddCoupe() {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(m_->scene->AddCar(car));
    car->WarpToGridOrPit(0, 0);
    return car;
  }
  std::string LastLine() const { return m_->console->GetLastLine(); }

  RManager *m_ = nullptr;
};

TEST_F(TyreAnalysisManagerTest, AnalyseTiresFeedsItEveryStepAndAFrameWritesTheResult) {
  RTyreAnalysis *analysis = m_->stabilityAnalysis;
  RCTX->ExecCommand("analyse tires");
  EXPECT_EQ(LastLine(), "No car to analyse.\n");
  EXPECT_FALSE(analysis->IsActive());

  AddCoupe();
  m_->Pause(false);
  host_->RunFor(300);
  EXPECT_FALSE(analysis->IsActive());
  EXPECT_EQ(analysis->GetCount(), 0) << "nothing recorded without the command";

  // Read right before the command, because active holds the simulated time at which the analysis
  // ends: a start at 300 gives 300 + 5000 = 5300.
  const int start = RCTX->time->GetSimTime();
  RCTX->ExecCommand("analyse tires");
  EXPECT_EQ(LastLine(), "Tire stability analysis started...\n");
  EXPECT_EQ(analysis->active, start + RTyreAnalysis::SAMPLES);
  EXPECT_EQ(analysis->flags, int(RTyreAnalysis::TIRES));
  host_->RunFor(1000);
  // Compared with the clock and not with 1000, so the check holds however far RunFor really
  // stepped.
  EXPECT_EQ(analysis->GetCount(), RCTX->time->GetSimTime() - start) << "one sample a step";
  RCTX->ExecCommand("analyse tires");
  EXPECT_EQ(LastLine(), "Analysis already started.");

  // With the 1000 already run this passes the 5000 samples by about 1000, so the end and the
  // writing frame both lie behind. The count is back at 0 by then.
  host_->RunFor(RTyreAnalysis::SAMPLES);
  EXPECT_FALSE(analysis->IsActive());
  EXPECT_EQ(analysis->GetCount(), 0);
  ASSERT_EQ(Shown(), std::vector<std::string>{"data/dump/analysis.txt"});
  std::stringstream text;
  text << std::ifstream(host_->Path("data/dump/analysis.txt")).rdbuf();
  const std::string prefix =
      "Analysis results\n================\n"
      "Standard deviation of front-left tire load over the last 5000 steps: ";
  ASSERT_EQ(text.str().compare(0, prefix.size(), prefix), 0) << text.str();
  // The load depends on the physics, so no exact figure is expected. stod throws if no number
  // follows the prefix, and a standard deviation cannot be negative.
  EXPECT_GE(std::stod(text.str().substr(prefix.size())), 0.0);
  // Searches the whole console, so lines printed after the message do not matter.
  bool ended = false;
  for (int i = 0; i < m_->console->GetLineCount(); i++)
    ended = ended || std::string(m_->console->GetLine(i)) == "Tire stability analysis ended\n";
  EXPECT_TRUE(ended);

  // Stepping on records nothing more until the next start.
  host_->RunFor(200);
  EXPECT_EQ(analysis->GetCount(), 0);
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(TyreAnalysisManagerTest, OnlyTheArgumentTiresStartsIt) {
  // With a car present, a refusal can come from the argument alone and not from "No car to
  // analyse". The lines are near misses: another spelling, a trailing space, no argument, a
  // different one.
  AddCoupe();
  for (const char *line : {"analyse tyres", "analyse tires ", "analyse", "analyse all"}) {
    RCTX->ExecCommand(line);
    EXPECT_FALSE(m_->stabilityAnalysis->IsActive()) << line;
  }
  m_->Pause(false);
  host_->RunFor(100);
  EXPECT_EQ(m_->stabilityAnalysis->GetCount(), 0);
}

} // namespace
