// The simulation clock on a manual millisecond clock: scale changes keep real
// time continuous, the state record, simulated time and the network clock.
#include "engine/core/rtime.h"
#include "engine/core/rscopedview.h"

#include "engine/core/tests/coretest.h"
#include "ulmo/qnet.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

namespace {

using coretest::CoreTest;

// The 300 ms pass before the stopwatch runs and so are not counted. Setting the scale it already
// has still starts it, and only the 40 ms after that show.
TEST_F(CoreTest, FreshClockIsStoppedAtZeroAndScaleOneStartsIt) {
  RTime t;
  Advance(300);
  EXPECT_EQ(t.GetSimTime(), 0);
  EXPECT_EQ(t.GetRealTime(), 0);
  EXPECT_FALSE(t.IsRunning());
  t.SetRealTimeScale(1.0f);
  EXPECT_TRUE(t.IsRunning());
  Advance(40);
  EXPECT_EQ(t.GetRealTime(), 40);
}

// At scale 2, 500 ms of stopwatch make 1000. Changing to 0.5 rewrites the stopwatch to 2000, so
// real time is still 1000, and another 1000 ms bring it to 3000 x 0.5 = 1500.
TEST_F(CoreTest, ScaleChangesKeepRealTimeContinuous) {
  RTime t;
  t.SetRealTimeScale(2.0f);
  Advance(500);
  EXPECT_EQ(t.GetRealTime(), 1000);
  t.SetRealTimeScale(0.5f);
  EXPECT_EQ(t.GetRealTime(), 1000);
  Advance(1000);
  EXPECT_EQ(t.GetRealTime(), 1500);
  // A stopped clock runs again after a change of scale.
  t.Stop();
  // These 100 ms fall while the stopwatch is stopped, so real time stays at 1500.
  Advance(100);
  EXPECT_EQ(t.GetRealTime(), 1500);
  t.SetRealTimeScale(1.0f);
  EXPECT_TRUE(t.IsRunning());
  EXPECT_EQ(t.GetRealTime(), 1500);
}

TEST_F(CoreTest, TinyScaleIsRefusedAndTheOldOneStays) {
  RTime t;
  t.SetRealTimeScale(2.0f);
  Advance(100);
  vtest::MessageCapture messages;
  t.SetRealTimeScale(0.000001f);
  // The message prints the scale with two decimals, so 0.000001 appears as 0.00.
  EXPECT_TRUE(messages.contains("RTime:SetRealTimeScale(0.00); scale too low"));
  EXPECT_FLOAT_EQ(t.GetRealTimeScale(), 2.0f);
  Advance(100);
  // The stopwatch ran on through the refused call: 200 ms x 2 = 400.
  EXPECT_EQ(t.GetRealTime(), 400);
}

TEST_F(CoreTest, OnlyOneMillisecondStepsExist) {
  RTime t;
  vtest::MessageCapture messages;
  t.SetSpan(1);
  EXPECT_EQ(messages.count(), 0u);
  t.SetSpan(0);
  EXPECT_TRUE(messages.contains(
      "RTime:SetSpan(); Velkor is compiled using VK_FIXED_1000HZ, can only use 1 ms/step"));
  EXPECT_EQ(t.GetSpan(), 1);
  EXPECT_FLOAT_EQ(t.GetSpanSeconds(), 0.001f);
}

// The network clock first runs by the tick and shows 40. Once AddSimTime sets it, it stands at the
// simulated time, so the later 250 ms don't move it.
TEST_F(CoreTest, AThousandStepsAddExactlyASecondAndStopTheNetworkClock) {
  ASSERT_TRUE(qnInit());
  QTimer *net = qnGetClock();
  ASSERT_TRUE(net && net->IsRunning());
  Advance(40);
  EXPECT_EQ(qnGetTime(), 40);
  RTime t;
  for (int i = 0; i < 1000; i++) t.AddSimTime(1);
  EXPECT_EQ(t.GetSimTime(), 1000);
  Advance(250);
  EXPECT_EQ(qnGetTime(), 1000);
  qnShutdown();
  // A new start of the network runs its own clock again.
  ASSERT_TRUE(qnInit());
  Advance(5);
  EXPECT_EQ(qnGetTime(), 5);
  // The network is global state that the fixture doesn't reset, so the test shuts it down itself.
  qnShutdown();
}

TEST_F(CoreTest, StateRecordIsEightLittleEndianBytesAndLoadsBack) {
  vtest::TempDir dir;
  std::string path = dir.file("time.sav");
  RTime t;
  // Each byte of the two values is different, so a wrong byte order or swapped fields would show
  // in the record.
  t.AddSimTime(0x01020304);
  t.SetLastFrameTime(0x0a0b0c0d);
  {
    QFile f(path.c_str(), QFile::WRITE);
    EXPECT_TRUE(t.SaveState(&f));
  }
  std::string bytes = vtest::ReadFileBytes(path);
  EXPECT_EQ(bytes, std::string("\x04\x03\x02\x01\x0d\x0c\x0b\x0a", RTime::STATE_BYTES));

  RTime loaded;
  // The clock runs before the load, so that the test can see LoadState stop it and start it again.
  loaded.SetRealTimeScale(1.0f);
  Advance(70);
  QFile f(path.c_str(), QFile::READ);
  EXPECT_TRUE(loaded.LoadState(&f));
  EXPECT_EQ(loaded.GetSimTime(), 0x01020304);
  EXPECT_EQ(loaded.GetLastFrameTime(), 0x0a0b0c0d);
  EXPECT_TRUE(loaded.IsRunning());
  EXPECT_EQ(loaded.GetRealTime(), 70); // scale 1: real time untouched
}

// time_output is left out of the file on purpose, to see the default of 10 beside the 20 that was
// read. The first mark counts from 0; the second covers only the 4 ms since the first.
TEST_F(CoreTest, MarksAndResetAndSettings) {
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("v.ini"),
                        "controls\n{\n  time_input=20\n}\nai\n{\n  time_per_update=40\n}\n");
  QInfo info(dir.file("v.ini").c_str());
  RTime t(&info);
  EXPECT_EQ(t.GetControlInputPeriod(), 20);
  EXPECT_FLOAT_EQ(t.GetControlInputSeconds(), 0.02f);
  EXPECT_EQ(t.GetControlOutputPeriod(), 10);
  EXPECT_EQ(t.GetAIUpdateInterval(), 40);
  t.AddSimTime(16);
  EXPECT_FLOAT_EQ(t.MarkFrame(), 0.016f);
  t.AddSimTime(4);
  EXPECT_FLOAT_EQ(t.MarkFrame(), 0.004f);
  t.SetRealTimeScale(1.0f);
  Advance(10);
  t.Reset();
  EXPECT_FALSE(t.IsRunning());
  EXPECT_EQ(t.GetSimTime(), 0);
  EXPECT_EQ(t.GetRealTime(), 0);
}

