// The surface query: the ray-triangle test, the spline surface's answer
// (position, normal, u and v, grip, the fall of an elevated road towards
// its edges), the oval's model answer (material and surface), and the
// answer when nothing is hit.
#include "engine/car/rsurfaceinfo.h"
#include "engine/track/rtrackvrml.h"
#include "engine/track/tests/tracktest.h"
#include "kzm/model/dmaterial.h"

#include <cmath>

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
    Problems quiet; // an open road warns that its ends do not meet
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
  } cases[] = {{0, 0}, {4.9f, -0.2f * 0.98f * 0.98f}, {-4.9f, -0.2f * 0.98f * 0.98f}, {2.5f, -0.05f}};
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
  RCTX->info = &settings;
  Build(0, nullptr);
  RSurfaceInfo r = Query(0, 5);
  EXPECT_EQ(r.flags, 0);
  EXPECT_EQ(r.position, DVector3(0, -1, 5));
  RCTX->info = nullptr;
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

} // namespace
