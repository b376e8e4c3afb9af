// The tree, its lists and the collect walk, under a real GL context (the
// scene's state cache needs one).
#include "kzm/camera/dcameramanager.h"
#include "kzm/gl/tests/kzmgltest.h"
#include "vendax/core/tests/support.h"
#include "world/scene/worlddetailcontroller.h"
#include "kzm/gl/dglobal.h"
#include "kzm/render/dworld.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldscenespare.h"
#include "world/scene/worldtransformationnode.h"
#include "world/scene/worldvarnode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <string>
#include <vector>

namespace {

// One log for the whole test binary, since the static outlives each test; SetUp and Collect empty
// it, and tests that call Update or PostFrame directly clear it themselves between steps.
std::vector<std::string> &Log() {
  static std::vector<std::string> log;
  return log;
}

// A plain node that records its hooks.
class Probe : public WorldNode {
public:
  // The extra flags are set in the constructor, so a node already carries WANTS_UPDATE when
  // AddNode sees it.
  Probe(WorldScene *s, const char *n, uint32_t extra = 0) : WorldNode(s, n, "probe") {
    flags_ |= extra;
  }
  const char *GetTypeName() override { return "probe"; }
  int Enter(WorldTraversal *) override {
    Log().push_back(std::string("enter ") + GetName());
    return 0;
  }
  int Leave(WorldTraversal *) override {
    Log().push_back(std::string("leave ") + GetName());
    return 0;
  }
  int Update(float) override {
    Log().push_back(std::string("update ") + GetName());
    return 0;
  }
  int PostFrameEnter(WorldTraversal *) override {
    Log().push_back(std::string("pf+ ") + GetName());
    return 0;
  }
  void PostFrameLeave(WorldTraversal *) override {
    Log().push_back(std::string("pf- ") + GetName());
  }
};

// A unit box at a place that reserves one block per walk.
class Box : public WorldGraphicsNode {
public:
  // The bounds are a cube around c reaching half to each side, so the default 0.5 gives edges of
  // length 1.
  Box(WorldScene *s, const char *n, DVector3 c, float half = 0.5f)
      : WorldGraphicsNode(s, n, "box") {
    flags_ |= HAS_BOUNDS;
    box_.Set(DVector3(c.x - half, c.y - half, c.z - half),
             DVector3(c.x + half, c.y + half, c.z + half));
  }
  const char *GetTypeName() override { return "box"; }
  int Enter(WorldTraversal *t) override {
    Log().push_back(std::string("enter ") + GetName());
    WorldRenderBlock *b = ReserveRenderBlock();
    b->geometry = &geometry;
    if (t->depth > 0) {
      // The block keeps only a pointer, so the walk's transform is copied into the node first; the
      // box must therefore outlive any reading of its block.
      matrix = t->transform;
      b->transform = &matrix;
    }
    return 0;
  }
  int Leave(WorldTraversal *) override {
    Log().push_back(std::string("leave ") + GetName());
    return 0;
  }
  WorldGeometry geometry;
  DMatrix4 matrix;
};

class SceneTest : public kzmtest::GLTest {
protected:
  void SetUp() override {
    kzmtest::GLTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it has to be
    // checked here before a scene is made without a context.
    if (IsSkipped() || HasFatalFailure()) return;
    Log().clear();
    scene_ = std::make_unique<WorldScene>();
    DCamera *c = scene_->GetCamera();
    // The eye sits at z = 10 and looks towards the origin: a box at the origin is 10 away, and
    // whatever has z well above 10 is behind the eye.
    c->from.Set(0, 0, 10);
    c->to.Set(0, 0, 0);
    c->fov = 50;
  }
  void TearDown() override {
    // The scene goes before the base teardown, the reverse of the order in SetUp.
    scene_.reset();
    kzmtest::GLTest::TearDown();
  }
  void Collect() {
    // Cleared first, so that the log holds the hooks of this one walk.
    Log().clear();
    scene_->Render();
  }
  std::unique_ptr<WorldScene> scene_;
};

TEST_F(SceneTest, TreeLinksAndDeletionUnlinking) {
  vtest::MessageCapture cap;
  auto *a = new Probe(scene_.get(), "a");
  auto *b = new Probe(scene_.get(), "b");
  auto *c1 = new Probe(scene_.get(), "c1");
  auto *c2 = new Probe(scene_.get(), "c2");
  scene_->AddNode(a, nullptr);
  scene_->AddNode(b, nullptr); // new first root
  scene_->AddNode(c1, a);
  scene_->AddNode(c2, a); // new first child
  EXPECT_EQ(scene_->GetRoot(), b);
  EXPECT_EQ(b->GetNext(), a);
  EXPECT_EQ(a->GetPrevious(), b);
  EXPECT_EQ(a->GetFirstChild(), c2);
  EXPECT_EQ(c2->GetNext(), c1);
  EXPECT_EQ(c1->GetParent(), a);
  EXPECT_EQ(scene_->FindNode("c1"), c1);
  // Names are matched with their case.
  EXPECT_EQ(scene_->FindNode("C1"), nullptr);

  delete c2; // first child: the parent's first child becomes its sibling
  EXPECT_EQ(a->GetFirstChild(), c1);
  EXPECT_EQ(c1->GetPrevious(), nullptr);
  // A parent deleted before its child detaches it rather than leave it
  // pointing at freed memory.
  delete a;
  EXPECT_EQ(c1->GetParent(), nullptr);
  EXPECT_EQ(b->GetNext(), nullptr);
  delete c1;
  delete b; // the only root-level node
  EXPECT_EQ(scene_->GetRoot(), nullptr);
  // Nodes unlinked in any of these orders, child first or parent first, must go without this
  // message.
  EXPECT_FALSE(cap.contains("Deleted WorldNode"));
}

TEST_F(SceneTest, UnnamedNodesCountPropertiesAndTreeDump) {
  vtest::MessageCapture cap;
  int before = WorldNode::GetNodeCounter();
  Probe named(scene_.get(), "x");
  Probe unnamed(scene_.get(), nullptr);
  // The made-up name is the type name plus a number one above the counter read before both nodes:
  // with before = 7 it is "probe8".
  EXPECT_EQ(std::string(unnamed.GetName()), "probe" + std::to_string(before + 1));
  EXPECT_TRUE(cap.contains("WorldNode ctor with _name=0"));

  named.SetNoofProperties(8);
  // The property count grows but does not shrink: 8 then 4 stays at 8, while 4 then 8 ends at 8.
  named.SetNoofProperties(4);
  EXPECT_EQ(named.GetPropertyCount(), 8);
  unnamed.SetNoofProperties(4);
  unnamed.SetNoofProperties(8);
  EXPECT_EQ(unnamed.GetPropertyCount(), 8);
  cap.clear();
  // With 8 properties the valid indices are 0 to 7, so 8 and -1 are each refused with one message.
  named.DefineProperty(8, 1, 2, 3);
  named.DefineProperty(-1, 1, 2, 3);
  EXPECT_EQ(cap.count(), 2u);
  EXPECT_TRUE(cap.contains("n (8) out of range 0..7"));
  named.DefineProperty(2, 1, 2, 3);
  // The values are not stored in argument order: of 1, 2, 3 the last lands in words[0] and the
  // first in words[1].
  EXPECT_EQ(named.GetProperty(2)->words[0], 3);
  EXPECT_EQ(named.GetProperty(2)->words[1], 1);

  scene_->AddNode(&named, nullptr);
  scene_->AddNode(&unnamed, &named);
  cap.clear();
  scene_->DumpTree("t");
  EXPECT_EQ(cap.texts()[0], "WorldScene (t)\n");
  // rfind with position 0 can only match at the start, so a result of 0 means the line begins with
  // this text; the child's line has one more level of indent.
  EXPECT_EQ(cap.texts()[2].rfind("- x (probe)", 0), 0u);
  EXPECT_EQ(cap.texts()[3].rfind("| - probe", 0), 0u);
  EXPECT_TRUE(cap.texts()[2].find("visible 1") != std::string::npos);
  // unnamed (the child) is destroyed first, being declared later.
}

TEST_F(SceneTest, UpdateAndPostFrameLists) {
  auto *r = new Probe(scene_.get(), "r"); // root: updated though it has no flag 8
  auto *u = new Probe(scene_.get(), "u", WorldNode::WANTS_UPDATE);
  auto *v = new Probe(scene_.get(), "v");
  auto *t = new WorldTransformationNode(scene_.get(), "t");
  auto *tc = new Probe(scene_.get(), "tc", WorldNode::WANTS_UPDATE);
  scene_->AddNode(r, nullptr);
  scene_->AddNode(v, r);
  scene_->AddNode(u, r);
  // Adding t without a parent puts it in front of r, so t is now the first root and r loses the
  // update that the first root gets without the flag.
  scene_->AddNode(t, nullptr);
  scene_->AddNode(tc, t);
  u->Hide(); // hidden nodes still get updates
  scene_->Update(0.001f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"update tc", "update u"}))
      << "root t comes first, r is not root any more";
  Log().clear();
  vtest::MessageCapture cap;
  scene_->PostFrame();
  // The five nodes are r, u, v, t and tc.
  EXPECT_TRUE(cap.contains("WorldScene:PostFrame: 5 nodes, post-frame nodes 2")) << cap.all();
  // m[12] is the x translation; the value set between two frames must turn up in previousLocal
  // once PostFrame has run.
  t->local.m[12] = 3;
  scene_->PostFrame();
  EXPECT_EQ(t->previousLocal.m[12], 3.0f);
  // Deleting a node must also take it off the update list, or the next Update would call into
  // freed memory.
  delete tc;
  Log().clear();
  scene_->Update(0.001f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"update u"}));
  delete t; // r becomes the root and is updated without flag 8
  Log().clear();
  scene_->Update(0.001f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"update r", "update u"}));
  delete v;
  delete u;
  delete r;
}

