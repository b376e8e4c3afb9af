// Picking on generated meshes: the nearest hit, the first node on a tie,
// hidden nodes, a ray starting inside a node's sphere, a triangle behind the
// eye, snapping to a corner and the cross-section through it.
#include "editortest.h"

#include "editorpick.h"

#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One triangle a quad half, facing up: corners (x, y, z) of each.
struct Tri {
  DVector3 a, b, c;
};

// A model of the given triangles, one geometry part.
std::unique_ptr<DGeode> Mesh(const std::vector<Tri> &tris) {
  // Corners are not shared between triangles: each gets its own vertex and the next index, so a
  // Square becomes 6 vertices with indices 0 to 5, and indices 0 to 2 are its first triangle.
  auto model = std::make_unique<DGeode>("mesh");
  DGeob *g = new DGeob(model.get());
  for (const Tri &t : tris)
    for (const DVector3 &p : {t.a, t.b, t.c}) {
      // Taken before the insert below, while size / 3 is still the number of this corner;
      // afterwards it would be one too high.
      g->indices.push_back(uint16_t(g->positions.size() / 3));
      g->positions.insert(g->positions.end(), {p.x, p.y, p.z});
    }
  g->vertices = int(g->positions.size() / 3);
  model->AddGeob(g);
  return model;
}

// A square at height y, side 2 x half, centred on (cx, cz): two triangles.
std::vector<Tri> Square(float y, float half = 1, float cx = 0, float cz = 0) {
  const DVector3 a(cx - half, y, cz - half), b(cx + half, y, cz - half), c(cx - half, y, cz + half),
      d(cx + half, y, cz + half);
  // Both halves wind so that (second - first) x (third - first) points to +y. They share the
  // diagonal b-c, where x + z = cx + cz: a point with a smaller sum lies in the first triangle,
  // one with a larger sum in the second.
  return {{a, c, b}, {b, c, d}};
}

// The editor is started once for the suite, but gtest builds a new fixture for each test, so every
// test begins with an empty track_ and its first Add returns node 0.
class PickOnMeshes : public etest::EditorSuite {
protected:
  static void SetUpTestSuite() { StartEditor(""); }
  static void TearDownTestSuite() { StopEditor(); }

  int Add(const std::vector<Tri> &tris, int flags = 0) {
    models_.push_back(Mesh(tris));
    RTrackNode node;
    // A plain pointer into models_. It stays valid when the vector grows, because only the
    // unique_ptrs move and not the models.
    node.model = models_.back().get();
    node.flags = flags;
    EXPECT_TRUE(track_.AddNodes(node));
    return track_.GetNodeCount() - 1;
  }
  // The direction has length 1, so a hit's t is the height fallen: from y 10 to a square at y 2 it
  // is 8.
  EditorPickHit Down(float x, float y, float z, bool snap = false) {
    return PickRay(&track_, DVector3(x, y, z), DVector3(0, -1, 0), snap);
  }

  // Members are destroyed in reverse order, so this must stay declared before track_.
  std::vector<std::unique_ptr<DGeode>> models_; // outlive the track's nodes
  RTrackVRML track_;
};

TEST_F(PickOnMeshes, TheNearestHitWinsAndTheFirstNodeOnATie) {
  const int low = Add(Square(0, 5));
  const int high = Add(Square(2));
  const int twin = Add(Square(2));
  EditorPickHit hit = Down(0.5f, 10, 0.25f);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.node, high) << "the higher square, tested before its twin";
  EXPECT_NE(hit.node, twin);
  EXPECT_FLOAT_EQ(hit.t, 8);
  EXPECT_EQ(hit.point, DVector3(0.5f, 2, 0.25f));
  // (3, 3) is outside the small squares' reach of 1 but inside the large one's 5.
  hit = Down(3, 10, 3);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.node, low) << "beside the small squares only the large one lies";
  EXPECT_FALSE(Down(9, 10, 0).hit) << "past every square";
  EXPECT_FALSE(PickRay(&track_, DVector3(0, 10, 0), DVector3(0, 1, 0), false).hit)
      << "looking away";
}

TEST_F(PickOnMeshes, HiddenNodesAreNeverPicked) {
  const int low = Add(Square(0));
  // Flag value 1 hides the node. Visible, this square would win with t 8 against the lower one's
  // 10.
  Add(Square(2), 1);
  const EditorPickHit hit = Down(0.5f, 10, 0.5f);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.node, low);
  EXPECT_FLOAT_EQ(hit.point.y, 0);
}