// The watch starts at 100 and ignores the second Start at 150, so at 175 it shows 75. With the
// running flag cleared, the answer is stopTime - startTime, here 0 - 100.
TEST_F(CoreTest, SimStopwatchesCountSimulatedTime) {
  RTime t;
  // Without this the watch would read 0 as the present time at each call.
  RCTX->time = &t;
  RSimStopwatch never;
  EXPECT_EQ(never.Elapsed(), 0);
  RSimStopwatch w;
  t.AddSimTime(100);
  w.Start();
  t.AddSimTime(50);
  w.Start(); // keeps the first start
  t.AddSimTime(25);
  EXPECT_EQ(w.Elapsed(), 75);
  w.flags &= ~RSimStopwatch::RUNNING;
  EXPECT_EQ(w.Elapsed(), -100); // stop time stays at its construction value
}

TEST_F(CoreTest, ServerTimeFollowsTheNetworkOffset) {
  RTime t;
  t.AddSimTime(1000);
  EXPECT_EQ(t.GetServerTime(), 1000);
  class Offset300 : public RNoNetworkView {
  public:
    int ServerClockOffset() override { return 300; }
  } network;
  // The view is in place for the rest of the test only; server time is then 1000 - 300 = 700.
  RScopedView<RNetworkView> offset(&network);
  EXPECT_EQ(t.GetServerTime(), 700);
}

} // namespace
