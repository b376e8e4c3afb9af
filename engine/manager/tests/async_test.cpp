// The physics runner with its "Physics" thread, driven by the host's manual
// clock: nothing here waits on wall-clock speed. The frame waits for the
// thread (its own synchronisation), and a test node in the scene graph,
// updated by every step on the thread, holds a step where a test needs the
// thread to stand mid-batch.
#include "engine/core/rsteplock.h"
#include "engine/core/rscopedview.h"
#include "engine/core/rtime.h"
#include "engine/manager/rphysics.h"
#include "engine/manager/tests/managertest.h"
#include "engine/manager/tests/stepnode.h"
#include "engine/testing/rpassingviews.h"
#include "kzm/camera/dcamera.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qthread.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;
using mtest::StepNode;

// What the console and the info text were given (main thread only).
std::vector<std::string> consoleLines, infoTexts;
StepNode *releaseOnLag = nullptr;

void ConsoleLine(const char *line) {
  consoleLines.push_back(line);
  // The lag pause comes before the post-step, which waits for the held batch.
  if (releaseOnLag && std::string(line).find("Lag detected") == 0) releaseOnLag->Release();
}
void InfoText(const char *text) { infoTexts.push_back(text); }

int Count(const std::vector<std::string> &lines, const std::string &text) {
  int n = 0;
  for (auto &l : lines)
    if (l == text) n++;
  return n;
}

class AsyncTest : public EngineManagerTest {
protected:
  void StartAsync(const char *extra = "") {
    StartWith(std::string("physics.async=1\n") + extra);
    ASSERT_TRUE(m_->physics->IsAsync());
  }
  void StartWith(const std::string &settings) {
    host_->WriteSettings("limits.max_sim_time_per_frame=200\n" + settings);
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    consoleLines.clear();
    infoTexts.clear();
    releaseOnLag = nullptr;
    servicesInstalled_.emplace(&services_.emplace());
    node_ = std::make_unique<StepNode>(m_->worldScene);
  }
  void TearDown() override {
    servicesInstalled_.reset();
    releaseOnLag = nullptr;
    if (node_) {
      node_->Release();
      m_->physics->Stop(); // no step may reach the node once it is gone
      node_.reset();
    }
    EngineManagerTest::TearDown();
  }
  // The thread's own progress, bounded so that a broken runner fails the test.
  bool WaitForSimTime(int t) {
    for (int i = 0; i < 30000 && m_->time->GetSimTime() < t; i++) QSleep(1);
    return m_->time->GetSimTime() >= t;
  }

  // The manager's services with the console and the info texts kept.
  class Services : public RPassingServices {
  public:
    void ConsolePrint(const char *line) override { ConsoleLine(line); }
    void InfoText(const char *text) override { ::InfoText(text); }
  };
  RManager *m_ = nullptr;
  std::unique_ptr<StepNode> node_;
  std::optional<Services> services_;
  std::optional<RScopedView<RServices>> servicesInstalled_;
};

TEST_F(AsyncTest, TheThreadStepsOnlyWhileRunningAndUnpausingWithoutATrackStartsTheClockOnly) {
  StartAsync();
  EXPECT_STREQ(m_->physics->GetThread()->GetName().GetCString(), "Physics");
  // Made stopped: no step until it is started, however long the clock runs.
  host_->RunFor(300);
  EXPECT_EQ(m_->time->GetSimTime(), 0);
  // Started, it catches up with the clock by itself and then keeps up.
  m_->physics->Start();
  host_->RunFor(1000);
  EXPECT_EQ(m_->time->GetSimTime(), 1300);
  EXPECT_EQ(m_->physics->GetStepCount(), 1300);

  Problems problems;
  EXPECT_TRUE(m_->Pause(true)); // it ran
  EXPECT_TRUE(m_->IsPaused());
  EXPECT_FALSE(m_->physics->IsRunning());
  EXPECT_TRUE(problems.noted("Physics stop requested"));
  EXPECT_TRUE(problems.noted("Physics stopped"));
  EXPECT_NE(node_->lastStepThread, std::this_thread::get_id());
  host_->RunFor(5000);
  EXPECT_EQ(m_->time->GetSimTime(), 1300);

  // No track: the clock runs again, the runner doesn't.
  EXPECT_FALSE(m_->Pause(false));
  EXPECT_FALSE(m_->IsPaused());
  EXPECT_FALSE(m_->physics->IsRunning());
  host_->RunFor(100);
  EXPECT_EQ(m_->time->GetSimTime(), 1300);
  EXPECT_EQ(m_->time->GetRealTime(), 1400);
  m_->physics->Start();
  host_->RunFor(10);
  EXPECT_EQ(m_->time->GetSimTime(), 1410);
}

// The engine's clock runs from its start: a track loaded into a running
// engine starts the thread, and a track loaded while paused starts it with
// the unpause.
TEST_F(AsyncTest, ATrackLoadedIntoARunningEngineIsSteppedAtOnce) {
  StartAsync();
  host_->RunFor(300);
  ASSERT_FALSE(m_->IsPaused());
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  EXPECT_TRUE(m_->physics->IsRunning());
  host_->RunFor(500);
  EXPECT_EQ(m_->time->GetSimTime(), m_->time->GetRealTime());
  EXPECT_GT(m_->time->GetSimTime(), 0);

  // Paused, a new track waits for the unpause.
  m_->Pause(true);
  ASSERT_TRUE(m_->LoadTrack("strip", nullptr));
  EXPECT_FALSE(m_->physics->IsRunning());
  const int paused = m_->time->GetSimTime();
  host_->RunFor(200);
  EXPECT_EQ(m_->time->GetSimTime(), paused);
  m_->Pause(false);
  EXPECT_TRUE(m_->physics->IsRunning());
  host_->RunFor(200);
  EXPECT_EQ(m_->time->GetSimTime(), paused + 200);
}