TEST_F(PickOnMeshes, ARayStartingInsideTheSphereStillTestsTheTriangles) {
  Add(Square(0, 50));
  DVector3 entry;
  const RTrackNode *node = track_.GetNode(0);
  // From a start inside, the point returned is on the far side of the sphere, below the floor at y
  // 0, so it says nothing about how near the triangles are.
  ASSERT_TRUE(RaySphere(DVector3(0, 1, 0), DVector3(0, -1, 0), node->centre, node->radius, &entry));
  EXPECT_NEAR(entry.y, -node->radius, 1e-3) << "where it leaves the sphere";
  const EditorPickHit hit = Down(10, 1, 10);
  ASSERT_TRUE(hit.hit);
  EXPECT_EQ(hit.point, DVector3(10, 0, 10));
  EXPECT_FALSE(
      RaySphere(DVector3(0, 200, 0), DVector3(0, 1, 0), node->centre, node->radius, nullptr))
      << "outside and looking away";
}

TEST_F(PickOnMeshes, ATriangleBehindTheEyeNeverHidesTheOneInFront) {
  // One model: a roof above the eye and the floor below it.
  std::vector<Tri> tris = Square(5);
  // The roof's triangles come first, so tris[0] and tris[1] are the roof and the floor follows.
  for (const Tri &t : Square(0)) tris.push_back(t);
  Add(tris);
  const EditorPickHit hit = Down(0.2f, 3, 0.3f);
  ASSERT_TRUE(hit.hit);
  EXPECT_FLOAT_EQ(hit.point.y, 0);
  EXPECT_FLOAT_EQ(hit.t, 3);
  float t, u, v;
  // At (0.2, 0.3) the sum x + z is above 0, so tris[1] is the roof half over the eye. From y 3 up
  // to 5 against a downward ray gives t = -2; a picker keeping simply the smallest t would prefer
  // that to the floor's 3.
  ASSERT_TRUE(RayTriangleIntersect(DVector3(0.2f, 3, 0.3f), DVector3(0, -1, 0), tris[1].a,
                                   tris[1].b, tris[1].c, &t, &u, &v));
  EXPECT_FLOAT_EQ(t, -2) << "the test itself counts the roof behind";
}

TEST_F(PickOnMeshes, SnappingTakesTheNearestCornerAndItsCrossSection) {
  Add(Square(0));
  RSplineLine line;
  line.cp0 = DVector3(-1, 0, 1);
  line.cp1 = DVector3(5, 0, 5);
  track_.GetSplineRep()->AddLine(line);
  line.cp0 = DVector3(7, 0, 7);
  line.cp1 = DVector3(1, 0, 1);
  track_.GetSplineRep()->AddLine(line);
  line.cp0 = DVector3(1, 0, 1); // a later one with the same corner
  track_.GetSplineRep()->AddLine(line);
  struct Case {
    float x, z;
    DVector3 corner;
    // Index of the first spline line with an end on the corner, either cp0 or cp1; -1 when no line
    // touches it.
    int crossSection;
  } cases[] = {
      {0.9f, 0.8f, DVector3(1, 0, 1), 1},
      {-0.7f, 0.6f, DVector3(-1, 0, 1), 0},
      {0.8f, -0.9f, DVector3(1, 0, -1), -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + " " + std::to_string(c.z));
    EditorPickHit hit = Down(c.x, 4, c.z, true);
    ASSERT_TRUE(hit.hit);
    EXPECT_EQ(hit.point, c.corner);
    EXPECT_EQ(hit.crossSection, c.crossSection);
    hit = Down(c.x, 4, c.z, false);
    EXPECT_EQ(hit.point, DVector3(c.x, 0, c.z)) << "without snapping";
    EXPECT_EQ(hit.crossSection, -1);
  }
}

TEST_F(PickOnMeshes, IndicesPastTheVerticesAreSkipped) {
  std::unique_ptr<DGeode> model = Mesh(Square(0));
  DGeob *g = model->GetGeob(0);
  // Fits the 16-bit index but lies far past the mesh's 6 vertices. The second triangle uses
  // indices 3 to 5 and must still be hit.
  g->indices[0] = 60000; // the first triangle damaged
  DVector3 hit;
  float t = 0;
  EXPECT_FALSE(PickModel(DVector3(0, -1, 0), &hit, DVector3(-0.5f, 1, -0.5f), model.get(), &t))
      << "the damaged triangle";
  EXPECT_TRUE(PickModel(DVector3(0, -1, 0), &hit, DVector3(0.5f, 1, 0.5f), model.get(), &t));
}

} // namespace
