// The controller engine's share of a 1 ms step: its input (each controller
// polled when its 10 ms are due), the mapping of all 41 control slots, the
// controllers' steps and their outputs when due. Three controllers: a wheel
// (an SDL virtual joystick), the keyboard and the mouse. The allocations
// made are counted (none expected). Goal: under 5 us a step.
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/devices/rcontrolnames.h"
#include "engine/controls/devices/rinputcontrollers.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "vendax/app/tests/joy_support.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

void Quiet(const char *) {}

// Slots 0..7 on the wheel's axes and buttons, 8..33 on letter keys that
// ramp, the rest on the mouse's axes and buttons.
std::string ControlsFile(int wheelIndex) {
  std::string s = "controllers\n{\n  wheeljoystick\n  {\n    index=" + std::to_string(wheelIndex) +
                  "\n    lock=900\n";
  const char *axes[] = {"x", "x", "y", "z", "rx", "ry", "rz", "slider0"};
  for (int slot = 0; slot < 8; slot++)
    s += std::string("    ") + vkGetControlName(slot) + "\n    {\n      axis=" + axes[slot] +
         "\n      min_ac=-100\n      max_ac=1100\n      ac_threshold=20\n      linearity=0.5\n    "
         "}\n";
  s += "  }\n  keyboard\n  {\n";
  for (int slot = 8; slot < 34; slot++)
    s += std::string("    ") + vkGetControlName(slot) +
         "\n    {\n      key=" + char('a' + slot - 8) +
         "\n      make_analog=1\n      sensitivity_rise=5\n      sensitivity_fall=20\n    }\n";
  s += "  }\n  mouse\n  {\n";
  for (int slot = 34; slot < RControlValues::SLOTS; slot++)
    s += std::string("    ") + vkGetControlName(slot) + "\n    {\n      " +
         (slot < 36 ? "axis=" + std::string(slot == 34 ? "x" : "y")
                    : "button=" + std::to_string(slot % 3)) +
         "\n    }\n";
  s += "  }\n}\n";
  return s;
}

void ControllerStep(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  jtest::VirtualStick stick;
  char dir[] = "/tmp/velkor-bench-XXXXXX";
  if (!mkdtemp(dir) || !stick.joy) {
    state.SkipWithError("no temporary folder or virtual joystick");
    return;
  }
  std::string path = std::string(dir) + "/controls.ini";
  FILE *f = fopen(path.c_str(), "w");
  std::string text = ControlsFile(stick.Index());
  fwrite(text.data(), 1, text.size(), f);
  fclose(f);
  RTime time;
  RCTX->time = &time;
  QInfo *info = new QInfo(path.c_str());
  auto *engine = new RControllerEngine;
  engine->Load(info, "controllers");
  delete info;
  unlink(path.c_str());
  rmdir(dir);
  engine->ConnectControllers();
  engine->Update(true);

  int t = 0;
  const long before = benchAllocations;
  for (auto _ : state) {
    const int phase = t % 2000;
    stick.Axis(0, Sint16(phase * 32 - 32000));
    RKeyboardController::SetKeyDown('A' + (t / 100) % 26, phase < 1000);
    time.AddSimTime(1);
    RCTX->stepPhase = (time.GetSimTime() & 15) == 0 ? RPHASE_16MS : 0;
    engine->Update(false);
    engine->StepControllers();
    engine->OutputControllersIfDue();
    benchmark::DoNotOptimize(RCTX->controls.value[RCTL_STEERLEFT]);
    t++;
  }
  state.counters["allocs/step"] = double(benchAllocations - before) / double(state.iterations());
  state.counters["controllers"] = engine->GetControllerCount();
  delete engine;
  RCTX->time = nullptr;
}
BENCHMARK(ControllerStep)->Unit(benchmark::kMicrosecond);

} // namespace
