// A logged run of 100 signals x 72000 samples (two hours at 10 Hz) saved and
// loaded as a KVX0 run file, each timed beside a plain fwrite or fread of the
// same bytes in the same iteration ("speed_vs_peer": the peer's time over
// ours; the goal is at least 0.5). The run file goes through a temporary and
// a rename, and syncs; the peer does neither. The folder is tmpfs
// (/dev/shm) unless TELEMETRY_BENCH_DIR names another.
//
// Then the distance view of a run of 1e6 samples.
#include "vaska/telemetry/psignals.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

constexpr int SIGNALS = 100;
constexpr int SAMPLES = 72000;

void Quiet(const char *) {}

std::string Folder() {
  const char *dir = getenv("TELEMETRY_BENCH_DIR");
  if (dir && *dir) return dir;
  return access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

struct Files {
  std::string run, peer;
  std::string bytes; // of the saved run
  PSignals signals;

  Files() {
    qmsg_set_output(Quiet);
    qwarn_set_output(Quiet);
    std::string base = Folder() + "/telemetry_bench." + std::to_string(getpid());
    run = base + ".kvx";
    peer = base + ".raw";
    for (int s = 0; s < SIGNALS; s++) {
      PSignal *sig = signals.AddSignal(("signal_" + std::to_string(s)).c_str(), SAMPLES);
      for (int i = 0; i < SAMPLES; i++) sig->Sample(float(s) + float(i) * 0.01f, 100 * (i + 1));
    }
    signals.AddProperty("car", "Kestrel");
    if (!signals.Save(run.c_str())) abort();
    FILE *f = fopen(run.c_str(), "rb");
    bytes.resize(size_t(SIGNALS) * SAMPLES * 4 + 64 * SIGNALS);
    bytes.resize(fread(bytes.data(), 1, bytes.size(), f));
    fclose(f);
  }
  ~Files() {
    unlink(run.c_str());
    unlink(peer.c_str());
  }
};

Files &Get() {
  static Files files;
  return files;
}

template <class F> double Seconds(F f) {
  auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void Report(benchmark::State &state, double ours, double peer, size_t bytes) {
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.counters["peer_ms"] = peer * 1000 / double(state.iterations());
  state.counters["speed_vs_peer"] = peer / ours;
}

void BM_KvxSave(benchmark::State &state) {
  Files &f = Get();
  double ours = 0, peer = 0;
  for (auto _ : state) {
    double t = Seconds([&] {
      if (!f.signals.Save(f.run.c_str())) abort();
    });
    peer += Seconds([&] {
      FILE *fp = fopen(f.peer.c_str(), "wb");
      if (!fp || fwrite(f.bytes.data(), 1, f.bytes.size(), fp) != f.bytes.size()) abort();
      fclose(fp);
    });
    ours += t;
    state.SetIterationTime(t);
  }
  Report(state, ours, peer, f.bytes.size());
}

void BM_KvxLoad(benchmark::State &state) {
  Files &f = Get();
  FILE *fp = fopen(f.peer.c_str(), "wb");
  fwrite(f.bytes.data(), 1, f.bytes.size(), fp);
  fclose(fp);
  double ours = 0, peer = 0;
  for (auto _ : state) {
    double t = Seconds([&] {
      PSignals run;
      if (!run.Load(f.run.c_str()) || run.GetSignalCount() != SIGNALS) abort();
      benchmark::DoNotOptimize(run.GetSignal(SIGNALS - 1)->GetSamples()[SAMPLES - 1]);
    });
    // Into fresh memory, as the run's samples are.
    peer += Seconds([&] {
      std::unique_ptr<char[]> buf(new char[f.bytes.size()]);
      FILE *in = fopen(f.peer.c_str(), "rb");
      if (!in || fread(buf.get(), 1, f.bytes.size(), in) != f.bytes.size()) abort();
      fclose(in);
      benchmark::DoNotOptimize(buf[f.bytes.size() - 1]);
    });
    ours += t;
    state.SetIterationTime(t);
  }
  Report(state, ours, peer, f.bytes.size());
}

void BM_DistanceView(benchmark::State &state) {
  const int n = int(state.range(0));
  qwarn_set_output(Quiet);
  PSignals run;
  PSignal *d = run.AddSignal("distance", n);
  PSignal *v = run.AddSignal("velocity", n);
  for (int i = 0; i < n; i++) {
    d->Sample(float(i) * 0.7f, 10 * (i + 1)); // 70 m/s at 100 Hz
    v->Sample(float(i % 500), 10 * (i + 1));
  }
  for (auto _ : state) {
    if (!run.GenerateDistanceData()) abort();
    benchmark::DoNotOptimize(v->GetSamples()[v->GetCount() / 2]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * n);
  state.counters["metres"] = double(v->GetCount());
}

} // namespace

BENCHMARK(BM_KvxSave)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_KvxLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(2);
BENCHMARK(BM_DistanceView)->Arg(1000000)->Unit(benchmark::kMillisecond);
