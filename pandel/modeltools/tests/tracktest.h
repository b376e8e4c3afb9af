// The track tools' tests: the headless host (the editor's kind), and tracks
// built of models made here, without a scene, whose nodes the test owns.
#pragma once

#include "cuttest.h"

#include "engine/manager/rmanager.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"

#include <memory>
#include <vector>

namespace mtest {

// Corners of triangles, x y z each.
using Triangles = std::vector<std::vector<float>>;

// A model of one object with one material of that name; corners given
// three floats each, every three corners a triangle.
inline std::unique_ptr<DGeode> MakeModel(const char *material, const Triangles &triangles) {
  auto model = std::make_unique<DGeode>(material);
  auto *m = new DMaterial;
  m->SetName(material);
  model->AddMaterial(m);
  auto *g = new DGeob(model.get());
  for (const auto &t : triangles)
    for (float f : t) g->positions.push_back(f);
  g->SetVertexCount(int(g->positions.size() / 3));
  for (int i = 0; i < g->vertices; i++) g->indices.push_back(uint16_t(i));
  g->bursts = 1;
  g->burstCount[0] = g->vertices;
  g->burstVperP[0] = 3;
  model->AddGeob(g);
  return model;
}

class TrackToolTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = std::make_unique<RTestHost>();
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(host_->Start());
    track_ = std::make_unique<RTrackVRML>();
    track_->SetName("t");
  }
  void TearDown() override {
    track_.reset();
    models_.clear();
    host_.reset();
  }
  void AddNode(std::unique_ptr<DGeode> model, int flags, const char *name = "node") {
    RTrackNode node;
    node.flags = flags;
    node.name = name;
    node.model = model.get();
    ASSERT_TRUE(track_->AddNodes(node));
    models_.push_back(std::move(model));
  }

  std::unique_ptr<RTestHost> host_;
  std::unique_ptr<RTrackVRML> track_;
  std::vector<std::unique_ptr<DGeode>> models_; // after the track, which does not own them
  vtest::MessageCapture messages_;
};

} // namespace mtest
