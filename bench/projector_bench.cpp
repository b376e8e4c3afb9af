// The CPU work of the projector editors at their default size (1024): the
// distortion picture that Generate uploads, and the mask blur that every
// stroke in blur mode runs. No GL context: only the picture building.
#include "kzm/display/ddistorter.h"
#include "kzm/display/dmasker.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qbitmap.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

void Quiet(const char *) {}

void BM_DistortionPicture(benchmark::State &state) {
  qmsg_set_output(&Quiet);
  std::string file = "/tmp/projector_bench_" + std::to_string(getpid()) + ".ini";
  if (FILE *fp = fopen(file.c_str(), "w")) {
    fprintf(fp, "d\n{\nenable=1\ntexture_size=%d\n}\n", int(state.range(0)));
    fclose(fp);
  }
  DDistorter d;
  {
    QInfo info(file.c_str());
    d.LoadSettings(&info, "d");
  }
  remove(file.c_str());
  d.ResetControlPoints();
  d.GetControlPoint(2, 2).x = 0.55f; // a bent grid
  for (auto _ : state) {
    std::unique_ptr<QBitMap> bm(d.MakeDistortion());
    benchmark::DoNotOptimize(bm.get());
  }
}

void BM_MaskBlur(benchmark::State &state) {
  int size = int(state.range(0));
  QBitMap mask(32, size, size);
  for (int row = 0; row < size / 2; row++)
    for (int x = 0; x < size; x++) mask.GetPixelPointer(x, row)[3] = 255;
  for (auto _ : state) {
    std::unique_ptr<QBitMap> blurred(DMasker::Blur(&mask));
    benchmark::DoNotOptimize(blurred.get());
  }
}

} // namespace

BENCHMARK(BM_DistortionPicture)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MaskBlur)->Arg(1024)->Unit(benchmark::kMillisecond);
