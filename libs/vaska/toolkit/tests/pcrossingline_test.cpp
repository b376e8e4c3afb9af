#include "vaska/toolkit/pcrossingline.h"
#include "vaska/toolkit/pdebugpainter.h"
#include "vaska/toolkit/pdraftzone.h"
#include "vaska/toolkit/pshaker.h"
#include "vendax/core/qrandom.h"

#include <cmath>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace {

TEST(PCrossingLine, CrossesInsideTheLensOnly) {
  PCrossingLine line(DVector3(0, 0, 0), DVector3(10, 0, 0));
  struct {
    DVector3 p, q;
    bool crossed;
  } cases[] = {
      {{5, 0, -1}, {5, 0, 1}, true},    {{5, 0, 1}, {5, 0, -1}, true}, // either direction
      {{5, 0, 1}, {5, 0, 2}, false},                                   // same side
      {{15, 0, -1}, {15, 0, 1}, false}, // more than one length from A
      {{-5, 0, -1}, {-5, 0, 1}, false}, // more than one length from B
      {{5, 8, -1}, {5, 8, 1}, true},    // height doesn't matter inside the lens
      {{5, 0, -1}, {5, 0, 0}, true},    // ending on the plane counts as the front side
      {{5, 0, 0}, {5, 0, 1}, false},    // on the plane and in front: same side
      {{5, 0, -9}, {5, 0, 9}, false},   // too far across
  };
  // Which side is the front depends on the point order; make (5,0,1) a front point.
  bool frontIsPositiveZ = !line.plane->IsOnBackSide(DVector3(5, 0, 1));
  for (auto &c : cases) {
    DVector3 p = c.p, q = c.q;
    if (!frontIsPositiveZ) p.z = -p.z, q.z = -q.z;
    EXPECT_EQ(line.IsCrossed(p, q), c.crossed) << c.p.x << "," << c.p.y << "," << c.p.z;
  }
  EXPECT_FLOAT_EQ(line.lengthSquared, 100);
  line.Set(DVector3(0, 0, 0), DVector3(0, 0, 10)); // moved: now along z
  EXPECT_TRUE(line.IsCrossed(DVector3(-1, 0, 5), DVector3(1, 0, 5)));
  EXPECT_FALSE(line.IsCrossed(DVector3(5, 0, -1), DVector3(5, 0, 1)));
}

TEST(PShaker, IdleUntilStartedThenADampedBurst) {
  PShaker s;
  s.Step(10);
  EXPECT_EQ(s.value, 0);
  s.Start();
  std::vector<float> values;
  while (s.time < s.duration) {
    s.Step(10);
    values.push_back(s.value);
  }
  // 50 steps of 10 ms, one more when the float sum falls short of 0.5.
  ASSERT_GE(values.size(), 50u);
  ASSERT_LE(values.size(), 51u);
  EXPECT_FLOAT_EQ(values[0], 0); // sin(0)
  float expected = 1000 * std::sin(6.28318530718f * 10 * 0.02f) * (0.5f - 0.02f) / 0.5f;
  EXPECT_NEAR(values[2], expected, 0.01);
  float last = s.value;
  s.Step(10);
  EXPECT_EQ(s.value, last);
}

TEST(PRandomShaker, DrawsAnAmplitudeEachPeriod) {
  PRandomShaker s;
  s.Step(5000);
  EXPECT_EQ(s.amplitude, 0);
  EXPECT_EQ(s.time, 0);
  s.maxAmplitude = 2;
  s.period = 0.1f;
  QRandomSeed(7);
  s.Step(50);
  EXPECT_EQ(s.amplitude, 0); // not past the period yet
  s.Step(60);
  EXPECT_GT(s.amplitude, 0);
  EXPECT_LE(s.amplitude, 2);
  EXPECT_EQ(s.time, 0);
  s.Step(25);
  EXPECT_NEAR(s.GetValue(), s.amplitude * std::sin(6.28318530718f * 0.25f), 1e-5);
  s.period = 0;
  EXPECT_EQ(s.GetValue(), 0);
}

