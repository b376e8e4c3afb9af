// The profiler on the manual clock: what each booking adds, the new period,
// and the fatal paths of a stack that overflows or underflows (each in a
// child process).
#include "engine/scripting/rprofile.h"

#include "engine/scripting/tests/scriptingtest.h"

namespace {

using stest::ScriptingTest;

// Each Push, Pop or Update books the time since the last booking to the section current until
// then. The first 30 ms therefore go to OTHER when NETWORK is pushed, and the pop books 20 to
// NETWORK: 60 and 40 percent of 50.
TEST_F(ScriptingTest, PushAndPopBookTheTimeToTheSectionThatWasCurrent) {
  RProfile p;
  EXPECT_EQ(p.GetCurrent(), RProfile::OTHER);
  Advance(30);
  p.Push(RProfile::NETWORK);
  Advance(20);
  p.Pop();
  EXPECT_EQ(p.GetTime(RProfile::NETWORK), 20);
  EXPECT_EQ(p.GetTime(RProfile::OTHER), 30);
  EXPECT_EQ(p.GetCurrent(), RProfile::OTHER);
  EXPECT_FLOAT_EQ(p.GetPercentage(RProfile::NETWORK), 40);
  EXPECT_FLOAT_EQ(p.GetPercentage(RProfile::OTHER), 60);

  // Nested brackets, then SetSection without the stack.
  p.Push(RProfile::PHYSICS);
  Advance(10);
  p.Push(RProfile::AI);
  Advance(5);
  p.Pop();
  Advance(5);
  // PHYSICS gets 10 ms before the inner bracket and 5 after it, 15 in all; the 5 ms of AI are not
  // counted in it.
  p.Pop();
  p.SetSection(RProfile::GRAPHICS);
  Advance(50);
  // The running section is booked only up to the last call, so without this the 50 ms of GRAPHICS
  // would be absent. The period is then 50 + 20 + 50 = 120.
  p.Update();
  EXPECT_EQ(p.GetTime(RProfile::PHYSICS), 15);
  EXPECT_EQ(p.GetTime(RProfile::AI), 5);
  EXPECT_EQ(p.GetTime(RProfile::GRAPHICS), 50);
  EXPECT_EQ(p.GetPeriod(), 120);
  float sum = 0;
  for (int i = 0; i < RProfile::SECTIONS; i++) sum += p.GetPercentage(i);
  EXPECT_FLOAT_EQ(sum, 100);
}

TEST_F(ScriptingTest, ANewPeriodBeginsAfterASecondAndBooksNothing) {
  RProfile p;
  Advance(600);
  p.Update();
  EXPECT_EQ(p.GetTime(RProfile::OTHER), 600);
  Advance(401); // 1001 ms into the period
  // This push finds the period over, clears the table and drops the 401 ms not yet booked. AI
  // still becomes current and gets the next 25.
  p.Push(RProfile::AI);
  for (int i = 0; i < RProfile::SECTIONS; i++) {
    EXPECT_EQ(p.GetTime(i), 0) << i;
    EXPECT_EQ(p.GetPercentage(i), 0) << i;
  }
  Advance(25);
  p.Pop();
  EXPECT_EQ(p.GetTime(RProfile::AI), 25);
  EXPECT_FLOAT_EQ(p.GetPercentage(RProfile::AI), 100);
  p.Reset();
  EXPECT_EQ(p.GetPeriod(), 0);
  EXPECT_EQ(p.GetTime(RProfile::AI), 0);
}

TEST_F(ScriptingTest, ADisabledProfilerIgnoresBracketsEntirely) {
  vtest::MessageCapture messages;
  RProfile p;
  p.Disable();
  p.Pop(); // no underflow
  // More than the 20 the stack holds, so a push that was counted would have ended the program
  // here.
  for (int i = 0; i < 30; i++) p.Push(RProfile::AI);
  EXPECT_EQ(p.GetDepth(), 0);
  EXPECT_EQ(messages.count(), 0u);
  p.Enable();
  EXPECT_TRUE(p.IsEnabled());
}

TEST_F(ScriptingTest, ASectionOutsideTheTableIsRefused) {
  vtest::MessageCapture messages;
  RProfile p;
  Advance(10);
  p.Push(14);
  p.SetSection(-1);
  EXPECT_TRUE(messages.contains("RProfile:Push(14); no such section (0..13)"));
  EXPECT_TRUE(messages.contains("RProfile:SetSection(-1); no such section (0..13)"));
  // A refused push leaves the stack alone, so it must not be matched by a pop.
  EXPECT_EQ(p.GetDepth(), 0);
  EXPECT_EQ(p.GetCurrent(), RProfile::OTHER);
  EXPECT_EQ(p.GetTime(14), 0);
}

TEST_F(ScriptingTest, TwentyOnePushesEndTheProgram) {
  // In this style the child process runs the test again from its start up to the exit statement,
  // instead of going on from a fork.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RProfile p;
  for (int i = 0; i < RProfile::MAX_DEPTH; i++) p.Push(RProfile::AI);
  EXPECT_EQ(p.GetDepth(), 20);
  // The exit happens in the child; this process keeps its full stack. The text is a regular
  // expression, hence the escaped brackets.
  EXPECT_EXIT(p.Push(7), ::testing::ExitedWithCode(1), "RProfile:Push\\(7\\); stack overflow");
}

TEST_F(ScriptingTest, APopWithoutAPushEndsTheProgram) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  RProfile p;
  p.Push(RProfile::AI);
  // One matched pair first, so the stack is empty again through use and not merely new.
  p.Pop();
  EXPECT_EXIT(p.Pop(), ::testing::ExitedWithCode(1), "RProfile:Pop\\(\\); stack underflow");
}

} // namespace
