// Models added to a world: entries, the shaders made from their materials
// and cached there, removal, culling and listings.
#include "kzm/gl/dtexture.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dmaterial.h"
#include "kzm/render/dculler.h"
#include "kzm/render/dworld.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/qfile.h"
#include "vendax/image/qbitmap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

class WorldModels : public kzmtest::GLTest {
protected:
  void SetUp() override {
    kzmtest::GLTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kzmGetDGlobal()->textureFlags &= ~uint32_t(DGlobal::GPU_SHADERS_ENABLED);
    QBitMap image(32, 2, 2, 0);
    texture_ = dir_.file("road.tga");
    ASSERT_TRUE(image.WriteTGA(texture_.c_str(), QBitMap::TGA_32));
    world_ = std::make_unique<DWorld>();
  }
  void TearDown() override {
    world_.reset();
    models_.clear();
    kzmtest::GLTest::TearDown();
  }
  // A quad (two triangles) from x0 to x0 + 10, y 0..10, on one material.
  static DGeob *Quad(DGeode *model, float x0, int material, bool withBurst = true) {
    auto *g = new DGeob(model);
    g->vertices = 4;
    g->positions.assign({x0, 0, 0, x0 + 10, 0, 0, x0 + 10, 10, 0, x0, 10, 0});
    g->indices.assign({0, 1, 2, 0, 2, 3});
    if (withBurst) {
      g->bursts = 1;
      g->burstStart[0] = 0, g->burstCount[0] = 18, g->burstMtlID[0] = 0, g->burstVperP[0] = 3;
    }
    g->materialIndex = material;
    g->Finish();
    model->AddGeob(g);
    return g;
  }
  // Materials: 't' textured, 'b' bare; one quad per entry of quads on that material.
  DGeode *Model(const char *name, const std::string &materials, const std::vector<int> &quads,
                float x0 = 0) {
    vtest::MessageCapture quiet;
    auto model = std::make_unique<DGeode>(name);
    for (char kind : materials) {
      auto *m = new DMaterial;
      if (kind == 't') m->LoadTexture(texture_.c_str(), model.get());
      model->AddMaterial(m);
    }
    for (size_t i = 0; i < quads.size(); i++) Quad(model.get(), x0 + 12 * float(i), quads[i]);
    DBox box;
    model->GetBoundingBox(box);
    models_.push_back(std::move(model));
    return models_.back().get();
  }
  std::string texture_;
  vtest::TempDir dir_;
  std::unique_ptr<DWorld> world_;
  std::vector<std::unique_ptr<DGeode>> models_;
};

TEST_F(WorldModels, OneShaderPerMaterialOwnedByTheFirstEntry) {
  DGeode *m = Model("two.dof", "t", {0, 0});
  DWorldEntry *last = world_->Add(m);
  ASSERT_EQ(world_->GetEntryCount(), 2);
  DWorldEntry *a = world_->GetEntry(0), *b = world_->GetEntry(1);
  EXPECT_EQ(last, b);
  EXPECT_EQ(m->lod[0], m);
  ASSERT_NE(a->shader, nullptr);
  EXPECT_EQ(a->shader, b->shader);
  EXPECT_TRUE(a->ownership & DWorldEntry::OWNS_SHADER);
  EXPECT_FALSE(b->ownership & DWorldEntry::OWNS_SHADER);
  EXPECT_EQ(m->GetMaterial(0)->GetShader(), a->shader);
  EXPECT_STREQ(a->shader->name.GetCString(), "road.tga");
  EXPECT_EQ(a->shader->layers[0].texture, m->GetMaterial(0)->GetTexture(0));
  EXPECT_EQ(world_->vertexTotal, 8);
  EXPECT_EQ(world_->triangleTotal, 4);
  EXPECT_EQ(world_->GetShaderCount(), 0); // the library is apart
}

// The shader an entry made goes with it, and so does the material's cached
// pointer: adding the model again makes a new shader instead of using the
// freed one (the sanitizer would report the use).
TEST_F(WorldModels, RemoveAndClearClearTheCachedShader) {
  DGeode *m = Model("a.dof", "tt", {0, 1, 0});
  DGeode *other = Model("b.dof", "t", {0, 0});
  struct Case {
    const char *how;
  } cases[] = {{"remove"}, {"clear"}};
  for (const Case &c : cases) {
    world_->Add(other);
    world_->Add(m);
    world_->Add(other);
    ASSERT_EQ(world_->GetEntryCount(), 7) << c.how;
    EXPECT_NE(m->GetMaterial(0)->GetShader(), nullptr);
    EXPECT_NE(m->GetMaterial(1)->GetShader(), nullptr);
    if (std::string(c.how) == "remove") {
      DWorldEntry *first = world_->GetEntry(0), *last = world_->GetEntry(6);
      world_->Remove(m);
      ASSERT_EQ(world_->GetEntryCount(), 4);
      // The others keep their order; their own material keeps its shader.
      EXPECT_EQ(world_->GetEntry(0), first);
      EXPECT_EQ(world_->GetEntry(3), last);
      for (int i = 0; i < 4; i++) EXPECT_EQ(world_->GetEntry(i)->geob->GetOwner(), other);
      EXPECT_EQ(world_->GetEntry(4), nullptr);
      EXPECT_EQ(world_->vertexTotal, 16);
      EXPECT_EQ(world_->triangleTotal, 8);
      EXPECT_NE(other->GetMaterial(0)->GetShader(), nullptr);
    } else {
      world_->Clear();
      EXPECT_EQ(world_->GetEntryCount(), 0);
      EXPECT_EQ(world_->vertexTotal, 0);
      EXPECT_EQ(other->GetMaterial(0)->GetShader(), nullptr);
    }
    EXPECT_EQ(m->GetMaterial(0)->GetShader(), nullptr) << c.how;
    EXPECT_EQ(m->GetMaterial(1)->GetShader(), nullptr) << c.how;
    // Again: fresh shaders, drawn from the materials.
    DWorldEntry *e = world_->Add(m);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->shader, m->GetMaterial(0)->GetShader());
    EXPECT_EQ(e->shader->layerCount, 1);
    world_->Clear();
  }
}

