// The editor started on a copy of the sample oval that holds, beside its
// ground, four posts made from one small generated model ("post.dof": two
// parts, three materials, one with a submaterial), and a few helpers the
// tests of the track-editing modes share.
#pragma once

#include "editortest.h"

#include "editormodes.h"
#include "editortrack.h"

#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "platform/gl/pgl.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace mtest {

constexpr int CTRL = QApp::MOD_CTRL;
constexpr int KEY_PAGE_UP = 0x21, KEY_PAGE_DOWN = 0x22, KEY_END = 0x23, KEY_HOME = 0x24;

// Node order as geometry.ini gives it.
enum { GROUND, POST_A, POST_B, POST_C, LAMP, NODE_COUNT };

inline const char *GeometryIni() {
  return "objects\n{\n"
         "  ground\n  {\n    file=ground.dof\n    flags=6\n  }\n"
         "  post_a\n  {\n    file=post.dof\n    flags=2\n  }\n"
         "  post_b\n  {\n    file=post.dof\n    flags=0\n  }\n"
         "  post_c\n  {\n    file=post.dof\n    flags=256\n  }\n"
         "  lamp\n  {\n    file=post.dof\n    flags=512\n  }\n"
         "}\n";
}

inline DMaterial *Material(const char *name, float shade) {
  DMaterial *m = new DMaterial();
  m->name = name;
  for (int i = 0; i < 3; i++) m->diffuse[i] = shade, m->ambient[i] = shade / 2;
  m->shininess = 12.5f;
  m->transparency = 0.25f;
  m->uv[0] = 0.5f, m->uv[1] = -0.25f, m->uv[2] = 2, m->uv[3] = 4;
  return m;
}

// A part of n vertices on a fan in the plane y = h, its triangles in bursts
// of the given sizes (in triangles), with texture coordinates (u = i, v = h)
// and optionally normals and colours.
inline DGeob *Fan(DGeode *owner, int n, float h, std::vector<int> bursts, int material,
                  bool normals, bool colours) {
  DGeob *g = new DGeob(owner);
  for (int i = 0; i < n; i++) {
    const float a = float(i) / float(n) * 6.2831853f;
    g->positions.insert(g->positions.end(), {std::cos(a), h, std::sin(a)});
    g->texCoords.insert(g->texCoords.end(), {float(i), h});
    if (normals) g->normals.insert(g->normals.end(), {0, 1, 0});
    if (colours) g->colors.insert(g->colors.end(), {1, 0.5f, 0});
  }
  g->vertices = n;
  for (int i = 1; i + 1 < n; i++)
    g->indices.insert(g->indices.end(), {uint16_t(0), uint16_t(i), uint16_t(i + 1)});
  int start = 0;
  for (size_t b = 0; b < bursts.size(); b++) {
    g->burstStart[b] = start * 9;
    g->burstCount[b] = bursts[b] * 9; // nine per triangle, as the file counts
    g->burstMtlID[b] = int32_t(b);
    g->burstVperP[b] = 3;
    start += bursts[b];
  }
  g->bursts = int(bursts.size());
  g->materialIndex = material;
  return g;
}

// The posts' model: part 0 a square at height 0 (4 vertices, normals),
// part 1 a 12-gon at height 2 (colours, two bursts of 4 and 6 triangles).
// Loaded as a track's model it gains normals where it has none, the
// generated texture on materials without one, and a material with
// submaterials and no texture is named "multisub".
inline bool WritePostModel(const std::string &path) {
  DGeode model("post");
  model.AddMaterial(Material("wood", 0.6f));
  DMaterial *metal = Material("metal", 0.8f);
  metal->AddSubMaterial(Material("rust", 0.4f));
  model.AddMaterial(metal);
  model.AddGeob(Fan(&model, 4, 0, {2}, 0, true, false));
  model.AddGeob(Fan(&model, 12, 2, {4, 6}, 1, false, true));
  QFile f(path.c_str(), QFile::WRITE);
  return f.IsOpen() && model.ExportDOF(&f);
}

class TrackModesSuite : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() { StartOnOval(""); }
  // settings: as StartEditor takes them.
  static void StartOnOval(const std::string &settings) {
    StartEditor("settings\n{\n  auto_load=0\n}\ntrack\n{\n  lasttrack=oval\n}\n", settings);
    if (!started_) return;
    special_ = vtest::ReadFileBytes(host_->Path("data/tracks/oval/special.ini"));
    ReloadTrackFiles();
  }
  static void TearDownTestSuite() { StopEditor(); }

  // The oval's files as they were, with the posts, loaded afresh.
  static void ReloadTrackFiles() {
    host_->WriteFile("data/tracks/oval/geometry.ini", GeometryIni());
    host_->WriteFile("data/tracks/oval/special.ini", special_);
    std::remove(host_->Path("data/tracks/oval/traffic.ini").c_str());
    WritePostModel(host_->Path("data/tracks/oval/post.dof"));
    // The samples the tests' sources name: a source's sample must be there.
    for (const char *sample :
         {"ambient.wav", "birds.wav", "unused.wav", "x.wav", "wind.wav", "s.wav", "one_more.wav"})
      host_->WriteFile(std::string("data/tracks/oval/") + sample, "RIFF");
    ChooseTrack("oval");
  }

  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    ASSERT_TRUE(editor.trackReady);
    ASSERT_EQ(editor.track->GetNodeCount(), NODE_COUNT);
    bool ok;
    while (PTestTakeAnswer(&ok, nullptr, nullptr)) {}
    transcript_.Take();
  }
  void TearDown() override {
    if (!IsSkipped()) ReloadTrackFiles(); // every test starts from the files
  }

  static bool Key(int key) { return etest::PressKey(key); }
  static void Op(int i) { etest::ClickWidget(editor.widgets.ops[i]); }
  static void Answer(const char *text) { PTestQueueAnswer(true, text); }
  static void Cancel() { PTestQueueAnswer(false, nullptr); }
  // Saves through Shift+S (its notice answered) and loads the files back.
  static void SaveAndReload() {
    Answer(nullptr);
    Key(QApp::MOD_SHIFT | 'S');
    LoadTrack();
  }
  // The current mode's HUD lines of one frame: those after the empty line
  // that ends the common ones.
  std::vector<std::string> ModeHud() { return transcript_.ModeHudOfOneFrame(); }

  etest::Transcript transcript_;
  static inline std::string special_;
};

} // namespace mtest