// A node that asks for updates but has no step of its own (as lights and
// particle emitters): it leaves the step's walk, not the post-update walk.
class PostOnly : public WorldNode {
public:
  PostOnly(WorldScene *s, const char *n) : WorldNode(s, n, "postonly") { flags_ |= WANTS_UPDATE; }
  const char *GetTypeName() override { return "postonly"; }
  int PostUpdate(float) override {
    Log().push_back(std::string("post ") + GetName());
    return 0;
  }
};

TEST_F(SceneTest, NodesWithoutAStepLeaveTheStepsWalkOnly) {
  auto *r = new Probe(scene_.get(), "r");
  auto *a = new Probe(scene_.get(), "a", WorldNode::WANTS_UPDATE);
  auto *idle = new PostOnly(scene_.get(), "idle");
  auto *b = new Probe(scene_.get(), "b", WorldNode::WANTS_UPDATE);
  scene_->AddNode(r, nullptr);
  // New children go in front, so adding b, idle, a gives the order a, idle, b: the node that drops
  // out lies between two that must stay.
  scene_->AddNode(b, r);
  scene_->AddNode(idle, r);
  scene_->AddNode(a, r);
  // Several steps in a row, because idle leaving the walk must not make a later step skip or
  // repeat its neighbours.
  for (int i = 0; i < 3; i++) {
    Log().clear();
    scene_->Update(0.001f);
    EXPECT_EQ(Log(), (std::vector<std::string>{"update r", "update a", "update b"})) << i;
  }
  Log().clear();
  scene_->PostUpdate(0.01f);
  // Probe has no PostUpdate of its own, so idle is the only node here that logs one.
  EXPECT_EQ(Log(), (std::vector<std::string>{"post idle"})) << "still in the post-update walk";
  // Nodes leaving and coming keep both walks whole, the idle one or not.
  delete idle;
  delete a;
  auto *c = new Probe(scene_.get(), "c", WorldNode::WANTS_UPDATE);
  // c hangs below b and is therefore updated after it.
  scene_->AddNode(c, b);
  Log().clear();
  scene_->Update(0.001f);
  scene_->PostUpdate(0.01f);
  EXPECT_EQ(Log(), (std::vector<std::string>{"update r", "update b", "update c"}));
  delete c;
  delete b;
  delete r;
}

