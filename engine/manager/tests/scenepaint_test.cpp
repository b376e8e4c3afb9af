// The frame paint through the headless host, pixels read back from the
// window: camera mode 4's black frame, the overlays in their fixed order as
// the paint calls them (and none in the track editor), the simple mirror
// flipped left to right, the live environment map three faces a frame, and
// the mini-map drawn from the oval's spline lines with its background keyed
// out, and the scene's plain 3-D start.
#include "engine/car/rbody.h"
#include "engine/car/rcamera.h"
#include "engine/car/rcar.h"
#include "engine/car/rmodel.h"
#include "engine/controls/dashboards/rinfopaint.h"
#include "engine/controls/dashboards/rliveview.h"
#include "engine/core/rflags.h"
#include "engine/manager/rscene.h"
#include "engine/core/rscopedview.h"
#include "engine/manager/tests/managertest.h"
#include "engine/testing/rprobeto.h"
#include "engine/testing/rpassingviews.h"
#include "engine/network/rnetwork.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/track/rbestline.h"
#include "engine/track/rdrawsplineedge.h"
#include "engine/track/rminimap.h"
#include "engine/track/race/rrace.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrack.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/gl/dpipe.h"
#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/image/qbitmap.h"
#include "kzm/camera/dcameramanager.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

std::vector<std::string> &Painted() {
  static std::vector<std::string> painted;
  return painted;
}
void Record(const char *name) { Painted().push_back(name); }
void RaceDisplays() { Painted().push_back("race displays"); }

using Rgba = std::array<int, 4>;

Rgba PixelAt(int x, int y) {
  uint8_t p[4] = {0, 0, 0, 0};
  glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
  return {p[0], p[1], p[2], p[3]};
}

// Every pixel of a rectangle of the window is the colour (within 8).
bool AllPixels(int x, int y, int w, int h, Rgba c) {
  std::vector<uint8_t> p(size_t(w) * size_t(h) * 4);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  for (size_t i = 0; i < p.size(); i += 4)
    for (int k = 0; k < 3; k++)
      if (std::abs(int(p[i + k]) - c[k]) > 8) return false;
  return true;
}

class ScenePaintTest : public EngineManagerTest {
protected:
  // The simulator's kind unless a test asks for the editor's.
  void Begin(const std::string &settings, int kind = 0) {
    const bool sized = settings.find("resolution.width") != std::string::npos;
    host_->WriteSettings(std::string("limits.max_sim_time_per_frame=200\n") +
                         (sized ? "" : "resolution.width=320\nresolution.height=240\n") + settings);
    ASSERT_TRUE(host_->Start(kind));
    m_ = host_->GetManager();
    scene_ = m_->scene;
    Painted().clear();
    probe_.emplace().overlay = &Record;
  }
  void TearDown() override {
    raceInstalled_.reset();
    probe_.reset();
    EngineManagerTest::TearDown();
  }
  std::optional<RProbeTo> probe_;
  // The manager's race, whose displays are the test's.
  class DisplaysRace : public RPassingRaceView {
  public:
    void Paint() override { RaceDisplays(); }
  };
  std::optional<DisplaysRace> race_;
  std::optional<RScopedView<RRaceView>> raceInstalled_;
  // A car on the oval, seen through the track's cameras.
  RCar *AddCar() {
    RCar *car = new RCar("coupe", 0);
    EXPECT_TRUE(car->Load());
    EXPECT_TRUE(scene_->AddCar(car));
    car->WarpToGridOrPit(0, 0);
    scene_->SetCamMode(RScene::CAM_TRACK, -1, 0);
    return car;
  }

  RManager *m_ = nullptr;
  RScene *scene_ = nullptr;
};

TEST_F(ScenePaintTest, CameraModeNoneGivesABlackFrameAndNothingElse) {
  Begin("");
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  scene_->SetCamMode(RScene::CAM_NONE, -1, 0);
  scene_->Paint();
  EXPECT_TRUE(AllPixels(0, 0, 320, 240, {0, 0, 0, 0}));
  EXPECT_TRUE(Painted().empty()) << "no overlay over the black frame";
}

