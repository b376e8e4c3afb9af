// The replay with 1, 10 and 50 shipped coupes driving on a flat road:
// bytes a minute of recording takes (beside the size the frame and command
// layouts give), AddChunk's copy rate, and PlayFrame over 50 cars.
// Allocations while recording are counted (none expected).
#include "engine/car/rbody.h"
#include "engine/car/tests/drive.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rpassingviews.h"
#include "engine/track/replay/rreplay.h"
#include "vendax/core/log.h"

#include "countingnew.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

void Quiet(const char *) {}

// The drive's cars are the scene's table.
class DriveScene : public RPassingSceneView {
public:
  explicit DriveScene(std::vector<RCar *> &cars) : cars_(cars) {}
  int CarCount() override { return int(cars_.size()); }
  RCar *Car(int i) override { return i >= 0 && i < CarCount() ? cars_[size_t(i)] : nullptr; }

private:
  std::vector<RCar *> &cars_;
};

struct Recording {
  Drive drive;
  RReplay replay;
  DriveScene scene;
  RScopedView<RSceneView> sceneInstalled;
  explicit Recording(int cars) : drive(Options(cars)), scene(drive.car), sceneInstalled(&scene) {
    for (int i = 0; i < cars; i++) drive.driver[size_t(i)].throttle = 0.6f;
    replay.Init(); // 5000000 bytes
  }
  static Drive::Options Options(int cars) {
    Drive::Options o;
    o.cars = cars;
    return o;
  }
  // One recording instant, as the scene makes it every 100 ms.
  void Instant(int time) {
    for (RCar *car : drive.car) replay.RecordCar(car);
    replay.NextInstant(time);
  }
};

void BytesPerMinute(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  const int cars = int(state.range(0));
  Recording rec(cars);
  long allocations = 0;
  int t = 0;
  for (auto _ : state) {
    rec.replay.Reset();
    rec.replay.BeginFrame(t);
    const long before = benchAllocations;
    for (int i = 0; i < 600; i++) rec.Instant(t += 100); // a minute at 100 ms
    allocations += benchAllocations - before;
  }
  // Per instant: the frame's 6 bytes, per car 4 (select) + 102 (state) + 10 (controls).
  const int layout = 600 * (RReplay::FRAME_HEADER + cars * (4 + 2 + RReplay::CarStateSize(4) + 10));
  state.counters["bytes/min"] =
      rec.replay.GetReplaySize() - RReplay::FRAME_HEADER; // not the open frame
  state.counters["layout bytes/min"] = layout;
  state.counters["allocs/min"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BytesPerMinute)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMicrosecond);

// Chunks of a car state's size into a small ring that wraps again and again.
void AddChunkRate(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  RReplay r;
  r.Init();
  uint8_t chunk[104] = {};
  long bytes = 0;
  int t = 0;
  for (auto _ : state) {
    r.BeginFrame(t++);
    for (int i = 0; i < 50; i++) r.AddChunk(chunk, int(sizeof chunk));
    r.EndFrame();
    bytes += 50 * long(sizeof chunk);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(AddChunkRate);

void PlayFrame50(benchmark::State &state) {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  Recording rec(50);
  rec.replay.BeginFrame(0);
  for (int i = 0; i < 20; i++) {
    rec.drive.Run(100);
    rec.Instant((i + 1) * 100);
  }
  int t = 0;
  for (auto _ : state) {
    rec.replay.PlayFrame(t);
    t = (t + 7) % 1900;
  }
  state.counters["us/car"] =
      benchmark::Counter(double(state.iterations()) * 50 / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(PlayFrame50)->Unit(benchmark::kMicrosecond);

} // namespace
