#include "vendax/core/qthread.h"

#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A body that reports its system id and runs until told to stop.
struct Body {
  std::atomic<int> tid{0};
  std::atomic<bool> stop{false}, done{false};
  static void Run(void *p) {
    Body *b = static_cast<Body *>(p);
    b->tid = int(gettid());
    while (!b->stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    b->done = true;
  }
  bool WaitStarted() {
    for (int i = 0; i < 5000 && !tid; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return tid != 0;
  }
  bool Finish() {
    stop = true;
    for (int i = 0; i < 5000 && !done; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done;
  }
};

std::string Format(const char *fmt, const void *p) {
  char buf[128];
  snprintf(buf, sizeof(buf), fmt, p);
  return buf;
}

TEST(QThread, CreateRunsTheBodyAndLogsIt) {
  vtest::MessageCapture cap;
  Body body;
  QThread t(&Body::Run, &body, "Physics");
  EXPECT_EQ(t.GetHandle(), 0);
  EXPECT_EQ(QFindThread(0), nullptr);
  t.Kill(); // nothing to kill yet
  EXPECT_EQ(cap.count(), 0u);

  ASSERT_TRUE(t.Create());
  ASSERT_TRUE(body.WaitStarted());
  EXPECT_NE(t.GetHandle(), 0);
  EXPECT_EQ(QFindThread(t.GetHandle()), &t);
  char line[128];
  snprintf(line, sizeof(line), "CreateThread (Physics): handle %d, threadID %d\n", t.GetHandle(),
           body.tid.load());
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], line);
  EXPECT_EQ(t.GetUserData(), &body);
  EXPECT_TRUE(body.Finish());

  // The name as the log shows it: 16-bit text is not printed, none is empty.
  qstring wide;
  wide = u"Physik";
  Body b2, b3;
  QThread t2(&Body::Run, &b2, wide), t3(&Body::Run, &b3, nullptr);
  cap.clear();
  ASSERT_TRUE(t2.Create());
  ASSERT_TRUE(t3.Create());
  ASSERT_TRUE(b2.WaitStarted() && b3.WaitStarted());
  ASSERT_EQ(cap.count(), 2u);
  EXPECT_EQ(cap.texts()[0].rfind("CreateThread (<unicodestr-nyi>): handle ", 0), 0u);
  EXPECT_EQ(cap.texts()[1].rfind("CreateThread (): handle ", 0), 0u);
  EXPECT_NE(t2.GetHandle(), t3.GetHandle());
  EXPECT_TRUE(b2.Finish() && b3.Finish());
}

TEST(QThread, TableHoldsFiftyLiveThreads) {
  std::vector<std::unique_ptr<QThread>> live;
  vtest::MessageCapture cap;
  for (int i = 0; i < 50; i++) live.push_back(std::make_unique<QThread>(&Body::Run, nullptr, "t"));
  EXPECT_EQ(cap.count(), 0u);

  Body body;
  auto extra = std::make_unique<QThread>(&Body::Run, &body, "extra");
  EXPECT_EQ(cap.all(), "AddThread(); out of thread space.\n");
  cap.clear();
  ASSERT_TRUE(extra->Create()) << "an unregistered thread still runs";
  EXPECT_TRUE(body.WaitStarted());
  EXPECT_EQ(QFindThread(extra->GetHandle()), nullptr);
  EXPECT_TRUE(body.Finish());
  cap.clear();
  // The address as text while the object lives: a freed pointer is not to be used.
  std::string removed = Format("RemoveThread(); can't find thread %p!\n", extra.get());
  extra.reset();
  EXPECT_EQ(cap.all(), removed);

  // A freed entry takes the next one.
  cap.clear();
  live.pop_back();
  live.push_back(std::make_unique<QThread>(&Body::Run, nullptr, "t"));
  EXPECT_EQ(cap.count(), 0u);
}

TEST(QThread, PriorityAndAffinity) {
  if (geteuid() != 0) GTEST_SKIP() << "raising a priority needs the right to";
  Body body;
  QThread t(&Body::Run, &body, "prio");
  EXPECT_EQ(t.SetPriority(1), 0) << "no thread yet";
  ASSERT_TRUE(t.Create());
  ASSERT_TRUE(body.WaitStarted());
  struct {
    int level, nice;
  } table[] = {{0, -20}, {1, -10}, {2, -5}, {3, 0}, {4, 5}, {5, 10}, {6, 19}, {7, 0}, {-1, 0}};
  for (auto &c : table) {
    EXPECT_NE(t.SetPriority(c.level), 0) << c.level;
    errno = 0;
    EXPECT_EQ(getpriority(PRIO_PROCESS, id_t(body.tid)), c.nice) << c.level;
  }

  cpu_set_t mine;
  ASSERT_EQ(sched_getaffinity(0, sizeof(mine), &mine), 0);
  int first = -1;
  for (int i = 0; i < 32 && first < 0; i++)
    if (CPU_ISSET(i, &mine)) first = i;
  ASSERT_GE(first, 0);
  int all = t.SetAffinityMask(1 << first);
  EXPECT_NE(all, 0);
  cpu_set_t set;
  ASSERT_EQ(sched_getaffinity(body.tid, sizeof(set), &set), 0);
  EXPECT_EQ(CPU_COUNT(&set), 1);
  EXPECT_TRUE(CPU_ISSET(first, &set));
  EXPECT_EQ(t.SetAffinityMask(0), 1 << first) << "the previous mask";
  ASSERT_EQ(sched_getaffinity(body.tid, sizeof(set), &set), 0);
  // Every processor of the machine: at least those the process was given
  // (it may have been given fewer, as under taskset).
  cpu_set_t both;
  CPU_AND(&both, &set, &mine);
  EXPECT_TRUE(CPU_EQUAL(&both, &mine)) << "0 allows every processor";
  EXPECT_TRUE(body.Finish());

  int prev = QSetThreadAffinityMask(1 << first);
  EXPECT_NE(prev, 0);
  EXPECT_EQ(QSetThreadAffinityMask(0), 1 << first);
  EXPECT_NE(QSetProcessAffinityMask(0), 0);
  // Back to the processors the process was given.
  sched_setaffinity(0, sizeof(mine), &mine);
}

TEST(QThread, WhatIsNotAvailableSaysSo) {
  vtest::MessageCapture cap;
  Body body;
  QThread t(&Body::Run, &body, "w");
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(cap.all(), "QThread:IsRunning() does not work; returns TRUE\n");
  ASSERT_TRUE(t.Create());
  ASSERT_TRUE(body.WaitStarted());
  cap.clear();
  EXPECT_TRUE(t.IsRunning());
  EXPECT_TRUE(cap.contains("** Error: QThread:IsRunning() NYI"));
  EXPECT_TRUE(body.Finish());

  cap.clear();
  EXPECT_FALSE(QProcessExists(0));
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_TRUE(QProcessExists(12345));
  EXPECT_TRUE(cap.contains("QProcessExists() nyi"));
  EXPECT_EQ(QGetProcessId(), int(getpid()));
  EXPECT_GE(QGetCpuId(), 0);
}

// A body that counts as fast as it can. A waiting one passes a point where
// it may be cancelled at every count; a busy one never does, until told
// to stop.
struct Spinner {
  explicit Spinner(bool waits = true) : waits(waits) {}
  const bool waits;
  std::atomic<bool> stop{false};
  std::atomic<long> count{0};
  std::atomic<int> tid{0};
  std::atomic<int> cleanedUp{0}; // the body's locals destroyed, by its end or a cancel
  static void Run(void *p) {
    Spinner *s = static_cast<Spinner *>(p);
    struct CleanUp {
      Spinner *s;
      ~CleanUp() { s->cleanedUp++; }
    } cleanUp{s};
    s->tid = int(gettid());
    while (!s->stop) {
      s->count.fetch_add(1, std::memory_order_relaxed);
      if (s->waits) pthread_testcancel();
    }
  }
  // True when the count moves within a generous time.
  bool Moves() {
    long from = count;
    for (int i = 0; i < 5000; i++) {
      if (count != from) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  bool StandsStill() {
    long from = count;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return count == from;
  }
};

// A test that fails half way must not leave its thread spinning on a
// spinner that is gone: stopped and joined however the test ends.
struct StopOnFailure {
  Spinner &spin;
  QThread &thread;
  ~StopOnFailure() {
    if (!::testing::Test::HasFailure()) return;
    spin.stop = true;
    while (thread.Resume() > 0) {}
    thread.Join(5000);
  }
};

bool TaskExists(int tid) {
  return access(("/proc/self/task/" + std::to_string(tid)).c_str(), F_OK) == 0;
}

// Whether a thread's task is gone within five seconds: the kernel wakes a
// join (and a kill, which joins) a moment before it lets go of the task.
bool TaskEnds(int tid) {
  for (int i = 0; i < 5000 && TaskExists(tid); i++)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return !TaskExists(tid);
}

TEST(QThread, SuspendResumeAndKillASpinningThread) {
  vtest::MessageCapture cap;
  Spinner spin;
  QThread t(&Spinner::Run, &spin, "spin");
  EXPECT_EQ(t.Suspend(), -1) << "not started";
  EXPECT_EQ(t.Resume(), -1);
  ASSERT_TRUE(t.Create());
  ASSERT_TRUE(spin.Moves());

  // Counted like the system's suspend count: the previous count each time.
  EXPECT_EQ(t.Suspend(), 0);
  EXPECT_TRUE(spin.StandsStill());
  EXPECT_EQ(t.Suspend(), 1);
  EXPECT_EQ(t.Resume(), 2);
  EXPECT_TRUE(spin.StandsStill()) << "still suspended once";
  EXPECT_EQ(t.Resume(), 1);
  EXPECT_TRUE(spin.Moves());
  EXPECT_EQ(t.Resume(), 0) << "not suspended";
  EXPECT_TRUE(spin.Moves());

  // Killed while running, then while suspended.
  cap.clear();
  t.Kill();
  EXPECT_EQ(cap.all(), "QThread:Kill handle " + std::to_string(t.GetHandle()) + "\n");
  EXPECT_TRUE(TaskEnds(spin.tid)) << "gone after Kill";
  EXPECT_TRUE(spin.StandsStill());

  Spinner spin2;
  QThread t2(&Spinner::Run, &spin2, "spin2");
  ASSERT_TRUE(t2.Create());
  ASSERT_TRUE(spin2.Moves());
  EXPECT_EQ(t2.Suspend(), 0);
  t2.Kill();
  EXPECT_TRUE(TaskEnds(spin2.tid));

  // An ended thread can't be suspended, resumed or killed again.
  cap.clear();
  EXPECT_EQ(t.Suspend(), -1);
  EXPECT_EQ(t.Resume(), -1);
  t.Kill();
  EXPECT_TRUE(
      cap.contains("TerminateThread() threadHandle " + std::to_string(t.GetHandle()) + " failed"))
      << cap.all();
}

// A suspended thread is let go and stops at its next wait, like a running
// one, with its clean-ups run. Cancelled where it stood still, it used to
// skip them now and then; the rounds give that a chance to show.
TEST(QThread, KillingASuspendedThreadRunsItsCleanUps) {
  vtest::MessageCapture cap;
  for (int round = 0; round < 20; round++) {
    Spinner spin;
    QThread t(&Spinner::Run, &spin, "parked");
    StopOnFailure stop{spin, t};
    ASSERT_TRUE(t.Create());
    ASSERT_TRUE(spin.Moves());
    ASSERT_EQ(t.Suspend(), 0);
    t.Kill();
    EXPECT_TRUE(TaskEnds(spin.tid));
    ASSERT_EQ(spin.cleanedUp, 1) << "round " << round;
  }
  EXPECT_FALSE(cap.contains("failed")) << cap.all();

  // Busy, it can't be stopped either way: it goes on, no longer suspended.
  Spinner busy(false);
  QThread t(&Spinner::Run, &busy, "busy");
  ASSERT_TRUE(t.Create());
  ASSERT_EQ(t.Suspend(), 0);
  t.Kill();
  EXPECT_TRUE(
      cap.contains("TerminateThread() threadHandle " + std::to_string(t.GetHandle()) + " failed"));
  EXPECT_TRUE(busy.Moves());
  busy.stop = true;
  EXPECT_TRUE(t.Join(5000));
  EXPECT_EQ(busy.cleanedUp, 1);
}

// Kill waits for the thread's next wait: a thread busy in its work is left
// alone, with the warning, and goes on.
TEST(QThread, KillNeverStopsAThreadInTheMiddleOfItsWork) {
  vtest::MessageCapture cap;
  Spinner busy(false);
  QThread t(&Spinner::Run, &busy, "busy");
  ASSERT_TRUE(t.Create());
  ASSERT_TRUE(busy.Moves());
  t.Kill();
  EXPECT_TRUE(
      cap.contains("TerminateThread() threadHandle " + std::to_string(t.GetHandle()) + " failed"))
      << cap.all();
  EXPECT_TRUE(busy.Moves());
  busy.stop = true;
  EXPECT_TRUE(t.Join(5000));
  EXPECT_TRUE(TaskEnds(busy.tid));
}

// The owner's way: a flag the body checks, then a join with a time-out.
TEST(QThread, JoinWaitsForTheBodyToEndUpToItsTime) {
  Body body;
  QThread t(&Body::Run, &body, "joined");
  EXPECT_TRUE(t.Join(10)) << "never started";
  ASSERT_TRUE(t.Create());
  ASSERT_TRUE(body.WaitStarted());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(t.Join(50));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  body.stop = true;
  EXPECT_TRUE(t.Join(5000));
  EXPECT_TRUE(body.done);
  EXPECT_TRUE(TaskEnds(body.tid));
  EXPECT_TRUE(t.Join(0)) << "joined once, it stays joined";
}

TEST(QThread, AThreadThatEndedByItselfCanNotBeSuspendedOrKilled) {
  Body body;
  QThread t(&Body::Run, &body, "short");
  ASSERT_TRUE(t.Create());
  ASSERT_TRUE(body.WaitStarted());
  ASSERT_TRUE(body.Finish());
  ASSERT_TRUE(TaskEnds(body.tid));
  vtest::MessageCapture cap;
  EXPECT_EQ(t.Suspend(), -1);
  t.Kill();
  EXPECT_TRUE(cap.contains("TerminateThread() threadHandle")) << cap.all();
}

TEST(QThreadDeathTest, ThreadExitEndsTheProcessWithZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(QThreadExit(new QThread(&Body::Run, nullptr, "x")), testing::ExitedWithCode(0), "");
  EXPECT_EXIT(QThreadExit(nullptr), testing::ExitedWithCode(0), "");
}

} // namespace
