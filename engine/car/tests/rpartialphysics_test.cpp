// The partial-physics host with the test library (tests/plugins/
// partialphysics.cpp): what loads when, the records it is handed, the
// engine's torque and the aerodynamic forces it gives back, and the ten
// nearest opponents.
#include "drive.h"
#include "messages.h"

#include "engine/car/rbody.h"
#include "engine/car/rengine.h"
#include "engine/car/rpartialphysics.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rpassingviews.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <vector>

namespace {

// With model false the partialphysics.model key is left out, while the engine and aero keys and
// the plug-in file stay, so a test can take away just the car's own request for a library.
Drive::Options PartialCar(const char *plugin, const std::string &settings = "pdynaxo.enable=1\n",
                          bool model = true) {
  Drive::Options o;
  o.settings = settings;
  o.carKeys = (model ? "partialphysics.model=" + std::string(plugin) + "\n" : std::string()) +
              "partialphysics.engine=1\npartialphysics.aero=1\n";
  o.pluginDir = VELKOR_CAR_PLUGIN_DIR;
  o.plugins = {plugin};
  return o;
}

// The test library as the car loaded it, for its Test* exports.
class Library {
public:
  explicit Library(const char *name) {
    // RTLD_NOLOAD opens nothing new: it yields a handle when this same file is already in the
    // process and null otherwise. The test therefore talks to the copy the car uses, and a null
    // handle shows that no library was loaded.
    handle_ = dlopen(("data/cars/coupe/plugins/" + std::string(name) + ".so").c_str(),
                     RTLD_NOW | RTLD_NOLOAD);
  }
  ~Library() {
    // Gives back the reference the dlopen above added. A Library declared after its Drive is
    // destroyed first, so this reference is gone before the car goes.
    if (handle_) dlclose(handle_);
  }
  // A copy would close the one handle twice.
  Library(const Library &) = delete;
  Library &operator=(const Library &) = delete;
  bool IsOpen() const { return handle_ != nullptr; }
  // The cast checks neither the signature nor whether the symbol was found, so F must match the
  // export exactly and IsOpen must have been asserted first.
  template <class F> F Get(const char *name) { return reinterpret_cast<F>(dlsym(handle_, name)); }
  int Count(const char *what) { return Get<int (*)(const char *)>("TestCount")(what); }
  void SetAero(int count, float forceZ) { Get<void (*)(int, float)>("TestSetAero")(count, forceZ); }
  void Records(RPartialGlobal *g, RPartialStep *s, RPartialCarState *c) {
    Get<void (*)(RPartialGlobal *, RPartialStep *, RPartialCarState *)>("TestRecords")(g, s, c);
  }

private:
  void *handle_ = nullptr;
};

void CaptureConsole(const char *line) { Messages::Add(line); }

TEST(PartialPhysics, NothingLoadsUnlessTheEngineAndTheCarBothAskForIt) {
  const struct {
    const char *name, *settings;
    bool model;
  } cases[] = {{"switched off", "pdynaxo.enable=0\n", true},
               {"no model", "pdynaxo.enable=1\n", false}};
  for (const auto &c : cases) {
    Drive drive(PartialCar("partial", c.settings, c.model));
    const RPartialPhysics *p = drive.car[0]->partialPhysics;
    // The object exists even when nothing is loaded; flags and library tell the two states apart,
    // not the pointer.
    ASSERT_TRUE(p) << c.name;
    EXPECT_EQ(p->flags, 0u) << c.name;
    EXPECT_FALSE(p->library) << c.name;
    EXPECT_FALSE(p->engineStep) << c.name;
    // Asks the process itself, beyond the car's own pointers. It also needs each earlier Drive in
    // this process to have released the library.
    Library lib("partial");
    EXPECT_FALSE(lib.IsOpen()) << c.name;
  }
}

TEST(PartialPhysics, TheLibraryTakesTheRecordsAndGivesTheEnginesTorque) {
  Drive drive(PartialCar("partial"));
  RCar *car = drive.car[0];
  RPartialPhysics *p = car->partialPhysics;
  ASSERT_TRUE(p->library);
  EXPECT_EQ(p->flags, uint32_t(RPartialPhysics::ENGINE | RPartialPhysics::AERO));
  EXPECT_TRUE(p->carSetState && p->engineStep && p->aeroStep && p->debugGetString &&
              p->stepSetState && p->globalSetState && p->getPluginInfo);
  Library lib("partial");
  ASSERT_TRUE(lib.IsOpen());
  // The global record has gone out before the first step; the step, car and engine counts below
  // start with drive.Step().
  EXPECT_EQ(lib.Count("global"), 1);

  lib.Get<void (*)(float)>("TestSetTorque")(123);
  // Time, position and engine speed are read before the step, because the records describe the car
  // as the step finds it, not as it leaves it.
  const int now = drive.Now();
  const DVector3 before = car->body->position;
  // Radians a second to turns a minute: 104.72 / 6.28319 * 60 is about 1000.
  const float rpm = car->engine->rotationV / 6.28319f * 60;
  drive.Step();
  EXPECT_EQ(lib.Count("step"), 1);
  EXPECT_EQ(lib.Count("car"), 1);
  EXPECT_EQ(lib.Count("engine"), 1);
  EXPECT_EQ(car->engine->torque, 123);

  RPartialGlobal g;
  RPartialStep s;
  RPartialCarState c;
  lib.Records(&g, &s, &c);
  EXPECT_EQ(g.one, 1);
  EXPECT_EQ(g.trackLength, RCTX->GetTrackLength());
  EXPECT_EQ(s.time, now);
  const float centre[3] = {before.x, before.y, before.z};
  for (int a = 0; a < 3; a++) {
    // The box holds the lowest corner in its first three values and the highest in its last three,
    // with the body's position halfway: a size of 4 gives the centre - 2 and + 2.
    EXPECT_NEAR(s.box[a], centre[a] - car->boundSize[a] / 2, 1e-3f) << a;
    EXPECT_NEAR(s.box[3 + a], centre[a] + car->boundSize[a] / 2, 1e-3f) << a;
  }
  // A size of zero would let the box checks above pass with both corners on the centre.
  EXPECT_GT(car->boundSize[0], 0);
  EXPECT_EQ(c.carIndex, car->index);
  EXPECT_EQ(c.flags, 0);
  EXPECT_STREQ(c.name, "coupe");
  EXPECT_NEAR(c.position[1], before.y, 1e-3f);
  // The record's quaternion puts w first.
  EXPECT_FLOAT_EQ(c.orientation[0], car->body->orientation.w);
  EXPECT_FLOAT_EQ(c.rpm, rpm);
  EXPECT_EQ(c.opponentCount, 0);
}

TEST(PartialPhysics, TheAeroCountIsBoundedAndANaNResultIsRefused) {
  Drive drive(PartialCar("partial"));
  Library lib("partial");
  ASSERT_TRUE(lib.IsOpen());
  // A count of 15 is cut to 10 and -3 raised to 0. A NaN or infinite force drops the whole result,
  // so 2 becomes 0 rather than 1. The last case shows that a refusal does not carry over to the
  // next step.
  const struct {
    int count;
    float forceZ;
    int used;
  } cases[] = {{4, -10, 4}, {15, -10, 10},    {-3, -10, 0},
               {2, NAN, 0}, {1, INFINITY, 0}, {10, -10, 10}};
  for (const auto &c : cases) {
    lib.SetAero(c.count, c.forceZ);
    drive.Step();
    EXPECT_EQ(drive.car[0]->partialPhysics->aeroOutput.n, c.used) << c.count << " " << c.forceZ;
  }
}

// With no brakes held, a backward force from the library rolls the car back;
// with an empty result the car applies no drag or wings of its own either.
TEST(PartialPhysics, TheBodyTakesTheLibrarysForcesInPlaceOfItsOwn) {
  float speed[2];
  for (int run = 0; run < 2; run++) {
    // A new Drive for each run starts both from the same standing car.
    Drive drive(PartialCar("partial"));
    Library lib("partial");
    ASSERT_TRUE(lib.IsOpen());
    lib.SetAero(run == 0 ? 1 : 0, -3000); // plug-in X: the car's z
    // Without engine torque, the difference between the two runs comes from the library's
    // aerodynamic force.
    lib.Get<void (*)(float)>("TestSetTorque")(0);
    drive.Run(1000);
    speed[run] = drive.car[0]->body->velocity.z;
  }
  EXPECT_LT(speed[0], -0.5f);
  EXPECT_NEAR(speed[1], 0, 0.05f);
}

TEST(PartialPhysics, AnotherInterfaceVersionIsReportedAndUsedAnyway) {
  // Must exist before the Drive, since the version is reported while the car loads.
  Messages m;
  Drive::Options o = PartialCar("partial_v2");
  Drive drive(o);
  EXPECT_TRUE(m.Has("plugin=2, Velkor=1"));
  Library lib("partial_v2");
  ASSERT_TRUE(lib.IsOpen());
  drive.Run(3);
  EXPECT_EQ(lib.Count("engine"), 3);
}

TEST(PartialPhysics, ALibraryWithoutItsStepsLeavesNoAeroAndTheEnginesCurves) {
  Messages m;
  Drive drive(PartialCar("partial_bare"));
  RCar *car = drive.car[0];
  EXPECT_TRUE(m.Has("RPartialPhysics: can't find EngineStep function in plugin"));
  EXPECT_TRUE(m.Has("RPartialPhysics: can't find AeroStep function in plugin"));
  ASSERT_TRUE(car->partialPhysics->library);
  // The car's keys still ask for the engine and the library stays loaded; the missing EngineStep
  // alone makes this false.
  EXPECT_FALSE(car->partialPhysics->HasEngine());
  car->controls.throttle = 0;
  drive.Run(5);
  EXPECT_EQ(car->partialPhysics->aeroOutput.n, 0);
  EXPECT_NE(car->engine->torque, 321); // the library's default never came
}

TEST(PartialPhysics, DebugTextsAndTheCarStateDumpReachTheConsole) {
  Drive drive(PartialCar("partial", "pdynaxo.enable=1\npdynaxo.debug_input=1\n"));
  Messages m;
  const int now = drive.Now();
  {
    // The console is redirected for this one step; leaving the block takes the view off before the
    // object it points to.
    RConsoleTo capturing(&CaptureConsole);
    RScopedView<RServices> captured(&capturing);
    drive.Step();
  }
  EXPECT_TRUE(m.Has("DLL: car 0 at " + std::to_string(now) + " ms"));
  EXPECT_TRUE(m.Has("pP: cgHgt="));
  EXPECT_TRUE(m.Has("carIndex=0, name=coupe, AI=0, NW=0"));
  EXPECT_TRUE(m.Has("No opponents."));
  EXPECT_TRUE(m.Has("suspHgt vs cgHgt: "));
}

TEST(PartialPhysics, CarStateOfATwoWheeledCarLeavesTheOtherWheelsAndReadsRawPedals) {
  Drive drive;
  RCar *car = drive.car[0];
  // Lets the car settle on its suspension, so that the wheels carry the loads used below.
  drive.Run(20);
  class RawPedals : public RPassingServices {
  public:
    // Each slot gives a different value, so a mix-up of pedals would show.
    bool ControlRawValue(int slot, float *value) override {
      *value = 0.01f * float(slot);
      return true;
    }
  } pedals;
  // Optional, so that the view can be taken off before the end of the test.
  std::optional<RScopedView<RServices>> raw(&pedals);
  RPartialCarState r;
  memset(&r, 0, sizeof r);
  // 77 is a marker: wheels beyond wheelCount must keep it.
  for (int i = 0; i < 4; i++) r.suspHgt[i] = r.wheelAngle[i] = 77;
  car->wheel[0]->steerAngle = 0.1f;
  // Lowered for this one call, then set back to 4 so that the car is whole again when it is torn
  // down.
  car->wheelCount = 2;
  car->FillPartialPhysicsState(&r);
  car->wheelCount = 4;
  raw.reset();

  EXPECT_FLOAT_EQ(r.throttle, 0.01f * float(RCTL_THROTTLE));
  EXPECT_FLOAT_EQ(r.brake, 0.01f * float(RCTL_BRAKES));
  EXPECT_FLOAT_EQ(r.clutch, 0.01f * float(RCTL_CLUTCH));
  EXPECT_EQ(r.suspHgt[2], 77);
  EXPECT_EQ(r.suspHgt[3], 77);
  EXPECT_EQ(r.wheelAngle[3], 77);
  EXPECT_EQ(r.wheelAngle[0], 0.1f);
  float h[2], load = 0;
  for (int i = 0; i < 2; i++) {
    h[i] = car->susp[i]->length + car->wheel[i]->surfaceInfo.contact + car->wheel[i]->radius;
    EXPECT_FLOAT_EQ(r.suspHgt[i], h[i]);
    load += car->wheel[i]->load;
  }
  ASSERT_GT(load, 1000); // the front wheels carry the car
  float cg = 0;
  // The weights 1 - load / total add up to 1 for two wheels, and the wheel with more load counts
  // less. With loads 3000 and 1000, heights 0.5 and 0.6 and cg.y 0, the result is 0.25 * 0.5 +
  // 0.75 * 0.6 = 0.575.
  for (int i = 0; i < 2; i++) cg += (1 - car->wheel[i]->load / load) * (car->cg.y + h[i]);
  EXPECT_NEAR(r.cgHgt, cg, 1e-4f);
}

// ---- opponents --------------------------------------------------------------

std::vector<RCar *> scene;

// The scene's table is the test's.
class OpponentsScene : public RPassingSceneView {
public:
  int CarCount() override { return int(scene.size()); }
  RCar *Car(int i) override { return i >= 0 && i < int(scene.size()) ? scene[size_t(i)] : nullptr; }
};

TEST(PartialPhysics, TheTenNearestOpponentsGoOutInOrderOfLapDistance) {
  Drive drive;
  RCar *self = drive.car[0];
  OpponentsScene opponents;
  RScopedView<RSceneView> withOpponents(&opponents);
  // Lap distances by scene slot; the car itself sits in slot 5.
  const float lon[12] = {-5, 300, 12, -1, 50, 0, -70, 2, 900, 33, 4, 60};
  // Eleven others compete for ten places, so slot 8 at 900 drops out. The car's own 0 would come
  // first if it were not skipped.
  scene.clear();
  for (int i = 0; i < 12; i++) {
    // The test owns the cars made here, while self belongs to the Drive; the deletes below pass
    // over it for that reason.
    RCar *c = i == 5 ? self : new RCar("coupe", 0);
    c->index = i;
    c->telemetry->longDistanceLap = lon[i];
    scene.push_back(c);
  }
  // Slot 7 at distance 2 comes second in the order, so its flag and position are checked in
  // opponent[1].
  scene[7]->SetNetworkCar(true);
  scene[7]->body->position.Set(1, 2, 3);

  RPartialCarState r;
  memset(&r, 0, sizeof r);
  self->FillPartialPhysicsOpponents(&r);
  const int expected[10] = {3, 7, 10, 0, 2,
                            9, 4, 11, 6, 1}; // |lon| 1, 2, 4, 5, 12, 33, 50, 60, 70, 300
  ASSERT_EQ(r.opponentCount, 10);
  for (int k = 0; k < 10; k++) {
    EXPECT_EQ(r.opponent[k].carIndex, expected[k]) << k;
    // The order goes by size, but the record keeps the sign: slot 3 comes first with -1.
    EXPECT_EQ(r.opponent[k].lon, lon[expected[k]]) << k;
  }
  EXPECT_EQ(r.opponent[1].flags, RPartialCarState::NETWORK);
  EXPECT_EQ(r.opponent[1].position[2], 3);

  // Three cars: the two others.
  for (int i = 2; i < 12; i++)
    if (scene[size_t(i)] != self) delete scene[size_t(i)];
  // Drops the deleted pointers, and self from slot 5 with them, so self is added again as the
  // third car.
  scene.resize(2);
  scene.push_back(self);
  self->FillPartialPhysicsOpponents(&r);
  // The record still holds the ten from before, so the count must be written anew.
  EXPECT_EQ(r.opponentCount, 2);
  EXPECT_EQ(r.opponent[0].carIndex, 0);
  EXPECT_EQ(r.opponent[1].carIndex, 1);
  for (RCar *c : scene)
    if (c != self) delete c;
  scene.clear();
}

} // namespace
