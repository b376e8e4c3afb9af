// The frame driver on the main thread: how many 1 ms steps a frame runs for
// the real time that passed, the cut flag, single steps, the pause after a
// step, and the painter of waiting screens.
#include "engine/core/rtime.h"
#include "engine/core/rscopedview.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rpassingviews.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

struct Frame {
  int advance; // ms of real time before the frame
  int simTime; // after it
  int cut;     // RMF_FRAME_CUT after it: 1, 0, or -1 for either
};

struct StepCase {
  const char *settings;
  std::vector<Frame> frames;
};

TEST_F(EngineManagerTest, StepsPerFrameFollowRealTimeUnderTheCap) {
  const StepCase cases[] = {
      // 500 ms behind with a cap of 200: 200 steps and a cut; then up to 200
      // a frame, and the first frame within the cap clears the flag.
      {"limits.max_sim_time_per_frame=200\n",
       {{500, 200, 1}, {0, 400, 1}, {0, 500, 0}, {10, 510, 0}}},
      // A cap of 0: no step, however far real time runs ahead.
      {"limits.max_sim_time_per_frame=0\n", {{300, 0, 1}, {5000, 0, 1}}},
      // Twice real time: the cap of 100 is scaled to 200 steps a frame.
      {"limits.max_sim_time_per_frame=100\ntiming.realtime_scale=2\n",
       {{500, 200, 1}, {0, 400, 1}, {0, 600, 1}, {0, 800, 1}, {0, 1000, 0}}},
      // One step a frame, however much time passed.
      {"limits.max_sim_time_per_frame=200\ntiming.draw_every_step=1\n",
       {{500, 1, -1}, {10, 2, -1}, {0, 3, -1}}},
      // Without a car in the scene the single step doesn't pause.
      {"limits.max_sim_time_per_frame=200\ntiming.draw_every_step=1\ntiming.pause_every_step=1\n",
       {{10, 1, -1}, {10, 2, -1}}},
  };
  for (const StepCase &c : cases) {
    SCOPED_TRACE(c.settings);
    host_->WriteSettings(c.settings);
    ASSERT_TRUE(host_->Start());
    RManager *m = host_->GetManager();
    int frame = 0;
    for (const Frame &f : c.frames) {
      SCOPED_TRACE(frame++);
      RTestHost::Advance(f.advance);
      m->Idle();
      EXPECT_EQ(m->time->GetSimTime(), f.simTime);
      EXPECT_EQ(m->physics->GetStepCount(), f.simTime);
      EXPECT_EQ(m->time->GetLastFrameTime(), f.simTime);
      if (f.cut >= 0) {
        EXPECT_EQ((m->GetFlags() & RMF_FRAME_CUT) != 0, f.cut == 1);
      }
    }
    EXPECT_FALSE(m->IsPaused());
    host_->DeleteManager();
  }
}

// A state file's simulated time and last frame time, whatever they are: a
// frame runs at most the cap's steps and catches up frame by frame (a
// simulated time far behind the frame time ran billions of steps in one).
TEST_F(EngineManagerTest, ALoadedStateOfTimesFarApartRunsNoMoreThanTheCapAFrame) {
  struct Times {
    int32_t sim, last;
  } cases[] = {{-5000, 0}, {INT32_MIN, 800000000}, {0, INT32_MAX - 100}, {1000, 1000}};
  host_->WriteSettings("limits.max_sim_time_per_frame=200\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  for (const Times &c : cases) {
    SCOPED_TRACE(std::to_string(c.sim) + " " + std::to_string(c.last));
    uint8_t record[8];
    for (int i = 0; i < 4; i++) {
      record[i] = uint8_t(uint32_t(c.sim) >> (8 * i));
      record[4 + i] = uint8_t(uint32_t(c.last) >> (8 * i));
    }
    host_->WriteFile("state.sav",
                     std::string(reinterpret_cast<const char *>(record), sizeof record));
    m->LoadState("state.sav"); // the clock's part loads; the scene has none yet
    ASSERT_EQ(m->time->GetSimTime(), c.sim);
    const int steps = m->physics->GetStepCount();
    for (int frame = 0; frame < 3; frame++) {
      RTestHost::Advance(10);
      m->Idle();
      ASSERT_LE(m->physics->GetStepCount() - steps,
                200 * (frame + 1)); // on: the next case could hang
    }
  }
}

// The manager's scene, as if a car were in it.
class OneCarScene : public RPassingSceneView {
public:
  int CarCount() override { return 1; }
};

TEST_F(EngineManagerTest, PauseEveryStepPausesAfterTheStepWhenACarIsThere) {
  host_->WriteSettings("limits.max_sim_time_per_frame=200\ntiming.draw_every_step=1\n"
                       "timing.pause_every_step=1\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  OneCarScene oneCar;
  RScopedView<RSceneView> withACar(&oneCar);
  host_->RunFor(10, 10);
  EXPECT_EQ(m->time->GetSimTime(), 1);
  EXPECT_TRUE(m->IsPaused());
  host_->RunFor(100, 10);
  EXPECT_EQ(m->time->GetSimTime(), 1);
}

TEST_F(EngineManagerTest, AMissingFrameCapWarnsOnce) {
  host_->WriteSettings("");
  Problems problems;
  ASSERT_TRUE(host_->Start());
  host_->RunFor(100);
  int warnings = 0;
  for (auto &t : problems.texts())
    if (t.find("limits.max_sim_time_per_frame is missing") != std::string::npos) warnings++;
  EXPECT_EQ(warnings, 1);
  host_->DeleteManager();
  host_->WriteSettings("limits.max_sim_time_per_frame=0\n");
  Problems again;
  ASSERT_TRUE(host_->Start());
  EXPECT_FALSE(again.contains("limits.max_sim_time_per_frame is missing"));
}

TEST_F(EngineManagerTest, PaintFrameSkipsTheFirstFourFramesThenKeepsTheRates) {
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  for (int i = 0; i < 4; i++) m->PaintFrame();
  EXPECT_EQ(m->frameCount, 4);
  EXPECT_EQ(m->lowestFps, 0.0f);
  EXPECT_EQ(m->highestFps, 0.0f);
  // The meter counts the painted frames over the manual clock: 20 ms each.
  for (int i = 0; i < 30; i++) {
    RTestHost::Advance(20);
    m->PaintFrame();
  }
  EXPECT_EQ(m->frameCount, 34);
  EXPECT_FLOAT_EQ(m->lowestFps, 50.0f);
  EXPECT_FLOAT_EQ(m->highestFps, 50.0f);
  m->ResetFrameRates();
  EXPECT_EQ(m->lowestFps, 0.0f);
}

} // namespace