TEST_F(ScenePaintTest, TheDefaultStateClearsBlueGreyAndSwitchesTheThreeDStateOn) {
  Begin("");
  DPipe *pipe = m_->worldScene->GetPipe();
  ASSERT_NE(pipe, nullptr);
  const struct {
    const char *name;
    int bit;
    GLenum cap;
  } states[] = {{"culling", DPipe::CULL_FACE, GL_CULL_FACE},
                {"lighting", DPipe::LIGHTING, GL_LIGHTING},
                {"light 0", DPipe::LIGHT0, GL_LIGHT0},
                {"depth test", DPipe::DEPTH_TEST, GL_DEPTH_TEST}};
  for (const auto &s : states) pipe->Disable(s.bit);
  glShadeModel(GL_SMOOTH);
  glClearColor(1, 1, 1, 1);
  scene_->SetDefaultGLState();
  for (const auto &s : states) {
    EXPECT_TRUE(glIsEnabled(s.cap)) << s.name;
    EXPECT_TRUE(pipe->enable & s.bit) << s.name << ": the pipe knows";
  }
  GLint shading = 0;
  glGetIntegerv(GL_SHADE_MODEL, &shading);
  EXPECT_EQ(shading, GL_FLAT);
  glClear(GL_COLOR_BUFFER_BIT);
  const Rgba clear = PixelAt(160, 120);
  EXPECT_NEAR(clear[0], 51, 1);
  EXPECT_NEAR(clear[1], 77, 1);
  EXPECT_NEAR(clear[2], 102, 1);
  for (const auto &s : states) pipe->Disable(s.bit);
}

TEST_F(ScenePaintTest, TheOverlaysPaintInTheirFixedOrder) {
  const std::vector<std::string> plain = {
      "dashboards", "pacenotes", "minimap", "infotext",      "fades",  "graphs", "quicklog",
      "liveviews",  "scripts",   "race",    "race displays", "splash", "console"};
  struct Case {
    const char *what;
    uint32_t flags, debug2;
    bool slave;
    std::vector<std::string> painted;
  };
  std::vector<std::string> mirror = plain, checked = plain, slave;
  mirror.insert(mirror.begin() + 1, "mirror");
  checked.insert(checked.begin() + 6, "glcheck");
  for (const std::string &s : plain)
    if (s != "dashboards" && s != "splash") slave.push_back(s);
  const Case cases[] = {
      {"plain", 0, 0, false, plain},
      {"with the simple mirror", RMF_SIMPLE_MIRROR, 0, false, mirror},
      {"with the GL check", 0, RDBG2_GL_CHECKS, false, checked},
      {"on a multiview slave", 0, 0, true, slave},
  };
  Begin("");
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  AddCar();
  raceInstalled_.emplace(&race_.emplace());
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const uint32_t flags = RCTX->flags;
    RScopeExit restoreFlags([flags] { RCTX->flags = flags; });
    RCTX->flags |= c.flags;
    RScopedValue keepDebug(RCTX->debugSwitches2, RCTX->debugSwitches2 | c.debug2);
    RScopedValue keepSlave(RCTX->multiviewSlave, c.slave);
    Painted().clear();
    scene_->Paint();
    EXPECT_EQ(Painted(), c.painted);
  }
}

TEST_F(ScenePaintTest, TheNetworkFlashShowsEachSecondOfServerTimeInItsColour) {
  Begin("dev.flash_network=1\n");
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  AddCar();
  ASSERT_NE(m_->network, nullptr);
  ASSERT_TRUE(RCTX->debugSwitches & RDBG_FLASH_NETWORK);
  const Rgba COLOURS[4] = {{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}, {255, 0, 255, 0}};
  // Server time follows the engine's clock once it steps: run frames. The
  // session's start scene fades in from black first.
  m_->Pause(false);
  host_->RunFor(3000, 50);
  for (int second = 0; second < 5; second++) {
    SCOPED_TRACE(second);
    // 50 ms into a second: the flash; 500 ms in: the world.
    int t = m_->network->GetServerTime();
    for (int ms = 0; ms < 2000 && (t % 1000 + 1000) % 1000 != 50; ms++) {
      host_->RunFor(1, 1);
      t = m_->network->GetServerTime();
    }
    ASSERT_EQ((t % 1000 + 1000) % 1000, 50);
    scene_->Paint();
    const Rgba c = COLOURS[((t - 50) / 1000 % 4 + 4) % 4];
    EXPECT_TRUE(AllPixels(140, 100, 40, 40, c));
    host_->RunFor(450, 50);
    scene_->Paint();
    EXPECT_FALSE(AllPixels(140, 100, 40, 40, c));
  }
}

