// The whole-physics bridge: the input block byte for byte, the axis cycle,
// the output's check and conversion, and the shipped coupe driven by a test
// plug-in (tests/plugins/wholephysics.cpp) built in the tree.
#include "drive.h"
#include "messages.h"

#include "engine/car/rbody.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rnetphysics.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rplugin.h"
#include "engine/testing/rpassingviews.h"
#include "engine/testing/rtesthost.h"
#include "vaska/rigid/pnewtonbody.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <string>
#include <optional>
#include <vector>

namespace {

// Little-endian bytes written at an offset, independent of the structs.
struct Bytes {
  std::vector<uint8_t> b;
  // The fill matches the one laid over the block under test, so a byte the bridge leaves alone
  // compares equal and a stray write into a gap shows.
  explicit Bytes(size_t n, uint8_t fill) : b(n, fill) {}
  void F(size_t at, float v) { memcpy(&b[at], &v, 4); }
  // Going through uint32_t keeps the shift defined for negative numbers: -1 becomes four bytes of
  // 0xFF.
  void I(size_t at, int32_t v) {
    for (int k = 0; k < 4; k++) b[at + k] = uint8_t(uint32_t(v) >> (8 * k));
  }
  void U8(size_t at, uint8_t v) { b[at] = v; }
};

// A plain function, since RConsoleTo takes it by pointer; it puts console lines where
// Messages::Has can find them.
void CaptureConsole(const char *line) { Messages::Add(line); }

// One coupe whose car.ini asks for a plug-in of the tests.
Drive::Options PluginCar(const char *plugin, const std::string &settings = "") {
  Drive::Options o;
  // The test's own settings follow the enabling key. The car's wish (carKeys) and the files put in
  // place (plugins) are separate, so a test can ask for a plug-in other than those installed.
  o.settings = "motrel.enable=1\n" + settings;
  o.carKeys = std::string("car.physics=") + plugin + "\n";
  o.pluginDir = VELKOR_CAR_PLUGIN_DIR;
  o.plugins = {plugin};
  o.warpWithPlugin = true;
  return o;
}

// One flag for all plug-in cars: once set it stays until RTestHost::ClearPhysicsError.
bool PluginFailed() { return RTestHost::PhysicsFailed(); }

TEST(PluginAxes, CycleTurnsPluginOrderIntoTheCars) {
  // Three different values tell a cycle from a swap: (1, 2, 3) must become (2, 3, 1).
  float a = 1, b = 2, c = 3;
  vkCycleAxes(a, b, c);
  EXPECT_EQ(a, 2);
  EXPECT_EQ(b, 3);
  EXPECT_EQ(c, 1);
  // The plug-in's X, Y, Z are the car's z, x, y: (z, x, y) comes back as (x, y, z).
  float px = 30, py = 10, pz = 20;
  vkCycleAxes(px, py, pz);
  EXPECT_EQ(px, 10);
  EXPECT_EQ(py, 20);
  EXPECT_EQ(pz, 30);
}

TEST(PluginGears, GearsMapToGearboxSlotsAndTheTopIsBounded) {
  // Forward gear n lands in slot n + 1, so 3 gives 4 and 8 gives 9, the last slot. Higher gears
  // stay at 9, and anything below -1 counts as reverse.
  const struct {
    int plugin, index;
  } cases[] = {{-1, RGearBox::REVERSE},
               {0, RGearBox::NEUTRAL},
               {1, RGearBox::FIRST},
               {3, 4},
               {8, 9},
               {9, 9},
               {10, 9},
               {1000, 9},
               {-7, RGearBox::REVERSE}};
  for (const auto &c : cases) EXPECT_EQ(vkPluginGearToIndex(c.plugin), c.index) << c.plugin;
  // The highest plug-in gear plus one must be the gearbox's last slot. Changing either constant
  // alone stops the build here, before a gear could index past the array.
  static_assert(RInternalPhysics::MAX_PLUGIN_GEAR + 1 == RGearBox::MAX_GEARS - 1);
}

class BridgeTest : public ::testing::Test {
protected:
  // A failed ASSERT here keeps the test body from running, so the tests use car_ and bridge_
  // without checking them. Both point into what drive_ set up and are good only while it lives.
  void SetUp() override {
    drive_ = std::make_unique<Drive>();
    car_ = drive_->car[0];
    ASSERT_TRUE(car_->body);
    drive_->Run(20); // the wheels find the road
    bridge_ = car_->extPhysics;
    ASSERT_TRUE(bridge_);
  }
  // The controls sit in the global context and outlive the fixture; without this the next test
  // would start with this one's throttle and brakes.
  void TearDown() override { memset(RCTX->controls.value, 0, sizeof RCTX->controls.value); }

