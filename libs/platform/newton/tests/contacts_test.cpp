// Contacts: rolling, friction, restitution, attributes, the callbacks' view.
#include "scene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using scene::DT;
using scene::G;

// Each test builds its own world on a triangle ground, steps it by DT and compares the outcome
// with worked-out motion or with what the callbacks were shown. Record is the bridge for the
// latter: during a step it copies the contact joint into the Seen registered as the pair's user
// data, and the test reads it afterwards. Bodies that were given no group count as group 0, so
// settings for 0, 0 reach them.
const float DEG = float(M_PI / 180);

// Distance travelled down a slope tilted about z (it falls towards -x for a
// positive angle).
float AlongSlope(NewtonBody *b, const float *start, float angle) {
  float p[3];
  scene::Position(b, p);
  // The slope rises along (cos, sin), so the dot product with that direction is the uphill
  // distance, and the minus sign makes downhill positive.
  return -((p[0] - start[0]) * std::cos(angle) + (p[1] - start[1]) * std::sin(angle));
}

TEST(Contacts, SphereRollsDownTheInclineAtFiveSevenths) {
  const float angle = 10 * DEG, r = 0.5f;
  scene::World w;
  w.Static(scene::Ground(w, 30, 0, angle));
  // Touching the slope at x = 5 along it.
  float start[3] = {5 * std::cos(angle) - r * std::sin(angle),
                    5 * std::sin(angle) + r * std::cos(angle), 0};
  NewtonBody *ball = w.Sphere(r, 1, start[0], start[1], start[2]);
  const float t = 2;
  w.Run(int(t / DT));
  float v[3];
  NewtonBodyGetVelocity(ball, v);
  float speed = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A solid sphere has I = 2/5 m r^2, so rolling leaves a = G sin(angle) / (1 + 2/5). At 10
  // degrees that gives about 2.43 m/s after 2 s, where frictionless sliding would reach 3.41.
  float expected = 5.f / 7 * G * std::sin(angle) * t;
  EXPECT_NEAR(speed, expected, 0.05f * expected);
  // Rolling, not sliding: the contact point stands still.
  float omega[3];
  NewtonBodyGetOmega(ball, omega);
  EXPECT_NEAR(std::fabs(omega[2]) * r, speed, 0.05f * speed);
}

// State from the latest Record call; only calls accumulates. The body and contact pointers belong
// to the world and serve for comparison.
struct Seen {
  std::vector<int> attributes;
  NewtonBody *body0 = nullptr, *body1 = nullptr;
  float normal[3] = {0, 0, 0};
  float force[3] = {0, 0, 0};
  float normalSpeed = 0;
  std::vector<NewtonContact *> handles;
  int calls = 0;
};

// Normal, force and normal speed come from the first contact alone, while attributes and handles
// cover the whole list. The joint must hold at least one contact, as the first one's material is
// read straight away.
void Record(NewtonJoint *joint, float, int) {
  NewtonContact *c = NewtonContactJointGetFirstContact(joint);
  NewtonMaterial *mat = NewtonContactGetMaterial(c);
  auto *seen = static_cast<Seen *>(NewtonMaterialGetMaterialPairUserData(mat));
  seen->calls++;
  seen->body0 = NewtonJointGetBody0(joint);
  seen->body1 = NewtonJointGetBody1(joint);
  seen->attributes.clear();
  seen->handles.clear();
  float p[3];
  NewtonMaterialGetContactPositionAndNormal(mat, seen->body0, p, seen->normal);
  NewtonMaterialGetContactForce(mat, seen->body0, seen->force);
  seen->normalSpeed = NewtonMaterialGetContactNormalSpeed(mat);
  for (; c; c = NewtonContactJointGetNextContact(joint, c)) {
    seen->handles.push_back(c);
    seen->attributes.push_back(NewtonMaterialGetContactFaceAttribute(NewtonContactGetMaterial(c)));
  }
}

