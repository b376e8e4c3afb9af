// The shipped sample tracks through the manager as the simulator loads
// them: the track's shader file, its models in the scene, the trees and the
// track's surface hook.
#include "engine/car/rphysmatmgr.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/core/rcontext.h"
#include "engine/manager/rmanager.h"
#include "engine/testing/rtesthost.h"
#include "engine/testing/tracktest.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "world/nodes/worldgeodenode.h"
#include "world/scene/worldscene.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using ttest::Problems;

// As the simulator starts.
class ManagerTrackTest : public ttest::ShippedHostTest {
protected:
  ManagerTrackTest() { applicationKind_ = 0; }
  void SetUp() override {
    ShippedHostTest::SetUp();
    if (host_) m_ = host_->GetManager();
  }
  RManager *m_ = nullptr;
};

TEST_F(ManagerTrackTest, TheSampleTracksLoadWithoutAProblem) {
  for (const char *name : {"oval", "strip"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(qlog_last_open("QLOG_LAST.txt"));
    Problems problems;
    ASSERT_TRUE(m_->LoadTrack(name, nullptr));
    EXPECT_EQ(problems.count(), 0u) << problems.all();
    EXPECT_FALSE(qlog_last_written());
    qlog_last_close();
    auto *track = dynamic_cast<RTrackVRML *>(m_->GetTrack());
    ASSERT_NE(track, nullptr);
    EXPECT_STREQ(track->GetName(), name);
    EXPECT_NE(m_->sun, nullptr) << "the track's sun, time of day and weather are applied";
    ASSERT_NE(m_->race, nullptr);
    EXPECT_EQ(m_->race->GetRaceStatus()->GetTimeLineCount(), track->GetTimeLineCount())
        << "the race counts the new track's timelines before its next frame";
    ASSERT_EQ(track->GetNodeCount(), 1);
    // The model is in the scene, and its materials have the shader file's shaders.
    RTrackNode *ground = track->GetNode(0);
    ASSERT_NE(ground->sceneNode, nullptr);
    EXPECT_EQ(m_->worldScene->FindNode(ground->sceneNode->GetName()), ground->sceneNode);
    for (int i = 0; i < ground->model->GetMaterialCount(); i++)
      EXPECT_NE(ground->model->GetMaterial(i)->GetShader(), nullptr) << i;
    EXPECT_TRUE(
        std::filesystem::exists(std::string("data/tracks/") + name + "/cache/trackcollision.bin"));
  }
}

TEST_F(ManagerTrackTest, TheWheelsAskTheLoadedTrack) {
  RSurfaceInfo info;
  info.Reset();
  const DVector3 down(0, -2, 0);
  // No track: no answer.
  EXPECT_FALSE(RCTX->QuerySurface(DVector3(0, 1, -80), down, &info));
  ASSERT_TRUE(m_->LoadTrack("oval", nullptr));
  RTrack *oval = m_->GetTrack();
  // The middle of the start straight: the road's spline surface and material.
  ASSERT_TRUE(RCTX->QuerySurface(DVector3(0, 1, -80), down, &info));
  EXPECT_TRUE(info.flags & RSurfaceInfo::SPLINE_HIT);
  EXPECT_NEAR(info.position.y, 0, 0.01);
  EXPECT_NEAR(info.normal.y, 1, 1e-3);
  ASSERT_NE(info.surface, nullptr);
  EXPECT_STREQ(info.surface->name.GetCString(), "road");
  // Out on the grass beside it: the grass surface, no spline.
  info.Reset();
  ASSERT_TRUE(RCTX->QuerySurface(DVector3(0, 1, -92), down, &info));
  EXPECT_FALSE(info.flags & RSurfaceInfo::SPLINE_HIT);
  ASSERT_NE(info.surface, nullptr);
  EXPECT_STREQ(info.surface->name.GetCString(), "grass");

  // The same name again keeps the track; another replaces it.
  EXPECT_TRUE(m_->LoadTrack("oval", nullptr));
  EXPECT_EQ(m_->GetTrack(), oval);
  ASSERT_TRUE(m_->LoadTrack("strip", nullptr));
  EXPECT_STREQ(m_->GetTrack()->GetName(), "strip");
  // A track that fails leaves none, and the wheels no answer.
  Problems problems;
  EXPECT_FALSE(m_->LoadTrack("monza", nullptr));
  EXPECT_EQ(m_->GetTrack(), nullptr);
  EXPECT_FALSE(RCTX->QuerySurface(DVector3(0, 1, -80), down, &info));
}

} // namespace
