// Unit-mass inertia of the convex shapes and hulls that can't be made.
#include "scene.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// One row of the table: a non-empty points list makes a hull, otherwise box > 0 makes a cube of
// that side, otherwise sphere is the radius of a ball.
struct InertiaCase {
  const char *name;
  std::vector<float> points; // hull points; empty: use the box or sphere
  float box, sphere;
  // Principal moments for mass 1: a cube of side 1 has (1 + 1) / 12 = 1/6, a ball of radius 1 has
  // 2/5.
  float expected[3];
};

TEST(Inertia, ExactForBoxEllipsoidAndHulls) {
  const std::vector<float> cube = {-0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, 0.5f,
                                   -0.5f, 0.5f,  0.5f,  -0.5f, -0.5f, -0.5f, 0.5f,  0.5f,
                                   -0.5f, 0.5f,  -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  0.5f};
  // Corners at distance 1 from the centre give an edge of sqrt(2); a regular octahedron has edge^2
  // / 10 = 0.2 about each axis.
  const std::vector<float> octahedron = {1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 0, 0, -1};
  const InertiaCase cases[] = {
      {"unit cube box", {}, 1, 0, {1.f / 6, 1.f / 6, 1.f / 6}},
      {"unit sphere", {}, 0, 1, {0.4f, 0.4f, 0.4f}},
      {"hull of the unit cube", cube, 0, 0, {1.f / 6, 1.f / 6, 1.f / 6}},
      // The box around it would give 2/3.
      {"regular octahedron", octahedron, 0, 0, {0.2f, 0.2f, 0.2f}},
  };
  scene::World w;
  for (const InertiaCase &c : cases) {
    // Points are tested first because hull rows leave box and sphere at 0. The 24 floats of the
    // cube make 24 / 3 = 8 points, each 12 bytes after the last.
    NewtonCollision *shape =
        !c.points.empty() ? NewtonCreateConvexHull(w, int(c.points.size() / 3), c.points.data(), 12,
                                                   0.002f, 0, nullptr)
        : c.box > 0       ? NewtonCreateBox(w, c.box, c.box, c.box, 0, nullptr)
                          : NewtonCreateSphere(w, c.sphere, c.sphere, c.sphere, 0, nullptr);
    // ASSERT rather than EXPECT: the lines below would use the null shape.
    ASSERT_NE(shape, nullptr) << c.name;
    float inertia[3], origin[3];
    NewtonConvexCollisionCalculateInertialMatrix(shape, inertia, origin);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR(inertia[i], c.expected[i], 1e-5) << c.name << " axis " << i;
      EXPECT_NEAR(origin[i], 0, 1e-6) << c.name;
    }
    NewtonReleaseCollision(w, shape);
  }
}

TEST(Inertia, EllipsoidAndOffsets) {
  scene::World w;
  // A 1 x 2 x 4 box turned 90 degrees about z and moved: the x and y
  // moments swap, the centre follows the offset.
  float offset[16];
  scene::Place(offset, 1, 2, 3, float(M_PI / 2));
  // Unturned, the box would have (4 + 16) / 12 about x and (1 + 16) / 12 about y; the quarter turn
  // exchanges the two and leaves z at 5 / 12.
  NewtonCollision *box = NewtonCreateBox(w, 1, 2, 4, 0, offset);
  float inertia[3], origin[3];
  NewtonConvexCollisionCalculateInertialMatrix(box, inertia, origin);
  EXPECT_NEAR(inertia[0], (1 + 16) / 12.f, 1e-5);
  EXPECT_NEAR(inertia[1], (4 + 16) / 12.f, 1e-5);
  EXPECT_NEAR(inertia[2], (1 + 4) / 12.f, 1e-5);
  EXPECT_NEAR(origin[0], 1, 1e-6);
  EXPECT_NEAR(origin[1], 2, 1e-6);
  EXPECT_NEAR(origin[2], 3, 1e-6);
  NewtonReleaseCollision(w, box);

  // Semi-axes 1, 2, 3: the moment about an axis is the sum of the squares of the other two over 5,
  // so about x (4 + 9) / 5 = 2.6.
  NewtonCollision *ellipsoid = NewtonCreateSphere(w, 1, 2, 3, 0, nullptr);
  NewtonConvexCollisionCalculateInertialMatrix(ellipsoid, inertia, origin);
  EXPECT_NEAR(inertia[0], (4 + 9) / 5.f, 1e-5);
  EXPECT_NEAR(inertia[1], (1 + 9) / 5.f, 1e-5);
  EXPECT_NEAR(inertia[2], (1 + 4) / 5.f, 1e-5);
  NewtonReleaseCollision(w, ellipsoid);

  // A hull off its centre: the centre of mass is the solid's, not the points'.
  const float wedge[] = {0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 2};
  NewtonCollision *tetra = NewtonCreateConvexHull(w, 4, wedge, 12, 0.002f, 0, nullptr);
  ASSERT_NE(tetra, nullptr);
  NewtonConvexCollisionCalculateInertialMatrix(tetra, inertia, origin);
  // The centroid of a tetrahedron is the mean of its corners, here (0 + 2 + 0 + 0) / 4 = 0.5 on
  // each axis.
  for (int i = 0; i < 3; i++) EXPECT_NEAR(origin[i], 0.5f, 1e-5);
  // A corner tetrahedron with legs a: Ixx = 6 a^2 / 80 about its centre.
  EXPECT_NEAR(inertia[0], 2 * 3 * 4 / 80.f, 1e-4);
  NewtonReleaseCollision(w, tetra);
}

