// Bone trees, bone matrices, skin weights and CPU skinning.
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/anim/tests/animtest.h"
#include "kzm/math/dquaternion.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using animtest::Translation;

DMatrix4 Rigid(float angle, float ax, float ay, float az, float x, float y, float z) {
  DMatrix4 m;
  float n = std::sqrt(ax * ax + ay * ay + az * az);
  m.SetRotation(angle, ax / n, ay / n, az / n);
  m.m[12] = x, m.m[13] = y, m.m[14] = z;
  return m;
}

// Root R with children A and B, A with child C; parent-relative matrices
// consistent with the bind matrices, so that the bind pose is the identity.
struct Tree {
  DSkeleton s;
  DBone *r, *a, *b, *c;
  Tree() {
    r = new DBone("R", nullptr);
    s.SetRoot(r);
    a = r->AddChild("A");
    c = a->AddChild("C");
    b = r->AddChild("B");
    r->bindMatrix = Rigid(0.3f, 0, 0, 1, 1, 2, 3);
    a->bindMatrix = Rigid(1.1f, 1, 1, 0, 4, 2, 3);
    c->bindMatrix = Rigid(-0.7f, 0, 1, 1, 6, 1, 0);
    b->bindMatrix = Rigid(2.0f, 1, 0, 0, -2, 2, 3);
    for (DBone *x : {a, b, c}) {
      DMatrix4 inv;
      x->GetParent()->bindMatrix.GetRigidInverse(inv);
      x->relativeMatrix.SetProduct(inv, x->bindMatrix);
    }
    s.Prepare();
  }
};

TEST(Skeleton, BonesAreNumberedInPreOrder) {
  Tree t;
  EXPECT_EQ(t.s.GetBoneCount(), 4);
  EXPECT_EQ(t.r->GetIndex(), 0);
  EXPECT_EQ(t.a->GetIndex(), 1);
  EXPECT_EQ(t.c->GetIndex(), 2);
  EXPECT_EQ(t.b->GetIndex(), 3);
  EXPECT_TRUE(t.r->HasDescendant(t.c));
  EXPECT_TRUE(t.a->HasDescendant(t.c));
  EXPECT_FALSE(t.b->HasDescendant(t.c));
  EXPECT_FALSE(t.c->HasDescendant(t.c));
}

TEST(Skeleton, BindPoseGivesIdentitySkinningMatrices) {
  Tree t;
  t.s.Animate(nullptr, nullptr);
  t.s.UpdateBoneMatrices();
  const float *m = t.s.GetBoneMatrixArray();
  for (int bone = 0; bone < 4; bone++)
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 4; c++)
        EXPECT_NEAR(m[12 * bone + 4 * r + c], r == c ? 1 : 0, 1e-5) << bone << " " << r << c;
}

TEST(Skeleton, PoseFollowsTheParentAndTheArrayHoldsRows) {
  Tree t;
  t.r->animMatrix = Translation(0, 5, 0);
  t.a->animMatrix = Rigid(0.5f, 0, 0, 1, 0, 0, 0);
  t.s.Animate(nullptr, nullptr);
  t.s.UpdateBoneMatrices();
  // Root: world = relative x bind x anim; children: parent world x relative x anim.
  DMatrix4 want;
  want.SetProduct(t.r->bindMatrix, t.r->animMatrix);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(t.r->worldMatrix.m[i], want.m[i], 1e-5);
  DMatrix4 wantC;
  wantC.SetProduct(t.a->worldMatrix, t.c->relativeMatrix);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(t.c->worldMatrix.m[i], wantC.m[i], 1e-5);
  // C's row r, column c of world x bind^-1.
  DMatrix4 inv, s;
  t.c->bindMatrix.GetRigidInverse(inv);
  s.SetProduct(t.c->worldMatrix, inv);
  const float *rows = t.s.GetBoneMatrixArray() + 12 * 2;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(rows[4 * r + c], s.m[4 * c + r], 1e-5);
  t.s.UpdateBoneCenters();
  DVector3 centre;
  t.c->centerMatrix.TransformPoint(DVector3(0, 0, 0), centre);
  DVector3 wantCentre;
  t.c->worldMatrix.TransformPoint(DVector3(t.c->GetLength() * 0.5f, 0, 0), wantCentre);
  EXPECT_NEAR(centre.x, wantCentre.x, 1e-5);
}

TEST(Skeleton, FindLooksAtDirectChildrenBeforeSubtrees) {
  DSkeleton s;
  DBone *r = new DBone("R", nullptr);
  s.SetRoot(r);
  DBone *p = r->AddChild("P");
  DBone *deep = p->AddChild("dup");
  DBone *q = r->AddChild("dup");
  EXPECT_EQ(s.FindBone("dup"), q);
  EXPECT_EQ(p->Find("dup"), deep);
  EXPECT_EQ(s.FindBone("R"), r);
  EXPECT_EQ(s.FindBone("r"), nullptr); // case-sensitive
  EXPECT_EQ(s.FindBone("nothing"), nullptr);
  for (int i = 1; i < 9; i++) ASSERT_TRUE(p->AddChild("x"));
  EXPECT_EQ(p->AddChild("tenth"), nullptr);
  EXPECT_EQ(p->GetChildCount(), 9);
  vtest::MessageCapture messages;
  DBone other("other", nullptr);
  s.SetRoot(&other); // refused and not taken
  EXPECT_EQ(s.GetRoot(), r);
  EXPECT_TRUE(messages.contains("Rootbone already exists"));
}

