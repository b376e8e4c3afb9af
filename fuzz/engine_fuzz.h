// What the targets that run the whole engine share: the engine started once
// a process on the headless host with the sample oval loaded, a coupe put
// under way on it, and the scene and the track made as they were again.
// Included by one target file a program (it defines the sanitizers' hooks).
#pragma once

#include "engine/car/rcar.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rtrack.h"
#include "fuzz/fuzz_support.h"
#include "platform/window/pdisplayleaks.h"

#include <cstdlib>
#include <cstring>

extern "C" const char *__lsan_default_suppressions() { return VELKOR_DISPLAY_LEAK_SUPPRESSIONS; }
// The GL driver's threads leave a dynamic-TLS record the leak check at exit
// would read after it is gone.
extern "C" const char *__asan_default_options() { return "intercept_tls_get_addr=0"; }

namespace fuzz {

inline RTestHost *engineHost = nullptr;
inline RManager *engine = nullptr;

// The host's tree is there for prepare to change before the engine starts.
inline void StartEngine(void (*prepare)(RTestHost &host)) {
  Silence();
  engineHost = new RTestHost;
  if (!engineHost->OpenWindow()) abort();
  engineHost->WriteSettings("limits.max_sim_time_per_frame=200\n");
  if (prepare) prepare(*engineHost);
  if (!engineHost->Start()) abort();
  engine = engineHost->GetManager();
  if (!engine->LoadTrack("oval", nullptr)) abort();
  atexit([] {
    delete engineHost;
    engineHost = nullptr;
    engine = nullptr;
  });
}

inline void RemoveCars() {
  while (engine->scene->GetCarCount() > 0) engine->scene->RemoveCar(engine->scene->GetCar(0));
}

// Under way on the first grid place (a track's load stops the clock; the
// clock runs again), so that a few steps cross the road and its surfaces.
inline void SetOff(RCar *car) {
  car->WarpToGridOrPit(0, 0);
  DVector3 ahead;
  car->ConvertBodyToWorldDir(DVector3(0, 0, 20), ahead);
  car->SetVelocity(ahead);
  engine->Pause(false);
}

// A coupe (with the named setup) in the scene, the AI driving; null when it
// did not load or the scene refused it.
inline RCar *AddCoupe(const char *setup = nullptr) {
  RCar *car = new RCar("coupe", 0);
  if (setup) car->setupName = setup;
  if (!car->Load()) {
    delete car;
    return nullptr;
  }
  if (!engine->scene->AddCar(car)) return nullptr; // the scene deleted it
  car->EnableAI();
  SetOff(car);
  return car;
}

// The sample oval again unless it is the one loaded and nothing changed it.
inline void ResetTrack(bool changed) {
  if (changed || !engine->GetTrack() || strcmp(engine->GetTrack()->GetName(), "oval") != 0)
    if (!engine->LoadTrack("oval", nullptr)) abort();
}

} // namespace fuzz