// The overlay projection maps the window's 320 pixels to 2 units.
float ProjectionXScale() {
  GLfloat projection[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  return projection[0];
}

// A message in the info text and the live view's panel (shown and hidden
// from the console) show in a scene
// frame where they belong; the frame without them comes back unchanged, so
// they leave nothing behind for the overlays painted after them.
TEST_F(ScenePaintTest, TheInfoTextAndTheLiveViewShowInTheFrameAndOnlyThere) {
  Begin("stats.info_time=600000\n");
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  AddCar();
  ASSERT_NE(m_->infoText, nullptr);
  ASSERT_NE(m_->liveView, nullptr);
  const int W = 320, H = 240;
  auto frame = [&]() {
    scene_->Paint();
    std::vector<uint8_t> p(size_t(W) * H * 4);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
  };
  // Pixels that differ, and how many of them lie outside rows y0..y1
  // (from the bottom) and columns x0..x1.
  struct Change {
    int changed = 0, outside = 0;
  };
  auto compare = [&](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int x0, int x1,
                     int y0, int y1) {
    Change c;
    for (int y = 0; y < H; y++)
      for (int x = 0; x < W; x++) {
        const size_t i = (size_t(y) * W + size_t(x)) * 4;
        if (std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) <=
            24)
          continue;
        c.changed++;
        if (y < y0 || y > y1 || x < x0 || x > x1) c.outside++;
      }
    return c;
  };
  const std::vector<uint8_t> plain = frame();

  // The message's top at virtual y 130 (52 pixels down), centred.
  m_->infoText->SetText("MESSAGE MESSAGE");
  const std::vector<uint8_t> withText = frame();
  Change c = compare(plain, withText, 0, W - 1, H - 52 - 40, H - 52 + 4);
  EXPECT_GT(c.changed, 100) << "the message is drawn";
  EXPECT_EQ(c.outside, 0) << "in its band under the top of the window";
  m_->infoText->ClearText();
  EXPECT_EQ(compare(plain, frame(), 0, W - 1, 0, H - 1).changed, 0)
      << "without it the frame is as before";

  // The panel at virtual 50, 60, 700 x 520: window x 20..300, rows 8..216;
  // its longest lines of text may run past its right edge in so small a
  // window.
  vkExecCommand("show log");
  EXPECT_TRUE(m_->liveView->IsVisible());
  EXPECT_EQ(m_->liveView->GetMode(), RLiveView::LOG_SIGNALS);
  vkExecCommand("show motion");
  EXPECT_EQ(m_->liveView->GetMode(), RLiveView::MOTION);
  const std::vector<uint8_t> withPanel = frame();
  c = compare(plain, withPanel, 19, W - 1, 7, 217);
  EXPECT_GT(c.changed, 280 * 208 / 2) << "the panel covers its place";
  EXPECT_EQ(c.outside, 0) << "and nothing else";
  vkExecCommand("hide log"); // either word hides the one panel
  EXPECT_FALSE(m_->liveView->IsVisible());
  EXPECT_EQ(compare(plain, frame(), 0, W - 1, 0, H - 1).changed, 0)
      << "hidden, the frame is as before";
}

TEST_F(ScenePaintTest, TheTrackEditorGetsNoOverlaysAndTheWorldsMatrices) {
  Begin("", 1);
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  AddCar();
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);
  scene_->Paint();
  EXPECT_TRUE(Painted().empty());
  EXPECT_FALSE(AllPixels(0, 0, 320, 240, {0, 0, 0, 0})) << "the 3-D world is there";
  EXPECT_NE(ProjectionXScale(), 2.0f / 320) << "the editor gets the world's projection back";
  {
    RScopedValue simulator(RCTX->applicationKind, 0);
    scene_->Paint();
  }
  EXPECT_FALSE(Painted().empty()) << "the simulator's frame has its overlays";
}

