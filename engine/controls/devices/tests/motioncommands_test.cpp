// The console's motion, controller and safety commands on the engine, with
// the E2M and FCS drivers talking to scripted platforms on 127.0.0.1: line
// -> what reached the platform or the controllers -> what the console said.
// The platforms' procedures pause on the host's manual clock, and the
// platforms answer in those pauses.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rfakeplatforms.h"

#include "engine/car/rcar.h"
#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/controls/motion/qmotionplatformfcs.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rjoystickcontroller.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/manager/rlevels.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rcommandoutput.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "vendax/app/qpmd.h"
#include "vendax/app/tests/joy_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using E2M = QMotionPlatformE2M;
using FCS = QMotionPlatformFCS;
using Lines = std::vector<std::string>;

// A UDP port free a moment ago.
int FreePort() {
  mtest::Receiver probe;
  return probe.Port();
}

mtest::FakeE2M *e2mPlatform = nullptr;
mtest::FakeFCS *fcsPlatform = nullptr;

// A procedure's pause: the clock moves and the platforms answer.
void PlatformPause(int ms) {
  RTestHost::Advance(ms);
  if (e2mPlatform) e2mPlatform->Step();
  if (fcsPlatform) fcsPlatform->Serve();
}

class MotionCommandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = std::make_unique<RTestHost>();
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
    host_->WriteSettings("console.maxline=30\n");
    ASSERT_TRUE(host_->Start());
    m_ = host_->GetManager();
    ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
    e2m_.Obliging();
    // The drivers' reply ports: taken from the system now, named in the
    // controls file, so that the platforms know them before the drivers exist.
    const int e2mReply = FreePort(), fcsReply = FreePort();
    e2m_.replyPort = e2mReply;
    fcs_.SetDriverPort(fcsReply);
    e2mPlatform = &e2m_;
    fcsPlatform = &fcs_;
    waits_.emplace(&PlatformPause);
    host_->WriteFile(
        "data/controls/motion.ini",
        RInfoText("controllers.motione2m.enable=1\ncontrollers.motione2m.enable_motion=1\n"
                  "controllers.motione2m.host=127.0.0.1\ncontrollers.motione2m.port_read=" +
                  std::to_string(e2mReply) +
                  "\n"
                  "controllers.motione2m.port=" +
                  std::to_string(e2m_.rx.Port()) +
                  "\ncontrollers.motionfcs.enable=1\ncontrollers.motionfcs.enable_motion=1\n"
                  "controllers.motionfcs.enable_wheel=0\ncontrollers.motionfcs.host=127.0.0.1\n"
                  "controllers.motionfcs.port_read=" +
                  std::to_string(fcsReply) +
                  "\ncontrollers.motionfcs.protocol_in=4\n"
                  "controllers.motionfcs.protocol_out=4\ncontrollers.motionfcs.port=" +
                  std::to_string(fcs_.Port()) + "\n"));
  }
  void TearDown() override {
    waits_.reset();
    e2mPlatform = nullptr;
    fcsPlatform = nullptr;
    host_.reset();
  }
  E2M *E2MDriver() const {
    RMotionE2MController *c = vkFindMotionE2MController(m_->controllerEngine);
    return c ? c->GetDriver() : nullptr;
  }
  FCS *FCSDriver() const {
    RMotionFCSController *c = vkFindMotionFCSController(m_->controllerEngine);
    return c ? c->GetDriver() : nullptr;
  }

  mtest::FakeE2M e2m_;
  mtest::FakeFCS fcs_{4, mtest::FakeFCS::WORKING};
  std::unique_ptr<RTestHost> host_;
  RManager *m_ = nullptr;
  std::optional<RWaitsTo> waits_; // over the manager's controls' host
};

TEST_F(MotionCommandsTest, WithoutPlatformsTheCommandsSaySoOrDoNothing) {
  ASSERT_EQ(E2MDriver(), nullptr);
  struct Case {
    const char *line;
    Lines said;
  } cases[] = {
      {"show motion_state", {"No motion controllers found (FCS/E2M).\n", "#motion_state -2"}},
      {"motion seatingmode 2", {"** motion seatingmode: no E2M motion detected\n"}},
      {"motion doorsopen 1", {}},
      {"motion parkmode 1", {}},
      {"motion tuningset 3", {}},
      {"motion park", {"Attempting motion park...\n"}},
      {"recover motion", {"Attempting motion recover...\n"}},
      {"motion heave 0.05 1.5", {}},
      {"motion on", {}},
      {"motion off", {}},
      {"fcswheel on", {}},
      {"fcswheel off", {}},
      {"pmd on", {}}, // no board
      {"pmd off", {}},
      {"calibrate pmda0", {"No PMD detected for calibration.\n"}},
      {"motion onx", {RNotUnderstood("motion onx")}},
  };
  for (const Case &c : cases) {
    RProblems problems;
    EXPECT_EQ(RCommandOutput(c.line), c.said) << c.line;
  }
  EXPECT_EQ(e2m_.commands, 0);
  EXPECT_TRUE(fcs_.wire.empty());
}

