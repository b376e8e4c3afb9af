// Bone trees, bone matrices, skin weights and CPU skinning.
#include "kzm/anim/danimcontroller.h"
#include "kzm/anim/danimlayer.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/anim/tests/animtest.h"
#include "kzm/math/dquaternion.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using animtest::Translation;

// Rotation about an axis of any length but zero, plus a translation in elements 12 to 14. The axis
// is normalised so that the matrix stays rigid, as GetRigidInverse requires.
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
  // The skeleton owns the bones; the pointers below are shortcuts into its tree.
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
    // relative = parent bind^-1 x own bind, so that parent world x relative gives the bone's bind
    // again when nothing is animated. The root is left out and keeps its default relative matrix.
    for (DBone *x : {a, b, c}) {
      DMatrix4 inv;
      x->GetParent()->bindMatrix.GetRigidInverse(inv);
      x->relativeMatrix.SetProduct(inv, x->bindMatrix);
    }
    // Comes last, when the tree and its matrices are complete, because the bones get their indices
    // from the finished tree.
    s.Prepare();
  }
};

TEST(Skeleton, BonesAreNumberedInPreOrder) {
  Tree t;
  EXPECT_EQ(t.s.GetBoneCount(), 4);
  EXPECT_EQ(t.r->GetIndex(), 0);
  EXPECT_EQ(t.a->GetIndex(), 1);
  // C is numbered before B although it lies deeper: A's whole subtree comes before R's next child.
  EXPECT_EQ(t.c->GetIndex(), 2);
  EXPECT_EQ(t.b->GetIndex(), 3);
  EXPECT_TRUE(t.r->HasDescendant(t.c));
  EXPECT_TRUE(t.a->HasDescendant(t.c));
  EXPECT_FALSE(t.b->HasDescendant(t.c));
  // A bone is not its own descendant.
  EXPECT_FALSE(t.c->HasDescendant(t.c));
}

TEST(Skeleton, BindPoseGivesIdentitySkinningMatrices) {
  Tree t;
  // Without a controller the bones keep the animation matrices they have, here the untouched
  // defaults.
  t.s.Animate(nullptr, nullptr);
  t.s.UpdateBoneMatrices();
  const float *m = t.s.GetBoneMatrixArray();
  // Twelve floats a bone, as three rows of four. World equals bind here, so world x bind^-1 leaves
  // the upper three rows of the identity.
  for (int bone = 0; bone < 4; bone++)
    for (int r = 0; r < 3; r++)
      for (int c = 0; c < 4; c++)
        EXPECT_NEAR(m[12 * bone + 4 * r + c], r == c ? 1 : 0, 1e-5) << bone << " " << r << c;
}

TEST(Skeleton, PoseFollowsTheParentAndTheArrayHoldsRows) {
  Tree t;
  // Set by hand: Animate without a controller has to use these matrices and not reset them.
  t.r->animMatrix = Translation(0, 5, 0);
  t.a->animMatrix = Rigid(0.5f, 0, 0, 1, 0, 0, 0);
  t.s.Animate(nullptr, nullptr);
  t.s.UpdateBoneMatrices();
  // Root: world = relative x bind x anim; children: parent world x relative x anim.
  DMatrix4 want;
  // The root's relative matrix is the identity in this tree, so it can be left out of the expected
  // product.
  want.SetProduct(t.r->bindMatrix, t.r->animMatrix);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(t.r->worldMatrix.m[i], want.m[i], 1e-5);
  DMatrix4 wantC;
  // C has no animation of its own, so it must move with A alone.
  wantC.SetProduct(t.a->worldMatrix, t.c->relativeMatrix);
  for (int i = 0; i < 16; i++) EXPECT_NEAR(t.c->worldMatrix.m[i], wantC.m[i], 1e-5);
  // C's row r, column c of world x bind^-1.
  DMatrix4 inv, s;
  t.c->bindMatrix.GetRigidInverse(inv);
  s.SetProduct(t.c->worldMatrix, inv);
  // C has index 2, so its rows start at float 24. The array is row by row while DMatrix4 is column
  // by column, which is why the comparison below swaps the indices.
  const float *rows = t.s.GetBoneMatrixArray() + 12 * 2;
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 4; c++) EXPECT_NEAR(rows[4 * r + c], s.m[4 * c + r], 1e-5);
  t.s.UpdateBoneCenters();
  DVector3 centre;
  t.c->centerMatrix.TransformPoint(DVector3(0, 0, 0), centre);
  DVector3 wantCentre;
  // The centre matrix places its origin halfway along the bone, which extends along its own x
  // axis.
  t.c->worldMatrix.TransformPoint(DVector3(t.c->GetLength() * 0.5f, 0, 0), wantCentre);
  EXPECT_NEAR(centre.x, wantCentre.x, 1e-5);
}

