// The collision tree of the oval's ground: built and cached on the first
// load, read from the cache on the next, built again over a damaged cache;
// the reverse faces of a two-sided shader; the world sized around the
// track; and a track with nothing to collide.
#include "engine/track/rtrackvrml.h"
#include "engine/testing/tracktest.h"
#include "kzm/math/aabbtree.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dmaterial.h"
#include "platform/newton/newton.h"
#include "vaska/rigid/pnewtonbody.h"

#include <filesystem>

namespace {

using ttest::Problems;

class CollisionTest : public ttest::OvalGroundTest {
protected:
  const char *CACHE_ = "data/tracks/oval/cache/trackcollision.bin";

  int Triangles() const {
    int n = 0;
    for (int g = 0; g < ground_.GetGeobCount(); g++) n += ground_.GetGeob(g)->GetIndexCount() / 3;
    return n;
  }
  int Faces(const RTrackVRML &t) const {
    return NewtonTreeCollisionGetFaceCount(NewtonBodyGetCollision(t.GetTrackBody()->GetBody()));
  }
  // A second track on the same ground model, as a later load would be.
  std::unique_ptr<RTrackVRML> LoadAgain() {
    auto t = std::make_unique<RTrackVRML>();
    t->SetName("oval");
    EXPECT_TRUE(t->RTrack::Load());
    RTrackNode node;
    node.flags = RTrackNode::SURFACE;
    node.model = &ground_;
    EXPECT_TRUE(t->AddNodes(node));
    return t;
  }
};

TEST_F(CollisionTest, TheFirstLoadCachesTheTreeTheNextReadsItADamagedOneIsRebuilt) {
  ASSERT_FALSE(std::filesystem::exists(CACHE_));
  {
    Problems problems;
    track_.CreateAABBTree();
    EXPECT_TRUE(problems.noted("NT: begin tree build"));
    EXPECT_TRUE(problems.noted("NT: save tree"));
    EXPECT_EQ(problems.count(), 0u) << problems.all();
  }
  ASSERT_TRUE(std::filesystem::exists(CACHE_));
  EXPECT_EQ(Faces(track_), Triangles());
  {
    Problems problems;
    auto again = LoadAgain();
    again->CreateAABBTree();
    EXPECT_TRUE(problems.noted("NT: Track collision tree loaded from file "
                               "'data/tracks/oval/cache/trackcollision.bin'."));
    EXPECT_FALSE(problems.noted("NT: begin tree build"));
    EXPECT_EQ(Faces(*again), Triangles());
  }
  // Cut short: refused, built again, and the cache replaced by a good one.
  std::filesystem::resize_file(CACHE_, std::filesystem::file_size(CACHE_) / 2);
  for (const char *expected :
       {"NT: begin tree build", "NT: Track collision tree loaded from file"}) {
    Problems problems;
    auto again = LoadAgain();
    again->CreateAABBTree();
    EXPECT_TRUE(problems.noted(expected)) << expected;
    EXPECT_EQ(Faces(*again), Triangles());
  }
}

TEST_F(CollisionTest, ATwoSidedShaderAddsAReverseFaceBelowASkyShaderNothing) {
  DShader twoSided, sky;
  twoSided.shaderFlags = 0;
  sky.shaderFlags = DShader::SKY | DShader::CULL_BACK;
  ground_.GetMaterial(0)->SetShader(&twoSided); // the road
  const int road = ground_.GetGeob(0)->GetIndexCount() / 3;
  track_.CreateAABBTree();
  EXPECT_EQ(Faces(track_), Triangles() + road);
  // Straight down onto the road's middle: the surface, and 0.1 m below it
  // the reverse face, met only from below.
  const RSplineLine *line = track_.GetSplineRep()->GetLine(3);
  const DVector3 mid = (line->cp0 + line->cp1) * 0.5f + DVector3(0.5f, 0, 0.3f);
  NewtonCollision *tree = NewtonBodyGetCollision(track_.GetTrackBody()->GetBody());
  float normal[3];
  int attribute;
  const DVector3 above = mid + DVector3(0, 1, 0), below = mid + DVector3(0, -1, 0);
  EXPECT_NEAR(NewtonTreeCollisionRayCast(tree, &above.x, &below.x, normal, &attribute), 0.5f, 1e-4);
  EXPECT_NEAR(NewtonTreeCollisionRayCast(tree, &below.x, &above.x, normal, &attribute), 0.45f,
              1e-4);
  int facingDown = 0;
  NewtonCollisionForEachPolygonDo(
      tree, nullptr,
      [](void *data, int, const float *v, int) {
        const DVector3 a(v[0], v[1], v[2]), b(v[3], v[4], v[5]), c(v[6], v[7], v[8]);
        DVector3 n;
        n.Cross(b - a, c - a);
        if (n.y < 0) ++*static_cast<int *>(data);
      },
      &facingDown);
  EXPECT_EQ(facingDown, road);

  ground_.GetMaterial(0)->SetShader(&sky);
  std::filesystem::remove(CACHE_);
  auto again = LoadAgain();
  again->CreateAABBTree();
  EXPECT_EQ(Faces(*again), Triangles() - road);
  ground_.GetMaterial(0)->SetShader(nullptr);
}

TEST_F(CollisionTest, TheWorldIsSizedAroundTheTrack) {
  track_.CreateAABBTree();
  float lo[3], hi[3];
  NewtonGetWorldSize(RCTX->newtonWorld->GetNewtonWorld(), lo, hi);
  // The flat ground gets 50 m above and below, then everything times 1.5.
  const DBox &box = track_.GetTrackBox();
  EXPECT_FLOAT_EQ(lo[1], -75);
  EXPECT_FLOAT_EQ(hi[1], 75);
  EXPECT_FLOAT_EQ(lo[0], box.min.x * 1.5f);
  EXPECT_FLOAT_EQ(hi[2], box.max.z * 1.5f);
}

TEST_F(CollisionTest, NothingToCollideIsFatalForTheEngineAndSilentInTheEditor) {
  ASSERT_TRUE(track_.RemoveNode(0));
  EXPECT_EXIT(
      track_.CreateAABBTree(), ::testing::ExitedWithCode(1),
      "None of the track's nodes in geometry.ini have the SURFACE flag; nothing to collide");
  RCTX->applicationKind = 1;
  Problems problems;
  track_.CreateAABBTree();
  EXPECT_EQ(problems.count(), 0u) << problems.all();
  EXPECT_EQ(Faces(track_), 0);
}

} // namespace
