// Animated and movable objects in the headless host's scene and physics
// world: every type loaded from settings, stepped and reset; the bone
// bindings and their limit; the animation commands; objects saved and
// loaded again; movable objects in a track's geometry.
#include "engine/car/rmodel.h"
#include "engine/core/rcontext.h"
#include "engine/testing/rinfotext.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/ranimated.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrackmovables.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/anim/danimcontroller.h"
#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "vaska/rigid/pnewtonworld.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worldtransformationnode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

// Puts animated and movable objects through loading, stepping, commands, resetting and saving in a
// started host. Most tests turn dotted settings text into objects.ini, read it back as a QInfo and
// pass it to LoadMovableBody; the object returned belongs to the test. BOX_PROP describes a single
// rigid body, and Figure a skinned driver with one body bound to its arm. Bodies live in the
// physics world of RCTX, so an object has to be gone before TearDown ends the host.
const char *const DRIVER = "data/cars/coupe/driver.dof"; // bones "root" and "arm", three clips

// Holds the host and the latest settings file. The type numbers in the settings select the class
// of the loaded object, which is why tests cast by GetType or by the type they asked for.
class AnimatedTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_ = std::make_unique<RTestHost>();
    // Skipping leaves SetUp before the engine starts. The test body is then not run, but TearDown
    // still is, and its resets accept empty pointers.
    if (!host_->OpenWindow()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(host_->Start()); // the editor's kind
    // At this gravity a free fall of one second covers about 4.9 m, which leaves plenty of room
    // for the check that a body has dropped more than 1 m.
    RCTX->env.gravity = 9.81f;
  }
  void TearDown() override {
    // The settings go before the host whose engine and file tree they were made in.
    info_.reset();
    host_.reset();
  }
  // Settings from dotted lines, as a file of the tree.
  QInfo *Settings(const std::string &lines) {
    // The old QInfo goes before its file is written again under the same name. A pointer from an
    // earlier call is therefore dead after this.
    info_.reset();
    host_->WriteFile("objects.ini", RInfoText(lines));
    info_ = std::make_unique<QInfo>("objects.ini");
    return info_.get();
  }
  std::unique_ptr<RAnimated> Load(const std::string &lines, int idBase = 0) {
    // A failed load gives null, which becomes an empty pointer here. The base is added to the ids
    // in the settings: id 3 with base 100 becomes 103.
    return std::unique_ptr<RAnimated>(LoadMovableBody("objects.prop", Settings(lines), idBase));
  }
  // What the objects report, apart from the sample models' look (shaders and
  // texture coordinates they don't have).
  static std::string Faults(const RProblems &problems) {
    // Joins what is left into one string, so that comparing it with "" prints the unexpected
    // messages themselves when a test fails.
    std::string s;
    for (const std::string &t : problems.texts())
      if (t.find("No shader found") == std::string::npos &&
          t.find("without texcoords") == std::string::npos)
        s += t + "\n";
    return s;
  }
  // Returns a copy, so a matrix taken before a step can be compared with one taken after it.
  static DMatrix4 NodeMatrix(const RAnimated &o) { return *o.GetModelMatrix(); }
  static PRigidBody *BodyOf(RAnimated *o) {
    // The body sits in a different class for each type, so the cast has to follow GetType. An
    // animation-only figure goes through the last line, where no bound body gives null.
    if (o->GetType() == RAnimated::ONE_BODY) return static_cast<RAnimatedPhy *>(o)->body;
    if (o->GetType() == RAnimated::VOID) return nullptr;
    return static_cast<RAnimatedAniPhyBone *>(o)->GetBody(0);
  }

  std::unique_ptr<RTestHost> host_;
  std::unique_ptr<QInfo> info_;
};

