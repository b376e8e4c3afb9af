/*
 * Exercises DWorld's shader loading, group flags, shadow volume list, entry sorting and debug
 * print. Tests that load, sort or print shaders run on the WorldGL fixture, which builds a fresh
 * world after the GL setup and writes shader scripts into a temporary folder. The plain DWorld
 * tests make their own world, or call a free function, and need no GL context. Log output is
 * checked through MessageCapture, which has to exist before the call whose messages it should see.
 */
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/render/dworld.h"
#include "kzm/shader/dshader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Three top-level nodes, of which two are shaders. The general node yields no shader but still
// counts in the progress text, so the first report reads "Shader 2 of 3". The capital in Grass
// lets the test show that lookup names are lower case.
const char *SHD = "general\n"
                  "{\n"
                  "  version=2\n"
                  "}\n"
                  "shader_road\n"
                  "{\n"
                  "  layer0\n"
                  "  {\n"
                  "  }\n"
                  "}\n"
                  "shader_Grass\n"
                  "{\n"
                  "  sort_offset=2\n"
                  "  layer0\n"
                  "  {\n"
                  "  }\n"
                  "}\n";

struct Progress {
  int k, total;
  std::string text;
};

class WorldGL : public kzmtest::GLTest {
protected:
  // A skip or fatal failure in the base SetUp returns only from that function, so it has to be
  // tested here before anything touches the global state or builds a world.
  void SetUp() override {
    kzmtest::GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kzmGetDGlobal()->textureFlags &= ~uint32_t(DGlobal::GPU_SHADERS_ENABLED);
    world_ = std::make_unique<DWorld>();
  }
  // The world goes first, so that whatever its shaders hold is released while the base fixture's
  // GL setup still stands.
  void TearDown() override {
    world_.reset();
    kzmtest::GLTest::TearDown();
  }
  // Creates the folders of rel below the temporary folder and returns the full path. The slash put
  // before rel means rfind finds one even for a bare name such as "t.shd".
  std::string Write(const std::string &rel, const char *text) {
    std::string path = dir_.path() + "/" + rel;
    std::string folder = path.substr(0, path.rfind('/'));
    vtest::RunCommand("mkdir -p '" + folder + "'", nullptr);
    vtest::WriteFileBytes(path, text);
    return path;
  }
  std::unique_ptr<DWorld> world_;
  vtest::TempDir dir_;
};

TEST_F(WorldGL, LoadShadersReportsProgressOfShaderNodes) {
  vtest::MessageCapture msgs;
  std::string path = Write("track/track.shd", SHD);
  std::vector<Progress> seen;
  // Returning true lets the loading go on. The text is copied into a std::string, so the records
  // don't depend on the pointer after the callback returns.
  world_->SetProgressCallback([&](int k, int total, const char *text) {
    seen.push_back({k, total, text});
    return true;
  });
  EXPECT_TRUE(world_->LoadShaders(path.c_str()));
  // This has to be an ASSERT, because the lines below index seen[0] and seen[1].
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].k, 1);
  EXPECT_EQ(seen[0].total, 6);
  EXPECT_EQ(seen[0].text, "Shader 2 of 3 [road]");
  EXPECT_EQ(seen[1].k, 2);
  EXPECT_EQ(seen[1].text, "Shader 3 of 3 [Grass]");
  EXPECT_TRUE(msgs.contains("DWorld:LoadShaders(); shader_road       \r"));
  EXPECT_EQ(world_->GetShaderCount(), 2);
  std::string folder = dir_.path() + "/track/";
  // A shader's full name is "skin0/", the texture folder and the node name without "shader_", all
  // in lower case. The temporary path may hold capitals too, so the whole string is lowered.
  std::string road = "skin0/" + folder + "road", grass = "skin0/" + folder + "grass";
  for (char &c : road) c = char(tolower(c));
  for (char &c : grass) c = char(tolower(c));
  ASSERT_NE(world_->FindShader(road.c_str()), nullptr);
  DShader *g = world_->FindShader(grass.c_str());
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->sortOffset, 2);
  EXPECT_EQ(world_->FindShader("skin0/road"), nullptr);

  // A reload refills the same objects.
  g->sortOffset = 9;
  // The 9 written above must be replaced by the script's 2, while the pointer stays equal to g:
  // code that holds a DShader pointer relies on it surviving a reload.
  EXPECT_TRUE(world_->LoadShaders(path.c_str()));
  EXPECT_EQ(world_->GetShaderCount(), 2);
  EXPECT_EQ(world_->FindShader(grass.c_str()), g);
  EXPECT_EQ(g->sortOffset, 2);
  EXPECT_NE(kzmGetDGlobal()->flags & DGlobal::SHARE_TEXTURES, 0u);
}

TEST_F(WorldGL, ProgressCallbackCanStopTheLoading) {
  std::string path = Write("t.shd", SHD);
  int calls = 0;
  // The first call raises calls to 1, and 1 < 1 is false, so the very first report asks for a
  // stop.
  world_->SetProgressCallback([&](int, int, const char *) { return ++calls < 1; });
  world_->LoadShaders(path.c_str());
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(world_->GetShaderCount(), 1); // the one loaded before the stop stays
}