TEST(ConvexHull, RefusesPointsWithoutVolume) {
  scene::World w;
  // A square and its middle, all at y = 0: enough points, but no thickness.
  const float flat[] = {0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 1, 0.5f, 0, 0.5f};
  const float line[] = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
  const float three[] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  // A good corner tetrahedron except for the last coordinate, so the NaN is the one reason to
  // refuse it.
  const float bad[] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, NAN};
  EXPECT_EQ(NewtonCreateConvexHull(w, 5, flat, 12, 0.002f, 0, nullptr), nullptr);
  EXPECT_EQ(NewtonCreateConvexHull(w, 4, line, 12, 0.002f, 0, nullptr), nullptr);
  EXPECT_EQ(NewtonCreateConvexHull(w, 3, three, 12, 0.002f, 0, nullptr), nullptr);
  EXPECT_EQ(NewtonCreateConvexHull(w, 4, bad, 12, 0.002f, 0, nullptr), nullptr);
  // No points and no array: the count has to be looked at before the pointer is.
  EXPECT_EQ(NewtonCreateConvexHull(w, 0, nullptr, 12, 0.002f, 0, nullptr), nullptr);
}

TEST(ConvexHull, FacesCoverTheHull) {
  scene::World w;
  // The eight corners of a cube of side 2, then its centre as a ninth point that lies inside the
  // hull.
  const float points[] = {-1, -1, -1, 1, -1, -1, -1, 1, -1, 1, 1, -1, -1, -1,
                          1,  1,  -1, 1, -1, 1,  1,  1, 1,  1, 0, 0,  0};
  // The 7 is the shape's id, which the polygon callback must get back with each face.
  NewtonCollision *hull = NewtonCreateConvexHull(w, 9, points, 12, 0.002f, 7, nullptr);
  ASSERT_NE(hull, nullptr);
  struct Count {
    int faces = 0;
    float maxAbs = 0;
  } count;
  float m[16];
  scene::Place(m, 10, 0, 0);
  // The lambda captures nothing so that it converts to a plain function pointer; the totals travel
  // through the user pointer instead.
  NewtonCollisionForEachPolygonDo(
      hull, m,
      [](void *user, int n, const float *v, int id) {
        auto *c = static_cast<Count *>(user);
        c->faces++;
        EXPECT_EQ(id, 7);
        // Vertices arrive already moved by m, so x runs from 9 to 11 and taking 10 off leaves at
        // most 1.
        for (int i = 0; i < n; i++) c->maxAbs = std::max(c->maxAbs, std::fabs(v[3 * i] - 10));
      },
      &count);
  // A lower bound, since a square side may also be reported as more than one polygon.
  EXPECT_GE(count.faces, 6); // the inner point adds nothing
  EXPECT_NEAR(count.maxAbs, 1, 1e-6);
  NewtonReleaseCollision(w, hull);
}

TEST(Inertia, ZeroComponentIsReplacedAndWarnedOnce) {
  // Static because the hook is a captureless lambda and could not reach a local variable.
  static std::vector<std::string> texts;
  NewtonMessageHook old = NewtonSetMessageHook([](const char *t) { texts.push_back(t); });
  scene::World w;
  NewtonBody *a = w.Box(1, 2, 0, 5, 0);
  NewtonBody *b = w.Box(1, 2, 3, 5, 0);
  // Two bodies, each with one zero moment, on different axes; together they may produce one
  // message.
  NewtonBodySetMassMatrix(a, 2, 0, 1, 1);
  NewtonBodySetMassMatrix(b, 2, 1, 0, 1);
  // The old hook goes back before the first ASSERT, so a failure can't leave this test's hook
  // installed.
  NewtonSetMessageHook(old);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("using 0.02"), std::string::npos) << texts[0];
  // The body keeps what it was given; a torque about x turns it as with 0.02.
  float mass, ix, iy, iz;
  NewtonBodyGetMassMatrix(a, &mass, &ix, &iy, &iz);
  EXPECT_EQ(ix, 0);
  scene::Push *push = static_cast<scene::Push *>(NewtonBodyGetUserData(a));
  // With gravity off the torque alone acts: 0.02 / 0.02 = 1 rad/s^2, which makes omega 1 after one
  // second.
  push->gravity = false;
  push->torque[0] = 0.02f;
  w.Run(1000);
  float omega[3];
  NewtonBodyGetOmega(a, omega);
  EXPECT_NEAR(omega[0], 1, 0.01);
}

} // namespace
