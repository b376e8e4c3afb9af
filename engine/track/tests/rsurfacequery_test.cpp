// The surface query: the ray-triangle test, the spline surface's answer
// (position, normal, u and v, grip, the fall of an elevated road towards
// its edges), the oval's model answer (material and surface), the answer
// when nothing is hit, and the triangles that answer random rays on the
// oval and on a long ring, against a check of every triangle.
#include "engine/car/rsurfaceinfo.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/track/rtrackvrml.h"
#include "engine/testing/tracktest.h"
#include "kzm/math/aabbtree.h"
#include "kzm/model/dmaterial.h"

#include <cmath>
#include <random>

namespace {

using ttest::Problems;
using ttest::SplineText;

TEST(IntersectRayTriangle, HitsOnlyFromTheFront) {
  // Its front faces up.
  const DVector3 a(0, 0, 0), b(0, 0, 1), c(1, 0, 0);
  const DVector3 down(0, -2, 0);
  struct Case {
    const char *what;
    DVector3 origin, direction;
    bool hit;
    float t, u, v;
  } cases[] = {
      {"inside", {0.25f, 1, 0.5f}, down, true, 0.5f, 0.5f, 0.25f},
      {"corner a", {0, 1, 0}, down, true, 0.5f, 0, 0},
      {"corner b", {0, 1, 1}, down, true, 0.5f, 1, 0},
      {"corner c", {1, 1, 0}, down, true, 0.5f, 0, 1},
      {"edge b-c", {0.5f, 1, 0.5f}, down, true, 0.5f, 0.5f, 0.5f},
      {"edge a-b", {0, 1, 0.5f}, down, true, 0.5f, 0.5f, 0},
      {"past edge b-c", {0.6f, 1, 0.6f}, down, false, 0, 0, 0},
      {"past edge a-b", {-0.01f, 1, 0.5f}, down, false, 0, 0, 0},
      {"from behind", {0.25f, -1, 0.25f}, {0, 2, 0}, false, 0, 0, 0},
      {"parallel", {-1, 0, 0.25f}, {2, 0, 0}, false, 0, 0, 0},
      {"behind the origin", {0.25f, -1, 0.5f}, down, true, -0.5f, 0.5f, 0.25f},
  };
  for (const Case &k : cases) {
    float t = 0, u = 0, v = 0;
    ASSERT_EQ(IntersectRayTriangle(k.origin, k.direction, a, b, c, &t, &u, &v), k.hit) << k.what;
    if (!k.hit) continue;
    EXPECT_FLOAT_EQ(t, k.t) << k.what;
    EXPECT_FLOAT_EQ(u, k.u) << k.what;
    EXPECT_FLOAT_EQ(v, k.v) << k.what;
  }
}

// A straight road of four segments along +z, 10 m wide (the left edge at
// x = 5), each line's long grip and elevation given.
class SplineSurfaceTest : public ttest::TrackTest {
protected:
  void Build(float elevation, const float *longGrip) {
    std::vector<std::string> lines;
    for (int k = 0; k < 5; k++) {
      std::string z = std::to_string(10 * k);
      lines.push_back("5 0 " + z + "|-5 0 " + z + "|elevation=" + std::to_string(elevation) +
                      " long_grip=" + std::to_string(longGrip ? longGrip[k] : 1.0f));
    }
    WriteTrack("road", "", SplineText(lines));
    Problems quiet;            // an open road warns that its ends do not meet
    RCTX->applicationKind = 1; // the editor's kind: a road of splines alone is fine
    track_.SetName("road");
    ASSERT_TRUE(track_.RTrack::Load()); // the tables alone: the models are the test's
    track_.CreateAABBTree();
  }
  RSurfaceInfo Query(float x, float z) {
    RSurfaceInfo info;
    info.Reset();
    track_.GetSurfaceInfo(DVector3(x, 1, z), DVector3(0, -2, 0), &info);
    return info;
  }

