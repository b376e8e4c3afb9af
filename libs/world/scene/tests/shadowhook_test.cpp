// The shadow-mapper hook: the scene makes its mapper through the installed
// factory, hands it its settings prefix, drives it with the first frameport's
// camera and deletes it with itself.
#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/math/dmatrix4.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldsceneshadowmapper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Shared by all recorders, and it outlives them, so the "deleted" entry can still be read after
// the scene is gone.
std::vector<std::string> &Calls() {
  static std::vector<std::string> calls;
  return calls;
}

class Recorder : public WorldSceneShadowMapper {
public:
  explicit Recorder(WorldScene *s) : scene(s) { Calls().push_back("made"); }
  ~Recorder() override { Calls().push_back("deleted"); }
  void LoadSettings(QInfo *info, const char *prefix) override {
    // Logs the prefix and the value read through it; -1 would show that the key was not found
    // under that prefix.
    Calls().push_back(std::string("settings ") + prefix + " " +
                      std::to_string(info->GetInt((std::string(prefix) + ".enable").c_str(), -1)));
  }
  void SetCamera(DCamera *c) override { camera = c; }
  void Render() override {
    // SetCamera logs nothing itself; a wrong camera shows up here as a different entry.
    Calls().push_back(camera == expected ? "render" : "render, other camera");
  }
  void PaintDebug() override { Calls().push_back("debug"); }
  void BindShadowMap() override {}
  int GetSplitCount() const override { return 0; }
  const DMatrix4 *GetSplitTextureMatrices() const override { return nullptr; }
  WorldScene *scene;
  DCamera *camera = nullptr;
  static DCamera *expected;
};
// Null until the test sets it, so a render without a camera before then would log "render" and
// make the list one entry too long.
DCamera *Recorder::expected = nullptr;

WorldSceneShadowMapper *MakeRecorder(WorldScene *s) { return new Recorder(s); }

class ShadowHookTest : public kzmtest::GLTest {
protected:
  void TearDown() override {
    // The factory is global; left installed, it would give the scenes of later tests a Recorder.
    WorldSceneSetShadowMapperFactory(nullptr);
    kzmtest::GLTest::TearDown();
  }
};

TEST_F(ShadowHookTest, SceneMakesLoadsDrivesAndDeletesItsMapper) {
  {
    WorldScene plain;
    EXPECT_EQ(plain.GetShadowMapper(), nullptr) << "no factory, no mapper";
    // Without a mapper both calls must simply return.
    plain.RenderShadowMaps();
    plain.PaintShadowMapDebug();
  }
  Calls().clear();
  WorldSceneSetShadowMapperFactory(&MakeRecorder);
  auto scene = std::make_unique<WorldScene>();
  auto *mapper = dynamic_cast<Recorder *>(scene->GetShadowMapper());
  ASSERT_NE(mapper, nullptr);
  EXPECT_EQ(mapper->scene, scene.get());

  vtest::TempDir dir;
  // The nested sections form the dotted key renderer.shadowmapping.enable; the scene adds the
  // middle part to the prefix it is given.
  std::ofstream(dir.file("r.ini")) << "renderer\n{\nshadowmapping\n{\nenable=1\n}\n}\n";
  QInfo info(dir.file("r.ini").c_str());
  scene->LoadSettings(&info, "renderer");

  // Frameports without a camera to follow: nothing rendered.
  scene->RenderShadowMaps();
  DCameraManager *m = scene->GetCameraManager();
  DViewport *first = m->AddViewport(QRect(0, 0, 64, 48));
  scene->RenderShadowMaps();
  DDirector *d = m->AddDirector();
  first->SetDirector(d);
  scene->RenderShadowMaps();
  DCamera shown, other;
  d->curCamera = &shown;
  DDirector *d2 = m->AddDirector();
  d2->curCamera = &other;
  // The second frameport has a camera too, but the mapper must get the one of the first.
  m->AddViewport(QRect(0, 0, 64, 48))->SetDirector(d2);
  Recorder::expected = &shown;
  scene->RenderShadowMaps();
  scene->PaintShadowMapDebug();
  // The scene goes first, as its frameports still refer to the directors, which the test deletes
  // itself.
  scene.reset();
  delete d;
  delete d2;
  // RenderShadowMaps ran four times on this scene, but only the last had a camera, hence a single
  // "render".
  const std::vector<std::string> want = {"made", "settings renderer.shadowmapping 1", "render",
                                         "debug", "deleted"};
  EXPECT_EQ(Calls(), want);
}

} // namespace