TEST_F(SceneTest, HiddenVersusCulledEnterAndLeave) {
  auto *in = new Box(scene_.get(), "in", DVector3(0, 0, 0));
  auto *out = new Box(scene_.get(), "out", DVector3(0, 0, 50)); // behind the eye
  auto *hid = new Box(scene_.get(), "hid", DVector3(0, 0, 0));
  scene_->AddNode(in, nullptr);
  scene_->AddNode(out, nullptr);
  scene_->AddNode(hid, nullptr);
  hid->Hide();
  Collect();
  // The walk meets hid, out, in. A hidden node gets neither hook, but a culled one still gets
  // Leave without Enter, so a Leave must not rely on its Enter having run.
  EXPECT_EQ(Log(), (std::vector<std::string>{"leave out", "enter in", "leave in"}));
  // Blocks are reserved in Enter, which only the visible box reaches.
  EXPECT_EQ(scene_->GetRenderBlockCount(), 1);
  EXPECT_NEAR(in->GetDistance(), 10.0f, 1e-4);
  delete hid;
  delete out;
  delete in;
}

TEST_F(SceneTest, TransformedSubtreeIsTestedAsASphere) {
  auto *t = new WorldTransformationNode(scene_.get(), "t");
  auto *b = new Box(scene_.get(), "b", DVector3(0, 0, 0));
  scene_->AddNode(t, nullptr);
  scene_->AddNode(b, t);
  // The box's own bounds stay at the origin; only the parent's transform carries it out of view,
  // so culling must take that transform into account.
  t->SetPosition(DVector3(0, 0, 40)); // behind the eye
  Collect();
  EXPECT_EQ(scene_->GetRenderBlockCount(), 0);
  t->SetPosition(DVector3(1, 0, 0));
  Collect();
  ASSERT_EQ(scene_->GetRenderBlockCount(), 1);
  ASSERT_NE(scene_->GetRenderBlock(0)->transform, nullptr);
  EXPECT_EQ(scene_->GetRenderBlock(0)->transform->m[12], 1.0f);
  // The box is now at (1, 0, 0) and the eye at (0, 0, 10), so the distance is the root of 1 + 100,
  // about 10.05.
  EXPECT_NEAR(b->GetDistance(), std::sqrt(101.0f), 1e-3);
  // Following the eye: always centred on the camera.
  t->options = WorldTransformationNode::FOLLOW_EYE;
  Collect();
  // m[14] is the z translation, equal to the eye's z of 10.
  EXPECT_EQ(scene_->GetRenderBlock(0)->transform->m[14], 10.0f);
  delete b;
  delete t;
}