  ttest::PhysicsWorld world_;
  RTrackVRML track_;
};

TEST_F(SplineSurfaceTest, PositionNormalAcrossAlongAndGrip) {
  const float grip[] = {1, 1, 0.5f, 1, 1};
  Build(0, grip);
  struct Case {
    float x, z;
    int triangle;
    float u, v, longGrip;
  } cases[] = {
      {3, 22, 4, 0.2f, 0.2f, 0.6f},   // first triangle of segment 2
      {-3, 27, 5, 0.8f, 0.7f, 0.85f}, // second triangle: its own u, v mirrored
      {0, 14, 2, 0.5f, 0.4f, 0.8f},
  };
  for (const Case &c : cases) {
    RSurfaceInfo r = Query(c.x, c.z);
    EXPECT_EQ(r.flags, RSurfaceInfo::SPLINE_HIT | RSurfaceInfo::POSITION_SET) << c.z;
    EXPECT_EQ(r.triangleIndex, c.triangle) << c.z;
    EXPECT_NEAR(r.u, c.u, 1e-4) << c.z;
    EXPECT_NEAR(r.v, c.v, 1e-4) << c.z;
    EXPECT_NEAR(r.longGrip, c.longGrip, 1e-4) << c.z;
    EXPECT_NEAR(r.position.x, c.x, 1e-3) << c.z;
    EXPECT_NEAR(r.position.y, 0, 1e-4) << c.z;
    EXPECT_NEAR(r.position.z, c.z, 1e-3) << c.z;
    EXPECT_NEAR(r.normal.y, 1, 1e-5) << c.z;
    EXPECT_NEAR(r.across.x, -10, 1e-3) << c.z;
    EXPECT_GT(r.along.z, 0) << c.z;
    EXPECT_FLOAT_EQ(r.t, 0.5f) << c.z;
    EXPECT_NE(r.splineLeaf, nullptr);
    // No model answered: the surface is the track's type 0, found by nothing.
    EXPECT_EQ(r.surface, track_.GetSurfaceType(0));
    EXPECT_FLOAT_EQ(r.contact, 1);
  }
}

TEST_F(SplineSurfaceTest, WithMeshHitsUAndVComeFromTheTriangleAlone) {
  Build(0, nullptr);
  track_.GetSplineRep()->flags |= RSplineRep::USE_MESH_HITS;
  struct Case {
    float x, z, u, v;
  } cases[] = {{3, 22, 0.2f, 0.2f}, {-3, 27, 0.8f, 0.7f}};
  for (const Case &c : cases) {
    RSurfaceInfo r = Query(c.x, c.z);
    ASSERT_TRUE(r.flags & RSurfaceInfo::SPLINE_HIT) << c.z;
    EXPECT_NEAR(r.u, c.u, 1e-4) << c.z;
    EXPECT_NEAR(r.v, c.v, 1e-4) << c.z;
  }
}

TEST_F(SplineSurfaceTest, ElevationLowersTheEdgesNotTheMiddle) {
  Build(0.2f, nullptr);
  struct Case {
    float x, y;
  } cases[] = {
      {0, 0}, {4.9f, -0.2f * 0.98f * 0.98f}, {-4.9f, -0.2f * 0.98f * 0.98f}, {2.5f, -0.05f}};
  for (const Case &c : cases) {
    RSurfaceInfo r = Query(c.x, 15);
    ASSERT_TRUE(r.flags & RSurfaceInfo::SPLINE_HIT) << c.x;
    EXPECT_NEAR(r.position.y, c.y, 1e-4) << c.x;
  }
}

TEST_F(SplineSurfaceTest, NothingHitGivesTheWrittenAnswer) {
  Build(0, nullptr);
  // Off the road, and a ray too short to reach it; an answer before it
  // must not pass for this one's.
  RSurfaceInfo r = Query(0, 5);
  ASSERT_TRUE(r.flags & RSurfaceInfo::SPLINE_HIT);
  for (DVector3 p : {DVector3(20, 1, 5), DVector3(0, 3, 5)}) {
    track_.GetSurfaceInfo(p, DVector3(0, -2, 0), &r);
    EXPECT_EQ(r.flags, 0);
    EXPECT_EQ(r.position, p + DVector3(0, -2, 0));
    EXPECT_EQ(r.surface, track_.GetSurfaceType(0));
    EXPECT_FLOAT_EQ(r.contact, 1);
  }
}

TEST_F(SplineSurfaceTest, WithoutTheTreeNothingIsHit) {
  Problems quiet; // a new settings file
  QInfo settings("velkor.ini");
  settings.SetString("dbg_car.use_aabb_tree", "0");
  RScopedValue keepSettings(RCTX->info, &settings);
  Build(0, nullptr);
  RSurfaceInfo r = Query(0, 5);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.position, DVector3(0, -1, 5));
}

