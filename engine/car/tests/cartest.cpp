/*
 * Builds the world a car test runs in: a started host, with the fixture's own views of scene,
 * track, race, services and car makers installed over it. The views answer from static tables that
 * the test fills and record what the engine tells them. SetUp empties those tables and installs
 * the views once the host runs; TearDown takes it all apart, cars first and host last.
 */
#include "cartest.h"

#include "engine/car/rengine.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"

// Static because the nested view classes hold no pointer to the fixture; SetUp must therefore
// reset each one, or a test would see the values of the one before.
std::vector<RCar *> CarTest::cars;
RCar *CarTest::paceCar;
std::vector<RTrackLine> CarTest::lines;
float CarTest::trackLength;
int CarTest::currentLap;
float CarTest::distanceToOthers;
std::vector<std::string> CarTest::console, CarTest::infoTexts, CarTest::scripts, CarTest::released,
    CarTest::events;

// Zeroing the control as well as noting it makes it read as released at once.
void CarTest::Services::RequireRelease(int control) {
  released.push_back(std::to_string(control));
  RCTX->controls.value[control] = 0;
}

int CarTest::Scene::CarCount() { return int(cars.size()); }

RCar *CarTest::Scene::Car(int index) {
  return index >= 0 && index < int(cars.size()) ? cars[index] : nullptr;
}

RCar *CarTest::Scene::LocalCar() {
  for (RCar *c : cars)
    if (!c->IsNetworkCar()) return c;
  return nullptr;
}

// An index out of range returns false and leaves *out untouched.
bool CarTest::Track::Line(int index, RTrackLine *out) {
  if (index < 0 || index >= int(lines.size())) return false;
  *out = lines[index];
  return true;
}

void CarTest::SetUp() {
  cars.clear();
  paceCar = nullptr;
  lines.clear();
  trackLength = 0;
  currentLap = -1;
  distanceToOthers = 9999999;
  console.clear();
  infoTexts.clear();
  scripts.clear();
  released.clear();
  events.clear();
  host_ = std::make_unique<RTestHost>(HostOptions());
  // The force-feedback filter's damping as shipped: made without it, every
  // car would warn.
  host_->WriteSettings("ini.ff_damping=0.1\n" + Settings());
  // A failed start leaves SetUp here. TearDown still runs then, and resetting the empty optionals
  // does nothing.
  ASSERT_TRUE(host_->Start());
  servicesInstalled_.emplace(&services_.emplace());
  makersInstalled_.emplace(&makers_.emplace());
  sceneInstalled_.emplace(&scene_.emplace());
  trackInstalled_.emplace(&track_);
  raceInstalled_.emplace(&race_.emplace());
  RCTX->race.state = RRACE_RUNNING;
}

void CarTest::TearDown() {
  // Cars go while the host and views still stand, in case their destructors use them. After that,
  // each installed scope ends before the view it points to is destroyed.
  for (RCar *c : cars) delete c;
  cars.clear();
  makersInstalled_.reset();
  makers_.reset();
  servicesInstalled_.reset();
  services_.reset();
  raceInstalled_.reset();
  race_.reset();
  trackInstalled_.reset();
  sceneInstalled_.reset();
  scene_.reset();
  host_.reset();
}

// The old scope ends before the new one begins, so the two never overlap. The scene is not owned
// here; UseTrack and UseRace work the same way.
void CarTest::UseScene(RSceneView *scene) {
  sceneInstalled_.reset();
  sceneInstalled_.emplace(scene);
}

void CarTest::UseTrack(RTrackView *track) {
  trackInstalled_.reset();
  trackInstalled_.emplace(track);
}

void CarTest::UseRace(RRaceView *race) {
  raceInstalled_.reset();
  raceInstalled_.emplace(race);
}

// The car belongs to the table and TearDown deletes it, so a test must not. Wheels 0 and 1 are the
// front pair, which SetWheelSpeeds relies on.
RCar *CarTest::AddCar(uint32_t flags, const char *name) {
  RCar *car = new RCar(name, flags);
  const float x[4] = {0.8f, -0.8f, 0.8f, -0.8f}, z[4] = {1.2f, 1.2f, -1.3f, -1.3f};
  car->wheelCount = 4;
  for (int i = 0; i < 4; i++) {
    car->susp[i]->position = car->susp[i]->basePosition = DVector3(x[i], 0.3f, z[i]);
    car->wheel[i]->suspension = car->susp[i];
    car->susp[i]->wheel = car->wheel[i];
    car->wheel[i]->radius = 0.3f;
    car->wheel[i]->mass = 20;
  }
  car->engine->PreCalculate(); // a pedal that passes straight through
  cars.push_back(car);
  return car;
}

void CarTest::SetWheelSpeeds(RCar *car, float front, float rear) {
  for (int i = 0; i < 4; i++) car->wheel[i]->rotV = i < 2 ? front : rear;
}

// Contact is set on wheel 0 alone, and switching it off clears all of that wheel's surface flags.
void CarTest::SetContact(RCar *car, bool on) {
  car->wheel[0]->surfaceInfo.flags = on ? RSurfaceInfo::SPLINE_HIT : 0;
}
