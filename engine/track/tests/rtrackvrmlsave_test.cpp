// geometry.ini written back from the nodes (detail levels, taken names,
// what the editor does not own kept, the backup), and the template shader
// file of the track's materials.
#include "engine/track/rtrackvrml.h"
#include "engine/testing/tracktest.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/qfile.h"

#include <filesystem>

namespace {

using ttest::Problems;

class GeometrySaveTest : public ttest::TrackTest {};

TEST_F(GeometrySaveTest, DetailLevelsAndTakenNamesAndTheBackupGoes) {
  WriteTrack("t", "");
  WriteTrackFile("t", "geometry.ini",
                 "objects\n{\n  lod0_z=100\n  old\n  {\n    file=old.dof\n    motion=spin\n  }\n}\n"
                 "shadows\n{\n  old\n  {\n    file=old_shadow.dof\n  }\n}\n");
  RTrackVRML track;
  track.SetName("t");
  ASSERT_TRUE(track.RTrack::Load()); // the tables alone: the models are the test's
  struct Node {
    const char *name, *file;
    int flags;
  } nodes[] = {{"tree", "tree.dof", 6},       {"tree_lod1", "tree_lod1.dof", 6},
               {"tree_lod2.dof", "x.dof", 6}, {"wall", "wall.dof", 2},
               {"wall", "wall2.dof", 4},      {"wall", "wall3.dof", 0x102},
               {"pit_lodge", "pit.dof", 6}};
  for (const Node &n : nodes) {
    RTrackNode node;
    node.name = n.name;
    node.file = n.file;
    node.flags = n.flags;
    ASSERT_TRUE(track.AddNodes(node));
  }
  ASSERT_TRUE(track.Save());
  EXPECT_FALSE(std::filesystem::exists(TrackDir("t") + "/geometry_backupold.ini"));
  QInfo saved((TrackDir("t") + "/geometry.ini").c_str());
  struct Key {
    const char *path, *value;
  } keys[] = {
      {"objects.tree.file", "tree.dof"}, {"objects.tree.flags", "6"},
      {"objects.tree.lod0_z", "250"},    {"objects.tree.lod1_z", "500"},
      {"objects.tree.lod2_z", "750"},    {"objects.wall.file", "wall.dof"},
      {"objects.wall.flags", "2"},       {"objects.wall0.file", "wall2.dof"},
      {"objects.wall1.flags", "258"},    {"objects.pit_lodge.file", "pit.dof"},
  };
  for (const Key &k : keys) EXPECT_STREQ(saved.GetStringTemp(k.path, "-"), k.value) << k.path;
  for (const char *gone : {"objects.tree_lod1", "objects.tree_lod2"})
    EXPECT_FALSE(saved.PathExists(gone)) << gone;
  // What no node stands for is the file's own and stays: an entry whose
  // model is not loaded, the global detail distance, the shadows.
  const Key kept[] = {{"objects.old.file", "old.dof"},
                      {"objects.old.motion", "spin"},
                      {"objects.lod0_z", "100"},
                      {"shadows.old.file", "old_shadow.dof"}};
  for (const Key &k : kept) EXPECT_STREQ(saved.GetStringTemp(k.path, "-"), k.value) << k.path;
}

// The editor's own keys are a node's file and flags in the entry it came
// from: comments, other keys of an entry and other entries stay as they
// were, a removed node's entry goes, a new node takes a free name.
TEST_F(GeometrySaveTest, KeysTheEditorDoesNotOwnAreKept) {
  WriteTrack("t", "");
  const std::string geometry = "; Made by hand.\n"
                               "objects\n{\n"
                               "  lod0_z=100\n"
                               "  Pit\n  {\n    file=Pit.DOF\n    translate=1 2 3\n  }\n"
                               "  wall\n  {\n    ; the long one\n    file=wall.dof\n    flags=2\n"
                               "    motion=spin\n  }\n"
                               "  gone\n  {\n    file=gone.dof\n  }\n"
                               "  broken\n  {\n    file=missing.dof\n  }\n"
                               "}\n"
                               "shadows\n{\n  wall\n  {\n    file=wall_shadow.dof\n  }\n}\n";
  WriteTrackFile("t", "geometry.ini", geometry);
  RTrackVRML track;
  track.SetName("t");
  ASSERT_TRUE(track.RTrack::Load());
  // As the load makes them: "broken"'s model did not load.
  const struct {
    const char *entry, *file;
    int flags;
  } loaded[] = {{"Pit", "Pit.DOF", 6}, {"wall", "wall.dof", 2}, {"gone", "gone.dof", 6}};
  for (const auto &l : loaded) {
    RTrackNode node;
    node.name = node.entry = l.entry;
    node.file = l.file;
    node.flags = l.flags;
    ASSERT_TRUE(track.AddNodes(node));
  }
  ASSERT_TRUE(track.Save());
  EXPECT_EQ(vtest::ReadFileBytes(TrackDir("t") + "/geometry.ini"), geometry) << "nothing changed";

  track.GetNode(1)->flags = 0x102;
  ASSERT_TRUE(track.RemoveNode(2));
  RTrackNode added;
  added.name = "wall";
  added.file = "Wall2.DOF";
  added.flags = 6;
  ASSERT_TRUE(track.AddNodes(added));
  ASSERT_TRUE(track.Save());
  EXPECT_EQ(vtest::ReadFileBytes(TrackDir("t") + "/geometry.ini"),
            "; Made by hand.\n"
            "objects\n{\n"
            "  lod0_z=100\n"
            "  Pit\n  {\n    file=Pit.DOF\n    translate=1 2 3\n  }\n"
            "  wall\n  {\n    ; the long one\n    file=wall.dof\n    flags=258\n"
            "    motion=spin\n  }\n"
            "  broken\n  {\n    file=missing.dof\n  }\n"
            "  wall0\n  {\n    file=Wall2.DOF\n    flags=6\n  }\n"
            "}\n"
            "shadows\n{\n  wall\n  {\n    file=wall_shadow.dof\n  }\n}\n");
  EXPECT_STREQ(track.GetNode(2)->entry.GetCString(), "wall0") << "saved: its entry from now on";
}

// No backup, no save: the copy comes before any file of the track changes.
TEST_F(GeometrySaveTest, AGeometryThatCantBeBackedUpStopsTheSaveBeforeAnythingIsWritten) {
  WriteTrack("t", "");
  const std::string geometry = "objects\n{\n  old\n  {\n    file=old.dof\n  }\n}\n";
  WriteTrackFile("t", "geometry.ini", geometry);
  RTrackVRML track;
  track.SetName("t");
  ASSERT_TRUE(track.RTrack::Load());
  const std::string special = vtest::ReadFileBytes(TrackDir("t") + "/special.ini");
  track.sky[0] = 0.25f; // a change special.ini would carry
  // The backup's name taken by a folder.
  std::filesystem::create_directories(TrackDir("t") + "/geometry_backupold.ini/x");
  Problems problems;
  EXPECT_FALSE(track.Save());
  EXPECT_EQ(vtest::ReadFileBytes(TrackDir("t") + "/special.ini"), special);
  EXPECT_EQ(vtest::ReadFileBytes(TrackDir("t") + "/geometry.ini"), geometry);
  EXPECT_NE(problems.all().find("can't back up"), std::string::npos) << problems.all();
}

class ShaderFileTest : public ttest::OvalGroundTest {};

TEST_F(ShaderFileTest, OneEntryPerMaterialNameAfterTheHeader) {
  // The same model twice: its material names once each. A material with
  // neither texture nor shader gets only a comment, every time.
  RTrackNode second;
  second.flags = RTrackNode::SURFACE;
  second.model = &ground_;
  ASSERT_TRUE(track_.AddNodes(second));
  DShader shader;
  ground_.GetMaterial(0)->SetShader(&shader);
  {
    QFile file("track_template.shd", QFile::WRITE);
    EXPECT_EQ(track_.GenerateShaderFile(&file), 1);
  }
  ground_.GetMaterial(0)->SetShader(nullptr);
  const std::string text = vtest::ReadFileBytes("track_template.shd");
  const std::string header =
      ";\n; Template shader file (generated by RTrackVRML)\n;\n\n;\n; Vertex/fragment "
      "templates\n;\nvf_standard\n{\n  vertex_shader\n  {\n    file=standard_v.cg\n  }\n"
      "  fragment_shader\n  {\n    file=standard_f.cg\n  }\n}\n"
      "vf_standard_transparent\n{\n  vertex_shader\n  {\n    file=standard_v.cg\n  }\n"
      "  fragment_shader\n  {\n    file=standard_transparent_f.cg\n  }\n}\n"
      "\n;\n; Velkor shaders\n;\n";
  ASSERT_EQ(text.substr(0, header.size()), header);
  const std::string rest = text.substr(header.size());
  auto count = [&rest](const std::string &s) {
    int n = 0;
    for (size_t p = rest.find(s); p != std::string::npos; p = rest.find(s, p + 1)) n++;
    return n;
  };
  EXPECT_EQ(count("shader_road~vf_standard\n{"), 1) << rest;
  EXPECT_EQ(count(";shader_grass (has no texture)"), 2) << rest;
}

} // namespace