  // A valid, converted-looking output: all zero but the orientation.
  static RPhysicsOutput Valid() {
    RPhysicsOutput o;
    // Cleared as raw bytes first, so that fields no test sets are zero as well; then 1 on the
    // diagonal of the 3x3 matrix makes the orientation the identity.
    memset(&o, 0, sizeof o);
    o.m[0] = o.m[4] = o.m[8] = 1;
    return o;
  }

  std::unique_ptr<Drive> drive_;
  RCar *car_ = nullptr;
  RInternalPhysics *bridge_ = nullptr;
};

TEST_F(BridgeTest, AFilledInputBlockHasItsGoldenBytes) {
  // The control values differ as far as they can, so that two fields exchanged in the block would
  // show.
  float *c = RCTX->controls.value;
  c[RCTL_THROTTLE] = 0.5f;
  c[RCTL_BRAKES] = 0.25f;
  c[RCTL_CLUTCH] = 0.75f;
  c[RCTL_HANDBRAKE] = 1;
  // Left less right is 30 - 10 = 20 degrees, which the block must hold in radians: 20 / 57.29578,
  // about 0.349.
  c[RCTL_STEERLEFT] = 30;
  c[RCTL_STEERRIGHT] = 10;
  c[RCTL_SIDELOAD] = 0.75f;
  c[RCTL_SHIFTUP] = 1;
  c[RCTL_SHIFTDOWN] = 0.5f; // not above 0.5
  c[RCTL_SPEEDLIMITER] = 1;
  c[RCTL_GENERIC1] = 0.9f;
  c[RCTL_GENERIC1 + 1] = 2;
  c[RCTL_BRAKE_REAR] = 0.125f;
  // The spares hold 100 to 129. The bridge puts its own values over the first eight, and 8 to 29
  // must come through as set.
  for (unsigned i = 0; i < 30; i++) bridge_->SetSpare(i, 100.0f + float(i));

  RPhysicsInput in;
  // The same fill as the golden block's, and not zero, so that a zero written into a gap is
  // caught.
  memset(&in, 0xAA, sizeof in);
  bridge_->FillInput(&in);

  Bytes g(sizeof in, 0xAA);
  g.F(0, 0.001f);
  g.I(4, drive_->Now());
  // The expected place is the car's reset place, not where the body has got to after the 20 steps.
  // Positions go out in the plug-in's order z, x, y; the quaternion keeps its order w, x, y, z.
  const DVector3 &p = car_->initialCond.position;
  g.F(8, p.z), g.F(12, p.x), g.F(16, p.y);
  const DQuaternion &q = car_->initialCond.orientation;
  g.F(20, q.w), g.F(24, q.x), g.F(28, q.y), g.F(32, q.z); // 36..67 not written
  g.F(68, 20 / 57.29578f);
  g.F(72, 0.5f), g.F(76, 0.25f), g.F(80, 0.75f), g.F(84, 1);
  g.U8(88, 0), g.U8(89, 1); // 90..97 not written
  g.U8(98, 1), g.U8(99, 0), g.U8(100, 1);
  for (size_t k = 101; k < 128; k++) g.U8(k, 0); // 128..167 not written
  g.F(168, 0.5f);
  ASSERT_EQ(car_->wheelCount, 4);
  // Each wheel takes 20 bytes from 172: surface type, three floats of normal, contact. Four of
  // them end at 172 + 80 = 252, where the spares begin.
  for (int w = 0; w < 4; w++) {
    const RSurfaceInfo &s = car_->wheel[w]->surfaceInfo;
    ASSERT_TRUE(s.surface);
    DVector3 n;
    // The surface normal is first turned by the reset place's rotation and only then put into the
    // plug-in's order.
    car_->initialCond.rotation4.TransformVector(s.normal, n);
    g.I(172 + 20 * w, s.surface->type);
    g.F(176 + 20 * w, n.z), g.F(180 + 20 * w, n.x), g.F(184 + 20 * w, n.y);
    g.F(188 + 20 * w, s.contact);
  }
  for (int i = 0; i < 30; i++) g.F(252 + 4 * i, 100.0f + float(i));
  // These writes must follow the loop above, as they replace its values for spares 0 to 7: brakes,
  // rear brake, four wheel grips and two zeros.
  g.F(252, 0.25f);  // no motion platform: the brakes,
  g.F(256, 0.125f); // and the rear brake
  for (int w = 0; w < 4; w++) {
    const RSurfaceInfo &s = car_->wheel[w]->surfaceInfo;
    g.F(252 + 4 * (2 + w), s.surface->gripFactor * s.longGrip * car_->gripFactorPlayer);
  }
  g.F(252 + 4 * 6, 0), g.F(252 + 4 * 7, 0);

  // The 30 spares from 252 end at 252 + 120 = 372, so no byte of the block lies outside the golden
  // one.
  ASSERT_EQ(sizeof in, 372u);
  const uint8_t *got = reinterpret_cast<const uint8_t *>(&in);
  // EXPECT and not ASSERT, so a failure lists every wrong byte and its offsets point to the field.
  for (size_t k = 0; k < sizeof in; k++) EXPECT_EQ(got[k], g.b[k]) << "byte " << k;
}

// A motion platform whose feedback value i is 10 i.
class Platform : public RPassingServices {
public:
  // The value names the index it was asked for: a spare of 40 can only have come from feedback 4.
  bool MotionFeedback(int index, float *value) override {
    *value = 10.0f * float(index);
    return true;
  }
};

TEST_F(BridgeTest, AMotionPlatformsFeedbackTakesTheBrakesSpares) {
  RCTX->controls.value[RCTL_BRAKES] = 0.5f;
  // The platform's value must win over this one: spare 0 reads 20, not 3.
  bridge_->SetSpare(0, 3);
  RPhysicsInput in;
  {
    // The platform is declared before the view and so outlives it; the former services are back
    // when the block ends.
    Platform platform;
    RScopedView<RServices> onAPlatform(&platform);
    bridge_->FillInput(&in);
  }
  EXPECT_EQ(in.spare[0], 20); // values 2, 4, 5 and 6
  EXPECT_EQ(in.spare[1], 40);
  EXPECT_EQ(in.spare[6], 50); // after the four wheels' grips
  EXPECT_EQ(in.spare[7], 60);
  // Only the spare gives way to the platform; the brakes field still carries the control.
  EXPECT_EQ(in.brakes, 0.5f);
}

TEST_F(BridgeTest, SparesOutOfRangeWarnAndChangeNothing) {
  Messages m;
  // 29 is the last index and 30 the first beyond it. Reading beyond the range gives 0, and the
  // good spare must still reach the block afterwards.
  bridge_->SetSpare(29, 7);
  bridge_->SetSpare(30, 9);
  EXPECT_TRUE(m.Has("RInternalPhysics:SetSpare(30) out of range 0..29"));
  EXPECT_EQ(bridge_->GetSpare(29), 7);
  EXPECT_EQ(bridge_->GetSpare(30), 0);
  EXPECT_TRUE(m.Has("RInternalPhysics:GetSpare(30) out of range 0..29"));
  RPhysicsInput in;
  bridge_->FillInput(&in);
  EXPECT_EQ(in.spare[29], 7);
}

TEST_F(BridgeTest, ANaNAnywhereTestedRefusesTheWholeOutput) {
  Messages m;
  // Byte offsets into the output. The wheel records are 64 bytes apart, so 112 + 3 * 64 = 304 is
  // the last wheel's copy of the field at 112; 436 + 29 * 4 = 552 is the last spare output.
  const size_t tested[] = {0,   8,   12,  20,  24,           32,           36,  44,
                           48,  80,  84,  88,  92,           96,           100, 112,
                           156, 160, 164, 168, 112 + 3 * 64, 168 + 3 * 64, 436, 436 + 29 * 4};
  for (size_t at : tested) {
    // A fresh output each round leaves exactly one NaN in the block, so each refusal is owed to
    // the offset named.
    RPhysicsOutput o = Valid();
    const float nan = NAN;
    memcpy(reinterpret_cast<uint8_t *>(&o) + at, &nan, 4);
    EXPECT_FALSE(bridge_->CheckOutput(&o)) << "offset " << at;
    // ApplyOutput must refuse by itself, without a caller having asked CheckOutput first.
    EXPECT_FALSE(bridge_->ApplyOutput(&o)) << "offset " << at;
  }
  EXPECT_TRUE(m.Has("Dynaxo/DLL: DLL produces NaN output"));
  // An infinity would wreck the body as surely.
  RPhysicsOutput o = Valid();
  o.vel[1] = INFINITY;
  EXPECT_FALSE(bridge_->CheckOutput(&o));
  // What is not tested may hold anything.
  o = Valid();
  const float nan = NAN;
  memcpy(reinterpret_cast<uint8_t *>(&o) + 400, &nan, 4);
  memcpy(reinterpret_cast<uint8_t *>(&o) + 116, &nan, 4);
  EXPECT_TRUE(bridge_->CheckOutput(&o));
}

TEST_F(BridgeTest, OutputIsConvertedIntoTheCarsAxes) {
  RPhysicsOutput o = Valid();
  // Each triple is in the plug-in's order z, x, y: the position 30, 10, 20 is x = 10, y = 20, z =
  // 30 in the car's axes.
  const float pos[3] = {30, 10, 20}, acc[3] = {3, 1, 2}, vel[3] = {6, 4, 5};
  memcpy(o.pos, pos, sizeof pos);
  memcpy(o.acc, acc, sizeof acc);
  memcpy(o.vel, vel, sizeof vel);
  o.gear = 3;
  // The conversion is done in place, so the checks below read the same block; a second pass would
  // turn the axes again.
  ASSERT_TRUE(bridge_->ApplyOutput(&o));
  EXPECT_EQ(o.pos[0], 10);
  EXPECT_EQ(o.pos[1], 20);
  EXPECT_EQ(o.pos[2], 30);
  EXPECT_EQ(o.acc[0], 1);
  EXPECT_EQ(o.acc[2], 3);
  // The velocity is the reset place's frame turned into the world's.
  const float *r = car_->initialCond.rotation3.m;
  const float v[3] = {4, 5, 6};
  for (int i = 0; i < 3; i++)
    EXPECT_NEAR(o.vel[i], r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2], 1e-5f);
  EXPECT_EQ(o.gear, 4);
}

