// Ball joints: a pendulum's period and the cone limit.
#include "scene.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using scene::DT;
using scene::G;

TEST(Joints, PendulumPeriod) {
  scene::World w;
  const float length = 1, r = 0.05f, start = 5 * float(M_PI / 180);
  NewtonBody *bob = w.Sphere(r, 1, length * std::sin(start), -length * std::cos(start), 0);
  const float pivot[3] = {0, 0, 0};
  ASSERT_NE(NewtonConstraintCreateBall(w, pivot, bob, nullptr), nullptr);
  // Time between the first and the fifth crossing of x = 0 going the same way.
  float last = 1;
  double crossings[5];
  int n = 0;
  for (int step = 1; step < 20000 && n < 5; step++) {
    NewtonUpdate(w, DT);
    float p[3];
    scene::Position(bob, p);
    if (last > 0 && p[0] <= 0) crossings[n++] = step * double(DT);
    last = p[0];
  }
  ASSERT_EQ(n, 5);
  double period = (crossings[4] - crossings[0]) / 4;
  double pointInertia = 0.4 * r * r; // about the bob's own centre
  double expected = 2 * M_PI * std::sqrt((length * length + pointInertia) / (G * length));
  EXPECT_NEAR(period, expected, 0.02 * expected);
}

TEST(Joints, ConeLimitHolds) {
  for (bool toParent : {false, true}) {
    scene::World w;
    float m[16], inertia[3] = {0.1f, 0.1f, 0.1f};
    scene::Place(m, 0, 0, 0);
    // The parent: a heavy body held by nothing but a strong upward force.
    NewtonBody *parent = nullptr;
    if (toParent) {
      scene::Push *hold;
      const float heavy[3] = {100, 100, 100};
      parent = w.Dynamic(NewtonCreateBox(w, 0.2f, 0.2f, 0.2f, 0, nullptr), 1000, heavy, m, &hold);
      hold->gravity = false;
    }
    scene::Push *push;
    scene::Place(m, 0, -1, 0);
    NewtonBody *bob =
        w.Dynamic(NewtonCreateSphere(w, 0.1f, 0.1f, 0.1f, 0, nullptr), 1, inertia, m, &push);
    const float pivot[3] = {0, 0, 0}, pin[3] = {0, -1, 0};
    NewtonJoint *joint = NewtonConstraintCreateBall(w, pivot, bob, parent);
    ASSERT_NE(joint, nullptr);
    const float cone = 30 * float(M_PI / 180);
    NewtonBallSetConeLimits(joint, pin, cone, float(M_PI));
    push->force[0] = 40; // far more than gravity can hold back at 30 degrees
    push->force[2] = 15;
    float worst = 0;
    for (int step = 0; step < 3000; step++) {
      if (step == 1500) push->force[0] = -40;
      NewtonUpdate(w, DT);
      // The bob's direction in the parent's axes (the world's without one).
      float b[3], pm[16];
      scene::Position(bob, b);
      scene::Place(pm, 0, 0, 0);
      if (parent) NewtonBodyGetMatrix(parent, pm);
      float d[3] = {b[0] - pm[12], b[1] - pm[13], b[2] - pm[14]};
      float down = -(d[0] * pm[4] + d[1] * pm[5] + d[2] * pm[6]);
      float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      worst = std::max(worst, std::acos(std::clamp(down / len, -1.f, 1.f)));
    }
    EXPECT_GT(worst, cone - 2 * float(M_PI / 180)) << toParent; // it reached the limit
    EXPECT_LT(worst, cone + 2 * float(M_PI / 180)) << toParent;
  }
}

TEST(Joints, DestroyingABodyTakesItsJoints) {
  scene::World w;
  NewtonBody *a = w.Sphere(0.1f, 1, 0, -1, 0);
  NewtonBody *b = w.Sphere(0.1f, 1, 0, -2, 0);
  const float p1[3] = {0, 0, 0}, p2[3] = {0, -1.5f, 0};
  NewtonConstraintCreateBall(w, p1, a, nullptr);
  NewtonConstraintCreateBall(w, p2, b, a);
  NewtonDestroyBody(w, a);
  w.Run(1000); // b falls freely
  EXPECT_LT(scene::Height(b), -5);
}

} // namespace
