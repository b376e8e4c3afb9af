// Whole car steps on a flat road: 1, 10 and 50 shipped coupes side by side,
// each step every car's Step, the world's update and every car's
// PostIntegrate, the frame's work every 16 steps; driven through a throttle,
// brake and steering pattern so no branch is always taken. Beside it Bullet's
// own btRaycastVehicle, four ray-cast wheels on a chassis box of the same
// mass, the same number of vehicles on a ground plane, stepped at 1 ms. That
// is not the same work: Bullet's vehicle has no engine, gearbox, differential
// or tyre model (a force on two wheels and one friction-slip factor), and its
// rows say so beside the figure.
// Reported per car-step (one car, one millisecond); allocations in the car
// steps are counted (none expected).
#include "engine/car/rbody.h"
#include "engine/car/tests/drive.h"
#include "engine/core/rcontext.h"
#include "vendax/core/log.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <memory>
#include <vector>

namespace {

void Quiet(const char *) {}

void Pattern(RCarControls &d, int t, int i) {
  const int phase = (t + 700 * i) % 8000;
  d.throttle = phase < 5000 ? 0.5f + float(phase) / 10000 : 0;
  d.brakes = phase >= 6000 ? 0.7f : 0;
  d.steer = phase >= 3000 && phase < 5000 ? 45.0f : 0;
}

void CarSteps(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  Drive::Options options;
  options.cars = int(state.range(0));
  Drive drive(options);
  int t = 0;
  long allocations = 0;
  for (auto _ : state) {
    for (int i = 0; i < options.cars; i++) Pattern(drive.driver[i], t, i);
    const long before = benchAllocations;
    drive.Step();
    allocations += benchAllocations - before;
    benchmark::DoNotOptimize(drive.car[0]->body->position);
    t++;
  }
  const double carSteps = double(state.iterations()) * options.cars;
  state.counters["car-steps/s"] = benchmark::Counter(carSteps, benchmark::Counter::kIsRate);
  state.counters["us/car-step"] =
      benchmark::Counter(carSteps / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["allocs/step"] = double(allocations) / double(state.iterations());
}
BENCHMARK(CarSteps)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// Bullet's ray-cast vehicle: the chassis a 1.76 x 1.2 x 4.3 m box of 1330 kg,
// wheels of 0.31 m at the coupe's corners, springs and grip of a road car.
struct RaycastVehicles {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  btStaticPlaneShape groundShape{btVector3(0, 1, 0), 0};
  std::unique_ptr<btRigidBody> ground;
  btBoxShape chassisShape{btVector3(0.88f, 0.6f, 2.15f)};
  btDefaultVehicleRaycaster raycaster{&world};
  btRaycastVehicle::btVehicleTuning tuning;
  std::vector<std::unique_ptr<btDefaultMotionState>> states;
  std::vector<std::unique_ptr<btRigidBody>> chassis;
  std::vector<std::unique_ptr<btRaycastVehicle>> vehicles;

  explicit RaycastVehicles(int n) {
    world.setGravity(btVector3(0, -9.81f, 0));
    ground = std::make_unique<btRigidBody>(0, nullptr, &groundShape);
    world.addRigidBody(ground.get());
    tuning.m_suspensionStiffness = 30;
    tuning.m_suspensionDamping = 2.3f;
    tuning.m_suspensionCompression = 4.4f;
    tuning.m_frictionSlip = 1.0f;
    tuning.m_maxSuspensionTravelCm = 30;
    for (int i = 0; i < n; i++) {
      btTransform start;
      start.setIdentity();
      start.setOrigin(btVector3(4.0f * float(i), 0.8f, 0));
      btVector3 inertia;
      chassisShape.calculateLocalInertia(1330, inertia);
      states.push_back(std::make_unique<btDefaultMotionState>(start));
      chassis.push_back(
          std::make_unique<btRigidBody>(1330, states.back().get(), &chassisShape, inertia));
      btRigidBody *body = chassis.back().get();
      body->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(body);
      vehicles.push_back(std::make_unique<btRaycastVehicle>(tuning, body, &raycaster));
      btRaycastVehicle *v = vehicles.back().get();
      v->setCoordinateSystem(0, 1, 2);
      for (int w = 0; w < 4; w++) {
        const btVector3 point(w % 2 ? -0.75f : 0.75f, -0.2f, w < 2 ? 1.3f : -1.3f);
        v->addWheel(point, btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.3f, 0.31f, tuning, w < 2);
      }
      world.addVehicle(v);
    }
  }
  ~RaycastVehicles() {
    for (auto &v : vehicles) world.removeVehicle(v.get());
    for (auto &c : chassis) world.removeRigidBody(c.get());
    world.removeRigidBody(ground.get());
  }
};

void RaycastVehicleSteps(benchmark::State &state) {
  const int n = int(state.range(0));
  RaycastVehicles r(n);
  int t = 0;
  for (auto _ : state) {
    for (int i = 0; i < n; i++) {
      RCarControls d;
      d.Clear();
      Pattern(d, t, i);
      btRaycastVehicle *v = r.vehicles[i].get();
      v->applyEngineForce(3000 * d.throttle, 2);
      v->applyEngineForce(3000 * d.throttle, 3);
      for (int w = 0; w < 4; w++) v->setBrake(2000 * d.brakes, w);
      v->setSteeringValue(d.steer / 540 * 0.61f, 0);
      v->setSteeringValue(d.steer / 540 * 0.61f, 1);
    }
    r.world.stepSimulation(0.001f, 0, 0.001f);
    benchmark::DoNotOptimize(r.chassis[0]->getCenterOfMassPosition());
    t++;
  }
  const double carSteps = double(state.iterations()) * n;
  state.counters["car-steps/s"] = benchmark::Counter(carSteps, benchmark::Counter::kIsRate);
  state.counters["us/car-step"] =
      benchmark::Counter(carSteps / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetLabel("not the same work: no engine, gearbox, differential or tyre model");
}
BENCHMARK(RaycastVehicleSteps)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

} // namespace
