// The traffic mode on the oval: waypoints dropped at the pick start and
// linked by the Ctrl keys and the buttons, the page keys along the links,
// links refused and removed, renumbering after a removal, velocities, and
// the graph in traffic.ini after a save and a reload.
#include "trackmodestest.h"

#include "modes.h"

#include "engine/track/rtrafficgrid.h"

namespace {

using namespace mtest;

// Starts each test in the traffic mode. As the tests use its buttons: 0 sets the selected
// waypoint's velocity, 3 adds a leftward waypoint, 7 selects, 8, 9 and 10 set the forward, left
// and right links, and 11 sets the default velocity.
class Traffic : public TrackModesSuite {
protected:
  void SetUp() override {
    TrackModesSuite::SetUp();
    if (IsSkipped()) return;
    SetMode(MODE_TRAFFIC);
    // The tests name waypoints by fixed indices from 0, which hold only on a graph that starts
    // empty.
    ASSERT_EQ(Count(), 0);
  }

  // Asked of the current track at each call, so the helpers below still read the right graph after
  // a reload.
  static RTrafficGrid *Grid() { return editor.track->GetTrafficGrid(); }
  static int Count() { return Grid()->GetWayPointCount(); }
  static const RTrafficWayPoint *Wp(int i) { return Grid()->GetWayPoint(i); }
  // Every waypoint's forward, left and right links.
  static std::vector<std::vector<int>> Links() {
    // Each row holds forward, left and right, with -1 for no link. Comparing the whole table also
    // catches a link changed on a waypoint that the test did not touch.
    std::vector<std::vector<int>> l;
    for (int i = 0; i < Count(); i++) l.push_back({Wp(i)->forward, Wp(i)->left, Wp(i)->right});
    return l;
  }
  static void DropAt(float x, int key) {
    // Sets the pick start alone, since new waypoints are placed there and need no direction.
    editor.pickStart = DVector3(x, 0, 0);
    EXPECT_TRUE(Key(key)) << "the mode's key goes no further";
  }
  // A line 0 -> 1 -> 2 with a left branch 1 -> 3, built as a user would.
  void BuildLine() {
    DropAt(0, CTRL | 'N');
    // Ctrl+A links the selected waypoint forward to the new one and selects that, so repeating it
    // makes a chain.
    DropAt(10, CTRL | 'A');
    DropAt(20, CTRL | 'A');
    // After the chain waypoint 2 is selected; going back to 1 makes the next one a branch of 1. It
    // becomes index 3 and the new selection.
    Answer("1");
    Key(CTRL | 'S');
    editor.pickStart = DVector3(15, 0, 5);
    Op(3); // "Add leftward waypoint"
    // Drops the dialogs of the building, so that tests comparing dialogs start with none.
    transcript_.Take();
  }
};

TEST_F(Traffic, TheCtrlKeysBuildALinkedLineThatSavesAndLoadsBack) {
  BuildLine();
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Links(),
            (std::vector<std::vector<int>>{{1, -1, -1}, {2, 3, -1}, {-1, -1, -1}, {-1, -1, -1}}));
  EXPECT_EQ(editor.Traffic().Selected(), 3);
  EXPECT_FLOAT_EQ(Wp(3)->pos[0], 15);
  EXPECT_FLOAT_EQ(Wp(3)->pos[2], 5);
  for (int i = 0; i < 4; i++) EXPECT_FLOAT_EQ(Wp(i)->velocity, 10) << "the default velocity";
  EXPECT_EQ(ModeHud(), (std::vector<std::string>{"Waypoints: 4", "Selected waypoint: 3"}));

  // Ctrl+M moves the selected waypoint to the pick start. All three coordinates differ from those
  // of (15, 0, 5), where it was dropped.
  editor.pickStart = DVector3(16, 1, 6);
  EXPECT_TRUE(Key(CTRL | 'M'));
  EXPECT_FLOAT_EQ(Wp(3)->pos[1], 1);
  // A velocity with a fraction, so that the reload can show what the file does to it: 7.5 comes
  // back as 7.
  Answer("7.5");
  EXPECT_TRUE(Key(CTRL | 'V'));
  EXPECT_FLOAT_EQ(Wp(3)->velocity, 7.5f);
  EXPECT_TRUE(editor.hudTextVisible) << "Ctrl+V is the mode's here, not the HUD's";

