/*
 * Covers the counting, the time limits and the cross-thread wake-up of QSema, then the scaling of
 * coordinates by QScreenScale. The semaphore tests follow the count through signals and waits; the
 * scale tests change the current screen size and check the factors and the rounding to int.
 */
#include "vendax/core/qscreenscale.h"
#include "vendax/core/qsema.h"

#include "support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

long msSince(Clock::time_point t) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

TEST(QSema, PollSignalAndMaximum) {
  QSema s(1, 0);
  // Here -1 polls and 0 waits without a limit, whereas QMutex::Lock(0) only tries.
  EXPECT_FALSE(s.Wait(-1));
  EXPECT_EQ(s.GetCount(), 0);
  s.Signal();
  EXPECT_EQ(s.GetCount(), 1);
  EXPECT_TRUE(s.Wait(-1));
  EXPECT_EQ(s.GetCount(), 0);
  EXPECT_FALSE(s.Wait(-1));

  // Maximum 2, starting at 1: the first signal brings the count to 2 and the second has no room.
  QSema two(2, 1);
  two.Signal();
  two.Signal(); // beyond the maximum: dropped
  EXPECT_EQ(two.GetCount(), 2);
  EXPECT_TRUE(two.Wait(-1));
  EXPECT_TRUE(two.Wait(-1));
  EXPECT_FALSE(two.Wait(-1));
  EXPECT_EQ(two.GetCount(), 0);
}

TEST(QSema, TimedWaitRunsOutAndFailsWithFalse) {
  QSema s(1, 0);
  auto t = Clock::now();
  EXPECT_FALSE(s.Wait(150));
  long ms = msSince(t);
  EXPECT_GE(ms, 140);
  EXPECT_LT(ms, 5000);
  EXPECT_EQ(s.GetCount(), 0) << "a failed wait takes nothing";
}

TEST(QSema, WaitWakesOnSignalFromAnotherThread) {
  QSema s(5, 0);
  std::thread signaller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.Signal();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    s.Signal();
  });
  auto t = Clock::now();
  // The signals come about 50 ms apart, so both waits normally block first and are woken by the
  // other thread.
  EXPECT_TRUE(s.Wait(0)); // no limit
  EXPECT_TRUE(s.Wait(60000));
  EXPECT_LT(msSince(t), 10000) << "woken, not timed out";
  signaller.join();
  EXPECT_FALSE(s.Wait(-1));
}

TEST(QSema, PIsNotAvailable) {
  vtest::MessageCapture cap;
  QSema s(1, 1);
  EXPECT_EQ(s.p(), -1);
  EXPECT_EQ(cap.all(), "QSema::p() NYI on WIN32/Linux/Apple\n");
}

TEST(QScreenScale, Table) {
  QScreenScale s(800, 600);
  // The current size starts equal to the base size, so the factors are 1 until SetCurrent.
  EXPECT_FLOAT_EQ(s.ScaleX(10), 10);
  EXPECT_EQ(s.word, 1);
  s.SetCurrent(1600, 1200, 1);
  EXPECT_FLOAT_EQ(s.ScaleX(10), 20);
  EXPECT_FLOAT_EQ(s.ScaleY(10), 20);
  int r[4] = {10, 10, 100, 50};
  s.ScaleRect(r);
  EXPECT_EQ(r[0], 20);
  EXPECT_EQ(r[1], 20);
  EXPECT_EQ(r[2], 200);
  EXPECT_EQ(r[3], 100);

  // A wider screen: x and width follow the x factor, y and height the y factor.
  s.SetCurrent(1200, 300, 7);
  EXPECT_EQ(s.word, 7);
  EXPECT_FLOAT_EQ(s.xScale, 1.5f);
  EXPECT_FLOAT_EQ(s.yScale, 0.5f);
  // 11 * 1.5 = 16.5 gives 16, 590 * 0.5 = 295, 3 * 1.5 = 4.5 gives 4, and -5 * 0.5 = -2.5 gives
  // -2.
  int q[4] = {11, 590, 3, -5};
  s.ScaleRect(q);
  EXPECT_EQ(q[0], 16);
  EXPECT_EQ(q[1], 295);
  EXPECT_EQ(q[2], 4);
  EXPECT_EQ(q[3], -2) << "truncated toward zero";
  int a = 3, b = -3;
  // Both values take the x factor: 3 * 1.5 = 4.5 gives 4 and -3 * 1.5 = -4.5 gives -4. The y
  // factor would turn -3 into -1.
  s.ScalePair(a, b);
  EXPECT_EQ(a, 4);
  EXPECT_EQ(b, -4);
  EXPECT_FLOAT_EQ(s.ScaleY(10), 5);
}

} // namespace
