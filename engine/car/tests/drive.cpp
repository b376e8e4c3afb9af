/*
 * Starts a headless host, copies gravity and air density from its settings into the global
 * context, loads a row of cars and advances them by hand, one simulated millisecond per Step. The
 * car and driver vectors grow in pairs, so index i means the same car in both. If the host or the
 * track fails to start, construction stops early and both stay empty. Hash boils the state after a
 * run down to one number for comparison.
 */
#include "drive.h"

#include "engine/car/rbody.h"
#include "engine/car/rdifferential.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/testing/rtesthost.h"
#include "fnv.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/core/qinfo.h"

#include <cstdio>
#include <filesystem>
#include <sstream>

Drive::Drive() : Drive(Options()) {}

Drive::Drive(const Options &options) {
  host_ = std::make_unique<RTestHost>();
  // The engine's own switches as shipped, the tyres' load limit and the
  // force-feedback filter's damping among them, and the world's constants,
  // which a track's environment reads again.
  host_->WriteSettings("dbg_car.max_force=20000\nini.ff_damping=0.1\nenvironment.gravity=9.81\n"
                       "environment.air_density=1.225\n" +
                       options.settings);
  if (!host_->Start()) return;
  QInfo *info = RCTX->info;
  RCTX->env.gravity = info->GetFloat("environment.gravity", 9.81f);
  RCTX->env.airDensity = info->GetFloat("environment.air_density", 1.225f);
  RCTX->race.state = RRACE_RUNNING;
  if (options.track.empty())
    onRoad_ = std::make_unique<RScopedView<RTrackView>>(&road_);
  else if (!RTestHost::LoadTrack(options.track.c_str()))
    return;
  // Runs before a car is constructed, so the edited car.ini and the copied plug-ins are on disk
  // when Load runs.
  PrepareCar(options);
  for (int i = 0; i < options.cars; i++) {
    RCar *c = new RCar(options.name, 0);
    car.push_back(c);
    driver.push_back(RCarControls());
    driver.back().Clear();
    // A car that fails to load is not warped but keeps its slot, so later indices don't shift.
    if (!c->Load()) continue;
    // Side by side, 4 m apart, facing +z.
    const float x = 4.0f * float(i);
    c->Warp({{x, 0, 10}, {x, 0, 5}}, options.warpWithPlugin);
  }
}

void Drive::PrepareCar(const Options &options) {
  const std::string folder = std::string("data/cars/") + options.name;
  if (!options.carKeys.empty()) {
    QInfo ini((folder + "/car.ini").c_str());
    std::istringstream lines(options.carKeys);
    std::string line;
    while (std::getline(lines, line)) {
      const size_t eq = line.find('=');
      // Splits at the first '=' only: "a=b=c" sets a to "b=c", and a line without '=' is skipped.
      if (eq != std::string::npos)
        ini.SetString(line.substr(0, eq).c_str(), line.substr(eq + 1).c_str());
    }
    ini.Write();
  }
  if (options.plugins.empty()) return;
  std::filesystem::create_directories(folder + "/plugins");
  for (const std::string &p : options.plugins)
    std::filesystem::copy_file(options.pluginDir + "/" + p + ".so",
                               folder + "/plugins/" + p + ".so",
                               std::filesystem::copy_options::overwrite_existing);
}

Drive::~Drive() {
  // The cars go while the host is still up, and the road view goes before the host.
  for (RCar *c : car) delete c;
  car.clear();
  onRoad_.reset();
  host_.reset();
}

int Drive::Now() const { return RSimNow(); }

void Drive::Step() {
  const int n = int(car.size());
  for (int i = 0; i < n; i++) car[i]->SetControls(driver[i]);
  // Each stage finishes for the whole row before the next begins, because one world update serves
  // all the cars.
  for (RCar *c : car) c->Step();
  RCTX->newtonWorld->Update(0.001f);
  for (RCar *c : car) c->PostIntegrate();
  RCTX->time->AddSimTime(1);
  // Tested after the clock has moved, so 16 fires when Now reads 16, 32 and so on. Zero or less
  // turns it off and avoids a modulo by zero.
  if (postStepEvery > 0 && Now() % postStepEvery == 0) PostStep();
}

void Drive::PostStep() {
  for (RCar *c : car) c->PostStep();
}

void Drive::Run(int steps) {
  for (int i = 0; i < steps; i++) Step();
}

// The order of the fields is part of the result, and a float differing in its last bit changes it.
uint64_t Drive::Hash() const {
  Fnv f;
  for (const RCar *c : car) {
    const RBody *b = c->body;
    f.Add(b->position);
    f.Add(b->orientation);
    f.Add(b->velocity);
    f.Add(b->omega);
    for (int i = 0; i < c->wheelCount; i++) {
      const RWheel *w = c->wheel[i];
      f.Add(w->rotV);
      f.Add(w->load);
      f.Add(w->slipRatio);
      f.Add(w->slipAngle);
      f.Add(w->suspVelocity);
      f.Add(c->susp[i]->length);
    }
    const RDriveLineComp *parts[] = {c->engine, c->gearbox, c->diff[0]};
    for (const RDriveLineComp *p : parts) {
      if (!p) continue;
      f.Add(p->rotationV);
      f.Add(p->rotationA);
      f.Add(p->torque);
    }
    f.Add(c->gearbox->curGear);
    f.Add(c->driveLine->clutchLocked);
    if (c->fuel) f.Add(c->fuel->fuel);
  }
  return f.h;
}