TEST_F(ScenePaintTest, TheSimpleMirrorShowsItsImageFlippedLeftToRight) {
  // A 100 x 50 mirror at the virtual screen's (100, 20): window pixels
  // x 40..80, y 232 down to 212 on a 320 x 240 window.
  Begin("mirrors.texture.enable=1\nmirrors.simple.enable=1\nmirrors.simple.x=100\nmirrors.simple.y="
        "20\n"
        "mirrors.simple.wid=100\nmirrors.simple.hgt=50\n");
  auto *renderer = static_cast<WorldRenderer *>(m_->worldScene->GetRenderer());
  DTexture *texture = renderer->GetMirrorTexture();
  ASSERT_NE(texture, nullptr);
  const int w = texture->GetWidth(), h = texture->GetHeight();
  std::vector<uint8_t> image(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++) {
      uint8_t *p = &image[(size_t(y) * size_t(w) + size_t(x)) * 4];
      const bool left = x < w / 2;
      p[0] = left ? 255 : 0, p[1] = 0, p[2] = left ? 0 : 255, p[3] = 255;
    }
  texture->Select();
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  scene_->SetupOverlayProjection();
  scene_->PaintMirrorQuad();
  EXPECT_TRUE(AllPixels(42, 214, 16, 16, {0, 0, 255, 255}))
      << "the image's right half shows on the left";
  EXPECT_TRUE(AllPixels(62, 214, 16, 16, {255, 0, 0, 255})) << "its left half on the right";
  EXPECT_EQ(PixelAt(39, 222), (Rgba{0, 0, 0, 255})) << "the black frame";
  EXPECT_EQ(PixelAt(81, 222), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(60, 211), (Rgba{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(36, 222), (Rgba{255, 255, 255, 255})) << "nothing beyond the frame";
}

// A cube face's centre pixel, read from the live map's render target.
Rgba FacePixel(DFBOCubeMap *cube, int face) {
  QGLContext::GetCurrent()->BindFBO(cube, 0);
  cube->SelectFace(face);
  const Rgba p = PixelAt(cube->GetWidth() / 2, cube->GetHeight() / 2);
  QGLContext::GetCurrent()->BindFBO(nullptr, 0);
  return p;
}

TEST_F(ScenePaintTest, TheLiveEnvironmentMapRefreshesThreeSidesAFrame) {
  Begin("envmap.live_track=1\nenvmap.live_track.fbo=1\nenvmap.live_track.size=32\n"
        "envmap.live_track.sides_per_frame=3\nenvmap.live_track.frames_per_update=1\n");
  ASSERT_NE(m_->liveEnvMap, nullptr);
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  AddCar();
  const Rgba MAGENTA = {255, 0, 255, 255};
  for (int face = 0; face < 6; face++) {
    QGLContext::GetCurrent()->BindFBO(m_->liveEnvMap, 0);
    m_->liveEnvMap->SelectFace(face);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  QGLContext::GetCurrent()->BindFBO(nullptr, 0);
  auto rendered = [&] {
    std::vector<bool> faces;
    for (int face = 0; face < 6; face++)
      faces.push_back(FacePixel(m_->liveEnvMap, face) != MAGENTA);
    return faces;
  };
  scene_->Paint();
  EXPECT_EQ(rendered(), (std::vector<bool>{true, true, true, false, false, false}))
      << "the first frame";
  scene_->Paint();
  EXPECT_EQ(rendered(), (std::vector<bool>(6, true))) << "the second frame: all six";
  EXPECT_EQ(scene_->liveMapFace, 0) << "the third starts over";
}

// The map's checks, on whatever window the test has.
void CheckOvalMiniMap(RManager *manager, RScene *view, int width, int height) {
  RMiniMap *map = manager->GetTrack()->GetMiniMap();
  ASSERT_NE(map, nullptr);
  ASSERT_TRUE(map->IsRendered());
  // The oval is wider (x) than tall (z): it fills the map's width from 11.
  EXPECT_EQ(map->mapRect.x, 11);
  EXPECT_EQ(map->mapRect.y, 11);
  EXPECT_FLOAT_EQ(map->scaleX, map->scaleZ);
  float x, y;
  map->WorldToMap(DVector3(map->minX, 0, map->minZ), QRect(0, 0, 512, 512), &x, &y);
  EXPECT_FLOAT_EQ(x, 11);
  EXPECT_FLOAT_EQ(y, 11);

  std::vector<uint8_t> pixels(512 * 512 * 4);
  map->GetMapTexture()->Select();
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  auto alphaAt = [&](int px, int py) { return pixels[(size_t(py) * 512 + size_t(px)) * 4 + 3]; };
  EXPECT_EQ(alphaAt(0, 0), 0) << "the corner is keyed out";
  EXPECT_EQ(alphaAt(256, 256), 0) << "the infield too";
  EXPECT_EQ(alphaAt(511, 511), 0);
  // Along the band the map is opaque: the track's first line, in map pixels.
  const RSplineLine *line = manager->GetTrack()->GetSplineRep()->GetLine(0);
  const float mx =
      ((line->cp0.x + line->cp1.x) * 0.5f - map->minX) * map->scaleX + float(map->mapRect.x);
  const float my =
      ((line->cp0.z + line->cp1.z) * 0.5f - map->minZ) * map->scaleZ + float(map->mapRect.y);
  EXPECT_EQ(alphaAt(int(mx), int(my)), 255) << mx << ", " << my;
  int opaque = 0;
  for (size_t i = 3; i < pixels.size(); i += 4) opaque += pixels[i] == 255;
  EXPECT_GT(opaque, 4000) << "a band all round";
  EXPECT_LT(opaque, 512 * 512 / 4);

  // Painted over white, the keyed-out background lets the white through.
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  view->SetupOverlayProjection();
  map->PaintAll();
  EXPECT_EQ(PixelAt(2, height - 2), (Rgba{255, 255, 255, 255}));
  RCTX->flags &= ~uint32_t(RMF_MINIMAP);
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  map->PaintAll();
  EXPECT_TRUE(AllPixels(0, 0, width, height, {255, 255, 255, 255})) << "minimap.enable 0: nothing";
}

const char *const MINIMAP_SETTINGS =
    "minimap.enable=1\nminimap.x=0\nminimap.y=0\nminimap.wid=200\nminimap.hgt=200\n";

TEST_F(ScenePaintTest, TheMiniMapIsTheOvalsBandOnAKeyedOutBackground) {
  // 320 x 240: too small for the map, drawn offscreen.
  Begin(MINIMAP_SETTINGS);
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  CheckOvalMiniMap(m_, scene_, 320, 240);
}

// The track geometry's debug painters, looking down on the whole oval: the
// vertices of its models as green points, and one model on its own.
TEST_F(ScenePaintTest, TheTrackNodesAndTheirVerticesPaint) {
  Begin(MINIMAP_SETTINGS);
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  auto *geometry = dynamic_cast<RTrackVRML *>(m_->GetTrack());
  ASSERT_NE(geometry, nullptr);
  ASSERT_GT(geometry->GetNodeCount(), 0);
  const RMiniMap *map = m_->GetTrack()->GetMiniMap();
  glViewport(0, 0, 320, 240);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(map->minX - 10, map->maxX + 10, map->minZ - 10, map->maxZ + 10, -1000, 1000);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(-90, 1, 0, 0); // world z up the window
  auto count = [](Rgba c) {
    std::vector<uint8_t> p(320 * 240 * 4);
    glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    int n = 0;
    for (size_t i = 0; i < p.size(); i += 4)
      n += std::abs(int(p[i]) - c[0]) <= 8 && std::abs(int(p[i + 1]) - c[1]) <= 8 &&
           std::abs(int(p[i + 2]) - c[2]) <= 8;
    return n;
  };
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  geometry->PaintNodeVertices();
  EXPECT_GT(count({0, 255, 0, 255}), 100);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  geometry->PaintNode(0);
  EXPECT_LT(count({0, 0, 0, 255}), 320 * 240) << "the model drawn";
  geometry->PaintNode(-1); // no such node: nothing
  geometry->PaintNode(geometry->GetNodeCount());
}

// The cockpit's dials are drawn in the car body's frame: the body's set-up
// multiplies in its model's placement, and the dials' paint leaves the
// matrices and the matrix mode as it found them.
TEST_F(ScenePaintTest, TheDialsInTheCockpitStandInTheBodysFrame) {
  Begin("");
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RCar *car = AddCar();
  ASSERT_EQ(scene_->GetFocusCar(), car);
  ASSERT_NE(car->body->modelBody, nullptr);
  ASSERT_NE(car->body->modelBody->transformNode, nullptr);
  float placed[16];
  for (int i = 0; i < 16; i++) placed[i] = float(i % 5 == 0) + 0.01f * float(i);
  memcpy(car->body->modelBody->transformNode->local.m, placed, sizeof placed);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  car->body->PaintSetup();
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], placed[i]) << i;

  glLoadIdentity();
  glMatrixMode(GL_PROJECTION);
  scene_->PaintDials3D();
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_PROJECTION);
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(m[i], float(i % 5 == 0)) << i;
  glMatrixMode(GL_MODELVIEW);

  Problems problems;
  RModel *model = car->body->modelBody;
  car->body->modelBody = nullptr;
  glLoadIdentity();
  car->body->PaintSetup();
  car->body->modelBody = model;
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  EXPECT_FLOAT_EQ(m[1], 0) << "left as it was";
  EXPECT_TRUE(
      problems.contains("RBody:PaintSetup(); no model matrix - body has a 3D model attached?"));
}