TEST(Skeleton, FindLooksAtDirectChildrenBeforeSubtrees) {
  DSkeleton s;
  DBone *r = new DBone("R", nullptr);
  s.SetRoot(r);
  DBone *p = r->AddChild("P");
  // The first "dup" in pre-order, yet the search from the root must return the other one, a direct
  // child of R. Names need not be unique.
  DBone *deep = p->AddChild("dup");
  DBone *q = r->AddChild("dup");
  EXPECT_EQ(s.FindBone("dup"), q);
  EXPECT_EQ(p->Find("dup"), deep);
  EXPECT_EQ(s.FindBone("R"), r);
  EXPECT_EQ(s.FindBone("r"), nullptr); // case-sensitive
  EXPECT_EQ(s.FindBone("nothing"), nullptr);
  // P already has one child, so eight more fill it up to nine. The next AddChild returns null and
  // leaves the count alone.
  for (int i = 1; i < 9; i++) ASSERT_TRUE(p->AddChild("x"));
  EXPECT_EQ(p->AddChild("tenth"), nullptr);
  EXPECT_EQ(p->GetChildCount(), 9);
  vtest::MessageCapture messages;
  // A bone on the stack: had the skeleton taken it over, it would later delete memory that never
  // came from new.
  DBone other("other", nullptr);
  s.SetRoot(&other); // refused and not taken
  EXPECT_EQ(s.GetRoot(), r);
  EXPECT_TRUE(messages.contains("Rootbone already exists"));
}

TEST(Skeleton, DeepChainIsWalkedWithoutRecursion) {
  DSkeleton s;
  DBone *b = new DBone("0", nullptr);
  s.SetRoot(b);
  // A single chain 60000 bones deep, where a function calling itself once per level could exhaust
  // the stack. Numbering, searching, animating and, at the end of the test, destroying the tree
  // all have to cope with it.
  for (int i = 1; i < 60000; i++) b = b->AddChild("x");
  s.Prepare();
  EXPECT_EQ(s.GetBoneCount(), 60000);
  EXPECT_EQ(b->GetIndex(), 59999);
  // A name that does not occur forces the search through the whole chain.
  EXPECT_EQ(s.FindBone("missing"), nullptr);
  s.Animate(nullptr, nullptr);
}

TEST(SkinVertex, AddBoneFillsThenReplacesTheLightestAndNormalises) {
  DBone bones[6];
  // The start weights fill the first "used" slots. With a slot free, the new weight goes in as it
  // is. With all four taken, it replaces the lightest if it is heavier, and then the weights are
  // divided by their sum: 0.4 + 0.3 + 0.2 + 0.15 = 1.05.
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
    // AddBone returns true even when the new bone was too light to get a slot.
    EXPECT_TRUE(v.AddBone(&bones[5], c.w));
    for (int k = 0; k < 4; k++) {
      EXPECT_NEAR(v.weights[k], c.want[k], 1e-6) << k;
      // The newcomer in its slot, the old bones in theirs, and null in the slots that were never
      // filled.
      const DBone *want = k == c.replaced ? &bones[5] : k < c.used ? &bones[k] : nullptr;
      EXPECT_EQ(v.bones[k], want) << k;
    }
  }
}

TEST(SkinVertex, WeightsSummingToZeroStayZero) {
  DBone a, b;
  DSkinVertex v = {};
  v.bones[0] = &a, v.bones[1] = &b;
  // The sum is 0 here, and dividing by it would turn the weights into NaN.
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
    // Both arrays hold four floats a vertex, one for each bone slot.
    const float *w = skin.GetWeightArray() + 4 * i, *o = skin.GetBoneOffsetArray() + 4 * i;
    float r[3] = {0, 0, 0}, sum = w[0] + w[1] + w[2] + w[3];
    for (int k = 0; k < 4; k++) {
      // An offset counts rows of four floats: 6 leads to float 24, where bone 2 starts. Empty
      // slots point at bone 0 but have weight 0, so they add nothing.
      const float *rows = s.GetBoneMatrixArray() + 4 * int(o[k]);
      for (int j = 0; j < 3; j++)
        r[j] += w[k] * (rows[4 * j] * v->x + rows[4 * j + 1] * v->y + rows[4 * j + 2] * v->z +
                        rows[4 * j + 3]);
    }
    // Without any weight the blend would collapse to the origin, so the position is passed through
    // unchanged.
    out.insert(out.end(), {sum > 0 ? r[0] : v->x, sum > 0 ? r[1] : v->y, sum > 0 ? r[2] : v->z});
  }
  return out;
}

