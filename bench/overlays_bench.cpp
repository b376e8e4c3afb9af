// The paint cost per frame of the driver's overlays this engine draws over
// the race: the sample coupe's dashboard (gauge, needle, speed digits, five
// shift lights), three pacenotes, the splash picture and the turning loading
// indicator, each alone and all together, into the host's window with a
// glFinish per frame so the GL work is counted. Informational; under
// llvmpipe it measures the software rasteriser (needs a display: xvfb-run).
#include "engine/car/rcar.h"
#include "engine/controls/dashboards/rviews.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/manager/rloadingindicator.h"
#include "engine/manager/vksplash.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rpacenotes.h"
#include "platform/gl/pgl.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qinfo.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace {

struct Overlays {
  Overlays() {
    host.WriteSettings(
        "loading.indicator_pos=20 20 60 60\nminimap.enable=1\nsplash.time=100000000\n"
        "splash.width=256\nsplash.height=128\n");
    if (!host.Start()) return;
    car = new RCar("coupe", 0);
    if (!car->Load() || !car->views || car->views->viewCount < 1) return;
    RCTX->flags |= RMF_MINIMAP;
    pacenotes = std::make_unique<RPacenotes>();
    QInfo notes("data/tracks/oval/pacenotes.ini");
    pacenotes->Load(&notes);
    pacenotes->notes[1].start = 0, pacenotes->notes[2].start = 0; // three shown at once
    pacenotes->Update(30);
    indicator = std::make_unique<RLoadingIndicator>();
    indicator->state = RLoadingIndicator::STATE_BUSY_NETWORK;
    ok = vkLoadSplash("data/cars/coupe/gauge.tga");
  }
  ~Overlays() {
    vkFreeSplash();
    indicator.reset();
    pacenotes.reset();
    delete car;
  }
  void Begin() {
    QShell *shell = app->GetShell();
    shell->GetCanvas()->Set2D();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
  }
  RTestHost host;
  RCar *car = nullptr;
  std::unique_ptr<RPacenotes> pacenotes;
  std::unique_ptr<RLoadingIndicator> indicator;
  bool ok = false;
};

enum { DASHBOARD = 1, PACENOTES = 2, SPLASH = 4, INDICATOR = 8, ALL = 15 };

void BM_OverlaysPaint(benchmark::State &state) {
  Overlays o;
  if (!o.ok) {
    state.SkipWithError("no display or sample data");
    return;
  }
  const int which = int(state.range(0));
  float rpm = 1000;
  for (auto _ : state) {
    o.Begin();
    rpm = rpm > 7500 ? 1000 : rpm + 37;
    o.car->odometer = rpm;
    if (which & DASHBOARD) o.car->views->views[0]->Paint2D();
    if (which & PACENOTES) o.pacenotes->Paint();
    if (which & INDICATOR) o.indicator->Paint();
    if (which & SPLASH) vkPaintSplash();
    glFinish();
  }
  state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_OverlaysPaint)
    ->Arg(DASHBOARD)
    ->Arg(PACENOTES)
    ->Arg(SPLASH)
    ->Arg(INDICATOR)
    ->Arg(ALL)
    ->Unit(benchmark::kMicrosecond);