TEST_F(BridgeTest, AnOutsideStateComesInThroughTheAxisCycleAndEndsWithTheFrame) {
  // Plug-in order (z, x, y) in the record, the car's (x, y, z) after it.
  float state[RCar::EXTERNAL_STATE_WORDS];
  // Every word holds its own index plus 1000, so a value taken from the wrong word can be traced
  // to it.
  for (int i = 0; i < RCar::EXTERNAL_STATE_WORDS; i++) state[i] = 1000.0f + float(i);
  const float vel[3] = {3, 1, 2}, acc[3] = {6, 4, 5}, angAcc[3] = {9, 7, 8};
  memcpy(&state[4], vel, sizeof vel);
  memcpy(&state[7], acc, sizeof acc);
  memcpy(&state[10], angAcc, sizeof angAcc);
  state[22] = 321;
  state[23] = 0.75f;
  // The gear is an integer's bits in a float's slot, hence memcpy and no conversion. It is already
  // a gearbox slot: 4 stays 4, where a plug-in's gear would move up by one.
  const int32_t gear = 4;
  memcpy(&state[27], &gear, sizeof gear);
  ASSERT_NE(car_->ffDampingFilter, nullptr);
  // A time the clock cannot show, so that finding the present time there later proves the update
  // ran.
  car_->lastPostStepTime = -5;

  car_->ApplyExternalState(state);
  EXPECT_EQ(car_->body->velocity.x, 1);
  EXPECT_EQ(car_->body->velocity.y, 2);
  EXPECT_EQ(car_->body->velocity.z, 3);
  DVector3 rigid;
  // The velocity has to reach the rigid body in the physics world as well as the car's own copy,
  // or the two would part.
  car_->body->newtonBody->GetVelocity(rigid);
  EXPECT_NEAR(rigid.x, 1, 1e-4f);
  EXPECT_NEAR(rigid.y, 2, 1e-4f);
  EXPECT_NEAR(rigid.z, 3, 1e-4f);
  const float firstSix[6] = {4, 5, 6, 7, 8, 9};
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(car_->telemetry->acc[i], firstSix[i]) << i;
    EXPECT_EQ(car_->telemetry->angAcc[i], firstSix[3 + i]) << i;
  }
  EXPECT_EQ(car_->gearbox->curGear, 4);
  EXPECT_EQ(car_->engine->rotationV, 321);
  EXPECT_EQ(car_->ffDampingFilter->value, 0.75f);
  EXPECT_EQ(car_->telemetry->ffForce, 0.75f);
  EXPECT_EQ(car_->lastPostStepTime, RSimNow()) << "the frame's update ran";
}

