// The track editor on the sample oval, in this process on the headless
// host's window and data tree: the start-up from its settings to the first
// painted frame (the engine built, the oval loaded, the frame with its HUD
// presented), with the resident memory after it; then the frame's paint
// alone and one whole idle frame (which sleeps its 10 ms first). Then a
// Shift+click's pick on a track of 100,000 triangles, and the editor's track
// load (Shift+L) of the oval and of a generated track of 1,040,400
// triangles, cold (its collision tree built and cached) and cached.
#include "editor.h"
#include "editorpick.h"
#include "editortrack.h"

#include "engine/testing/rtesthost.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "platform/gl/pgl.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

const char *const PANDEL_INI = "settings\n{\n  auto_load=1\n}\ntrack\n{\n  lasttrack=oval\n}\n";

double ResidentMegabytes() {
  FILE *f = fopen("/proc/self/status", "r");
  if (!f) return 0;
  char line[256];
  double kb = 0;
  while (fgets(line, sizeof line, f))
    if (strncmp(line, "VmRSS:", 6) == 0) kb = atof(line + 6);
  fclose(f);
  return kb / 1024.0;
}

std::unique_ptr<RTestHost> NewHost() {
  RTestHost::Options o;
  o.shippedSettings = true;
  o.width = EDITOR_DEFAULT_WIDTH;
  o.height = EDITOR_DEFAULT_HEIGHT;
  auto host = std::make_unique<RTestHost>(o);
  host->WriteFile("pandel.ini", PANDEL_INI);
  return host;
}

// The editor started on the oval; false (the benchmark skipped) without a display.
bool Start(benchmark::State &state, RTestHost &host) {
  if (!host.OpenWindow()) {
    state.SkipWithError("no display");
    return false;
  }
  EditorReadSettings();
  EditorInit();
  if (!editor.trackReady) {
    state.SkipWithError("the oval did not load");
    exitFunc();
    return false;
  }
  return true;
}

