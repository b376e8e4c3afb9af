// Bodies in motion: resting, forces, the centre of mass, the step itself.
#include "scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using scene::DT;
using scene::G;

// Checks how bodies move and rest under the step, and how the world lists them. Weight is not part
// of the world here: the scene's force callback adds it from the Push in each body's user data, so
// a test turns gravity off or applies a load by editing that struct between steps. Most runs are
// 1000 steps of DT, or 1 s, which keeps the expected values simple.
TEST(Resting, BoxAndHullStayOnATwoTriangleTree) {
  const float cube[] = {-0.5f, -0.5f, -0.5f, 0.5f,  -0.5f, -0.5f, -0.5f, 0.5f,
                        -0.5f, 0.5f,  0.5f,  -0.5f, -0.5f, -0.5f, 0.5f,  0.5f,
                        -0.5f, 0.5f,  -0.5f, 0.5f,  0.5f,  0.5f,  0.5f,  0.5f};
  for (bool hull : {false, true}) {
    scene::World w;
    w.Static(scene::Ground(w, 5));
    NewtonBody *box;
    if (hull) {
      float m[16], inertia[3], origin[3];
      scene::Place(m, 0.3f, 0.55f, -0.2f);
      NewtonCollision *c = NewtonCreateConvexHull(w, 8, cube, 12, 0.002f, 0, nullptr);
      ASSERT_NE(c, nullptr);
      // The inertia is passed on unscaled because the mass is 1; the scene's Box multiplies the
      // same result by its mass.
      NewtonConvexCollisionCalculateInertialMatrix(c, inertia, origin);
      box = w.Dynamic(c, 1, inertia, m);
    } else {
      box = w.Box(1, 1, 0.3f, 0.55f, -0.2f);
    }
    w.Run(1000); // settle
    float settled[3], lo = 1e9f, hi = -1e9f, drift = 0;
    scene::Position(box, settled);
    // Tracking the extremes over 10 s catches jitter and slow creep that a single look at the end
    // could miss.
    for (int i = 0; i < 10000; i++) {
      NewtonUpdate(w, DT);
      float p[3];
      scene::Position(box, p);
      lo = std::min(lo, p[1]);
      hi = std::max(hi, p[1]);
      drift = std::max(drift, std::hypot(p[0] - settled[0], p[2] - settled[2]));
    }
    EXPECT_NEAR(lo, 0.5f, 0.001f) << (hull ? "hull" : "box");
    EXPECT_NEAR(hi, 0.5f, 0.001f) << (hull ? "hull" : "box");
    EXPECT_LT(drift, 0.001f) << (hull ? "hull" : "box");
  }
}

TEST(Forces, ForceAndTorqueIntegrateExactly) {
  scene::World w;
  const float inertia[3] = {1, 2, 4};
  scene::Push *push;
  NewtonBody *body = w.Floating(2, inertia, &push);
  push->force[0] = 10;
  push->torque[2] = 2; // about the 4 kg m^2 axis: 0.5 rad/s^2
  w.Run(1000);
  float v[3], omega[3];
  NewtonBodyGetVelocity(body, v);
  NewtonBodyGetOmega(body, omega);
  EXPECT_NEAR(v[0], 5, 5 * 0.001);
  EXPECT_NEAR(v[1], 0, 1e-6);
  EXPECT_NEAR(omega[2], 0.5, 0.5 * 0.001);
  float p[3];
  scene::Position(body, p);
  // Summing 1000 steps misses the formula slightly: updating velocity before position gives
  // 2.5025, which the 0.2% tolerance admits.
  EXPECT_NEAR(p[0], 2.5, 2.5 * 0.002); // x = a t^2 / 2
}

TEST(Forces, StepIsExactlyDtAndZeroOnlySettles) {
  scene::World w;
  const float inertia[3] = {1, 1, 1};
  scene::Push *push;
  NewtonBody *body = w.Floating(1, inertia, &push);
  float v[3] = {1, 0, 0};
  NewtonBodySetVelocity(body, v);
  NewtonUpdate(w, 0.25f);
  EXPECT_FLOAT_EQ(scene::Height(body), 0);
  float p[3];
  scene::Position(body, p);
  EXPECT_FLOAT_EQ(p[0], 0.25f); // one step of the whole time, however long
  NewtonUpdate(w, 0);
  scene::Position(body, p);
  EXPECT_FLOAT_EQ(p[0], 0.25f);

  // A body moved by hand is found where it now is by an update of 0.
  w.Static(scene::Ground(w, 5));
  // At z = 50 the box is far off the ground, whose half-size is 5, so their contact can only be
  // found after the move.
  NewtonBody *box = w.Box(1, 1, 0, 0.5f, 50);
  float m[16];
  scene::Place(m, 0, 0.5f, 0);
  NewtonBodySetMatrix(box, m);
  NewtonUpdate(w, 0);
  EXPECT_FLOAT_EQ(scene::Height(box), 0.5f);
  // Without that contact the box would drop about 0.2 m in these 200 steps.
  w.Run(200);
  EXPECT_NEAR(scene::Height(box), 0.5f, 0.002f);
}

