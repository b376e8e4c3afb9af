// The engine benchmarks' stage: a headless host with the sample oval loaded
// and coupes in its scene, placed as a benchmark wants them.
#pragma once

#include "engine/car/rcar.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/race/rrace.h"
#include "engine/track/rtrack.h"

#include <benchmark/benchmark.h>

#include <string>

// Starts host with settings, loads the oval and adds cars coupes (addFlags
// for every car after the first). False, with the benchmark's error set,
// when a step fails.
inline bool StartOvalWithCoupes(benchmark::State &state, RTestHost &host,
                                const std::string &settings, int cars, int applicationKind = 1,
                                uint32_t hostFlags = 0, int addFlags = 0) {
  host.WriteSettings(settings);
  if (!host.Start(applicationKind, hostFlags)) {
    state.SkipWithError("no display");
    return false;
  }
  RManager *m = host.GetManager();
  if (!m->LoadTrack("oval", nullptr)) {
    state.SkipWithError("no oval");
    return false;
  }
  for (int i = 0; i < cars; i++) {
    RCar *car = new RCar("coupe", 0);
    if (!car->Load() || !m->scene->AddCar(car, i ? addFlags : 0)) {
      delete car;
      state.SkipWithError("car");
      return false;
    }
  }
  return true;
}

// Every scene car on its grid position, as the race server grants them.
inline void PutCoupesOnTheGrid(RManager *m) {
  for (int i = 0; i < m->scene->GetCarCount(); i++) {
    RCar *car = m->scene->GetCar(i);
    car->SetObjectID(100 + i);
    m->race->SetGridPosition(i, car->index, 100 + i);
  }
}

// Two abreast every 12 m along the oval.
inline void PutCoupesTwoAbreast(RManager *m) {
  for (int i = 0; i < m->scene->GetCarCount(); i++) {
    DVector3 at, back;
    m->GetTrack()->GetSplinePosition(12.0f * float(i / 2), &at, &back, i % 2 ? 0.3f : 0.7f);
    m->scene->GetCar(i)->Warp({at, back}, false);
  }
}
