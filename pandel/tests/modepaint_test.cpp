// What the model-properties, ambient-sounds and traffic modes draw, seen
// from above into a cleared window and read back: pixel probes where the
// lines and points must be and where nothing may be. And the gizmo: its
// axes, and its place in the engine's scene while its holder lives.
#include "trackmodestest.h"

#include "modes.h"

#include "engine/manager/reditorutilities.h"
#include "engine/manager/rgizmo.h"
#include "engine/manager/rmanager.h"
#include "engine/track/rtrackaudio.h"
#include "engine/track/rtrafficgrid.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/qtimer.h"
#include "world/nodes/worldbillboardnode.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <functional>

namespace {

using namespace mtest;

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

// The window, 20 world units across around the origin, as seen from above
// (+x right, +z down), painted by paint over a grey ground.
class TopView {
public:
  explicit TopView(const std::function<void()> &paint) {
    w_ = editor.outputWidth, h_ = editor.outputHeight;
    glViewport(0, 0, w_, h_);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_STENCIL_TEST);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-HALF * w_ / h_, HALF * w_ / h_, -HALF, HALF, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glRotatef(90, 1, 0, 0); // the world's y towards the eye
    // Whatever the frames before left bound: the mode draws on plain GL.
    glUseProgram(0);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glDisable(GL_CULL_FACE);
    glDisable(GL_ALPHA_TEST);
    glClearColor(0.5f, 0.5f, 0.5f, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    paint();
    glFinish();
    rgb_.resize(size_t(w_) * size_t(h_) * 3);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w_, h_, GL_RGB, GL_UNSIGNED_BYTE, rgb_.data());
  }
  // The pixel where the world point (x, z) lands.
  Rgb At(float x, float z) const {
    const int px = int(std::lround(w_ / 2.0 + x * h_ / (2 * HALF)));
    const int py = int(std::lround(h_ / 2.0 - z * h_ / (2 * HALF)));
    const size_t i = (size_t(py) * size_t(w_) + size_t(px)) * 3;
    return {rgb_[i], rgb_[i + 1], rgb_[i + 2]};
  }
  // Pixels of about that colour anywhere.
  int Count(Rgb c) const {
    int n = 0;
    for (size_t i = 0; i < rgb_.size(); i += 3)
      if (std::abs(rgb_[i] - c.r) < 40 && std::abs(rgb_[i + 1] - c.g) < 40 &&
          std::abs(rgb_[i + 2] - c.b) < 40)
        n++;
    return n;
  }

private:
  static constexpr float HALF = 10;
  int w_ = 0, h_ = 0;
  std::vector<unsigned char> rgb_;
};

// The nearest pixel within one of the point of about that colour.
bool Near(const TopView &v, float x, float z, Rgb c) {
  const float step = 20.0f / float(editor.outputHeight);
  for (int dx = -1; dx <= 1; dx++)
    for (int dz = -1; dz <= 1; dz++) {
      const Rgb p = v.At(x + float(dx) * step, z + float(dz) * step);
      if (std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40)
        return true;
    }
  return false;
}

constexpr Rgb GREY{128, 128, 128}, BLACK{0, 0, 0}, WHITE{255, 255, 255}, RED{255, 0, 0},
    PINK{255, 180, 180}, GREEN{0, 255, 0}, BLUE{0, 0, 255}, LIGHT_RED{255, 204, 204};

class ModePaint : public TrackModesSuite {};

uint32_t tick = 0;
uint32_t Tick() { return tick; }

TEST_F(ModePaint, TheSelectedModelsBoxIsDrawnInMovingBlackAndWhiteDashes) {
  tick = QGetTick(); // the timers started on the system's tick go on from it
  const QTickFunc old = QSetTickSource(Tick);
  SetMode(MODE_MODEL_PROPERTIES);
  editor.ModelProps().ClearSelection();
  const TopView none([] { editor.ModelProps().Paint(0); });
  EXPECT_EQ(none.Count(GREY), int(editor.outputWidth * editor.outputHeight)) << "nothing selected";

  editor.ModelProps().SelectNode(POST_B); // the posts stand at the origin, 2 m across
  const TopView first([] { editor.ModelProps().Paint(0); });
  EXPECT_GT(first.Count(BLACK), 50);
  EXPECT_GT(first.Count(WHITE), 50);
  EXPECT_EQ(first.At(0, 0), GREY) << "inside the box";
  EXPECT_EQ(first.At(3, 3), GREY) << "outside it";
  // Along the edge at z = -1 every pixel is black or white.
  int edge = 0, dashes = 0;
  Rgb previous = first.At(-0.9f, -1);
  for (float x = -0.9f; x < 0.9f; x += 0.02f) {
    const Rgb p = first.At(x, -1);
    edge += p == BLACK || p == WHITE || Near(first, x, -1, BLACK) || Near(first, x, -1, WHITE);
    dashes += !(p == previous);
    previous = p;
  }
  EXPECT_GE(edge, 85) << "the edges of the box";
  EXPECT_GE(dashes, 4) << "in dashes";

  tick += 50 * 4; // four steps of the pattern: black and white change places
  const TopView later([] { editor.ModelProps().Paint(0); });
  // Smoothed lines blend into the ground: darker or lighter than it is enough.
  auto shade = [](Rgb p) {
    return p.r < 100 && p.g < 100 && p.b < 100 ? -1 : p.r > 160 && p.g > 160 && p.b > 160 ? 1 : 0;
  };
  int swapped = 0, probes = 0;
  const float pixel = 20.0f / float(editor.outputHeight);
  for (float x = -0.9f; x < 0.9f; x += 0.02f)
    for (int dz = -1; dz <= 1; dz++) {
      const float z = -1 + float(dz) * pixel;
      const int a = shade(first.At(x, z)), b = shade(later.At(x, z));
      if (a == 0) continue;
      probes++;
      swapped += b == -a;
      break;
    }
  EXPECT_GT(probes, 20);
  EXPECT_GT(swapped, probes / 2) << "the dashes move";
  editor.ModelProps().ClearSelection();
  QSetTickSource(old);
}

