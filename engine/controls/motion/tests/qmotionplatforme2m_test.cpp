// The E2M driver against a scripted platform on 127.0.0.1: the send layouts
// of each protocol, the send throttle, the procedures on the manual clock
// (a 50 s wait runs in milliseconds), the error-report request, replies
// from elsewhere, and the safety flags from the interlock bits.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rfakeplatforms.h"
#include "engine/testing/rmotiontest.h"

#include "engine/controls/motion/qmotionplatforme2m.h"
#include "vendax/core/qcomm.h"

#include <gtest/gtest.h>

#include <functional>

using ctest::ControlsFile;
using mtest::Bytes;
using mtest::F32;
using mtest::I32;
using E2M = QMotionPlatformE2M;

namespace e2mtest {

using mtest::FakeE2M;

using mtest::SleepAndStepE2M;

// A driver loaded for the fake, with its pauses on the manual clock.
struct Rig {
  // The fake's receiver must have its port before the settings text is built. The text in more
  // comes last, after the common settings.
  explicit Rig(const std::string &more = "")
      : file("m.enable=1\nm.enable_motion=1\nm.enable_wheel=1\nm.lock_factor=1\nm.host=127.0.0."
             "1\nm.port=" +
             std::to_string(fake.rx.Port()) + "\nm.port_read=0\n" + more) {
    // The pause hook reaches the fake through this global, so one Rig at a time can be stepped;
    // the destructor clears it before the fake goes away.
    mtest::steppedE2M = &fake;
    driver.Load(file.info(), "m");
    // The driver's read port is known only after Load has opened the link, and the fake needs it
    // to answer.
    fake.replyPort = driver.GetReadPort();
    driver.SetComm(&lines);
    driver.SetAllowed(true);
  }
  ~Rig() { mtest::steppedE2M = nullptr; }
  RWaitsTo waits{&SleepAndStepE2M};
  mtest::ManualClock clock;
  // Members are built in this order: file uses the fake's port, so fake has to stand before it.
  FakeE2M fake;
  ControlsFile file;
  E2M driver;
  ctest::ConsoleCapture capture;
  // Lines the driver sends to its comm land in the same list as the console output, where Count
  // looks for them.
  QComm lines{[](const char *l) { ctest::ConsoleCapture::Lines().push_back(l); }};
};

// Counts lines, not occurrences: a line that holds the text twice adds one.
int Count(const std::string &part) {
  int n = 0;
  for (const std::string &l : ctest::ConsoleCapture::Lines())
    n += l.find(part) != std::string::npos;
  return n;
}

// Checks size and chosen offsets of each layout. All start with the packet type and sequence, so
// the payload begins at byte 8.
TEST(QMotionPlatformE2M, SendLayoutsByProtocol) {
  struct Case {
    int protocol;
    size_t size;
  };
  // Protocol 3 is unsupported, so its datagram is just the two leading ints, 8 bytes.
  const Case cases[] = {{0, 264}, {1, 76}, {2, 312}, {4, 352}, {3, 8}};
  for (const Case &c : cases) {
    Rig rig("m.protocol_out=" + std::to_string(c.protocol) + "\n");
    QMotionE2MCommand *cmd = rig.driver.GetCommand();
    cmd->controlCommand = E2M::CMD_RUN;
    cmd->a[0] = 1, cmd->a[1] = 2, cmd->a[2] = 3;
    cmd->gravity[0] = 0.5f;
    cmd->speed = 12;
    cmd->lock = 900;
    cmd->fwdDamping = 0.75f;
    cmd->channelCmd = E2M::CL_RUN;
    // The throttle wants time to have passed, so the clock moves before each Update; otherwise
    // fewer than two datagrams would arrive.
    mtest::ManualClock::Advance(1);
    rig.driver.Update();
    mtest::ManualClock::Advance(1);
    rig.driver.Update();
    std::vector<Bytes> got = rig.fake.rx.ReadAll();
    ASSERT_EQ(got.size(), 2u) << c.protocol;
    const Bytes &b = got[1];
    EXPECT_EQ(b.size(), c.size) << "protocol " << c.protocol;
    EXPECT_EQ(I32(b, 0), 1001);
    EXPECT_EQ(I32(b, 4), I32(got[0], 4) + 1) << "the sequence counts";
    switch (c.protocol) {
      case 0:
      case 2:
      case 4:
        EXPECT_EQ(I32(b, 8), E2M::CMD_RUN);
        // The sum of a[0] and gravity[0]: 1 + 0.5.
        EXPECT_FLOAT_EQ(F32(b, 12), 1.5f) << "gravity added";
        EXPECT_FLOAT_EQ(F32(b, 48), 12.0f);
        EXPECT_EQ(I32(b, 220), E2M::CL_RUN);
        EXPECT_FLOAT_EQ(F32(b, 240), 0.75f);
        if (c.protocol == 0) break;
        // The lock of 900 degrees is sent as a range, half to each side.
        EXPECT_FLOAT_EQ(F32(b, 264), 450.0f);
        EXPECT_FLOAT_EQ(F32(b, 268), -450.0f);
        if (c.protocol == 4) {
          EXPECT_FLOAT_EQ(F32(b, 280), 1.0f) << "a without gravity";
        }
        break;
      case 1:
        EXPECT_EQ(I32(b, 8), E2M::CL_RUN);
        EXPECT_FLOAT_EQ(F32(b, 28), 0.75f);
        EXPECT_FLOAT_EQ(F32(b, 32), 3.1413612f);
        break;
      default:
        // Both updates print the message, hence two.
        EXPECT_EQ(Count("send protocol (3) not supported"), 2);
        break;
    }
  }
}

// The interval must be exceeded, not just reached: with 10 ms steps and a limit of 20, the update
// at 20 is held back and the one at 30 goes out. Counting restarts there, which gives 60 and 90.
TEST(QMotionPlatformE2M, ThrottleSendsOnlyAfterTheIntervalHasPassed) {
  Rig rig("m.throttler_duration=20\n");
  int sent = 0;
  for (int i = 0; i < 9; i++) {
    mtest::ManualClock::Advance(10);
    rig.driver.Update();
    sent += int(rig.fake.rx.ReadAll().size());
  }
  EXPECT_EQ(sent, 3); // at 30, 60 and 90 ms
}

// The test never steps the fake itself; it answers while the driver's procedures pause. Engage and
// Disengage each have to bring both the motion and the wheel to their wanted state.
TEST(QMotionPlatformE2M, ConnectThenEngageMotionAndWheel) {
  Rig rig("m.throttler_duration=20\n");
  rig.fake.Obliging();
  ASSERT_TRUE(rig.driver.Connect());
  EXPECT_TRUE(rig.driver.IsConnected());
  EXPECT_EQ(Count("MotionE2M responded. Assuming connected."), 1);
  EXPECT_TRUE(rig.driver.Engage());
  EXPECT_EQ(rig.driver.GetMotionState(), E2M::ENGAGED);
  EXPECT_EQ(rig.driver.GetWheelState(), E2M::WHEEL_RUNNING);
  EXPECT_EQ(Count("MotionE2M: engaged, all OK."), 1);
  EXPECT_EQ(Count("MotionE2M/W: wheel engaged ok."), 1);
  EXPECT_TRUE(rig.driver.Disengage());
  EXPECT_EQ(rig.driver.GetMotionState(), E2M::STOPPED);
  EXPECT_EQ(rig.driver.GetWheelState(), E2M::WHEEL_OFF);
}

// Without leave, Engage reports failure while Park reports success, and neither may send a
// command.
TEST(QMotionPlatformE2M, NothingIsSentWithoutLeaveToMove) {
  Rig rig;
  rig.fake.Obliging();
  rig.driver.SetAllowed(false);
  EXPECT_FALSE(rig.driver.Engage());
  EXPECT_TRUE(rig.driver.Park());
  // The fake has to read its socket first, or a command still waiting there would go unnoticed.
  rig.fake.Step();
  EXPECT_EQ(rig.fake.commands, 0);
}

TEST(QMotionPlatformE2M, AFailureAsksForOneErrorReport) {
  Rig rig;
  rig.fake.Obliging();
  // A copy, since the script is replaced on the next line and the new one still calls the old.
  auto obliging = rig.fake.script;
  rig.fake.script = [&](int cmd, int chn) {
    // Once failed, the fake ignores further commands; otherwise a later one could bring it out of
    // FAIL and end the run of Fail statuses.
    if (rig.fake.motion == E2M::FAIL) return; // stuck there
    obliging(cmd, chn);
    if (cmd == E2M::CMD_RUN) rig.fake.motion = E2M::FAIL;
  };
  EXPECT_FALSE(rig.driver.GotoEngage(false));
  EXPECT_EQ(rig.driver.GetMotionState(), E2M::FAIL);
  // Many Fail statuses come in; one request goes out.
  for (int i = 0; i < 5; i++) {
    mtest::ManualClock::Advance(1);
    rig.driver.Update();
    rig.fake.Step();
    rig.driver.Receive();
  }
  // One more step lets the fake take in anything the last Receive sent, so a second request would
  // be counted.
  rig.fake.Step();
  EXPECT_EQ(rig.fake.reportRequests, 1);
  EXPECT_EQ(Count("E2M: motion fail; request error report"), 1);
  EXPECT_EQ(rig.driver.GetSafetyFlags() & 0x10, 0x10);
}

// The platform goes quiet after a good engage. Stop must give up by itself and set FAIL, though no
// status said so, after between 5 and 6 seconds of manual clock time.
TEST(QMotionPlatformE2M, AStopWithoutAnswersTimesOutAsAFailure) {
  Rig rig;
  rig.fake.Obliging();
  ASSERT_TRUE(rig.driver.Engage());
  rig.fake.silent = true;
  const uint32_t before = mtest::ManualClock::Tick();
  EXPECT_FALSE(rig.driver.Stop());
  EXPECT_EQ(Count("MotionE2M: no response, assuming Fail mode"), 1);
  EXPECT_EQ(rig.driver.GetMotionState(), E2M::FAIL);
  const uint32_t waited = mtest::ManualClock::Tick() - before;
  EXPECT_GT(waited, 5000u);
  EXPECT_LT(waited, 6000u);
}

// The same status bytes come first from a stranger's port, then from the fake's, so the sender is
// the only thing that can decide.
TEST(QMotionPlatformE2M, RepliesFromAnotherPortAreDropped) {
  Rig rig;
  mtest::Receiver stranger;
  FakeE2M copy;
  copy.motion = E2M::ENGAGED;
  stranger.SendTo(rig.driver.GetReadPort(), copy.Status());
  EXPECT_FALSE(rig.driver.Receive());
  EXPECT_EQ(rig.driver.GetMotionState(), E2M::UNKNOWN);
  EXPECT_EQ(rig.driver.GetDroppedCount(), 1);
  rig.fake.rx.SendTo(rig.driver.GetReadPort(), copy.Status());
  EXPECT_TRUE(rig.driver.Receive());
  EXPECT_EQ(rig.driver.GetMotionState(), E2M::ENGAGED);
}

// A stranger's flood and the platform's behind it, all waiting before the
// first read: each call reads its share of datagrams at most, the
// stranger's counted in, and the platform's lines come whole and in order
// over the next calls.
TEST(QMotionPlatformE2M, AFloodIsReadAShareACall) {
  Rig rig;
  mtest::Receiver stranger;
  constexpr int STRANGERS = 30, LINES = 100; // fewer than the socket holds
  for (int i = 0; i < STRANGERS; i++) stranger.SendTo(rig.driver.GetReadPort(), Bytes{1, 2, 3, 4});
  for (int i = 0; i < LINES; i++) {
    mtest::Writer w;
    w.Int(E2M::PKT_LOG);
    for (char c : "line " + std::to_string(i)) w.Byte(uint8_t(c));
    rig.fake.rx.SendTo(rig.driver.GetReadPort(), w.bytes);
  }
  std::vector<int> perCall;
  for (int call = 0; call < 5; call++) {
    const size_t before = ctest::ConsoleCapture::Lines().size();
    rig.driver.Receive();
    perCall.push_back(int(ctest::ConsoleCapture::Lines().size() - before));
  }
  const int share = QMotionLink::MAX_READS;
  // 130 datagrams wait, the 30 strangers in front. With a share of 64 the calls would print 34, 64
  // and 2 lines. The formula holds for shares from 44 to 65; outside that range the expected
  // counts must be worked out again.
  EXPECT_EQ(perCall,
            (std::vector<int>{share - STRANGERS, share, LINES + STRANGERS - 2 * share, 0, 0}));
  EXPECT_EQ(rig.driver.GetDroppedCount(), STRANGERS);
  const auto &lines = ctest::ConsoleCapture::Lines();
  ASSERT_EQ(lines.size(), size_t(LINES));
  for (int i = 0; i < LINES; i++)
    EXPECT_EQ(lines[size_t(i)], "E2M log: line " + std::to_string(i)) << i;
}

// The text holds format specifiers and has no terminating zero, so it must be printed as data and
// end with the datagram. A stopped packet needs no more than its type word to set STOPPED.
TEST(QMotionPlatformE2M, StatusTextsAreBoundedAndNeverFormats) {
  Rig rig;
  mtest::Writer w;
  w.Int(E2M::PKT_ERROR);
  for (char c : std::string("%s%s%n no terminator")) w.Byte(uint8_t(c));
  rig.driver.ReadDatagram(w.bytes.data(), int(w.bytes.size()));
  EXPECT_EQ(Count("E2M error: %s%s%n no terminator"), 1);
  mtest::Writer stopped;
  stopped.Int(E2M::PKT_STOPPED);
  rig.driver.ReadDatagram(stopped.bytes.data(), int(stopped.bytes.size()));
  EXPECT_EQ(rig.driver.GetMotionState(), E2M::STOPPED);
}

TEST(QMotionPlatformE2M, SafetyFlagsFromTheInterlockBits) {
  struct Case {
    int interlocks, motion, flags;
  };
  // The case 0x3 sets two interlock bits and expects both flags; the last two show that FAIL alone
  // gives 0x10 and that a clean status gives nothing.
  const Case cases[] = {
      {0x100, E2M::ENGAGED, 0x40},  {0x3, E2M::ENGAGED, 0x2000 | 0x8000},
      {0x4, E2M::ENGAGED, 0x10000}, {0x40, E2M::ENGAGED, 0x80},
      {0x80, E2M::ENGAGED, 0x1000}, {0x20, E2M::ENGAGED, 0x20000},
      {0, E2M::FAIL, 0x10},         {0, E2M::ENGAGED, 0},
  };
  for (const Case &c : cases) {
    Rig rig;
    rig.fake.interlocks = c.interlocks;
    rig.fake.motion = c.motion;
    Bytes s = rig.fake.Status();
    rig.driver.ReadDatagram(s.data(), int(s.size()));
    EXPECT_EQ(rig.driver.GetSafetyFlags(), c.flags) << std::hex << c.interlocks;
  }
  Rig cut;
  Bytes s = cut.fake.Status();
  // Four bytes short, so the last value of the status is missing and the rest must not be taken
  // over.
  cut.driver.ReadDatagram(s.data(), int(s.size()) - 4);
  EXPECT_EQ(cut.driver.GetMotionState(), E2M::UNKNOWN) << "a cut datagram changes nothing";
}

} // namespace e2mtest