TEST_F(BridgeTest, SteeringTorqueIsSharedByTheSteeringWheels) {
  const struct {
    const char *name;
    int steering; // bit mask of the wheels that steer
    float each;
  } cases[] = {{"two", 0x3, 3}, {"one", 0x1, 6}, {"all four", 0xF, 1.5f}};
  // The torque of 6 is divided by the number of steering wheels: 6 / 2 = 3, 6 / 1 = 6, 6 / 4 =
  // 1.5. The -1 set beforehand must survive on wheels that do not steer.
  for (const auto &c : cases) {
    for (int i = 0; i < 4; i++) {
      RWheel *w = car_->wheel[i];
      w->flags = (c.steering >> i) & 1 ? w->flags | RWheel::STEERING : w->flags & ~RWheel::STEERING;
      w->steerTorque = -1;
    }
    RPhysicsOutput o = Valid();
    o.steerTorque = 6;
    ASSERT_TRUE(bridge_->ApplyOutput(&o));
    for (int i = 0; i < 4; i++)
      EXPECT_EQ(car_->wheel[i]->steerTorque, (c.steering >> i) & 1 ? c.each : -1)
          << c.name << " wheel " << i;
  }
  // No steering wheel: nothing changes.
  for (int i = 0; i < 4; i++) {
    car_->wheel[i]->flags &= ~RWheel::STEERING;
    car_->wheel[i]->steerTorque = -1;
  }
  RPhysicsOutput o = Valid();
  o.steerTorque = 6;
  ASSERT_TRUE(bridge_->ApplyOutput(&o));
  EXPECT_EQ(car_->wheel[0]->steerTorque, -1);
}