// The ghost car has its mark on the map while it shows, none while hidden.
TEST_F(ScenePaintTest, TheMiniMapMarksTheGhostCar) {
  Begin(MINIMAP_SETTINGS);
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RMiniMap *map = m_->GetTrack()->GetMiniMap();
  ASSERT_TRUE(map->IsRendered());
  RCar *ghost = scene_->MakeGhostCar("coupe");
  ASSERT_NE(ghost, nullptr);
  ASSERT_EQ(RCTX->GetCarCount(), 0);
  const RSplineLine *line = m_->GetTrack()->GetSplineRep()->GetLine(0);
  ghost->SetPosition((line->cp0 + line->cp1) * 0.5f);
  auto paint = [&] {
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    scene_->SetupOverlayProjection();
    map->PaintCars(0, 240, 200, 200);
    return AllPixels(0, 0, 320, 240, {255, 255, 255, 255});
  };
  EXPECT_TRUE(paint()) << "hidden until it has a lap to drive";
  ghost->Show();
  EXPECT_FALSE(paint()) << "its mark";
}

TEST_F(ScenePaintTest, AMiniMapWithoutSplineLinesSaysSoAndSwitchesItselfOff) {
  Begin(MINIMAP_SETTINGS);
  ASSERT_TRUE(RCTX->flags & RMF_MINIMAP);
  RSplineRep none;
  RMiniMap map;
  map.splines = &none;
  Problems problems;
  map.Render();
  EXPECT_TRUE(problems.contains("No splines found; minimap is disabled.")) << problems.all();
  EXPECT_FALSE(RCTX->flags & RMF_MINIMAP);
  EXPECT_TRUE(map.IsRendered()) << "an empty map, made all the same";
  std::vector<uint8_t> pixels(512 * 512 * 4, 0xFF);
  map.GetMapTexture()->Select();
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  size_t opaque = 0;
  for (size_t i = 3; i < pixels.size(); i += 4) opaque += pixels[i] != 0;
  EXPECT_EQ(opaque, 0u) << "nothing but keyed-out background";
}

