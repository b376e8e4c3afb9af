// Shadow maps through the scene: the mapper the scene makes and drives, and
// what the colour pass hands the shipped material programs (the split
// matrices, the split count, the map on unit 7, the target's depth on unit 6).
#include "rendertest.h"

#include "kzm/camera/dcameramanager.h"
#include "kzm/camera/ddirector.h"
#include "kzm/gl/dfbotexture.h"
#include "kzm/shader/dgpushadermanager.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"
#include "vendax/gl/tests/glwindow.h"
#include "world/renderer/worldshadowmapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

using namespace rtest;

namespace {

// A horizontal square at height y, facing up (the window's square laid flat).
class Patch : public Quad {
public:
  Patch(WorldScene *s, const char *n, DShader *shader, float x0, float z0, float x1, float z1,
        float y)
      : Quad(s, n, shader, x0, z0, x1, z1) {
    float p[12] = {x0, y, z1, x1, y, z1, x1, y, z0, x0, y, z0};
    for (int i = 0; i < 12; i++) positions_[i] = p[i], normals_[i] = i % 3 == 1;
    box_.Set(DVector3(x0, y - 0.01f, z0), DVector3(x1, y + 0.01f, z1));
    geometry.normals = normals_;
  }

private:
  float normals_[12];
};

// The scene as the engine drives it: one frameport whose director shows a
// camera above the ground, the sun straight up, the shadow light slanting
// down towards +z, and the shipped standard programs built with shadows.
class ShadowSceneTest : public RenderTest {
protected:
  void SetUp() override {
    RenderTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    programs_ = kzmGetGPUShaderManager();
    for (const char *const *o = programs_->GetCompilerOptions(); *o; o++)
      savedOptions_.push_back(*o);
    programs_->AddCompilerOption("-DCSM");
    renderer_->SetShaderFolder(SHADERS.c_str());
    DViewport *vp = scene_->GetCameraManager()->AddViewport(QRect(0, 0, 64, 48));
    DDirector *d = scene_->GetCameraManager()->AddDirector();
    vp->SetDirector(d);
    d->curCamera = &view_;
    view_.from.Set(0, 12, 12);
    view_.to.Set(0, 0, 0);
    view_.fov = 50;
    view_.focus = 1; // the splits centre in front of the target
    view_.vwid = 64;
    view_.vhgt = 48;
    WorldSun *sun = scene_->GetSun();
    sun->direction[1] = 1;
    sun->ambient[0] = sun->ambient[1] = sun->ambient[2] = 0.2f;
    scene_->GetEnvironment()->exposure = 1;
    const float light[3] = {0, 1, -1}; // towards the light: it shines down towards +z
    for (int i = 0; i < 3; i++) scene_->GetEnvironment()->shadowLightDirection[i] = light[i];
  }
  void TearDown() override {
    shaders_.clear(); // their programs go while the manager exists
    for (DDirector *d : scene_->GetCameraManager()->directors) delete d;
    if (programs_) {
      programs_->ClearOptions();
      for (const std::string &o : savedOptions_) programs_->AddCompilerOption(o.c_str());
    }
    RenderTest::TearDown();
  }
  void LoadSettings(const std::string &shadowmapping) {
    std::ofstream(dir_.file("r.ini")) << "renderer\n{\nshadowmapping\n{\n"
                                      << shadowmapping << "\n}\n}\n";
    QInfo info(dir_.file("r.ini").c_str());
    scene_->LoadSettings(&info, "renderer");
  }
  // White, lit by the standard programs: 0.2 ambient, full diffuse.
  DShader *Material(bool castsShadow, const char *fragment = "standard_f.cg") {
    shaders_.push_back(MakeShader(1));
    DShader *s = shaders_.back().get();
    if (castsShadow) s->shaderFlags |= DShader::CAST_SHADOW;
    DShaderLayer &l = s->layers[0];
    l.layerFlags |= DShaderLayer::DEPTH_WRITE;
    l.blendSrc = GL_ONE;
    l.texture = SolidTexture(255, 255, 255, 255);
    for (int i = 0; i < 4; i++) l.ambient[i] = l.diffuse[i] = 1, l.specular[i] = l.emission[i] = 0;
    s->vertexShader = programs_->AttachVertexShader((SHADERS + "/dyn_standard_v.cg").c_str());
    std::string f = fragment[0] == '/' ? fragment : SHADERS + "/" + fragment;
    s->fragmentShader = programs_->AttachFragmentShader(f.c_str());
    EXPECT_NE(s->vertexShader, 0);
    EXPECT_NE(s->fragmentShader, 0);
    return s;
  }
  void Paint() {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    scene_->RenderShadowMaps();
    scene_->RenderCameraManager();
  }
  // Where a ground point lands in the window.
  void ToWindow(float x, float y, float z, int &px, int &py) {
    DCamera *c = scene_->GetCamera();
    DMatrix4 m;
    m.SetProduct(c->projection, c->view);
    float v[4] = {x, y, z, 1}, clip[4];
    for (int i = 0; i < 4; i++)
      clip[i] = m.m[i] * v[0] + m.m[4 + i] * v[1] + m.m[8 + i] * v[2] + m.m[12 + i];
    px = int((clip[0] / clip[3] * 0.5f + 0.5f) * 64);
    py = int((clip[1] / clip[3] * 0.5f + 0.5f) * 48);
  }
  int Grey(float x, float z) {
    int px, py;
    ToWindow(x, 0, z, px, py);
    EXPECT_TRUE(px >= 0 && px < 64 && py >= 0 && py < 48)
        << x << " " << z << ": " << px << " " << py;
    return gltest::ReadPixel(px, py)[0];
  }
  WorldShadowMapper *Mapper() {
    return static_cast<WorldShadowMapper *>(scene_->GetShadowMapper());
  }