TEST(Skin, CpuSkinningEqualsTheBoneMatrixBlend) {
  Tree t;
  // R, A and C move while B just follows R, so the blended bones carry clearly different matrices.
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
    // Vertex i gets i + 1 bones with weights 1, 2, 3. Vertex 2, for example, takes C, B and R, the
    // index wrapping round from 3 to 0.
    for (int k = 0; k <= i; k++) v->AddBone(bones[(i + k) % 4], 1.0f + float(k));
  }
  skin.GetVertex(3)->x = 7; // no bones: stays put
  // AddBone does not normalise while slots are free, so it is done here: the weights 1, 2, 3
  // become 1/6, 1/3 and 1/2. The arrays are prepared afterwards so that they hold the final
  // weights.
  skin.NormalizeAll();
  skin.PrepareArrays();
  std::vector<float> cpu(12);
  skin.SkinVertices(cpu.data());
  std::vector<float> want = SkinThroughArrays(skin, t.s);
  for (int i = 0; i < 12; i++) EXPECT_NEAR(cpu[i], want[i], 1e-4) << i;
  // Float 9 is the x of vertex 3, the one without bones.
  EXPECT_EQ(cpu[9], 7);
  // A posed mesh really moves.
  EXPECT_GT(std::fabs(cpu[0] - skin.GetVertex(0)->x) + std::fabs(cpu[1] - 1.5f), 0.1f);
}

TEST(Skin, DumpWritesOneLinePerVertex) {
  DSkin skin;
  skin.Allocate(2);
  // Sets the second vertex apart, so that its line shows both the index and the position of the
  // right vertex.
  skin.GetVertex(1)->x = 1;
  vtest::MessageCapture messages;
  skin.Dump();
  ASSERT_EQ(messages.count(), 2u);
  EXPECT_NE(messages.texts()[1].find("v: 1 wghts:0.000000, 0.000000, 0.000000, 0.000000   "
                                     "twght:0.000000pos: 1.000000 0.000000 0.000000"),
            std::string::npos)
      << messages.texts()[1];
}

