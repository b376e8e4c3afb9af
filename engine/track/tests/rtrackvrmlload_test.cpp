// The engine's track loading geometry.ini into the scene through the
// headless host: file names as written (found in any case), the entries refused, the sky and
// camera-relative objects, a cancelled load, and a surface type that fails
// the load after the models.
#include "engine/car/rsurfaceinfo.h"
#include "engine/testing/rtesthost.h"
#include "engine/testing/tracktest.h"
#include "world/nodes/worldgeodenode.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"

#include <filesystem>

namespace {

using ttest::Problems;

class GeometryLoadTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = std::make_unique<RTestHost>();
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(host_->Start()); // the editor's kind: nothing must collide
    std::filesystem::copy("data/tracks/oval", "data/tracks/geo");
    std::filesystem::copy_file("data/tracks/oval/ground.dof", "data/tracks/geo/trees.dof");
  }
  void TearDown() override {
    track_.reset();
    host_.reset();
  }
  // The track "geo" with this geometry.ini, loaded as the manager would.
  bool Load(const std::string &geometry, bool (*progress)(int, int, const char *) = nullptr) {
    host_->WriteFile("data/tracks/geo/geometry.ini", geometry);
    std::filesystem::remove_all("data/tracks/geo/cache");
    track_ = std::make_unique<RTrackVRML>();
    track_->SetName("geo");
    track_->SetScene(RTestHost::GetWorldScene(), "data/renderer/shaders");
    track_->loadProgress = progress;
    return track_->Load();
  }
  std::unique_ptr<RTestHost> host_;
  std::unique_ptr<RTrackVRML> track_;
};

TEST_F(GeometryLoadTest, FileNamesAsWrittenAndTheEntriesRefused) {
  Problems problems;
  ASSERT_TRUE(Load("objects\n{\n"
                   "  a\n  {\n    file= \t Trees.DOF \n  }\n"
                   "  b\n  {\n    file=my trees.dof\n  }\n"
                   "  c\n  {\n    flags=2\n  }\n"
                   "  d\n  {\n    file=missing.dof\n  }\n"
                   "  e\n  {\n    file=missing_prop.dof\n    movable=1\n  }\n"
                   "}\n"));
  ASSERT_EQ(track_->GetNodeCount(), 1) << problems.all();
  // The name as written, for the save; the model on disk found in any case.
  EXPECT_STREQ(track_->GetNode(0)->file.GetCString(), "Trees.DOF");
  EXPECT_STREQ(track_->GetNode(0)->name.GetCString(), "a");
  EXPECT_EQ(track_->GetNode(0)->flags, RTrackNode::COLLIDE | RTrackNode::SURFACE);
  EXPECT_TRUE(
      problems.contains("Geometry.ini objects.b.file (my trees.dof) contains a space, not allowed! "
                        "Object may not be visible."));
  EXPECT_TRUE(problems.contains("RTrack: can't load data/tracks/geo/missing.dof into scene graph"));
  EXPECT_TRUE(
      problems.contains("RTrack: can't load missing_prop.dof into scene graph")); // the movable one
  // The one node's triangles answer the surface queries.
  RSurfaceInfo info;
  info.Reset();
  track_->GetSurfaceInfo(DVector3(0, 1, -92), DVector3(0, -2, 0), &info);
  ASSERT_NE(info.surface, nullptr);
  EXPECT_STREQ(info.surface->name.GetCString(), "grass");
}

// geometry.ini cut short: the models read load, and the track says where
// the file's reading stopped.
TEST_F(GeometryLoadTest, AGeometryReadInPartIsNamed) {
  Problems problems;
  ASSERT_TRUE(Load("objects\n{\n  a\n  {\n    file=trees.dof\n  }\n  b\n  {\n    fi"));
  EXPECT_EQ(track_->GetNodeCount(), 1);
  ASSERT_EQ(track_->GetReadProblems().size(), 1u);
  EXPECT_EQ(track_->GetReadProblems()[0].file, "geometry.ini");
  EXPECT_EQ(track_->GetReadProblems()[0].line, 9);
}

TEST_F(GeometryLoadTest, SkyAndCameraRelativeObjects) {
  ASSERT_TRUE(Load("objects\n{\n"
                   "  sky\n  {\n    file=trees.dof\n    flags=1\n  }\n"
                   "  far\n  {\n    file=trees.dof\n    flags=8\n  }\n"
                   "}\n"));
  ASSERT_EQ(track_->GetNodeCount(), 2);
  const RTrackNode *sky = track_->GetNode(0), *far = track_->GetNode(1);
  EXPECT_FALSE(sky->sceneNode->GetFlags() & WorldNode::HAS_BOUNDS);
  EXPECT_EQ(sky->parentNode, nullptr);
  EXPECT_TRUE(far->sceneNode->GetFlags() & WorldNode::HAS_BOUNDS);
  ASSERT_NE(far->parentNode, nullptr);
  EXPECT_STREQ(far->parentNode->GetName(), "tf_track");
  EXPECT_EQ(far->sceneNode->GetParent(), far->parentNode);
  EXPECT_TRUE(static_cast<WorldTransformationNode *>(far->parentNode)->options &
              WorldTransformationNode::FOLLOW_EYE);
  // The track takes its nodes out of the scene when it goes.
  const std::string name = far->sceneNode->GetName();
  track_.reset();
  EXPECT_EQ(RTestHost::GetWorldScene()->FindNode(name.c_str()), nullptr);
  EXPECT_EQ(RTestHost::GetWorldScene()->FindNode("tf_track"), nullptr);
}

int progressCalls = 0;
bool CancelAtOnce(int, int, const char *) {
  progressCalls++;
  return false;
}

TEST_F(GeometryLoadTest, ACancelKeepsWhatIsLoaded) {
  progressCalls = 0;
  ASSERT_TRUE(
      Load("objects\n{\n  a\n  {\n    file=trees.dof\n  }\n  b\n  {\n    file=trees.dof\n  }\n}\n",
           &CancelAtOnce));
  EXPECT_EQ(track_->GetNodeCount(), 1);
  EXPECT_GE(progressCalls, 1);
}

TEST_F(GeometryLoadTest, AnUnknownSurfaceTypeFailsTheLoadAfterTheModels) {
  {
    QInfo special("data/tracks/geo/special.ini");
    special.SetString("surfaces.grass.type", "lava");
  }
  Problems problems;
  EXPECT_FALSE(Load("objects\n{\n  a\n  {\n    file=trees.dof\n  }\n}\n"));
  EXPECT_EQ(track_->GetNodeCount(), 1);
  EXPECT_TRUE(problems.contains("RTrack:LoadSurfaceTypes(); type 'lava' not recognized"));
  // Through the manager the track is refused.
  EXPECT_FALSE(RTestHost::LoadTrack("geo"));
  EXPECT_EQ(RTestHost::GetTrack(), nullptr);
}

} // namespace
