// Loading a track through the manager as the simulator does: a ground model
// of 100,000 triangles (four objects of 25,088), its shader file and the
// collision tree, cold (the tree built and written to "cache/") and with the
// cache (the tree read back). Through the headless host (needs a display:
// xvfb-run).
#include "engine/manager/rmanager.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rtrack.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr int OBJECTS = 4;
constexpr int GRID = 112; // quads a side of one object
constexpr float CELL = 2; // m

void Quiet(const char *) {}

// One object: a flat grid of GRID x GRID quads, its corner at (x0, 0, z0).
DGeob *Grid(DGeode *model, float x0, float z0) {
  DGeob *g = new DGeob(model);
  for (int j = 0; j <= GRID; j++)
    for (int i = 0; i <= GRID; i++) {
      g->positions.insert(g->positions.end(), {x0 + i * CELL, 0, z0 + j * CELL});
      g->normals.insert(g->normals.end(), {0, 1, 0});
      g->texCoords.insert(g->texCoords.end(), {float(i), float(j)});
    }
  for (int j = 0; j < GRID; j++)
    for (int i = 0; i < GRID; i++) {
      const uint16_t a = uint16_t(j * (GRID + 1) + i), b = uint16_t(a + 1),
                     c = uint16_t(a + GRID + 1), d = uint16_t(c + 1);
      g->indices.insert(g->indices.end(), {a, c, b, b, c, d}); // facing up
    }
  g->vertices = (GRID + 1) * (GRID + 1);
  g->bursts = 1;
  g->burstStart[0] = 0;
  g->burstCount[0] = int32_t(g->indices.size());
  g->burstMtlID[0] = 0;
  g->burstVperP[0] = 3;
  g->materialIndex = 0;
  return g;
}

// The shipped data with a track "big" beside the oval: the oval's tables,
// the big ground model and a shader file for its material.
struct BigTrack {
  BigTrack() {
    qmsg_set_output(&Quiet);
    RTestHost::Options o;
    o.shippedSettings = true;
    host = std::make_unique<RTestHost>(o);
    if (!host->OpenWindow() || !host->Start(0)) return;
    std::filesystem::create_directories("data/tracks/big");
    for (const char *f : {"track.ini", "special.ini", "spline.ini", "road.tga"})
      std::filesystem::copy_file(std::string("data/tracks/oval/") + f,
                                 std::string("data/tracks/big/") + f);
    host->WriteFile("data/tracks/big/geometry.ini",
                    "objects\n{\n  ground\n  {\n    file=ground.dof\n    flags=6\n  }\n}\n");
    host->WriteFile("data/tracks/big/track.shd",
                    "shader_road\n{\n  layer0\n  {\n    map=road.tga\n  }\n}\n");
    DGeode model("ground");
    DMaterial *road = new DMaterial();
    road->name = "road";
    model.AddMaterial(road);
    for (int k = 0; k < OBJECTS; k++)
      model.AddGeob(
          Grid(&model, -GRID * CELL + (k % 2) * GRID * CELL, -GRID * CELL + (k / 2) * GRID * CELL));
    QFile f("data/tracks/big/ground.dof", QFile::WRITE);
    ready = f.IsOpen() && model.ExportDOF(&f);
  }
  std::unique_ptr<RTestHost> host;
  bool ready = false;
};

BigTrack &Data() {
  static BigTrack big;
  return big;
}

void Load(benchmark::State &state, bool cold) {
  BigTrack &big = Data();
  if (!big.ready) {
    state.SkipWithError("no display");
    return;
  }
  RManager *m = big.host->GetManager();
  for (auto _ : state) {
    state.PauseTiming();
    m->SetTrack(nullptr);
    if (cold) std::filesystem::remove_all("data/tracks/big/cache");
    state.ResumeTiming();
    if (!m->LoadTrack("big", nullptr)) state.SkipWithError("the track did not load");
  }
  state.counters["triangles"] = OBJECTS * GRID * GRID * 2;
}

void BM_TrackLoad_Cold(benchmark::State &state) { Load(state, true); }
BENCHMARK(BM_TrackLoad_Cold)->Unit(benchmark::kMillisecond);

void BM_TrackLoad_Cached(benchmark::State &state) { Load(state, false); }
BENCHMARK(BM_TrackLoad_Cached)->Unit(benchmark::kMillisecond);

} // namespace