  SaveAndReload();
  EXPECT_EQ(editor.Traffic().Selected(), -1) << "a new track object has no selection";
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Links(),
            (std::vector<std::vector<int>>{{1, -1, -1}, {2, 3, -1}, {-1, -1, -1}, {-1, -1, -1}}));
  EXPECT_FLOAT_EQ(Wp(3)->velocity, 7) << "the file keeps whole metres a second";
  EXPECT_FLOAT_EQ(Wp(3)->pos[0], 16);
  EXPECT_FLOAT_EQ(Wp(0)->velocity, 10);
}

TEST_F(Traffic, PageKeysFollowTheForwardLinks) {
  BuildLine();
  // BuildLine leaves waypoint 3 selected; the walk has to begin with none, from where Page Down
  // goes to 0.
  editor.Traffic().ClearSelection();
  struct Case {
    int key, selected;
  } cases[] = {
      {KEY_PAGE_DOWN, 0}, {KEY_PAGE_DOWN, 1},
      {KEY_PAGE_DOWN, 2}, {KEY_PAGE_DOWN, -1}, // no forward link: nothing selected
      {KEY_PAGE_DOWN, 0}, {KEY_PAGE_UP, 3},    // nothing links forward to 0: back one, wrapping
      {KEY_PAGE_UP, 2},   {KEY_PAGE_UP, 1},    // 1 links forward to 2
      {KEY_PAGE_UP, 0},
  };
  // Each row goes on from the selection of the one before. Page Up looks for the waypoint whose
  // forward link leads here and otherwise takes the index before. Nothing links forward to 0, so
  // it wraps to 3; 3 is only a left branch, so it goes to 2; from there the links lead back over 1
  // to 0.
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.key) + " to " + std::to_string(c.selected));
    EXPECT_TRUE(Key(c.key));
    EXPECT_EQ(editor.Traffic().Selected(), c.selected);
  }
}

