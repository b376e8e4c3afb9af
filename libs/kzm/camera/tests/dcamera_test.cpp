/*
 * Checks that a camera turns its settings into the right matrices. The plain tests cover copying,
 * loading, eye and target queries and the wave without a GL context. Those on the CameraGL fixture
 * run InstallState or Apply in a GL window and compare the result with products from the helpers
 * or with the glFrustum formulas. A test sets the public fields first, then calls InstallState or
 * Apply, and reads view or projection after that. Messages expected for unsupported methods are
 * captured and matched by their text.
 */
#include "kzm/camera/dcamera.h"
#include "kzm/gl/dpipe.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/tests/glwindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr float RAD = 3.14159265f / 180;

DMatrix4 Translation(float x, float y, float z) {
  DMatrix4 m;
  m.AddTranslation(DVector3(x, y, z));
  return m;
}
DMatrix4 Rot(float deg, int axis) {
  DMatrix4 m;
  if (axis == 0) m.SetRotationX(deg * RAD);
  if (axis == 1) m.SetRotationY(deg * RAD);
  if (axis == 2) m.SetRotationZ(deg * RAD);
  return m;
}
// Multiplies from left to right, so the rightmost matrix acts on a point first. That is the order
// in which a series of glTranslate and glRotate calls builds up, which lets a case list its steps
// as the GL code would issue them.
DMatrix4 Product(std::initializer_list<DMatrix4> ms) {
  DMatrix4 r;
  for (const DMatrix4 &m : ms) r.PostMultiply(m);
  return r;
}
void ExpectMatrixNear(const DMatrix4 &a, const DMatrix4 &b, float tol = 1e-4f) {
  for (int i = 0; i < 16; i++) EXPECT_NEAR(a.m[i], b.m[i], tol) << "element " << i;
}

class CameraGL : public gltest::GLWindowTest {};

TEST(DCamera, DefaultsAndCopy) {
  DCamera c;
  EXPECT_EQ(c.fov, 60);
  EXPECT_FLOAT_EQ(c.nearZ, 0.1f);
  EXPECT_EQ(c.farZ, 1000);
  EXPECT_EQ(c.aspect, 0);
  EXPECT_EQ(c.vwid, 100);
  EXPECT_EQ(c.up.y, 1);
  EXPECT_EQ(c.distance, 1);

  DCamera d;
  c.method = DCamera::METHOD_YPR;
  // Expected to set FLAG_FRUSTUM as well as the edges and both planes, which the checks on the
  // copy read back.
  c.SetFrustum(-1, 2, -3, 4, 0.5f, 50);
  c.from.Set(1, 2, 3);
  c.viewSource.m[13] = 7;
  c.sm_profile = 3;
  d.CopyFrom(c);
  EXPECT_EQ(d.method, DCamera::METHOD_YPR);
  EXPECT_EQ(d.flags, DCamera::FLAG_FRUSTUM);
  EXPECT_EQ(d.right, 2);
  EXPECT_EQ(d.farZ, 50);
  EXPECT_EQ(d.from.z, 3);
  EXPECT_EQ(d.viewSource.m[13], 7);
  EXPECT_EQ(d.sm_profile, 3);
}

TEST(DCamera, LoadSettingsReadsPrefixedKeysKeepingDefaults) {
  vtest::TempDir dir;
  std::string path = dir.file("cam.ini");
  // The file names sm_profile alone, so focus must come through the load with the 1 it was given
  // beforehand.
  vtest::WriteFileBytes(path, "cam\n{\n  sm_profile=2\n}\n");
  QInfo info(path.c_str());
  DCamera c;
  c.focus = 1;
  c.LoadSettings(&info, "cam");
  EXPECT_EQ(c.sm_profile, 2);
  EXPECT_EQ(c.focus, 1);
}

TEST(DCamera, LookAtCorrectsEyeOnTargetAndStoresRadians) {
  DCamera c;
  c.from.Set(1, 2, 3);
  // Eye and target coincide, which leaves no viewing direction. InstallState is expected to move
  // the target one unit along z, from 3 to 4.
  c.to.Set(1, 2, 3);
  c.InstallState(); // needs no GL
  EXPECT_EQ(c.to.z, 4);
  DMatrix4 expected;
  expected.LookAt(DVector3(1, 2, 3), DVector3(1, 2, 4), DVector3(0, 1, 0));
  ExpectMatrixNear(c.view, expected);
  // Looking along +z is half a turn of heading: pi in radians, not 180.
  EXPECT_NEAR(std::fabs(c.yaw), 3.14159f, 1e-3f);
}