TEST_F(BridgeTest, TheTestOutputAtTimeZeroPlacesTheCar) {
  bridge_->flags |= RInternalPhysics::TEST_OUTPUT;
  RPhysicsOutput o = Valid();
  // A position that would show if the block's own output were used; the test output must replace
  // it.
  o.pos[0] = 99;
  // The bridge looks at the time in its input block, so it is set there by hand. ApplyOutput then
  // rewrites the block, and only ApplyPhysicsOutput hands it to the car.
  bridge_->input.time = 0;
  ASSERT_TRUE(bridge_->ApplyOutput(&o));
  car_->ApplyPhysicsOutput(&o);
  EXPECT_NEAR(car_->body->position.x, 0, 1e-6f);
  EXPECT_NEAR(car_->body->position.y, 0.2f, 1e-6f);
  EXPECT_NEAR(car_->body->position.z, 0, 1e-6f);
  EXPECT_EQ(car_->body->velocity.Length(), 0);
  EXPECT_EQ(car_->gearbox->curGear, 3);
  EXPECT_EQ(car_->engine->rotationV, 550);
}

TEST_F(BridgeTest, SwitchesComeFromTheMainSettings) {
  const struct {
    const char *key;
    uint32_t flag;
  } cases[] = {{"motrel.enable", RInternalPhysics::ENABLED},
               {"motrel.debug_input", RInternalPhysics::DEBUG_INPUT},
               {"motrel.debug_output", RInternalPhysics::DEBUG_OUTPUT},
               {"motrel.debug_output_post", RInternalPhysics::DEBUG_OUTPUT_POST},
               {"motrel.test_output", RInternalPhysics::TEST_OUTPUT}};
  for (const auto &c : cases) {
    RCTX->info->SetInt(c.key, 1);
    RInternalPhysics x(car_);
    x.LoadSettings(RCTX->info);
    // The whole flag word is compared, so a key that sets a second switch fails too; each key goes
    // back to 0 for the next round.
    EXPECT_EQ(x.flags, c.flag) << c.key;
    RCTX->info->SetInt(c.key, 0);
  }
}

