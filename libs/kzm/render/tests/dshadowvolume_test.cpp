// Stencil shadow volumes: silhouette of a cube, caps, edges in both
// directions, the side-vertex bound across objects, display lists.
#include "kzm/gl/dpipe.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/render/dshadowvolume.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

namespace {

// A unit cube of one object: 8 shared vertices (index x + 2y + 4z), 12
// triangles wound counter-clockwise seen from outside.
DGeob *Cube(DGeode &m) {
  auto *g = new DGeob(&m);
  g->vertices = 8;
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 3; k++) g->positions.push_back(float((i >> k) & 1));
  int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                     {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (auto &q : quads)
    for (int i : {q[0], q[1], q[2], q[0], q[2], q[3]}) g->indices.push_back(uint16_t(i));
  m.AddGeob(g);
  return g;
}

std::set<std::pair<int, int>> Edges(const DShadowVolume &v) {
  std::set<std::pair<int, int>> s;
  for (int i = 0; i < v.GetEdgeCount(); i++) {
    auto &e = v.GetEdge(i);
    s.insert({std::min(e.a, e.b), std::max(e.a, e.b)});
  }
  return s;
}

TEST(ShadowVolume, CubeLitOnThreeFaces) {
  vtest::MessageCapture quiet;
  DGeode m("cube");
  Cube(m);
  DShadowVolume v;
  v.Build(&m, DVector3(1, 1, 1), 10);
  // The lit faces are those at x, y and z = 0; their outline avoids the
  // corners 0 (inside the lit faces) and 7 (inside the dark ones).
  EXPECT_EQ(Edges(v),
            (std::set<std::pair<int, int>>{{1, 3}, {2, 3}, {2, 6}, {4, 6}, {4, 5}, {1, 5}}));
  EXPECT_EQ(v.GetSideVertexCount(), 24);
  EXPECT_EQ(v.GetSideVertexCapacity(), 144);
  EXPECT_EQ(v.GetFrontCapCount(), 18);
  EXPECT_EQ(v.GetBackCapCount(), 18);
  // Each side quad: b, a, then both pushed 10 along the normalised light.
  const float *s = v.GetSideVertices();
  float d = 10 / std::sqrt(3.0f);
  for (int q = 0; q < 6; q++) {
    const float *b = s + 16 * q, *a = b + 4, *a2 = b + 8, *b2 = b + 12;
    for (int k = 0; k < 3; k++) {
      EXPECT_NEAR(a2[k], a[k] + d, 1e-5);
      EXPECT_NEAR(b2[k], b[k] + d, 1e-5);
    }
    EXPECT_EQ(b[3], 1.0f);
    EXPECT_EQ(b2[3], 1.0f);
  }
  // Back cap: the triangle reversed, positions pushed out.
  EXPECT_EQ(v.GetBackCapIndices()[0], 7); // (1, 3, 7) reversed
  EXPECT_EQ(v.GetBackCapIndices()[2], 1);
  EXPECT_NEAR(v.GetBackCapVertices()[0], 1 + d, 1e-5);
  EXPECT_TRUE(quiet.contains("edges generated: 6, max was 36"));
}

TEST(ShadowVolume, EdgesFoundEitherWayAndRemovedByTheLast) {
  vtest::MessageCapture quiet;
  DGeode m("cube");
  Cube(m);
  DShadowVolume v;
  v.Build(&m, DVector3(0, 0, 0), 1); // every face counts as lit: no silhouette
  EXPECT_EQ(v.GetEdgeCount(), 0);
  EXPECT_EQ(v.GetFrontCapCount(), 36);
  float p[3] = {0, 0, 0};
  v.AddEdge(7, 3, p, p);
  v.AddEdge(1, 2, p, p);
  v.AddEdge(4, 5, p, p);
  EXPECT_EQ(v.FindEdge(3, 7), 0);
  EXPECT_EQ(v.FindEdge(7, 3), 0);
  EXPECT_EQ(v.FindEdge(3, 4), -1);
  v.RemoveEdge(0);
  EXPECT_EQ(v.FindEdge(4, 5), 0);
  EXPECT_EQ(v.GetEdgeCount(), 2);
}

TEST(ShadowVolume, EdgeTableFullWarns) {
  vtest::MessageCapture messages;
  DGeode m("one");
  auto *g = new DGeob(&m);
  g->vertices = 3;
  g->positions.assign({0, 0, 0, 1, 0, 0, 0, 1, 0});
  g->indices.assign({0, 1, 2});
  m.AddGeob(g);
  DShadowVolume v;
  v.Build(&m, DVector3(0, 0, -1), 1);
  float p[3] = {};
  v.AddEdge(8, 9, p, p);
  EXPECT_TRUE(messages.contains("DShadowVolume:AddEdge(8,9); exceed max. #edges (3)"));
}

// Open edges of one object are not carried into the next: each object's
// outline alone, and the side quads stay within 12 vertices a triangle.
TEST(ShadowVolume, SideVerticesStayWithinTheirArray) {
  vtest::MessageCapture quiet;
  DGeode m("two");
  for (int o = 0; o < 2; o++) {
    auto *g = new DGeob(&m);
    g->vertices = 3;
    g->positions.assign({0, 0, float(o), 1, 0, float(o), 0, 1, float(o)});
    g->indices.assign({0, 1, 2});
    m.AddGeob(g);
  }
  DShadowVolume v;
  v.Build(&m, DVector3(0, 0, -1), 5); // faces +z, light along -z: lit
  EXPECT_EQ(v.GetSideVertexCount(), 24);
  EXPECT_EQ(v.GetSideVertexCapacity(), 24);
  v.BuildAllEdges(&m, DVector3(0, 0, -1));
  EXPECT_EQ(v.GetSideVertexCount(), 24);
  EXPECT_NEAR(v.GetSideVertices()[10], -35, 1e-5); // third vertex of the first quad, z + 35 * -1
}

class ShadowVolumeGL : public kzmtest::GLTest {};

TEST_F(ShadowVolumeGL, PaintsThroughDisplayListsMadeOnce) {
  vtest::MessageCapture quiet;
  DGeode m("cube");
  Cube(m);
  DShadowVolume v;
  v.Build(&m, DVector3(1, 1, 1), 10);
  DPipe pipe;
  GLint before = 0;
  glGetIntegerv(GL_LIST_INDEX, &before);
  v.Paint(&pipe);
  v.PaintCaps(&pipe);
  v.Paint(&pipe);
  GLuint next = glGenLists(1);
  EXPECT_EQ(next, 3u); // lists 1 and 2 were taken once each
  glDeleteLists(next, 1);
  v.PaintSolid(&pipe);
  v.PaintWire(&pipe);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