// The rotation is a quarter turn about y, as w = y = cos 45° = 0.7071. Tests append lines to this
// text to change it, relying on the later of two equal keys to count.
const std::string BOX_PROP =
    "objects.prop.file=box.dof\n"
    "objects.prop.type=1\n"
    "objects.prop.group=4\n"
    "objects.prop.shape=0\n"
    "objects.prop.size_phys.x=1\nobjects.prop.size_phys.y=1\nobjects.prop.size_phys.z=1\n"
    "objects.prop.mass=25\n"
    "objects.prop.offset_dyn.x=5\nobjects.prop.offset_dyn.y=2\nobjects.prop.offset_dyn.z=-3\n"
    "objects.prop.rot_dyn.w=0.70710677\nobjects.prop.rot_dyn.y=0.70710677\n";

// Only the arm gets a body, so GetBody(0) is the arm's body in the tests below. Its id is 17 plus
// the base given to Load.
std::string Figure(int type) {
  return "objects.prop.file=" + std::string(DRIVER) + "\n" +
         "objects.prop.type=" + std::to_string(type) +
         "\n"
         "objects.prop.bonecount=1\n"
         "objects.prop.bone0.bonename=arm\n"
         "objects.prop.bone0.shape=0\n"
         "objects.prop.bone0.size_phys.x=0.1\nobjects.prop.bone0.size_phys.y=0.1\n"
         "objects.prop.bone0.size_phys.z=0.3\n"
         "objects.prop.bone0.uniqueid=17\n";
}

// The kind of application matters for type 0 alone here: kind 0 makes a body for it, kind 1 makes
// only the model. The other types are loaded as kind 1.
TEST_F(AnimatedTest, EveryTypeLoadsStepsAndResets) {
  struct Case {
    int type, applicationKind, madeType;
    bool hasBody;
  };
  // Type 0 rides on a body in the game and only shows its model in the editor.
  const Case cases[] = {
      {0, 1, RAnimated::VOID, false},           {0, 0, RAnimated::ONE_BODY, true},
      {1, 1, RAnimated::ONE_BODY, true},        {2, 1, RAnimated::MAPPED_BODIES, true},
      {3, 1, RAnimated::MAPPED_BODIES_2, true}, {4, 1, RAnimated::ANIMATION_ONLY, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type) + " kind " + std::to_string(c.applicationKind));
    RCTX->applicationKind = c.applicationKind;
    RProblems problems;
    std::string lines = c.type >= 2 ? Figure(c.type) : BOX_PROP;
    // BOX_PROP already says type 1; this later line overrides it.
    if (c.type == 0) lines += "objects.prop.type=0\n";
    std::unique_ptr<RAnimated> o = Load(lines);
    // Put back before the ASSERT can leave the test, so a failed load doesn't leave the other kind
    // set.
    RCTX->applicationKind = 1;
    ASSERT_TRUE(o) << problems.all();
    EXPECT_EQ(o->GetType(), c.madeType);
    EXPECT_EQ(BodyOf(o.get()) != nullptr, c.hasBody);
    ASSERT_NE(o->GetModelMatrix(), nullptr);

    o->Reset(nullptr);
    DMatrix4 placed = NodeMatrix(*o);
    // A type 2 figure takes its place from its bodies rather than from transform, so the two
    // matrices need not agree.
    if (c.madeType != RAnimated::MAPPED_BODIES) {
      for (int i = 0; i < 16; i++) EXPECT_FLOAT_EQ(placed.m[i], o->transform.m[i]) << i;
    }

    // A second of steps: a body falls under gravity and the model follows it.
    for (int ms = 0; ms < 1000; ms += 10) {
      // Step gets milliseconds through a pointer and Update gets seconds, so both advance by 10
      // ms. A fresh variable each round keeps anything Step writes to it out of the next round.
      int delta = 10;
      o->Step(&delta);
      RCTX->newtonWorld->Update(0.01f);
    }
    if (PRigidBody *body = BodyOf(o.get())) {
      body->Sync(0.01f);
      // A single body starts at the object's offset, while the body of a figure has its own home
      // position from its bone.
      const float startY = c.madeType == RAnimated::ONE_BODY ? o->offset.y : body->homePosition.y;
      // Type 3 starts out animating, so its body isn't required to fall.
      if (c.madeType != RAnimated::MAPPED_BODIES_2) {
        EXPECT_LT(body->position.y, startY - 1) << "falls";
      }
      if (c.madeType == RAnimated::ONE_BODY) {
        // The last Update moved the body after the last Step, leaving the model one update behind.
        // A step of zero time brings it level without advancing anything; element 13 of the matrix
        // is the height.
        int delta = 0;
        o->Step(&delta);
        EXPECT_NEAR(NodeMatrix(*o).m[13], body->position.y, 1e-4) << "the model on its body";
      }
      // Back where it was stored, still.
      o->Reset(nullptr);
      body->Sync(0.001f);
      const DVector3 home = c.madeType == RAnimated::ONE_BODY ? o->offset : body->homePosition;
      EXPECT_NEAR(body->position.y, home.y, 1e-4);
      EXPECT_NEAR(body->position.x, home.x, 1e-4);
      EXPECT_TRUE(body->velocity.IsZero());
    }
    // Covers the whole life of the object, from loading to the second reset.
    EXPECT_EQ(Faults(problems), "");
  }
}

