// The motion platform's heave test from the debug tools: the E2M driver
// against a scripted platform on 127.0.0.1 moves only the heave, shows the
// motion display while it runs and hides it when it stops.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rfakeplatforms.h"
#include "engine/testing/rmotiontest.h"

#include "engine/controls/debug/rdebugmotion.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rmotioncontrollers.h"
#include "engine/controls/motion/qmotionplatforme2m.h"
#include "engine/testing/rscopedvalue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using ctest::ControlsFile;
using mtest::Bytes;
using mtest::F32;
using mtest::FakeE2M;
using E2M = QMotionPlatformE2M;

namespace {

std::vector<std::string> commands;
void KeepCommand(const char *line) { commands.push_back(line); }

TEST(QMotionPlatformE2M, HeaveTestMovesOnlyTheHeave) {
  mtest::ManualClock clock;
  FakeE2M fake;
  fake.Obliging();
  ControlsFile file("controllers.motione2m.enable=1\ncontrollers.motione2m.enable_motion=1\n"
                    "controllers.motione2m.host=127.0.0.1\ncontrollers.motione2m.port_read=0\n"
                    "controllers.motione2m.add_gravity_vector=0\ncontrollers.motione2m.port=" +
                    std::to_string(fake.rx.Port()) + "\n");
  RControllerEngine engine;
  const uint32_t t0 = mtest::ManualClock::Tick(); // the platform's own clock starts here
  engine.Load(file.info(), "controllers");
  RMotionE2MController *c = vkFindMotionE2MController(&engine);
  ASSERT_NE(c, nullptr);
  E2M *p = c->GetDriver();
  fake.replyPort = p->GetReadPort();
  RWaitsTo waits(&mtest::SleepAndStepE2M);
  RScopedValue keepPlatform(mtest::steppedE2M, &fake);
  commands.clear();
  class Commands : public RPassingServices {
  public:
    void ExecCommand(const char *line) override { KeepCommand(line); }
  } keeping;
  RScopedView<RServices> keepCommands(&keeping);

  RDebugMotionHeaveTest(&engine, 0.2f, 0); // nothing runs: nothing happens
  EXPECT_EQ(fake.commands, 0);
  RDebugMotionHeaveTest(&engine, 0.2f, 1.0f);
  EXPECT_TRUE(p->IsHeaveTest());
  EXPECT_EQ(p->GetMotionState(), E2M::ENGAGED);
  EXPECT_EQ(commands, std::vector<std::string>{"show motion"});
  fake.rx.ReadAll();
  p->GetCommand()->a[0] = 5; // a cue the test must hold at 0
  for (int i = 0; i < 10; i++) {
    mtest::ManualClock::Advance(100);
    p->Update();
    std::vector<Bytes> got = fake.rx.ReadAll();
    ASSERT_EQ(got.size(), 1u);
    const float t = float(mtest::ManualClock::Tick() - t0);
    EXPECT_FLOAT_EQ(F32(got[0], 12), 0.0f);
    EXPECT_NEAR(F32(got[0], 20), 0.2f * std::sin(t * float(M_PI) * 0.001f), 1e-5f) << t;
  }
  RDebugMotionHeaveTest(&engine, 0.3f, 2.0f); // adjusting only
  EXPECT_EQ(commands.size(), 1u);
  RDebugMotionHeaveTest(&engine, 0, 0);
  EXPECT_FALSE(p->IsHeaveTest());
  EXPECT_EQ(p->GetMotionState(), E2M::STOPPED);
  EXPECT_EQ(commands.back(), "hide motion");
}

} // namespace