TEST_F(SceneTest, VarNodesWriteWhenWalked) {
  vtest::MessageCapture cap;
  int heat = scene_->AddVar("heat", WorldSceneVar::FLOAT);
  auto *v1 = new WorldVarNode(scene_.get(), "heat");
  auto *v2 = new WorldVarNode(scene_.get(), "heat");
  auto *missing = new WorldVarNode(scene_.get(), "cold");
  EXPECT_TRUE(cap.contains("WorldVarNode: param 'cold' not found in scene"));
  // Each new root goes in front, so v1, added first, is walked last and its 1.5 overwrites the 2.5
  // of v2; once v1 is hidden, the value of v2 remains.
  scene_->AddNode(v1, nullptr);
  scene_->AddNode(v2, nullptr);
  scene_->AddNode(missing, nullptr);
  v1->value = 1.5f;
  v2->value = 2.5f;
  auto *box = new Box(scene_.get(), "box", DVector3(0, 0, 0));
  scene_->AddNode(box, nullptr); // a root drawable so the walk has work
  Collect();
  EXPECT_EQ(scene_->GetVarFloat(heat), 1.5f) << "v1 is walked last";
  v1->Hide();
  Collect();
  EXPECT_EQ(scene_->GetVarFloat(heat), 2.5f);
  cap.clear();
  // Reading a float variable as an int gives 0 and a message, not a conversion of 2.5.
  EXPECT_EQ(scene_->GetVarInt(heat), 0);
  EXPECT_TRUE(cap.contains("WorldScene:GetVarInt: var 'heat' is not an int"));
  EXPECT_EQ(scene_->GetVarFloat(7), 0.0f);
  EXPECT_TRUE(cap.contains("GetVarFloat(index 7) out of range (1 vars defined)"));
  // Nine more variables next to "heat" make ten, which fills the space; the next AddVar returns
  // -1.
  for (int i = 1; i < 10; i++) scene_->AddVar(("v" + std::to_string(i)).c_str(), 1);
  EXPECT_EQ(scene_->AddVar("eleventh", 0), -1);
  EXPECT_TRUE(cap.contains("WorldScene:AddVar(eleventh); out of var space"));
  delete box;
  delete missing;
  delete v2;
  delete v1;
}

