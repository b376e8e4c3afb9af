// The FCS controller's lifecycle against a scripted platform on 127.0.0.1
// that moves through its states by the commands it receives, under a manual
// clock that the procedures' pauses move: connect, safe mode, engage, park
// (disengage) and disconnect, with the commands as they reach the wire in
// output protocols 4 and 10; a platform stuck in Fail, one that never
// answers, one that answers but does not acknowledge, and one that falls
// silent while parking.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rfakeplatforms.h"
#include "engine/testing/rmotiontest.h"

#include "engine/controls/motion/qmotionplatformfcs.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rmotioncontrollers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using ctest::ConsoleCapture;
using ctest::ControlsFile;
using mtest::BE32;
using mtest::Bytes;
using FCS = QMotionPlatformFCS;

namespace fcscontrollertest {

using FakePlatform = mtest::FakeFCS;

// Takes the FCS controller from connect to disconnect against a fake platform, with no second
// thread: the controller's waits are routed to PlatformPause, which moves the manual clock and
// gives the fake its turn to read and answer. This pointer is how that plain function finds the
// fake of the current Rig, which sets it when built and clears it when destroyed, so one Rig can
// be in use at a time. The tests then compare the driver's state, the console lines, the commands
// the fake received and the time the procedures took.
FakePlatform *platform = nullptr;
// The clock moves before the fake serves, so its answers fall at the end of the pause. Without a
// fake the pause still passes, so a waiting loop can reach its timeout.
void PlatformPause(int ms) {
  mtest::ManualClock::Advance(ms);
  if (platform) platform->Serve();
}

// The waits and the clock are declared first so that they are in place before the fake and the
// engine are built and outlast them both. The fake comes ahead of the file, whose text needs its
// port.
struct Rig {
  Rig(int protocol, FakePlatform::Mood mood, bool wheel)
      : fake(protocol, mood),
        file("controllers.motionfcs.enable=1\ncontrollers.motionfcs.enable_motion=1\n"
             "controllers.motionfcs.enable_wheel=" +
             std::string(wheel ? "1" : "0") +
             "\ncontrollers.motionfcs.host=127.0.0.1\ncontrollers.motionfcs.port=" +
             std::to_string(fake.Port()) +
             "\ncontrollers.motionfcs.port_read=0\ncontrollers.motionfcs.lock_factor=2\n"
             "controllers.motionfcs.protocol_in=" +
             std::to_string(protocol) +
             "\ncontrollers.motionfcs.protocol_out=" + std::to_string(protocol) + "\n") {
    // Set before loading, so that a wait during the load already reaches the fake.
    platform = &fake;
    engine.Load(file.info(), "controllers");
    ctrl = static_cast<RMotionFCSController *>(engine.FindController("motionfcs"));
    // The file gives port_read as 0, so the port to answer to is asked of the driver after
    // loading. A null controller is left for the test's own assertion to report.
    if (ctrl) fake.SetDriverPort(ctrl->GetDriver()->GetReadPort());
  }
  // This body runs before the members are destroyed, so a wait while the engine shuts down moves
  // the clock without calling the fake.
  ~Rig() { platform = nullptr; }
  // Milliseconds of the manual clock a call takes.
  template <class Call> uint32_t Timed(Call call) {
    // The unsigned difference stays right even if the tick wraps between the two readings.
    const uint32_t before = mtest::ManualClock::Tick();
    call();
    return mtest::ManualClock::Tick() - before;
  }
  RWaitsTo waits{&PlatformPause};
  mtest::ManualClock clock;
  ConsoleCapture console;
  FakePlatform fake;
  ControlsFile file;
  RControllerEngine engine;
  RMotionFCSController *ctrl = nullptr;
};

TEST(RMotionFCSController, LifecycleWithTheCommandsAsTheyReachTheWire) {
  struct Case {
    int protocol;
    bool wheel;
    std::vector<int> wire; // connect, reset, release hold, engage, end of training
  };
  const Case cases[] = {
      // Protocol 4 sends the commands as they are.
      {4,
       true,
       {FCS::CMD_NONE, FCS::CMD_RESET, FCS::CMD_RELEASE_HOLD, FCS::CMD_ENGAGE,
        FCS::CMD_END_OF_TRAINING}},
      // Protocol 10 converts them: none -> 0 (with a warning), reset -> 6,
      // release hold -> 2, engage -> 4, end of training -> 0.
      {10, false, {0, 6, 2, 4, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE("protocol " + std::to_string(c.protocol));
    // A new rig for each case starts with an empty wire record and console, which the exact counts
    // below rely on.
    Rig rig(c.protocol, FakePlatform::WORKING, c.wheel);
    ASSERT_NE(rig.ctrl, nullptr);
    FCS *driver = rig.ctrl->GetDriver();
    EXPECT_TRUE(rig.ctrl->Connect());
    EXPECT_TRUE(driver->IsAcknowledged());
    EXPECT_TRUE(rig.ctrl->AfterConnect()) << "safe mode";
    EXPECT_EQ(driver->GetMotionState(), FCS::END_OF_TRAINING_HOLD);
    uint32_t ms = rig.Timed([&] { EXPECT_TRUE(rig.ctrl->Engage()); });
    EXPECT_LE(ms, 10000u) << "a few rounds of the procedures' pauses";
    EXPECT_EQ(driver->GetMotionState(), FCS::ENGAGED);
    EXPECT_EQ(rig.console.Count("MotionFCS: engaged, all OK."), 1);
    EXPECT_EQ(rig.console.Count("MotionFCS/W: wheel engaged ok."), c.wheel ? 2 : 0)
        << "safe mode, then engaged";
    if (c.wheel) {
      rig.ctrl->Input();
      // The fake reports the wheel at 0.25 and the file sets lock_factor to 2, so the axis reads
      // 0.5.
      EXPECT_FLOAT_EQ(rig.ctrl->GetAxis(0), 2 * 0.25f) << "lock factor x the wheel's position";
    }
    EXPECT_TRUE(rig.ctrl->Disengage()) << "parked";
    EXPECT_EQ(driver->GetMotionState(), FCS::END_OF_TRAINING_HOLD);
    EXPECT_EQ(rig.console.Count("MotionFCS/W: device disengaged."), c.wheel ? 1 : 0);
    EXPECT_TRUE(rig.ctrl->Disconnect());
    EXPECT_FALSE(driver->GetFlags() & FCS::CONNECTED);
    // The whole list is compared, so a command that is missing, added or out of order fails the
    // case.
    EXPECT_EQ(rig.fake.wire, c.wire);
  }
}

TEST(RMotionFCSController, APlatformStuckInFailIsNotEngaged) {
  Rig rig(4, FakePlatform::STUCK_IN_FAIL, false);
  ASSERT_NE(rig.ctrl, nullptr);
  EXPECT_TRUE(rig.ctrl->Connect());
  const uint32_t ms = rig.Timed([&] { EXPECT_FALSE(rig.ctrl->Engage()); });
  EXPECT_EQ(rig.ctrl->GetDriver()->GetMotionState(), FCS::FAIL);
  EXPECT_EQ(
      rig.console.Count("RecoverMotion: more than 8 seconds of (non-)fail mode; reset failed"), 1);
  EXPECT_EQ(rig.console.Count(
                "MotionFCS: can't get out of Fail/NonFail/bad state (into EndOfTraining(Hold))"),
            1);
  EXPECT_EQ(rig.console.Count("MotionFCS: engaged, all OK."), 0);
  // The recovery has to use up its 8 seconds before it gives up; the upper bound leaves 4 more for
  // the steps around it.
  EXPECT_GE(ms, 8000u);
  EXPECT_LE(ms, 12000u);
  EXPECT_EQ(std::count(rig.fake.wire.begin(), rig.fake.wire.end(), FCS::CMD_ENGAGE), 0)
      << "never told to engage";
}

TEST(RMotionFCSController, AFailedConnectSendsNothingMore) {
  struct Case {
    FakePlatform::Mood mood;
    const char *line;
  };
  const Case cases[] = {
      {FakePlatform::MUTE, "Timeout in response from MotionFCS; check hardware/ip/port"},
      {FakePlatform::REFUSING, "No ACK received from MotionFCS; other host connected already?"},
  };
  // With a car present, the silence checked below can't be put down to there being nothing to take
  // cues from.
  mtest::CarRig car;
  ASSERT_TRUE(car.Ok());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    Rig rig(4, c.mood, false);
    ASSERT_NE(rig.ctrl, nullptr);
    const uint32_t ms = rig.Timed([&] { EXPECT_FALSE(rig.ctrl->Connect()); });
    EXPECT_LE(ms, 4000u);
    EXPECT_EQ(rig.console.Count(c.line), 1);
    EXPECT_FALSE(rig.ctrl->GetDriver()->IsEnabled());
    // Connecting has already sent packets, so the count is taken after it fails and must not grow
    // with the output.
    const int sent = rig.ctrl->GetDriver()->GetSendCount();
    rig.ctrl->Output();
    rig.fake.Serve();
    EXPECT_EQ(rig.ctrl->GetDriver()->GetSendCount(), sent)
        << "no cues to a platform that is not ours";
  }
}

TEST(RMotionFCSController, ParkingWithoutAnswersEndsInNonFail) {
  Rig rig(4, FakePlatform::GOES_SILENT_WHEN_PARKING, false);
  ASSERT_NE(rig.ctrl, nullptr);
  ASSERT_TRUE(rig.ctrl->Connect());
  ASSERT_TRUE(rig.ctrl->Engage());
  const uint32_t ms = rig.Timed([&] { EXPECT_FALSE(rig.ctrl->Disengage()); });
  EXPECT_EQ(rig.console.Count("MotionFCS: no response, assuming NonFail mode"), 1);
  // The platform reported no such state: the controller sets it itself once the answers stop, and
  // Disengage returns false.
  EXPECT_EQ(rig.ctrl->GetDriver()->GetMotionState(), FCS::NON_FAIL);
  // At least 5 seconds of manual time pass before the silence is taken for an answer, and the
  // whole call ends within 8.
  EXPECT_GE(ms, 5000u);
  EXPECT_LE(ms, 8000u);
}

} // namespace fcscontrollertest
