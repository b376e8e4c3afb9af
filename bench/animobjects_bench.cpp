// The track editor's animated objects on the sample oval, in this process on
// the headless host's window and data tree: 500 objects of one model made
// at 500 pick points (each through the scratch settings file, as Space
// makes them), then the track saved with them.
#include "animeditor.h"
#include "editor.h"
#include "editortrack.h"
#include "modes.h"

#include "engine/testing/rtesthost.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrackvrml.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

namespace {

constexpr int OBJECTS = 500;

void BM_Create500AndSave(benchmark::State &state) {
  RTestHost::Options o;
  o.shippedSettings = true;
  o.width = EDITOR_DEFAULT_WIDTH;
  o.height = EDITOR_DEFAULT_HEIGHT;
  RTestHost host(o);
  host.WriteFile("pandel.ini", "settings\n{\n  auto_load=1\n}\ntrack\n{\n  lasttrack=oval\n}\n");
  if (!host.OpenWindow()) {
    state.SkipWithError("no display");
    return;
  }
  EditorReadSettings();
  EditorInit();
  if (!editor.trackReady) {
    state.SkipWithError("the oval did not load");
    exitFunc();
    return;
  }
  std::filesystem::copy_file("data/models/box.dof", "data/tracks/oval/crate.dof");
  editor.Anim().LoadDofEntry("data/tracks/oval/crate.dof");
  const int nodes = editor.track->GetNodeCount();
  for (auto _ : state) {
    for (int i = 0; i < OBJECTS; i++) {
      editor.pickStart = DVector3(float(i % 25) * 4, 1, float(i / 25) * 4);
      editor.Anim().CreateAnimatedObject();
    }
    SaveTrack();
    state.PauseTiming();
    if (editor.track->GetMovables()->GetCount() != OBJECTS) state.SkipWithError("objects missing");
    while (editor.track->GetNodeCount() > nodes)
      editor.track->RemoveNode(editor.track->GetNodeCount() - 1);
    editor.Anim().AnimEditorClearSelection();
    state.ResumeTiming();
  }
  exitFunc();
}
BENCHMARK(BM_Create500AndSave)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