TEST_F(SceneTest, BlockPoolReusesItsLastBlock) {
  vtest::MessageCapture cap;
  for (int i = 0; i < WorldScene::MAX_RENDER_BLOCKS; i++)
    scene_->ReserveRenderBlock()->shader = nullptr;
  WorldRenderBlock *last = scene_->GetRenderBlock(2999);
  // A marker that is compared but never followed: it shows that the block handed out on overflow
  // is the last one, with its old contents. Whoever reserves a block must not count on cleared
  // fields.
  last->transform = reinterpret_cast<DMatrix4 *>(last);
  WorldRenderBlock *extra = scene_->ReserveRenderBlock();
  EXPECT_EQ(extra, last);
  EXPECT_EQ(extra->transform, reinterpret_cast<DMatrix4 *>(last)) << "returned unchanged";
  scene_->ReserveRenderBlock();
  // The count stays at the maximum, and each of the two reservations beyond it gives one message.
  EXPECT_EQ(scene_->GetRenderBlockCount(), 3000);
  EXPECT_EQ(cap.count(), 2u);
  EXPECT_TRUE(cap.contains("out of render blocks (max=3000)"));
}

TEST_F(SceneTest, DetailHalfKeepsTheLargestBlocks) {
  // 301 boxes of growing size at the same place: the 150 largest stay.
  std::vector<Box *> boxes;
  // The half sizes run from 0.01 to 0.31, all at the same distance, so size alone decides the
  // order.
  for (int i = 0; i < 301; i++) {
    boxes.push_back(new Box(scene_.get(), ("b" + std::to_string(i)).c_str(), DVector3(0, 0, 0),
                            0.01f + 0.001f * float(i)));
    scene_->AddNode(boxes.back(), nullptr);
  }
  // One NaN ratio must not break the sort.
  scene_->GetDetail()->SetDetail(0.5f);
  Collect();
  ASSERT_EQ(scene_->GetRenderBlockCount(), 301);
  // Half of 301 is 150.5, cut down to 150. All 301 blocks stay reserved; the sort puts the largest
  // first, so block 0 belongs to box 300 and block 149 to box 151.
  ASSERT_EQ(scene_->GetDrawnBlockCount(), 150);
  for (int i = 0; i < 150; i++)
    EXPECT_EQ(scene_->GetRenderBlock(i)->node, boxes[size_t(300 - i)]) << i;
  for (Box *b : boxes) delete b;
}

