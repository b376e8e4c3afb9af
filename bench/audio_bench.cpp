// The per-frame audio update of a full grid: 50 cars, each with its four
// engine sound sets of two samples (400 producers, 64 voices), every set
// fed its value and engine speed and placed at its car, then the listener
// and the sound system's update, on OpenAL's null output. Through the
// headless host with the shipped data (needs a display: xvfb-run; and
// ALSOFT_DRIVERS=null). Run it on the cores kept for measuring
// (taskset -c 0-1).
#include "engine/car/raudioset.h"
#include "engine/car/rcar.h"
#include "engine/core/raudio.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rweatherframe.h"
#include "engine/testing/rtesthost.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int CARS = 50;
constexpr const char *SETS[] = {"accelerate_out", "decelerate_out", "accelerate_in",
                                "decelerate_in"};

void Quiet(const char *) {}

void AudioFrame(benchmark::State &state) {
  qmsg_set_output(Quiet);
  auto host = std::make_unique<RTestHost>();
  std::string lines = "audio.enable=1\naudio.voices=64\naudio.frequency=44100\n";
  for (const char *set : SETS)
    for (int i = 0; i < 2; i++) {
      std::string p = std::string("audio.") + set + ".smp" + std::to_string(i);
      lines += p + ".sample=thunder" + std::to_string(i + 1) + ".wav\n" + p +
               ".min=" + std::to_string(i * 3000) + "\n" + p +
               ".max=" + std::to_string(i * 3000 + 4000) + "\n" + p + ".attack=500\n" + p +
               ".decay=500\n";
    }
  host->WriteSettings(lines);
  if (!host->Start()) {
    state.SkipWithError("no display");
    return;
  }
  std::vector<std::unique_ptr<RCar>> cars;
  std::vector<std::unique_ptr<RAudioset>> sets;
  for (int c = 0; c < CARS; c++) {
    cars.push_back(std::make_unique<RCar>("bench", 0));
    for (const char *name : SETS) {
      sets.push_back(std::make_unique<RAudioset>(cars.back().get(), name));
      sets.back()->Load(RMGR->info);
    }
  }
  if (RMGR->audio->GetProducerCount() < CARS * 8) state.SkipWithError("producers missing");
  DVector3 listener(0, 1, 0);
  int frame = 0;
  for (auto _ : state) {
    float rpm = 1000 + 3000 * (1 + std::sin(float(frame++) * 0.01f));
    for (auto &s : sets) {
      s->SetInput(rpm);
      s->SetValue(0.8f);
      s->Update3D();
    }
    vkUpdateSoundListener(listener, 1);
  }
  state.counters["producers"] = double(RMGR->audio->GetProducerCount());
  sets.clear();
  cars.clear();
}
BENCHMARK(AudioFrame)->Unit(benchmark::kMicrosecond);

} // namespace
