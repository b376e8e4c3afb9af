// Skinned drawing through the shipped vertex program, with pixels read back:
// the GPU puts the mesh where CPU skinning does.
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/anim/dskinpaint.h"
#include "kzm/anim/tests/animtest.h"
#include "kzm/model/dgeob.h"
#include "kzm/shader/tests/shadertest.h"
#include "platform/gl/pgltest.h"

#include <algorithm>
#include <cmath>

namespace {

using animtest::Translation;

class SkinPaint : public shadertest::ShaderTest {
protected:
  void SetUp() override {
    ShaderTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    kzmGetDGlobal()->shaderPath->Add(shadertest::ShippedFolder("shaders").c_str());
    vertexRef_ = manager_->AttachVertexShader("dyn_standard_v.cg");
    fragmentRef_ = manager_->AttachFragmentShader(
        Write("red_f.cg", shadertest::SolidF("1.0, 0.0, 0.0, 1.0")).c_str());
    vertex_ = manager_->GetGPUShader(vertexRef_);
    ASSERT_TRUE(vertex_ && manager_->GetGPUShader(fragmentRef_));
    manager_->Bind(vertexRef_);
    manager_->Bind(fragmentRef_);
    vertex_->GetUniform(DGPUShader::MODEL_VIEW_PROJ)
        ->SetStateMatrix(CG_GL_MODELVIEW_PROJECTION_MATRIX, CG_GL_MATRIX_IDENTITY);

    // Root at the origin; A at (16, 24), parent-relative consistent.
    root_ = new DBone("R", nullptr);
    skeleton_.SetRoot(root_);
    a_ = root_->AddChild("A");
    a_->bindMatrix = a_->relativeMatrix = Translation(16, 24, 0);
    skeleton_.Prepare();

    // A square 21..27 x 21..27, each vertex half on R, half on A.
    const float square[] = {21, 21, 0, 27, 21, 0, 27, 27, 0, 21, 27, 0};
    geob_.positions.assign(square, square + 12);
    const uint16_t tris[] = {0, 1, 2, 0, 2, 3};
    geob_.indices.assign(tris, tris + 6);
    geob_.vertices = 4;
    skin_.Allocate(4);
    for (int i = 0; i < 4; i++) {
      DSkinVertex *v = skin_.GetVertex(i);
      v->x = square[3 * i], v->y = square[3 * i + 1], v->z = 0;
      v->AddBone(root_, 0.5f);
      v->AddBone(a_, 0.5f);
    }
    skin_.PrepareArrays();
  }
  void TearDown() override {
    if (manager_) {
      manager_->Unbind();
      if (vertexRef_) manager_->Release(&vertexRef_);
      if (fragmentRef_) manager_->Release(&fragmentRef_);
    }
    ShaderTest::TearDown();
  }
  void Pose() {
    root_->animMatrix = Translation(4, 0, 0);
    a_->animMatrix.SetRotationZ(float(M_PI) / 2);
    skeleton_.Animate(nullptr, nullptr);
    skeleton_.UpdateBoneMatrices();
  }
  void Draw(DSkin *skin) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    kzmPaintSkinned(&geob_, skin, &skeleton_, vertex_);
    glFinish();
  }
  static bool Red(int x, int y) {
    gltest::Pixel p = gltest::ReadPixel(x, y);
    return p[0] > 128 && p[1] < 64 && p[2] < 64;
  }
  // Bounding box of the red pixels: min x, min y, max x, max y.
  static std::array<int, 4> RedBox() {
    std::array<int, 4> box = {WIDTH, HEIGHT, -1, -1};
    for (int y = 0; y < HEIGHT; y++)
      for (int x = 0; x < WIDTH; x++)
        if (Red(x, y))
          box = {std::min(box[0], x), std::min(box[1], y), std::max(box[2], x),
                 std::max(box[3], y)};
    return box;
  }

  int vertexRef_ = 0, fragmentRef_ = 0;
  DGPUShader *vertex_ = nullptr;
  DSkeleton skeleton_;
  DBone *root_ = nullptr, *a_ = nullptr;
  DGeob geob_{nullptr};
  DSkin skin_;
};

