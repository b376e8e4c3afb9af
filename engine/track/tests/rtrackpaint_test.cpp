// The track's debug painting on a real window, read back: timing lines as
// yellow marked lines with a white first post, the spline surface's edges
// and its start line, the outlines of the physics world's bodies.
#include "engine/testing/rtesthost.h"
#include "engine/track/rlidar.h"
#include "engine/track/tests/painttest.h"
#include "engine/track/tests/tracktest.h"
#include "engine/core/rcontext.h"
#include "platform/gl/pgl.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"

#include <vector>

namespace {

class PaintTest : public ttest::WindowPaintTest {
protected:
  // A track of one settings file, seen through a flat projection of x and y.
  std::unique_ptr<RTrack> LoadAndLookAt(const char *file, const std::string &text, float left,
                                        float right, float bottom, float top) {
    host_->WriteFile("data/tracks/t/track.ini", "track\n{\n  id=t\n  version=100\n}\n");
    host_->WriteFile(std::string("data/tracks/t/") + file, text);
    auto track = std::make_unique<RTrack>();
    track->SetName("t");
    EXPECT_TRUE(track->Load());
    glMatrixMode(GL_PROJECTION);
    glOrtho(left, right, bottom, top, -50, 50);
    glMatrixMode(GL_MODELVIEW);
    return track;
  }
};

TEST_F(PaintTest, TimeLinesAreYellowWithAWhiteFirstPost) {
  // Seen from the side: x -16..16 across the window, y -1..2 up it.
  auto track = LoadAndLookAt(
      "special.ini",
      RInfoText("timeline.count=1\ntimeline.line0.from.x=-10\ntimeline.line0.to.x=10\n"
                "tcam.count=1\ntcam.cam0.zoom_edge=1\ntcam.cam0.zoom_close=1\ntcam.cam0.zoom_far=1\n"),
      -16, 16, -1, 2);
  track->PaintTimeLines();
  // The line joining the post tops (y 1, window row 160) in yellow.
  EXPECT_GT(Count(120, 155, 80, 10, 255, 255, 0), 40);
  // The first post (x -10, window column 60) white, the other (x 10, column 260) yellow.
  EXPECT_GT(Count(55, 90, 10, 60, 255, 255, 255), 30);
  EXPECT_EQ(Count(255, 90, 10, 60, 255, 255, 255), 0);
  EXPECT_GT(Count(255, 90, 10, 60, 255, 255, 0), 30);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PaintTest, TheSplineSurfaceAndItsStartLine) {
  // Looking at the lines' plane (z 0) face on: x -16..16, y -2..12.
  auto track = LoadAndLookAt("spline.ini",
                             "lines\n{\n  count=3\n}\n"
                             "line0\n{\n  cp0=-10 0 0\n  cp1=-10 10 0\n}\n"
                             "line1\n{\n  cp0=0 0 0\n  cp1=0 10 0\n}\n"
                             "line2\n{\n  cp0=10 0 0\n  cp1=10 10 0\n}\n",
                             -16, 16, -2, 12);
  EXPECT_EQ(track->PaintSplines(nullptr, 0, false), 0);
  // The start line (line 0, window column 60) green and wide; the middle
  // line's edges red.
  EXPECT_GT(Count(52, 40, 16, 160, 0, 255, 0), 500);
  EXPECT_GT(Count(158, 40, 4, 160, 255, 0, 0), 40);
  // A selected segment past the end marks the last one, in blue.
  int32_t selected[] = {7};
  glClear(GL_COLOR_BUFFER_BIT);
  track->PaintSplines(selected, 1, false);
  EXPECT_GT(Count(155, 40, 10, 160, 0, 0, 255), 100);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(PaintTest, TheCollisionOfEveryBodyIsOutlined) {
  // A box of 4 m standing at (0, 5, 0), seen face on: x -16..16, y -2..12.
  auto track = LoadAndLookAt("special.ini", RInfoText(""), -16, 16, -2, 12);
  ASSERT_NE(RCTX->newtonWorld, nullptr);
  NewtonWorld *world = RCTX->newtonWorld->GetNewtonWorld();
  NewtonCollision *box = NewtonCreateBox(world, 4, 4, 4, 0, nullptr);
  const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1};
  NewtonBody *body = NewtonCreateBody(world, box, matrix);
  NewtonReleaseCollision(world, box);
  track->PaintCollision();
  // Its sides at x -2 and 2 (window columns 140 and 180) white; inside, nothing.
  EXPECT_GT(Count(137, 90, 6, 60, 255, 255, 255), 40);
  EXPECT_GT(Count(177, 90, 6, 60, 255, 255, 255), 40);
  EXPECT_EQ(Count(150, 100, 20, 40, 255, 255, 255), 0);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
  NewtonDestroyBody(world, body);
}

} // namespace

namespace {

// Two blocks of points in the view, green then red; moving the points
// makes the next paint build the vertex buffer again.
TEST_F(PaintTest, LidarBlocksInTheirColours) {
  const std::string bytes = [] {
    const float xyz[] = {-0.5f, 0, 0, -0.5f, 0.01f, 0, 0.5f, 0, 0};
    const int32_t n = 3, b = 2, table[4] = {0, 2, 2, 1};
    std::string s = "RLD0HEAD" + std::string(reinterpret_cast<const char *>(&n), 4) + "DATA";
    s.append(reinterpret_cast<const char *>(xyz), sizeof xyz);
    s += "BLKI" + std::string(reinterpret_cast<const char *>(&b), 4);
    s.append(reinterpret_cast<const char *>(table), sizeof table);
    return s;
  }();
  vtest::WriteFileBytes("scan.rld", bytes);
  RLidar lidar;
  ASSERT_TRUE(lidar.RelocateRLD("./scan.rld"));
  lidar.Paint();
  ASSERT_NE(lidar.GetVertexBuffer(), 0u);
  EXPECT_GE(Count(70, 110, 20, 20, 0, 255, 0), 1);   // x = -0.5: green
  EXPECT_GE(Count(230, 110, 20, 20, 255, 0, 0), 1);  // x = 0.5: red
  EXPECT_EQ(Count(150, 110, 20, 20, 0, 255, 0), 0);
  lidar.Move(0, 0.5f, 0);
  EXPECT_EQ(lidar.GetVertexBuffer(), 0u);
  glClear(GL_COLOR_BUFFER_BIT);
  lidar.Paint();
  EXPECT_NE(lidar.GetVertexBuffer(), 0u);
  EXPECT_EQ(Count(230, 110, 20, 20, 255, 0, 0), 0);
  EXPECT_GE(Count(230, 170, 20, 20, 255, 0, 0), 1); // moved up a quarter of the view
}

} // namespace