TEST_F(BridgeTest, TheInputLogStartsWithItsTitleThenTakesEveryBlock) {
  RPhysicsInput in;
  // FillInput leaves gaps unwritten, so the block is cleared before it is logged.
  memset(&in, 0, sizeof in);
  bridge_->FillInput(&in);
  // This first call writes the title alone: three calls leave two blocks in the file.
  bridge_->LogInput(&in);
  EXPECT_TRUE(bridge_->flags & RInternalPhysics::LOG_STARTED);
  bridge_->LogInput(&in);
  bridge_->LogInput(&in);
  FILE *f = fopen("dynaxo2_log_input.txt", "rb");
  ASSERT_TRUE(f);
  std::string text;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
  fclose(f);
  EXPECT_EQ(
      text.rfind("Dynaxo/DLL input (dynaxo2_log_input.txt)\n-----------\ndt 0.001000 time ", 0),
      0u);
  size_t blocks = 0;
  // Moving on by one character still counts each rule once, since a rule is exactly as long as the
  // text searched for.
  for (size_t at = text.find("-----------"); at != std::string::npos;
       at = text.find("-----------", at + 1))
    blocks++;
  EXPECT_EQ(blocks, 2u);
  // The flat road's normal in the plug-in's order: the car's y, up, comes third.
  EXPECT_NE(text.find("surfaceID 0 normal 0.000000 0.000000 1.000000 deflection "),
            std::string::npos);
  EXPECT_NE(text.find("spare29 "), std::string::npos);
}

RCar *localCar;

class LocalCarScene : public RPassingSceneView {
public:
  RCar *LocalCar() override { return localCar; }
};

TEST_F(BridgeTest, TheConsoleSetsASpareOfTheLocalCar) {
  Messages m;
  // Held in optionals so that the capture can end in the middle of the test. The view comes second
  // and so goes first, before the object it points to.
  std::optional<RConsoleTo> capturing(&CaptureConsole);
  std::optional<RScopedView<RServices>> captured(&*capturing);
  LocalCarScene scene;
  RScopedView<RSceneView> withLocalCar(&scene);
  localCar = nullptr;
  RCTX->ExecCommand("dynaxo spare 3 1.5");
  EXPECT_TRUE(m.Has("** dynaxo spare: no car found"));
  localCar = car_;
  RCTX->ExecCommand("dynaxo spare 21 2.25");
  RCTX->ExecCommand("dynaxo spare -1 9");
  // 2^32 cut to 32 bits would be 0, a real spare. Neither this index nor -1 may wrap into the
  // range, which the loop over all spares confirms.
  RCTX->ExecCommand("dynaxo spare 4294967296 9");
  captured.reset();
  EXPECT_TRUE(m.Has("Set Dynaxo/DLL spare 21 to 2.250"));
  EXPECT_EQ(bridge_->GetSpare(21), 2.25f);
  EXPECT_TRUE(m.Has("RInternalPhysics:SetSpare(30) out of range 0..29"));
  for (unsigned i = 0; i < 30; i++) EXPECT_NE(bridge_->GetSpare(i), 9) << i;
}