TEST_F(SkinPaint, BindPoseDrawsTheMeshWhereItIs) {
  skeleton_.Animate(nullptr, nullptr);
  skeleton_.UpdateBoneMatrices();
  Draw(&skin_);
  std::array<int, 4> box = RedBox();
  EXPECT_EQ(box, (std::array<int, 4>{21, 21, 26, 26}));
}

TEST_F(SkinPaint, GpuSkinningPutsThePixelsWhereCpuSkinningPutsTheVertices) {
  Pose();
  float cpu[12];
  skin_.SkinVertices(cpu);
  float minX = 99, minY = 99, maxX = -99, maxY = -99;
  for (int i = 0; i < 4; i++) {
    minX = std::min(minX, cpu[3 * i]), maxX = std::max(maxX, cpu[3 * i]);
    minY = std::min(minY, cpu[3 * i + 1]), maxY = std::max(maxY, cpu[3 * i + 1]);
  }
  // The half-and-half blend turns the square into a diamond around (24, 28).
  EXPECT_NEAR(minX, 21, 1e-4);
  EXPECT_NEAR(maxX, 27, 1e-4);
  EXPECT_NEAR(minY, 25, 1e-4);
  EXPECT_NEAR(maxY, 31, 1e-4);
  Draw(&skin_);
  std::array<int, 4> box = RedBox();
  EXPECT_NEAR(box[0], minX, 1);
  EXPECT_NEAR(box[2], maxX - 1, 1);
  EXPECT_NEAR(box[1], minY, 1);
  EXPECT_NEAR(box[3], maxY - 1, 1);
  EXPECT_TRUE(Red(24, 28));
  EXPECT_FALSE(Red(24, 23)); // the bind place is empty now
  EXPECT_FALSE(Red(21, 25)); // a corner of the square, outside the diamond
}

TEST_F(SkinPaint, AMismatchedSkinDrawsUnskinnedWithOneWarning) {
  Pose();
  DSkin shortSkin;
  shortSkin.Allocate(3);
  for (int i = 0; i < 3; i++) shortSkin.GetVertex(i)->AddBone(a_, 1);
  shortSkin.PrepareArrays();
  vtest::MessageCapture messages;
  Draw(&shortSkin);
  Draw(&shortSkin);
  EXPECT_EQ(messages.count(), 1u);
  EXPECT_TRUE(messages.contains("DSkin: 3 vertices for a geometry of 4; drawn unskinned"));
  EXPECT_EQ(RedBox(), (std::array<int, 4>{21, 21, 26, 26}));
  DSkin none; // no arrays at all
  Draw(&none);
  EXPECT_EQ(RedBox(), (std::array<int, 4>{21, 21, 26, 26}));
}

TEST_F(SkinPaint, BonesBeyondTheProgramsArrayAreCutWithOneWarning) {
  DBone *b = a_;
  for (int i = 0; i < 70; i++) b = b->AddChild("link");
  skeleton_.Prepare();
  EXPECT_EQ(skeleton_.GetBoneCount(), 72);
  vtest::MessageCapture messages;
  EXPECT_EQ(kzmSetBoneMatrices(vertex_, &skeleton_), 64);
  EXPECT_EQ(kzmSetBoneMatrices(vertex_, &skeleton_), 64);
  EXPECT_EQ(messages.count(), 1u);
  EXPECT_TRUE(messages.contains("72 bones"));
  EXPECT_EQ(cgGetError(), CG_NO_ERROR);
  // Every call sends: figures that share the program each get their own.
  PGLCallCounter<&PGLDispatch::ProgramUniform4fv> sent;
  kzmSetBoneMatrices(vertex_, &skeleton_);
  EXPECT_EQ(sent.Count(), 1);
  // A program without the array takes no bones: the mesh is drawn as it is.
  int plain = manager_->AttachVertexShader(Write("plain_v.cg", shadertest::PASS_V).c_str());
  EXPECT_EQ(kzmSetBoneMatrices(manager_->GetGPUShader(plain), &skeleton_), 0);
  manager_->Release(&plain);
}

} // namespace
