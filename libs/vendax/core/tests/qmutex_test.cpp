/*
 * Exercises QMutex with one thread and with two: timed locks, recursion, an unlock by a thread
 * that is not the owner, and a mutex whose owner thread has ended. Ownership goes with the thread,
 * so contention needs a second std::thread: Holder keeps the mutex until it is destroyed, while
 * LockFromOtherThread takes it briefly to see whether it is free. Time limits are loose on the
 * upper side, so a busy machine does not fail the tests.
 */
#include "vendax/core/qmutex.h"

#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// Holds the mutex on another thread until released.
class Holder {
public:
  // Returns once the thread has the mutex, so the caller can count on contention from its next
  // line on.
  explicit Holder(QMutex &m)
      : thread_([this, &m] {
          m.Lock(-1);
          locked_ = true;
          while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          m.Unlock();
        }) {
    while (!locked_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The flag has to be set before the join, or the join would wait forever. The mutex must outlive
  // the Holder, so tests declare it first.
  ~Holder() {
    release_ = true;
    thread_.join();
  }

private:
  // Members are initialised in declaration order, so the flags must stay above thread_, which uses
  // them as soon as it starts.
  std::atomic<bool> locked_{false}, release_{false};
  std::thread thread_;
};

// The owner's own thread would get the mutex again by recursion, so the probe runs on a fresh one.
// The join precedes the read of got, so a plain bool will do.
bool LockFromOtherThread(QMutex &m, int ms) {
  bool got = false;
  std::thread([&] {
    got = m.Lock(ms);
    if (got) m.Unlock();
  }).join();
  return got;
}

TEST(QMutex, TimedLockHeldElsewhereRunsOut) {
  QMutex m;
  Holder h(m);
  auto t = Clock::now();
  EXPECT_FALSE(m.Lock(200));
  long ms = msSince(t);
  // msSince drops fractions of a millisecond, and the margin also allows for a wait that ends
  // slightly early.
  EXPECT_GE(ms, 190);
  EXPECT_LT(ms, 5000);
  t = Clock::now();
  EXPECT_FALSE(m.Lock(0)) << "0 only tries";
  EXPECT_LT(msSince(t), 2000) << "no wait for the holder";
}

TEST(QMutex, LockWaitsForRelease) {
  QMutex m;
  std::thread holder;
  {
    // The thread's last use of this flag is the store that ends the loop below, so the flag may go
    // out of scope while the thread still sleeps.
    std::atomic<bool> locked{false};
    holder = std::thread([&] {
      m.Lock(-1);
      locked = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      m.Unlock();
    });
    while (!locked) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_TRUE(m.Lock(5000));
  EXPECT_TRUE(m.Unlock());
  holder.join();
  EXPECT_TRUE(m.Lock(-1));
  EXPECT_TRUE(m.Unlock());
}

TEST(QMutex, RecursionNeedsOneUnlockPerLock) {
  QMutex m;
  EXPECT_TRUE(m.Lock(-1));
  EXPECT_TRUE(m.Lock(100)) << "the owner locks again at once";
  EXPECT_TRUE(m.Unlock());
  EXPECT_FALSE(LockFromOtherThread(m, 50)) << "still held after one unlock";
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(LockFromOtherThread(m, 50));

  vtest::MessageCapture cap;
  EXPECT_FALSE(m.Unlock()) << "not owned any more";
  EXPECT_TRUE(cap.contains("QMutex:Unlock(); failed (error #"));
}

TEST(QMutex, UnlockByNonOwnerIsRefused) {
  QMutex m(true); // owned by this thread from the start
  vtest::MessageCapture cap;
  bool unlocked = true;
  std::thread([&] { unlocked = m.Unlock(); }).join();
  EXPECT_FALSE(unlocked);
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0].rfind("QMutex:Unlock(); failed (error #", 0), 0u);
  EXPECT_FALSE(LockFromOtherThread(m, 20)) << "still ours";
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(LockFromOtherThread(m, 20));
}

TEST(QMutex, AbandonedMutexIsAcquired) {
  QMutex m;
  std::thread([&] { EXPECT_TRUE(m.Lock(-1)); }).join(); // ends still holding it
  auto t = Clock::now();
  EXPECT_TRUE(m.Lock(60000));
  EXPECT_LT(msSince(t), 10000) << "taken at once, not after the time-out";
  EXPECT_TRUE(m.Lock(0)) << "recursive as usual afterwards";
  // Taking over the abandoned mutex counts as one lock and the Lock(0) as a second, hence two
  // unlocks before another thread gets in.
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(m.Unlock());
  EXPECT_TRUE(LockFromOtherThread(m, 50));
}

} // namespace