TEST(DCamera, GetFromAndGetTo) {
  vtest::MessageCapture msgs;
  DCamera c;
  DVector3 p;
  c.method = DCamera::METHOD_YPR;
  // Degrees here, unlike the radians that the look-at method stores. The view is T(to) * Ry(90)
  // with from at its default, so the eye is -R^T (0, 0, -10) = (-10, 0, 0).
  c.yaw = 90;
  c.to.Set(0, 0, -10);
  c.GetFrom(p);
  EXPECT_NEAR(p.x, -10, 1e-4f);
  EXPECT_NEAR(p.y, 0, 1e-4f);
  EXPECT_NEAR(p.z, 0, 1e-4f);

  c.method = DCamera::METHOD_MATRIX;
  // Without a rotation the eye is just the negated translation: (1, -2, 3) gives (-1, 2, -3).
  c.viewSource.SetIdentity();
  c.viewSource.AddTranslation(DVector3(1, -2, 3));
  c.GetFrom(p);
  EXPECT_EQ(p.x, -1);
  EXPECT_EQ(p.y, 2);
  EXPECT_EQ(p.z, -3);
  // A rotated source: the eye is -R^T t.
  c.viewSource = Product({Translation(0, 0, -5), Rot(90, 1)});
  // R^T turns t = (0, 0, -5) into (5, 0, 0), and negating that puts the eye at x = -5.
  c.GetFrom(p);
  EXPECT_NEAR(p.x, -5, 1e-4f);
  EXPECT_NEAR(p.z, 0, 1e-4f);
  EXPECT_EQ(msgs.count(), 0u);

  // This method answers GetFrom without a message, but its GetTo reports itself as not
  // implemented, as the matrix method's does.
  c.method = DCamera::METHOD_YPR2;
  c.GetFrom(p);
  EXPECT_EQ(msgs.count(), 0u);
  c.GetTo(p);
  EXPECT_TRUE(msgs.contains("DCamera:GetTo: METHOD_YPR2 NYI"));
  c.method = DCamera::METHOD_MATRIX;
  c.GetTo(p);
  EXPECT_TRUE(msgs.contains("DCamera:GetTo: METHOD_MATRIX NYI"));
  c.method = DCamera::METHOD_POLAR;
  c.GetFrom(p);
  EXPECT_TRUE(msgs.contains("DCamera:GetFrom(); unsupported method 1"));
  EXPECT_EQ(p.x, 0);

  c.method = DCamera::METHOD_YPR;
  c.from.Set(4, 5, 6);
  c.GetTo(p);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.z, 6);
}

