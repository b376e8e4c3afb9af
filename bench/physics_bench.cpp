// The rigid-body layer against plain Bullet: one 1 ms step of 50 boxes on a
// 200,000-triangle tree, 25 resting and 25 sliding; and a 1,000,000-triangle
// tree built from faces against the same tree read from its cache file.
//
// The layer gives Bullet's large blocks huge pages for the whole process;
// plain Bullet runs with Bullet's own allocator, as a program of its own
// would, so the layer's allocator does not speed up the peer too.
#include "platform/newton/hugepages.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtongeom.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/log.h"

#include <benchmark/benchmark.h>
#include <btBulletDynamicsCommon.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr float DT = 0.001f;

// A gently rolling field of n x n quads, two triangles each.
struct Field {
  std::vector<float> vertices; // (n + 1)^2 grid points
  std::vector<int> indices;
  int n;
  explicit Field(int quads) : n(quads) {
    float half = float(n) / 2;
    for (int i = 0; i <= n; i++)
      for (int j = 0; j <= n; j++) {
        float x = float(i) - half, z = float(j) - half;
        vertices.insert(vertices.end(), {x, 0.2f * std::sin(0.05f * x) * std::cos(0.07f * z), z});
      }
    for (int i = 0; i < n; i++)
      for (int j = 0; j < n; j++) {
        int a = i * (n + 1) + j, b = a + 1, c = a + n + 2, d = a + n + 1;
        indices.insert(indices.end(), {a, b, c, a, c, d});
      }
  }
  int Triangles() const { return int(indices.size() / 3); }
  void Triangle(int t, float *out) const {
    for (int k = 0; k < 3; k++)
      for (int c = 0; c < 3; c++)
        out[3 * k + c] = vertices[3 * size_t(indices[3 * size_t(t) + k]) + c];
  }
};

// The boxes of every odd column are pushed along +z with 1.2 g while they
// are slower than 2 m/s: above the static friction of both sides, so they
// slide from the start and never stop (kinetic friction brakes them at 0.5 g
// in between); they keep their distance and pass the resting columns at 2 m.
constexpr float G = 9.81f, PUSH = 1.2f * G, SLIDE_SPEED = 2;
bool Slides(int box) { return box % 2 == 1; }
bool Slower(float vx, float vz) { return vx * vx + vz * vz < SLIDE_SPEED * SLIDE_SPEED; }
// Horizontal speed above which a box counts as sliding at the end of a run.
bool Moving(float vx, float vz) { return vx * vx + vz * vz > 0.5f * 0.5f; }

void Weight(NewtonBody *body, float, int) {
  float m, ix, iy, iz, v[3];
  NewtonBodyGetMassMatrix(body, &m, &ix, &iy, &iz);
  NewtonBodyGetVelocity(body, v);
  bool push = NewtonBodyGetUserData(body) && Slower(v[0], v[2]);
  const float f[3] = {0, -G * m, push ? PUSH * m : 0};
  NewtonBodyAddForce(body, f);
}

// 50 boxes in a grid over the middle of the field: 10 columns along z, 3 m
// apart, of 5 boxes each.
template <typename F> void EachBox(F make) {
  for (int i = 0; i < 50; i++) make(i, float(i % 10) * 3 - 15, 0.8f, float(i / 10) * 3 - 7);
}

struct LayerScene {
  NewtonWorld *world = NewtonCreate();
  std::vector<NewtonBody *> boxes;
  explicit LayerScene(const Field &field) {
    NewtonSetSolverModel(world, 1);
    NewtonCollision *tree = NewtonCreateTreeCollision(world, 0);
    NewtonTreeCollisionBeginBuild(tree);
    float tri[9];
    for (int t = 0; t < field.Triangles(); t++) {
      field.Triangle(t, tri);
      NewtonTreeCollisionAddFace(tree, 3, tri, 12, t & 7);
    }
    NewtonTreeCollisionEndBuild(tree, 1);
    NewtonCreateBody(world, tree, nullptr);
    NewtonReleaseCollision(world, tree);
    EachBox([&](int i, float x, float y, float z) {
      NewtonCollision *box = NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
      NewtonBody *b = NewtonCreateBody(world, box, m);
      NewtonReleaseCollision(world, box);
      NewtonBodySetMassMatrix(b, 10, 10 / 6.f, 10 / 6.f, 10 / 6.f);
      NewtonBodySetAutoSleep(b, 0);
      NewtonBodySetForceAndTorqueCallback(b, Weight);
      NewtonBodySetUserData(b, Slides(i) ? b : nullptr);
      boxes.push_back(b);
    });
    for (int i = 0; i < 500; i++) NewtonUpdate(world, DT);
  }
  ~LayerScene() { NewtonDestroy(world); }
  void Step() { NewtonUpdate(world, DT); }
  int Sliding() const {
    int n = 0;
    for (NewtonBody *b : boxes) {
      float v[3];
      NewtonBodyGetVelocity(b, v);
      n += Moving(v[0], v[2]);
    }
    return n;
  }
};

// Bullet's own allocator while a plain Bullet scene lives (or, for
// comparison, the layer's huge pages); both release with free.
struct BulletAllocator {
  explicit BulletAllocator(bool hugePages) {
    if (!hugePages) btAlignedAllocSetCustom(nullptr, nullptr);
  }
  ~BulletAllocator() {
    btAlignedAllocSetCustom([](size_t size) { return HugePagesAlloc(size); }, free);
  }
};

