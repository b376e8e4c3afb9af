// One evaluation of longitudinal force, lateral force and aligning moment
// per model type, as a wheel asks for them every step: the four setters and
// Calculate. Inputs sweep a realistic range so no branch is always taken.
// Then a car's four wheels, one after the other and side by side through
// RPacejkaQuad, reported per wheel.
#include "vaska/tyres/rpacejka.h"
#include "vaska/tyres/rpacejkaquad.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

const std::string SETS =
    std::string(VELKOR_SOURCE_DIR) + "/libs/vaska/tyres/tests/data/pacejka_set_";

void Quiet(const char *) {}

constexpr int N = 64;

struct Inputs {
  float fz[N], alpha[N], kappa[N], gamma[N];
  Inputs() {
    for (int i = 0; i < N; i++) {
      fz[i] = 1500 + 90.0f * i;
      alpha[i] = -0.2f + 0.4f * float((i * 37) % N) / N;
      kappa[i] = -0.3f + 0.6f * float((i * 23) % N) / N;
      gamma[i] = -0.05f + 0.1f * float((i * 11) % N) / N;
    }
  }
  void Set(RPacejka &p, int i) const {
    p.SetCamber(gamma[i]);
    p.SetSlipAngle(alpha[i]);
    p.SetSlipRatio(kappa[i]);
    p.SetNormalForce(fz[i]);
  }
};

void Load(RPacejka &p, const char *set) {
  qwarn_set_output(Quiet);
  QInfo info((SETS + set + ".ini").c_str());
  p.Load(&info, "pacejka");
}

void Evaluate(benchmark::State &state, const char *set) {
  RPacejka p;
  Load(p, set);
  const Inputs in;
  int i = 0;
  for (auto _ : state) {
    in.Set(p, i);
    p.Calculate();
    benchmark::DoNotOptimize(p.GetFx());
    benchmark::DoNotOptimize(p.GetFy());
    benchmark::DoNotOptimize(p.GetMz());
    i = (i + 1) & (N - 1);
  }
  state.SetLabel(p.GetModelName());
}

// Four wheels per iteration, each at other inputs; "wheel" is the time per wheel.
void EvaluateCar(benchmark::State &state, const char *set, bool sideBySide) {
  RPacejka tyres[4];
  for (RPacejka &p : tyres) Load(p, set);
  RPacejka *const wheels[4] = {&tyres[0], &tyres[1], &tyres[2], &tyres[3]};
  RPacejkaQuad quad;
  const Inputs in;
  int i = 0;
  for (auto _ : state) {
    for (int w = 0; w < 4; w++) in.Set(tyres[w], (i + 16 * w) & (N - 1));
    if (sideBySide) {
      quad.Calculate(wheels);
    } else {
      for (RPacejka &p : tyres) p.Calculate();
    }
    for (RPacejka &p : tyres) {
      benchmark::DoNotOptimize(p.GetFx());
      benchmark::DoNotOptimize(p.GetFy());
      benchmark::DoNotOptimize(p.GetMz());
    }
    i = (i + 1) & (N - 1);
  }
  state.counters["wheel"] = benchmark::Counter(4, benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
  state.SetLabel(tyres[0].GetModelName());
}

} // namespace

BENCHMARK_CAPTURE(Evaluate, pacejka89, "p89");
BENCHMARK_CAPTURE(Evaluate, mf52, "mf52");
BENCHMARK_CAPTURE(Evaluate, pacejka2006, "pac2006");
BENCHMARK_CAPTURE(EvaluateCar, pacejka89_one_by_one, "p89", false);
BENCHMARK_CAPTURE(EvaluateCar, pacejka89_side_by_side, "p89", true);
BENCHMARK_CAPTURE(EvaluateCar, mf52_one_by_one, "mf52", false);
BENCHMARK_CAPTURE(EvaluateCar, mf52_side_by_side, "mf52", true);
BENCHMARK_CAPTURE(EvaluateCar, pacejka2006_one_by_one, "pac2006", false);
BENCHMARK_CAPTURE(EvaluateCar, pacejka2006_side_by_side, "pac2006", true);
