/*
 * Checks the view frustum against answers worked out independently: clip-space arithmetic on
 * random points, a brute-force search over box corners, and hand-placed boxes and spheres in the
 * cube that an identity matrix gives. Most cases pass a matrix straight to ExtractPlanes and need
 * no window. The last one sets OpenGL's matrices in a real context and lets Update read them, then
 * compares the result with the same product built by hand.
 */
#include "kzm/render/dfrustum.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/tests/glwindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

// A camera at (3, 1, -2) turned 30 degrees about y, 60 degree field of view.
DMatrix4 TestCombined() {
  DMatrix4 proj, view, rot;
  proj.SetPerspective(60, 1.5f, 0.5f, 50);
  rot.SetRotationY(0.5236f);
  // The translation goes in first and the rotation is multiplied in front of it, so points are
  // moved to the camera before they are turned.
  view.AddTranslation(DVector3(-3, -1, 2));
  view.PreMultiply(rot);
  DMatrix4 c;
  c.SetProduct(proj, view);
  return c;
}

TEST(DFrustum, PlanesAgreeWithClipSpaceOnRandomPoints) {
  DFrustum f;
  const DMatrix4 m = TestCombined();
  f.ExtractPlanes(m);
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-60, 60);
  int inside = 0, tested = 0;
  for (int i = 0; i < 20000; i++) {
    // The height range is a quarter of the others, -15 to 15, so more points fall inside the view.
    DVector3 p(u(rng), u(rng) / 4, u(rng));
    const float *e = m.m;
    // Column-major product: the translation sits in elements 12 to 14.
    float x = e[0] * p.x + e[4] * p.y + e[8] * p.z + e[12];
    float y = e[1] * p.x + e[5] * p.y + e[9] * p.z + e[13];
    float z = e[2] * p.x + e[6] * p.y + e[10] * p.z + e[14];
    float w = e[3] * p.x + e[7] * p.y + e[11] * p.z + e[15];
    // A point is inside when x, y and z all lie between -w and w. With w 10 and x, y, z of 4, -7,
    // 9 the margin is min(6, 3, 1) = 1, so it is inside.
    float margin = std::min({w - std::fabs(x), w - std::fabs(y), w - std::fabs(z)});
    if (std::fabs(margin) < 1e-2f) continue; // too close to a face to judge in floats
    bool clipInside = margin > 0;
    bool planesInside = true;
    for (const DPlane3 &pl : f.plane) planesInside = planesInside && pl.Distance(p) >= 0;
    EXPECT_EQ(planesInside, clipInside) << p.x << " " << p.y << " " << p.z;
    // With radius 0 the sphere test must agree with the plain point test.
    EXPECT_EQ(f.SphereTest(p, 0) == -1, !clipInside);
    inside += clipInside;
    tested++;
  }
  EXPECT_GT(inside, 200); // both answers were exercised
  EXPECT_GT(tested - inside, 200);
  // Plane distances are compared with sphere radii, which needs normals of unit length.
  for (const DPlane3 &pl : f.plane) EXPECT_NEAR(pl.n.Length(), 1, 1e-5f);
}

TEST(DFrustum, CornerIndicesPickTheFarthestCorner) {
  DFrustum f;
  f.ExtractPlanes(TestCombined());
  DBox box(DVector3(-1, -2, -3), DVector3(4, 5, 6));
  for (int i = 0; i < DFrustum::PLANES; i++) {
    float best = -1e9f;
    for (int c = 0; c < 8; c++) best = std::max(best, f.plane[i].Distance(box.GetCorner(c)));
    // If even the farthest corner along a plane's normal lies behind that plane, the whole box
    // does, so one corner per plane is enough.
    EXPECT_FLOAT_EQ(f.plane[i].Distance(box.GetCorner(f.corner[i])), best);
  }
  // Indices outside 0..7 give zeros. No real corner of this box has x or z equal to 0, so the
  // check cannot pass by chance.
  EXPECT_EQ(box.GetCorner(8).x, 0);
  EXPECT_EQ(box.GetCorner(-1).z, 0);
}

