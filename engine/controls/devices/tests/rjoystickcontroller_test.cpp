// A game controller through SDL's virtual joysticks, and its force feedback
// through a recording force device.
#include "engine/testing/rcontrolstest.h"

#include "engine/car/rcarcontrols.h"
#include "engine/controls/devices/rcontrol.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rjoystickcontroller.h"
#include "vendax/app/tests/joy_support.h"

#include <gtest/gtest.h>

using ctest::ControlsFile;
using jtest::ForceDeviceScope;
using jtest::RecordingForceDevice;
using jtest::VirtualStick;

namespace {

// Feeds a virtual SDL joystick through a controls file into a controller engine, and reads the
// result as car controls or as the calls a recording force device has logged. Input goes from the
// stick through the engine's Update to GetCarControls, so each change of the stick needs an Update
// before it shows. Force output goes the other way, from the controller's send methods to the log,
// which the tests clear before a call to see what that call alone sent.
struct Wheel {
  explicit Wheel(const std::string &lines, DWORD kinds = jtest::WHEEL_EFFECTS)
      : scope(kinds),
        file("controllers.wheeljoystick.index=" + std::to_string(stick.Index()) + "\n" + lines) {
    engine.Load(file.info(), "controllers");
  }
  // The cast is unchecked and relies on the name wheeljoystick standing for this class. A
  // controller that was not found stays null through the cast.
  RJoystickController *Joy() const {
    return static_cast<RJoystickController *>(engine.FindController("wheeljoystick"));
  }
  // The order of these members matters: the file's text needs the stick's index, so the stick must
  // be built before the file, and the engine, built last, is destroyed before the devices it uses.
  ForceDeviceScope scope;
  VirtualStick stick;
  ControlsFile file;
  RControllerEngine engine;
};

TEST(RJoystickController, AxesButtonsAndHatReachTheCarRecord) {
  Wheel w(
      "controllers.wheeljoystick.lock=900\n"
      "controllers.wheeljoystick.steerleft.axis=x\ncontrollers.wheeljoystick.steerright.axis=x\n"
      "controllers.wheeljoystick.throttle.axis=y\ncontrollers.wheeljoystick.brakes.button=3\n"
      "controllers.wheeljoystick.horn.pov=1");
  ASSERT_NE(w.stick.joy, nullptr);
  ASSERT_NE(w.Joy(), nullptr);
  EXPECT_TRUE(w.Joy()->IsGameController());
  ASSERT_TRUE(w.engine.ConnectControllers());
  w.stick.Axis(0, -32768);
  w.stick.Axis(1, 32767);
  w.stick.Button(3, true);
  w.stick.Hat(1, SDL_HAT_RIGHT);
  w.engine.Update(true);
  RCarControls cc;
  w.engine.GetCarControls(&cc);
  // The lock of 900 covers both directions, so full left is 900 / 2 = 450, with left positive.
  EXPECT_NEAR(cc.steer, 450, 0.5f);
  EXPECT_NEAR(cc.throttle, 1.0f, 0.002f);
  EXPECT_FLOAT_EQ(cc.brakes, 1);
  EXPECT_FLOAT_EQ(cc.horn, 9000); // the hat as the device reports it

  w.stick.Axis(0, 16384);
  w.stick.Button(3, false);
  w.engine.Update(true);
  w.engine.GetCarControls(&cc);
  // Half way to the right is 16384 / 32768 of 450, with the sign turned: -225.
  EXPECT_NEAR(cc.steer, -225, 0.5f);
  EXPECT_FLOAT_EQ(cc.brakes, 0);

  vtest::MessageCapture mc;
  EXPECT_FLOAT_EQ(w.Joy()->GetAxis(8), 0);
  EXPECT_EQ(w.Joy()->GetButton(32), 0);
  EXPECT_EQ(w.Joy()->GetPOV(4), 0);
  EXPECT_TRUE(mc.contains("RJoystickCtrl: bad axis (8)"));
  EXPECT_TRUE(mc.contains("RJoystickCtrl: bad button index (32)"));
  EXPECT_TRUE(mc.contains("RJoystickCtrl: bad pov index (4)"));
}

TEST(RJoystickController, AMissingDeviceIsDroppedWithTheSlotsItTookOver) {
  ForceDeviceScope scope;
  // The keyboard takes the throttle first, then the joystick takes the same slot over. No device
  // has index 57, so the joystick goes and the slot stays empty.
  ControlsFile file("controllers.keyboard.throttle.key=a\ncontrollers.joystick.index=57\n"
                    "controllers.joystick.throttle.axis=y");
  RControllerEngine engine;
  engine.Load(file.info(), "controllers");
  EXPECT_EQ(engine.GetControllerCount(), 1);
  EXPECT_EQ(engine.GetControl(RCTL_THROTTLE), nullptr); // the keyboard's is not restored
}

TEST(RJoystickController, ForceFeedbackScalesTheForceAndEasesFrictionWithSpeed) {
  Wheel w("controllers.wheeljoystick.steerleft.axis=x\ncontrollers.wheeljoystick.force_feedback=1\n"
          "controllers.wheeljoystick.max_torque=20\ncontrollers.wheeljoystick.max_force=10000\n"
          "controllers.wheeljoystick.friction=100\ncontrollers.wheeljoystick.stick_friction=1000\n"
          "controllers.wheeljoystick.damping=30\ncontrollers.wheeljoystick.inertia=40");
  ASSERT_NE(w.Joy(), nullptr);
  ASSERT_TRUE(w.engine.ConnectControllers());
  EXPECT_EQ(RecordingForceDevice::Of("create").size(), 4u);
  EXPECT_EQ(RecordingForceDevice::Of("start").size(), 4u);
  // The last autocenter call decides the state the device is left in. A centring spring of its own
  // would add to the forces sent here.
  EXPECT_FALSE(RecordingForceDevice::Of("autocenter").back().on);

  // The magnitude is force / max_torque * max_force, held within max_force: -4 / 20 * 10000 =
  // -2000, while 30 would give 15000 and stops at 10000.
  struct {
    float force;
    int magnitude;
  } forces[] = {{30, 10000}, {-4, -2000}, {-40, -10000}, {0, 0}};
  for (const auto &f : forces) {
    RecordingForceDevice::Log().clear();
    w.Joy()->SendConstantForce(f.force);
    auto sent = RecordingForceDevice::Of("params");
    ASSERT_EQ(sent.size(), 1u) << f.force;
    EXPECT_EQ(sent[0].As<DICONSTANTFORCE>().lMagnitude, f.magnitude) << f.force;
  }

  // The level falls in a straight line from stick_friction at rest to friction at 5 m/s: at 2.5 it
  // is 1000 - 900 / 2 = 550. A level equal to the last one sent is not sent again, so the rows
  // depend on their order: the second 2.5 repeats 550, and 30 m/s is still at 100.
  struct {
    float speed;
    int level; // -1: nothing sent
  } speeds[] = {{0, 1000}, {2.5f, 550}, {2.5f, -1}, {5, 100}, {30, -1}};
  for (const auto &s : speeds) {
    RecordingForceDevice::Log().clear();
    w.Joy()->SendFriction(s.speed);
    auto sent = RecordingForceDevice::Of("params");
    if (s.level < 0) {
      EXPECT_TRUE(sent.empty()) << s.speed;
      continue;
    }
    ASSERT_EQ(sent.size(), 1u) << s.speed;
    EXPECT_EQ(sent[0].As<DICONDITION>().lPositiveCoefficient, s.level) << s.speed;
  }

  // Without a local car the output sends no force at all.
  RecordingForceDevice::Log().clear();
  // This is still one message, with magnitude 0, and not silence as in the test without force
  // feedback.
  w.Joy()->Output();
  auto sent = RecordingForceDevice::Of("params");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].As<DICONSTANTFORCE>().lMagnitude, 0);
}

TEST(RJoystickController, AWheelWithoutForceFeedbackRunsWithout) {
  // The capture starts before the wheel is built, so a message given as early as loading is caught
  // as well.
  vtest::MessageCapture mc;
  Wheel w("controllers.wheeljoystick.steerleft.axis=x\ncontrollers.wheeljoystick.force_feedback=1\n"
          "controllers.wheeljoystick.max_torque=20\ncontrollers.wheeljoystick.max_force=10000",
          0);
  ASSERT_TRUE(w.engine.ConnectControllers());
  EXPECT_TRUE(mc.contains("Controller wheeljoystick can't do force feedback; disabling FF"))
      << mc.all();
  // Losing force feedback clears this flag but does not fail the connect, so the wheel still
  // serves as an input.
  EXPECT_FALSE(w.Joy()->GetFlags() & RController::FORCE_FEEDBACK);
  w.Joy()->Output(); // nothing to send to
  EXPECT_TRUE(RecordingForceDevice::Of("params").empty());
}

} // namespace
