// The wheels' surface query on a track of 100,000 spline triangles (a
// circle of 50,001 lines) against a Bullet ray test on the same triangles,
// one straight-down ray per call at places spread over the road.
#include "engine/car/rsurfaceinfo.h"
#include "engine/core/rcontext.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/gl/dglobal.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vendax/core/log.h"
#include "vendax/core/qrandom.h"

#include <benchmark/benchmark.h>
#include <btBulletCollisionCommon.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

// The last line repeats the first to close the circle, so there are 50,000 gaps between lines,
// each filled by two triangles.
constexpr int LINES = 50001;
constexpr int RAYS = 1024;

void Quiet(const char *) {}

// A private data root with the default colour grade and a track "ring".
struct Ring {
  Ring() {
    qmsg_set_output(&Quiet);
    qwarn_set_output(&Quiet);
    char tmpl[] = "/tmp/velkor-surfacebench-XXXXXX";
    // mkdtemp writes the final name over the X's, so the template must be a writable array and not
    // a string literal.
    root = mkdtemp(tmpl);
    std::filesystem::current_path(root);
    std::filesystem::create_directories("data/images");
    std::filesystem::copy_file(VELKOR_SOURCE_DIR "/data/images/colorgrade_default.tga",
                               "data/images/colorgrade_default.tga");
    std::filesystem::create_directories("data/tracks/ring");
    std::ofstream("data/tracks/ring/track.ini") << "track\n{\n  id=ring\n  version=100\n}\n";
    std::ofstream("data/tracks/ring/special.ini")
        << "surfaces\n{\n  road\n  {\n    type=road\n  }\n}\n";
    std::ofstream spline("data/tracks/ring/spline.ini");
    spline << "lines\n{\n  count=" << LINES << "\n}\n";
    for (int i = 0; i < LINES; i++) {
      double a = 2 * M_PI * (i % (LINES - 1)) / (LINES - 1);
      char text[200];
      snprintf(text, sizeof text, "line%d\n{\n  cp0=%f 0 %f\n  cp1=%f 0 %f\n}\n", i,
               4000 * std::cos(a), 4000 * std::sin(a), 3990 * std::cos(a), 3990 * std::sin(a));
      spline << text;
    }
    // Closing flushes the buffered text; otherwise the load below could read a spline file cut
    // short.
    spline.close();
    kzmGetDGlobal();
    RCTX->newtonWorld = &world;
    RCTX->applicationKind = 1; // splines alone, nothing to collide
    track.SetName("ring");
    // The qualified name runs the base class's version directly, whatever RTrackVRML overrides.
    track.RTrack::Load(); // the tables and spline lines; no models
    track.LoadSurfaceTypes();
    track.CreateAABBTree();
    // A fixed seed, so that every run asks at the same places.
    QRandomSeed(1);
    auto unit = [] { return float(QRandom()) / float(0x7fffffff); };
    for (int i = 0; i < RAYS; i++) {
      DVector3 p, back;
      // The factors keep the rays off the borders: 0.999 stays short of the spline's end, and 0.05
      // to 0.95 across stays inside both road edges.
      track.GetSplinePosition(unit() * track.GetSplineRep()->GetLength() * 0.999f, &p, &back,
                              0.05f + 0.9f * unit());
      // The road lies at y 0, so a ray from 1 above with length 2 crosses it halfway.
      origins.push_back(p + DVector3(0, 1, 0));
    }
  }
  ~Ring() {
    // The working directory is inside the folder to be deleted, so it is left first.
    std::filesystem::current_path("/");
    std::filesystem::remove_all(root);
  }
  std::string root;
  // Declared before the track and so destroyed after it; RCTX points at this object while the
  // track is in use.
  PNewtonWorld world{0};
  RTrackVRML track;
  std::vector<DVector3> origins;
};

// Built once, on first use, and shared, so both queries get the same triangles and origins and the
// set-up stays out of the timed loops.
Ring &Data() {
  static Ring ring;
  return ring;
}

void BM_SurfaceQuery_Track(benchmark::State &state) {
  Ring &ring = Data();
  RSurfaceInfo info;
  info.Reset();
  const DVector3 down(0, -2, 0);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    ring.track.GetSurfaceInfo(ring.origins[i], down, &info);
    hits += info.flags & RSurfaceInfo::SPLINE_HIT;
    i = (i + 1) % RAYS;
  }
  state.counters["triangles"] = ring.track.GetSplineRep()->GetTriangleCount();
  state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_SurfaceQuery_Track);

// The nearest hit's fraction along the ray.
struct NearestHit : btTriangleRaycastCallback {
  NearestHit(const btVector3 &from, const btVector3 &to) : btTriangleRaycastCallback(from, to) {}
  // Bullet takes the returned fraction as the new end of the ray, so triangles farther away are
  // rejected from then on.
  btScalar reportHit(const btVector3 &, btScalar fraction, int, int) override {
    hit = true;
    return fraction;
  }
  bool hit = false;
};

void BM_SurfaceQuery_Bullet(benchmark::State &state) {
  Ring &ring = Data();
  const RSplineRep *rep = ring.track.GetSplineRep();
  const int triangles = rep->GetTriangleCount();
  std::vector<int> indices(size_t(3 * triangles));
  // The triangles come as three vertices each with none shared, so index k is simply vertex k.
  for (size_t k = 0; k < indices.size(); k++) indices[k] = int(k);
  // Both strides are 12 bytes: three ints a triangle and three floats a vertex, which needs the
  // vertices packed as x, y, z. Bullet keeps the pointers without copying, so the indices and the
  // spline's triangles must outlive the shape.
  btTriangleIndexVertexArray mesh(triangles, indices.data(), 12, 3 * triangles,
                                  const_cast<float *>(&rep->GetTriangles()[0].x), 12);
  // The constructor builds the bounding volume tree, here before the timed loop, so only the ray
  // tests are measured. The flag asks for quantized boxes.
  btBvhTriangleMeshShape shape(&mesh, true);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const DVector3 &o = ring.origins[i];
    const btVector3 from(o.x, o.y, o.z), to(o.x, o.y - 2, o.z);
    // A new one for each ray, as the hit flag and the shortened fraction would otherwise carry
    // over to the next.
    NearestHit callback(from, to);
    shape.performRaycast(&callback, from, to);
    hits += callback.hit;
    i = (i + 1) % RAYS;
  }
  state.counters["hit_ratio"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_SurfaceQuery_Bullet);

} // namespace
