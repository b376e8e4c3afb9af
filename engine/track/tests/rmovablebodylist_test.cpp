// The track's movable objects: the table's limit and its packing, updates by
// the simulated time between them, resets twice around the settling update,
// and console commands by group.
#include "engine/core/rtime.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/testing/tracktest.h"

#include <string>
#include <vector>

namespace {

using ttest::PhysicsWorld;
using ttest::Problems;
using ttest::TrackTest;

// The test objects write each step, reset, command and deletion into this one shared log, and the
// tests compare it with the exact calls, in order, that the list should pass on. The fixture lends
// the global context a clock that a test moves by hand, because the list's update takes its step
// from simulated time.
std::vector<std::string> events;

// The group is what a number in front of a command is matched against, so "3 open 2" reaches only
// objects made with 3.
struct Movable : RAnimated {
  Movable(const char *n, int g) {
    name = n;
    group = g;
  }
  ~Movable() override { events.push_back(std::string("delete ") + name.GetCString()); }
  void Step(int *delta) override {
    events.push_back(name.GetCString() + std::string(" step ") + std::to_string(*delta));
  }
  int GetType() const override { return VOID; }
  void Reset(const DMatrix4 *) override {
    events.push_back(std::string("reset ") + name.GetCString());
  }
  void Command(const char *text) override {
    events.push_back(name.GetCString() + std::string(" ") + text);
  }
};

class MovableTest : public TrackTest {
protected:
  void SetUp() override {
    TrackTest::SetUp();
    RCTX->time = &time_;
    // Objects destroyed at the end of an earlier test have logged their deletion, so the log has
    // to start empty.
    events.clear();
  }
  void TearDown() override {
    // The clock is a member of the fixture, so the context must not keep pointing to it.
    RCTX->time = nullptr;
    TrackTest::TearDown();
  }
  RTime time_;
  PhysicsWorld world_;
};

TEST_F(MovableTest, TheTableStopsOneShortOfItsSizeAndStaysPacked) {
  RMovableBodyList list;
  for (int i = 0; i < RMovableBodyList::MAX_OBJECTS - 2; i++)
    ASSERT_TRUE(list.Add(new RAnimatedVoid("")));
  EXPECT_TRUE(list.Add(new RAnimatedVoid(""))) << "the 3999th";
  Problems problems;
  RAnimatedVoid extra("");
  // The object is on the stack: a refused one must stay the caller's, as the list deletes what it
  // replaces.
  EXPECT_FALSE(list.Add(&extra));
  EXPECT_TRUE(problems.contains("RScene:AddMovableBody(); limit (4000) reached"));
  EXPECT_EQ(list.GetCount(), 3999);
  list.Clear();
  EXPECT_EQ(list.GetCount(), 0);

  Movable *a = new Movable("a", 0), *b = new Movable("b", 0), *c = new Movable("c", 0);
  list.Add(a);
  list.Add(b);
  list.Add(c);
  // The later objects move down a slot, b to 0 and c to 1, which leaves 2 as the first index past
  // the end.
  list.RemoveAt(0);
  EXPECT_EQ(list.Get(0), b);
  EXPECT_EQ(list.Get(1), c);
  EXPECT_EQ(list.FindByName("c"), 1);
  EXPECT_EQ(list.Find(a), -1);
  Movable spare("spare", 0);
  EXPECT_FALSE(list.Replace(2, &spare)) << "past the end";
  EXPECT_FALSE(list.Replace(1, nullptr));
  events.clear();
  EXPECT_TRUE(list.Replace(1, new Movable("d", 0)));
  EXPECT_EQ(events, std::vector<std::string>{"delete c"});
}

TEST_F(MovableTest, UpdatesAdvanceBySimulatedTimeAndResetsSettleBetweenTwoPasses) {
  RMovableBodyList list;
  list.Add(new Movable("a", 3));
  list.Add(new Movable("b", 1));
  time_.AddSimTime(16);
  list.Update();
  list.Update(); // paused: no simulated time passed
  EXPECT_EQ(events, (std::vector<std::string>{"a step 16", "b step 16", "a step 0", "b step 0"}));
  // Leading spaces are skipped, a first number picks the group, and the rest goes on as text, so
  // "3 open 2" arrives as "open 2". A reset arrives as Reset calls, one full pass over the chosen
  // objects and then another, with no Step logged between them.
  struct Case {
    const char *command;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"reset", {"reset a", "reset b", "reset a", "reset b"}},
      {"   reset", {"reset a", "reset b", "reset a", "reset b"}},
      {"3 reset", {"reset a", "reset a"}},
      {"3 open 2", {"a open 2"}},
      {"1   close", {"b close"}},
      {"rewind", {}},
      {"7 open", {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.command);
    events.clear();
    list.Command(c.command);
    EXPECT_EQ(events, c.events);
  }
}

} // namespace