TEST(Contacts, FaceAttributesBodyOrderAndNormal) {
  scene::World w;
  // Left half of the ground carries 3, right half 7.
  NewtonCollision *tree = NewtonCreateTreeCollision(w, 0);
  NewtonTreeCollisionBeginBuild(tree);
  // Centred at -2 and 2 with half-size 2, the quads meet at x = 0, so the balls at -1 and 1 each
  // rest on one attribute.
  scene::AddQuad(tree, -2, 0, 2, 3);
  scene::AddQuad(tree, 2, 0, 2, 7);
  NewtonTreeCollisionEndBuild(tree, 1);
  w.Static(tree); // made first, so a lower serial than the sphere
  Seen seen;
  NewtonMaterialSetCollisionCallback(w, 0, 0, &seen, nullptr, Record);
  for (float x : {-1.f, 1.f}) {
    NewtonBody *ball = w.Sphere(0.5f, 1, x, 0.6f, 0.5f);
    w.Run(500);
    ASSERT_GT(seen.calls, 0);
    ASSERT_FALSE(seen.attributes.empty());
    for (int a : seen.attributes) EXPECT_EQ(a, x < 0 ? 3 : 7);
    EXPECT_EQ(seen.body0, ball);
    EXPECT_NE(seen.body1, ball);
    EXPECT_NEAR(seen.normal[1], 1, 1e-3);
    // Resting: the ground holds the weight, nothing approaches.
    EXPECT_NEAR(seen.force[1], G, 0.05f * G);
    EXPECT_NEAR(seen.normalSpeed, 0, 0.01f);
    // Both the ball and the record go, so the second pass can't satisfy its checks with results
    // from the first.
    NewtonDestroyBody(w, ball);
    seen = Seen();
  }
}

TEST(Contacts, ContactHandlesLastWhileTheContactLasts) {
  scene::World w;
  w.Static(scene::Ground(w, 5));
  w.Box(1, 1, 0, 0.5f, 0);
  Seen seen;
  NewtonMaterialSetCollisionCallback(w, 0, 0, &seen, nullptr, Record);
  w.Run(300);
  std::vector<NewtonContact *> first = seen.handles;
  ASSERT_EQ(first.size(), 4u);
  w.Run(300);
  std::vector<NewtonContact *> later = seen.handles;
  // Sorting makes this a comparison of sets: the same four pointers must survive 300 more steps,
  // in whatever order the joint lists them.
  std::sort(first.begin(), first.end());
  std::sort(later.begin(), later.end());
  EXPECT_EQ(first, later);
}

TEST(Contacts, ImpactSpeedBeforeTheSolve) {
  scene::World w;
  w.Static(scene::Ground(w, 5));
  Seen seen;
  NewtonMaterialSetCollisionCallback(w, 0, 0, &seen, nullptr, Record);
  NewtonBody *ball = w.Sphere(0.5f, 1, 0, 0.52f, 0);
  float v[3] = {0, -3, 0};
  NewtonBodySetVelocity(ball, v);
  while (seen.calls == 0) w.Run(1);
  // The 0.02 gap closes in about 7 steps at 3 m/s, and gravity adds only some 0.07 m/s by then.
  // Stopping at the first callback keeps the later, resting speeds out.
  EXPECT_NEAR(seen.normalSpeed, 3, 0.1);
}

TEST(Contacts, FrictionSlidesOrHoldsOnTwentyDegrees) {
  const float angle = 20 * DEG;
  for (float mu : {0.2f, 0.8f}) {
    scene::World w;
    w.Static(scene::Ground(w, 30, 0, angle));
    NewtonMaterialSetDefaultFriction(w, 0, 0, mu, mu);
    float start[3] = {5 * std::cos(angle) - 0.5f * std::sin(angle),
                      5 * std::sin(angle) + 0.5f * std::cos(angle), 0};
    NewtonBody *box = w.Box(1, 1, start[0], start[1], start[2], angle);
    w.Run(1000);
    float moved = AlongSlope(box, start, angle);
    // The limit is tan(20 degrees) = 0.364, so 0.2 slides and 0.8 holds.
    if (mu < std::tan(angle)) {
      // Distance from rest after 1 s is a / 2: for mu = 0.2, 4.905 * (0.342 - 0.188) = 0.76 m.
      float expected = 0.5f * G * (std::sin(angle) - mu * std::cos(angle));
      EXPECT_NEAR(moved, expected, 0.1f * expected) << mu;
    } else {
      EXPECT_LT(std::fabs(moved), 0.005f) << mu;
    }
  }
}

