// What a car feeds its sound sets each frame, read back through the sets and
// the voices of the sound system (OpenAL's null device in the test command).
#include "looks.h"

#include "engine/car/raudioset.h"
#include "engine/car/rbody.h"
#include "engine/car/rengine.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/raudiosample.h"
#include "engine/core/rtime.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rtesthost.h"
#include "platform/sound/soundsystem.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/core/qinfo.h"

#include <cmath>

namespace {

// Engine on and off samples, wind, gear whine, the throttle-off pop, the
// brake; an exhaust for the backfire.
std::string Sounds(bool decel) {
  std::string s =
      "audio.accelerate_out.smp0.sample=engine_on.wav\n"
      "audio.accelerate_out.smp0.max=8000\naudio.accelerate_out.smp0.natural=3000\n"
      "audio.wind.smp0.sample=wind.wav\naudio.wind.smp0.max=200\n"
      "audio.wind.smp0.natural=30\n"
      "audio.gearwhine.smp0.sample=gearwhine.wav\naudio.gearwhine.smp0.max=2000\n"
      "audio.throttle_off.smp0.sample=engine_off.wav\n"
      "audio.brake.smp0.sample=skid.wav\naudio.brake.smp0.max=100000\n"
      "particles.backfire.exhaust0.pos=0 0 -2\nparticles.backfire.exhaust0.normal=0 0 -1\n"
      // The coupe's engine, for its zero-torque throttle.
      "engine.max_torque=1\nengine.curve_torque=torque.crv\nengine.max_rpm=7000\n"
      "engine.idle_rpm=900\nengine.braking_coeff=0.6\nengine.braking_offset=4\n"
      "engine.inertia.engine=0.15\n";
  if (decel)
    s += "audio.decelerate_out.smp0.sample=engine_off.wav\naudio.decelerate_out.smp0.max=8000\n"
         "audio.decelerate_out.smp0.natural=3000\n";
  return RInfoText(s);
}

struct State {
  float rpm = 3000, torque = 0, throttle = 0, brakes = 0, speed = 0;
};

class AudioTest : public LooksTest {
protected:
  RCar *SoundCar(bool decel, const char *name = "loud") {
    CopyCoupe(name, {"engine_on.wav", "engine_off.wav", "wind.wav", "gearwhine.wav", "skid.wav",
                     "torque.crv"});
    RCar *car = LoadCar(name, Sounds(decel));
    car->engine->PreCalculate(); // as the car's first warp does
    // Unsmoothed, so that a set's value is what the car fed it.
    for (RAudioset *s : car->soundSet) s->smoothing = 1;
    return car;
  }
  static void Feed(RCar *car, const State &s) {
    car->engine->rotationV = s.rpm / 60 * 6.2831853f;
    car->engine->torque = s.torque;
    car->controls.throttle = s.throttle;
    car->controls.brakes = s.brakes;
    car->body->velocity = DVector3(0, 0, s.speed);
    car->UpdateAudio();
  }
  static float Value(RCar *car, int set) { return car->soundSet[set]->value; }
  static float Voice(RCar *car, int set) {
    psnd::Channel c = car->soundSet[set]->GetProducer(0)->GetChannel()->GetChannel();
    float v = -1;
    c.getVolume(&v);
    return v;
  }
  int Backfires() const {
    int n = 0;
    for (const Spawn &s : spawns) n += s.system == "backfire";
    return n;
  }
};

TEST_F(AudioTest, TheEngineSetsFollowTheLoad) {
  RCar *car = SoundCar(true);
  RCar *quiet = SoundCar(false, "quiet");
  ASSERT_EQ(car->soundSet[RCar::SS_DECELERATE_OUT]->GetProducerCount(), 1);
  ASSERT_EQ(quiet->soundSet[RCar::SS_DECELERATE_OUT]->GetProducerCount(), 0);
  const float z = car->engine->GetZeroTorqueThrottle(3000);
  ASSERT_GT(z, 0.05f);
  ASSERT_LT(z, 0.45f);
  struct Case {
    const char *what;
    RCar *car;
    State state;
    float accelerate, decelerate;
  } cases[] = {
      // With a decelerate set the throttle above the zero-torque throttle decides.
      {"on the throttle", car, {3000, 200, 1, 0, 20}, 1, 0},
      {"part throttle", car, {3000, 50, z + 0.25f, 0, 20}, 0.5f, 0.5f},
      {"lifted", car, {3000, -40, 0, 0, 20}, 0, 1},
      // Without one the torque: |torque| / 400 + 0.65.
      {"no decelerate set, pulling", quiet, {3000, 100, 1, 0, 20}, 0.9f, 0.9f},
      {"no decelerate set, zero torque", quiet, {3000, 0, 0, 0, 20}, 0.65f, 0.65f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Feed(c.car, c.state);
    EXPECT_NEAR(Value(c.car, RCar::SS_ACCELERATE_OUT), c.accelerate, 1e-4f);
    EXPECT_NEAR(Value(c.car, RCar::SS_DECELERATE_OUT), c.decelerate, 1e-4f);
    EXPECT_EQ(Value(c.car, RCar::SS_ACCELERATE_IN), 0);
    EXPECT_FLOAT_EQ(c.car->soundSet[RCar::SS_ACCELERATE_OUT]->input, 3000);
    // The voice plays at the set's volume times its sample's range volume.
    EXPECT_NEAR(Voice(c.car, RCar::SS_ACCELERATE_OUT), int(c.accelerate * 255) / 256.0f, 1e-3f);
  }
}

TEST_F(AudioTest, HiddenAndSilencedCars) {
  RCar *car = SoundCar(true);
  const State moving{4000, 150, 1, 0.5f, 20};

  car->Hide();
  Feed(car, moving);
  EXPECT_EQ(Value(car, RCar::SS_ACCELERATE_OUT), 0);
  EXPECT_EQ(Value(car, RCar::SS_DECELERATE_OUT), 0);
  EXPECT_EQ(Value(car, RCar::SS_WIND), 0);
  EXPECT_EQ(Value(car, RCar::SS_GEARWHINE), 0);
  EXPECT_FLOAT_EQ(Value(car, RCar::SS_BRAKE), 0.5f * 20); // the brake is not hidden
  EXPECT_FLOAT_EQ(car->soundSet[RCar::SS_BRAKE]->input, 44100);
  // Without a skid sample the skid set is on with input 0.
  EXPECT_EQ(Value(car, RCar::SS_SKID), 1);
  EXPECT_EQ(car->soundSet[RCar::SS_SKID]->input, 0);
  EXPECT_EQ(Voice(car, RCar::SS_ACCELERATE_OUT), 0);
  car->Show();

  // dev.no_local_car_sound: L = 0 for local cars, the decelerate set full.
  RCTX->info->SetString("dev.no_local_car_sound", "1");
  Feed(car, moving);
  EXPECT_EQ(Value(car, RCar::SS_ACCELERATE_OUT), 0);
  EXPECT_EQ(Value(car, RCar::SS_DECELERATE_OUT), 1);
  car->SetNetworkCar(true);
  Feed(car, moving);
  EXPECT_EQ(Value(car, RCar::SS_ACCELERATE_OUT), 1);
  RCTX->info->SetString("dev.no_local_car_sound", "0");
}

TEST_F(AudioTest, WindAndGearWhine) {
  RCar *car = SoundCar(true);
  struct Case {
    float speed, whine;
  } cases[] = {
      {2.5f, 0.15f * 2.5f * 0.2f}, // slow: faded in with the speed
      {5, 0.15f},
      {30, 0.15f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.speed);
    Feed(car, {3000, 100, 1, 0, c.speed});
    EXPECT_NEAR(Value(car, RCar::SS_GEARWHINE), c.whine, 1e-5f);
    EXPECT_NEAR(Value(car, RCar::SS_WIND), c.speed * 0.01f, 1e-5f);
    EXPECT_FLOAT_EQ(car->soundSet[RCar::SS_WIND]->input, c.speed);
  }
}

TEST_F(AudioTest, OneBackfirePerLiftInsideTheWindow) {
  RCar *car = SoundCar(true);
  ASSERT_EQ(car->exhaustCount, 1);
  RAudioset *pop = car->soundSet[RCar::SS_THROTTLE_OFF];
  ASSERT_FALSE(pop->flags & RAudioset::CONTROLLED);
  const struct {
    float throttle, rpm;
    int backfires;
  } frames[] = {
      {0, 6000, 0},                                // not armed yet
      {1, 6000, 0},                                // armed
      {0, 6000, 1},                                // the lift
      {0, 6000, 1},                                // held: no second one
      {0.2f, 6000, 1},                             // exactly 0.2 changes nothing
      {1, 6000, 1},                                // armed again
      {0, 6000, 2},    {1, 3000, 2}, {0, 3000, 2}, // below the window: disarmed without one
      {0, 6000, 2},
  };
  int i = 0;
  for (const auto &f : frames) {
    SCOPED_TRACE(i++);
    RCTX->time->AddSimTime(10);
    Feed(car, {f.rpm, 50, f.throttle, 0, 20});
    EXPECT_EQ(Backfires(), f.backfires);
  }
  // The pop played once, not looping.
  psnd::Channel c = pop->GetProducer(0)->GetChannel()->GetChannel();
  bool playing = false;
  c.isPlaying(&playing);
  EXPECT_TRUE(playing);
  EXPECT_FALSE(pop->GetProducer(0)->IsLooping());
}

TEST_F(AudioTest, ResetAudioFadesEverySet) {
  RCar *car = SoundCar(true);
  Feed(car, {4000, 150, 1, 0, 20});
  ASSERT_GT(Value(car, RCar::SS_ACCELERATE_OUT), 0);
  for (RAudioset *s : car->soundSet) s->smoothing = 0.1f;
  car->ResetAudio();
  EXPECT_NEAR(Value(car, RCar::SS_ACCELERATE_OUT), 0.9f, 1e-5f);
  EXPECT_NEAR(Value(car, RCar::SS_WIND), 0.2f * 0.9f, 1e-5f);
}

// The manager's sets of the ground under the focus car's wheels: one per
// surface type, samples from the main settings.
class SurfaceSoundTest : public AudioTest {
protected:
  std::string MoreSettings() override {
    return "audio.road.smp0.sample=road.wav\naudio.road.smp0.max=100\naudio.road.smp0.natural=30\n"
           "audio.grass.smp0.sample=grass.wav\naudio.grass.smp0.max=100\naudio.grass.smp0.natural="
           "30\n";
  }
  static float Voice(int type) {
    psnd::Channel c = RCTX->surfaceSounds[type]->GetProducer(0)->GetChannel()->GetChannel();
    float v = -1;
    c.getVolume(&v);
    return v;
  }
};

TEST_F(SurfaceSoundTest, TheFocusCarsWheelsShareTheGroundOut) {
  for (int i = 0; i < RSurfaceType::TYPES; i++) {
    RAudioset *s = RCTX->surfaceSounds[i];
    ASSERT_NE(s, nullptr) << i;
    EXPECT_STREQ(s->GetName(), RSurfaceType::SurfaceTypeName(i));
    EXPECT_EQ(s->value, 0);
    s->smoothing = 1; // the fed value as it is
  }
  ASSERT_EQ(RCTX->surfaceSounds[RSurfaceType::ROAD]->GetProducerCount(), 1);
  ASSERT_EQ(RCTX->surfaceSounds[RSurfaceType::GRASS]->GetProducerCount(), 1);
  EXPECT_EQ(RCTX->surfaceSounds[RSurfaceType::STONE]->GetProducerCount(), 0);

  RCar *car = SoundCar(false);
  RCar *other = SoundCar(false, "other");
  ASSERT_EQ(car->wheelCount, 4);
  ASSERT_EQ(RCTX->GetFocusCar(), car);
  RSurfaceType grass;
  grass.type = RSurfaceType::GRASS;
  // Two wheels on grass, two on no known surface.
  for (int i = 0; i < 4; i++) car->wheel[i]->surfaceInfo.surface = i < 2 ? &grass : nullptr;
  struct Case {
    const char *what;
    float speed;
    bool touching, hidden;
    float road, grass;
  } cases[] = {
      {"slow, two wheels touching", 2.5f, true, false, 0.5f * 2.5f * 0.2f, 0.5f * 2.5f * 0.2f},
      {"fast", 20, true, false, 0.5f, 0.5f},
      {"two wheels in the air", 20, false, false, 0, 0.5f},
      {"hidden", 20, true, true, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    for (int i = 2; i < 4; i++) car->wheel[i]->contactFlags = c.touching ? RWheel::CONTACT : 0;
    if (c.hidden) car->Hide();
    Feed(car, State{3000, 0, 0, 0, c.speed});
    if (c.hidden) car->Show();
    EXPECT_NEAR(RCTX->surfaceSounds[RSurfaceType::ROAD]->value, c.road, 1e-5f);
    EXPECT_NEAR(RCTX->surfaceSounds[RSurfaceType::GRASS]->value, c.grass, 1e-5f);
    EXPECT_EQ(RCTX->surfaceSounds[RSurfaceType::SAND]->value, 0);
    EXPECT_FLOAT_EQ(RCTX->surfaceSounds[RSurfaceType::GRASS]->input, c.speed);
    EXPECT_EQ(RCTX->surfaceSounds[RSurfaceType::GRASS]->car, car);
  }

  // Another car feeds nothing; the scene's frame turns the values into the
  // voices' volumes at the focus car.
  Feed(car, State{3000, 0, 0, 0, 20});
  Feed(other, State{3000, 0, 0, 0, 0});
  EXPECT_NEAR(RCTX->surfaceSounds[RSurfaceType::GRASS]->value, 0.5f, 1e-5f);
  RTestHost::UpdateScene();
  EXPECT_NEAR(Voice(RSurfaceType::GRASS), int(0.5f * 255) / 256.0f, 1e-3f);
  EXPECT_NEAR(Voice(RSurfaceType::ROAD), int(0.5f * 255) / 256.0f, 1e-3f);
}

} // namespace