class LargeWindowPaintTest : public ScenePaintTest {
protected:
  void SetUp() override {
    options_.width = 640, options_.height = 600;
    ScenePaintTest::SetUp();
  }
};

TEST_F(LargeWindowPaintTest, TheMiniMapIsDrawnInTheWindowsCornerAlike) {
  Begin(std::string(MINIMAP_SETTINGS) + "resolution.width=640\nresolution.height=600\n");
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  CheckOvalMiniMap(m_, scene_, 640, 600);
}

} // namespace

namespace {

// Counts the pixels of a rectangle that pass a test.
template <class Test>
int CountPixels(const std::vector<uint8_t> &frame, int width, int x0, int y0, int w, int h,
                Test test) {
  int n = 0;
  for (int y = y0; y < y0 + h; y++)
    for (int x = x0; x < x0 + w; x++) {
      const uint8_t *p = &frame[(size_t(y) * size_t(width) + size_t(x)) * 4];
      n += test(p[0], p[1], p[2]);
    }
  return n;
}

class ChasePictureTest : public ScenePaintTest {
protected:
  void SetUp() override {
    options_.width = 640, options_.height = 480;
    ScenePaintTest::SetUp();
  }
};

TEST_F(ChasePictureTest, TheSampleCoupeOnTheOvalFromTheChaseCamera) {
  // The car's shader file lights in high range for the composite's exposure,
  // which a plain window frame has not: the car is seen in its own colours.
  Begin("resolution.width=640\nresolution.height=480\nfx.visibility=1000\nshaders.enable=0\n");
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RCar *car = AddCar();
  ASSERT_NE(car->camera[1], nullptr);
  ASSERT_STREQ(car->camera[1]->name.GetCString(), "chase");
  scene_->SetCamMode(RScene::CAM_CAR, -1, 0);
  scene_->SelectCamera(1);
  ASSERT_EQ(m_->worldScene->GetCameraManager()->viewports[0]->director, car->director);
  // The scene alone: the race's information panel is an overlay of its own.
  ASSERT_NE(m_->race, nullptr);
  m_->race->SetFlags(RRace::HIDE_PANELS);
  m_->Pause(false);
  // Frames as the simulator runs them: steps, then the paint, which aims the
  // chase camera's springs; the eye starts on the car and trails out behind,
  // while the session's start scene fades in from black.
  for (int frame = 0; frame < 150; frame++) {
    host_->RunFor(20, 20);
    scene_->Paint();
  }
  const int W = 640, H = 480;
  std::vector<uint8_t> frame(size_t(W) * H * 4);
  glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
  QBitMap picture(32, W, H);
  for (int y = 0; y < H; y++)
    memcpy(picture.GetPixelPointer(0, y), &frame[size_t(y) * W * 4], size_t(W) * 4);
  picture.Write(RTestHost::ArtifactPath("chase_camera.tga").c_str(), 1);

  // Rows from the bottom. The coupe's red paint in the middle of the frame,
  // the asphalt (grey) under it, the sky's clear colour (0.5, 0.7, 1) above.
  auto red = [](int r, int g, int b) { return r > 90 && r > 3 * g && r > 3 * b; };
  auto grey = [](int r, int g, int b) {
    return r > 40 && r < 160 && std::abs(r - g) < 20 && std::abs(g - b) < 25;
  };
  auto sky = [](int r, int g, int b) {
    return std::abs(r - 128) < 12 && std::abs(g - 179) < 12 && b > 240;
  };
  const int middle = CountPixels(frame, W, W / 2 - 80, H / 2 - 80, 160, 160, red);
  EXPECT_GT(middle, 160 * 160 / 10) << "the car fills the middle";
  EXPECT_LT(CountPixels(frame, W, 0, 0, 80, H, red), 40) << "the car is not at the left edge";
  EXPECT_LT(CountPixels(frame, W, W - 80, 0, 80, H, red), 40) << "nor at the right";
  EXPECT_GT(CountPixels(frame, W, W / 2 - 80, 0, 160, 40, grey), 160 * 40 * 9 / 10)
      << "the road under it";
  EXPECT_GT(CountPixels(frame, W, 0, H - 60, W, 60, sky), W * 60 * 9 / 10) << "the sky above";
}

} // namespace