TEST_F(AnimatedTest, TheModelIsCentredAndStaysInPlace) {
  RProblems problems;
  std::unique_ptr<RAnimated> o = Load(BOX_PROP);
  ASSERT_TRUE(o) << problems.all();
  EXPECT_TRUE(o->flags & RAnimated::CENTRED);
  DBox box;
  o->model->geode->GetBoundingBox(box);
  DVector3 centre;
  box.GetCenter(centre);
  EXPECT_NEAR(centre.Length(), 0, 1e-5) << "the vertices moved by the centre";
  EXPECT_GT(o->centre.Length(), 0.1f) << "the sample box stands off its origin";
  // The vertices move by minus the centre and the offset by plus the centre, so the x key of 5
  // reads 5 + centre.x afterwards.
  EXPECT_NEAR(o->offset.x, 5 + o->centre.x, 1e-5);
  EXPECT_NEAR(o->offset.y, 2 + o->centre.y, 1e-5);
  EXPECT_EQ(o->group, 4);

  // A second user of the same file finds the model centred already, and
  // takes the same centre: it stands where its keys say too.
  std::unique_ptr<RAnimated> twin = Load(BOX_PROP);
  ASSERT_TRUE(twin);
  // Measured on the first object again: had the second load shifted the shared vertices once more,
  // the box would no longer be centred here.
  o->model->geode->GetBoundingBox(box);
  box.GetCenter(centre);
  EXPECT_NEAR(centre.Length(), 0, 1e-5) << "moved once only";
  EXPECT_NEAR((twin->centre - o->centre).Length(), 0, 1e-6);
  EXPECT_NEAR((twin->offset - o->offset).Length(), 0, 1e-6);
  twin.reset();

  // Without the key's consent the model keeps its origin.
  std::unique_ptr<RAnimated> kept = Load(BOX_PROP + "objects.prop.trans_movable_to_zero=0\n");
  ASSERT_TRUE(kept);
  EXPECT_FALSE(kept->flags & RAnimated::CENTRED);
  EXPECT_FLOAT_EQ(kept->offset.x, 5);
}

