// Loading a car: the shipped coupe loads clean; keys come from the setup,
// then car.ini, then the default car; the identity and version checks; the
// corrections with their warnings; a car without the default car stops the
// program.
#include "cartest.h"

#include "engine/car/rbody.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsteer.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/car/rwing.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rproblems.h"
#include "vaska/toolkit/pvalues.h"

#include <cstdio>
#include <filesystem>

namespace {

// The fixture for the tests that load one car at a time. LoadCar returns the car whether or not
// its load succeeded and leaves the result in loaded_, so a test checks loaded_ before it reads
// the car's parts.
class CarLoadTest : public CarTest {
protected:
  // A car of our own in data/cars/<name>: the given car.ini keys behind a
  // complete identity, falling back on the shipped default car.
  RCar *LoadCar(const char *name, const std::string &ini, const char *setup = nullptr) {
    // The text goes to disk just as it was given: a caller that wants the car to load puts id and
    // version into it itself. A second call under the same name replaces the car.ini but leaves a
    // setup written earlier in the car's directory.
    host_->WriteFile(std::string("data/cars/") + name + "/car.ini", ini);
    RCar *car = new RCar(name, 0);
    // The car joins the fixture's list before it loads, so one whose load is refused is listed
    // like the others.
    cars.push_back(car);
    // The setup's name has to be in place before Load, which looks keys up in the setup first.
    // With null the car keeps the name it was constructed with.
    if (setup) car->setupName = setup;
    loaded_ = car->Load();
    return car;
  }
  // The result of the latest LoadCar; the next call overwrites it, so each load is checked before
  // another follows.
  bool loaded_ = false;
};

// What a load said apart from the model library's note that the body's
// material has no shader: the car's shader file comes with its graphics.
std::string Unexpected(const RProblems &problems) {
  // Joins the remaining texts, one to a line, and returns an empty string when there are none.
  // Comparing that string with "" makes a failing test print the very texts that were too many.
  std::string out;
  for (const std::string &t : problems.texts())
    if (t.find("No shader found for material") == std::string::npos) out += t + "\n";
  return out;
}

// Load is called directly here because LoadCar would write a car.ini over the shipped one.
TEST_F(CarLoadTest, TheShippedCoupeLoadsWithoutAWord) {
  RProblems problems;
  RCar *car = new RCar("coupe", 0);
  cars.push_back(car);
  // A failed load has to end the test here, since the checks below reach through body, engine and
  // gearbox.
  ASSERT_TRUE(car->Load()) << problems.all();
  EXPECT_EQ(Unexpected(problems), "");
  EXPECT_STREQ(car->carName.GetCString(), "Coupe");
  EXPECT_STREQ(car->carId.GetCString(), "coupe");
  EXPECT_EQ(car->wheelCount, 4);
  EXPECT_FLOAT_EQ(car->body->mass, 1100);
  EXPECT_FLOAT_EQ(car->engine->mass, 150);
  EXPECT_EQ(car->gearbox->gears, 6);
  EXPECT_TRUE(car->TestFlags(RCAR_AUTO_CLUTCH));
  EXPECT_EQ(car->diffCount, 1);
  // The body model gives the collision box: 4.3 m long.
  ASSERT_NE(car->body->modelBody, nullptr);
  EXPECT_NEAR(car->body->boxSize[2], 4.3f, 1e-4f);
  // The serial equals the context's counter right after this load, so it is the number of the
  // latest car loaded. Another load between the two would raise the counter and break the
  // comparison.
  EXPECT_EQ(car->loadSerial, RCTX->carsLoaded.load());
}

// Each expected value can come from one source only: 3 from the setup, 1.5 from car.ini, 1000 from
// the default car and 50 from the code. A lookup in the wrong order therefore shows as another
// number, such as accFactor 2 instead of 3.
TEST_F(CarLoadTest, KeysComeFromTheSetupThenCarIniThenTheDefaultCar) {
  host_->WriteFile("data/cars/prec/setup/fast/setup.ini", "car\n{\n  acc_factor=3\n}\n");
  RCar *car =
      LoadCar("prec", "car\n{\n  id=prec\n  version=100\n  acc_factor=2\n  grip_factor=1.5\n}\n",
              "fast.ini"); // the extension is cut: setup/fast/setup.ini
  ASSERT_TRUE(loaded_);
  EXPECT_FLOAT_EQ(car->accFactor, 3);           // the setup over car.ini
  EXPECT_FLOAT_EQ(car->gripFactorPlayer, 1.5f); // car.ini where the setup has none
  EXPECT_FLOAT_EQ(car->body->mass, 1000);       // the default car's
  EXPECT_FLOAT_EQ(car->aiMaxVelocity, 50);      // nowhere: the written default

  // Without the setup car.ini holds.
  RCar *plain = LoadCar("prec", "car\n{\n  id=prec\n  version=100\n  acc_factor=2\n}\n");
  // The fast setup is still on disk for this car, so the 2 also shows that a setup counts only
  // when setupName asks for it.
  ASSERT_TRUE(loaded_);
  EXPECT_FLOAT_EQ(plain->accFactor, 2);
  // A setup that isn't there leaves car.ini in charge.
  RCar *missing = LoadCar("prec", "car\n{\n  id=prec\n  version=100\n  acc_factor=2\n}\n", "slow");
  // A setup name without a file is no reason to refuse the car.
  ASSERT_TRUE(loaded_);
  EXPECT_FLOAT_EQ(missing->accFactor, 2);
}

// Every section the load reads, each key with a value of its own, so a
// read that lands in another member or another section's key shows.
TEST_F(CarLoadTest, EachSectionsKeysLandInTheirMembers) {
  // One row is a settings line, a reader for the member it should reach and the value expected
  // there. An empty line adds a second check on the line before it, as flash_lights=250 sets both
  // onCount and offCount. A null reader marks a line that is written but not checked by itself.
  // The lines all go into a single car, so a new row must not contradict another: wheel5 exists
  // only because car.wheels is 6.
  const struct {
    const char *line;
    // Counts and flags are read as float too, so one comparison serves the whole table. The
    // lambdas capture nothing, which is what lets them convert to this plain function pointer.
    float (*read)(const RCar *);
    float expected;
  } cases[] = {
      // As shipped the centre of gravity moves into cgShift; either way the sum.
      {"car.cg.x=0.11", [](const RCar *c) { return c->cg.x + c->cgShift.x; }, 0.11f},
      {"car.cg.y=0.37", [](const RCar *c) { return c->cg.y + c->cgShift.y; }, 0.37f},
      {"car.cg.z=-0.13", [](const RCar *c) { return c->cg.z + c->cgShift.z; }, -0.13f},
      {"car.ff_factor=1.7", [](const RCar *c) { return c->ffMzFactor; }, 1.7f},
      {"car.ff_gain=2", [](const RCar *c) { return c->ffGain; }, 2},
      // The gain scales all but the aligning torque.
      {"car.ff_friction=0.3", [](const RCar *c) { return c->ffFrictionFactor; }, 0.6f},
      {"car.ff_stickfriction=0.4", [](const RCar *c) { return c->ffStickFrictionFactor; }, 0.8f},
      {"car.ff_damping=0.45", [](const RCar *c) { return c->ffDampingFactor; }, 0.9f},
      {"car.ff_inertia=0.35", [](const RCar *c) { return c->ffInertiaFactor; }, 0.7f},
      {"car.acc_factor=1.3", [](const RCar *c) { return c->accFactor; }, 1.3f},
      {"car.grip_factor=1.2", [](const RCar *c) { return c->gripFactorPlayer; }, 1.2f},
      {"car.wheels=6", [](const RCar *c) { return float(c->wheelCount); }, 6},
      {"animation.flash_lights=250", [](const RCar *c) { return float(c->flasher->onCount); }, 250},
      {"", [](const RCar *c) { return float(c->flasher->offCount); }, 250},
      {"particles.backfire.time=410", [](const RCar *c) { return float(c->backfireTime); }, 410},
      {"particles.backfire.time_variance=120",
       [](const RCar *c) { return float(c->backfireTimeVariance); }, 120},
      {"particles.backfire.timeout=430", [](const RCar *c) { return float(c->backfireTimeout); },
       430},
      {"particles.backfire.min_rpm=5100", [](const RCar *c) { return float(c->backfireMinRpm); },
       5100},
      {"particles.backfire.max_rpm=9100", [](const RCar *c) { return float(c->backfireMaxRpm); },
       9100},
      {"particles.backfire.exhaust0.pos=0 0 -2",
       [](const RCar *c) { return float(c->exhaustCount); }, 2},
      {"particles.backfire.exhaust1.pos=0.3 0 -2", nullptr, 0},
      {"ai.understeer_correct=0.21", [](const RCar *c) { return c->aiUndersteerCorrect; }, 0.21f},
      {"ai.oversteer_correct=0.22", [](const RCar *c) { return c->aiOversteerCorrect; }, 0.22f},
      {"ai.grip_factor=0.93", [](const RCar *c) { return c->gripFactorAI; }, 0.93f},
      {"ai.rc_factor=0.23", [](const RCar *c) { return c->rcFactorAI; }, 0.23f},
      {"ai.cg_factor=0.24", [](const RCar *c) { return c->cgFactorAI; }, 0.24f},
      {"ai.max_velocity=61", [](const RCar *c) { return c->aiMaxVelocity; }, 61},
      {"abs.max_velocity_ratio=1.15", [](const RCar *c) { return c->absMaxVelocityRatio; }, 1.15f},
      {"abs.min_velocity_ratio=1.02", [](const RCar *c) { return c->absMinVelocityRatio; }, 1.02f},
      {"abs.min_velocity=3.5", [](const RCar *c) { return c->absMinVelocity; }, 3.5f},
      {"abs.braking_factor=0.65", [](const RCar *c) { return c->absBrakingFactor; }, 0.65f},
      {"abs.enable=1", [](const RCar *c) { return float(c->TestFlags(RCAR_ABS)); }, 1},
      {"engine.shifting.blip_throttle=0.3", [](const RCar *c) { return c->blipThrottle; }, 0.3f},
      {"", [](const RCar *c) { return float(c->TestFlags(RCAR_BLIP_THROTTLE)); }, 1},
      {"engine.shifting.cut_throttle=0",
       [](const RCar *c) { return float(c->TestFlags(RCAR_CUT_THROTTLE)); }, 0},
      {"engine.autoclutch=0", [](const RCar *c) { return float(c->TestFlags(RCAR_AUTO_CLUTCH)); },
       0},
      // The parts' own sections, handed the same settings.
      {"body.mass=1234", [](const RCar *c) { return c->body->mass; }, 1234},
      {"body.width=1.9", [](const RCar *c) { return c->body->boxSize[0]; }, 1.9f},
      {"body.length=4.1", [](const RCar *c) { return c->body->boxSize[2]; }, 4.1f},
      {"aero.body.cx=0.33", [](const RCar *c) { return c->body->cx; }, 0.33f},
      {"engine.mass=160", [](const RCar *c) { return c->engine->mass; }, 160},
      {"engine.idle_rpm=950", [](const RCar *c) { return c->engine->idleRPM; }, 950},
      {"engine.stall_rpm=500", [](const RCar *c) { return c->engine->stallRPM; }, 500},
      {"engine.braking_coeff=0.7", [](const RCar *c) { return c->engine->brakingCoeff; }, 0.7f},
      {"gearbox.gear1.engine_map=0.8", [](const RCar *c) { return c->engine->gearMap[1]; }, 0.8f},
      {"traction_control.min_velocity=4", [](const RCar *c) { return c->engine->tcMinVelocity; },
       4},
      {"engine.jitter.amplitude=0.02", [](const RCar *c) { return c->engine->jitterAmplitude; },
       0.02f},
      {"engine.cylinders=6", [](const RCar *c) { return float(c->engine->cylinders); }, 6},
      {"engine.rumble_maxrpm=9000", [](const RCar *c) { return c->engine->rumbleMaxRPM; }, 9000},
      {"engine.speedlimiter.velocity=30",
       [](const RCar *c) { return c->engine->speedLimiterVelocity; }, 30},
      {"gearbox.gears=5", [](const RCar *c) { return float(c->gearbox->gears); }, 5},
      {"susp1.k=31000", [](const RCar *c) { return c->susp[1]->k; }, 31000},
      {"wheel5.radius=0.31", [](const RCar *c) { return c->wheel[5]->radius; }, 0.31f},
      {"wheel2.width=0.27", [](const RCar *c) { return c->wheel[2]->width; }, 0.27f},
      {"wheel2.max_braking=2500", [](const RCar *c) { return c->wheel[2]->maxBraking; }, 2500},
      {"wheel2.brake_max_temp=800", [](const RCar *c) { return c->wheel[2]->brakeMaxTemp; }, 800},
      {"wheel2.toe=0.5", [](const RCar *c) { return c->wheel[2]->toe * 57.29578f; }, 0.5f},
      {"wheel2.rolling_coeff=0.015", [](const RCar *c) { return c->wheel[2]->rollingCoeff; },
       0.015f},
      {"wheel2.tire_model.damping_predict_lat=0.45",
       [](const RCar *c) { return c->wheel[2]->dampPredictLat; }, 0.45f},
      {"wheel2.pacejka.optimal_slipratio=0.12",
       [](const RCar *c) { return c->wheel[2]->optimalSlipRatio; }, 0.12f},
      {"aero.wings=1", [](const RCar *c) { return float(c->wingCount); }, 1},
      {"aero.wing0.span=1.4", [](const RCar *c) { return c->wing[0]->span; }, 1.4f},
      {"steer.lock=540", [](const RCar *c) { return c->steer->lock; }, 3 * 3.14159265f},
      {"clutch.max_torque=345", [](const RCar *c) { return c->driveLine->clutchMaxTorque; }, 345},
  };
  // These keys make the car loadable; without an id and a version that pass, no row could be
  // checked.
  std::string dotted = "car.name=P\ncar.id=prec\ncar.version=100\n";
  // The whole text is built before the single load, so a reader sees the effect of every line,
  // later ones included. That is why the row for exhaust0 can expect an exhaustCount of 2:
  // exhaust1 comes in the row after it.
  for (const auto &c : cases)
    if (*c.line) dotted += std::string(c.line) + "\n";
  RProblems problems;
  // The rows use dotted keys, and RInfoText turns them into the text that is written as car.ini.
  RCar *car = LoadCar("prec", RInfoText(dotted));
  ASSERT_TRUE(loaded_) << problems.all();
  for (const auto &c : cases) {
    if (c.read) {
      // The tolerance grows with the value: about 0.0001 for 0.11 but about 3.1 for 31000, where a
      // fixed 0.0001 would be finer than a float can resolve. Angles are stored in radians, so toe
      // is turned back into degrees by its reader, and a lock of 540 degrees is expected as 3 pi,
      // about 9.42.
      EXPECT_NEAR(c.read(car), c.expected, 1e-4f * (1 + fabsf(c.expected))) << c.line;
    }
  }
}

// Versions compare as text, not as numbers. "089" falls short of "090" at its second character,
// the empty version sorts before everything, and "1" passes although as a number it would be far
// below 90. The two bad ids come with version 100, so the id alone decides those rows.
TEST_F(CarLoadTest, IdentityAndVersionDecideWhetherTheCarLoads) {
  const struct {
    // A null warning means that the texts aren't checked for that row, not that the load must be
    // silent.
    const char *id, *version;
    bool loads;
    const char *warning;
  } cases[] = {
      {"prec", "1", true, nullptr}, // "1" sorts after "090"
      {"prec", "090", true, nullptr},
      {"prec", "100", true, nullptr},
      {"prec", "089", false,
       "Car 'P' is incompatible with this Velkor version (car=089, need 090)"},
      {"prec", "", false, "Car 'P' is incompatible with this Velkor version (car=, need 090)"},
      {"bad id", "100", false, "Car 'P' has bad ID (bad id)"},
      {"", "100", false, "Car 'P' has bad ID ()"},
  };
  for (const auto &c : cases) {
    // A new collector for each row keeps a warning of an earlier row from satisfying this one.
    RProblems problems;
    std::string ini = "car\n{\n  name=P\n";
    ini += std::string("  id=") + c.id + "\n";
    ini += std::string("  version=") + c.version + "\n}\n";
    // The rows share one directory, each car.ini replacing the last. The returned car isn't
    // needed, as loaded_ and the collected texts tell the outcome.
    LoadCar("prec", ini);
    EXPECT_EQ(loaded_, c.loads) << c.id << " " << c.version;
    if (c.warning) {
      EXPECT_TRUE(problems.contains(c.warning)) << problems.all();
    }
  }
}

// The car is made by hand because LoadCar would first write the file that has to be missing.
TEST_F(CarLoadTest, AMissingCarIniIsToldAndTheCarDoesNotLoad) {
  RProblems problems;
  RCar *car = new RCar("nosuchcar", 0);
  cars.push_back(car);
  EXPECT_FALSE(car->Load());
  EXPECT_TRUE(problems.contains(
      "Can't find car.ini for 'nosuchcar' (file 'data/cars/nosuchcar/car.ini' not found)"))
      << problems.all();
  // Calling back() on an empty vector is undefined, so the test stops here when no text was shown.
  // The message must reach both the problem list and the screen texts.
  ASSERT_FALSE(infoTexts.empty());
  EXPECT_NE(infoTexts.back().find("Can't find car.ini for 'nosuchcar'"), std::string::npos);
}

TEST_F(CarLoadTest, CorrectedValuesAreWarnedAndTheLoadGoesOn) {
  RProblems problems;
  // One file holds several values outside their limits, and each is dealt with on its own: 10
  // wheels become 8, 12 wings become 10 and a mass of 0 becomes 0.1. In arb1 the left index 0 is
  // in range, so the warning names the right one, -1.
  RCar *car = LoadCar("prec", "car\n{\n  id=prec\n  version=100\n  wheels=10\n}\n"
                              "aero\n{\n  wings=12\n}\n"
                              "antirollbar\n{\n  count=2\n  arb0\n  {\n    susp_left=4\n  }\n"
                              "  arb1\n  {\n    susp_left=0\n    susp_right=-1\n  }\n}\n"
                              "body\n{\n  mass=0\n}\n");
  ASSERT_TRUE(loaded_);
  EXPECT_EQ(car->wheelCount, 8);
  EXPECT_EQ(car->wingCount, 10);
  EXPECT_FLOAT_EQ(car->body->mass, 0.1f);
  EXPECT_TRUE(problems.contains("RCar: wheels=10, but max=8")) << problems.all();
  EXPECT_TRUE(problems.contains("RCar: too many wings defined (12, max=10)"));
  EXPECT_TRUE(
      problems.contains("Out of range right suspension (-1) in antirollbar 1; arb ignored"));

  // Four wheels whose braking factors don't average 0.5.
  problems.clear();
  std::string ini = "car\n{\n  name=P\n  id=prec\n  version=100\n}\n";
  // The four factors average 4 * 0.6 / 4 = 0.6, which the warning prints with four decimals. It is
  // only a warning: the car still loads.
  for (int i = 0; i < 4; i++) ini += "wheel" + std::to_string(i) + "\n{\n  braking_factor=0.6\n}\n";
  LoadCar("prec", ini);
  ASSERT_TRUE(loaded_);
  EXPECT_TRUE(
      problems.contains("Car 'P' braking factor of all the wheels don't average out to 0.5 per "
                        "wheel (now: 0.6000); brake balance is not correctly setup like this"))
      << problems.all();
}

// The world's gravity as the shipped settings give it, so the suspensions'
// check weighs the car.
class ShippedCarLoadTest : public CarLoadTest {
protected:
  // CarTest's hook for the settings a test runs under. The tests of this class first assert that
  // the value reached RCTX->env.gravity, since their results depend on it.
  std::string Settings() override { return "environment.gravity=9.81\n"; }
};

TEST_F(ShippedCarLoadTest, TheShippedCoupeLoadsWithoutAWord) {
  // Without gravity the wheels would carry no load and no spring could be called too soft, so the
  // silence checked below would prove nothing.
  ASSERT_NEAR(RCTX->env.gravity, 9.81f, 1e-4f);
  RProblems problems;
  RCar *car = new RCar("coupe", 0);
  cars.push_back(car);
  ASSERT_TRUE(car->Load()) << problems.all();
  EXPECT_EQ(Unexpected(problems), "");
}

// A spring too soft for a quarter of the car's whole weight is told, with
// the weight of the wheels the car has, not of wheels yet to be loaded.
TEST_F(ShippedCarLoadTest, ASpringThatTheCarsWeightBottomsOutIsTold) {
  // The bump space is restlen - minlen = 0.3 - 0.2 = 0.10 m. The body's 1000 kg alone put 2452 N
  // on each wheel, which presses a 20000 N/m spring in by 0.12 m, too far. Even 3200 N press the
  // 40000 N/m spring in by only 0.08 m, which fits.
  ASSERT_NEAR(RCTX->env.gravity, 9.81f, 1e-4f);
  const struct {
    float k;
    bool warned;
  } cases[] = {{20000, true}, {40000, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.k);
    std::string ini = "car\n{\n  name=P\n  id=prec\n  version=100\n}\nbody\n{\n  mass=1000\n}\n";
    for (int i = 0; i < 4; i++)
      ini += "susp" + std::to_string(i) +
             "\n{\n  restlen=0.3\n  minlen=0.2\n  maxlen=0.4\n  k=" + std::to_string(int(c.k)) +
             "\n}\n";
    // Collected anew for each spring, otherwise the soft spring's warning would still be found
    // when the stiff one is checked.
    RProblems problems;
    RCar *car = LoadCar("prec", ini);
    ASSERT_TRUE(loaded_);
    // The expected load comes from the loaded car, wheels included, because the text compared
    // below shows it to two decimals. Using the body's 1000 kg alone would give a different
    // number.
    const float load = car->GetTotalMass() * 0.25f * 9.81f;
    // Keeps the stiff spring's case valid: above 4000 N it would need more than 0.10 m as well and
    // the expected silence would be wrong.
    ASSERT_LT(load, 3200) << "a car of about 1300 kg";
    char text[200];
    snprintf(text, sizeof text, "approx. load = %.2fN, so deflection will be %.2fm.", double(load),
             double(load / c.k));
    // This text contains the soft spring's rate, so for 40000 it can't match in any case. The two
    // checks after it don't fix the rate, and they are what shows that the stiff spring brings no
    // warning.
    EXPECT_EQ(
        problems.contains("Car 'prec' suspension 0 will bottom out all the time. k=20000N/m,"),
        c.warned)
        << problems.all();
    EXPECT_EQ(problems.contains(text), c.warned) << problems.all();
    EXPECT_EQ(problems.contains("However, there's only 0.10m of bump space (minLen-restLen)"),
              c.warned);
  }
}

// Each suspension of the pair points to the other, so either side can find its partner. Suspension
// 0 is in no bar and keeps a null partner, which code that follows the pointer has to allow for.
TEST_F(CarLoadTest, AnAntiRollBarLinksItsTwoSuspensions) {
  RCar *car =
      LoadCar("prec", "car\n{\n  id=prec\n  version=100\n}\n"
                      "antirollbar\n{\n  count=1\n  arb0\n  {\n    susp_left=2\n    susp_right=3\n"
                      "    k=15000\n  }\n}\n");
  ASSERT_TRUE(loaded_);
  EXPECT_EQ(car->susp[2]->arbPartner, car->susp[3]);
  EXPECT_EQ(car->susp[3]->arbPartner, car->susp[2]);
  EXPECT_FLOAT_EQ(car->susp[3]->arbRate, 15000);
  EXPECT_EQ(car->susp[0]->arbPartner, nullptr);
}

// The car's own car.ini is complete, so the missing default car is the only thing that can stop
// the load.
TEST_F(CarLoadTest, ACarWithoutTheDefaultCarStopsTheProgram) {
  host_->WriteFile("data/cars/prec/car.ini", "car\n{\n  id=prec\n  version=100\n}\n");
  std::filesystem::remove("data/cars/default/car.ini");
  // In this style the child process runs the test again from its start instead of going on from a
  // bare fork, which is unreliable once other threads exist. The two file steps above are
  // therefore repeated in the child and must stand being run twice.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The block runs in the child, so the exit leaves the test program itself running. The test
  // fails if Load returns, if the exit code isn't 1 or if the error output doesn't match. The
  // pattern is a regular expression, hence the escaped parentheses.
  EXPECT_EXIT(
      {
        RCar car("prec", 0);
        car.Load();
      },
      testing::ExitedWithCode(1),
      "No data/cars/default.ini found \\(for default car parameters\\)");
}

} // namespace
