// The rigid-body layer against plain Bullet: one 1 ms step of 50 boxes
// resting and sliding on a 200,000-triangle tree; and a 1,000,000-triangle
// tree built from faces against the same tree read from its cache file.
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
      for (int c = 0; c < 3; c++) out[3 * k + c] = vertices[3 * size_t(indices[3 * size_t(t) + k]) + c];
  }
};

void Weight(NewtonBody *body, float, int) {
  float m, ix, iy, iz;
  NewtonBodyGetMassMatrix(body, &m, &ix, &iy, &iz);
  const float f[3] = {0.8f * m, -9.81f * m, 0.3f * m}; // a push keeps some of them sliding
  NewtonBodyAddForce(body, f);
}

// 50 boxes in a grid over the middle of the field.
template <typename F> void EachBox(F make) {
  for (int i = 0; i < 50; i++) make(float(i % 10) * 3 - 15, 0.8f, float(i / 10) * 3 - 7);
}

struct LayerScene {
  NewtonWorld *world = NewtonCreate();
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
    EachBox([&](float x, float y, float z) {
      NewtonCollision *box = NewtonCreateBox(world, 1, 1, 1, 0, nullptr);
      const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1};
      NewtonBody *b = NewtonCreateBody(world, box, m);
      NewtonReleaseCollision(world, box);
      NewtonBodySetMassMatrix(b, 10, 10 / 6.f, 10 / 6.f, 10 / 6.f);
      NewtonBodySetAutoSleep(b, 0);
      NewtonBodySetForceAndTorqueCallback(b, Weight);
    });
    for (int i = 0; i < 500; i++) NewtonUpdate(world, DT);
  }
  ~LayerScene() { NewtonDestroy(world); }
  void Step() { NewtonUpdate(world, DT); }
};

// The same scene as a plain Bullet program would set it up, with the
// solver settings the layer uses.
struct BulletScene {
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
  std::vector<std::unique_ptr<btRigidBody>> bodies;

  explicit BulletScene(const Field &field) : vertices(field.vertices), indices(field.indices) {
    world.setGravity(btVector3(0, -9.81f, 0));
    world.getSolverInfo().m_numIterations = 10;
    world.getSolverInfo().m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
    world.getSolverInfo().m_splitImpulsePenetrationThreshold = 0;
    mesh = std::make_unique<btTriangleIndexVertexArray>(field.Triangles(), indices.data(), 12,
                                                         int(vertices.size() / 3), vertices.data(), 12);
    tree = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
    bodies.push_back(std::make_unique<btRigidBody>(0, nullptr, tree.get()));
    world.addRigidBody(bodies.back().get());
    box.setMargin(0.01f);
    box.initializePolyhedralFeatures();
    EachBox([&](float x, float y, float z) {
      btRigidBody::btRigidBodyConstructionInfo info(10, nullptr, &box, btVector3(10 / 6.f, 10 / 6.f, 10 / 6.f));
      info.m_startWorldTransform.setOrigin(btVector3(x, y, z));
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
    for (size_t i = 1; i < bodies.size(); i++) bodies[i]->applyCentralForce(btVector3(8, 0, 3));
    world.stepSimulation(DT, 0, DT);
  }
};

const Field &BoxField() {
  static Field field(317); // 200,978 triangles
  return field;
}

void BM_Step50Boxes_Layer(benchmark::State &state) {
  LayerScene scene(BoxField());
  for (auto _ : state) scene.Step();
  state.counters["triangles"] = BoxField().Triangles();
}
BENCHMARK(BM_Step50Boxes_Layer)->Unit(benchmark::kMicrosecond);

void BM_Step50Boxes_Bullet(benchmark::State &state) {
  BulletScene scene(BoxField());
  for (auto _ : state) scene.Step();
}
BENCHMARK(BM_Step50Boxes_Bullet)->Unit(benchmark::kMicrosecond);

// One million triangles, built from faces or read from the cache file.
struct BigTree {
  Field field{708}; // 1,002,528 triangles
  std::string path = "/tmp/physics_bench_" + std::to_string(getpid()) + ".bin";
  PNewtonWorld world{2};
  BigTree() { qmsg_set_output([](const char *) {}); }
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