TEST_F(AsyncTest, StopReturnsOnlyAfterTheBatchItFindsTheThreadIn) {
  StartAsync();
  m_->physics->Start();
  host_->RunFor(100);
  ASSERT_EQ(m_->time->GetSimTime(), 100);
  // The thread takes 100 more steps in one batch and stands at the 50th.
  node_->HoldAt(150);
  RTestHost::Advance(100);
  ASSERT_TRUE(node_->WaitHeld());
  std::atomic<bool> returned{false};
  std::atomic<int> simAtReturn{-1};
  std::thread stopper([&] {
    m_->physics->Stop();
    simAtReturn = m_->time->GetSimTime();
    returned = true;
  });
  while (m_->physics->IsRunning()) QSleep(1); // the stop was asked for
  // The thread can only mark itself idle after the held batch.
  QSleep(20);
  EXPECT_FALSE(returned);
  node_->Release();
  stopper.join();
  EXPECT_EQ(simAtReturn, 200);
  EXPECT_EQ(m_->time->GetSimTime(), 200);
}

TEST_F(AsyncTest, AStepLockOnTheMainThreadWaitsForTheBatch) {
  StartAsync();
  ASSERT_EQ(RCTX->stepLock, m_->physics->GetMutex());
  m_->physics->Start();
  host_->RunFor(100);
  node_->HoldAt(150);
  RTestHost::Advance(100);
  ASSERT_TRUE(node_->WaitHeld());
  std::atomic<int> simInside{-1};
  std::thread changer([&] {
    RStepLock lock; // as a change to the car table would
    simInside = m_->time->GetSimTime();
  });
  QSleep(20);
  EXPECT_EQ(simInside, -1);
  node_->Release();
  changer.join();
  EXPECT_EQ(simInside, 200);
}

TEST_F(AsyncTest, PausingWhileHoldingAStepLockEndsAndNoStepFollows) {
  StartAsync();
  m_->physics->Start();
  host_->RunFor(100);
  {
    RStepLock lock; // as a car reload that pauses the engine might
    RTestHost::Advance(50);
    // The thread has found the steps due and waits for the lock.
    for (int i = 0; i < 30000 && m_->physics->GetStepTarget() != 150; i++) QSleep(1);
    ASSERT_EQ(m_->physics->GetStepTarget(), 150);
    QSleep(5);
    EXPECT_TRUE(m_->Pause(true));
  }
  QSleep(20);
  EXPECT_EQ(m_->time->GetSimTime(), 100);
  EXPECT_EQ(m_->physics->GetStepCount(), 100);
}

TEST_F(AsyncTest, ThePostStepNeverSeesAStepHalfDone) {
  // A cap of 5 lets the frame go on while the thread still steps. The race
  // waits for a car that never comes: a race of no cars would end the game
  // (and stop the clock) long before the ten seconds.
  StartAsync("limits.max_sim_time_per_frame=5\nrace.expected_cars=1\n");
  node_->writeCamera = m_->camera;
  m_->physics->Start();
  int torn = 0;
  for (int frame = 0; frame < 200; frame++) {
    RTestHost::Advance(50);
    m_->Idle();
    if (m_->secondCamera->from.x != m_->secondCamera->from.y) torn++;
  }
  EXPECT_EQ(torn, 0);
  EXPECT_TRUE(WaitForSimTime(200 * 50));
}

TEST_F(AsyncTest, ALagPausesTheClockOnceFor200Ms) {
  StartAsync();
  m_->physics->Start();
  host_->RunFor(100);
  // 500 ms at once: the frame's share is 200 steps, the thread's batch 500;
  // held at the frame's target, the thread is 300 ms behind its own.
  node_->HoldAt(300);
  releaseOnLag = node_.get();
  RTestHost::Advance(500);
  auto start = std::chrono::steady_clock::now();
  m_->Idle();
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(Count(consoleLines, "Lag detected - pausing to catch up\n"), 1);
  EXPECT_GE(took, std::chrono::milliseconds(200));
  EXPECT_TRUE(m_->time->IsRunning());
  EXPECT_EQ(m_->time->GetRealTime(), 600); // the pause took no real time
  EXPECT_EQ(m_->physics->GetStepTarget(), 600);
  ASSERT_TRUE(WaitForSimTime(600));
  host_->RunFor(500);
  EXPECT_EQ(m_->time->GetSimTime(), 1100);
  EXPECT_EQ(Count(consoleLines, "Lag detected - pausing to catch up\n"), 1);
}

TEST_F(AsyncTest, APhysicsErrorTakesTheResetPathOnceOnEitherThread) {
  for (const char *settings : {"physics.async=1\n", ""}) {
    SCOPED_TRACE(settings);
    StartWith(settings);
    node_->errorAt = 50;
    m_->physics->Start(); // the frame's steps don't need it
    host_->RunFor(100);
    EXPECT_EQ(infoTexts, std::vector<std::string>{"Physics error occurred - resetting"});
    EXPECT_FALSE(m_->physics->GetFlags() & RPhysics::PHYSICS_ERROR);
    host_->RunFor(300);
    EXPECT_EQ(infoTexts.size(), 1u);
    EXPECT_EQ(m_->time->GetSimTime(), 400);
    node_->Release();
    m_->physics->Stop();
    node_.reset();
    host_->DeleteManager();
  }
}

} // namespace
