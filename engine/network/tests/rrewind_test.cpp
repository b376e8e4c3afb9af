// The rewind commands on the engine: every refusal and report, the three
// kinds of target (time, driven distance back, absolute distance), moments
// outside the recorded stretch, and the car put where the log says it was.
#include "logtest.h"

#include "engine/core/rscopedview.h"
#include "engine/network/rrewind.h"
#include "engine/testing/rcommandoutput.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rpassingviews.h"
#include "vendax/core/qstring.h"

#include <cmath>

namespace {

using namespace logtest;

using Lines = std::vector<std::string>;

const char *const REWIND_GROUPS =
    "log.groups.engine=1\nlog.groups.orientation=1\nlog.groups.position=1\n"
    "log.groups.lap=1\nlog.groups.velocity=1\n";

std::vector<std::string> &Printed() {
  static std::vector<std::string> lines;
  return lines;
}
void Print(const char *line) { Printed().push_back(line); }

class RewindTest : public LogTest {
protected:
  // The car driven from the grid for 3 s with its run recorded.
  void Record() {
    Start(std::string("log.enable=1\nlog.type=2\nlog.buffer_time=10000\n") + REWIND_GROUPS);
    Drive(3000, 1);
    run = log->GetRun();
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->FindSignal("time")->GetCount(), 300);
  }
  // The recorded value of a signal at sample i, as the rewind sees it.
  float At(const char *signal, int i) const {
    const PSignal *s = run->FindSignal(signal);
    return s->GetSamples()[i] * s->GetDef()->GetFactor() + s->GetDef()->GetOffset();
  }
  // The car stands where sample i says, moves and points as it did.
  void ExpectAtSample(int i) {
    SCOPED_TRACE("sample " + std::to_string(i));
    const DVector3 &p = car->body->position;
    EXPECT_NEAR(p.x, At("pos_x", i), 1e-3);
    EXPECT_NEAR(p.y, At("pos_y", i), 1e-3);
    EXPECT_NEAR(p.z, At("pos_z", i), 1e-3);
    EXPECT_NEAR(car->body->velocity.x, At("velocity_x", i), 1e-3);
    EXPECT_NEAR(car->body->velocity.z, At("velocity_z", i), 1e-3);
    // The recorded orientation made unit length.
    const float length =
        std::sqrt(At("ori_x", i) * At("ori_x", i) + At("ori_y", i) * At("ori_y", i) +
                  At("ori_z", i) * At("ori_z", i) + At("ori_w", i) * At("ori_w", i));
    EXPECT_NEAR(car->body->orientation.y, At("ori_y", i) / length, 1e-4);
    EXPECT_NEAR(car->body->orientation.w, At("ori_w", i) / length, 1e-4);
    EXPECT_EQ(car->gearbox->GetGearNumber(), int(At("gear", i)));
    EXPECT_NEAR(car->engine->rotationV, run->FindSignal("rpm")->GetSamples()[i], 0.01f)
        << "rpm and back";
  }
  const PSignals *run = nullptr;
};

TEST_F(RewindTest, EveryRefusalNamesTheCommandAndTheReason) {
  Start("");
  Printed().clear();
  RConsoleTo printing(&Print);
  RScopedView<RServices> printed(&printing);
  struct Case {
    std::string settings, reason;
  } cases[] = {
      {"log.enable=0\nlog.type=2\n", "No log enabled"},
      {"log.enable=1\nlog.type=0\n", "Log type must be KVX"},
      {"log.enable=1\nlog.type=1\n", "Log type must be KVX"},
      {"log.enable=1\nlog.type=2\nlog.groups.orientation=1\nlog.groups.position=1\nlog.groups.lap="
       "1\n",
       "Need at least engine/orientation/position/lap groups recorded"},
  };
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.settings);
    host->WriteFile("refusal" + std::to_string(n) + ".ini", RInfoText(WithPeriod(c.settings)));
    QInfo settings(host->Path("refusal" + std::to_string(n++) + ".ini").c_str());
    RLog refused(&settings);
    Printed().clear();
    vkRewindStatus(&refused);
    vkRewindTime(&refused, 1);
    vkRewindDistance(&refused, 10);
    vkRewindAbsolute(&refused, 10);
    EXPECT_EQ(Printed(), (Lines{"Rewind impossible: " + c.reason + "\n",
                                "Can't rewind in time: " + c.reason + "\n",
                                "Can't rewind distance: " + c.reason + "\n",
                                "Can't rewind absolute: " + c.reason + "\n"}));
  }
  Printed().clear();
  vkRewindStatus(nullptr);
  EXPECT_EQ(Printed(), Lines{"Rewind impossible: No log enabled\n"});
}

