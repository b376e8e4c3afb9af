// The .anim file: a hand-made fixture of all three sections read and written
// back byte for byte, the model loader, and hostile files.
#include "kzm/anim/danimation.h"
#include "kzm/anim/danimfile.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/anim/tests/animtest.h"
#include "vendax/core/qfile.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using animtest::Bytes;
using animtest::Translation;

// World-space bind matrices as pure translations, so the relative ones below follow by
// subtraction: A minus R is (1,3,3) - (1,2,3) = (0,1,0). Small whole numbers are exact in a float,
// which lets the tests compare with equality.
const DMatrix4 BIND_R = Translation(1, 2, 3), BIND_A = Translation(1, 3, 3),
               BIND_C = Translation(1, 4, 3), BIND_B = Translation(2, 2, 3);
// REL_R stays default-constructed, the same matrix Translation starts from. The root has no parent
// to be relative to.
const DMatrix4 REL_R, REL_A = Translation(0, 1, 0), REL_C = Translation(0, 1, 0),
                      REL_B = Translation(1, 0, 0);

// Bones stand in pre-order, each after the parent it names, with C under A before R's second child
// B. The export comparison needs this order, because the skeleton is written back by walking the
// tree. C has track -1, the value for a bone that no track moves.
Bytes SkeletonSection() {
  return Bytes()
      .id("BONS")
      .bone("R", "NULL", 0, BIND_R.m, REL_R.m, 2)
      .bone("A", "R", 1, BIND_A.m, REL_A.m, 1.5f)
      .bone("C", "A", -1, BIND_C.m, REL_C.m, 0)
      .bone("B", "R", 2, BIND_B.m, REL_B.m, 0.5f)
      .id("BOES");
}

// Appends three vertices with two, no and one weight, so that full, partly filled and empty slots
// all occur. Bones are referred to by name, hence this section belongs after the skeleton. The
// weights of a vertex sum to exactly 1 (0.75 + 0.25), so normalising them would not change a bit.
Bytes &SkinSection(Bytes &b) {
  return b.id("SKIN")
      .i32(3)
      .id("WEVR")
      .f(0.5f)
      .f(1)
      .f(1.5f)
      .id("DACH")
      .str("A")
      .f(0.75f)
      .id("DACE")
      .id("DACH")
      .str("R")
      .f(0.25f)
      .id("DACE")
      .id("WEVE")
      .id("WEVR")
      .f(1)
      .f(1)
      .f(1)
      .id("WEVE")
      .id("WEVR")
      .f(2)
      .f(0)
      .f(0)
      .id("DACH")
      .str("C")
      .f(1)
      .id("DACE")
      .id("WEVE")
      .id("SKIE");
}

// One sequence with a single track in slot 1, which leaves slot 0 empty. A key is eleven floats:
// time, three of position, four of rotation as x, y, z, w, and three extra ones. The second
// rotation (0, 0, 0.5, 0.75) is deliberately not of unit length: a reader that normalised it would
// fail the byte comparison.
Bytes &AnimationSection(Bytes &b) {
  return b.id("ANIN")
      .id("ANSQ")
      .str("wave")
      .f(2)
      .id("ANTR")
      .i32(1)
      .id("ANKY")
      .f(0)
      .f(0)
      .f(0)
      .f(0)
      .f(0)
      .f(0)
      .f(0)
      .f(1)
      .f(7)
      .f(8)
      .f(9)
      .id("ANKE")
      .id("ANKY")
      .f(2)
      .f(1)
      .f(2)
      .f(3)
      .f(0)
      .f(0)
      .f(0.5f)
      .f(0.75f)
      .f(0)
      .f(0)
      .f(0)
      .id("ANKE")
      .id("ANTE")
      .id("ANSE")
      .id("ANIE");
}

// The sections go in the order skeleton, skin, animation, the same in which the round trip exports
// them.
std::string Fixture() {
  Bytes b = SkeletonSection();
  SkinSection(b);
  AnimationSection(b);
  return b.s;
}

