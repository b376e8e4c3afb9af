// QCurve::GetValue on a 50-point curve (a torque curve's size), in calls per
// second; the x values sweep the curve and a little beyond both ends.
#include "vendax/core/qcurve.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <vector>

namespace {

void BM_QCurveGetValue(benchmark::State &state) {
  QCurve curve;
  for (int i = 0; i < 50; i++) {
    float x = float(i) * 160.0f;
    curve.AddPoint(x, 100.0f + 150.0f * std::sin(x / 2500.0f), 1);
  }
  std::vector<float> xs(1024);
  for (size_t i = 0; i < xs.size(); i++) xs[i] = -200.0f + float((i * 7919) % 1024) * 8.0f;

  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(curve.GetValue(xs[i]));
    i = (i + 1) & 1023;
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_QCurveGetValue);

} // namespace