namespace {

std::vector<uint8_t> Window() {
  std::vector<uint8_t> p(size_t(320) * 240 * 4);
  glReadPixels(0, 0, 320, 240, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  return p;
}

} // namespace

// The road aids of the 3-D dials' callback: the best line round the local
// car, seen from straight above the car; and freed when the AI lines are
// rebuilt.
TEST_F(ScenePaintTest, TheBestLineIsLaidRoundTheLocalCar) {
  Begin("gfx.show_bestline=1\n");
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RCar *car = AddCar();
  ASSERT_EQ(scene_->GetLocalCar(), car);
  scene_->SetFocusCar(car);
  RBestLine *best = m_->GetTrack()->GetBestLine();
  ASSERT_TRUE(best->flags & RBestLine::SHOW);
  // 60 x 45 m round the car, x across the window and z up it.
  const DVector3 p = car->body->position;
  const auto paint = [&] {
    glViewport(0, 0, 320, 240);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(p.x - 30, p.x + 30, -p.z - 22.5, -p.z + 22.5, -1000, 1000);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0);
    vkDials3DCallback();
    return Window();
  };
  const auto green = [](const std::vector<uint8_t> &w) {
    int n = 0;
    for (size_t i = 0; i < w.size(); i += 4) n += w[i] < 16 && w[i + 1] > 40 && w[i + 2] < 16;
    return n;
  };
  const std::vector<uint8_t> shown = paint();
  EXPECT_GT(best->GetVertexCount(), 100) << "built from the car's AI lines on the first paint";
  EXPECT_GT(green(shown), 400) << "a 2 m strip along 60 m of road";
  best->SetShow(false);
  EXPECT_EQ(green(paint()), 0);

  // Rebuilt lines: the best line and the edges go, to be built again.
  m_->ReloadAILines();
  EXPECT_EQ(best->GetVertexCount(), 0);
  EXPECT_EQ(m_->GetTrack()->GetSplineEdge()->GetVertexCount(), 0);
}