// The oval's ground with its surface types and tree: road and grass.
class OvalQueryTest : public ttest::OvalGroundTest {
protected:
  void SetUp() override {
    OvalGroundTest::SetUp();
    ASSERT_TRUE(track_.LoadSurfaceTypes());
    track_.CreateAABBTree();
  }
};

TEST_F(OvalQueryTest, TheSplineGivesThePositionTheModelTheSurface) {
  const RSplineLine *line = track_.GetSplineRep()->GetLine(3);
  const DVector3 mid = (line->cp0 + line->cp1) * 0.5f;
  RSurfaceInfo r;
  r.Reset();
  track_.GetSurfaceInfo(mid + DVector3(0, 1, 0), DVector3(0, -2, 0), &r);
  EXPECT_EQ(r.flags, RSurfaceInfo::SPLINE_HIT | RSurfaceInfo::POSITION_SET);
  ASSERT_NE(r.material, nullptr);
  EXPECT_STREQ(r.material->GetName(), "road");
  ASSERT_NE(r.surface, nullptr);
  EXPECT_STREQ(r.surface->name.GetCString(), "road");
  EXPECT_NE(r.modelLeaf, nullptr);
  EXPECT_NE(r.splineLeaf, nullptr);
  EXPECT_NEAR(r.u, 0.5f, 0.01f);
  EXPECT_NEAR(r.position.DistanceTo(mid), 0, 0.01f);
  EXPECT_FLOAT_EQ(r.contact, 10); // the caller's: found a surface

  // 5 m beyond the left edge: grass, and the model's own point and normal.
  DVector3 out = line->cp0 - line->cp1;
  out.Normalize();
  const DVector3 grass = line->cp0 + out * 5;
  track_.GetSurfaceInfo(grass + DVector3(0, 1, 0), DVector3(0, -2, 0), &r);
  EXPECT_EQ(r.flags, RSurfaceInfo::POSITION_SET);
  ASSERT_NE(r.surface, nullptr);
  EXPECT_EQ(r.surface->type, RSurfaceType::GRASS);
  EXPECT_FLOAT_EQ(r.surface->gripFactor, 0.6f);
  EXPECT_NEAR(r.position.DistanceTo(grass), 0, 0.01f);
  EXPECT_GT(r.normal.y, 0.99f);
}

TEST_F(OvalQueryTest, IntersectModelFindsTheGrass) {
  const RSplineLine *line = track_.GetSplineRep()->GetLine(0);
  DVector3 out = line->cp0 - line->cp1;
  out.Normalize();
  const DVector3 grass = line->cp0 + out * 5;
  RSurfaceInfo r;
  r.Reset();
  DVector3 point;
  ASSERT_TRUE(
      track_.IntersectModel(grass + DVector3(0, 1, 0), DVector3(0, -1, 0), &ground_, &r, &point));
  EXPECT_EQ(r.partIndex, 1);
  EXPECT_STREQ(r.material->GetName(), "grass");
  EXPECT_EQ(r.surface->type, RSurfaceType::GRASS);
  EXPECT_NEAR(point.DistanceTo(grass), 0, 0.01f);
  EXPECT_FALSE(
      track_.IntersectModel(grass + DVector3(0, -1, 0), DVector3(0, -1, 0), &ground_, &r, &point));
}