TEST(Skeleton, DeepChainIsWalkedWithoutRecursion) {
  DSkeleton s;
  DBone *b = new DBone("0", nullptr);
  s.SetRoot(b);
  for (int i = 1; i < 60000; i++) b = b->AddChild("x");
  s.Prepare();
  EXPECT_EQ(s.GetBoneCount(), 60000);
  EXPECT_EQ(b->GetIndex(), 59999);
  EXPECT_EQ(s.FindBone("missing"), nullptr);
  s.Animate(nullptr, nullptr);
}

TEST(SkinVertex, AddBoneFillsThenReplacesTheLightestAndNormalises) {
  DBone bones[6];
  struct Case {
    const char *name;
    float start[4];
    int used;
    float w;
    int replaced; // slot the new bone lands in, -1 none
    float want[4];
  } cases[] = {
      {"free slot, no normalising", {0.5f, 0.2f, 0, 0}, 2, 0.9f, 2, {0.5f, 0.2f, 0.9f, 0}},
      {"heavier replaces slot 3",
       {0.4f, 0.3f, 0.2f, 0.1f},
       4,
       0.15f,
       3,
       {0.4f / 1.05f, 0.3f / 1.05f, 0.2f / 1.05f, 0.15f / 1.05f}},
      {"lighter replaces nothing, still normalised",
       {0.8f, 0.6f, 0.4f, 0.2f},
       4,
       0.05f,
       -1,
       {0.4f, 0.3f, 0.2f, 0.1f}},
      {"lowest slot among equals",
       {0.3f, 0.1f, 0.1f, 0.5f},
       4,
       0.2f,
       1,
       {0.3f / 1.1f, 0.2f / 1.1f, 0.1f / 1.1f, 0.5f / 1.1f}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DSkinVertex v = {};
    for (int k = 0; k < c.used; k++) v.bones[k] = &bones[k], v.weights[k] = c.start[k];
    EXPECT_TRUE(v.AddBone(&bones[5], c.w));
    for (int k = 0; k < 4; k++) {
      EXPECT_NEAR(v.weights[k], c.want[k], 1e-6) << k;
      const DBone *want = k == c.replaced ? &bones[5] : k < c.used ? &bones[k] : nullptr;
      EXPECT_EQ(v.bones[k], want) << k;
    }
  }
}

TEST(SkinVertex, WeightsSummingToZeroStayZero) {
  DBone a, b;
  DSkinVertex v = {};
  v.bones[0] = &a, v.bones[1] = &b;
  v.NormalizeWeights();
  EXPECT_EQ(v.weights[0], 0);
  EXPECT_EQ(v.weights[1], 0);
  EXPECT_FALSE(v.IsFull());
}

// What the vertex program computes: rows of the bone matrix array blended
// by the weight array, a vertex without weight left where it is.
std::vector<float> SkinThroughArrays(const DSkin &skin, const DSkeleton &s) {
  std::vector<float> out;
  for (int i = 0; i < skin.GetVertexCount(); i++) {
    const DSkinVertex *v = skin.GetVertex(i);
    const float *w = skin.GetWeightArray() + 4 * i, *o = skin.GetBoneOffsetArray() + 4 * i;
    float r[3] = {0, 0, 0}, sum = w[0] + w[1] + w[2] + w[3];
    for (int k = 0; k < 4; k++) {
      const float *rows = s.GetBoneMatrixArray() + 4 * int(o[k]);
      for (int j = 0; j < 3; j++)
        r[j] += w[k] * (rows[4 * j] * v->x + rows[4 * j + 1] * v->y + rows[4 * j + 2] * v->z +
                        rows[4 * j + 3]);
    }
    out.insert(out.end(), {sum > 0 ? r[0] : v->x, sum > 0 ? r[1] : v->y, sum > 0 ? r[2] : v->z});
  }
  return out;
}

TEST(Skin, CpuSkinningEqualsTheBoneMatrixBlend) {
  Tree t;
  t.r->animMatrix = Rigid(0.4f, 1, 0, 0, 1, 0, 0);
  t.a->animMatrix = Rigid(-0.9f, 0, 1, 0, 0, 2, 0);
  t.c->animMatrix = Rigid(0.2f, 1, 1, 1, 0, 0, 1);
  t.s.Animate(nullptr, nullptr);
  t.s.UpdateBoneMatrices();
  DSkin skin;
  skin.Allocate(4);
  DBone *bones[] = {t.r, t.a, t.c, t.b};
  for (int i = 0; i < 3; i++) {
    DSkinVertex *v = skin.GetVertex(i);
    v->x = float(i), v->y = 1.5f, v->z = -float(i);
    for (int k = 0; k <= i; k++) v->AddBone(bones[(i + k) % 4], 1.0f + float(k));
  }
  skin.GetVertex(3)->x = 7; // no bones: stays put
  skin.NormalizeAll();
  skin.PrepareArrays();
  std::vector<float> cpu(12);
  skin.SkinVertices(cpu.data());
  std::vector<float> want = SkinThroughArrays(skin, t.s);
  for (int i = 0; i < 12; i++) EXPECT_NEAR(cpu[i], want[i], 1e-4) << i;
  EXPECT_EQ(cpu[9], 7);
  // A posed mesh really moves.
  EXPECT_GT(std::fabs(cpu[0] - skin.GetVertex(0)->x) + std::fabs(cpu[1] - 1.5f), 0.1f);
}

TEST(Skin, DumpWritesOneLinePerVertex) {
  DSkin skin;
  skin.Allocate(2);
  skin.GetVertex(1)->x = 1;
  vtest::MessageCapture messages;
  skin.Dump();
  ASSERT_EQ(messages.count(), 2u);
  EXPECT_NE(messages.texts()[1].find("v: 1 wghts:0.000000, 0.000000, 0.000000, 0.000000   "
                                     "twght:0.000000pos: 1.000000 0.000000 0.000000"),
            std::string::npos)
      << messages.texts()[1];
}

} // namespace
