// The track editor's full automatic cross-section search (Alt+A) round a
// generated ring road of 1000 cross-sections whose mesh has 200 vertices
// across the road: 200,000 vertices in ten models, each step scanning all
// of them twice. Also one step alone.
#include "editor.h"
#include "editormodes.h"
#include "splinemode.h"

#include "engine/testing/rtesthost.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr int ROWS = 1000, ACROSS = 200, MODELS = 10;
constexpr float INNER = 200, WIDTH = 7;

DVector3 RingVertex(int row, int column) {
  const double a = -2 * M_PI * (row % ROWS) / ROWS;
  const double r = INNER + WIDTH * column / (ACROSS - 1);
  return DVector3(float(r * std::cos(a)), 0, float(r * std::sin(a)));
}

// Rows first..last of the ring as one model (its vertices fit 16-bit indices).
std::unique_ptr<DGeode> RingPart(int first, int last) {
  auto model = std::make_unique<DGeode>("ring");
  DGeob *g = new DGeob(model.get());
  for (int row = first; row <= last; row++)
    for (int c = 0; c < ACROSS; c++) {
      const DVector3 v = RingVertex(row, c);
      g->positions.insert(g->positions.end(), {v.x, v.y, v.z});
    }
  g->vertices = int(g->positions.size() / 3);
  for (int row = 0; row < last - first; row++)
    for (int c = 0; c + 1 < ACROSS; c++) {
      const uint16_t a = uint16_t(row * ACROSS + c), b = uint16_t(a + 1), d = uint16_t(a + ACROSS),
                     e = uint16_t(d + 1);
      g->indices.insert(g->indices.end(), {a, b, d, d, b, e});
    }
  model->AddGeob(g);
  return model;
}

struct Ring {
  std::vector<std::unique_ptr<DGeode>> models; // outlive the track's nodes
  RTrackVRML track;
  Ring() {
    const int rows = ROWS / MODELS;
    for (int m = 0; m < MODELS; m++) {
      models.push_back(RingPart(m * rows, (m + 1) * rows));
      RTrackNode node;
      node.model = models.back().get();
      track.AddNodes(node);
    }
  }
};

bool StartEditor(benchmark::State &state, RTestHost &host) {
  if (!host.OpenWindow()) {
    state.SkipWithError("no display");
    return false;
  }
  host.WriteFile("pandel.ini", "");
  EditorReadSettings();
  EditorInit();
  SetMode(MODE_ROAD_SPLINES);
  return true;
}

// The pick line on the first cross-section, and a first line added there
// (the full search starts from the spline's first triangle).
void StartAtRowZero(RTrackVRML *track) {
  track->GetSplineRep()->Free();
  editor.pickStart = RingVertex(0, 0);
  editor.pickEnd = RingVertex(0, ACROSS - 1);
  editor.Splines().AddSplineLine();
  editor.Splines().FindNextCrossSection(false);
}

void BM_FullSearch1000CrossSections200kVertices(benchmark::State &state) {
  RTestHost::Options o;
  o.width = EDITOR_DEFAULT_WIDTH;
  o.height = EDITOR_DEFAULT_HEIGHT;
  RTestHost host(o);
  if (!StartEditor(state, host)) return;
  auto ring = std::make_unique<Ring>();
  RTrackVRML *saved = editor.track;
  editor.track = &ring->track;
  int lines = 0;
  for (auto _ : state) {
    state.PauseTiming();
    StartAtRowZero(editor.track);
    state.ResumeTiming();
    editor.Splines().SplineFullAuto();
    lines = editor.track->GetSplineRep()->GetLineCount();
  }
  if (lines != ROWS + 1) state.SkipWithError("the search did not close the ring");
  state.counters["lines"] = lines;
  editor.track = saved;
  ring.reset();
  exitFunc();
}
BENCHMARK(BM_FullSearch1000CrossSections200kVertices)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OneSearchStep200kVertices(benchmark::State &state) {
  RTestHost::Options o;
  o.width = EDITOR_DEFAULT_WIDTH;
  o.height = EDITOR_DEFAULT_HEIGHT;
  RTestHost host(o);
  if (!StartEditor(state, host)) return;
  auto ring = std::make_unique<Ring>();
  RTrackVRML *saved = editor.track;
  editor.track = &ring->track;
  StartAtRowZero(editor.track);
  for (auto _ : state) editor.Splines().FindNextCrossSection(false);
  editor.track = saved;
  ring.reset();
  exitFunc();
}
BENCHMARK(BM_OneSearchStep200kVertices)->Unit(benchmark::kMillisecond);

} // namespace
