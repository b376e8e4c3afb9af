// The projected shadow: a model flattened onto the ground darkens it once,
// overlapping parts included.
#include "kzm/camera/dcamera.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "world/nodes/tests/effecttest.h"
#include "world/nodes/worldprojectedshadownode.h"

#include <gtest/gtest.h>

namespace {

class ProjectedShadowTest : public effecttest::EffectTest {};

// A flat square at height 1 between x0 and x1, z -1 .. 1, both windings.
void AddSquare(DGeob *g, float x0, float x1) {
  int base = g->vertices;
  g->positions.insert(g->positions.end(), {x0, 1, 1, x1, 1, 1, x1, 1, -1, x0, 1, -1});
  for (int i : {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2}) g->indices.push_back(uint16_t(base + i));
  g->vertices += 4;
}

TEST_F(ProjectedShadowTest, OverlapsDarkenOnce) {
  DGeode model("body");
  auto *g = new DGeob(&model);
  AddSquare(g, -1.5f, 0.5f);
  AddSquare(g, -0.5f, 1.5f); // overlaps the first around x = 0
  model.AddGeob(g);

  auto *node = new WorldProjectedShadowNode(scene_.get(), "prjShadow");
  scene_->AddNode(node, nullptr);
  node->alpha = 0.5f;
  node->lightDirection.Set(0.3f, 1, 0); // towards the sun, a little to the side
  DCamera *c = scene_->GetCamera();
  c->from.Set(0, 4, 4);
  c->to.Set(0, 0, 0);
  auto frame = [&] {
    glClearColor(1, 1, 1, 1);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    scene_->Render();
  };
  frame();
  EXPECT_EQ(gltest::ReadPixel(32, 24)[0], 255) << "no model, no shadow";

  node->SetGeode(&model);
  frame();
  int overlap = gltest::ReadPixel(32, 24)[0];
  EXPECT_NEAR(overlap, 128, 3) << "half dark, and only once where the parts overlap";
  int single = 255;
  for (int x = 0; x < 64; x++)
    if (x < 20 || x > 44) single = std::min(single, gltest::ReadPixel(x, 24)[0]);
  EXPECT_NEAR(single, 128, 3) << "one part alone darkens the same";
  EXPECT_EQ(gltest::ReadPixel(32, 46)[0], 255) << "the ground beyond the shadow stays";

  // Alpha 0 still marks the stencil but darkens nothing.
  node->alpha = 0;
  frame();
  EXPECT_EQ(gltest::ReadPixel(32, 24)[0], 255);
  GLint stencil = 0;
  glReadPixels(32, 24, 1, 1, GL_STENCIL_INDEX, GL_INT, &stencil);
  EXPECT_EQ(stencil, 1);
  delete node;
}

} // namespace
