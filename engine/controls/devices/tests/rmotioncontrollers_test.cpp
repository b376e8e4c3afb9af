// The E2M controller's cues from a car on the headless host, caught by a
// platform on 127.0.0.1: the fade-in after a timer restart and after a car's
// warp, no cues for a disqualified car, none after a connect nobody
// answered. The controls file's type words make both controllers.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rmotiontest.h"

#include "engine/car/rtelemetry.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/manager/rmanager.h"
#include "engine/testing/rscopedvalue.h"

#include <gtest/gtest.h>

using ctest::ControlsFile;
using mtest::Bytes;
using mtest::F32;

namespace motiontest {

// Points an E2M controller at a local receiver and reads the surge cue back from the datagrams it
// sends. The tests write an acceleration into the car's telemetry, move the host's clock and
// compare the cue with the share of it that the fade-in should let through. The receiver is
// declared ahead of the file because the file's text needs its port.
struct Platform {
  explicit Platform(const std::string &more = "")
      : file("controllers.motione2m.enable=1\ncontrollers.motione2m.host=127.0.0.1\ncontrollers."
             "motione2m.port=" +
             std::to_string(rx.Port()) + "\ncontrollers.motione2m.port_read=0\n" +
             "controllers.motione2m.add_gravity_vector=0\n" + more) {
    engine.Load(file.info(), "controllers");
  }
  // The finder takes an engine that is not const, hence the cast in a const method.
  RMotionE2MController *E2M() const {
    return vkFindMotionE2MController(const_cast<RControllerEngine *>(&engine));
  }
  // The surge cue of the datagram one output sends.
  float Surge() {
    // This millisecond counts towards the fade, which is why the tests advance by 499 or 999 to
    // land on round times.
    RTestHost::Advance(1);
    E2M()->Output();
    std::vector<Bytes> got = rx.ReadAll();
    // The newest datagram counts if several are waiting. -999 stands for no datagram at all, which
    // a cue of 0 could not be told from.
    return got.empty() ? -999.0f : F32(got.back(), 12);
  }
  mtest::Receiver rx;
  ControlsFile file;
  RControllerEngine engine;
};

TEST(RMotionE2MController, CuesFadeInOverTheBuildupTime) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Platform p("controllers.motione2m.buildup_time=2000\n");
  ASSERT_NE(p.E2M(), nullptr);
  rig.car()->telemetry->acc[2] = 4.0f;
  EXPECT_FLOAT_EQ(p.Surge(), 4.0f) << "no restart yet: full cues";
  vkResetMotionTimers(&p.engine);
  // 499 + 1 = 500 of 2000 ms lets through a quarter of 4. The next steps reach 1500 ms, three
  // quarters, and 2101 ms, past the end of the fade.
  RTestHost::Advance(499);
  EXPECT_NEAR(p.Surge(), 1.0f, 0.01f) << "a quarter at 500 ms";
  RTestHost::Advance(999);
  EXPECT_NEAR(p.Surge(), 3.0f, 0.01f);
  RTestHost::Advance(600);
  EXPECT_FLOAT_EQ(p.Surge(), 4.0f);
}

TEST(RMotionE2MController, AWarpFadesTheCuesInAgain) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Platform p("controllers.motione2m.buildup_time=2000\n");
  RManager *m = rig.host().GetManager();
  ASSERT_NE(m, nullptr);
  {
    // The manager restarts the timers of its engine.
    RScopedValue engine(m->controllerEngine, &p.engine);
    // The manager points at this test's engine just for the warp; the end of the block puts its
    // own pointer back.
    rig.car()->Warp({{0, 0, 20}, {0, 0, 15}}, false);
  }
  rig.car()->telemetry->acc[2] = 4.0f;
  EXPECT_NEAR(p.Surge(), 0.0f, 0.01f) << "just warped";
  RTestHost::Advance(999);
  EXPECT_NEAR(p.Surge(), 2.0f, 0.01f) << "half way";
}

TEST(RMotionE2MController, ADisqualifiedCarGetsNoCues) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Platform p;
  rig.car()->telemetry->acc[2] = 4.0f;
  EXPECT_FLOAT_EQ(p.Surge(), 4.0f);
  rig.car()->raceFlags |= RACEFLAG_DISQUALIFIED;
  // A cue of 0 and not -999: the platform still gets its datagram, with the motion taken out.
  EXPECT_FLOAT_EQ(p.Surge(), 0.0f);
  rig.car()->raceFlags = 0;
}

// Stands in for real waiting, so the connect's timeout passes on the manual clock at once.
void ClockPause(int ms) { mtest::ManualClock::Advance(ms); }

TEST(RMotionE2MController, NoCuesAfterAConnectNobodyAnswered) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  Platform p;
  mtest::ManualClock clock;
  {
    RWaitsTo waits(&ClockPause);
    EXPECT_FALSE(p.E2M()->Connect());
  }
  EXPECT_FALSE(p.E2M()->GetDriver()->IsEnabled());
  // Throws away what the connect attempt sent, which Surge would otherwise take for a cue.
  p.rx.ReadAll();
  rig.car()->telemetry->acc[2] = 4.0f;
  EXPECT_FLOAT_EQ(p.Surge(), -999.0f) << "nothing sent";
}

TEST(RMotionControllers, TypeWordsAndADisabledPlatform) {
  // motionfcs2 has a host but no enable line, so two of the three controllers remain.
  ControlsFile file("controllers.motione2m.enable=1\ncontrollers.motione2m.host=127.0.0.1\n"
                    "controllers.motionfcs.enable=1\ncontrollers.motionfcs.host=127.0.0.1\n"
                    "controllers.motionfcs2.host=127.0.0.1\n");
  RControllerEngine engine;
  engine.Load(file.info(), "controllers");
  ASSERT_EQ(engine.GetControllerCount(), 2) << "a platform not enabled is dropped";
  EXPECT_STREQ(engine.GetController(0)->GetTypeName(), "motione2m");
  EXPECT_STREQ(engine.GetController(1)->GetTypeName(), "motionfcs");
  EXPECT_TRUE(engine.GetController(0)->IsAbsoluteSteering());
}

} // namespace motiontest