TEST_F(AnimatedTest, BoneBindingsAndTheirLimit) {
  // A chain of 80 bones: the slots end at index 74.
  RAnimatedAniPhyBone figure(RAnimated::MAPPED_BODIES, "chain");
  DSkeleton skeleton;
  DBone *bone = new DBone("b0", nullptr);
  skeleton.SetRoot(bone);
  // Each bone becomes the child of the one before, so the number in the name is also the bone's
  // index: "b74" is the last to fit and "b75" the first to be refused.
  for (int i = 1; i < 80; i++) bone = bone->AddChild(("b" + std::to_string(i)).c_str());
  skeleton.Prepare();
  figure.skeleton = &skeleton;

  RProblems problems;
  auto *refused = new PRigidBody(RCTX->newtonWorld, "refused");
  EXPECT_FALSE(figure.AddRigidBody(refused, "b75"));
  EXPECT_TRUE(problems.contains(
      "RAnimatedAniPhyBone::AddRigidBody failed to add physicsbody to list. body of bone b75."));
  EXPECT_FALSE(figure.AddRigidBody(refused, "nobody"));
  EXPECT_FALSE(figure.AddRigidBody(refused, ""));
  EXPECT_FALSE(figure.AddRigidBody(nullptr, "b3"));
  // A refused body stays with the caller, so the test has to delete it.
  delete refused;
  EXPECT_EQ(figure.bindingCount, 0);

  auto *last = new PRigidBody(RCTX->newtonWorld, "last");
  ASSERT_TRUE(figure.AddRigidBody(last, "b74"));
  EXPECT_FALSE(last->collisionsOff) << "type 2 bodies always collide";
  // The only binding, in slot 74, is the first occupied slot.
  EXPECT_EQ(figure.GetBody(0), last);
  // GetBody counts occupied slots and not slot numbers: the body in slot 74 has index 0 and index
  // 1 is empty. FindSlotOfBody gives the real slot.
  EXPECT_EQ(figure.GetBody(1), nullptr);
  qstring boneName;
  figure.GetBodyName(boneName, 0);
  EXPECT_STREQ(boneName.GetCString(), "b74");
  figure.GetBodyName(boneName, 1);
  EXPECT_STREQ(boneName.GetCString(), "");
  EXPECT_EQ(figure.FindSlotOfBody(last), 74);
  EXPECT_EQ(figure.FindBodyById(last->GetID()), last);
  EXPECT_EQ(figure.FindRigidBody("b74"), last);

  // A second body for the same bone replaces the first; the count stays.
  auto *replacement = new PRigidBody(RCTX->newtonWorld, "replacement");
  ASSERT_TRUE(figure.AddRigidBody(replacement, "b74"));
  EXPECT_EQ(figure.bindingCount, 1);
  EXPECT_EQ(figure.GetBody(0), replacement);
  EXPECT_TRUE(figure.RemoveRigidBody("b74"));
  EXPECT_FALSE(figure.RemoveRigidBody("b74"));
  EXPECT_EQ(figure.bindingCount, 0);
  // The skeleton is a local declared after the figure and so destroyed before it. Clearing the
  // pointer keeps the figure's destructor from seeing a dead skeleton.
  figure.skeleton = nullptr;
}

TEST_F(AnimatedTest, AnimationCommands) {
  std::unique_ptr<RAnimated> o = Load(Figure(4));
  ASSERT_TRUE(o);
  auto *figure = static_cast<RAnimatedAniPhyBone *>(o.get());
  DAnimController *controller = figure->GetController();
  ASSERT_NE(controller, nullptr);
  // A copy of the arm's matrix before any clip has run, for the comparison after the step below.
  const DMatrix4 rest = figure->skeleton->GetBones()[1]->worldMatrix;

  struct Case {
    const char *command;
    bool enabled;
    int entries;
  };
  const Case cases[] = {
      {"playloop 1", true, 1}, {"stop", false, 0},
      {"playloop 5", true, 0}, {"play 0", true, 1},
      {"playloop", true, 0},   {"toggleanim", true, 0}, // type 4 does not toggle
      {"play 2", true, 1},
  };
  // The rows share one controller and depend on their order, as each starts from the state the
  // last one left. The driver has three clips, so number 5, like a missing number, enables the
  // controller but leaves it with no entry.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    o->Command(c.command);
    EXPECT_EQ(controller->IsEnabled(), c.enabled);
    EXPECT_EQ(int(controller->GetEntries().size()), c.entries);
  }
  // Half a second of the clip moves the arm.
  int delta = 250;
  // The last row left clip 2 playing, so there is something to advance.
  o->Step(&delta);
  EXPECT_NE(std::memcmp(rest.m, figure->skeleton->GetBones()[1]->worldMatrix.m, sizeof rest.m), 0);

  // A reset plays the first clip.
  o->Command("stop");
  o->Reset(nullptr);
  EXPECT_TRUE(controller->IsEnabled());
  ASSERT_EQ(controller->GetEntries().size(), 1u);
  EXPECT_EQ(controller->GetEntries()[0]->GetSequence(), figure->animations->GetSequence(0));

  // Type 2 takes no commands.
  std::unique_ptr<RAnimated> follower = Load(Figure(2));
  ASSERT_TRUE(follower);
  auto *f = static_cast<RAnimatedAniPhyBone *>(follower.get());
  // The controller exists for type 2 as well; the command must leave it without entries.
  follower->Command("play 1");
  EXPECT_TRUE(f->GetController()->GetEntries().empty());
}