// The pose in plain scalar arithmetic, every sum in the order the skeleton
// has always used: a faster path must give the same bits.
namespace scalar {

// Column-major product. The result is built in a local array, so out may be the same memory as a
// or b, which the pose test relies on. The order of the additions matters, as float sums depend on
// it.
void Product(const float *a, const float *b, float *out) { // out = a x b
  float r[16];
  for (int j = 0; j < 4; j++)
    for (int row = 0; row < 4; row++)
      r[4 * j + row] = a[row] * b[4 * j] + a[4 + row] * b[4 * j + 1] + a[8 + row] * b[4 * j + 2] +
                       a[12 + row] * b[4 * j + 3];
  std::memcpy(out, r, sizeof r);
}

struct Sample {
  DQuaternion rotation;
  float position[3];
};

// One clip's sample of a track; false without keys.
bool SampleClip(const DAnimSequence *q, float time, float weight, int track, Sample &out) {
  const DAnimTrack *t = q->GetTrack(track);
  // A missing track and one without keys count alike: the clip has no say for this bone.
  if (!t || t->GetKeyCount() == 0) return false;
  const DAnimKey *keys = t->GetKeys();
  DAnimKeyPair pair = kzmLocateKeys(keys, t->GetKeyCount(), time, q->GetDuration());
  const DAnimKey &prev = keys[pair.prev];
  // No following key to blend with, so the pose of the located key is held as it is.
  if (pair.next < 0) {
    out.rotation = prev.rotation;
    for (int i = 0; i < 3; i++) out.position[i] = prev.position[i];
    return true;
  }
  const DAnimKey &next = keys[pair.next];
  prev.rotation.Slerp(next.rotation, pair.f, out.rotation);
  // The weight scales the step away from the earlier key, not the whole position. From 2 to 6 with
  // f = 0.5 and weight 0.25 this gives 2 + 0.125 x 4 = 2.5.
  for (int i = 0; i < 3; i++)
    out.position[i] = prev.position[i] + pair.f * weight * (next.position[i] - prev.position[i]);
  return true;
}

// The animation matrix of a track from the playing clips, the last first;
// false (matrix untouched) when none has keys for it.
bool Anim(const DAnimController &c, int track, float *m) {
  // A bone with track -1 leaves here, before the number is used as a slot.
  if (track < 0 || track >= DAnimSequence::MAX_TRACKS) return false;
  Sample result, s;
  bool have = false;
  const auto &entries = c.GetEntries();
  // Counts down with an unsigned index: the test comes before the decrement, so the loop ends
  // after entry 0 and does nothing when there are no entries.
  for (size_t i = entries.size(); i-- > 0;) {
    const DAnimController::BlendObject *e = entries[i];
    // The first clip with keys writes straight into result. Later ones go into s and are blended
    // in below.
    if (!SampleClip(e->GetSequence(), e->GetTime(), e->GetWeight(), track, have ? s : result))
      continue;
    if (have) {
      // Positions add up in full, since the weight already went into each sample. Rotations turn
      // from the result so far towards this clip by its weight, so the order of the clips matters.
      for (int k = 0; k < 3; k++) result.position[k] += s.position[k];
      // A copy, because Slerp writes to result.rotation while it reads its start value.
      DQuaternion r = result.rotation;
      r.Slerp(s.rotation, e->GetWeight(), result.rotation);
    }
    have = true;
  }
  if (!have) return false;
  const float w = result.rotation.w, x = result.rotation.x, y = result.rotation.y,
              z = result.rotation.z;
  const float ww = w * w, xx = x * x, yy = y * y, zz = z * z;
  // Quaternion to matrix without normalising first: m[15] below is the squared length, which may
  // differ from 1 in the last bits, and those bits are compared too.
  m[0] = ww + xx - yy - zz;
  m[4] = 2 * (x * y - w * z);
  m[8] = 2 * (x * z + w * y);
  m[1] = 2 * (x * y + w * z);
  m[5] = ww - xx + yy - zz;
  m[9] = 2 * (y * z - w * x);
  m[2] = 2 * (x * z - w * y);
  m[6] = 2 * (y * z + w * x);
  m[10] = ww - xx - yy + zz;
  m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0;
  m[15] = ww + xx + yy + zz;
  // Added to the zeros set above, not assigned: 0 + (-0) is +0, and a bitwise comparison sees the
  // difference.
  for (int k = 0; k < 3; k++) m[12 + k] += result.position[k];
  return true;
}

// Rows 0..2 of world x bind^-1.
void BoneRows(const float *w, const float *m, float *out) {
  // Inverse of a rigid matrix, as four columns of three: the rotation transposed, then minus the
  // transposed rotation times the translation. It holds only for bind matrices without scale or
  // shear.
  const float inv[12] = {m[0],
                         m[4],
                         m[8],
                         m[1],
                         m[5],
                         m[9],
                         m[2],
                         m[6],
                         m[10],
                         -(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]),
                         -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]),
                         -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14])};
  for (int r = 0; r < 3; r++) {
    for (int c = 0; c < 3; c++)
      out[4 * r + c] = w[r] * inv[3 * c] + w[4 + r] * inv[3 * c + 1] + w[8 + r] * inv[3 * c + 2];
    // The fourth column also takes the world translation, because the inverse has an implied 1
    // there.
    out[4 * r + 3] = w[r] * inv[9] + w[4 + r] * inv[10] + w[8 + r] * inv[11] + w[12 + r];
  }
}

} // namespace scalar