// The triangles that must answer a ray, found without the tree's boxes
// above its leaves: every leaf in walk order (left first) whose own box
// strictly overlaps the ray's box grown by the query's millimetre (a root
// that is a leaf is never tested), the ray tested against each. Spline
// hits count until a model triangle has been hit and model hits until a
// spline triangle has: the last of each counted answers.
struct Answer {
  const AABBPoly *spline = nullptr, *model = nullptr;
  int splineHits = 0, modelHits = 0; // counted: more than one makes the order matter
};

Answer EveryTriangle(const AABBTree &tree, const DVector3 &o, const DVector3 &d) {
  const DVector3 e = o + d;
  const float m = 0.001f;
  const DBox box(DVector3(std::min(o.x, e.x) - m, std::min(o.y, e.y) - m, std::min(o.z, e.z) - m),
                 DVector3(std::max(o.x, e.x) + m, std::max(o.y, e.y) + m, std::max(o.z, e.z) + m));
  Answer a;
  std::vector<const AABBNode *> todo{tree.GetRoot()};
  while (!todo.empty()) {
    const AABBNode *n = todo.back();
    todo.pop_back();
    if (!n->polys) {
      if (n->right) todo.push_back(n->right);
      if (n->left) todo.push_back(n->left);
      continue;
    }
    if (n != tree.GetRoot() && !n->box.Overlaps(box)) continue;
    for (const AABBPoly *p = n->polys; p; p = p->next) {
      float t, u, v;
      if (!IntersectRayTriangle(o, d, *p->v[0], *p->v[1], *p->v[2], &t, &u, &v)) continue;
      const bool model = static_cast<const RSurfacePayload *>(p->userData)->splineTriangle < 0;
      (model ? a.model : a.spline) = p;
      (model ? a.modelHits : a.splineHits)++;
      if (a.model && a.spline) return a;
    }
  }
  return a;
}

// Random rays, half over the tree's box and half over the road, mostly
// down at a slant, some up (from behind: no hit), short and long, each
// query's answer held against the check above. Counts of rays that hit a
// spline triangle and a model one.
struct Tally {
  int spline = 0, model = 0, twoModels = 0;
};

Tally CheckRandomRays(RTrackVRML &track, int rays, unsigned seed) {
  const AABBTree *tree = track.GetSurfaceTree();
  const DBox &all = tree->GetRoot()->box;
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> x(all.min.x - 5, all.max.x + 5),
      z(all.min.z - 5, all.max.z + 5);
  std::uniform_real_distribution<float> above(-0.5f, 3), reach(0.3f, 4), slant(-0.3f, 0.3f),
      unit(0, 1);
  const RSplineRep *rep = track.GetSplineRep();
  std::uniform_int_distribution<int> line(0, rep->GetLineCount() - 1);
  Tally tally;
  for (int i = 0; i < rays; i++) {
    DVector3 o(x(rng), 0, z(rng));
    if (i % 2) {
      const RSplineLine *l = rep->GetLine(line(rng));
      o = l->cp0 + (l->cp1 - l->cp0) * unit(rng);
    }
    o.y += all.max.y + above(rng);
    const float down = unit(rng) < 0.1f ? 1 : -1;
    DVector3 d(slant(rng), down, slant(rng));
    d.SetLength(reach(rng));
    RSurfaceInfo r;
    r.Reset();
    track.GetSurfaceInfo(o, d, &r);
    const Answer want = EveryTriangle(*tree, o, d);
    SCOPED_TRACE(testing::Message()
                 << "ray " << i << " from (" << o.x << ", " << o.y << ", " << o.z << ")");
    EXPECT_EQ(r.splineLeaf, want.spline);
    EXPECT_EQ(r.modelLeaf, want.model);
    EXPECT_EQ(bool(r.flags & RSurfaceInfo::SPLINE_HIT), want.spline != nullptr);
    EXPECT_EQ(bool(r.flags & RSurfaceInfo::POSITION_SET), want.spline || want.model);
    if (want.spline) {
      tally.spline++;
      EXPECT_EQ(r.triangleIndex,
                static_cast<const RSurfacePayload *>(want.spline->userData)->splineTriangle);
    }
    if (want.model) {
      tally.model++;
      tally.twoModels += want.modelHits > 1;
      const DMaterial *material =
          static_cast<const RSurfacePayload *>(want.model->userData)->material;
      EXPECT_EQ(r.material, material);
      EXPECT_EQ(r.surface,
                material && material->surface ? material->surface : track.GetSurfaceType(0));
    }
  }
  return tally;
}