// Each method's view, built in OpenGL, against the same steps multiplied out
// with DMatrix4.
TEST_F(CameraGL, EachMethodMatchesItsMatrixProduct) {
  struct Case {
    int method;
    DMatrix4 expected;
  };
  // The inputs are non-zero and mostly different from one another, so a step that is left out,
  // swapped or given the wrong sign shows up in the product.
  DCamera base;
  base.from.Set(1, -2, 3);
  base.to.Set(0.5f, 0.25f, -4);
  base.yaw = 30;
  base.pitch = -20;
  base.roll = 10;
  base.extraYaw = 15;
  base.shearX = 0.1f;
  base.shearY = -0.2f;
  base.azimuth = 40;
  base.incidence = 60;
  base.twist = 5;
  base.distance = 7;
  // Beyond the limit on purpose: METHOD_YPR_LIMITED must bring 120 down to 89, which is checked at
  // the end of the loop.
  base.angles2.Set(120, 0, 0);
  base.viewSource = Product({Rot(25, 0), Translation(2, 3, 4)});

  // With column-major storage m[1] adds x * tan(shearY) to y, and m[4] adds y * tan(shearX) to x.
  DMatrix4 shear;
  shear.m[1] = std::tan(base.shearY);
  shear.m[4] = std::tan(base.shearX);
  const DMatrix4 ypr = Product(
      {Translation(0.5f, 0.25f, -4), Rot(10, 2), Rot(-20, 0), Rot(30, 1), Translation(-1, 2, -3)});
  // The signs and the order differ between methods. The polar case negates twist and incidence but
  // not azimuth, and the matrix case adds from where the YPR cases subtract it.
  const Case cases[] = {
      {DCamera::METHOD_POLAR,
       Product({Translation(0, 0, -7), Rot(-5, 2), Rot(-60, 0), Rot(40, 2)})},
      {DCamera::METHOD_MATRIX, Product({Translation(0, 0, -7), Translation(0.5f, 0.25f, -4),
                                        base.viewSource, Translation(1, -2, 3)})},
      {DCamera::METHOD_EULER,
       Product({Rot(10, 2), Rot(-20, 0), Rot(30, 1), Translation(0, 0, -7)})},
      {DCamera::METHOD_YPR, Product({shear, Rot(15, 1), ypr})},
      {DCamera::METHOD_YPR2, Product({Translation(-1, 2, -3), Translation(0, 0, -7), Rot(10, 2),
                                      Rot(-20, 0), Rot(30, 1)})},
      {DCamera::METHOD_YPR_LIMITED, ypr},
  };
  // Starting in projection mode makes the restore visible: an InstallState that simply left
  // modelview mode behind would fail the check below.
  glMatrixMode(GL_PROJECTION);
  for (const Case &k : cases) {
    DCamera c;
    c.CopyFrom(base);
    c.method = k.method;
    c.InstallState();
    SCOPED_TRACE(k.method);
    ExpectMatrixNear(c.view, k.expected);
    GLint mode = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_PROJECTION); // the mode it found is restored
    if (k.method == DCamera::METHOD_YPR_LIMITED) {
      EXPECT_EQ(c.angles2.x, 89);
    }
  }
  glMatrixMode(GL_MODELVIEW);
}

TEST_F(CameraGL, GetFromIsTheEyeOfTheView) {
  DCamera c;
  c.method = DCamera::METHOD_YPR;
  c.yaw = 90;
  c.to.Set(0, 0, -10);
  c.InstallState();
  DVector3 eye, inEye;
  c.GetFrom(eye);
  // The view must carry the eye to the origin of eye space, whatever the signs inside GetFrom and
  // InstallState.
  c.view.TransformPoint(eye, inEye);
  EXPECT_NEAR(inEye.x, 0, 1e-4f);
  EXPECT_NEAR(inEye.y, 0, 1e-4f);
  EXPECT_NEAR(inEye.z, 0, 1e-4f);

  // All angles 0 and no offset: the view is the translation by -from.
  c.yaw = 0;
  c.to.Set(0, 0, 0);
  c.from.Set(3, 4, 5);
  c.InstallState();
  ExpectMatrixNear(c.view, Translation(-3, -4, -5));
  c.GetFrom(eye);
  EXPECT_EQ(eye.x, 3);
  EXPECT_EQ(eye.z, 5);
}

TEST_F(CameraGL, UnknownMethodGivesIdentity) {
  vtest::MessageCapture msgs;
  DCamera c;
  c.method = 9;
  // A view that is not the identity beforehand proves that InstallState overwrites it instead of
  // leaving it alone.
  c.view = Translation(1, 1, 1);
  c.InstallState();
  EXPECT_TRUE(msgs.contains("DCamera:InstallState(); unknown method 9"));
  ExpectMatrixNear(c.view, DMatrix4());
}