TEST_F(BridgeTest, TheConsoleReachesTheNetworkedPhysicsClient) {
  Messages m;
  {
    RConsoleTo capturing(&CaptureConsole);
    RScopedView<RServices> captured(&capturing);
    RCTX->ExecCommand("dynaxo aux0 12");
    RCTX->ExecCommand("dynaxo motionnoisegain 0.75");
  }
  EXPECT_TRUE(m.Has("Set Dynaxo/NET aux0 to 12"));
  EXPECT_TRUE(m.Has("Set Dynaxo/NET motion noise gain to 0.75"));
  ASSERT_TRUE(RTestHost::GetPhysicsBridge());
  EXPECT_EQ(RTestHost::GetPhysicsBridge()->motionNoiseGain, 0.75f);
  // The gain is kept even though the networked client is not enabled.
  EXPECT_FALSE(RTestHost::GetPhysicsBridge()->IsEnabled());
}

// ---- with the test plug-ins -------------------------------------------------

TEST(PhysicsPlugin, DrivesTheCoupeInAStraightLineAtItsSpeed) {
  Drive drive(PluginCar("straight"));
  RCar *car = drive.car[0];
  ASSERT_TRUE(car->physicsPlugin);
  ASSERT_EQ(car->physicsType, RCar::PHYSICS_PLUGIN);
  const DVector3 start = car->body->position;
  car->extPhysics->SetSpare(20, 15); // m/s
  // 2000 steps of 1 ms are 2 s, at 15 m/s 30 m. A step covers 0.015 m, so the tolerance of 0.05
  // allows about three.
  drive.Run(2000);
  EXPECT_FALSE(PluginFailed());
  const DVector3 p = car->body->position;
  // Facing +z: 30 m ahead, within a step or two of travel.
  EXPECT_NEAR(p.z - start.z, 30, 0.05f);
  EXPECT_NEAR(p.x, start.x, 0.01f);
  EXPECT_NEAR(p.y, start.y, 0.05f);
  EXPECT_NEAR(car->body->velocity.z, 15, 0.05f);
  EXPECT_NEAR(car->body->velocity.x, 0, 0.01f);
  EXPECT_NEAR(car->GetSpeed(), 15, 0.05f);
  // The rest of the output reaches the car.
  EXPECT_EQ(car->gearbox->curGear, 4);
  EXPECT_EQ(car->engine->rotationV, 300);
  for (int w = 0; w < 4; w++) {
    EXPECT_FLOAT_EQ(car->wheel[w]->rotV, 50) << w;
    EXPECT_EQ(car->susp[w]->length, 0.25f) << w;
    EXPECT_EQ(car->wheel[w]->skidLat, 0.5f) << w;
  }
  EXPECT_EQ(car->wheel[0]->steerTorque, 1); // 2 over the coupe's two steering wheels
}

