// The telemetry log on the sample oval with one coupe and every group on,
// through the headless host with the shipped data (needs a display:
// xvfb-run):
//   - one sample into the KVX run (ns), and the log's share of a 1 ms step
//     at the default period of 10 ms;
//   - the KVX buffers at the defaults (30 minutes at 10 ms), in MB;
//   - the whole 1 ms step with the text log on, one step timed at a time,
//     the frame writing the lines after its steps: p50, p99 and the worst
//     step in microseconds (p99 below 1000), and the frame's writing per
//     frame of 10 steps.
// Run it on the cores kept for measuring (taskset -c 0-1).
#include "benchoval.h"

#include "engine/core/rtime.h"
#include "engine/manager/rphysics.h"
#include "engine/network/rlog.h"
#include "engine/testing/rinfotext.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace {

constexpr const char *EVERY_GROUP = "log.groups.suspension=1\nlog.groups.slip_angle=1\nlog.groups."
                                    "slip_ratio=1\nlog.groups.tire_forces=1\n"
                                    "log.groups.steering=1\nlog.groups.controls=1\nlog.groups."
                                    "orientation=1\nlog.groups.velocity=1\n"
                                    "log.groups.angular_velocity=1\nlog.groups.acceleration=1\nlog."
                                    "groups.engine=1\nlog.groups.position=1\n"
                                    "log.groups.ai=1\nlog.groups.lap=1\nlog.groups.surface=1\n";

void Quiet(const char *) {}

using Clock = std::chrono::steady_clock;

double Micros(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// The engine with the oval, one coupe on the grid and the log's settings.
bool Start(benchmark::State &state, RTestHost &host, const std::string &log) {
  std::filesystem::copy_file(std::string(RTestHost::GetSourceDir()) + "/telemetry_signals.ini",
                             host.Path("telemetry_signals.ini"));
  if (!StartOvalWithCoupes(state, host,
                           "limits.max_sim_time_per_frame=100000\n" + log + EVERY_GROUP, 1))
    return false;
  RManager *m = host.GetManager();
  m->scene->GetCar(0)->WarpToGridOrPit(0, 0);
  return true;
}

// The buffers at the defaults, then samples into a short run that stays in
// the cache (its first pass through fresh pages is the system's page
// faults, once a page in a race).
void BM_KvxSample(benchmark::State &state) {
  qwarn_set_output(&Quiet);
  RTestHost host;
  if (!Start(state, host, "log.enable=1\nlog.type=2\nlog.buffer_time=10000\n")) return;
  RManager *m = host.GetManager();
  {
    // 30 minutes at 10 ms, every group.
    host.WriteFile("defaults.ini",
                   RInfoText(std::string("log.type=2\nlog.period=10\n") + EVERY_GROUP));
    QInfo settings(host.Path("defaults.ini").c_str());
    RLog atDefaults(&settings);
    atDefaults.Open(host.Path("defaults.kvx").c_str());
    state.counters["default_buffers_MB"] = double(atDefaults.GetRun()->GetStorageKB()) / 1024.0;
  }
  RLog *log = m->telemetryLog;
  log->Prepare();
  const PSignals *run = log->GetRun();
  if (!run) {
    state.SkipWithError("no run");
    return;
  }
  state.counters["signals"] = double(run->GetSignalCount());
  const PSignal *time = run->FindSignal("time");
  long samples = 0;
  for (auto _ : state) {
    // A full buffer would stop sampling: start it again.
    if (time->GetCount() >= time->GetCapacity()) {
      state.PauseTiming();
      for (int i = 0; i < run->GetSignalCount(); i++) run->GetSignal(i)->Clear();
      state.ResumeTiming();
    }
    log->LogOne();
    samples++;
  }
  // The time of an iteration is one sample's; at 10 ms a step takes one
  // every tenth time and the others only compare the clock.
  state.SetItemsProcessed(samples);
}

// A step when no sample is due: the clock compared.
void BM_StepNotDue(benchmark::State &state) {
  RTestHost host;
  if (!Start(state, host, "log.enable=1\nlog.type=2\n")) return;
  RLog *log = host.GetManager()->telemetryLog;
  log->Prepare();
  log->Sample(); // due at 0; the next at 10 ms
  for (auto _ : state) log->Sample();
}

// The whole step with the text log, each step timed alone; the frame's
// post-step and writing after every ten.
void BM_StepWithTextLog(benchmark::State &state) {
  qwarn_set_output(&Quiet);
  RTestHost host;
  if (!Start(state, host,
             "log.enable=1\nlog.type=0\nlog.period=" + std::to_string(state.range(0)) + "\n"))
    return;
  RManager *m = host.GetManager();
  m->Pause(false);
  std::vector<double> steps, flushes;
  for (auto _ : state) {
    for (int i = 0; i < 10; i++) {
      const Clock::time_point t0 = Clock::now();
      m->physics->Step();
      steps.push_back(Micros(Clock::now() - t0));
    }
    const Clock::time_point t0 = Clock::now();
    m->telemetryLog->Prepare();
    m->physics->PostStep();
    m->telemetryLog->Flush();
    flushes.push_back(Micros(Clock::now() - t0));
  }
  m->Pause(true);
  std::sort(steps.begin(), steps.end());
  std::sort(flushes.begin(), flushes.end());
  auto at = [](const std::vector<double> &v, double q) {
    return v.empty() ? 0 : v[size_t(q * double(v.size() - 1))];
  };
  state.counters["step_p50_us"] = at(steps, 0.5);
  state.counters["step_p99_us"] = at(steps, 0.99);
  state.counters["step_max_us"] = steps.empty() ? 0 : steps.back();
  state.counters["frame_write_p50_us"] = at(flushes, 0.5);
  state.counters["frame_write_max_us"] = flushes.empty() ? 0 : flushes.back();
  state.SetItemsProcessed(int64_t(steps.size()));
}

} // namespace

BENCHMARK(BM_KvxSample)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StepNotDue)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StepWithTextLog)->Arg(10)->Arg(1)->Iterations(3000)->Unit(benchmark::kMillisecond);
