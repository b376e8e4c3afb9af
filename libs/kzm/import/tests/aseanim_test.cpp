// The skeleton dialect: bones, keys and their times, skin weights, append
// mode and its checks, errors shown through the dialog hook.
#include "kzm/anim/danimation.h"
#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/import/aseanim.h"
#include "kzm/import/importdialogs.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The name is followed by blanks that must not become part of it, since the tests look bones up by
// the bare name. A parent of NULL makes the bone a root, and rest holds its weights and keys.
std::string Bone(const char *name, const char *parent, const char *pos, const std::string &rest) {
  return std::string("*BONE {\n *BONENAME ") + name + "  \n *PARENTNAME " + parent + "\n *POSXYZ " +
         pos + "\n *ROXYZW 0 0 0 1\n *SCAXYZ 1 1 1\n *LENGTH 2\n" + rest + "}\n";
}
// The time keeps its colon, as in "-5:", so the reader has to cope with it.
std::string Key(const char *time, const char *pos) {
  return std::string(" *ANITIME ") + time + "\n *ANIPOSXYZ " + pos + "\n *ANIROXYZW 0 0 0 1\n";
}

// Two bones that share vertex 1 with half the weight each. The arm names vertex 2 twice, the
// second time with weight 0. The default of 3 matches the object's vertices; another count
// provokes the mismatch error.
std::string Skeleton(int indexCount = 3) {
  return "*FRAMERATE 10\n*INDEXCOUNT " + std::to_string(indexCount) + "\n*VERTCOUNT 3\n" +
         Bone("root", "NULL", "0 0 0",
              " *WEIGHT 0 1.0\n *WEIGHT 1 0.5\n" + Key("-5:", "1 2 3") + Key("0:", "4 5 6")) +
         Bone("arm", "root", "0 1 0",
              " *WEIGHT 1 0.5\n *WEIGHT 2 1\n *WEIGHT 2 0\n" + Key("3:", "0 0 0"));
}

// Holds what the text hook received, in a static list because the hook has no user argument.
struct Errors {
  static std::vector<std::string> &Texts() {
    static std::vector<std::string> t;
    return t;
  }
};

class ASEAnim : public ::testing::Test {
protected:
  // The object has to exist before the import, as the skin is checked against its vertex count and
  // takes its positions. The x values 1, 2, 3 tell the vertices apart.
  void SetUp() override {
    Errors::Texts().clear();
    DImportDialogHooks h{};
    h.text = [](const char *title, const char *text) {
      // Title and text are joined, so one string compares both.
      Errors::Texts().push_back(std::string(title) + ": " + text);
    };
    kzmSetImportDialogHooks(&h);
    object_ = new DGeob(&model_);
    object_->vertices = 3;
    object_->positions.assign({1, 0, 0, 2, 0, 0, 3, 0, 0});
    model_.AddGeob(object_);
  }
  void TearDown() override {
    kzmSetImportDialogHooks(nullptr);
    delete skin_;
    delete animation_;
    delete skeleton_;
  }
  // The importer works on the fixture's own pointers. They are null before the first import, which
  // creates the objects; a second call in the same test finds them set and appends to them. The
  // file name without its extension becomes the clip's name.
  bool Import(const std::string &text, const char *name = "walk.ase") {
    std::string path = dir_.file(name);
    vtest::WriteFileBytes(path, text);
    return kzmImportASEAnimation(animation_, skeleton_, object_, skin_, map_, path.c_str());
  }
  vtest::TempDir dir_;
  vtest::MessageCapture messages_;
  DGeode model_;
  DGeob *object_ = nullptr;
  // Each model vertex comes from the file vertex of the same number, so the weights need no
  // reordering.
  std::vector<int> map_{0, 1, 2};
  DAnimation *animation_ = nullptr;
  DSkeleton *skeleton_ = nullptr;
  DSkin *skin_ = nullptr;
};