// The same scene as a plain Bullet program would set it up, with the
// solver settings and the kinetic friction the layer uses (Bullet has one
// friction value; its pair's is the product of the bodies').
struct BulletScene {
  BulletAllocator allocator;
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
  std::vector<float> vertices;
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> mesh;
  std::unique_ptr<btBvhTriangleMeshShape> tree;
  btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
  std::vector<std::unique_ptr<btRigidBody>> bodies; // the ground, then the boxes

  BulletScene(const Field &field, bool hugePages)
      : allocator(hugePages), vertices(field.vertices), indices(field.indices) {
    world.setGravity(btVector3(0, -G, 0));
    world.getSolverInfo().m_numIterations = 10;
    world.getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
    world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
    mesh = std::make_unique<btTriangleIndexVertexArray>(
        field.Triangles(), indices.data(), 12, int(vertices.size() / 3), vertices.data(), 12);
    tree = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    bodies.push_back(std::make_unique<btRigidBody>(0, nullptr, tree.get()));
    bodies.back()->setFriction(0.5f);
    world.addRigidBody(bodies.back().get());
    box.setMargin(0.01f);
    box.initializePolyhedralFeatures();
    EachBox([&](int, float x, float y, float z) {
      btRigidBody::btRigidBodyConstructionInfo info(10, nullptr, &box,
                                                    btVector3(10 / 6.f, 10 / 6.f, 10 / 6.f));
      info.m_startWorldTransform.setOrigin(btVector3(x, y, z));
      info.m_friction = 1;
      bodies.push_back(std::make_unique<btRigidBody>(info));
      bodies.back()->setActivationState(DISABLE_DEACTIVATION);
      world.addRigidBody(bodies.back().get());
    });
    for (int i = 0; i < 500; i++) Step();
  }
  ~BulletScene() {
    for (auto &b : bodies) world.removeRigidBody(b.get());
  }
  void Step() {
    for (size_t i = 1; i < bodies.size(); i++) {
      const btVector3 &v = bodies[i]->getLinearVelocity();
      if (Slides(int(i) - 1) && Slower(v.x(), v.z()))
        bodies[i]->applyCentralForce(btVector3(0, 0, PUSH * 10));
    }
    world.stepSimulation(DT, 0, DT);
  }
  int Sliding() const {
    int n = 0;
    for (size_t i = 1; i < bodies.size(); i++) {
      const btVector3 &v = bodies[i]->getLinearVelocity();
      n += Moving(v.x(), v.z());
    }
    return n;
  }
};

const Field &BoxField() {
  static Field field(317); // 200,978 triangles
  return field;
}

// "sliding": boxes moving faster than 0.5 m/s across the ground at the end.
void BM_Step50Boxes_Layer(benchmark::State &state) {
  LayerScene scene(BoxField());
  for (auto _ : state) scene.Step();
  state.counters["triangles"] = BoxField().Triangles();
  state.counters["sliding"] = scene.Sliding();
}
BENCHMARK(BM_Step50Boxes_Layer)->Unit(benchmark::kMicrosecond);

void BM_Step50Boxes_Bullet(benchmark::State &state) {
  BulletScene scene(BoxField(), state.range(0) != 0);
  for (auto _ : state) scene.Step();
  state.counters["sliding"] = scene.Sliding();
}
// Arg 1: with the layer's huge-page allocator, which a plain Bullet program
// does not have.
BENCHMARK(BM_Step50Boxes_Bullet)
    ->ArgName("hugePages")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

// One million triangles, built from faces or read from the cache file.
struct BigTree {
  Field field{708}; // 1,002,528 triangles
  std::string path = "/tmp/physics_bench_" + std::to_string(getpid()) + ".bin";
  PNewtonWorld world{2};
  BigTree() {
    qmsg_set_output([](const char *) {});
  }
  ~BigTree() { unlink(path.c_str()); }
  void Build(PNewtonGeom &geom) {
    geom.CreateTree();
    geom.BeginTreeBuild();
    float tri[9];
    for (int t = 0; t < field.Triangles(); t++) {
      field.Triangle(t, tri);
      geom.AddFace(3, tri, 12, t & 7);
    }
    geom.EndTreeBuild(true);
  }
};

BigTree &Big() {
  static BigTree big;
  return big;
}

void BM_TreeBuild1M(benchmark::State &state) {
  for (auto _ : state) {
    PNewtonGeom geom(&Big().world);
    Big().Build(geom);
    state.PauseTiming();
    if (!geom.SaveTree(Big().path.c_str())) state.SkipWithError("save failed");
    state.ResumeTiming();
  }
  state.counters["triangles"] = Big().field.Triangles();
}
BENCHMARK(BM_TreeBuild1M)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_TreeCacheLoad1M(benchmark::State &state) {
  if (access(Big().path.c_str(), R_OK) != 0) {
    PNewtonGeom geom(&Big().world);
    Big().Build(geom);
    geom.SaveTree(Big().path.c_str());
  }
  for (auto _ : state) {
    PNewtonGeom geom(&Big().world);
    if (!geom.LoadTree(Big().path.c_str())) state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_TreeCacheLoad1M)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
