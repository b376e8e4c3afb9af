// The manager's life: one manager only, teardown that leaks nothing (also
// after an Init that stopped half way, in a child process), and frames that
// step simulated time up to real time on the host's manual clock.
#include "engine/core/rtime.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/tests/managertest.h"
#include "vendax/core/qinfo.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VELKOR_LEAK_CHECK 1
#endif

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

TEST_F(EngineManagerTest, ASecondManagerIsRefusedAndTheFirstStaysIntact) {
  host_->WriteSettings("resolution.width=640\nresolution.monitors=2\n");
  ASSERT_TRUE(host_->Start());
  RManager *first = host_->GetManager();
  QInfo *settings = RCTX->info;
  Problems problems;
  {
    RManager second(7);
    EXPECT_TRUE(problems.contains("RManager created more than once"));
    EXPECT_FALSE(second.IsRegistered());
    EXPECT_EQ(RMGR, first);
    EXPECT_EQ(second.info, nullptr);
    EXPECT_FALSE(second.Init());
    EXPECT_EQ(second.worldScene, nullptr);
  }
  EXPECT_EQ(RMGR, first);
  EXPECT_EQ(RCTX->info, settings);
  EXPECT_EQ(RCTX->applicationKind, 1);
  EXPECT_EQ(RCTX->monitors, 2);
  EXPECT_EQ(first->windowWidth, 640);
  EXPECT_NE(first->worldScene, nullptr);
  EXPECT_TRUE(RCTX->time->IsRunning());
  host_->DeleteManager();
  EXPECT_EQ(RMGR, nullptr);
  // Once the first is gone another may start.
  RManager *again = host_->Construct(1);
  EXPECT_TRUE(again->IsRegistered());
  EXPECT_EQ(RMGR, again);
}

TEST_F(EngineManagerTest, TeardownTouchesOnlyWhatWasMadeAndLeaksNothing) {
  // Constructed only, then deleted: Destroy finds no objects of Init.
  host_->Construct();
  host_->DeleteManager();
  for (int round = 0; round < 2; round++) {
    ASSERT_TRUE(host_->Start(1, round ? RMF_NO_AUDIO | RMF_NO_CONTROLLERS : 0));
    host_->RunFor(50);
    host_->GetManager()->Destroy();
    host_->GetManager()->Destroy(); // twice is harmless
    host_->DeleteManager();
  }
#ifdef VELKOR_LEAK_CHECK
  EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
#endif
}

// An Init that a broken program file stops half way (a fatal error, after the
// world scene, the clock and the physics world exist) ends the process with
// code 1; the leak check at the child's exit would turn that into 23.
TEST_F(EngineManagerTest, AnInitStoppedHalfWayEndsTheProcessCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  host_->WriteFile("data/renderer/shaders/skidmark_v.cg",
                   "#version 450 compatibility\nnot glsl;\n");
  EXPECT_EXIT(
      {
        host_->Construct();
        host_->Init();
      },
      ::testing::ExitedWithCode(1), "skidmark_v.cg");
}

TEST_F(EngineManagerTest, FramesStepSimulatedTimeUpToRealTime) {
  host_->WriteSettings("limits.max_sim_time_per_frame=200\n");
  ASSERT_TRUE(host_->Start());
  RManager *m = host_->GetManager();
  RTime *t = m->time;
  EXPECT_EQ(t->GetSimTime(), 0);
  host_->RunFor(1000);
  EXPECT_EQ(t->GetSimTime(), 1000);
  EXPECT_EQ(m->physics->GetStepCount(), 1000);
  EXPECT_FALSE(m->GetFlags() & RMF_FRAME_CUT);
  // 500 ms in one frame: 200 steps and a cut; then 200 a frame until caught up.
  host_->RunFor(500, 500);
  EXPECT_EQ(t->GetSimTime(), 1200);
  EXPECT_TRUE(m->GetFlags() & RMF_FRAME_CUT);
  host_->RunFor(1, 1);
  EXPECT_EQ(t->GetSimTime(), 1400);
  host_->RunFor(1, 1);
  EXPECT_EQ(t->GetSimTime(), 1502);
  EXPECT_FALSE(m->GetFlags() & RMF_FRAME_CUT);
  // The step phase of the last step (at 1501).
  EXPECT_EQ(RCTX->stepPhase, 0);
  // Paused: no step, whatever time passes.
  t->Stop();
  host_->RunFor(30);
  EXPECT_EQ(t->GetSimTime(), 1502);
}

TEST_F(EngineManagerTest, WithoutAMaximumFrameTimeNoStepRuns) {
  ASSERT_TRUE(host_->Start());
  host_->RunFor(300);
  EXPECT_EQ(host_->GetManager()->time->GetSimTime(), 0);
}

TEST_F(EngineManagerTest, DrawEveryStepRunsOneStepAFrameAndWritesThePhase) {
  host_->WriteSettings("timing.draw_every_step=1\n");
  ASSERT_TRUE(host_->Start());
  struct {
    int at, phase;
  } steps[] = {{0, 0x7}, {1, 0}, {16, 0x1}, {128, 0x3}, {1024, 0x7}};
  RTime *t = host_->GetManager()->time;
  for (auto &s : steps) {
    t->AddSimTime(s.at - t->GetSimTime());
    host_->RunFor(10, 10);
    EXPECT_EQ(t->GetSimTime(), s.at + 1);
    EXPECT_EQ(RCTX->stepPhase, s.phase) << s.at;
    EXPECT_EQ(host_->GetManager()->Is128msStep(), (s.phase & 2) != 0);
  }
}

} // namespace