TEST_F(OvalQueryTest, RandomRaysFindTheTrianglesACheckOfEveryTriangleFinds) {
  // A second ground half a metre above the first: a ray meets both, and
  // the order of the walk decides which answers.
  Problems quiet;
  QFile file("data/tracks/oval/ground.dof");
  DGeode upper;
  ASSERT_TRUE(upper.ImportDOF(&file));
  upper.Translate(0, 0.5f, 0);
  RTrackNode node;
  node.flags = RTrackNode::SURFACE;
  node.model = &upper;
  ASSERT_TRUE(track_.AddNodes(node));
  track_.CreateAABBTree();
  const Tally t = CheckRandomRays(track_, 3000, 17);
  // Enough of both kinds answered for the check to mean something.
  EXPECT_GT(t.spline, 500);
  EXPECT_GT(t.model, 1000);
  EXPECT_GT(t.twoModels, 300);
}

// A ring of 4,000 m radius and 10 m width in 20,000 segments that climbs
// 1 m a turn over two turns: the road's triangles are long, thin and at
// every angle, so a ray's box meets many of their boxes, and a ray meets
// both turns, the last spline triangle met answering.
TEST_F(SplineSurfaceTest, RandomRaysOnALongRingFindWhatACheckOfEveryTriangleFinds) {
  Build(0, nullptr);
  RSplineRep *rep = track_.GetSplineRep();
  rep->Free();
  constexpr int LINES = 20001;
  ASSERT_TRUE(rep->Reserve(LINES));
  for (int i = 0; i < LINES; i++) {
    const double turns = 2.0 * i / (LINES - 1), a = 2 * M_PI * turns;
    RSplineLine line;
    line.cp0.Set(float(4000 * std::cos(a)), float(turns), float(4000 * std::sin(a)));
    line.cp1.Set(float(3990 * std::cos(a)), float(turns), float(3990 * std::sin(a)));
    rep->AddLine(line);
  }
  Problems quiet; // its ends do not meet
  rep->Rebuild();
  track_.CreateAABBTree();
  ASSERT_EQ(rep->GetTriangleCount(), 2 * (LINES - 1));
  // Rays near the road: the ring's box is mostly empty.
  const AABBTree *tree = track_.GetSurfaceTree();
  std::mt19937 rng(23);
  std::uniform_real_distribution<double> angle(0, 2 * M_PI), radius(3985, 4005);
  std::uniform_real_distribution<float> slant(-0.2f, 0.2f);
  int hits = 0, layers = 0;
  for (int i = 0; i < 1000; i++) {
    const double a = angle(rng), rad = radius(rng);
    const DVector3 o(float(rad * std::cos(a)), 3, float(rad * std::sin(a)));
    const DVector3 d(slant(rng), -3.5f, slant(rng));
    RSurfaceInfo r;
    r.Reset();
    track_.GetSurfaceInfo(o, d, &r);
    const Answer want = EveryTriangle(*tree, o, d);
    SCOPED_TRACE(testing::Message() << "ray " << i << " at angle " << a << ", radius " << rad);
    EXPECT_EQ(r.splineLeaf, want.spline);
    EXPECT_EQ(r.modelLeaf, nullptr);
    if (!want.spline) continue;
    hits++;
    EXPECT_EQ(r.triangleIndex,
              static_cast<const RSurfacePayload *>(want.spline->userData)->splineTriangle);
    EXPECT_NEAR(DVector3(r.position.x, 0, r.position.z).Length(), 3990 + 10 * (1 - r.u), 0.05f);
    layers += want.splineHits > 1;
  }
  EXPECT_GT(hits, 400); // half the rays start above the road
  EXPECT_GT(layers, 100);
}

} // namespace