TEST_F(ModePaint, SoundSourcesAreCirclesOfTheirRadiusTheSelectedOnePink) {
  SetMode(MODE_AMBIENT_SOUNDS);
  for (int i = 0; i < 2; i++) {
    editor.pickStart = DVector3(i ? 4.0f : -4.0f, 0, 0);
    Answer("s.wav");
    Answer("");
    Op(1);
    editor.track->GetTrackAudio(i)->radius = 3;
  }
  const TopView v([] { editor.Audio().Paint(0); });
  EXPECT_TRUE(Near(v, -4 + 3, 0, RED)) << "source 0 on its circle";
  EXPECT_TRUE(Near(v, -4, 3, RED));
  EXPECT_TRUE(Near(v, 4 + 3, 0, PINK)) << "source 1, selected";
  EXPECT_TRUE(Near(v, 4, -3, PINK));
  EXPECT_EQ(v.At(-4, 0), GREY) << "the centre";
  EXPECT_EQ(v.At(0, 0), GREY) << "between them";
}

TEST_F(ModePaint, WaypointsArePointsJoinedByTheirLinks) {
  SetMode(MODE_TRAFFIC);
  const float xs[] = {-6, 0, 6};
  for (float x : xs) {
    editor.pickStart = DVector3(x, 0, 4);
    Key(CTRL | 'A');
  }
  Answer("0");
  Key(CTRL | 'S');
  const TopView v([] { editor.Traffic().Paint(0); });
  EXPECT_TRUE(Near(v, -6, 4, LIGHT_RED)) << "the selected waypoint";
  EXPECT_TRUE(Near(v, 0, 4, RED));
  EXPECT_TRUE(Near(v, 6, 4, RED));
  EXPECT_TRUE(Near(v, -3, 4, GREEN)) << "the link 0 -> 1";
  EXPECT_TRUE(Near(v, 3, 4, GREEN)) << "the link 1 -> 2";
  EXPECT_EQ(v.At(0, -4), GREY);
  EXPECT_EQ(editor.track->GetTrafficGrid()->GetSelected(), 0)
      << "the grid marks the editor's selection";
}

TEST_F(ModePaint, TheGizmoDrawsItsAxesAndLivesInTheSceneWhileItsHolderDoes) {
  WorldScene *scene = RMGR->worldScene;
  ASSERT_NE(scene, nullptr);
  const int nodes = scene->CountNodes();
  auto *utilities = new REditorUtilities(scene);
  EXPECT_EQ(scene->FindNode("editorUtilitiesGroup"),
            static_cast<WorldNode *>(utilities->GetGroup()));
  EXPECT_EQ(scene->CountNodes(), nodes + 2);
  RGizmo *gizmo = utilities->GetGizmo();
  auto *renderer = dynamic_cast<WorldRenderer *>(scene->GetRenderer());
  ASSERT_NE(renderer, nullptr);
  gizmo->axisLength = 6;
  gizmo->position = DVector3(-2, 0, -2);
  gizmo->offset = DVector3(-1, 0, 0);
  const TopView v([&] { gizmo->Paint(renderer); });
  EXPECT_TRUE(Near(v, 0, -2, RED)) << "x from (-3, 0, -2)";
  EXPECT_TRUE(Near(v, 2.5f, -2, RED));
  EXPECT_TRUE(Near(v, -3, 0, BLUE)) << "z";
  EXPECT_TRUE(Near(v, -3, 3.5f, BLUE));
  EXPECT_EQ(v.At(4, -2), GREY) << "past the end of x";
  EXPECT_EQ(v.At(0, 0), GREY);
  gizmo->axisLength = 0;
  const TopView none([&] { gizmo->Paint(renderer); });
  EXPECT_EQ(none.At(0, -2), GREY) << "no length: nothing along the axes";

  utilities->HandleKey(nullptr);
  QEvent e;
  e.type = QEVENT_KEY_PRESS;
  e.key = 0x80037; // Alt+7
  EXPECT_TRUE(utilities->HandleKey(&e));
  EXPECT_FLOAT_EQ(gizmo->position.x, -1.9f);
  e.key = 0x80033; // Alt+3
  EXPECT_TRUE(utilities->HandleKey(&e));
  EXPECT_FLOAT_EQ(gizmo->position.z, -2.1f);
  e.type = QEVENT_KEY_RELEASE;
  EXPECT_FALSE(utilities->HandleKey(&e));

  delete utilities;
  EXPECT_EQ(scene->CountNodes(), nodes);
  EXPECT_EQ(scene->FindNode("gizmo"), nullptr);
}

} // namespace
