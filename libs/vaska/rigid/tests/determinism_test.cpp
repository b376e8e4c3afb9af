// The same scene gives the same state, bit for bit, in this process and in
// another.
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/pnewtongeom.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Drops the same set of bodies into a freshly built world and folds their final cached state into
// one 64-bit hash, so that a difference in a single bit shows. One test runs the scene twice in
// its own process, then starts its own executable again with an environment variable set and
// compares the hash that the child prints. The other test is the child's half and is skipped
// without that variable.
uint64_t Mix(uint64_t h, const void *data, size_t n) {
  const auto *p = static_cast<const uint8_t *>(data);
  // One FNV-1a step a byte, xor before multiply: the order of the bytes counts, and 0 and -0 hash
  // differently.
  for (size_t i = 0; i < n; i++) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// Boxes, spheres and a hull dropped on a bumpy tree, two of them on joints,
// 5000 steps; the hash of every body's cached state.
uint64_t RunScene() {
  PNewtonWorld world(2);
  PNewtonGeom ground(&world);
  ground.CreateTree();
  ground.BeginTreeBuild();
  for (int i = -10; i < 10; i++)
    for (int j = -10; j < 10; j++) {
      // % keeps the sign of the sum, so heights lie within -0.2 and 0.2: (1, 0) gives 7 % 5 = 2,
      // or 0.1. Neighbouring quads compute shared corners alike and so meet without gaps.
      auto y = [](int a, int b) { return 0.05f * float((a * 7 + b * 13) % 5); };
      float quad[12] = {float(i),     y(i, j),      float(j),     float(i),
                        y(i, j + 1),  float(j + 1), float(i + 1), y(i + 1, j + 1),
                        float(j + 1), float(i + 1), y(i + 1, j),  float(j)};
      ground.AddFace(4, quad, 12, (i + j) & 7);
    }
  ground.EndTreeBuild(true);
  PNewtonBody floor(&world, &ground);

  // Declared after the world, so the bodies are destroyed before it.
  std::vector<std::unique_ptr<PRigidBody>> bodies;
  const float hull[] = {0, 0, 0.6f, 0.5f, 0, -0.3f, -0.5f, 0, -0.3f, 0, 0.7f, 0};
  for (int i = 0; i < 12; i++) {
    auto b = std::make_unique<PRigidBody>(&world, "body");
    float x = float(i % 4) * 1.3f - 2, z = float(i / 4) * 1.2f - 1;
    if (i % 3 == 0) {
      b->CreateBox(DVector3(0.8f, 0.5f, 1.0f), nullptr);
      b->SetMass(5, 0.5f, 0.7f, 0.4f);
    } else if (i % 3 == 1) {
      b->CreateSphere(DVector3(0.4f, 0.4f, 0.4f), nullptr);
      b->SetMass(3, 0.2f, 0.2f, 0.2f);
    } else {
      PHullSource src;
      src.vertexCount = 4;
      src.vertices = hull;
      b->CreateConvexHull(src, nullptr);
      b->SetMass(2, 0.1f, 0.1f, 0.1f);
    }
    b->SetPosition(DVector3(x, 1.5f + 0.3f * float(i), z));
    b->SetRotation(DQuaternion(std::cos(0.1f * float(i)), 0, std::sin(0.1f * float(i)), 0));
    b->SetVelocity(DVector3(0.3f, 0, -0.2f * float(i % 2)));
    // Refreshes the cache, from which the joint setup below takes homePosition.
    b->Sync(0.001f);
    bodies.push_back(std::move(b));
  }
  for (int i : {4, 8}) {
    PRigidBody &b = *bodies[size_t(i)];
    b.homePosition = b.position;
    b.jointPivot = DVector3(0, 1, 0);
    b.parentId = PRigidBody::PARENT_WORLD;
    b.maxConeAngle = 0.5f;
    b.CreateJoint();
  }
  for (int step = 0; step < 5000; step++) {
    for (auto &b : bodies) {
      // The sums last until cleared, so without this gravity would pile up from step to step.
      b->ClearForces();
      b->AddWorldForce(DVector3(0, -9.81f * b->mass, 0));
    }
    world.Update(0.001f);
    for (auto &b : bodies) b->Sync(0.001f);
  }
  uint64_t h = 0xCBF29CE484222325ull;
  for (auto &b : bodies) {
    h = Mix(h, &b->position, sizeof b->position);
    h = Mix(h, &b->orientation, sizeof b->orientation);
    h = Mix(h, &b->velocity, sizeof b->velocity);
    h = Mix(h, &b->omega, sizeof b->omega);
  }
  return h;
}

constexpr const char *CHILD = "VASKA_DETERMINISM_CHILD";

TEST(Determinism, ChildPrintsItsHash) {
  if (!getenv(CHILD)) GTEST_SKIP() << "run by SameStateInProcessAndChild";
  printf("hash=%016llx\n", (unsigned long long)RunScene());
}

TEST(Determinism, SameStateInProcessAndChild) {
  uint64_t first = RunScene(), second = RunScene();
  EXPECT_EQ(first, second);

  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  // readlink writes no terminator; the size passed to it leaves room for this one.
  self[n] = 0;
  setenv(CHILD, "1", 1);
  vtest::TempDir dir;
  vtest::Process child(dir.path(), {self, "--gtest_filter=Determinism.ChildPrintsItsHash"});
  int status = child.Wait(120000);
  unsetenv(CHILD);
  ASSERT_EQ(status, 0) << child.err;
  size_t at = child.out.find("hash=");
  // A child that skipped its test would also exit with 0, so only the printed hash proves that the
  // scene ran there.
  ASSERT_NE(at, std::string::npos) << child.out;
  unsigned long long theirs = strtoull(child.out.c_str() + at + 5, nullptr, 16);
  EXPECT_EQ(theirs, first);
}

} // namespace
