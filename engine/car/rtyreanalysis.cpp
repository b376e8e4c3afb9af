/*
 * Collects wheel loads in the physics step and reduces them to one figure in the frame. Start
 * allocates the buffer, Step fills it, and Update writes the result, frees the buffer and so
 * permits another Start. The sample count links the two threads, and the step lock guards the
 * buffer's lifetime.
 */
#include "engine/car/rtyreanalysis.h"

#include "engine/car/rcar.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rsteplock.h"
#include "engine/core/rtime.h"
#include "vendax/core/log.h"
#include "vendax/core/osprocess.h"

#include <cmath>
#include <cstdio>

namespace {

const char *const ANALYSIS_FILE = "data/dump/analysis.txt";

} // namespace

void (*RTyreAnalysis::openViewer)(const char *path) = &QOpen;

void RTyreAnalysis::Start() {
  // The physics thread may be stepping the analysis.
  RStepLock lock;
  if (samples_) {
    RCTX->ConsolePrint("Analysis already started.");
    return;
  }
  RCTX->ConsolePrint("Tire stability analysis started...\n");
  flags |= TIRES;
  active = (RCTX->time ? RCTX->time->GetSimTime() : 0) + SAMPLES;
  samples_ = new float[SAMPLES];
  count_ = 0;
}

void RTyreAnalysis::Step() {
  if (!active || !samples_) return;
  int n = count_.load(std::memory_order_relaxed);
  if (n >= SAMPLES) return;
  RCar *car = RCTX->GetLocalCar();
  // A step without a car or wheel adds no sample, so the run just lasts longer.
  if (!car || !car->wheel[0]) return;
  samples_[n] = car->wheel[0]->load;
  // Stored after the sample with release order, so a reader that acquires the full count also sees
  // the loads.
  count_.store(n + 1, std::memory_order_release);
}

void RTyreAnalysis::Update() {
  // Every frame: the lock only once the samples are in, as the buffer goes.
  if (count_.load(std::memory_order_acquire) < SAMPLES) return;
  RStepLock lock;
  if (!active || !samples_) return;
  FILE *f = fopen(ANALYSIS_FILE, "wb");
  if (!f)
    qwarn("RTyreAnalysis: can't write %s", ANALYSIS_FILE);
  else
    fputs("Analysis results\n================\n", f);
  if (flags & TIRES) {
    RCTX->ConsolePrint("Tire stability analysis ended\n");
    double sum = 0;
    for (int i = 0; i < SAMPLES; i++) sum += samples_[i];
    const double mean = sum / double(SAMPLES);
    double squares = 0;
    // Divides by the full count: loads of 1000 and 3000 would give 1000.
    for (int i = 0; i < SAMPLES; i++) squares += (samples_[i] - mean) * (samples_[i] - mean);
    if (f)
      fprintf(f, "Standard deviation of front-left tire load over the last %d steps: %f\n",
              int(SAMPLES), sqrt(squares / double(SAMPLES)));
    delete[] samples_;
    samples_ = nullptr;
    // Sends later Update calls back before they take the lock.
    count_ = 0;
  }
  if (f) {
    fclose(f);
    if (openViewer) openViewer(ANALYSIS_FILE);
  }
  active = 0;
}
