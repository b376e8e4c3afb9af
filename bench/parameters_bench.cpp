// Parameter-tree lookups by dotted path, and one solar position.
#include "vaska/sun/psolarposition.h"
#include "vaska/params/psystem.h"

#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// A tree shaped like the engine's: 20 cars of 20 parts with 30 values each.
struct CarTree {
  CarTree() : root("root", nullptr) {
    // Passing the parent to each constructor builds the dotted names: car0 to car19 under the
    // root, part0 to part19 under each car, then value0 to value29 in each part.
    for (int c = 0; c < 20; c++) {
      auto car = std::make_unique<PSystem>(("car" + std::to_string(c)).c_str(), &root);
      for (int p = 0; p < 20; p++) {
        auto part = std::make_unique<PSystem>(("part" + std::to_string(p)).c_str(), car.get());
        for (int v = 0; v < 30; v++)
          part->AddParameterFloat(("value" + std::to_string(v)).c_str(), "", &storage);
        systems.push_back(std::move(part));
      }
      cars.push_back(std::move(car));
    }
  }
  // Parts go before cars, and the root member goes after this body, so no system outlives the
  // parent it was constructed with.
  ~CarTree() {
    systems.clear();
    cars.clear();
  }
  // All 20 x 20 x 30 = 12,000 parameters are given the address of this one float.
  float storage = 1;
  PSystem root;
  std::vector<std::unique_ptr<PSystem>> cars, systems;
};

void BM_PSystemLookup(benchmark::State &state) {
  CarTree tree;
  qstring error;
  float value = 0;
  for (auto _ : state) {
    // The path names the last car, the last part and the last value added.
    tree.root.GetParameterFloat("car19.part19.value29", value, error);
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(BM_PSystemLookup)->Unit(benchmark::kMicrosecond)->MinWarmUpTime(0.1);

void BM_SolarPosition(benchmark::State &state) {
  // The braces zero every field that is not set below.
  PSolarPositionData s{};
  s.year = 2003, s.month = 10, s.day = 17, s.hour = 12, s.minute = 30, s.second = 30;
  s.timeZone = -7, s.deltaT = 67, s.longitude = -105.1786, s.latitude = 39.742476;
  s.elevation = 1830.14, s.pressure = 820, s.temperature = 11, s.atmosRefract = 0.5667;
  // The benchmark argument selects the calculation, ZA or ZA_ALL, on otherwise equal input.
  s.function = static_cast<int>(state.range(0));
  for (auto _ : state) {
    PCalculateSolarPosition(&s);
    benchmark::DoNotOptimize(s.zenith);
  }
}
BENCHMARK(BM_SolarPosition)
    ->Arg(PSolarPositionData::ZA)
    ->Arg(PSolarPositionData::ZA_ALL)
    ->Unit(benchmark::kMicrosecond)
    ->MinWarmUpTime(0.1);

} // namespace