void BM_StartToFirstFrame(benchmark::State &state) {
  double rss = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<RTestHost> host = NewHost();
    state.ResumeTiming();
    if (!Start(state, *host)) return;
    idleFunc();
    glFinish();
    state.PauseTiming();
    rss = ResidentMegabytes();
    exitFunc();
    host.reset();
    state.ResumeTiming();
  }
  state.counters["rss_MB"] = rss;
}
BENCHMARK(BM_StartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Frames(benchmark::State &state, bool paintOnly) {
  std::unique_ptr<RTestHost> host = NewHost();
  if (!Start(state, *host)) return;
  idleFunc();
  for (auto _ : state) {
    if (paintOnly)
      PaintFrame();
    else
      idleFunc();
    glFinish();
  }
  exitFunc();
}
BENCHMARK_CAPTURE(BM_Frames, paint, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Frames, idle_frame, false)->Unit(benchmark::kMillisecond);


// A flat grid of n x n quads of 2 m, its corner at (x0, 0, z0), facing up.
DGeob *Grid(DGeode *model, int n, float x0, float z0) {
  DGeob *g = new DGeob(model);
  for (int j = 0; j <= n; j++)
    for (int i = 0; i <= n; i++) {
      g->positions.insert(g->positions.end(), {x0 + float(i) * 2, 0, z0 + float(j) * 2});
      g->normals.insert(g->normals.end(), {0, 1, 0});
      g->texCoords.insert(g->texCoords.end(), {float(i), float(j)});
    }
  for (int j = 0; j < n; j++)
    for (int i = 0; i < n; i++) {
      const uint16_t a = uint16_t(j * (n + 1) + i), b = uint16_t(a + 1), c = uint16_t(a + n + 1),
                     d = uint16_t(c + 1);
      g->indices.insert(g->indices.end(), {a, c, b, b, c, d});
    }
  g->vertices = (n + 1) * (n + 1);
  g->bursts = 1;
  g->burstCount[0] = int32_t(g->indices.size());
  g->burstVperP[0] = 3;
  return g;
}

// A Shift+click's pick: the ray from a view 30 m up, down onto the corner
// that four nodes of 25,088 triangles share, so every node is tested.
void BM_PickOn100kTriangles(benchmark::State &state) {
  std::unique_ptr<RTestHost> host = NewHost();
  if (!Start(state, *host)) return;
  constexpr int N = 112;
  {
    std::vector<std::unique_ptr<DGeode>> models;
    RTrackVRML track;
    for (int k = 0; k < 4; k++) {
      models.push_back(std::make_unique<DGeode>("grid"));
      models.back()->AddGeob(Grid(models.back().get(), N, (k % 2 - 1) * N * 2.0f, (k / 2 - 1) * N * 2.0f));
      RTrackNode node;
      node.model = models.back().get();
      track.AddNodes(node);
    }
    const DVector3 eye(-40, 30, -50);
    DVector3 direction = DVector3(1, 0, 1) - eye;
    direction.Normalize();
    EditorPickHit hit;
    for (auto _ : state) {
      hit = PickRay(&track, eye, direction, false);
      benchmark::DoNotOptimize(hit);
    }
    if (!hit.hit) state.SkipWithError("the ray missed");
    state.counters["triangles"] = 4 * N * N * 2;
  }
  exitFunc();
}
BENCHMARK(BM_PickOn100kTriangles)->Unit(benchmark::kMicrosecond);

// The oval's tables with a ground of 8 objects of 255 x 255 quads.
bool WriteBigTrack() {
  namespace fs = std::filesystem;
  fs::create_directories("data/tracks/big");
  for (const char *f : {"track.ini", "special.ini", "spline.ini", "road.tga"})
    fs::copy_file(std::string("data/tracks/oval/") + f, std::string("data/tracks/big/") + f,
                  fs::copy_options::overwrite_existing);
  QFile geometry("data/tracks/big/geometry.ini", QFile::WRITE);
  geometry.WriteString("objects\n{\n  ground\n  {\n    file=ground.dof\n    flags=6\n  }\n}\n");
  QFile shaders("data/tracks/big/track.shd", QFile::WRITE);
  shaders.WriteString("shader_road\n{\n  layer0\n  {\n    map=road.tga\n  }\n}\n");
  constexpr int N = 255;
  DGeode model("ground");
  DMaterial *road = new DMaterial();
  road->name = "road";
  model.AddMaterial(road);
  for (int k = 0; k < 8; k++) model.AddGeob(Grid(&model, N, float(k % 4 - 2) * N * 2, float(k / 4 - 1) * N * 2));
  QFile f("data/tracks/big/ground.dof", QFile::WRITE);
  return f.IsOpen() && model.ExportDOF(&f);
}

// The editor's Shift+L on the named track; cold: without its cached
// collision tree.
void BM_LoadTrack(benchmark::State &state, const char *name, bool cold) {
  std::unique_ptr<RTestHost> host = NewHost();
  if (!Start(state, *host)) return;
  if (strcmp(name, "big") == 0 && !WriteBigTrack()) {
    state.SkipWithError("the big track could not be written");
    exitFunc();
    return;
  }
  editor.settings->SetString("track.lasttrack", name);
  NewTrack();
  LoadTrack(); // the cache written once
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      std::filesystem::remove_all(std::string("data/tracks/") + name + "/cache");
      state.ResumeTiming();
    }
    LoadTrack();
    if (!editor.trackReady) state.SkipWithError("the track did not load");
  }
  state.counters["nodes"] = editor.track ? editor.track->GetNodeCount() : 0;
  exitFunc();
}
BENCHMARK_CAPTURE(BM_LoadTrack, oval, "oval", false)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_LoadTrack, big_1M_cold, "big", true)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_LoadTrack, big_1M_cached, "big", false)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