TEST_F(WorldModels, RemoveTakesTheDetailLevelsToo) {
  DGeode *top = Model("body.dof", "t", {0});
  DGeode *lod1 = Model("body_lod1.dof", "t", {0});
  DGeode *unrelated = Model("x.dof", "t", {0});
  top->lod[1] = lod1;
  top->geodeFlags |= DGeode::LODS_NOT_OWNED;
  world_->Add(top);
  world_->Add(lod1);
  world_->Add(unrelated);
  world_->Remove(top);
  ASSERT_EQ(world_->GetEntryCount(), 1);
  EXPECT_EQ(world_->GetEntry(0)->geob->GetOwner(), unrelated);
  EXPECT_EQ(lod1->GetMaterial(0)->GetShader(), nullptr);
  top->lod[1] = nullptr;
}

TEST_F(WorldModels, ObjectsWithoutBurstsMaterialsOrTextures) {
  vtest::MessageCapture msgs;
  auto *model = new DGeode("odd.dof");
  models_.emplace_back(model);
  model->AddMaterial(new DMaterial); // bare: no texture
  Quad(model, 0, 0, false);          // no bursts
  Quad(model, 12, 0);                // bare material
  Quad(model, 24, 0);
  DWorldEntry *last = world_->Add(model);
  ASSERT_EQ(world_->GetEntryCount(), 2);
  EXPECT_EQ(last, world_->GetEntry(1));
  EXPECT_TRUE(msgs.contains("DWorld:Add(geode odd.dof); no bursts for geob 0"));
  char text[64];
  snprintf(text, sizeof text, "No material for geob 0 (geode %p)", static_cast<void *>(model));
  EXPECT_TRUE(msgs.contains(text));
  EXPECT_TRUE(msgs.contains("No texture for geob 1 (geode odd.dof)"));
  EXPECT_FALSE(msgs.contains("No texture for geob 2 (geode odd.dof)")); // the cached shader serves
  DMaterial *m = model->GetMaterial(0);
  ASSERT_NE(m->GetTexture(0), nullptr);
  EXPECT_STREQ(m->GetTexture(0)->GetName(), "q_generated");
  EXPECT_STREQ(world_->GetEntry(0)->shader->name.GetCString(), "q_generated");
  EXPECT_EQ(world_->vertexTotal, 8);
}

// A material linked to a shader of the library uses it; the world's entries
// don't own it and leave the link alone when they go.
TEST_F(WorldModels, LibraryShadersStayWithTheLibrary) {
  vtest::WriteFileBytes(dir_.file("track.shd"), "shader_road\n{\n  layer0\n  {\n  }\n}\n");
  world_->LoadShaders(dir_.file("track.shd").c_str());
  ASSERT_EQ(world_->GetShaderCount(), 1);
  DShader *library = world_->GetShader(0);
  DGeode *m = Model("road.dof", "b", {0});
  m->GetMaterial(0)->SetShader(library);
  world_->Add(m);
  EXPECT_EQ(world_->GetEntry(0)->shader, library);
  EXPECT_FALSE(world_->GetEntry(0)->ownership & DWorldEntry::OWNS_SHADER);
  world_->Remove(m);
  EXPECT_EQ(m->GetMaterial(0)->GetShader(), library);
  EXPECT_EQ(world_->GetShaderCount(), 1);
}

