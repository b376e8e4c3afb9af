// The open track's model tools in the headless host: DOF files imported by
// a filter into the scene and the node table, the models exported as VRML
// in groups of 30, a packed track left alone, the shader template and the
// cached collision tree.
#include "tracktest.h"

#include "pandel/modeltools/trackmodels.h"

#include "vendax/core/qinfo.h"
#include "world/scene/worldscene.h"

namespace {

using mtest::FilesIn;
using mtest::MakeModel;

class TrackModelsTest : public mtest::TrackToolTest {
protected:
  void SetUp() override {
    TrackToolTest::SetUp();
    if (IsSkipped()) return;
    std::filesystem::create_directories("data/tracks/t");
  }
  // DEF lines of a VRML file: one per exported object.
  static size_t ObjectsIn(const std::string &file) {
    return mtest::LinesWith(vtest::ReadFileBytes(file), " Transform {").size();
  }
};

TEST_F(TrackModelsTest, TheFilterChoosesTheFilesImportedIntoSceneAndNodes) {
  track_->SetScene(host_->GetManager()->worldScene, "data/renderer/shaders");
  for (const char *name : {"tree01.dof", "house.dof", "Tree02.DOF"})
    std::filesystem::copy_file("data/tracks/oval/ground.dof", std::string("data/tracks/t/") + name);
  mtest::RecordingProgress progress;
  EXPECT_EQ(ImportDofs(track_.get(), "", "tree*", &progress), 2);
  ASSERT_EQ(track_->GetNodeCount(), 2);
  // Named in the file's own case: on this system the name finds only it.
  EXPECT_STREQ(track_->GetNode(0)->name.GetCString(), "Tree02");
  EXPECT_STREQ(track_->GetNode(0)->file.GetCString(), "Tree02.DOF");
  EXPECT_STREQ(track_->GetNode(1)->name.GetCString(), "tree01");
  EXPECT_STREQ(track_->GetNode(1)->file.GetCString(), "tree01.dof");
  EXPECT_EQ(track_->GetNode(0)->flags, 0);
  ASSERT_NE(track_->GetNode(0)->sceneNode, nullptr);
  EXPECT_GT(track_->GetNode(0)->model->GetGeobCount(), 0);
  EXPECT_EQ(progress.texts, (std::vector<std::string>{"Tree02.DOF", "tree01.dof"}));

  // Saved, the track names the models so that its next load finds them.
  vtest::WriteFileBytes("data/tracks/t/track.ini",
                        "track\n{\n  name=T\n  id=t\n  version=100\n}\n");
  ASSERT_TRUE(track_->Save());
  {
    QInfo geometry("data/tracks/t/geometry.ini");
    EXPECT_STREQ(geometry.GetStringTemp("objects.tree01.file", "-"), "tree01.dof");
    EXPECT_STREQ(geometry.GetStringTemp("objects.Tree02.file", "-"), "Tree02.DOF");
  }
  EXPECT_TRUE(std::filesystem::exists("data/tracks/t/tree01.dof"));

  EXPECT_FALSE(AddModel(track_.get(), "missing.dof", "data/tracks/t", "data/tracks/t"));
  EXPECT_TRUE(
      messages_.contains("ImportDOFs: can't load data/tracks/t/missing.dof into scene graph"));
  EXPECT_EQ(track_->GetNodeCount(), 2);
}

TEST_F(TrackModelsTest, SixtyOneModelsExportAsGroupsOfThirtyThirtyAndOne) {
  for (int i = 0; i < 61; i++)
    AddNode(MakeModel("m", {{0, 0, 0, 1, 0, 0, 0, 0, 1}}), RTrackNode::COLLIDE,
            ("n" + std::to_string(i)).c_str());
  ASSERT_TRUE(ExportDofToWrl(track_.get(), nullptr));
  EXPECT_EQ(
      FilesIn("data/tracks/t/wrl"),
      (std::set<std::string>{"objects_group_0.wrl", "objects_group_1.wrl", "objects_group_2.wrl"}));
  EXPECT_EQ(ObjectsIn("data/tracks/t/wrl/objects_group_0.wrl"), 30u);
  EXPECT_EQ(ObjectsIn("data/tracks/t/wrl/objects_group_1.wrl"), 30u);
  EXPECT_EQ(ObjectsIn("data/tracks/t/wrl/objects_group_2.wrl"), 1u);
  const std::string last = vtest::ReadFileBytes("data/tracks/t/wrl/objects_group_2.wrl");
  EXPECT_EQ(last.rfind("#VRML V2.0 utf8", 0), 0u);
  EXPECT_NE(last.find("DEF n60_01 Transform"), std::string::npos);
}

TEST_F(TrackModelsTest, APackedTrackIsNotExported) {
  AddNode(MakeModel("m", {{0, 0, 0, 1, 0, 0, 0, 0, 1}}), RTrackNode::COLLIDE);
  vtest::WriteFileBytes("data/tracks/t/track.ar", "packed");
  EXPECT_FALSE(ExportDofToWrl(track_.get(), nullptr));
  EXPECT_FALSE(std::filesystem::exists("data/tracks/t/wrl"));
}

TEST_F(TrackModelsTest, TheShaderTemplateAndTheCollisionCache) {
  auto model = MakeModel("asphalt", {{0, 0, 0, 1, 0, 0, 0, 0, 1}});
  model->GetMaterial(0)->AddGeneratedTexture();
  AddNode(std::move(model), RTrackNode::COLLIDE);
  std::string path;
  ASSERT_TRUE(WriteShaderTemplates(track_.get(), path));
  EXPECT_EQ(path, "data/tracks/t/track_template.shd");
  const std::string text = vtest::ReadFileBytes(path);
  EXPECT_NE(text.find("vf_standard"), std::string::npos);
  EXPECT_NE(text.find("asphalt"), std::string::npos);
  EXPECT_EQ(FilesIn("data/tracks/t"), std::set<std::string>{"track_template.shd"});

  std::filesystem::create_directories("data/tracks/t/cache");
  vtest::WriteFileBytes("data/tracks/t/cache/trackcollision.bin", "tree");
  DeleteCollisionCache(track_.get());
  EXPECT_FALSE(std::filesystem::exists("data/tracks/t/cache/trackcollision.bin"));
  DeleteCollisionCache(track_.get()); // none there: nothing to do
}

} // namespace
