// One evaluation of longitudinal force, lateral force and aligning moment
// per model type, as a wheel asks for them every step: the four setters and
// Calculate. Inputs sweep a realistic range so no branch is always taken.
#include "vaska/rpacejka.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string SETS = std::string(VELKOR_SOURCE_DIR) + "/libs/vaska/tests/data/pacejka_set_";

void Quiet(const char *) {}

void Evaluate(benchmark::State &state, const char *set) {
  qwarn_set_output(Quiet);
  QInfo info((SETS + set + ".ini").c_str());
  RPacejka p;
  p.Load(&info, "pacejka");
  constexpr int N = 64;
  float fz[N], alpha[N], kappa[N], gamma[N];
  for (int i = 0; i < N; i++) {
    fz[i] = 1500 + 90.0f * i;
    alpha[i] = -0.2f + 0.4f * float((i * 37) % N) / N;
    kappa[i] = -0.3f + 0.6f * float((i * 23) % N) / N;
    gamma[i] = -0.05f + 0.1f * float((i * 11) % N) / N;
  }
  int i = 0;
  for (auto _ : state) {
    p.SetCamber(gamma[i]);
    p.SetSlipAngle(alpha[i]);
    p.SetSlipRatio(kappa[i]);
    p.SetNormalForce(fz[i]);
    p.Calculate();
    benchmark::DoNotOptimize(p.GetFx());
    benchmark::DoNotOptimize(p.GetFy());
    benchmark::DoNotOptimize(p.GetMz());
    i = (i + 1) & (N - 1);
  }
  state.SetLabel(p.GetModelName());
}

} // namespace

BENCHMARK_CAPTURE(Evaluate, pacejka89, "p89");
BENCHMARK_CAPTURE(Evaluate, mf52, "mf52");
BENCHMARK_CAPTURE(Evaluate, pacejka2006, "pac2006");