TEST_F(MotionCommandsTest, PlatformsAreSwitchedModedRecoveredAndParked) {
  Lines said = RCommandOutput("controls nosuch");
  EXPECT_EQ(said, (Lines{"Switching controls to 'nosuch'\n", "Control switch FAILED\n"}));
  // The engine before the switch has no platforms: finding them after it
  // shows the switch made a new one (its address may be the old one's).
  ASSERT_EQ(E2MDriver(), nullptr);
  ASSERT_EQ(FCSDriver(), nullptr);
  said = RCommandOutput("controls motion");
  EXPECT_EQ(said.front(), "Switching controls to 'motion'\n");
  EXPECT_FALSE(RSaid(said, "Control switch FAILED"));
  ASSERT_NE(E2MDriver(), nullptr);
  ASSERT_NE(FCSDriver(), nullptr);
  EXPECT_TRUE(E2MDriver()->IsConnected());
  EXPECT_TRUE(FCSDriver()->GetFlags() & FCS::CONNECTED);
  // The main settings name the file the next start loads.
  EXPECT_STREQ(m_->info->GetStringTemp("ini.controls", ""), "motion.ini");

  RCar *car = new RCar("coupe", 0);
  ASSERT_TRUE(car->Load());
  ASSERT_TRUE(m_->scene->AddCar(car));
  car->level = 1;
  struct Case {
    const char *line;
    Lines said;
    int seating, doors, park, tuning; // the E2M platform's afterwards
  } cases[] = {
      {"motion seatingmode 3", {}, 3, 1, 1, 0},
      {"motion doorsopen 0", {}, 3, 0, 1, 0},
      {"motion parkmode 2", {}, 3, 0, 2, 0},
      {"motion tuningset 4", {"Setting motion tuningset to 4.\n"}, 3, 0, 2, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(RCommandOutput(c.line), c.said);
    EXPECT_EQ(E2MDriver()->GetSeatingMode(), c.seating);
    EXPECT_EQ(E2MDriver()->GetDoorsMode(), c.doors);
    EXPECT_EQ(E2MDriver()->GetParkMode(), c.park);
    EXPECT_EQ(E2MDriver()->GetTuningSet(), c.tuning);
  }
  // The car's level (level 1 is missing: the first one) takes the set too.
  EXPECT_EQ(m_->levels->Get(0)->tuningSet, 4);

  // Racing: nobody moves the platform from the console.
  m_->sessionState = 1;
  const int e2mBefore = e2m_.commands;
  const size_t fcsBefore = fcs_.wire.size();
  for (const char *what : {"recover", "park"}) {
    RProblems problems;
    const std::string line = std::string(what) == "park" ? "motion park" : "recover motion";
    EXPECT_EQ(RCommandOutput(line),
              Lines{"** Can only " + std::string(what) + " motion while in menu!\n"});
    EXPECT_TRUE(problems.contains("Can only " + std::string(what) + " motion while in menu!"))
        << problems.all();
  }
  EXPECT_EQ(e2m_.commands, e2mBefore);
  EXPECT_EQ(fcs_.wire.size(), fcsBefore);

  // In the menu: the FCS platform reset and brought to its hold, the E2M
  // platform stopped and settled.
  m_->sessionState = 0;
  fcs_.wire.clear();
  said = RCommandOutput("recover motion");
  EXPECT_EQ(said[0], "Attempting motion recover...\n");
  EXPECT_TRUE(RSaid(said, "Recovering motion (FCS).\n"));
  EXPECT_TRUE(RSaid(said, "Recovering motion (E2M).\n"));
  EXPECT_TRUE(RSaid(said, "Recover motion succesful"));
  const std::vector<int> recovered = {FCS::CMD_RESET, FCS::CMD_RELEASE_HOLD, FCS::CMD_DISENGAGE,
                                      FCS::CMD_END_OF_TRAINING};
  EXPECT_EQ(fcs_.wire, recovered);
  EXPECT_EQ(FCSDriver()->GetMotionState(), FCS::END_OF_TRAINING_HOLD);
  EXPECT_EQ(E2MDriver()->GetMotionState(), E2M::STOPPED);

  // Each platform's state on its own channel.
  said = RCommandOutput("show motion_state");
  EXPECT_TRUE(RSaid(said, "#motion_state " + std::to_string(FCS::END_OF_TRAINING_HOLD)));
  EXPECT_TRUE(RSaid(said, "#motion_state " + std::to_string(E2M::STOPPED)));
  EXPECT_FALSE(RSaid(said, "No motion controllers"));

  // The heave test: the format first, then engaged and moving, then ended.
  {
    RProblems problems;
    EXPECT_EQ(RCommandOutput("motion heave 0.05"),
              Lines{"Format is wrong, should be 'test motion <float> <float>'\n"});
    EXPECT_TRUE(problems.contains("Format is wrong, should be 'test motion <float> <float>'"));
  }
  EXPECT_FALSE(E2MDriver()->IsHeaveTest());
  RCommandOutput("motion heave 0.05 1.5");
  EXPECT_TRUE(E2MDriver()->IsHeaveTest());
  EXPECT_EQ(E2MDriver()->GetMotionState(), E2M::ENGAGED);
  RCommandOutput("motion heave 0 0");
  EXPECT_FALSE(E2MDriver()->IsHeaveTest());

  // Parked: stopped, the seat empty, off, then parked.
  said = RCommandOutput("motion park");
  EXPECT_EQ(said[0], "Attempting motion park...\n");
  EXPECT_TRUE(RSaid(said, "Park succesful"));
  EXPECT_EQ(E2MDriver()->GetMotionState(), E2M::PARKED);

  // A person may sit on the platform: none of it comes from afar.
  for (const char *line :
       {"recover motion", "motion park", "motion seatingmode 1", "motion heave 0.1 1",
        "motion tuningset 1", "safety 0", "safety bad", "controls default", "ff damping 3",
        "pmd on", "motion on", "fcswheel off"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(RCommandOutput(line, true), Lines{RRemoteRefused(line)});
  }
  EXPECT_TRUE(RSaid(RCommandOutput("show motion_state", true), "#motion_state "));
}

TEST_F(MotionCommandsTest, SafetyBadMarksEveryCar) {
  RCar *cars[2];
  for (RCar *&car : cars) {
    car = new RCar("coupe", 0);
    ASSERT_TRUE(car->Load());
    ASSERT_TRUE(m_->scene->AddCar(car));
  }
  const Lines said = RCommandOutput("safety bad");
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said[0], "RScene:Safety bad.\n");
  for (RCar *car : cars) EXPECT_TRUE(car->raceFlags & RACEFLAG_CAR_PROBLEM);
}

TEST_F(MotionCommandsTest, TheBoardIsSwitchedOnlyWhenItCanRead) {
  QInfo settings(host_->Path("pmd.ini").c_str());
  QPMD board(&settings, "pmd"); // disabled, never opened: no maker's library
  m_->board = &board;
  EXPECT_EQ(RCommandOutput("pmd on"),
            Lines{"** PMD can't be enabled: the board was never opened\n"});
  EXPECT_FALSE(board.IsEnabled());
  EXPECT_EQ(RCommandOutput("pmd off"), Lines{"PMD disabled\n"});
  EXPECT_FALSE(board.IsEnabled());
  m_->board = nullptr;
}

TEST_F(MotionCommandsTest, ForceFeedbackLevelsReachOnlyTheGameControllersThatGiveIt) {
  jtest::ForceDeviceScope scope(jtest::WHEEL_EFFECTS);
  jtest::VirtualStick wheel("Wheel"), pad("Pad");
  host_->WriteFile(
      "data/controls/sticks.ini",
      RInfoText(
          "controllers.wheeljoystick.index=" + std::to_string(wheel.Index()) +
          "\ncontrollers.wheeljoystick.force_feedback=1\ncontrollers.wheeljoystick.friction=10\n"
          "controllers.wheeljoystick.stick_friction=20\ncontrollers.wheeljoystick.damping=30\n"
          "controllers.wheeljoystick.inertia=40\n"
          "controllers.padjoystick.index=" +
          std::to_string(pad.Index()) +
          "\ncontrollers.padjoystick.friction=10\ncontrollers.padjoystick.stick_friction=20\n"
          "controllers.padjoystick.damping=30\ncontrollers.padjoystick.inertia=40\n"));
  const Lines said = RCommandOutput("controls sticks.ini");
  EXPECT_FALSE(RSaid(said, "Control switch FAILED"));
  auto *w =
      static_cast<RJoystickController *>(m_->controllerEngine->FindController("wheeljoystick"));
  auto *p = static_cast<RJoystickController *>(m_->controllerEngine->FindController("padjoystick"));
  ASSERT_NE(w, nullptr);
  ASSERT_NE(p, nullptr);
  const int padLevels[4] = {p->GetFriction(), p->GetStickFriction(), p->GetDamping(),
                            p->GetInertia()};
  struct Case {
    const char *line;
    int friction, stickFriction, damping, inertia; // the wheel's afterwards
  } cases[] = {
      {"ff damping 2.9", 10, 20, 2, 40}, // truncated
      {"ff friction 7", 7, 20, 2, 40},
      {"ff stickfriction 55.5", 7, 55, 2, 40},
      {"ff inertia -3.7", 7, 55, 2, -3},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_TRUE(RCommandOutput(c.line).empty());
    EXPECT_EQ(w->GetFriction(), c.friction);
    EXPECT_EQ(w->GetStickFriction(), c.stickFriction);
    EXPECT_EQ(w->GetDamping(), c.damping);
    EXPECT_EQ(w->GetInertia(), c.inertia);
    // Without force feedback: untouched.
    const int now[4] = {p->GetFriction(), p->GetStickFriction(), p->GetDamping(), p->GetInertia()};
    EXPECT_TRUE(std::equal(now, now + 4, padLevels));
  }
  // Switched off, the wheel is left alone too.
  w->Disable();
  RCommandOutput("ff damping 9");
  EXPECT_EQ(w->GetDamping(), 2);
}

} // namespace