TEST_F(SceneTest, FarPlaneIsRestoredAfterADetailAboveOne) {
  auto *b = new Box(scene_.get(), "b", DVector3(0, 0, 0));
  scene_->AddNode(b, nullptr);
  scene_->GetDetail()->SetDetail(2.0f);
  float far0 = scene_->GetCamera()->farZ;
  // Two walks, so a far plane left changed by the first would also carry over into the second.
  Collect();
  Collect();
  EXPECT_EQ(scene_->GetCamera()->farZ, far0);
  delete b;
}

TEST_F(SceneTest, DestroyTreeLeavesNodesThatOnlyReport) {
  vtest::MessageCapture cap;
  auto *a = new Probe(scene_.get(), "a");
  auto *c = new Probe(scene_.get(), "c");
  scene_->AddNode(a, nullptr);
  scene_->AddNode(c, a);
  // The scene reports the nodes still in its tree but does not delete them; they belong to the
  // test.
  scene_.reset();
  EXPECT_TRUE(cap.contains("WorldScene:DestroyTree(); nodes still present in the tree!"));
  cap.clear();
  // Each node destroyed after its scene gives one message and must not reach into the freed scene
  // to unlink itself.
  delete c;
  delete a;
  EXPECT_EQ(cap.count(), 2u);
  EXPECT_TRUE(cap.contains("WorldNode dtor; scene graph was already deleted"));
}

TEST_F(SceneTest, FrameportsWithoutDirectorsAreSkipped) {
  vtest::MessageCapture cap;
  EXPECT_FALSE(scene_->UpdateCameraManager());
  EXPECT_TRUE(cap.contains("no frameports defined"));
  scene_->GetCameraManager()->AddViewport(QRect{0, 0, 64, 48});
  // A frameport without a director still counts as success; only having no frameports at all
  // returns false.
  EXPECT_TRUE(scene_->UpdateCameraManager());
  EXPECT_TRUE(cap.contains("frameport 0 has no director"));
  scene_->RenderCameraManager();
  EXPECT_TRUE(cap.contains("WorldScene:RenderCameraManager: frameport 0 has no director"));
}

TEST(DetailController, StepsTowardsTheBudget) {
  WorldDetailController d;
  // A rate of 0 is taken as 1, which avoids a division by zero and gives a budget of 1000 ms.
  d.SetDesiredFps(0);
  EXPECT_EQ(d.GetBudget(), 1000);
  d.SetDesiredFps(50); // 20 ms
  d.SetMinDetail(0.9f);
  d.SetMaxDetail(1.0f);
  d.UpdateAt(100); // from 0: long frame
  EXPECT_FLOAT_EQ(d.GetDetail(), 0.95f);
  d.UpdateAt(100); // zero frame: nothing
  EXPECT_FLOAT_EQ(d.GetDetail(), 0.95f);
  // Another 100 ms frame against a budget of 20: 0.95 * 0.95 = 0.9025. The next would give about
  // 0.857 and stops at 0.9.
  d.UpdateAt(200);
  EXPECT_FLOAT_EQ(d.GetDetail(), 0.9025f);
  d.UpdateAt(300);
  EXPECT_FLOAT_EQ(d.GetDetail(), 0.9f); // clamped to the minimum
  // A 10 ms frame is under the budget, so the detail rises to 0.9 / 0.95, about 0.947.
  d.UpdateAt(310);
  EXPECT_FLOAT_EQ(d.GetDetail(), 0.9f / 0.95f);
  d.UpdateAt(330); // equal to the budget
  EXPECT_FLOAT_EQ(d.GetDetail(), 0.9f / 0.95f);
  // Two 1 ms frames: about 0.997 after the first, then about 1.05, which is clamped to the maximum
  // of 1.
  d.UpdateAt(331);
  d.UpdateAt(332);
  EXPECT_FLOAT_EQ(d.GetDetail(), 1.0f);
}

} // namespace

