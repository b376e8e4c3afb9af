// The one random source: a seed gives the same sequence again, in this
// process and in another; values stay in 0 .. 0x7fffffff.
#include "vendax/core/qrandom.h"

#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<int> Draw(uint64_t seed, int n) {
  QRandomSeed(seed);
  std::vector<int> v;
  for (int i = 0; i < n; i++) v.push_back(QRandom());
  return v;
}

uint64_t Hash(const std::vector<int> &v) {
  uint64_t h = 1469598103934665603ULL;
  for (int x : v) h = (h ^ uint64_t(uint32_t(x))) * 1099511628211ULL;
  return h;
}

TEST(QRandom, ASeedRepeatsItsSequence) {
  std::vector<int> a = Draw(42, 1000), b = Draw(42, 1000), c = Draw(43, 1000);
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  std::set<int> distinct(a.begin(), a.end());
  EXPECT_GT(distinct.size(), 990u);
  for (int x : c) {
    EXPECT_GE(x, 0);
    EXPECT_LE(x, 0x7fffffff);
  }
  QRandomSeed(7);
  EXPECT_EQ(QRandomGetState(), 7u);
}

// Draws in a step come from the step's own sequence: the same in the step
// whatever the rest of the program drew in between, and on any thread.
TEST(QRandom, StepDrawsRepeatWhateverIsDrawnBesideThem) {
  auto steps = [](int drawsBetween, bool onAThread) {
    QRandomSeed(99);
    std::vector<int> seen;
    for (int step = 0; step < 50; step++) {
      for (int i = 0; i < drawsBetween; i++) QRandom();
      auto run = [&] {
        QRandomStepDraws inStep;
        seen.push_back(QRandom());
        {
          QRandomStepDraws nested; // a step inside a step draws on
          seen.push_back(QRandom());
        }
        seen.push_back(QRandom());
      };
      if (onAThread)
        std::thread(run).join();
      else
        run();
    }
    return seen;
  };
  const std::vector<int> plain = steps(0, false);
  EXPECT_EQ(steps(7, false), plain);
  EXPECT_EQ(steps(3, true), plain);
  // Outside a step the program's sequence goes on as before.
  QRandomSeed(99);
  const int first = QRandom();
  QRandomSeed(99);
  {
    QRandomStepDraws inStep;
    QRandom();
  }
  EXPECT_EQ(QRandom(), first);
  EXPECT_NE(plain[0], first);
}

// Another process seeded alike draws the same: the sequence depends on the
// seed only, not on the process or the clock.
TEST(QRandom, AChildProcessDrawsTheSameForTheSameSeed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint64_t expected = Hash(Draw(1234, 500));
  EXPECT_EXIT(
      {
        QRandomSeedFromClock();
        fprintf(stderr, "hash %llu\n", (unsigned long long)Hash(Draw(1234, 500)));
        exit(0);
      },
      ::testing::ExitedWithCode(0), "hash " + std::to_string(expected));
}

TEST(QRandom, TheClockSeedsDiffer) {
  QRandomSeedFromClock();
  uint64_t first = QRandomGetState();
  usleep(1000);
  QRandomSeedFromClock();
  EXPECT_NE(QRandomGetState(), first);
}

} // namespace