TEST(PhysicsPlugin, ANaNOutputStopsEveryPluginCarAndNeverReachesTheCar) {
  Drive drive(PluginCar("straight"));
  RCar *car = drive.car[0];
  ASSERT_TRUE(car->physicsPlugin);
  drive.Run(10);
  // RTLD_NOLOAD gives a handle only if the library is loaded already, so StepCount reads the
  // counter of the copy the car runs. The handle still counts as a reference, which dlclose gives
  // back at the end.
  void *lib =
      dlopen((std::string("data/cars/coupe/plugins/straight.so")).c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(lib);
  auto steps = reinterpret_cast<int (*)()>(dlsym(lib, "StepCount"));
  ASSERT_TRUE(steps);
  const int before = steps();
  // Marks unlike the 300 and 50 the plug-in puts out: if they survive the step, nothing of the
  // refused output reached the car.
  car->engine->rotationV = 42;
  car->wheel[0]->rotV = 7;
  car->extPhysics->SetSpare(24, 1); // NaN in spare output 29
  Messages m;
  drive.Step();
  EXPECT_TRUE(PluginFailed());
  EXPECT_TRUE(m.Has("Dynaxo/DLL: DLL produces NaN output"));
  EXPECT_EQ(car->engine->rotationV, 42);
  EXPECT_EQ(car->wheel[0]->rotV, 7);
  // The plug-in did run this once; it was its output that was refused.
  EXPECT_EQ(steps(), before + 1);
  // No plug-in car steps until the runner clears the flag.
  car->extPhysics->SetSpare(24, 0);
  // The plug-in's output is good again, yet the count must stand still: the flag holds the car,
  // not the NaN.
  drive.Run(5);
  EXPECT_EQ(steps(), before + 1);
  RTestHost::ClearPhysicsError();
  drive.Run(5);
  // The one refused step and five after the flag was cleared: 1 + 5 = 6.
  EXPECT_EQ(steps(), before + 6);
  EXPECT_EQ(car->engine->rotationV, 300);
  dlclose(lib);
}

TEST(PhysicsPlugin, AnErrorTextFromTheSecondCarStopsBoth) {
  Drive::Options o = PluginCar("straight");
  o.cars = 2;
  Drive drive(o);
  ASSERT_TRUE(drive.car[0]->physicsPlugin && drive.car[1]->physicsPlugin);
  drive.Run(5);
  Messages m;
  {
    RConsoleTo capturing(&CaptureConsole);
    RScopedView<RServices> captured(&capturing);
    drive.car[1]->extPhysics->SetSpare(25, 1);
    drive.Step();
  }
  // Cleared before the further steps, so that only the flag can be what holds the cars back.
  drive.car[1]->extPhysics->SetSpare(25, 0);
  EXPECT_TRUE(PluginFailed());
  EXPECT_TRUE(m.Has("Dynaxo/DLL plugin error: wheel off"));
  EXPECT_TRUE(m.Has("Phyplugin says: wheel off"));
  // A step of the plug-in would put its own engine speed over this mark.
  drive.car[0]->engine->rotationV = 42;
  drive.Run(3);
  EXPECT_EQ(drive.car[0]->engine->rotationV, 42) << "the first car stepped on";
}

TEST(PhysicsPlugin, OnlyAPlainNameOfVersion100OrLaterLoads) {
  const struct {
    const char *name;
    bool loads;
  } cases[] = {{"straight", true},
               {"straight_v99", false},
               {"../plugins/straight", false},
               {"missing", false}};
  for (const auto &c : cases) {
    Drive::Options o = PluginCar("straight");
    // Both libraries are in place, so straight_v99 is refused for its version and the name with a
    // path for its form; only "missing" has no file.
    o.plugins = {"straight", "straight_v99"};
    o.carKeys = std::string("car.physics=") + c.name + "\n";
    // Made before the Drive, because the car loads its plug-in while the Drive is being built.
    Messages m;
    Drive drive(o);
    RCar *car = drive.car[0];
    EXPECT_EQ(car->physicsPlugin != nullptr, c.loads) << c.name;
    EXPECT_EQ(car->physicsType, RCar::PHYSICS_PLUGIN) << c.name; // asked for, whatever came of it
    if (!c.loads) {
      EXPECT_TRUE(m.Has("attempted to load bad physics dll")) << c.name;
    }
  }
}

TEST(PhysicsPlugin, WithoutTheBridgeEnabledTheCarKeepsItsOwnPhysics) {
  Drive::Options o = PluginCar("straight");
  // Replaces the enabling key while the car still asks for the plug-in. The type then falls back
  // to internal, unlike after a failed load, where it stays PHYSICS_PLUGIN.
  o.settings = "motrel.enable=0\n";
  Drive drive(o);
  EXPECT_FALSE(drive.car[0]->physicsPlugin);
  EXPECT_EQ(drive.car[0]->physicsType, RCar::PHYSICS_INTERNAL);
}

} // namespace