TEST_F(RewindTest, TheCommandsPutTheCarWhereTheLogSaysItWas) {
  Record();
  EXPECT_EQ(RCommandOutput("rewind"),
            Lines{"Rewind possible. Use 'rewind time' or 'rewind distance'\n"});
  // Back 1 s of the 3 s recorded: the sample at 2 s.
  const DVector3 from = car->body->position;
  EXPECT_EQ(RCommandOutput("rewind time 1"), Lines{"3000 ms available\n"});
  ExpectAtSample(200);
  EXPECT_GT((from - car->body->position).Length(), 1.0f) << "the car drove on after 2 s";
  EXPECT_TRUE(m->IsPaused()) << "as it was";

  // Back from the distance driven now (that of 2 s): the first sample that
  // had reached 10 m less.
  const float driven = car->telemetry->longDistance;
  const int reached = run->FindSignal("distance")->FindFirstAtOrAbove(driven - 10);
  ASSERT_GT(reached, 0);
  EXPECT_EQ(RCommandOutput("rewind distance 10"), Lines{});
  ExpectAtSample(reached);

  // An absolute distance: its first sample; one never reached: the start.
  const std::string typed = std::to_string(At("distance", 150));
  const int absolute = run->FindSignal("distance")->FindFirstAtOrAbove(std::stof(typed));
  EXPECT_EQ(RCommandOutput("rewind absolute " + typed), Lines{});
  ExpectAtSample(absolute);
  EXPECT_EQ(RCommandOutput("rewind absolute 99999"), Lines{});
  ExpectAtSample(0);

  // More time than was recorded: the start of the log.
  vkRewindTo(log, 2.5f);
  EXPECT_EQ(RCommandOutput("rewind time 5"), Lines{"3000 ms available\n"});
  ExpectAtSample(0);

  // Outside the recorded stretch: its nearer end, never the origin at rest.
  vkRewindTo(log, 100);
  ExpectAtSample(299);
  vkRewindTo(log, -5);
  ExpectAtSample(0);
  // Between two samples: the blend of both.
  vkRewindTo(log, 1.005f);
  EXPECT_NEAR(car->body->position.z, (At("pos_z", 100) + At("pos_z", 101)) / 2, 1e-3);

  // Driving on from a rewind: the car moves from where it was put.
  vkRewindTo(log, 1.0f);
  ExpectAtSample(100);
  const float odometer = car->odometer;
  Drive(100, 1);
  EXPECT_LT(car->odometer - odometer, 2.0f) << "the jump back is not driven";
  EXPECT_GT(car->GetSpeed(), 1.0f) << "on with the speed it had";
}

TEST_F(RewindTest, WithoutACarOrARunNothingMovesAndTheEngineRunsOn) {
  Start(std::string("log.enable=1\nlog.type=2\nlog.buffer_time=10000\n") + REWIND_GROUPS);
  // Logging on but no sample yet: nothing to read.
  const DVector3 placed = car->body->position;
  EXPECT_EQ(RCommandOutput("rewind time 1"), Lines{"0 ms available\n"});
  EXPECT_EQ(car->body->position.x, placed.x);
  Drive(200, 1);
  m->scene->RemoveCar(car);
  car = nullptr;
  m->Pause(false);
  EXPECT_EQ(RCommandOutput("rewind time 1"), Lines{"200 ms available\n"});
  EXPECT_EQ(RCommandOutput("rewind distance 5"), Lines{});
  EXPECT_FALSE(m->IsPaused());
  m->Pause(true);
}

} // namespace