// A bushy skeleton of 75 bones (three children a bone; some on no track or
// one without keys) in random binds, playing clips with own and shared key
// times, alone and blended, over many frames and past the clips' ends.
TEST(Skeleton, PosesMatchTheScalarArithmeticBitForBit) {
  constexpr int BONES = 75, KEYS = 23;
  // The fixed seed makes the generator deliver the same sequence in each run, so a failing frame
  // and bone can be found again.
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> u(-1, 1);
  DSkeleton skeleton;
  std::vector<DBone *> bones;
  for (int i = 0; i < BONES; i++) {
    // Bone i hangs under bone (i - 1) / 3: 1 to 3 under the root, 4 to 6 under bone 1. A parent
    // thus precedes its children in the vector, which is breadth-first and not the skeleton's own
    // pre-order.
    DBone *b = i ? bones[size_t((i - 1) / 3)]->AddChild("b") : new DBone("root", nullptr);
    if (!i) skeleton.SetRoot(b);
    b->bindMatrix.FromEuler(u(rng), u(rng), u(rng));
    b->bindMatrix.m[12] = 4 * u(rng), b->bindMatrix.m[13] = 4 * u(rng);
    b->bindMatrix.m[14] = 4 * u(rng);
    if (i) {
      DMatrix4 inv;
      bones[size_t((i - 1) / 3)]->bindMatrix.GetRigidInverse(inv);
      b->relativeMatrix.SetProduct(inv, b->bindMatrix);
    }
    // Bone 7 has no track at all, and bone 9 names one that no clip fills.
    b->SetTrack(i == 7 ? -1 : i == 9 ? 200 : i);
    bones.push_back(b);
  }
  skeleton.Prepare();
  // Own key times; shared ones; shared ones with a track left empty.
  std::unique_ptr<DAnimSequence> clips[3];
  for (int k = 0; k < 3; k++) {
    clips[k] = std::make_unique<DAnimSequence>("clip");
    clips[k]->SetDuration(1.5f + 0.25f * float(k));
    for (int t = 0; t < BONES; t++) {
      auto *track = new DAnimTrack;
      // 23 keys a track, except for track 5 of the third clip, which stays empty.
      for (int j = 0; j < (k == 2 && t == 5 ? 0 : KEYS); j++) {
        DAnimKey key;
        // Only the first clip shifts its inner keys, by up to 0.008. The keys are 1.5 / 22, about
        // 0.068, apart, so they stay in order, and the first and last remain at 0 and at the
        // duration.
        const float shift = k == 0 && j > 0 && j < KEYS - 1 ? 0.002f * float(t % 5) : 0;
        key.time = clips[k]->GetDuration() * float(j) / float(KEYS - 1) + shift;
        for (float &p : key.position) p = u(rng);
        // Adding 2 keeps the axis' z at 1 or more, so the axis can never be zero.
        key.rotation.FromAxisAngle(DVector3(u(rng), u(rng), u(rng) + 2), 2 * u(rng));
        track->AddKey(key);
      }
      clips[k]->SetTrack(track, t);
    }
  }
  struct Case {
    const char *name;
    std::vector<std::pair<int, float>> layers; // clip, weight
  } cases[] = {{"own key times", {{0, -1}}},
               {"shared key times", {{1, -1}}},
               {"two blended", {{0, -1}, {1, 0.3f}}},
               {"three blended", {{2, -1}, {0, 0.25f}, {1, 0.4f}}}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DAnimController controller;
    for (auto [clip, weight] : c.layers)
      controller.AddLayer(clips[clip].get(), new DAnimLayerPlay(-1, 1 + 0.1f * weight), weight);
    // Bones without keys keep their old matrix, so the leftovers of the previous case are cleared.
    // The reference matrices start as copies of the same values.
    for (DBone *b : bones) b->animMatrix.SetIdentity();
    std::vector<float> world(16 * BONES), anim(16 * BONES);
    for (int i = 0; i < BONES; i++)
      std::memcpy(&anim[16 * size_t(i)], bones[size_t(i)]->animMatrix.m, 64);
    for (int frame = 0; frame < 130; frame++) {
      // Uneven steps, with 0.05 in each seventh frame. Together they add up to about 2.8, more
      // than the longest duration of 2.
      controller.Update(frame % 7 ? 1.0f / 60 : 0.05f);
      skeleton.Animate(nullptr, &controller);
      skeleton.UpdateBoneMatrices();
      for (int i = 0; i < BONES; i++) {
        const DBone *b = bones[size_t(i)];
        float *a = &anim[16 * size_t(i)], *w = &world[16 * size_t(i)];
        // The result is ignored on purpose: on false the matrix keeps its last value, and the
        // skeleton must do the same.
        scalar::Anim(controller, b->GetTrack(), a);
        // Float products depend on their grouping, so it is part of what is tested: a child takes
        // relative x anim first and then the parent's world, the root bind x anim first and then
        // its relative matrix. The parent's world is ready because it has the lower i.
        if (i) {
          scalar::Product(b->relativeMatrix.m, a, w);
          scalar::Product(&world[16 * size_t((i - 1) / 3)], w, w);
        } else {
          scalar::Product(b->bindMatrix.m, a, w);
          scalar::Product(b->relativeMatrix.m, w, w);
        }
        float rows[12];
        scalar::BoneRows(w, b->bindMatrix.m, rows);
        ASSERT_EQ(std::memcmp(b->animMatrix.m, a, 64), 0) << "frame " << frame << " bone " << i;
        ASSERT_EQ(std::memcmp(b->worldMatrix.m, w, 64), 0) << "frame " << frame << " bone " << i;
        // Looked up by GetIndex, since the array is in pre-order: bone 4, the first child of bone
        // 1, has index 2. 48 bytes are the bone's twelve floats.
        ASSERT_EQ(std::memcmp(skeleton.GetBoneMatrixArray() + 12 * b->GetIndex(), rows, 48), 0)
            << "frame " << frame << " bone " << i;
      }
    }
  }
}

} // namespace
