// Route planning over traffic grids of 40 to 4000 waypoints: thirty-eight
// (and on) in pairs, each linking forward and right to both of the next
// pair, the last pair back to the first, and two that nothing leads to.
//   - NoWay/n: a plan of each kind to a destination nothing leads to (every
//     loop-free path of the pairs, 2^(n/2) and more, once took hours at 40);
//   - AcrossTheRing/n: the shortest route to the far side of the last pair.
// "visits" is the waypoints one plan looked at; the time grows with n, not
// with the number of paths.
#include "engine/car/rcar.h"
#include "engine/track/ai/rroute.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

void Quiet(const char *) {}

std::unique_ptr<RTrafficGrid> PairedRing(int count) {
  auto grid = std::make_unique<RTrafficGrid>();
  const int pairs = (count - 2) / 2;
  for (int i = 0; i < pairs; i++)
    for (int side = 0; side < 2; side++) {
      RTrafficWayPoint *wp = grid->AddWayPoint();
      wp->pos[0] = 20.0f * float(side);
      wp->pos[2] = 20.0f * float(i);
      const int next = 2 * ((i + 1) % pairs);
      wp->forward = next;
      wp->right = next + 1;
    }
  for (int k = 0; k < 2; k++) grid->AddWayPoint()->forward = k;
  return grid;
}

// The car stands nowhere: a plan starts at waypoint 0.
RCar &Car() {
  qmsg_set_output(Quiet);
  qwarn_set_output(Quiet);
  qerr_set_output(Quiet);
  static RCar car("route", 0);
  return car;
}

void NoWay(benchmark::State &state) {
  const auto grid = PairedRing(int(state.range(0)));
  RRoute route(&Car(), grid.get());
  const int32_t nowhere = grid->GetWayPointCount() - 1;
  int64_t visits = 0;
  for (auto _ : state) {
    if (route.SetRoute(nowhere)) state.SkipWithError("a route to nowhere");
    visits += route.GetSearchVisits();
    if (route.SetRouteShortest(nowhere)) state.SkipWithError("a route to nowhere");
    visits += route.GetSearchVisits();
  }
  state.counters["visits"] =
      benchmark::Counter(double(visits) / 2, benchmark::Counter::kAvgIterations);
}
BENCHMARK(NoWay)->Arg(40)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);

void AcrossTheRing(benchmark::State &state) {
  const auto grid = PairedRing(int(state.range(0)));
  RRoute route(&Car(), grid.get());
  const int32_t farSide = grid->GetWayPointCount() - 3;
  int64_t visits = 0;
  for (auto _ : state) {
    if (!route.SetRouteShortest(farSide)) state.SkipWithError("no route across");
    visits += route.GetSearchVisits();
  }
  state.counters["visits"] = benchmark::Counter(double(visits), benchmark::Counter::kAvgIterations);
}
BENCHMARK(AcrossTheRing)->Arg(40)->Arg(400)->Arg(4000)->Unit(benchmark::kMicrosecond);

} // namespace