TEST_F(Traffic, SetLinkRefusesADuplicateRemovesWithMinusOneAndChecksTheIndex) {
  BuildLine();
  // The cases share one graph and run in order: the left link 1 -> 3 removed by the second case
  // stays away in the later ones, and so does the right link 2 -> 0 set by the third.
  struct Case {
    const char *name;
    int selected, op;
    // One pair for each box, in the order they come up: whether it is answered with OK, and the
    // text. A null text goes to the error box, which has nothing to type in.
    std::vector<std::pair<bool, const char *>> answers;
    // The whole graph after the case; a refused input has to repeat the table of the case before.
    std::vector<std::vector<int>> links;
    int selectedAfter;
    std::vector<std::string> dialogs;
  } cases[] = {
      {"already the left link, set as forward",
       1,
       8,
       {{true, "3"}, {true, nullptr}},
       {{1, -1, -1}, {2, 3, -1}, {-1, -1, -1}, {-1, -1, -1}},
       1,
       {"Input index (-1 to remove link) |  -> OK \"3\"",
        "Error | Already linked to this waypoint. -> OK"}},
      {"-1 removes the link and keeps the selection",
       1,
       9,
       {{true, "-1"}},
       {{1, -1, -1}, {2, -1, -1}, {-1, -1, -1}, {-1, -1, -1}},
       1,
       {"Input index (-1 to remove link) |  -> OK \"-1\""}},
      {"a right link selects its waypoint",
       2,
       10,
       {{true, "0"}},
       {{1, -1, -1}, {2, -1, -1}, {-1, -1, 0}, {-1, -1, -1}},
       0,
       {"Input index (-1 to remove link) |  -> OK \"0\""}},
      {"out of range",
       0,
       8,
       {{true, "4"}, {true, nullptr}},
       {{1, -1, -1}, {2, -1, -1}, {-1, -1, 0}, {-1, -1, -1}},
       0,
       {"Input index (-1 to remove link) |  -> OK \"4\"", "Error | Invalid index -> OK"}},
      {"not a whole number",
       0,
       8,
       {{true, "1.5"}, {true, nullptr}},
       {{1, -1, -1}, {2, -1, -1}, {-1, -1, 0}, {-1, -1, -1}},
       0,
       {"Input index (-1 to remove link) |  -> OK \"1.5\"", "Error | Invalid index -> OK"}},
      {"Select waypoint takes no -1",
       0,
       7,
       {{true, "-1"}, {true, nullptr}},
       {{1, -1, -1}, {2, -1, -1}, {-1, -1, 0}, {-1, -1, -1}},
       0,
       {"Input index |  -> OK \"-1\"", "Error | Invalid index -> OK"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case selects its own waypoint first, because setting a link can move the selection: the
    // right link to 0 selects 0.
    Answer(std::to_string(c.selected).c_str());
    Op(7);
    // Removes the dialog of that selection, so only those of the tested button are compared.
    transcript_.Take();
    for (const auto &a : c.answers) PTestQueueAnswer(a.first, a.second);
    Op(c.op);
    EXPECT_EQ(Links(), c.links);
    EXPECT_EQ(editor.Traffic().Selected(), c.selectedAfter);
    EXPECT_EQ(transcript_.TakeDialogs(), c.dialogs);
  }
}

TEST_F(Traffic, RemovingRenumbersTheLinksAndKeepsTheIndex) {
  BuildLine();
  // Waypoint 1 is an end of each link in the graph: 0 -> 1, 1 -> 2 and 1 -> 3. Removing it
  // therefore leaves no links, and the old waypoints 2 and 3 become 1 and 2.
  Answer("1");
  Op(7);
  EXPECT_TRUE(Key(CTRL | 'R'));
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(Links(), (std::vector<std::vector<int>>{{-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}}));
  EXPECT_EQ(editor.Traffic().Selected(), 1) << "now the waypoint that moved into its place";
  // x = 20 is where the old waypoint 2 was dropped, which shows that it moved up and was not
  // removed itself.
  EXPECT_FLOAT_EQ(Wp(1)->pos[0], 20);

  editor.Traffic().ClearSelection();
  struct Case {
    int key;
    const char *error;
  } noSelection[] = {{CTRL | 'R', "Error | No waypoint selected -> OK"},
                     {CTRL | 'M', "Error | No waypoint selected -> OK"},
                     {CTRL | 'V', "Error | No waypoint selected -> OK"}};
  // None of the three keys may act without a selection. The queued answer is for the error box,
  // and the unchanged count afterwards shows that Ctrl+R removed nothing.
  for (const Case &c : noSelection) {
    Answer(nullptr);
    Key(c.key);
    EXPECT_EQ(transcript_.TakeDialogs().back(), c.error);
  }
  EXPECT_EQ(Count(), 3);
}

TEST_F(Traffic, VelocitiesRefuseNegativeAndTextButTakeZero) {
  DropAt(0, CTRL | 'N');
  transcript_.Take();
  // The cases run on the same waypoint, and a refused answer keeps the velocity before it: -5
  // leaves the default 10, "fast" leaves the 0 set just before, and the empty answer leaves 12.25.
  struct Case {
    const char *answer;
    float velocity;
    bool error;
  } cases[] = {{"-5", 10, true},
               {"0", 0, false},
               {"fast", 0, true},
               {"12.25", 12.25f, false},
               {"", 12.25f, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    Answer(c.answer);
    // A refused value brings up an error box, which needs an answer of its own.
    if (c.error) Answer(nullptr);
    Op(0);
    EXPECT_FLOAT_EQ(Wp(0)->velocity, c.velocity);
    const std::vector<std::string> dialogs = transcript_.TakeDialogs();
    ASSERT_FALSE(dialogs.empty());
    // Compares two truth values, so it fails on an error that is missing as well as on one that
    // should not be there.
    EXPECT_EQ(dialogs.back() == "Error | Invalid value -> OK", c.error);
  }

  Answer(nullptr); // the current value as it stands
  Op(11);
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{"Input velocity | Current: 10.000000m/s -> OK \"10.000000\""});
  // The default follows the same rule as a waypoint's own velocity: a negative value is refused
  // and keeps the 10, while 0 is taken.
  Answer("-1");
  Answer(nullptr);
  Op(11);
  EXPECT_FLOAT_EQ(editor.Traffic().DefaultVelocity(), 10);
  Answer("0");
  Op(11);
  EXPECT_FLOAT_EQ(editor.Traffic().DefaultVelocity(), 0);
  DropAt(5, CTRL | 'A');
  EXPECT_FLOAT_EQ(Wp(1)->velocity, 0) << "new waypoints take the default";
  // Puts the default back to 10, the value other tests here expect for new waypoints, since the
  // editor object is shared between them.
  Answer("10");
  Op(11);
}

} // namespace