// With the identity as the combined matrix the frustum is the cube -1..1.
TEST(DFrustum, BoxTests) {
  DFrustum f;
  f.ExtractPlanes(DMatrix4());
  struct Case {
    DBox box;
    int test;
    bool visible;
  };
  // BoxTest gives 1 wholly inside, 0 crossing and -1 outside; the second box crosses the plane at
  // x = 1.
  const Case cases[] = {
      {DBox(DVector3(-0.5f, -0.5f, -0.5f), DVector3(0.5f, 0.5f, 0.5f)), 1, true},
      {DBox(DVector3(0.5f, -0.5f, -0.5f), DVector3(1.5f, 0.5f, 0.5f)), 0, true},
      {DBox(DVector3(2, 2, 2), DVector3(3, 3, 3)), -1, false},
      // Straddles the left plane, wholly beyond the far plane: the quick test
      // stops at the left plane and keeps it.
      {DBox(DVector3(-2, -0.5f, 2), DVector3(0, 0.5f, 3)), -1, true},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(f.BoxTest(c.box), c.test);
    EXPECT_EQ(f.BoxVisible(c.box), c.visible);
  }
}

TEST(DFrustum, SphereAtMinusItsRadiusIsOutside) {
  DFrustum f;
  f.ExtractPlanes(DMatrix4());
  // The centre is 0.5 beyond the left plane at x = -1. Radius 0.5 merely touches it and counts as
  // outside, while 0.75 reaches in.
  EXPECT_EQ(f.SphereTest(DVector3(-1.5f, 0, 0), 0.5f), -1);
  EXPECT_EQ(f.SphereTest(DVector3(-1.5f, 0, 0), 0.75f), 0);
  EXPECT_EQ(f.SphereTest(DVector3(0, 0, 0), 0.1f), 0); // no inside answer
}

TEST(DFrustum, ReversedTestTurnsAllButTheFarPlane) {
  DFrustum f;
  f.ExtractPlanes(DMatrix4());
  // Everything inside the cube lies behind the turned planes.
  EXPECT_EQ(f.BoxTestReversed(DBox(DVector3(-0.5f, -0.5f, -0.5f), DVector3(0.5f, 0.5f, 0.5f))), -1);
}

TEST(DFrustum, PrintsTopBeforeBottomAndWarnsOnClassify) {
  vtest::MessageCapture msgs;
  DFrustum f;
  f.ExtractPlanes(DMatrix4());
  f.DbgPrint("cam");
  std::string all = msgs.all();
  EXPECT_NE(all.find("DFrustum: [cam]"), std::string::npos);
  size_t right = all.find("right"), top = all.find("top"), bottom = all.find("bottom"),
         nearP = all.find("near");
  ASSERT_NE(bottom, std::string::npos);
  EXPECT_LT(right, top);
  EXPECT_LT(top, bottom);
  EXPECT_LT(bottom, nearP);
  EXPECT_EQ(f.ClassifyPoint(DVector3(9, 9, 9)), 1);
  EXPECT_TRUE(msgs.contains("DFrustum:ClassifyPoint() nyi"));
}

class FrustumGL : public gltest::GLWindowTest {};

TEST_F(FrustumGL, UpdateReadsTheCurrentMatricesFromTheEye) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -0.75, 0.75, 1, 100);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glRotatef(20, 0, 1, 0);
  DFrustum f;
  // The eye is kept out of the modelview matrix, which holds only the rotation; Update applies the
  // translation itself.
  f.eye.Set(0, 0, 10);
  f.Update();
  DMatrix4 stillThere;
  glGetFloatv(GL_MODELVIEW_MATRIX, stillThere.m);
  EXPECT_NEAR(stillThere.m[12], 0, 1e-6f); // the eye translation was popped

  DMatrix4 proj, view, rot, expected;
  glGetFloatv(GL_PROJECTION_MATRIX, proj.m);
  rot.SetRotationY(20 * 3.14159265f / 180);
  view.AddTranslation(DVector3(0, 0, -10));
  view.PreMultiply(rot);
  expected.SetProduct(proj, view);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(f.combined.m[i], expected.m[i], 1e-4f);
  // The eye itself lies on no plane's inside but is just behind the near plane.
  EXPECT_EQ(f.SphereTest(f.eye, 0.5f), -1);
  // Turned by 20 degrees, the view direction leads to about (3.42, 0, 0.60), at depth 10 between
  // the near plane at 1 and the far plane at 100.
  DVector3 ahead(10 * std::sin(0.349f), 0, 10 - 10 * std::cos(0.349f)); // 10 units along the view
  EXPECT_EQ(f.SphereTest(ahead, 0.1f), 0);
  f.DrawGizmo();
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