TEST(Forces, CentreOfMassRoundTripsThroughTheMatrix) {
  scene::World w;
  float m[16], back[16], inertia[3] = {1, 1, 1};
  // Quarter turns and binary fractions: the round trip has no rounding.
  scene::Place(m, 1, 2, 3, float(M_PI / 2));
  // The float cosine of a quarter turn is not exactly 0, so the rotation is overwritten with whole
  // numbers to let the comparisons below be exact.
  m[0] = 0, m[1] = 1, m[4] = -1, m[5] = 0;
  NewtonBody *body = w.Dynamic(NewtonCreateBox(w, 1, 1, 1, 0, nullptr), 1, inertia, m);
  const float com[3] = {0.5f, -0.25f, 1};
  NewtonBodySetCentreOfMass(body, com);
  NewtonBodyGetMatrix(body, back);
  for (int i = 0; i < 16; i++) EXPECT_EQ(back[i], m[i]) << i;
  // Setting the matrix with the offset already in place tests the conversion in the other
  // direction too.
  NewtonBodySetMatrix(body, m);
  NewtonBodyGetMatrix(body, back);
  for (int i = 0; i < 16; i++) EXPECT_EQ(back[i], m[i]) << i;
  float got[3];
  NewtonBodyGetCentreOfMass(body, got);
  for (int i = 0; i < 3; i++) EXPECT_EQ(got[i], com[i]);

  // Spinning about the centre of mass: the body origin circles it.
  scene::Place(m, 0, 0, 0);
  NewtonBodySetMatrix(body, m);
  // With its weight on, the body would fall 4.9 m during the half turn.
  static_cast<scene::Push *>(NewtonBodyGetUserData(body))->gravity = false;
  const float com2[3] = {1, 0, 0}, omega[3] = {0, 0, float(M_PI)};
  NewtonBodySetCentreOfMass(body, com2);
  NewtonBodySetOmega(body, omega);
  w.Run(1000); // half a turn
  float p[3];
  scene::Position(body, p);
  // The centre of mass stays at (1, 0, 0), so half a turn carries the origin from x = 0 to x = 2.
  EXPECT_NEAR(p[0], 2, 0.01);
  EXPECT_NEAR(p[1], 0, 0.01);
}

TEST(Forces, SleepingBodiesGetNoCallbackUntilWoken) {
  scene::World w;
  w.Static(scene::Ground(w, 5));
  NewtonBody *box = w.Box(1, 1, 0, 0.5f, 0);
  // Needed because the scene creates its dynamic bodies with auto sleep off.
  NewtonBodySetAutoSleep(box, 1);
  w.Run(4000);
  EXPECT_EQ(NewtonBodyGetSleepState(box), 1);
  NewtonBodySetFreezeState(box, 0);
  EXPECT_EQ(NewtonBodyGetSleepState(box), 0);
  NewtonBodySetFreezeState(box, 1);
  EXPECT_EQ(NewtonBodyGetFreezeState(box), 1);
  float m[16];
  scene::Place(m, 0, 3, 0);
  NewtonBodySetMatrix(box, m); // moving it wakes it
  // The fall from 3 to 0.5 takes about 0.7 s; a body still frozen would remain at 3.
  w.Run(3000);
  EXPECT_NEAR(scene::Height(box), 0.5f, 0.002f);
}

TEST(World, BodiesAreWalkedInCreationOrder) {
  scene::World w;
  NewtonBody *a = w.Box(1, 1, 0, 0, 0);
  NewtonBody *b = w.Box(1, 1, 5, 0, 0);
  NewtonBody *c = w.Box(1, 1, 10, 0, 0);
  EXPECT_EQ(NewtonWorldGetFirstBody(w), a);
  EXPECT_EQ(NewtonWorldGetNextBody(w, a), b);
  // Removing the middle body must link its neighbours, so the walk goes from a straight to c and
  // then ends in null.
  NewtonDestroyBody(w, b);
  EXPECT_EQ(NewtonWorldGetNextBody(w, a), c);
  EXPECT_EQ(NewtonWorldGetNextBody(w, c), nullptr);
}

} // namespace