// Materials read from a file find their shader in the global world by
// "skin<n>/<folder>/<material name>" and then load no textures.
TEST_F(WorldModels, MaterialsReadFindTheGlobalWorldsShaders) {
  vtest::MessageCapture msgs;
  std::string folder = dir_.path() + "/";
  vtest::WriteFileBytes(dir_.file("t.shd"),
                        "shader_mat0\n{\n  layer0\n  {\n    map=road.tga\n  }\n}\n");
  world_->LoadShaders(dir_.file("t.shd").c_str());
  auto read = [&](const char *file) {
    // One material "Mat0" naming a texture, one triangle.
    {
      DGeode src("src");
      auto *mat = new DMaterial;
      mat->SetName("mat0");
      mat->LoadTexture(texture_.c_str(), nullptr);
      src.AddMaterial(mat);
      Quad(&src, 0, 0);
      QFile f(file, QFile::WRITE);
      EXPECT_TRUE(src.ExportDOF(&f));
    }
    auto g = std::make_unique<DGeode>(file);
    QFile f(file);
    EXPECT_TRUE(g->ImportDOF(&f));
    return g;
  };
  std::string path = dir_.file("m.dof");
  auto unlinked = read(path.c_str()); // no global world yet
  EXPECT_EQ(unlinked->GetMaterial(0)->GetShader(), nullptr);
  EXPECT_EQ(unlinked->GetMaterial(0)->GetTextureCount(), 1);

  kzmSetCurrentWorld(world_.get());
  auto linked = read(path.c_str());
  DMaterial *m = linked->GetMaterial(0);
  ASSERT_NE(m->GetShader(), nullptr);
  EXPECT_EQ(m->GetShader(), world_->GetShader(0));
  EXPECT_EQ(m->GetTextureCount(), 0);
  // Its template takes the map from the shader.
  {
    QFile f(dir_.file("out.shd").c_str(), QFile::WRITE);
    EXPECT_TRUE(m->WriteShader(&f));
  }
  EXPECT_NE(vtest::ReadFileBytes(dir_.file("out.shd")).find("    map=road.tga\n"),
            std::string::npos);
  kzmSetCurrentWorld(nullptr);
}

TEST_F(WorldModels, CullByGroupDetailDistanceAndView) {
  // Ortho view 0..64 x 0..48 from the test set-up; the eye at the origin.
  DGeode *inside = Model("in.dof", "t", {0});        // centre (5, 5)
  DGeode *outside = Model("out.dof", "t", {0}, 100); // beyond the right plane
  DGeode *far = Model("far.dof", "t", {0}, 20);      // centre 25 from the eye
  DGeode *moved = Model("moved.dof", "t", {0}, 100); // brought in by its transform
  far->lodFar = 20;
  for (DGeode *m : {inside, outside, far, moved}) world_->Add(m);
  DWorldEntry *detailed = world_->Add(Model("detail.dof", "t", {0}));
  DWorldEntry *grouped = world_->Add(Model("group.dof", "t", {0}));
  detailed->detail = 2;
  grouped->group = 7;
  world_->SetGroupHidden(7);
  DMatrix4 shift;
  shift.AddTranslation(DVector3(-80, 0, 0));
  world_->GetEntry(3)->transform = &shift;

  auto culled = [&] {
    std::vector<bool> out;
    for (int i = 0; i < world_->GetEntryCount(); i++)
      out.push_back(world_->GetEntry(i)->IsCulled());
    return out;
  };
  DVector3 eye(0, 0, 0);
  world_->Cull(eye, 1);
  EXPECT_EQ(culled(), (std::vector<bool>{false, true, true, false, true, true}));
  EXPECT_NEAR(world_->GetEntry(2)->distance, std::sqrt(25.f * 25 + 25), 1e-3);
  EXPECT_NEAR(world_->GetEntry(3)->distance, std::sqrt(25.f * 25 + 25), 1e-3);
  EXPECT_NEAR(world_->GetEntry(3)->lodDistance, world_->GetEntry(3)->distance, 1e-3);

  world_->lodScale = 0.5f; // the far model comes within its range
  world_->ClearGroupHidden(7);
  world_->Cull(eye, 2);
  EXPECT_EQ(culled(), (std::vector<bool>{false, true, false, false, false, false}));
  EXPECT_NEAR(world_->GetEntry(2)->lodDistance, 0.5f * std::sqrt(25.f * 25 + 25), 1e-3);

  // The shift takes the object out of view again when the view moves.
  glMatrixMode(GL_MODELVIEW);
  glTranslatef(-40, 0, 0);
  world_->Cull(eye, 2);
  EXPECT_TRUE(world_->GetEntry(3)->IsCulled());
  EXPECT_FALSE(world_->GetEntry(1)->IsCulled()); // 100..110 now at 60..70: crossing the edge
  glLoadIdentity();
}

TEST_F(WorldModels, DebugListings) {
  vtest::MessageCapture msgs;
  world_->Add(Model("cars/x/body.dof", "t", {0, 0}));
  world_->DbgPrintObjects();
  EXPECT_TRUE(msgs.contains("DWorld objects (count=2):\n"));
  EXPECT_TRUE(msgs.contains("obj 1: cars/x/body.dof\n"));
  world_->Cull(DVector3(0, 0, 0), 1);
  world_->GetCuller()->DbgPrint("last");
  EXPECT_TRUE(msgs.contains("DCuller: [last]\n"));
  EXPECT_TRUE(msgs.contains("---\n"));
}

} // namespace