// Type 3 is either led by its clips, with contacts of its bodies off, or by its bodies, with
// contacts on. The toggle has to change the mode and the contact flag together.
TEST_F(AnimatedTest, TypeThreeTogglesBetweenAnimationAndBodies) {
  std::unique_ptr<RAnimated> o = Load(Figure(3));
  ASSERT_TRUE(o);
  auto *figure = static_cast<RAnimatedAniPhyBone *>(o.get());
  PRigidBody *body = figure->GetBody(0);
  ASSERT_NE(body, nullptr);
  EXPECT_TRUE(figure->IsAnimating());
  EXPECT_TRUE(body->collisionsOff) << "an animating figure's bodies ignore contacts";

  o->Command("toggleanim");
  EXPECT_FALSE(figure->IsAnimating());
  EXPECT_FALSE(body->collisionsOff);
  // In physics mode the animation commands are not taken.
  o->Command("play 1");
  EXPECT_TRUE(figure->GetController()->GetEntries().empty());
  o->Command("toggleanim");
  EXPECT_TRUE(figure->IsAnimating());
  EXPECT_TRUE(body->collisionsOff);

  // A reset always comes back animating.
  o->Command("toggleanim");
  o->Reset(nullptr);
  EXPECT_TRUE(figure->IsAnimating());
}

TEST_F(AnimatedTest, TypeTwoResetWithAParentMovesTheBodies) {
  std::unique_ptr<RAnimated> o = Load(Figure(2));
  ASSERT_TRUE(o);
  PRigidBody *body = BodyOf(o.get());
  ASSERT_NE(body, nullptr);
  // Copied before the reset, so the expected position doesn't depend on whether the reset changes
  // homePosition.
  const DVector3 home = body->homePosition;
  // Relies on a new DMatrix4 being the identity. Elements 12 and 14 are the x and z of the
  // translation, so the body should end at home + (10, 0, -4).
  DMatrix4 parent;
  parent.m[12] = 10;
  parent.m[14] = -4;
  o->Reset(&parent);
  body->Sync(0.001f);
  EXPECT_NEAR(body->position.x, home.x + 10, 1e-4);
  EXPECT_NEAR(body->position.y, home.y, 1e-4);
  EXPECT_NEAR(body->position.z, home.z - 4, 1e-4);
}

TEST_F(AnimatedTest, TheSkinFollowsItsBodies) {
  std::unique_ptr<RAnimated> o = Load(Figure(2));
  ASSERT_TRUE(o);
  auto *figure = static_cast<RAnimatedAniPhyBone *>(o.get());
  PRigidBody *arm = figure->GetBody(0);
  // With no time passing and no world update in this test, the model can only move because the
  // body was placed elsewhere.
  int delta = 0;
  o->Step(&delta);
  const DMatrix4 before = NodeMatrix(*o);
  const DMatrix4 armBefore = figure->skeleton->FindBone("arm")->worldMatrix;

  // The arm's body is carried 1 m along x and 2 m up: the model goes with
  // it (the first bound bone carries the root), the arm stays put in it.
  arm->SetPosition(arm->homePosition + DVector3(1, 2, 0));
  o->Step(&delta);
  const DMatrix4 after = NodeMatrix(*o);
  EXPECT_NEAR(after.m[12] - before.m[12], 1, 1e-4);
  EXPECT_NEAR(after.m[13] - before.m[13], 2, 1e-4);
  EXPECT_NEAR(after.m[14] - before.m[14], 0, 1e-4);
  const DMatrix4 &armAfter = figure->skeleton->FindBone("arm")->worldMatrix;
  // The bone's matrix is relative to the model. As the root takes up the whole shift of (1, 2, 0),
  // the arm's own matrix must not change; otherwise the shift would count twice.
  for (int i = 0; i < 16; i++) EXPECT_NEAR(armAfter.m[i], armBefore.m[i], 1e-4) << i;
  EXPECT_EQ(figure->lastEntered, 1);
  EXPECT_EQ(figure->lastCompleted, 1);
}