TEST_F(ASEAnim, FirstImportBuildsSkeletonSkinAndClip) {
  ASSERT_TRUE(Import(Skeleton()));
  ASSERT_NE(skeleton_, nullptr);
  DBone *root = skeleton_->GetRoot();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(root->GetNameText(), "root");
  DBone *arm = skeleton_->FindBone("arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_EQ(arm->GetParent(), root);
  // Element 13 is the y translation. The bone's own position is not swapped, unlike the positions
  // of the keys.
  EXPECT_FLOAT_EQ(arm->relativeMatrix.m[13], 1.0f);
  EXPECT_FLOAT_EQ(arm->GetLength(), 2.0f);

  ASSERT_EQ(animation_->GetSequenceCount(), 1);
  DAnimSequence *clip = animation_->GetSequence(0);
  EXPECT_STREQ(clip->GetName(), "walk");
  DAnimTrack *t = clip->GetTrack(root->GetTrack());
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->GetKeyCount(), 2);
  // -5 and 0 become frames 0 and 5 of 0.1 s; the first two values swap.
  EXPECT_FLOAT_EQ(t->GetKey(0)->time, 0.0f);
  EXPECT_FLOAT_EQ(t->GetKey(1)->time, 0.5f);
  EXPECT_FLOAT_EQ(t->GetKey(0)->position[0], 2.0f);
  EXPECT_FLOAT_EQ(t->GetKey(0)->position[1], 1.0f);
  // The mask is compared as a whole, so every bit of HAS_POSITION has to be set.
  EXPECT_EQ(t->GetKey(0)->flags & DAnimKey::HAS_POSITION, DAnimKey::HAS_POSITION);
  // The arm's key at 3 is offset by the clip's 5: 0.8 s, the clip's length.
  EXPECT_FLOAT_EQ(clip->GetTrack(arm->GetTrack())->GetKey(0)->time, 0.8f);
  EXPECT_FLOAT_EQ(clip->GetDuration(), 0.8f);

  ASSERT_NE(skin_, nullptr);
  ASSERT_EQ(skin_->GetVertexCount(), 3);
  const DSkinVertex *v1 = skin_->GetVertex(1);
  // Bones are listed in the order of the file, root before arm.
  EXPECT_EQ(v1->bones[0], root);
  EXPECT_EQ(v1->bones[1], arm);
  EXPECT_FLOAT_EQ(v1->x, 2.0f);
  EXPECT_EQ(skin_->GetVertex(2)->bones[1], nullptr); // weight 0 adds nothing
}

TEST_F(ASEAnim, AppendAddsAClipAndChecksTheBones) {
  ASSERT_TRUE(Import(Skeleton()));
  DSkeleton *kept = skeleton_;
  ASSERT_TRUE(Import(Skeleton(), "run.ase"));
  // Appending must keep the same skeleton object, because the clips and the skin refer to its
  // bones.
  EXPECT_EQ(skeleton_, kept);
  ASSERT_EQ(animation_->GetSequenceCount(), 2);
  EXPECT_STREQ(animation_->GetSequence(1)->GetName(), "run");

  // Both files give the correct *INDEXCOUNT of 3, so only the bones can be at fault: first one
  // bone instead of two, then two of which the second has another name.
  EXPECT_FALSE(Import("*INDEXCOUNT 3\n" + Bone("root", "NULL", "0 0 0", ""), "one.ase"));
  EXPECT_EQ(Errors::Texts().back(), "Error: Bonecount does not match");
  EXPECT_FALSE(Import("*INDEXCOUNT 3\n" + Bone("root", "NULL", "0 0 0", "") +
                          Bone("leg", "root", "0 0 0", ""),
                      "two.ase"));
  EXPECT_EQ(Errors::Texts().back(), "Error: Bone of skeleton file does not match: leg");
  EXPECT_EQ(skeleton_, kept); // an append that fails keeps what was there
  EXPECT_EQ(animation_->GetSequenceCount(), 2);
}

// A failed first import must leave all three pointers null. The loop depends on it too, as a
// leftover skeleton would turn the next case into an append with other checks.
TEST_F(ASEAnim, ErrorsShownAndFirstImportUndone) {
  struct Case {
    const char *name;
    std::string text;
    const char *error;
  } cases[] = {
      {"vertex count", Skeleton(4),
       "Error: Skinning vertex count does not match Mesh vertex count."},
      {"key without position", "*BONE {\n *ANITIME 1:\n *ANIROXYZW 0 0 0 1\n}\n",
       "Error: Failed to Load Bones."},
      {"end inside a bone", "*BONE {\n *BONENAME x\n", "Error: Failed to Load Bones."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Import(c.text));
    // Stops here when no error was shown, since back() on an empty list is undefined.
    ASSERT_FALSE(Errors::Texts().empty());
    EXPECT_EQ(Errors::Texts().back(), c.error);
    EXPECT_EQ(animation_, nullptr);
    EXPECT_EQ(skeleton_, nullptr);
    EXPECT_EQ(skin_, nullptr);
  }
}

TEST_F(ASEAnim, BoneLimitAndSelfParentedBones) {
  // b0 to b79 form one chain in which each bone names the one before as its parent, more than the
  // 75 that fit. The bones beyond the limit are skipped with a message, and the import still
  // succeeds.
  std::string text = "*INDEXCOUNT 3\n" + Bone("b0", "NULL", "0 0 0", Key("0:", "0 0 0"));
  for (int i = 1; i < 80; i++)
    text +=
        Bone(("b" + std::to_string(i)).c_str(), ("b" + std::to_string(i - 1)).c_str(), "0 0 0", "");
  text += Bone("self", "self", "0 0 0", "");
  ASSERT_TRUE(Import(text));
  EXPECT_TRUE(messages_.contains("Only 75 bones per skeleton allowed, skipping bone."));
  // Prepare runs before the bones are counted.
  skeleton_->Prepare();
  EXPECT_EQ(skeleton_->GetBoneCount(), 75);
}

} // namespace
