// What the multiview and auto-join tests share: a master and its slaves in
// this process (each a nettest::Machine with its own settings, scene and
// grid, and its own RMultiview), the multiview host answered by the
// machine whose turn it is, and bounded pumping on the wall clock.
#pragma once

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/network/rmultiview.h"
#include "engine/network/tests/nettest.h"

#include <memory>
#include <string>
#include <vector>

namespace mvtest {

using nettest::Machine;

// A machine of a multiview set-up and what reached its host.
struct Viewer {
  explicit Viewer(const std::map<std::string, std::string> &settings) : machine("", 0, settings) {}
  RMultiview *Make() {
    mv = std::make_unique<RMultiview>(machine.info.get());
    mv->Create();
    return mv.get();
  }
  Machine machine;
  std::unique_ptr<RMultiview> mv;
  int gameState = 0;
  RCar *ghost = nullptr; // owned by the machine
  std::vector<int> commands;
  std::vector<std::string> scripts, particles;
  std::vector<int> added; // object IDs, in order
  int raceSettings = 0, worlds = 0, damages = 0;
  RMultiviewState world; // what the master shows besides the cars
  std::vector<float> particleCounts;
};

inline Viewer *&Current() {
  static Viewer *current = nullptr;
  return current;
}

// A loaded sample car on the machine's grid slot.
inline RCar *Place(Viewer &v, int objectID, int slot, float x) {
  nettest::Current() = &v.machine;
  RCar *car = new RCar("coupe", 0);
  car->objectID = objectID;
  car->Load();
  car->index = int(v.machine.cars.size());
  v.machine.cars.push_back(car);
  v.machine.owned.push_back(car);
  v.machine.gridIndex[slot] = car->index;
  v.machine.gridObject[slot] = objectID;
  if (car->body) car->body->SetPosition(DVector3(x, 0.5f, 2 * x));
  nettest::Current() = nullptr;
  return car;
}

// The multiview host of the current viewer; set back at the end.
class Host final : public RMultiviewHost {
public:
  Host() { vkSetMultiviewHost(this); }
  ~Host() override {
    vkSetMultiviewHost(nullptr);
    Current() = nullptr;
  }
  Host(const Host &) = delete;
  Host &operator=(const Host &) = delete;

  int GameState() override { return Current() ? Current()->gameState : 0; }
  void ClientStatus() override {}
  void CaptureWorld(RMultiviewState *s) override {
    if (!Current()) return;
    const RMultiviewState &w = Current()->world;
    memcpy(s->eye, w.eye, sizeof w.eye);
    s->raceState = w.raceState;
    s->hasGhost = Current()->ghost != nullptr;
  }
  void ApplyWorld(const RMultiviewState &s) override {
    if (!Current()) return;
    Current()->worlds++;
    Current()->world.raceState = s.raceState;
    memcpy(Current()->world.eye, s.eye, sizeof s.eye);
  }
  const char *DriverName(RCar *car) override {
    return car && car->objectID == 500 ? "Ann" : nullptr;
  }
  RCar *GhostCar() override { return Current() ? Current()->ghost : nullptr; }
  RCar *AddCar(int slot, bool ghost, const char *dir, int objectID, const char *) override {
    Viewer *v = Current();
    if (!v) return nullptr;
    v->added.push_back(objectID);
    RCar *car = new RCar(dir, ghost ? uint32_t(RCAR_GHOST) : 0u);
    car->objectID = objectID;
    car->Load();
    v->machine.owned.push_back(car);
    if (ghost) {
      v->ghost = car;
      return car;
    }
    car->index = int(v->machine.cars.size());
    v->machine.cars.push_back(car);
    v->machine.gridIndex[slot] = car->index;
    v->machine.gridObject[slot] = objectID;
    return car;
  }
  void RemoveCar(RCar *) override {}
  void Command(int type) override {
    if (Current()) Current()->commands.push_back(type);
  }
  void RunScript(const char *line) override {
    if (Current()) Current()->scripts.push_back(line);
  }
  void RaceSettings() override {
    if (Current()) Current()->raceSettings++;
  }
  void Particle(const char *name, const float *, const float *, const float *, int count) override {
    if (!Current()) return;
    Current()->particles.push_back(name);
    Current()->particleCounts.push_back(float(count));
  }
  void CarTexDamage(RCar *, float, const float *, const float *) override {}
};

// Each viewer's frame in turn until done() holds or maxMs have passed.
inline bool Pump(const std::vector<Viewer *> &viewers, const std::function<bool()> &done,
                 int maxMs = 10000) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(maxMs);
  for (;;) {
    for (Viewer *v : viewers) {
      Current() = v;
      nettest::Current() = &v->machine;
      if (v->mv) v->mv->Update();
    }
    Current() = nullptr;
    nettest::Current() = nullptr;
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

} // namespace mvtest
