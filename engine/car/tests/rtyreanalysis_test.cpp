// The tyre-stability analysis: 5000 samples of the local car's first wheel
// load, then their standard deviation in data/dump/analysis.txt.
#include "wheelrig.h"

#include "engine/car/rtyreanalysis.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/testing/rscopedvalue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines, shown;
// Read on every LocalCar call, so a test can remove the car midway by setting it to null.
RCar *localCar;

class TyreAnalysisTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The lists outlive a fixture, so lines from an earlier test would otherwise remain.
    lines.clear();
    shown.clear();
    rig_ = std::make_unique<WheelRig>();
    localCar = rig_->car;
    consoleInstalled_.emplace(&console_);
    localCarInstalled_.emplace(&scene_);
    viewer_.emplace(RTyreAnalysis::openViewer, [](const char *path) { shown.push_back(path); });
  }
  void TearDown() override {
    // The views go before the rig, so neither stays installed once its car is destroyed.
    consoleInstalled_.reset();
    localCarInstalled_.reset();
    rig_.reset();
    viewer_.reset();
  }
  std::optional<RScopedValue<void (*)(const char *)>> viewer_;
  // Samples alternate between 100 and 300 N: standard deviation 100.
  void Sample(RTyreAnalysis &a, int n) {
    // sampled_ carries on between calls, so 4999 samples and then 1 still alternate evenly: 2500
    // of each load, mean 200, every sample 100 away. Dividing by n - 1 would print about 100.01.
    for (int i = 0; i < n; i++, sampled_++) {
      rig_->car->wheel[0]->load = sampled_ % 2 ? 300.0f : 100.0f;
      a.Step();
      a.Update();
    }
  }
  // The rig's car is the local car.
  class LocalCarScene : public RNoSceneView {
  public:
    RCar *LocalCar() override { return localCar; }
  };
  std::unique_ptr<WheelRig> rig_;
  LocalCarScene scene_;
  std::optional<RScopedView<RSceneView>> localCarInstalled_;
  // The console's lines, kept.
  class Console : public RNoServices {
  public:
    void ConsolePrint(const char *line) override { lines.push_back(line); }
  };
  Console console_;
  std::optional<RScopedView<RServices>> consoleInstalled_;
  int sampled_ = 0;
};

} // namespace

TEST_F(TyreAnalysisTest, WritesTheLoadsStandardDeviationAfter5000Steps) {
  std::filesystem::create_directories("data/dump");
  RTyreAnalysis a;
  a.Start();
  a.Start();
  // The second Start only reports; it doesn't restart the run.
  EXPECT_EQ(lines, (std::vector<std::string>{"Tire stability analysis started...\n",
                                             "Analysis already started."}));
  // One sample short of the end, nothing may be shown yet.
  Sample(a, 4999);
  EXPECT_TRUE(a.IsActive());
  EXPECT_TRUE(shown.empty());
  Sample(a, 1);
  EXPECT_FALSE(a.IsActive());
  EXPECT_EQ(lines.back(), "Tire stability analysis ended\n");
  ASSERT_EQ(shown, std::vector<std::string>{"data/dump/analysis.txt"});
  std::stringstream text;
  text << std::ifstream("data/dump/analysis.txt").rdbuf();
  EXPECT_EQ(text.str(), "Analysis results\n================\n"
                        "Standard deviation of front-left tire load over the last 5000 steps: "
                        "100.000000\n");
  // It can run again.
  a.Start();
  EXPECT_TRUE(a.IsActive());
}

TEST_F(TyreAnalysisTest, NoLocalCarNoSamplesAndNoDumpFolderNoFile) {
  RTyreAnalysis a;
  a.Step(); // inactive: nothing
  a.Start();
  localCar = nullptr;
  Sample(a, 100);
  // Steps without a local car use up none of the 5000 samples.
  EXPECT_EQ(a.GetCount(), 0);
  localCar = rig_->car;
  Sample(a, RTyreAnalysis::SAMPLES); // no data/dump: a warning, and the analysis ends
  EXPECT_FALSE(a.IsActive());
  EXPECT_TRUE(shown.empty());
}