TEST_F(CameraGL, ApplyProjectionWindowHalvesAndMirror) {
  DPipe pipe;
  DCamera c;
  c.fov = 90;
  c.nearZ = 1;
  c.farZ = 100;
  c.aspect = 2;
  c.vx = 3;
  c.vy = 4;
  c.vwid = 30;
  c.vhgt = 20;
  // tan(45 deg) x near = 1 high, 2 wide: the whole frustum is -2..2 x -1..1.
  struct Window {
    // x0..y1 choose the part of the picture, in 0..1, and l, r, b, t are the near-plane edges it
    // should give. For example, x0 = 0.5 with x1 = 1 keeps the right half, 0..2 out of -2..2.
    float x0, x1, y0, y1, l, r, b, t;
  };
  const Window windows[] = {
      {0, 1, 0, 1, -2, 2, -1, 1},
      {0.5f, 1, 0, 1, 0, 2, -1, 1},
      {0, 0.5f, 0, 1, -2, 0, -1, 1},
      {0, 1, 0.5f, 1, -2, 2, 0, 1},
  };
  for (const Window &w : windows) {
    c.x0 = w.x0;
    c.x1 = w.x1;
    c.y0 = w.y0;
    c.y1 = w.y1;
    c.Apply(&pipe);
    // glFrustum: m0 = 2n/(r-l), m8 = (r+l)/(r-l), m5 = 2n/(t-b), m9 = (t+b)/(t-b).
    EXPECT_NEAR(c.projection.m[0], 2 / (w.r - w.l), 1e-5f);
    // For the right half m0 = 2 / 2 = 1 and m8 = 2 / 2 = 1; the whole width gives 0.5 and 0.
    EXPECT_NEAR(c.projection.m[8], (w.r + w.l) / (w.r - w.l), 1e-5f);
    EXPECT_NEAR(c.projection.m[5], 2 / (w.t - w.b), 1e-5f);
    EXPECT_NEAR(c.projection.m[9], (w.t + w.b) / (w.t - w.b), 1e-5f);
  }
  // Far plane: the kept projection uses the camera's, the far one 100000.
  EXPECT_NEAR(c.projection.m[10], -(100 + 1) / 99.0f, 1e-5f);
  EXPECT_NEAR(c.farProjection.m[10], -(100000 + 1) / 99999.0f, 1e-5f);

  GLint vp[4];
  glGetIntegerv(GL_VIEWPORT, vp);
  EXPECT_EQ(vp[0], 3);
  EXPECT_EQ(vp[3], 20);
  GLint mode = 0;
  glGetIntegerv(GL_MATRIX_MODE, &mode);
  EXPECT_EQ(mode, GL_MODELVIEW);
  DMatrix4 loaded;
  glGetFloatv(GL_MODELVIEW_MATRIX, loaded.m);
  ExpectMatrixNear(loaded, c.view);
  EXPECT_EQ(pipe.flags & DPipe::FLAG_MIRROR, 0u);

  // Mirroring flips the x scale of the kept projection while farProjection stays positive. The
  // pipe's flag has to follow in both directions, so the last Apply must clear it again.
  c.flags |= DCamera::FLAG_MIRROR;
  c.Apply(&pipe);
  EXPECT_NEAR(c.projection.m[0], -c.farProjection.m[0], 1e-5f);
  EXPECT_GT(c.farProjection.m[0], 0);
  EXPECT_NE(pipe.flags & DPipe::FLAG_MIRROR, 0u);
  c.flags &= ~DCamera::FLAG_MIRROR;
  c.Apply(&pipe);
  EXPECT_EQ(pipe.flags & DPipe::FLAG_MIRROR, 0u);
}

TEST_F(CameraGL, ExplicitFrustum) {
  DPipe pipe;
  DCamera c;
  // m0 = 2 * 1 / (3 + 1), m8 = (3 - 1) / (3 + 1) and m10 = -(10 + 1) / (10 - 1).
  c.SetFrustum(-1, 3, -2, 2, 1, 10);
  c.Apply(&pipe);
  EXPECT_NEAR(c.projection.m[0], 2 / 4.0f, 1e-5f);
  EXPECT_NEAR(c.projection.m[8], 2 / 4.0f, 1e-5f);
  EXPECT_NEAR(c.projection.m[10], -11 / 9.0f, 1e-5f);
}

TEST(DCameraAnimated, WaveStartsStill) {
  DCameraAnimated c;
  EXPECT_EQ(c.wave.GetValue(), 0);
  c.wave.amplitude = 2;
  c.wave.period = 4;
  // A quarter of the period is the crest: sin(pi / 2) * 2 = 2.
  c.wave.time = 1;
  EXPECT_NEAR(c.wave.GetValue(), 2, 1e-5f);
  // Below the 0.0001 limit the wave returns 0 rather than divide by a tiny period.
  c.wave.period = 0.00005f;
  EXPECT_EQ(c.wave.GetValue(), 0);
  EXPECT_TRUE(c.HasGoodShot());
}

} // namespace
