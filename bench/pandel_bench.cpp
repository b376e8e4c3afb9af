// The track editor on the sample oval, in this process on the headless
// host's window and data tree: the start-up from its settings to the first
// painted frame (the engine built, the oval loaded, the frame with its HUD
// presented), with the resident memory after it; then the frame's paint
// alone and one whole idle frame (which sleeps its 10 ms first). Then a
// Shift+click's pick on a track of 100,000 triangles, and the editor's track
// load (Shift+L) of the oval and of a generated track of 1,040,400
// triangles, cold (its collision tree built and cached) and cached. Last,
// the keyframe preview flying a camera over the oval: one idle frame while
// it runs, and the latency of an Escape from the window procedure to the
// preview stopped with the view given back, read against that frame.
#include "editor.h"
#include "editormodes.h"
#include "editorpick.h"
#include "editortrack.h"
#include "editorview.h"
#include "placemodes.h"

#include "engine/testing/rtesthost.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "platform/gl/pgl.h"
#include "platform/window/pmessage.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindowproc.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "vendax/gl/qxwindow.h"

#include <benchmark/benchmark.h>

#include <chrono>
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
    state.SkipWithError("no display: run it under xvfb-run");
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
      models.back()->AddGeob(
          Grid(models.back().get(), N, (k % 2 - 1) * N * 2.0f, (k / 2 - 1) * N * 2.0f));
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
  for (int k = 0; k < 8; k++)
    model.AddGeob(Grid(&model, N, float(k % 4 - 2) * N * 2, float(k / 4 - 1) * N * 2));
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
BENCHMARK_CAPTURE(BM_LoadTrack, big_1M_cold, "big", true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK_CAPTURE(BM_LoadTrack, big_1M_cached, "big", false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

// Keys as the window procedure gets them from the desktop, then the loop's
// turns until the queue is empty.
constexpr int SCAN_ESCAPE = 0x01, SCAN_P = 0x19;

void SendKey(uint32_t message, int vk, int scan) {
  PMessage m;
  m.window = app->GetShell()->GetOwnQXWindow()->GetPWindow();
  m.message = message;
  m.wParam = uintptr_t(vk);
  const bool release = message == PWM_KEYUP;
  m.lParam = PKeyLParam(scan, release, release);
  QWindowProc(m);
}

void TypeKey(int vk, int scan, int modifiers = 0) {
  app->SetModifiers(modifiers);
  SendKey(PWM_KEYDOWN, vk, scan);
  SendKey(PWM_KEYUP, vk, scan);
  while (QEventPending()) app->Step();
  app->SetModifiers(0);
}

constexpr int PREVIEW_FRAME_MS = 10;    // the editor's clock moved a frame
constexpr int PREVIEW_LEAD_FRAMES = 60; // past the first hold, into the flight

// One turn of the loop with nothing waiting: the idle frame, the preview
// stepped in it.
double IdleFrameMs() {
  RTestHost::Advance(PREVIEW_FRAME_MS);
  const auto t0 = std::chrono::steady_clock::now();
  app->Step();
  glFinish();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The oval in the keyframe-cameras mode, its first camera given keyframes
// on cross-sections 10 and 40 with two different poses; false (skipped)
// when the mode's keys did not make them.
bool KeyframedCamera(benchmark::State &state) {
  SetMode(MODE_KEYFRAMES);
  EditorView *v = editor.view;
  for (int line : {10, 40}) {
    editor.selectedSpline = line;
    v->x = float(line), v->y = 5, v->z = 0;
    v->yaw = float(line), v->pitch = -10, v->roll = 0, v->fov = 40;
    TypeKey(QK_ENTER, PSCAN_ENTER, QApp::MOD_SHIFT);
  }
  v->x = -1, v->y = -2, v->z = -3, v->yaw = 7, v->pitch = 8, v->roll = 9, v->fov = 33;
  TypeKey('P', SCAN_P);
  if (!editor.Previews().IsKeyframePreviewRunning()) {
    state.SkipWithError("the keyframe preview did not start");
    return false;
  }
  TypeKey(QK_ESCAPE, SCAN_ESCAPE);
  return true;
}

bool ViewGivenBack() {
  const EditorView *v = editor.view;
  return v->x == -1 && v->y == -2 && v->z == -3 && v->yaw == 7 && v->fov == 33;
}

void BM_KeyframePreviewFrame(benchmark::State &state) {
  std::unique_ptr<RTestHost> host = NewHost();
  if (!Start(state, *host)) return;
  if (KeyframedCamera(state)) {
    // The first frames compile the scene's shaders.
    TypeKey('P', SCAN_P);
    for (int i = 0; i < 5; i++) IdleFrameMs();
    for (auto _ : state) {
      if (!editor.Previews().IsKeyframePreviewRunning()) {
        state.PauseTiming();
        TypeKey('P', SCAN_P);
        state.ResumeTiming();
      }
      RTestHost::Advance(PREVIEW_FRAME_MS);
      app->Step();
      glFinish();
    }
    TypeKey(QK_ESCAPE, SCAN_ESCAPE);
  }
  exitFunc();
}
BENCHMARK(BM_KeyframePreviewFrame)->Unit(benchmark::kMillisecond)->Iterations(30);

// The Escape arrives between two frames of a flying preview; the time runs
// from the window procedure's key-down to the preview stopped, through as
// many turns of the loop as that takes (an idle frame among them would mean
// the preview held the key).
void BM_KeyframePreviewEscape(benchmark::State &state) {
  std::unique_ptr<RTestHost> host = NewHost();
  if (!Start(state, *host)) return;
  if (!KeyframedCamera(state)) {
    exitFunc();
    return;
  }
  double frameMs = 0, latencyMs = 0;
  int frames = 0, framesWaited = 0;
  for (auto _ : state) {
    TypeKey('P', SCAN_P);
    for (int i = 0; i < PREVIEW_LEAD_FRAMES; i++) frameMs += IdleFrameMs();
    frames += PREVIEW_LEAD_FRAMES;
    if (!editor.Previews().IsKeyframePreviewRunning()) {
      state.SkipWithError("the preview ended before the Escape");
      break;
    }
    const auto t0 = std::chrono::steady_clock::now();
    SendKey(PWM_KEYDOWN, QK_ESCAPE, SCAN_ESCAPE);
    while (editor.Previews().IsKeyframePreviewRunning())
      if (app->Step() == 2) {
        framesWaited++;
        RTestHost::Advance(PREVIEW_FRAME_MS);
      }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(ms / 1000);
    latencyMs += ms;
    SendKey(PWM_KEYUP, QK_ESCAPE, SCAN_ESCAPE);
    while (QEventPending()) app->Step();
    if (!ViewGivenBack()) {
      state.SkipWithError("the view was not given back");
      break;
    }
  }
  if (state.iterations() > 0 && frames > 0) {
    const double n = double(state.iterations()), frame = frameMs / frames, latency = latencyMs / n;
    state.counters["frame_ms"] = frame;
    state.counters["latency_ms"] = latency;
    state.counters["frames_waited"] = framesWaited / n;
    char label[96];
    snprintf(label, sizeof label, "goal: latency <= one frame (%.2f ms): %s", frame,
             latency <= frame ? "met" : "MISSED");
    state.SetLabel(label);
  }
  exitFunc();
}
BENCHMARK(BM_KeyframePreviewEscape)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20);

} // namespace
