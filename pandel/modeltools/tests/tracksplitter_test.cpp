// The splitter on tracks made of models built here: which cells the
// triangles fall in, the cell size's minimum, the parts of a cell past the
// 16-bit indices, geometry.ini's keys and flags, one material of one name,
// the output folder made or not writable, hostile names, and Cancel.
#include "tracktest.h"

#include "pandel/modeltools/tracksplitter.h"

#include "kzm/dof/dgeodedata.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"

namespace {

using mtest::FilesIn;
using mtest::MakeModel;
using mtest::Triangles;

// A small triangle whose centroid is (x, 0, z).
std::vector<float> Around(float x, float z) {
  // For x = 120 the corners lie at 119, 122 and 119, which add up to 360 and average 120. The
  // lowest corner is 1 below the centroid on both axes, which matters where it sets the grid's
  // origin.
  return {x - 1, 0, z - 1, x + 2, 0, z - 1, x - 1, 0, z + 2};
}

// The splitter writes to the relative folder output, and the helpers read the cells back from
// there.
class TrackSplitterTest : public mtest::TrackToolTest {
protected:
  // Leaves out the other files of the folder, such as geometry.ini, so that tests compare cells
  // alone.
  std::set<std::string> Dofs() const {
    std::set<std::string> dofs;
    for (const std::string &f : FilesIn("output"))
      if (f.size() > 4 && f.substr(f.size() - 4) == ".dof") dofs.insert(f);
    return dofs;
  }
  int IndicesIn(const std::string &path) const {
    QFile f(path.c_str(), QFile::READ);
    DGeodeData model;
    // A file that can't be read, or that doesn't hold exactly one object, gives -1. A matching
    // index count thus also proves that the cell is a single object.
    if (!f.IsOpen() || !model.ImportDOF(&f) || model.GetGeobCount() != 1) return -1;
    return model.GetGeob(0)->GetIndexCount();
  }
};

TEST_F(TrackSplitterTest, TrianglesGoToTheCellsTheirCentroidsFallIn) {
  // A cell ends at the grid's minimum plus its upper edge, less 1. With size 2 and minimum 0 the
  // cells end at 1, 3, 5, 7 and so on: a centroid at x = 5 lies on the end of cell 2 and goes to
  // cell 3, 120 goes to cell 60, and 245 to cell 123. In the last case the minimum is -1, so cells
  // of 300 end at 298, 598, 898 and 1198, and x = 1000 falls in cell 3.
  struct Case {
    float cellSize;
    Triangles triangles;
    std::set<std::string> dofs;
    float cellSizeAfter;
  } cases[] = {
      // 250 m by 10 m in cells of 100: three cells in x, one in z.
      {100,
       {{0, 0, 0, 10, 0, 0, 5, 0, 10}, Around(120, 3), {240, 0, 0, 250, 0, 0, 245, 0, 10}},
       {"road_cell_0_0.dof", "road_cell_1_0.dof", "road_cell_2_0.dof"},
       100},
      // A centroid on a cell's upper bound in x (99 = 100 + 0 - 1) is the next cell's.
      {100,
       {{0, 0, 0, 10, 0, 0, 5, 0, 10}, {98, 0, 0, 99, 0, 3, 100, 0, 6}},
       {"road_cell_0_0.dof", "road_cell_1_0.dof"},
       100},
      // A cell size under 2 is taken as 2.
      {1,
       {{0, 0, 0, 10, 0, 0, 5, 0, 10}, Around(120, 3), {240, 0, 0, 250, 0, 0, 245, 0, 10}},
       {"road_cell_3_2.dof", "road_cell_60_2.dof", "road_cell_123_2.dof"},
       2},
      // Nothing between the cells that hold triangles is written.
      {300,
       {Around(0, 0), Around(1000, 0), Around(0, 700)},
       {"road_cell_0_0.dof", "road_cell_0_2.dof", "road_cell_3_0.dof"},
       300},
  };
  for (const Case &c : cases) {
    // Each case needs a fresh folder, track and model list; cells or nodes left from the case
    // before would add to the set that is compared.
    std::filesystem::remove_all("output");
    track_ = std::make_unique<RTrackVRML>();
    models_.clear();
    AddNode(MakeModel("road", c.triangles), RTrackNode::COLLIDE);
    TrackSplitter splitter(track_.get());
    splitter.cellSize = c.cellSize;
    ASSERT_TRUE(splitter.Split()) << messages_.all();
    EXPECT_EQ(Dofs(), c.dofs) << "cell size " << c.cellSize;
    // The splitter writes the size it really used back to its field, so 1 reads as 2 afterwards.
    EXPECT_EQ(splitter.cellSize, c.cellSizeAfter);
  }
}

TEST_F(TrackSplitterTest, GeometryIniNamesEveryCellWithItsFlags) {
  ASSERT_FALSE(std::filesystem::exists("output"));
  AddNode(MakeModel("road", {Around(0, 0), Around(150, 0)}), RTrackNode::COLLIDE);
  AddNode(MakeModel("road", {Around(10, 10)}), RTrackNode::SURFACE | RTrackNode::RECEIVE_SHADOW);
  AddNode(MakeModel("grass", {Around(50, 50)}), RTrackNode::DECAL);
  TrackSplitter splitter(track_.get());
  splitter.cellSize = 100;
  ASSERT_TRUE(splitter.Split());
  EXPECT_EQ(splitter.GetMaterialCount(), 2) << "the two materials named road are one";
  EXPECT_EQ(Dofs(), (std::set<std::string>{"road_cell_0_0.dof", "road_cell_1_0.dof",
                                           "grass_cell_0_0.dof"}));
  // One triangle from each of the two road models, 3 indices apiece.
  EXPECT_EQ(IndicesIn("output/road_cell_0_0.dof"), 6) << "both models' triangles of the cell";

  QInfo geometry("output/geometry.ini");
  // Flags are gathered per material over its nodes. Cell 1_0 holds a triangle of the first model
  // alone, yet it also carries the second model's flags.
  const int roadFlags = RTrackNode::COLLIDE | RTrackNode::SURFACE | RTrackNode::RECEIVE_SHADOW;
  struct Key {
    const char *path, *value;
  } keys[] = {
      {"objects.roadcell_0_0.file", "road_cell_0_0.dof"},
      {"objects.roadcell_1_0.file", "road_cell_1_0.dof"},
      {"objects.grasscell_0_0.file", "grass_cell_0_0.dof"},
  };
  for (const Key &k : keys) EXPECT_STREQ(geometry.GetStringTemp(k.path, "-"), k.value) << k.path;
  EXPECT_EQ(geometry.GetInt("objects.roadcell_0_0.flags", -1), roadFlags);
  EXPECT_EQ(geometry.GetInt("objects.roadcell_1_0.flags", -1), roadFlags);
  EXPECT_EQ(geometry.GetInt("objects.grasscell_0_0.flags", -1), int(RTrackNode::DECAL));
  // The stub is added to the material of the source model itself, so splitting changes the track's
  // models.
  EXPECT_NE(models_[0]->GetMaterial(0)->GetTexture(0), nullptr)
      << "a material without a texture gets the stub";
}

TEST_F(TrackSplitterTest, ACellPastTheIndexLimitIsWrittenInParts) {
  Triangles many;
  for (int i = 0; i < 22000; i++) {
    // 200 triangles to a row and 110 rows, 0.25 apart, cover less than 50 by 28, so they share one
    // cell of 300.
    const float x = float(i % 200) * 0.25f, z = float(i / 200) * 0.25f;
    many.push_back({x, 0, z, x + 0.1f, 0, z, x, 0.1f, z + 0.1f});
  }
  AddNode(MakeModel("road", many), RTrackNode::COLLIDE);
  TrackSplitter splitter(track_.get());
  splitter.cellSize = 300;
  ASSERT_TRUE(splitter.Split());
  EXPECT_EQ(Dofs(), (std::set<std::string>{"road_cell_0_0.dof", "road_cell_0_0_2.dof"}));
  // 21845 triangles have 65535 indices, the most that fit under the 16-bit limit. The other 155 go
  // to a second part, whose name ends in _2.
  EXPECT_EQ(IndicesIn("output/road_cell_0_0.dof"), 21845 * 3);
  EXPECT_EQ(IndicesIn("output/road_cell_0_0_2.dof"), (22000 - 21845) * 3);
  QInfo geometry("output/geometry.ini");
  EXPECT_STREQ(geometry.GetStringTemp("objects.roadcell_0_0_2.file", "-"), "road_cell_0_0_2.dof");
}

TEST_F(TrackSplitterTest, HostileNamesStayInTheOutputFolder) {
  AddNode(MakeModel("../x", {Around(0, 0)}), RTrackNode::COLLIDE);
  AddNode(MakeModel("a.b c", {Around(0, 0)}), RTrackNode::COLLIDE);
  TrackSplitter splitter(track_.get());
  ASSERT_TRUE(splitter.Split());
  EXPECT_EQ(Dofs(), (std::set<std::string>{"___x_cell_0_0.dof", "a.b c_cell_0_0.dof"}));
  // This is where output/../x_cell_0_0.dof would have landed.
  EXPECT_FALSE(std::filesystem::exists("x_cell_0_0.dof"));
  QInfo geometry("output/geometry.ini");
  EXPECT_STREQ(geometry.GetStringTemp("objects.___xcell_0_0.file", "-"), "___x_cell_0_0.dof");
  // The file name keeps its dot and space, but the key can't: a dot separates the levels of a
  // QInfo path, so both become underscores.
  EXPECT_STREQ(geometry.GetStringTemp("objects.a_b_ccell_0_0.file", "-"), "a.b c_cell_0_0.dof");
}

TEST_F(TrackSplitterTest, AnOutputThatCantBeWrittenIsAFailure) {
  // A plain file of that name keeps the output folder from being made.
  vtest::WriteFileBytes("output", "a file where the folder goes");
  AddNode(MakeModel("road", {Around(0, 0)}), RTrackNode::COLLIDE);
  TrackSplitter splitter(track_.get());
  EXPECT_FALSE(splitter.Split());
  EXPECT_TRUE(
      messages_.contains("TrackSplitter:MakeGeode(); can't write output/road_cell_0_0.dof"));
  EXPECT_EQ(vtest::ReadFileBytes("output"), "a file where the folder goes");
}

TEST_F(TrackSplitterTest, CancelKeepsTheCellsWrittenSoFar) {
  AddNode(MakeModel("road", {Around(0, 0)}), RTrackNode::COLLIDE);
  AddNode(MakeModel("grass", {Around(0, 0)}), RTrackNode::COLLIDE);
  mtest::RecordingProgress cancel(0);
  TrackSplitter splitter(track_.get());
  ASSERT_TRUE(splitter.Split(&cancel));
  EXPECT_EQ(cancel.texts.size(), 1u);
  // The poll comes after a cell is written, so the road cell is there and the grass cell isn't.
  // Split still returns true.
  EXPECT_EQ(Dofs(), std::set<std::string>{"road_cell_0_0.dof"});
  QInfo geometry("output/geometry.ini");
  // geometry.ini is written on Cancel too and names just the cells that exist, so the two stay in
  // step.
  EXPECT_TRUE(geometry.PathExists("objects.roadcell_0_0"));
  EXPECT_FALSE(geometry.PathExists("objects.grasscell_0_0"));
}

TEST_F(TrackSplitterTest, TheShaderFileNamesEachMaterialsTexture) {
  AddNode(MakeModel("road", {Around(0, 0)}), RTrackNode::COLLIDE);
  TrackSplitter splitter(track_.get());
  ASSERT_TRUE(splitter.Split());
  // Split has to come first: it gathers the materials listed here and makes the output folder.
  ASSERT_TRUE(splitter.WriteShaderFile());
  EXPECT_EQ(vtest::ReadFileBytes("output/track.shd"),
            std::string(";\n; Default shader file generated by Pandel Splitter - 1 materials\n;\n"
                        "shader_road\n{\n  layer0\n  {\n    map=?shader?\n  }\n}\n"));
}

} // namespace