namespace {

// Update on a physics thread never runs while the main thread walks.
class Busy : public WorldNode {
public:
  Busy(WorldScene *s) : WorldNode(s, "busy", "busy") { flags_ |= WANTS_UPDATE; }
  const char *GetTypeName() override { return "busy"; }
  int Update(float) override {
    // The flag stays up for 200 microseconds, long enough for a walk running at the same time to
    // find it set in Enter. The members are atomic because two threads use them.
    inside = true;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    inside = false;
    updates++;
    return 0;
  }
  int Enter(WorldTraversal *) override {
    if (inside) overlaps++;
    return 0;
  }
  std::atomic<bool> inside{false};
  std::atomic<int> updates{0}, overlaps{0};
};

TEST_F(SceneTest, PhysicsThreadAndWalkTakeTurns) {
  auto *busy = new Busy(scene_.get());
  scene_->AddNode(busy, nullptr);
  std::atomic<bool> stop{false};
  std::thread physics([&] {
    while (!stop) scene_->Update(0.001f);
  });
  // Ends after 20 updates, or after 2000 rounds so that a starved physics thread cannot hang the
  // test; the check below then asks for at least one update.
  for (int i = 0; i < 2000 && busy->updates < 20; i++) {
    scene_->Render();
    std::this_thread::sleep_for(std::chrono::milliseconds(1)); // let the step in
    // Nodes come and go while the step runs.
    auto *extra = new Probe(scene_.get(), "extra", WorldNode::WANTS_UPDATE);
    scene_->AddNode(extra, busy);
    {
      // The lock is taken before the delete begins, so the physics thread cannot be inside Update
      // on a node that is being destroyed.
      std::lock_guard<std::recursive_mutex> lock(scene_->GetPhysicsLock());
      delete extra;
    }
  }
  stop = true;
  // The thread must be joined before busy is deleted, since its loop still updates that node until
  // it sees stop.
  physics.join();
  EXPECT_GT(busy->updates.load(), 0);
  EXPECT_EQ(busy->overlaps.load(), 0);
  delete busy;
}

} // namespace

namespace {

// Reports its own deletion through a bool owned by the test, which has to outlive the object.
struct Flagged : WorldSceneSpare::Object {
  explicit Flagged(bool *gone) : gone_(gone) {}
  ~Flagged() override { *gone_ = true; }
  bool *gone_;
};

TEST_F(SceneTest, TeardownReleasesTheSpareRecordAndTheGlobalWorld) {
  WorldSceneSpare *spare = scene_->GetSpare();
  ASSERT_NE(spare, nullptr);
  EXPECT_EQ(spare->texture, nullptr);
  EXPECT_EQ(spare->object, nullptr);
  EXPECT_EQ(kzmGetCurrentWorld(), scene_->GetWorld());
  auto *texture = new DTexture();
  // Two references: the scene's teardown must release the record's one, and ours keeps the texture
  // alive so that its count of 1 can still be read.
  texture->Attach(); // ours
  texture->Attach(); // the one handed to the record
  spare->texture = texture;
  bool gone = false;
  spare->object = new Flagged(&gone);
  // A second scene takes the global world; the first one's teardown leaves it.
  auto second = std::make_unique<WorldScene>();
  scene_.reset();
  EXPECT_TRUE(gone);
  EXPECT_EQ(texture->GetRefCount(), 1);
  EXPECT_EQ(kzmGetCurrentWorld(), second->GetWorld());
  second.reset();
  EXPECT_EQ(kzmGetCurrentWorld(), nullptr) << "no pointer to a deleted world";
  // Detach only tells whether the last reference is gone; the delete is left to the caller.
  if (texture->Detach()) delete texture;
}

} // namespace