// Owns what the loader hands out. Members are destroyed in reverse order, so the skeleton goes
// last and the bone pointers held by the skin's vertices stay valid until the skin is gone.
struct Loaded {
  std::unique_ptr<DSkeleton> skeleton;
  std::unique_ptr<DSkin> skin;
  std::unique_ptr<DAnimation> animation;
  bool ok = false;
};

// Through the model loader: the bytes as "<dir>/m.anim" beside "m.dof".
Loaded LoadBytes(const std::string &bytes) {
  // Only m.anim is written. The loader is given the m.dof name and derives the animation's name
  // from it, without needing the model file to exist.
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("m.anim"), bytes);
  // Left unset on purpose: the loader has to fill in all three, on failure too, since the
  // unique_ptrs below take over whatever is in them.
  DSkeleton *skeleton;
  DSkin *skin;
  DAnimation *animation;
  Loaded l;
  l.ok = kzmLoadModelAnimation(dir.file("m.dof").c_str(), &skeleton, &skin, &animation);
  l.skeleton.reset(skeleton);
  l.skin.reset(skin);
  l.animation.reset(animation);
  return l;
}

// Exact comparison, since the elements pass through the file as raw float bits and nothing is
// computed on the way.
void ExpectMatrix(const DMatrix4 &got, const DMatrix4 &want) {
  for (int i = 0; i < 16; i++) EXPECT_EQ(got.m[i], want.m[i]) << "element " << i;
}