TEST_F(WorldGL, SkinFolderTakesTexturesFromItsParent) {
  std::string path = Write("cars/lambo/skin2/car.shd", SHD);
  world_->LoadShaders(path.c_str());
  // The script lies in cars/lambo/skin2, yet the expected name has no skin2 part.
  std::string name = "skin0/" + dir_.path() + "/cars/lambo/road";
  for (char &c : name) c = char(tolower(c));
  EXPECT_NE(world_->FindShader(name.c_str()), nullptr);
}

TEST(DWorld, ShaderTextureFolder) {
  struct Case {
    const char *path, *folder;
  };
  // A last folder of "skin" plus a number is dropped, backslashes become slashes, and the result
  // is either empty or ends in a slash.
  const Case cases[] = {
      {"cars/lambo/skin2/car.shd", "cars/lambo/"},
      {"tracks/carlswood/track.shd", "tracks/carlswood/"},
      {"cars\\lambo\\skin1\\car.shd", "cars/lambo/"},
      {"skin1/car.shd", ""},
      {"car.shd", ""},
      {"cars/Skin2/car.shd", "cars/Skin2/"}, // the test is case-sensitive
      {"/abs/skin3/x.shd", "/abs/"},
  };
  for (const Case &c : cases) {
    char out[256];
    kzmShaderTextureFolder(c.path, out, sizeof out);
    EXPECT_STREQ(out, c.folder) << c.path;
  }
}

TEST(DWorld, GroupsAreRangeChecked) {
  vtest::MessageCapture msgs;
  auto w = std::make_unique<DWorld>();
  // 999 is the last valid group, so it must work without any message.
  w->SetGroupHidden(999);
  EXPECT_TRUE(w->IsGroupHidden(999));
  w->ClearGroupHidden(999);
  EXPECT_FALSE(w->IsGroupHidden(999));
  EXPECT_EQ(msgs.count(), 0u);
  for (int g : {-1, 1000, 32767}) {
    w->SetGroupHidden(g); // would write past the table
    EXPECT_FALSE(w->IsGroupHidden(g));
  }
  EXPECT_TRUE(msgs.contains("DWorld:SetGroupHidden(1000) group out of range (0..999)"));
  // Checks the whole table, so a rejected number that landed on some other group would show up as
  // well.
  for (uint32_t f : w->groupFlags) EXPECT_EQ(f, 0u);
}

TEST(DWorld, ShadowVolumeOverflowIsDropped) {
  vtest::MessageCapture msgs;
  auto w = std::make_unique<DWorld>();
  // The <= makes 1001 additions, one more than fits. The pointers are made-up values 16, 32, 48
  // and so on, distinct and not null, and must not be dereferenced.
  for (int i = 0; i <= DWorld::MAX_SHADOW_VOLUME; i++)
    w->AddShadowVolume(reinterpret_cast<DShadowVolume *>(uintptr_t(i + 1) * 16));
  EXPECT_EQ(w->shadowVolumeCount, 1000);
  EXPECT_TRUE(msgs.contains("DWorld:Add(shadowVolume) overflow, max=1000"));
}

TEST_F(WorldGL, SortByShaderOrdersByDrawOrderAndKeepsTies) {
  const int keys[] = {500, 100, 300, 100, 500, 200};
  std::vector<DShader *> made;
  for (int key : keys) {
    auto *s = new DShader;
    s->sortKey = key;
    made.push_back(s);
    auto *e = new DWorldEntry;
    e->shader = s;
    // Marks the shader as owned by its entry, which is what makes Clear delete both.
    e->ownership = DWorldEntry::OWNS_SHADER;
    world_->entries[size_t(world_->entryCount++)] = e;
  }
  world_->SortByShader();
  // Indices into made, by rising key: 100 (1, 3), 200 (5), 300 (2), 500 (0, 4). Equal keys keep
  // the order in which they were added.
  const int order[] = {1, 3, 5, 2, 0, 4};
  for (int i = 0; i < 6; i++)
    EXPECT_EQ(world_->entries[size_t(i)]->shader, made[size_t(order[i])]) << i;
  // Clear deletes the entries with the shaders they own (the sanitizer
  // catches a leak or a double free).
  world_->Clear();
  EXPECT_EQ(world_->entryCount, 0);
  EXPECT_EQ(world_->GetShaderCount(), 0);
}

TEST_F(WorldGL, DbgPrintShadersListsNames) {
  vtest::MessageCapture msgs;
  auto *s = new DShader;
  s->name = "skin0/x";
  world_->AddShader(s);
  world_->DbgPrintShaders();
  EXPECT_TRUE(msgs.contains("DWorld shaders (count=1):\n"));
  EXPECT_TRUE(msgs.contains("shader 0: skin0/x\n"));
  EXPECT_TRUE(msgs.contains("---\n"));
}

} // namespace