TEST(PDraftZone, WedgeValues) {
  PDraftZone z;
  z.lonRear = 0.3f, z.latRear = 0.1f, z.lonFront = 0.06f, z.latFront = 0.02f;
  z.Set(DVector3(0, 0, 0), DVector3(0, 0, 50)); // driving along +z: the wake is -z
  struct {
    DVector3 p;
    float factor;
  } cases[] = {
      {{0, 0, -7.5f}, 0.5f},
      {{1.25f, 0, -7.5f}, 0.25f},
      {{-1.25f, 0, -7.5f}, 0.25f},
      {{2.5f, 0, -7.5f}, 0},
      {{0, 0, -15.1f}, 0},
      {{0, 0, 1.5f}, 0.5f}, // front: length 3, half way
      {{40, 0, 0.005f}, 1}, // on the plane through the body, far to the side
      {{0, 0, 4}, 0},
  };
  for (auto &c : cases) EXPECT_NEAR(z.GetFactor(c.p), c.factor, 1e-5) << c.p.x << "," << c.p.z;

  z.Set(DVector3(0, 0, 0), DVector3(0, 0, 0)); // standing still: no zone
  EXPECT_EQ(z.GetFactor(DVector3(0, 0, -1)), 0);
  EXPECT_EQ(z.GetFactor(DVector3(0, 0, 1)), 0);
  EXPECT_EQ(z.GetFactor(DVector3(3, 0, 0)), 1);

  z.latRear = 0; // no width: nothing, on or off the centre line, and no NaN
  z.Set(DVector3(0, 0, 0), DVector3(0, 0, 50));
  EXPECT_EQ(z.GetFactor(DVector3(0, 0, -7.5f)), 0);
  EXPECT_EQ(z.GetFactor(DVector3(0.5f, 0, -7.5f)), 0);
}

} // namespace

#include "kzm/gl/drawhelpers.h"
#include "platform/gl/pgl.h"
#include "platform/window/pdisplayleaks.h"
#include "platform/window/pglcontext.h"
#include "platform/window/pwindow.h"
#include "vendax/core/qrandom.h"

extern "C" const char *__lsan_default_suppressions() { return VELKOR_DISPLAY_LEAK_SUPPRESSIONS; }

namespace {

static_assert(int(PDEBUG_POINTS) == int(KZM_DEBUG_POINTS) &&
                  int(PDEBUG_LINES) == int(KZM_DEBUG_LINES) &&
                  int(PDEBUG_TRIANGLES) == int(KZM_DEBUG_TRIANGLES),
              "the 3D library's debug painter takes the physics layer's kinds");

// The debug wedge lands behind the body through the program's painter:
// magenta pixels in the wake, none beside the body, and nothing at all
// before a painter is installed.
TEST(PDraftZone, PaintsItsWedgesWhereTheZoneIsThroughThePainter) {
  if (!PVideoInit()) GTEST_SKIP() << "no display: " << PWindowLastError();
  PWindowDesc desc;
  desc.width = desc.height = 64;
  std::unique_ptr<PWindow> window(PWindow::Create(desc));
  ASSERT_TRUE(window);
  PGLContext *context = PGLCreateContext(window.get(), nullptr);
  ASSERT_TRUE(context);
  ASSERT_TRUE(PGLMakeCurrent(window.get(), context));

  // Looking down on the x-z plane: x right, -z up the screen, 1 unit a pixel.
  glViewport(0, 0, 64, 64);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-32, 32, -32, 32, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(90, 1, 0, 0);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_TEXTURE_2D);

  PDraftZone z;
  z.lonRear = 0.3f, z.latRear = 0.1f, z.lonFront = 0.06f, z.latFront = 0.02f;
  z.Set(DVector3(0, 0, 0), DVector3(0, 0, 50)); // wake 15 long, 5 wide at its end
  auto pixel = [](int x, int y) {
    unsigned char p[4];
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  PDebugPainter before = PSetDebugPainter(nullptr);
  z.Paint();
  glFinish();
  EXPECT_EQ(pixel(32, 32 + 10), (std::array<int, 3>{0, 0, 0})) << "drawn without a painter";
  PSetDebugPainter(kzmPaintDebugPrimitives);
  z.Paint();
  glFinish();
  PSetDebugPainter(before);
  GLfloat pointSize = 0;
  glGetFloatv(GL_POINT_SIZE, &pointSize);
  EXPECT_EQ(pointSize, 1) << "the point size is set back";
  // Rotating +90 about x turns -z into +y: the wake is above the body.
  auto inWake = pixel(32, 32 + 10), beside = pixel(32 + 20, 32 + 10);
  EXPECT_GT(inWake[0], 40);
  EXPECT_EQ(inWake[1], 0);
  EXPECT_GT(inWake[2], 40);
  EXPECT_EQ(beside, (std::array<int, 3>{0, 0, 0}));

  PGLMakeCurrent(nullptr, nullptr);
  PGLDeleteContext(context);
}

} // namespace