// Each row must give no object and a message with the key path, so that the faulty entry can be
// found in a large file. A bone name the skeleton lacks fails the whole figure and is reported
// with the same text as a failed single body.
TEST_F(AnimatedTest, FailuresNameTheObject) {
  struct Case {
    std::string lines, message;
  };
  const Case cases[] = {
      {"objects.prop.file=missing.dof\nobjects.prop.type=1\n",
       "LoadMovableBodyPhy failed for objects.prop"},
      {"objects.prop.file=missing.dof\nobjects.prop.type=0\n",
       "LoadMovableBodyVoid failed for objects.prop"},
      {"objects.prop.file=box.dof\nobjects.prop.type=4\n",
       "LoadMovableBodyAniBone failed for objects.prop"},
      {Figure(2) + "objects.prop.bone0.bonename=elbow\n",
       "LoadMovableBodyPhy failed for objects.prop"},
      {"objects.prop.file=box.dof\nobjects.prop.type=1\nobjects.prop.shape=3\n",
       "LoadMovableBodyPhy failed for objects.prop"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    RProblems problems;
    EXPECT_FALSE(Load(c.lines));
    EXPECT_TRUE(problems.contains(c.message)) << problems.all();
  }
  // Only the empty result is checked for an unknown type, not a message.
  EXPECT_FALSE(Load("objects.prop.file=box.dof\nobjects.prop.type=7\n")) << "an unknown type";
}

TEST_F(AnimatedTest, SavedObjectsLoadAgainAsTheyWere) {
  const std::string lines[] = {
      BOX_PROP + "objects.prop.uniqueid=3\n"
                 "objects.prop.joint.pivot.y=0.5\nobjects.prop.joint.limitx=0.5\n",
      Figure(2),
      Figure(3),
  };
  int n = 0;
  for (const std::string &text : lines) {
    SCOPED_TRACE(text);
    RProblems problems;
    // The base of 100 makes the ids 103 and 117, which differ from the ids in the text, so the
    // test can tell which of the two gets saved.
    std::unique_ptr<RAnimated> first = Load(text, 100);
    ASSERT_TRUE(first) << problems.all();
    PRigidBody *body = BodyOf(first.get());
    ASSERT_NE(body, nullptr);
    const int id = body->GetID();
    EXPECT_EQ(id, first->GetType() == RAnimated::ONE_BODY ? 103 : 117) << "ids count from the base";
    if (first->GetType() == RAnimated::ONE_BODY)
      body->CreateJoint(); // the track makes them after loading

    // Each round writes to a file of its own that doesn't exist yet, hence the flag.
    QInfo saved(("saved" + std::to_string(n++) + ".ini").c_str(), QInfo::NO_WARN_MISSING);
    RTrackMovables::SaveObject("objects.copy", first.get(), &saved);
    const char *idKey = first->GetType() == RAnimated::ONE_BODY ? "objects.copy.uniqueid"
                                                                : "objects.copy.bone0.uniqueid";
    EXPECT_EQ(saved.GetInt(idKey, -1), id) << "saved as it is";
    // Values are copied because the first object must be destroyed before the second is loaded:
    // while it lives, its id is taken and the copy would be given another.
    const DVector3 offset = first->offset;
    const DQuaternion rotation = first->rotation;
    const DVector3 size = body->shapeSize;
    const float mass = body->mass;
    const int parentId = body->parentId;
    const int type = first->GetType(), group = first->group;
    first.reset(); // its ids are free again

    // No base is passed this time, since the saved id already contains it; adding 100 again would
    // turn 103 into 203.
    std::unique_ptr<RAnimated> again(LoadMovableBody("objects.copy", &saved));
    ASSERT_TRUE(again) << problems.all();
    PRigidBody *copy = BodyOf(again.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(again->GetType(), type);
    EXPECT_EQ(again->group, group);
    EXPECT_EQ(copy->GetID(), id);
    EXPECT_NEAR((again->offset - offset).Length(), 0, 1e-4);
    EXPECT_NEAR(again->rotation.w, rotation.w, 1e-5);
    EXPECT_NEAR(again->rotation.y, rotation.y, 1e-5);
    EXPECT_NEAR((copy->shapeSize - size).Length(), 0, 1e-5);
    EXPECT_FLOAT_EQ(copy->mass, mass);
    EXPECT_EQ(copy->shapeType, PRigidBody::SHAPE_BOX);
    // Only the box has joint keys. Its limitx of 0.5 is expected back as maxConeAngle, and pivot.y
    // as jointPivot.y.
    if (type == RAnimated::ONE_BODY) {
      EXPECT_EQ(copy->parentId, parentId);
      EXPECT_FLOAT_EQ(copy->maxConeAngle, 0.5f);
      EXPECT_NEAR(copy->jointPivot.y, 0.5f, 1e-6);
    } else {
      qstring boneName;
      static_cast<RAnimatedAniPhyBone *>(again.get())->GetBodyName(boneName, 0);
      EXPECT_STREQ(boneName.GetCString(), "arm");
    }
    EXPECT_EQ(Faults(problems), "");
  }
}

TEST_F(AnimatedTest, ABusyIdIsReplacedWithAWarning) {
  // Occupies id 3 for the whole test. It is declared before the loaded object, so it also outlives
  // it.
  PRigidBody holder(RCTX->newtonWorld, "holder");
  ASSERT_TRUE(holder.SetID(3));
  RProblems problems;
  std::unique_ptr<RAnimated> o = Load(BOX_PROP + "objects.prop.uniqueid=3\n");
  ASSERT_TRUE(o);
  // The load still succeeds; the object merely gets another id, which is why anything that refers
  // to a body by id needs the warning.
  EXPECT_NE(BodyOf(o.get())->GetID(), 3);
  EXPECT_TRUE(problems.contains(
      "RTrackMovables::LoadRigidBody id 3 already in use! Creating new id for entry objects.prop"));
}

// Separates bad values that still give an object, such as a negative mass or a huge bone count,
// from those that must give none: an empty bone name, a figure's shape of 3, or a path that leaves
// the tree.
TEST_F(AnimatedTest, HostileKeysLoadSafely) {
  struct Case {
    std::string lines;
    bool loads;
  };
  const Case cases[] = {
      {BOX_PROP + "objects.prop.uniqueid=2147483647\n",
       true}, // past the id range with the base: a free id
      {BOX_PROP + "objects.prop.joint.parentid=2147483647\n", true},
      {BOX_PROP + "objects.prop.mass=-5\nobjects.prop.size_phys.x=-1\n", true},
      {Figure(2) + "objects.prop.bonecount=2000000000\n", true}, // ends at the first missing bone
      {Figure(2) + "objects.prop.bone0.bonename=\n", false},
      {Figure(3) + "objects.prop.bone0.shape=3\n", false},
      {"objects.prop.file=../../../../etc/passwd\nobjects.prop.type=0\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lines);
    RProblems problems;
    // The base matters for the first row: 2147483647 + 100 doesn't fit a 32-bit int.
    std::unique_ptr<RAnimated> o = Load(c.lines, 100);
    EXPECT_EQ(o != nullptr, c.loads) << problems.all();
  }
  RProblems problems;
  // An absolute path is refused like the relative one in the table, and here the message must
  // contain the file's name as well.
  EXPECT_FALSE(Load("objects.prop.file=/etc/passwd\nobjects.prop.type=0\n"));
  EXPECT_TRUE(problems.contains("/etc/passwd"))
      << "the guard names the refused file: " << problems.all();
}

TEST_F(AnimatedTest, AHullWithoutASizeFromTheModel) {
  // The same shape number as in BOX_PROP but without size_phys: with a size it makes a box,
  // without one a hull.
  std::unique_ptr<RAnimated> o =
      Load("objects.prop.file=box.dof\nobjects.prop.type=1\nobjects.prop.shape=0\n");
  ASSERT_TRUE(o);
  EXPECT_EQ(BodyOf(o.get())->shapeType, PRigidBody::SHAPE_HULL);
}

TEST_F(AnimatedTest, ATracksMovableObjectsLoadSaveAndGoWithIt) {
  // Works on a copy of the oval, because Save below writes into the track's folder and the sample
  // is used by other tests.
  std::filesystem::copy("data/tracks/oval", "data/tracks/movers",
                        std::filesystem::copy_options::recursive);
  std::filesystem::copy_file("data/models/box.dof", "data/tracks/movers/crate.dof");
  // Replaces the copied geometry. The order of the entries sets the node numbers checked below:
  // ground is 0 and crate is 1.
  host_->WriteFile("data/tracks/movers/geometry.ini",
                   "objects\n{\n"
                   "  ground\n  {\n    file=ground.dof\n  }\n"
                   "  crate\n  {\n    file=crate.dof\n    movable=1\n    type=1\n    group=2\n"
                   "    shape=0\n    size_phys\n    {\n      x=1\n      y=1\n      z=1\n    }\n"
                   "    offset_dyn\n    {\n      x=3\n    }\n  }\n"
                   "}\n");
  // A cache copied along with the oval would describe the old geometry.
  std::filesystem::remove_all("data/tracks/movers/cache");
  RProblems problems;
  auto track = std::make_unique<RTrackVRML>();
  track->SetName("movers");
  track->SetScene(RTestHost::GetWorldScene(), "data/renderer/shaders");
  ASSERT_TRUE(track->Load()) << problems.all();
  ASSERT_EQ(track->GetNodeCount(), 2) << problems.all();
  const RTrackNode *crate = track->GetNode(1);
  EXPECT_EQ(crate->flags, RTrackNode::MOVABLE);
  ASSERT_NE(crate->movable, nullptr);
  EXPECT_STREQ(crate->name.GetCString(), "crate");
  ASSERT_EQ(track->GetMovables()->GetCount(), 1);
  // The node and the list of movables share one object, so removing the node has to take it out of
  // the list too.
  EXPECT_EQ(track->GetMovables()->Get(0), crate->movable);
  EXPECT_EQ(crate->movable->group, 2);

  ASSERT_TRUE(track->Save());
  // Read from disk again with fallbacks that differ from the expected values, so a key that wasn't
  // written fails its check.
  QInfo written("data/tracks/movers/geometry.ini");
  EXPECT_EQ(written.GetInt("objects.crate.type", -1), 1);
  EXPECT_EQ(written.GetInt("objects.crate.group", -1), 2);
  // The file written by hand had movable=1 and no flags; the saved one carries the state in flags.
  EXPECT_EQ(written.GetInt("objects.crate.flags", -1), RTrackNode::MOVABLE);
  // Whatever centring added to the offset on loading, the key has to be 3 again, or the crate
  // would shift with every save and load.
  EXPECT_NEAR(written.GetFloat("objects.crate.offset_dyn.x", 0), 3, 1e-5);
  EXPECT_FLOAT_EQ(written.GetFloat("objects.crate.size_phys.x", 0), 1);

  // The object, its model and its body go with the node.
  const int id = BodyOf(crate->movable)->GetID();
  EXPECT_TRUE(track->RemoveNode(1));
  EXPECT_EQ(track->GetMovables()->GetCount(), 0);
  EXPECT_EQ(PRigidBody::FindByID(id), nullptr);
  track.reset();
}

} // namespace