  DGPUShaderManager *programs_ = nullptr;
  std::vector<std::string> savedOptions_;
  std::vector<std::unique_ptr<DShader>> shaders_;
  DCamera view_;
  vtest::TempDir dir_;
};

TEST_F(ShadowSceneTest, OccluderDarkensTheReceiver) {
  auto *ground = new Patch(scene_.get(), "ground", Material(false), -10, -10, 10, 10, 0);
  // 2 above the ground: its shadow falls 2 further along +z, on z 0.5 .. 3.5.
  auto *roof = new Patch(scene_.get(), "roof", Material(true), -1.5f, -1.5f, 1.5f, 1.5f, 2);
  scene_->AddNode(ground, nullptr);
  scene_->AddNode(roof, nullptr);
  // One split over all; with more, the shadow lies outside the finer splits
  // and is looked up in the tile of a coarser one.
  const char *profiles[] = {
      "splits=1\nmapsize=256\nsplitdist0=40",
      "splits=2\nmapsize=128\nsplitdist0=4\nsplitdist1=40",
      "splits=4\nmapsize=128\nsplitdist0=4\nsplitdist1=8\nsplitdist2=16\nsplitdist3=40",
  };
  for (const char *profile : profiles) {
    SCOPED_TRACE(profile);
    LoadSettings(
        std::string("enable=1\nprofile0\n{\n") + profile +
        "\nsplitrenderjump0=0\nsplitrenderjump1=0\nsplitrenderjump2=0\nsplitrenderjump3=0\n}\n");
    ASSERT_NE(Mapper(), nullptr) << "the renderer's install gives scenes a mapper";
    ASSERT_EQ(Mapper()->GetProfileCount(), 1);

    roof->Hide();
    Paint();
    EXPECT_GT(Grey(0, 2), 230) << "ambient and full sun";

    roof->Show();
    Paint();
    EXPECT_LT(Grey(0, 2), 70) << "ambient only in the roof's shadow";
    EXPECT_LT(Grey(0.8f, 1), 70);
    EXPECT_GT(Grey(-4, 2), 230) << "beside the shadow";
    EXPECT_GT(Grey(4, 2), 230);
    EXPECT_GT(Grey(0, 5.5f), 230) << "beyond the shadow's far edge";
    EXPECT_EQ(QGLContext::GetCurrent()->GetDrawFBO(), nullptr) << "the window is drawn into again";
  }

  // Switched off, the programs are told there is no map.
  Mapper()->Disable();
  Paint();
  EXPECT_GT(Grey(0, 2), 230);
  delete roof;
  delete ground;
}

// Every surface casts into the map and is lit through it: without a depth
// bias each lit texel compares against its own depth and about half of
// them come out dark.
TEST_F(ShadowSceneTest, LitSurfacesThatCastShowNoDarkTexels) {
  auto *ground = new Patch(scene_.get(), "ground", Material(true), -10, -10, 10, 10, 0);
  // The top of a block standing on the ground.
  auto *top = new Patch(scene_.get(), "top", Material(true), -1.5f, -1.5f, 1.5f, 1.5f, 2);
  scene_->AddNode(ground, nullptr);
  scene_->AddNode(top, nullptr);
  const std::string profile =
      "profile0\n{\nsplits=1\nmapsize=256\nsplitdist0=40\nsplitrenderjump0=0\n}\n";
  // Paints and counts the dark texels on the lit faces.
  auto darkTexels = [&](std::string &firstDark) {
    Paint();
    std::vector<uint8_t> frame(64 * 48 * 4);
    glReadPixels(0, 0, 64, 48, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    int lit = 0, dark = 0;
    for (float x = -6; x <= 6; x += 0.2f) {
      for (float z = -6; z <= 7; z += 0.2f) {
        bool onTop = std::abs(x) < 1.3f && std::abs(z) < 1.3f;
        bool nearTop = std::abs(x) < 1.8f && z > -1.8f && z < 4;
        if (nearTop && !onTop) continue; // the shadow and the block's edges
        int px, py;
        ToWindow(x, onTop ? 2.0f : 0.0f, z, px, py);
        if (px < 0 || px >= 64 || py < 0 || py >= 48) continue;
        lit++;
        int grey = frame[size_t(py * 64 + px) * 4];
        if (grey <= 230 && dark++ == 0)
          firstDark =
              std::to_string(x) + " " + std::to_string(z) + (onTop ? " on top" : " on the ground");
      }
    }
    EXPECT_GT(lit, 200) << "enough of the lit faces is in view";
    return dark;
  };
  std::string first;
  LoadSettings("enable=1\n" + profile);
  EXPECT_EQ(darkTexels(first), 0) << "first at " << first;
  EXPECT_LT(Grey(0, 2.5f), 70) << "the block's shadow is still there";
  LoadSettings("enable=1\nslope_bias=0\ndepth_bias=0\n" + profile);
  EXPECT_GT(darkTexels(first), 50) << "the biases are the settings'";
  delete top;
  delete ground;
}

// Reads a uniform of a program back from GL.
std::vector<float> Uniform(DGPUShaderManager *programs, int ref, const char *name, int floats) {
  GLuint id = cgGLGetProgramID(programs->GetGPUShader(ref)->GetProgram());
  GLint at = glGetUniformLocation(id, name);
  std::vector<float> v(size_t(floats), -1.0f);
  if (at >= 0) glGetUniformfv(id, at, v.data());
  return v;
}

TEST_F(ShadowSceneTest, SplitMatricesAndMapReachThePrograms) {
  LoadSettings("enable=1\nprofile0\n{\nsplits=2\nmapsize=64\nsplitdist0=20\nsplitdist1=40\n"
               "splitrenderjump0=0\nsplitrenderjump1=0\n}\n");
  DShader *m = Material(true);
  auto *ground = new Patch(scene_.get(), "ground", m, -10, -10, 10, 10, 0);
  scene_->AddNode(ground, nullptr);
  WorldShadowMapProfile *p = Mapper()->GetCurrentProfile();
  ASSERT_NE(p, nullptr);
  // The viewer moves between frames: every split's matrix of the frame must
  // reach the program, not the one of the frame before.
  for (float x : {0.0f, 3.0f, -7.5f}) {
    view_.from.Set(x, 12, 12);
    view_.to.Set(x, 0, 0);
    Paint();
    for (int k = 0; k < 2; k++) {
      std::string name = "smTexMatArray[" + std::to_string(k) + "]";
      std::vector<float> sent = Uniform(programs_, m->vertexShader, name.c_str(), 16);
      for (int i = 0; i < 16; i++)
        EXPECT_FLOAT_EQ(sent[size_t(i)], p->textureMatrices[k].m[i]) << x << " " << k << " " << i;
    }
  }
  EXPECT_NE(p->textureMatrices[0].m[12], p->textureMatrices[1].m[12]) << "two different splits";
  EXPECT_FLOAT_EQ(Uniform(programs_, m->fragmentShader, "smSplits", 1)[0], 2.5f);
  // The map on unit 7, compared against.
  glActiveTextureARB(GL_TEXTURE7);
  GLint bound = 0, compare = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, &compare);
  glActiveTextureARB(GL_TEXTURE0);
  EXPECT_EQ(GLuint(bound), p->map->GetDepthTexture());
  EXPECT_EQ(compare, GL_COMPARE_R_TO_TEXTURE);
  delete ground;
}

TEST_F(ShadowSceneTest, NoProfileSendsHalf) {
  vtest::MessageCapture cap;
  LoadSettings("enable=1\n");
  EXPECT_TRUE(cap.contains("No CSM profiles defined. Disabling CSM."));
  DShader *m = Material(true);
  auto *ground = new Patch(scene_.get(), "ground", m, -10, -10, 10, 10, 0);
  scene_->AddNode(ground, nullptr);
  Paint();
  EXPECT_FLOAT_EQ(Uniform(programs_, m->fragmentShader, "smSplits", 1)[0], 0.5f);
  EXPECT_GT(Grey(0, 2), 230);
  delete ground;
}

TEST_F(ShadowSceneTest, DebugOverlayShowsTheMapsDepth) {
  LoadSettings("enable=1\ndebug=1\ndbgsize=16\nprofile0\n{\nmapsize=64\nsplitdist0=40\n}\n");
  auto *ground = new Patch(scene_.get(), "ground", Material(true), -10, -10, 10, 10, 0);
  scene_->AddNode(ground, nullptr);
  Paint(); // the colour pass leaves the map bound for shadow lookups
  WindowPixels();
  glClear(GL_COLOR_BUFFER_BIT);
  scene_->PaintShadowMapDebug();
  // The overlay is the map's depth as grey: the ground lies mid-range.
  gltest::Pixel in = gltest::ReadPixel(8, 8);
  EXPECT_GT(in[0], 40);
  EXPECT_LT(in[0], 250);
  EXPECT_EQ(in[0], in[1]);
  EXPECT_EQ(gltest::ReadPixel(24, 24), gltest::BLACK) << "only dbgsize pixels";
  delete ground;
}

TEST_F(ShadowSceneTest, NoShaderFolderLoadsNoDebugPrograms) {
  // A program file that can't be read on its first load ends the process:
  // without a folder there is nothing to load.
  renderer_->SetShaderFolder("");
  LoadSettings("enable=1\ndebug=1\nprofile0\n{\nmapsize=16\n}\n");
  EXPECT_EQ(Mapper()->GetProfileCount(), 1);
  EXPECT_EQ(Mapper()->GetSplitCount(), 1);
}

TEST_F(ShadowSceneTest, DepthOfTheCurrentTargetOnUnit6) {
  vtest::WriteFileBytes(
      dir_.file("soft_f.cg"),
      "#version 450 compatibility\n"
      "layout(binding = 6) uniform sampler2D curDepthTex;\n"
      "void main() { gl_FragColor = vec4(texture(curDepthTex, vec2(0.5)).r); }\n");
  LoadSettings("enable=0\n");
  DShader *m = Material(false, dir_.file("soft_f.cg").c_str());
  auto *ground = new Patch(scene_.get(), "ground", m, -10, -10, 10, 10, 0);
  scene_->AddNode(ground, nullptr);
  DFBOTexture target(64, 48);
  ASSERT_TRUE(target.Create());
  QGLContext::GetCurrent()->BindFBO(&target, 0);
  Paint();
  QGLContext::GetCurrent()->BindFBO(nullptr, 0);
  glActiveTextureARB(GL_TEXTURE6);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTextureARB(GL_TEXTURE0);
  EXPECT_EQ(GLuint(bound), target.GetDepthTexture());
  delete ground;
}

} // namespace