TEST(Contacts, Restitution) {
  for (float e : {0.f, 0.9f}) {
    scene::World w;
    w.Static(scene::Ground(w, 5));
    NewtonMaterialSetDefaultElasticity(w, 0, 0, e);
    NewtonBody *ball = w.Sphere(0.25f, 1, 0, 1.25f, 0);
    w.Run(600); // down after 0.45 s
    float top = 0;
    // The window runs from 0.6 to 1.6 s: it opens after the first impact, so the drop height can't
    // count as a bounce, and it contains the apex for e = 0.9 at about 0.86 s.
    for (int i = 0; i < 1000; i++) {
      NewtonUpdate(w, DT);
      top = std::max(top, scene::Height(ball) - 0.25f);
    }
    // Impact scales the speed by e and height goes with speed squared, so a 1 m drop returns to
    // 0.81 m for 0.9.
    if (e == 0)
      EXPECT_LT(top, 0.01f);
    else
      EXPECT_NEAR(top, e * e, 0.1f);
  }
}

TEST(Contacts, NonCollidablePairAndRefusedOverlapFallThrough) {
  for (bool refuse : {false, true}) {
    scene::World w;
    int ghost = NewtonMaterialCreateGroupID(w);
    w.Static(scene::Ground(w, 5));
    NewtonBody *ball = w.Sphere(0.5f, 1, 0, 1, 0);
    NewtonBody *solid = w.Sphere(0.5f, 1, 3, 1, 0);
    NewtonBodySetMaterialGroupID(ball, ghost);
    if (refuse)
      NewtonMaterialSetCollisionCallback(
          w, ghost, 0, nullptr, [](NewtonMaterial *, NewtonBody *, NewtonBody *, int) { return 0; },
          nullptr);
    else
      NewtonMaterialSetDefaultCollidable(w, 0, ghost, 0);
    w.Run(1000);
    EXPECT_LT(scene::Height(ball), -2) << refuse;
    // This ball stays in group 0 on the same ground, which shows that only the ghost's pair is
    // switched off.
    EXPECT_NEAR(scene::Height(solid), 0.5f, 0.01f) << refuse;
  }
}

// Groups past the table the step reads directly behave as the first ones:
// a pair never set reads the unset handler, a pair set once is its own, in
// either order, and a thousand groups cost nothing until their pairs are set.
TEST(Contacts, PairsOfLateGroupsAndTheUnsetHandler) {
  for (int skip : {0, 1000}) {
    scene::World w;
    for (int i = 0; i < skip; i++) NewtonMaterialCreateGroupID(w);
    const int ghost = NewtonMaterialCreateGroupID(w), plain = NewtonMaterialCreateGroupID(w);
    w.Static(scene::Ground(w, 5));
    NewtonBody *ghostBall = w.Sphere(0.5f, 1, 0, 1, 0);
    NewtonBody *plainBall = w.Sphere(0.5f, 1, 3, 1, 0);
    NewtonBodySetMaterialGroupID(ghostBall, ghost);
    NewtonBodySetMaterialGroupID(plainBall, plain);
    // Static, because a lambda passed as a plain function pointer can't capture a local. It
    // outlives the loop, hence the reset for each pass.
    static int unsetOverlaps;
    unsetOverlaps = 0;
    // Unset pairs refuse nothing but count; the ghost's pair with the ground refuses.
    NewtonMaterialSetUnsetPairCallback(
        w, nullptr,
        [](NewtonMaterial *, NewtonBody *, NewtonBody *, int) { return ++unsetOverlaps, 1; },
        nullptr);
    NewtonMaterialSetCollisionCallback(
        w, 0, ghost, nullptr, [](NewtonMaterial *, NewtonBody *, NewtonBody *, int) { return 0; },
        nullptr);
    w.Run(1000);
    EXPECT_LT(scene::Height(ghostBall), -2) << skip;
    EXPECT_NEAR(scene::Height(plainBall), 0.5f, 0.01f) << skip;
    // No handler was set for plain with group 0, so that ball's overlap with the ground must
    // arrive at the unset handler.
    EXPECT_GT(unsetOverlaps, 0) << skip;
  }
}

} // namespace