TEST(AnimFile, FixtureReadsAndWritesBackByteForByte) {
  Loaded l = LoadBytes(Fixture());
  ASSERT_TRUE(l.ok);
  ASSERT_TRUE(l.skeleton && l.skin && l.animation);

  DSkeleton &s = *l.skeleton;
  ASSERT_EQ(s.GetBoneCount(), 4);
  // The expected values are indexed by bone index, which is also the order of the records in the
  // file.
  const char *order[] = {"R", "A", "C", "B"};
  const char *parents[] = {nullptr, "R", "A", "R"};
  const int tracks[] = {0, 1, -1, 2};
  const float lengths[] = {2, 1.5f, 0, 0.5f};
  const DMatrix4 *binds[] = {&BIND_R, &BIND_A, &BIND_C, &BIND_B};
  const DMatrix4 *rels[] = {&REL_R, &REL_A, &REL_C, &REL_B};
  for (int i = 0; i < 4; i++) {
    // The bone array is in index order: entry i must report i as its own index.
    DBone *b = s.GetBones()[i];
    SCOPED_TRACE(order[i]);
    EXPECT_STREQ(b->GetNameText(), order[i]);
    EXPECT_EQ(b->GetIndex(), i);
    if (parents[i]) {
      EXPECT_STREQ(b->GetParent()->GetNameText(), parents[i]);
    } else {
      EXPECT_EQ(b->GetParent(), nullptr);
    }
    EXPECT_EQ(b->GetTrack(), tracks[i]);
    EXPECT_EQ(b->GetLength(), lengths[i]);
    ExpectMatrix(b->bindMatrix, *binds[i]);
    // Right after loading, before any animation, the world matrix already equals the bind matrix.
    ExpectMatrix(b->worldMatrix, *binds[i]);
    ExpectMatrix(b->relativeMatrix, *rels[i]);
  }

  DSkin &k = *l.skin;
  ASSERT_EQ(k.GetVertexCount(), 3);
  const DSkinVertex *v0 = k.GetVertex(0), *v1 = k.GetVertex(1), *v2 = k.GetVertex(2);
  EXPECT_EQ(v0->x, 0.5f);
  EXPECT_EQ(v0->y, 1);
  EXPECT_EQ(v0->z, 1.5f);
  // Slots fill in file order, and the names have been resolved to the skeleton's own bones, so
  // pointers are compared here.
  EXPECT_EQ(v0->bones[0], s.FindBone("A"));
  EXPECT_EQ(v0->bones[1], s.FindBone("R"));
  EXPECT_EQ(v0->bones[2], nullptr);
  EXPECT_EQ(v0->weights[0], 0.75f);
  EXPECT_EQ(v0->weights[1], 0.25f);
  EXPECT_EQ(v1->bones[0], nullptr);
  EXPECT_EQ(v2->bones[0], s.FindBone("C"));
  // Weight and bone-offset arrays: bone index x 3, zeros for empty slots.
  const float weights[12] = {0.75f, 0.25f, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  // Offsets count rows of the bone matrix array, three to a bone: A has index 1 and gives 3, C has
  // index 2 and gives 6 in the third vertex's first slot. R gives 0, the same as an empty slot, so
  // only the weight tells the two apart.
  const float offsets[12] = {3, 0, 0, 0, 0, 0, 0, 0, 6, 0, 0, 0};
  for (int i = 0; i < 12; i++) {
    EXPECT_EQ(k.GetWeightArray()[i], weights[i]) << i;
    EXPECT_EQ(k.GetBoneOffsetArray()[i], offsets[i]) << i;
  }

  DAnimation &a = *l.animation;
  ASSERT_EQ(a.GetSequenceCount(), 1);
  DAnimSequence *q = a.GetSequence(0);
  EXPECT_STREQ(q->GetName(), "wave");
  EXPECT_EQ(q->GetDuration(), 2);
  // The count reaches up to the highest slot used: one track in slot 1 makes 2, with slot 0 null.
  EXPECT_EQ(q->GetTrackCount(), 2);
  EXPECT_EQ(q->GetTrack(0), nullptr);
  ASSERT_TRUE(q->GetTrack(1));
  ASSERT_EQ(q->GetTrack(1)->GetKeyCount(), 2);
  const DAnimKey *key = q->GetTrack(1)->GetKey(1);
  EXPECT_EQ(key->time, 2);
  EXPECT_EQ(key->position[2], 3);
  EXPECT_EQ(key->rotation.z, 0.5f);
  EXPECT_EQ(key->rotation.w, 0.75f);
  EXPECT_EQ(q->GetTrack(1)->GetKey(0)->extra[2], 9);

  vtest::TempDir dir;
  {
    // The inner braces end the file object's life, so that the output is closed before it is read
    // back. The three exports go into one file one after another, in section order.
    QFile out(dir.file("back.anim").c_str(), QFile::WRITE);
    s.Export(&out);
    k.Export(&out);
    a.Export(&out);
  }
  EXPECT_EQ(vtest::ReadFileBytes(dir.file("back.anim")), Fixture());
}

// Import succeeds on a section without bones, while the model loader turns the same content down,
// as the "no bones" case shows.
TEST(AnimFile, EmptySkeletonWritesAnEmptySectionThatReadsBackEmpty) {
  vtest::TempDir dir;
  DSkeleton empty;
  {
    QFile out(dir.file("e.anim").c_str(), QFile::WRITE);
    empty.Export(&out);
  }
  EXPECT_EQ(vtest::ReadFileBytes(dir.file("e.anim")), Bytes().id("BONS").id("BOES").s);
  QFile in(dir.file("e.anim").c_str(), QFile::READ);
  DSkeleton s;
  EXPECT_TRUE(s.Import(&in));
  EXPECT_EQ(s.GetRoot(), nullptr);
}

TEST(AnimFile, NoFileOrNoBonsLoadsNothingAndLeavesTheSkeleton) {
  vtest::TempDir dir;
  // A non-null marker that is never dereferenced. It proves that the loader clears the pointer
  // itself when the file is missing.
  DSkeleton *skeleton = reinterpret_cast<DSkeleton *>(1);
  DSkin *skin = nullptr;
  DAnimation *animation = nullptr;
  EXPECT_FALSE(kzmLoadModelAnimation(dir.file("none.dof").c_str(), &skeleton, &skin, &animation));
  EXPECT_EQ(skeleton, nullptr);

  std::string bytes = Bytes().id("SKIN").i32(0).id("SKIE").s;
  // Import on a skeleton that already has a root: a file that starts with another section must be
  // refused before the old tree is touched.
  DSkeleton s;
  s.SetRoot(new DBone("keep", nullptr));
  QFile f("mem", bytes.data(), long(bytes.size()));
  EXPECT_FALSE(s.Import(&f));
  ASSERT_TRUE(s.GetRoot());
  EXPECT_STREQ(s.GetRoot()->GetNameText(), "keep");
}

// Every length of the fixture cut short: nothing is read past the end and
// nothing leaks; a skeleton whose root record is complete still loads.
TEST(AnimFile, EveryTruncationLoadsSafely) {
  std::string full = Fixture();
  // Length of the section id and the whole root record: 8 + 161 = 169 bytes. The record's trailer
  // takes the last 8, so loading must start to succeed at a cut of 161 bytes.
  size_t rootEnd = Bytes().id("BONS").bone("R", "NULL", 0, BIND_R.m, REL_R.m, 2).s.size();
  // Swallows the warnings that the cut files cause.
  vtest::MessageCapture quiet;
  for (size_t n = 0; n < full.size(); n++) {
    Loaded l = LoadBytes(full.substr(0, n));
    // The root needs its record up to the length; its trailer may be cut.
    EXPECT_EQ(l.ok, n >= rootEnd - 8) << n;
    if (l.ok) {
      EXPECT_LE(l.skeleton->GetBoneCount(), 4);
    }
  }
}

// One malformed file and its expected outcome. The three counts matter only when loads is true;
// otherwise all three objects must come back null.
struct HostileCase {
  const char *name;
  std::string bytes;
  bool loads;
  int bones;
  int skinVertices;
  int sequences;
  const char *warning; // expected among the messages, or null
};

// Wraps bone records in a complete skeleton section and puts the rest behind it, so that a case
// can spoil one part and keep the others well formed.
std::string WithSkeleton(const Bytes &bones, const std::string &rest) {
  return Bytes().id("BONS").raw(bones.s).id("BOES").raw(rest).s;
}

// A well-formed skin without vertices, for cases that aim at the bones or the animation.
std::string EmptySkin() { return Bytes().id("SKIN").i32(0).id("SKIE").s; }

std::vector<HostileCase> HostileCases() {
  std::vector<HostileCase> cases;
  Bytes root = Bytes().bone("R", "NULL");
  Bytes skinTail;
  SkinSection(skinTail);
  cases.push_back({"empty file", "", false, 0, 0, 0, nullptr});
  cases.push_back({"skin section first", EmptySkin(), false, 0, 0, 0, nullptr});
  cases.push_back({"no bones", WithSkeleton(Bytes(), EmptySkin()), false, 0, 0, 0, nullptr});
  // From here on the root is intact, so the model loads. A bad skin costs the skin its vertices,
  // not the skeleton.
  cases.push_back({"negative skin count",
                   WithSkeleton(root, Bytes().id("SKIN").i32(-1).id("SKIE").s), true, 1, 0, 0,
                   "vertex count -1 out of range"});
  // The largest positive int32. It must be rejected by its value, as the file holds no vertex data
  // behind it.
  cases.push_back({"skin count past 16-bit indices",
                   WithSkeleton(root, Bytes().id("SKIN").i32(0x7FFFFFFF).id("SKIE").s), true, 1, 0,
                   0, "out of range"});
  // The record is complete but its bone does not exist: the skin ends up with no vertices,
  // although one was announced and its position was read.
  cases.push_back({"skin names a missing bone",
                   WithSkeleton(root, Bytes()
                                          .id("SKIN")
                                          .i32(1)
                                          .id("WEVR")
                                          .f(0)
                                          .f(0)
                                          .f(0)
                                          .id("DACH")
                                          .str("nobody")
                                          .f(1)
                                          .id("DACE")
                                          .id("WEVE")
                                          .id("SKIE")
                                          .s),
                   true, 1, 0, 0, nullptr});
  // WEVE stands where the weight's end mark is expected, which drops the whole skin.
  cases.push_back({"weight without DACE",
                   WithSkeleton(root, Bytes()
                                          .id("SKIN")
                                          .i32(1)
                                          .id("WEVR")
                                          .f(0)
                                          .f(0)
                                          .f(0)
                                          .id("DACH")
                                          .str("R")
                                          .f(1)
                                          .id("WEVE")
                                          .id("SKIE")
                                          .s),
                   true, 1, 0, 0, nullptr});
  // Five vertices are announced and one is given before SKIE. This is accepted, and the count
  // stays at the announced 5.
  cases.push_back(
      {"skin ends early with SKIE",
       WithSkeleton(root,
                    Bytes().id("SKIN").i32(5).id("WEVR").f(1).f(2).f(3).id("WEVE").id("SKIE").s),
       true, 1, 5, 0, nullptr});
  cases.push_back({"vertex record without WEVR",
                   WithSkeleton(root, Bytes().id("SKIN").i32(1).id("XXXX").s), true, 1, 0, 0,
                   nullptr});
  cases.push_back({"skin truncated inside a position",
                   WithSkeleton(root, Bytes().id("SKIN").i32(1).id("WEVR").f(1).s), true, 1, 0, 0,
                   nullptr});
  // X is skipped because its parent is unknown, but reading goes on with the next record: R and Y
  // make two bones.
  cases.push_back({"bone whose parent is missing",
                   WithSkeleton(Bytes(root).bone("X", "ghost").bone("Y", "R"), EmptySkin()), true,
                   2, 0, 0, "Bone X has no parent, skipping"});
  {
    // A bone takes at most nine children. Of c0 to c9 the last is refused, and "after" under c0
    // still loads: 1 + 9 + 1 = 11 bones.
    Bytes b = root;
    for (int i = 0; i < 10; i++) b.bone("c" + std::to_string(i), "R");
    b.bone("after", "c0");
    cases.push_back({"tenth child", WithSkeleton(b, EmptySkin()), true, 11, 0, 0,
                     "Bone c9 failed to initialize (too many bones?)"});
  }
  // R2 is refused because R is already the root; B, which comes after it, still finds A. That
  // leaves R, A and B.
  cases.push_back(
      {"second root",
       WithSkeleton(Bytes(root).bone("A", "R").bone("R2", "NULL").bone("B", "A"), EmptySkin()),
       true, 3, 0, 0, "Rootbone already exists"});
  // The file stops after the name of Z. The bones read before it are kept.
  cases.push_back({"bone record cut short", Bytes().id("BONS").raw(root.s).id("BONE").str("Z").s,
                   true, 1, 0, 0, "file ends inside bone Z"});
  // XXXX replaces BOEE. By then all fields of the bone have been read, so the bone stays and a
  // message is given.
  cases.push_back({"trailer mismatch keeps the bone",
                   Bytes()
                       .id("BONS")
                       .id("BONE")
                       .str("R")
                       .str("NULL")
                       .i32(0)
                       .mat(REL_R.m)
                       .mat(REL_R.m)
                       .f(1)
                       .id("XXXX")
                       .id("BOES")
                       .raw(EmptySkin())
                       .s,
                   true, 1, 0, 0, "Error importing bones (version mismatch?)"});
  // Eight zero bytes are as long as an id with its zero word. They end the section like BOES does,
  // so "late" is not read as a bone.
  cases.push_back({"zero id ends the skeleton section",
                   Bytes().id("BONS").raw(root.s).raw(std::string(8, '\0')).bone("late", "R").s,
                   true, 1, 0, 0, nullptr});
  {
    // Of twenty complete sequences nineteen are kept, and the surplus one does not make the load
    // fail.
    Bytes a = Bytes().id("ANIN");
    for (int i = 0; i < 20; i++) a.id("ANSQ").str("s" + std::to_string(i)).f(1).id("ANSE");
    cases.push_back(
        {"twenty sequences", WithSkeleton(root, EmptySkin() + a.s), true, 1, 0, 19, nullptr});
  }
  // A sequence counts once ANSE closes it. "open" is cut off by the next ANSQ and "tail" by the
  // end of the file, which leaves one. The tracks never see an ANTE, so whoever drops a sequence
  // has to release its open track too.
  cases.push_back({"unclosed sequence and track are freed",
                   WithSkeleton(root, EmptySkin() + Bytes()
                                                        .id("ANIN")
                                                        .id("ANSQ")
                                                        .str("open")
                                                        .f(1)
                                                        .id("ANTR")
                                                        .i32(0)
                                                        .id("ANSQ")
                                                        .str("next")
                                                        .f(1)
                                                        .id("ANTR")
                                                        .i32(0)
                                                        .id("ANSE")
                                                        .id("ANSQ")
                                                        .str("tail")
                                                        .f(1)
                                                        .s),
                   true, 1, 0, 1, nullptr});
  // Two complete tracks claim slot 3. The sequence must survive that and still be counted.
  cases.push_back({"track slot given twice",
                   WithSkeleton(root, EmptySkin() + Bytes()
                                                        .id("ANIN")
                                                        .id("ANSQ")
                                                        .str("q")
                                                        .f(1)
                                                        .id("ANTR")
                                                        .i32(3)
                                                        .id("ANTE")
                                                        .id("ANTR")
                                                        .i32(3)
                                                        .id("ANTE")
                                                        .id("ANSE")
                                                        .id("ANIE")
                                                        .s),
                   true, 1, 0, 1, nullptr});
  // The key has its time and nothing more. The file ends before ANSE, so the sequence does not
  // count.
  cases.push_back(
      {"key cut short",
       WithSkeleton(
           root,
           EmptySkin() +
               Bytes().id("ANIN").id("ANSQ").str("q").f(1).id("ANTR").i32(0).id("ANKY").f(0).s),
       true, 1, 0, 0, nullptr});
  // Taken as unsigned, -7 is 4294967289, far beyond any slot. Used as an index unchecked, it would
  // write outside the track table.
  cases.push_back({"huge track slot goes to the next free one",
                   WithSkeleton(root, EmptySkin() + Bytes()
                                                        .id("ANIN")
                                                        .id("ANSQ")
                                                        .str("q")
                                                        .f(1)
                                                        .id("ANTR")
                                                        .i32(-7)
                                                        .id("ANTE")
                                                        .id("ANSE")
                                                        .s),
                   true, 1, 0, 1, nullptr});
  return cases;
}

TEST(AnimFile, HostileFiles) {
  for (const HostileCase &c : HostileCases()) {
    SCOPED_TRACE(c.name);
    // A fresh capture for each case, so that a warning from an earlier file cannot satisfy a later
    // expectation.
    vtest::MessageCapture messages;
    Loaded l = LoadBytes(c.bytes);
    EXPECT_EQ(l.ok, c.loads);
    if (c.warning) {
      EXPECT_TRUE(messages.contains(c.warning)) << messages.all();
    }
    // A failed load must leave nothing behind. The counts below would dereference null, hence the
    // continue.
    if (!l.ok) {
      EXPECT_FALSE(l.skeleton || l.skin || l.animation);
      continue;
    }
    EXPECT_EQ(l.skeleton->GetBoneCount(), c.bones);
    // The skin is dereferenced without a check: a successful load yields a skin object even where
    // its section was bad or absent. The animation may be null and then counts as no sequences.
    EXPECT_EQ(l.skin->GetVertexCount(), c.skinVertices);
    EXPECT_EQ(l.animation ? l.animation->GetSequenceCount() : 0, c.sequences);
  }
}

TEST(AnimFile, RejectedRecordsLeaveTheTreeAsBuilt) {
  Bytes root = Bytes().bone("R", "NULL");
  Bytes b = root;
  for (int i = 0; i < 10; i++) b.bone("c" + std::to_string(i), "R");
  // Two records follow the refused c9: a second root, refused as well, and g under c8, the last
  // child that was accepted. Finding g there shows that the refusals did not disturb the bones
  // around them.
  b.bone("R2", "NULL").bone("g", "c8");
  vtest::MessageCapture quiet;
  Loaded l = LoadBytes(WithSkeleton(b, EmptySkin()));
  ASSERT_TRUE(l.ok);
  DBone *r = l.skeleton->GetRoot();
  EXPECT_STREQ(r->GetNameText(), "R");
  EXPECT_EQ(r->GetChildCount(), 9);
  EXPECT_EQ(l.skeleton->FindBone("c9"), nullptr);
  EXPECT_EQ(l.skeleton->FindBone("R2"), nullptr);
  ASSERT_TRUE(l.skeleton->FindBone("g"));
  EXPECT_EQ(l.skeleton->FindBone("g")->GetParent(), l.skeleton->FindBone("c8"));
}

} // namespace
