// Key-framed controls, the effect manager and the gels' repaint passes.
#include "vendax/app/qfx.h"
#include "vendax/app/qgel.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Collects what a control reports, in order. Note is static because the control takes a plain
// function and hands back the pointer given to SetCallback, here the Reports object.
struct Reports {
  std::vector<int> values;
  static void Note(QControl *, void *self, int v) {
    static_cast<Reports *>(self)->values.push_back(v);
  }
};

// Runs n steps; the values reported by each step (-1 when none).
std::vector<int> Steps(QControl &c, Reports &r, int n) {
  // Growth of the list tells whether a step reported; if it reported more than once, only the last
  // value is kept. Since -1 means silence, the test tables must not use it as a value.
  std::vector<int> out;
  for (int i = 0; i < n; i++) {
    size_t before = r.values.size();
    c.Iterate();
    out.push_back(r.values.size() > before ? r.values.back() : -1);
  }
  return out;
}

TEST(QControl, KeyFramesInterpolateThenReportTheEnd) {
  QControl c(0);
  Reports r;
  c.SetCallback(&Reports::Note, &r);
  EXPECT_TRUE(c.IsDone());
  c.Key(10, 100);
  EXPECT_FALSE(c.IsDone());
  // The span from frame 0 to 10 is divided by 9, not 10, so the value arrives one frame early:
  // frame 1 gives 100 * 1 / 9 = 11, frame 8 gives 88 and frame 9 gives 100. Frame 10 then adds
  // nothing, and one more step repeats the final value as the end report.
  EXPECT_EQ(Steps(c, r, 13),
            (std::vector<int>{0, 11, 22, 33, 44, 55, 66, 77, 88, 100, -1, 100, -1}));
  EXPECT_TRUE(c.IsDone());
}

TEST(QControl, SequencesOfKeys) {
  struct Case {
    const char *name;
    int start;
    std::vector<std::pair<int, int>> keys;
    // For the fall from frame 2 to 5 the divisor is 3 - 1 = 2, giving -15 at frame 3 and -30 at
    // frame 4. In the replaced case the key at 4 gives 10 / 3 = 3, 20 / 3 = 6, then 10, and
    // nothing of the dropped key at 8 appears.
    std::vector<int> want;
  } cases[] = {
      // Frames less than two apart take the key's value at once.
      {"adjacent", 5, {{1, 9}}, {9, -1, 9, -1, -1}},
      {"hold then fall", 0, {{2, 0}, {5, -30}}, {0, -1, -1, -15, -30, -1, -30, -1}},
      // A key at an existing frame replaces it and drops the ones after.
      {"replaced", 0, {{4, 40}, {8, 0}, {4, 10}}, {0, 3, 6, 10, -1, 10, -1}},
  };
  for (auto &k : cases) {
    SCOPED_TRACE(k.name);
    QControl c(0);
    Reports r;
    c.Set(k.start);
    c.Iterate(); // reports the start and ends
    // Attached only after the start value has been reported, so the recorded steps begin with the
    // first frame of the new keys.
    c.SetCallback(&Reports::Note, &r);
    for (auto [f, v] : k.keys) c.Key(f, v);
    EXPECT_EQ(Steps(c, r, int(k.want.size())), k.want);
  }
}

TEST(QControl, SetJumpsAndLimitsAreWarned) {
  vtest::MessageCapture msgs;
  QControl c(0);
  Reports r;
  c.SetCallback(&Reports::Note, &r);
  c.Set(5);
  EXPECT_EQ(Steps(c, r, 2), (std::vector<int>{5, -1}));
  c.Key(-1, 3);
  EXPECT_TRUE(msgs.contains("QControl::Key was given keyframe<0"));
  // Five keys at frames 2 to 10 bring the count to 6, so one entry was there before them. That is
  // the limit: the next Key warns and leaves the count as it is.
  for (int f = 1; f <= 5; f++) c.Key(f * 2, f);
  EXPECT_EQ(c.GetKeyCount(), 6);
  c.Key(20, 1);
  EXPECT_TRUE(msgs.contains("Max control keys reached (6)"));
  EXPECT_EQ(c.GetKeyCount(), 6);
}

TEST(QFXManager, RunStepsUntilEveryEffectIsDone) {
  vtest::MessageCapture msgs;
  QFXManager m;
  QControl a(0), b(0);
  Reports ra, rb;
  a.SetCallback(&Reports::Note, &ra);
  b.SetCallback(&Reports::Note, &rb);
  // The two effects end at different times: a needs five steps and b eight, so Run must go on
  // after a is done.
  a.Key(3, 30);
  b.Key(6, 60);
  m.Add(&a);
  m.Add(&b);
  // Static, so that the lambda can count without a capture and still convert to a plain function
  // pointer.
  static int swaps;
  swaps = 0;
  auto old = QFXManager::SetSwap([](void *) { swaps++; });
  int dummy;
  m.SetWindow(&dummy);
  m.Run();
  // The swap function is shared by all managers, so the earlier one is put back before the checks.
  QFXManager::SetSwap(old);
  EXPECT_TRUE(m.IsDone());
  EXPECT_EQ(ra.values.back(), 30);
  EXPECT_EQ(rb.values.back(), 60);
  EXPECT_EQ(swaps, 8); // b: frames 0..5, the frame with no key, the report
  m.Remove(&a);
  // The first Remove took it out, so this one finds nothing and only warns.
  m.Remove(&a);
  EXPECT_TRUE(msgs.contains("QFXManager:Remove: couldn't find FX"));
}

