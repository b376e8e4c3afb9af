// The track's debug painting on a real window, read back: timing lines as
// yellow marked lines with a white first post, the spline surface's edges
// and its start line, the outlines of the physics world's bodies, the
// traffic waypoints with their labels.
#include "engine/testing/rtesthost.h"
#include "engine/track/rlidar.h"
#include "engine/track/rtrafficgrid.h"
#include "engine/track/tests/painttest.h"
#include "engine/testing/tracktest.h"
#include "engine/core/rcontext.h"
#include "platform/gl/pgl.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"

#include <algorithm>
#include <cstdint>
#include <memory>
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
      RInfoText(
          "timeline.count=1\ntimeline.line0.from.x=-10\ntimeline.line0.to.x=10\n"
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
  EXPECT_GE(Count(70, 110, 20, 20, 0, 255, 0), 1);  // x = -0.5: green
  EXPECT_GE(Count(230, 110, 20, 20, 255, 0, 0), 1); // x = 0.5: red
  EXPECT_EQ(Count(150, 110, 20, 20, 0, 255, 0), 0);
  lidar.Move(0, 0.5f, 0);
  EXPECT_EQ(lidar.GetVertexBuffer(), 0u);
  glClear(GL_COLOR_BUFFER_BIT);
  lidar.Paint();
  EXPECT_NE(lidar.GetVertexBuffer(), 0u);
  EXPECT_EQ(Count(230, 110, 20, 20, 255, 0, 0), 0);
  EXPECT_GE(Count(230, 170, 20, 20, 255, 0, 0), 1); // moved up a quarter of the view
}

// Which pixels of a rectangle of the window have the colour.
std::vector<bool> Mask(int x, int y, int w, int h, int r, int g, int b) {
  std::vector<uint8_t> p(size_t(w) * h * 4);
  glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
  std::vector<bool> m;
  for (size_t i = 0; i < p.size(); i += 4)
    m.push_back(std::abs(p[i] - r) < 40 && std::abs(p[i + 1] - g) < 40 &&
                std::abs(p[i + 2] - b) < 40);
  return m;
}

TEST_F(PaintTest, TrafficWayPointsCarryTheirNumberAndSpeed) {
  // x -16..16 and y -12..12 across the window: 10 pixels a metre. Waypoint
  // 0 above waypoint 1, the selected one, whose forward link leads to it.
  glMatrixMode(GL_PROJECTION);
  glOrtho(-16, 16, -12, 12, -50, 50);
  glMatrixMode(GL_MODELVIEW);
  auto grid = std::make_unique<RTrafficGrid>();
  const float at[2][3] = {{-10, 6, 0}, {-10, -6, 0}};
  for (int i = 0; i < 2; i++) {
    RTrafficWayPoint *wp = grid->AddWayPoint();
    ASSERT_NE(wp, nullptr);
    for (int k = 0; k < 3; k++) wp->pos[k] = at[i][k];
  }
  grid->GetWayPoint(0)->velocity = 12.5f;
  grid->GetWayPoint(1)->velocity = 20;
  grid->GetWayPoint(1)->forward = 0;
  grid->SetSelected(1);
  QCanvas *canvas = host_->GetApp()->GetShell()->GetCanvas();
  QFont *before = canvas->GetFont();
  canvas->SetColor(1, 2, 3, 4);
  grid->Paint();
  EXPECT_EQ(canvas->GetFont(), before) << "the canvas keeps its own font";
  EXPECT_EQ(canvas->GetColor()->GetRGBA(), 0x01020304u) << "and its colour";

  // Each label starts at its waypoint (window 60,180 and 60,60), right of
  // the point and the link line on x = 60; the "F" sits halfway along the
  // link (60,120), in the selected colour.
  struct Label {
    const char *text;
    int y, r, g, b;
  };
  const Label labels[] = {{"WP 0, 12.5 m/s", 180, 255, 255, 255},
                          {"WP 1, 20.0 m/s", 60, 255, 100, 100}};
  std::vector<bool> painted[2];
  for (int i = 0; i < 2; i++) {
    const Label &l = labels[i];
    painted[i] = Mask(66, l.y - 6, 150, 22, l.r, l.g, l.b);
    EXPECT_GT(std::count(painted[i].begin(), painted[i].end(), true), 40) << l.text;
  }
  EXPECT_GT(Count(61, 117, 12, 18, 255, 100, 100), 3) << "F";
  EXPECT_EQ(Count(61, 117, 12, 18, 255, 255, 255), 0);
  EXPECT_GT(Count(59, 80, 3, 80, 0, 255, 0), 60) << "the link";

  // The same texts drawn by themselves with the application's font, pixel
  // for pixel.
  canvas->SetFont(host_->GetApp()->GetSystemFont());
  for (int i = 0; i < 2; i++) {
    const Label &l = labels[i];
    glClear(GL_COLOR_BUFFER_BIT);
    canvas->SetColor(l.r, l.g, l.b);
    canvas->Text3D(l.text, -10, l.y == 180 ? 6 : -6, 0);
    EXPECT_TRUE(Mask(66, l.y - 6, 150, 22, l.r, l.g, l.b) == painted[i]) << l.text;
  }
  canvas->SetFont(before);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
