// The drive line's share of a car step, on the rig of the car's tests: the
// control record through SetControls, the engine's forces, the clutch and
// the differential, the accelerations and the integration, with the car's
// two driven wheels; every 10 steps the frame's shift requests. Driven
// through a throttle pattern with shifts so no branch is always taken; the
// allocations made are counted (none expected).
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/tests/rig.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rpassingviews.h"
#include "vendax/core/log.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>

namespace {

// A control to be released reads 0 at once.
class ReleasedAtOnce : public RPassingServices {
public:
  void RequireRelease(int control) override { RCTX->controls.value[control] = 0; }
};

void Quiet(const char *) {}

void DriveLineStep(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  Rig rig;
  rig.car->flags |= RCAR_AUTO_CLUTCH;
  ReleasedAtOnce released;
  RScopedView<RServices> releasing(&released);
  int t = 0;
  const long before = benchAllocations;
  for (auto _ : state) {
    const int phase = t % 8000;
    RCTX->controls.value[RCTL_SHIFTUP] = (phase % 2000) < 20 ? 1.0f : 0.0f;
    rig.driver.throttle = phase < 6000 ? 0.4f + float(phase) / 10000 : 0;
    rig.driver.brakes = phase < 6000 ? 0 : 1;
    if (phase == 0) rig.gearbox->SetGear(0);
    rig.Step();
    benchmark::DoNotOptimize(rig.engine->rotationV);
    t++;
  }
  state.counters["allocs/step"] = double(benchAllocations - before) / double(state.iterations());
}
BENCHMARK(DriveLineStep);

} // namespace