// A gel that notes its paints.
struct Sprite : QGel {
  // No list is passed in: a gel joins the list set by QAppSetGelList, so that call must come
  // before any Sprite is built.
  Sprite(const char *n, int x, int y, int w, int h, int depth) {
    SetName(n);
    SetXYZ(x, y, 0);
    SetSize(w, h);
    SetDepth(depth);
  }
  void Paint() override { Log().push_back(std::string(GetName())); }
  // The rectangle is relative to the gel itself. With mover at 28,28 and top at 30,30, the overlap
  // is logged as "mover part 2,2 2x2".
  void PaintPart(const QRect &r) override {
    Log().push_back(std::string(GetName()) + " part " + std::to_string(r.x) + "," +
                    std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
                    std::to_string(r.height));
  }
  // One log for all sprites, so its order is the painting order across the whole list. It must be
  // cleared before each pass that is compared.
  static std::vector<std::string> &Log() {
    static std::vector<std::string> log;
    return log;
  }
};

class GelTest : public ::testing::Test {
protected:
  void SetUp() override {
    QAppSetGelList(&list_);
    Sprite::Log().clear();
  }
  // Runs after the test's sprites are gone and before list_ is destroyed, so the application keeps
  // no pointer to a dead list.
  void TearDown() override { QAppSetGelList(nullptr); }
  // One step as the manager does it.
  std::vector<std::string> Pass() {
    Sprite::Log().clear();
    // The place saved in one pass is the one repaired in the next, so this has to run once before
    // each Repaint.
    list_.SavePositions();
    list_.Repaint();
    return Sprite::Log();
  }
  QGelList list_{0};
};

TEST_F(GelTest, InvalidatedGelPaintsInTwoPassesThenRests) {
  Sprite a("a", 0, 0, 4, 4, 1);
  // Construction alone made it a member, and a new gel starts out needing its two paints.
  EXPECT_EQ(a.GetList(), &list_);
  EXPECT_EQ(Pass(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Pass(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Pass(), (std::vector<std::string>{}));
  a.Invalidate();
  EXPECT_TRUE(list_.NeedsRepaint());
  EXPECT_EQ(Pass(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Pass(), (std::vector<std::string>{"a"}));
  EXPECT_EQ(Pass(), (std::vector<std::string>{}));
  EXPECT_FALSE(list_.NeedsRepaint());
}

TEST_F(GelTest, MovingGelRepairsWhatItUncoversAndDirtiesWhatIsAbove) {
  Sprite back("back", 0, 0, 20, 20, 0), mover("mover", 2, 2, 4, 4, 5), top("top", 30, 30, 5, 5, 9);
  // Two passes use up the initial paints, so that the later logs show only what the move causes.
  Pass();
  Pass();
  mover.SetCoord(0, 12); // moves right, still over back; does not reach top
  EXPECT_EQ(Pass(), (std::vector<std::string>{"back part 2,2 4x4", "mover"}));
  // The second pass repairs the place mover had in the first one, which is already its new place,
  // 12,2.
  EXPECT_EQ(Pass(), (std::vector<std::string>{"back part 12,2 4x4", "mover"}));
  EXPECT_EQ(Pass(), (std::vector<std::string>{}));
  // Now under top: the deeper gel is painted after it in the same pass, and
  // repairs the part of mover under its own old place.
  mover.SetCoord(0, 28);
  // Both axes change before the next pass, so the position in between, 28,2, is never saved or
  // repaired.
  mover.SetCoord(1, 28);
  EXPECT_EQ(Pass(),
            (std::vector<std::string>{"back part 12,2 4x4", "mover", "mover part 2,2 2x2", "top"}));
  // Depth order and lookups.
  EXPECT_EQ(list_.FindAt(29, 29), &mover);
  // Mover covers 28 to 31 and top starts at 30, so both contain this point and the greater depth
  // wins. Once top is hidden, the same lookup falls through to mover at once, without a pass.
  EXPECT_EQ(list_.FindAt(31, 31), &top);
  EXPECT_EQ(list_.FindAt(40, 40), nullptr);
  EXPECT_EQ(list_.GetMaxDepth(), 9);
  EXPECT_EQ(list_.GetMinDepth(), 0);
  top.Hide();
  EXPECT_EQ(list_.FindAt(31, 31), &mover);
}

TEST_F(GelTest, ListMembershipAndGroups) {
  vtest::MessageCapture msgs;
  Sprite a("a", 0, 0, 1, 1, 0), b("b", 0, 0, 1, 1, 0);
  EXPECT_FALSE(list_.Add(&a));
  EXPECT_TRUE(msgs.contains("was already inserted into a list"));
  QGelList other(0);
  // Removing from a list the gel isn't in warns; a stays in list_, as the group calls below rely
  // on.
  other.Remove(&a);
  EXPECT_TRUE(msgs.contains("QGelList::Remove: gel was not found"));
  a.SetGroup(3);
  Pass();
  Pass();
  list_.HideGroup(3);
  EXPECT_TRUE(a.GetFlags() & QBasicGel::HIDDEN);
  EXPECT_FALSE(b.GetFlags() & QBasicGel::HIDDEN);
  // Hiding sets the flag at once, but the gel still has to be painted out, so two passes run
  // before it is expected to be gone.
  Pass();
  Pass();
  EXPECT_TRUE(a.IsGone());
  list_.ShowAll();
  EXPECT_FALSE(a.IsGone());
}

} // namespace
