// The model-properties mode on the oval with four posts: toggling flags on a
// mixed selection, the keys that walk the nodes, copying flags by pattern,
// the model report against its golden file, and the flags after a save and
// a reload.
#include "trackmodestest.h"

#include "modes.h"

#include "vendax/app/qbutton.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/tests/sourcedir.h"
#include "vendax/core/tests/support.h"
#include "world/nodes/worldgeodenode.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace mtest;

// Checks how the mode edits node flags, from a key or operation through the selection to the
// nodes, their model parts, the HUD and the saved file. The selection is an ordered list of node
// indices held by the global editor, and its first entry is the one that walking and copying start
// from. Select replaces that list, and AllFlags takes a snapshot in node order: ground, the three
// posts, the lamp. In several tables a row starts from what the row before left, so those rows
// cannot be reordered or run alone.
constexpr int SKY = RTrackNode::SKY, COLLIDE = RTrackNode::COLLIDE, SURFACE = RTrackNode::SURFACE,
              SHADOW = RTrackNode::RECEIVE_SHADOW, LIGHT = RTrackNode::RECEIVE_LIGHT,
              RELATIVE = RTrackNode::RELATIVE_POS;
// Bits in the flags of a model's parts, which are numbered separately from the node's own flags
// above.
constexpr uint32_t PART_SHADOW = 0x4, PART_LIGHT = 0x8;

class ModelProps : public TrackModesSuite {
protected:
  void SetUp() override {
    TrackModesSuite::SetUp();
    // Returning from the base SetUp on a skip does not stop this one, so it has to leave by itself
    // before touching the editor.
    if (IsSkipped()) return;
    SetMode(MODE_MODEL_PROPERTIES);
    editor.ModelProps().ClearSelection();
  }
  // Keeps the order given, which matters: {POST_A, GROUND} walks on from POST_A although GROUND
  // has the lower index.
  static void Select(std::initializer_list<int> nodes) {
    editor.ModelProps().ClearSelection();
    for (int n : nodes) editor.ModelProps().SelectNode(n);
  }
  static int Flags(int node) { return editor.track->GetNode(node)->flags; }
  static std::vector<int> AllFlags() {
    std::vector<int> f;
    for (int i = 0; i < NODE_COUNT; i++) f.push_back(Flags(i));
    return f;
  }
};

TEST_F(ModelProps, AMixedSelectionGetsTheFlagSetThenEachFlipsAndTheSaveKeepsIt) {
  Select({POST_A, POST_B, POST_C});
  // The posts start with Collide, nothing and ReceiveShadow, so no flag is common to all three.
  EXPECT_EQ(ModeHud(), (std::vector<std::string>{"Object: 3 nodes selected (out of 5)",
                                                 "Shared flags: <no flags set>",
                                                 "Unshared flags: Collide ReceiveShadow "}));
  // A key sets its flag on the whole selection unless every selected node has it already, in which
  // case it clears it. The rows build on each other: the second C clears what the first one set,
  // and Y then starts from {0, 0, SHADOW}.
  struct Case {
    int key;
    std::vector<int> flags; // of the posts a, b, c afterwards
  } cases[] = {
      {'C', {COLLIDE, COLLIDE, COLLIDE | SHADOW}}, // one had it: all get it
      {'C', {0, 0, SHADOW}},                       // all had it: all lose it
      {'Y', {SKY, SKY, SKY | SHADOW}},             // none had it: all flip on
      {'S', {SKY | SURFACE, SKY | SURFACE, SKY | SURFACE | SHADOW}},
      {'R',
       {SKY | SURFACE | RELATIVE, SKY | SURFACE | RELATIVE, SKY | SURFACE | RELATIVE | SHADOW}},
      {'Y', {SURFACE | RELATIVE, SURFACE | RELATIVE, SURFACE | RELATIVE | SHADOW}},
      {'R', {SURFACE, SURFACE, SURFACE | SHADOW}},
      {'Q', {SURFACE, SURFACE, SURFACE | SHADOW}}, // no flag of its own
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("key ") + char(c.key));
    Key(c.key);
    EXPECT_EQ((std::vector<int>{Flags(POST_A), Flags(POST_B), Flags(POST_C)}), c.flags);
  }
  // The ground held Collide from the start, so C acting beyond the selection would show here.
  EXPECT_EQ(Flags(GROUND), COLLIDE | SURFACE) << "not selected";
  EXPECT_EQ(ModeHud(),
            (std::vector<std::string>{"Object: 3 nodes selected (out of 5)",
                                      "Shared flags: Surface ", "Unshared flags: ReceiveShadow "}));
  // Only post_c has the flag at this point, so the selection counts as mixed and the other two
  // gain it.
  Op(6); // "Toggle flag: Receive Shadow": mixed, so all get it
  for (int n : {POST_A, POST_B, POST_C}) {
    EXPECT_EQ(Flags(n), SURFACE | SHADOW) << n;
    const DGeode *model = editor.track->GetNode(n)->model;
    ASSERT_NE(model, nullptr);
    // The node flag alone is not enough: the toggle must also reach the parts of the node's model.
    for (int g = 0; g < model->GetGeobCount(); g++)
      EXPECT_TRUE(model->GetGeob(g)->flags & PART_SHADOW) << "the parts follow the node";
  }

  SaveAndReload();
  ASSERT_TRUE(editor.trackReady);
  // In node order; the ground and the lamp were not selected and come back with their first flags.
  EXPECT_EQ(AllFlags(), (std::vector<int>{COLLIDE | SURFACE, SURFACE | SHADOW, SURFACE | SHADOW,
                                          SURFACE | SHADOW, LIGHT}));
  // Reads the file itself, so a flag that survived only in memory would not pass. The default -1
  // cannot be mistaken for the expected value.
  QInfo written("data/tracks/oval/geometry.ini");
  EXPECT_EQ(written.GetInt("objects.post_b.flags", -1), SURFACE | SHADOW);
}

TEST_F(ModelProps, ReceiveLightSetsAndClearsThePartFlagOfEachPart) {
  Select({LAMP});
  const DGeode *model = editor.track->GetNode(LAMP)->model;
  ASSERT_NE(model, nullptr);
  // The lamp starts with ReceiveLight, so the first toggle clears it and the second sets it again.
  Op(7);
  EXPECT_EQ(Flags(LAMP), 0);
  for (int g = 0; g < model->GetGeobCount(); g++)
    EXPECT_FALSE(model->GetGeob(g)->flags & PART_LIGHT);
  Op(7);
  EXPECT_EQ(Flags(LAMP), LIGHT);
  for (int g = 0; g < model->GetGeobCount(); g++)
    EXPECT_TRUE(model->GetGeob(g)->flags & PART_LIGHT);
  Key(CTRL | 'M');
  EXPECT_EQ(Flags(LAMP), LIGHT | RTrackNode::MOVABLE);
  editor.ModelProps().ClearSelection();
  // An empty selection must leave the lamp's flags alone, although it was the last node edited.
  Op(2);
  EXPECT_EQ(Flags(LAMP), LIGHT | RTrackNode::MOVABLE) << "nothing selected: nothing changes";
}

TEST_F(ModelProps, HomeEndAndPageKeysSelectOneNodeAndStopAtTheEnds) {
  struct Case {
    int key;
    std::vector<int> selection;
  } cases[] = {
      {KEY_PAGE_DOWN, {}}, // needs a selection
      {KEY_PAGE_UP, {}},         {KEY_HOME, {GROUND}},      {KEY_PAGE_UP, {GROUND}},
      {KEY_PAGE_DOWN, {POST_A}}, {KEY_PAGE_DOWN, {POST_B}}, {KEY_END, {LAMP}},
      {KEY_PAGE_DOWN, {LAMP}},   {KEY_PAGE_UP, {POST_C}},
  };
  // The selection carries over from row to row: the page keys do nothing while it is empty, Home
  // gives the ground a start, and Page Up there or Page Down at the lamp stays put.
  for (const Case &c : cases) {
    SCOPED_TRACE("key " + std::to_string(c.key));
    Key(c.key);
    EXPECT_EQ(editor.ModelProps().Selection(), c.selection);
  }
  EXPECT_EQ(ModeHud(),
            (std::vector<std::string>{"Object: post_c (4 out of 5)", "Flags: ReceiveShadow "}));
  // From post_a, node 1, the next is post_b; starting from the ground, node 0, would give post_a
  // instead.
  Select({POST_A, GROUND});
  Key(KEY_PAGE_DOWN);
  EXPECT_EQ(editor.ModelProps().Selection(), std::vector<int>{POST_B}) << "from the first selected";
  Select({POST_B});
  EXPECT_EQ(ModeHud(),
            (std::vector<std::string>{"Object: post_b (3 out of 5)", "Flags: <no flags set>"}));
}

TEST_F(ModelProps, CopyFlagsToGroupTakesTheFirstSelectedNodesFlagsByPattern) {
  struct Case {
    const char *name;
    int from;
    bool ok;
    const char *pattern; // null: the field as it stands, the node's name
    std::vector<int> flags;
    std::vector<std::string> dialogs;
  } cases[] = {
      {"a pattern",
       LAMP,
       true,
       "POST_?",
       {COLLIDE | SURFACE, LIGHT, LIGHT, LIGHT, LIGHT},
       {"Copy flags to group | Enter pattern of objs to copy flags to: -> OK \"POST_?\"",
        "Notice | 3 objects matched. -> OK"}},
      {"'!' copies to every node that does not match",
       POST_C,
       true,
       "!post*",
       {SHADOW, COLLIDE, 0, SHADOW, SHADOW},
       {"Copy flags to group | Enter pattern of objs to copy flags to: -> OK \"!post*\"",
        "Notice | 2 objects matched. -> OK"}},
      {"the name itself",
       POST_A,
       true,
       nullptr,
       {COLLIDE | SURFACE, COLLIDE, 0, SHADOW, LIGHT},
       {"Copy flags to group | Enter pattern of objs to copy flags to: -> OK \"post_a\"",
        "Notice | 1 objects matched. -> OK"}},
      {"Cancel",
       LAMP,
       false,
       nullptr,
       {COLLIDE | SURFACE, COLLIDE, 0, SHADOW, LIGHT},
       {"Copy flags to group | Enter pattern of objs to copy flags to: -> Cancel"}},
  };
  // The first selected node's flags replace the target's whole set: with the lamp as source,
  // post_a loses Collide and keeps only ReceiveLight. "POST_?" finds post_a to post_c, so case
  // does not matter, and "!post*" leaves the ground and the lamp, hence two matches.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Brings back the flags on file, so that one case's copy does not feed the next; the mode and
    // the selection are then set anew.
    ReloadTrackFiles();
    SetMode(MODE_MODEL_PROPERTIES);
    // post_b has no flags and comes second, so taking flags from the wrong entry would show as
    // zeros.
    Select({c.from, POST_B});
    transcript_.Take();
    PTestQueueAnswer(c.ok, c.pattern);
    // Cancel brings up no notice, so an answer queued for it would be left over for a later
    // dialog.
    if (c.ok) Answer(nullptr); // the notice
    Op(8);
    EXPECT_EQ(AllFlags(), c.flags);
    EXPECT_EQ(transcript_.TakeDialogs(), c.dialogs);
  }
}

std::vector<std::string> opened;
bool RecordOpen(const char *file) {
  opened.push_back(file);
  return true;
}

TEST_F(ModelProps, TheReportOfTheSelectedModelMatchesItsGoldenFile) {
  // The previous hook is kept and put back at the end, since the hook outlives this test.
  const QShellOpenHook old = QSetShellOpenHook(RecordOpen);
  opened.clear();
  const std::string golden = vtest::SourceDir() + "/pandel/tests/data/post_report";
  struct Case {
    const char *name;
    int texCoords; // report.report_tc
    const char *golden;
  } cases[] = {{"without texture coordinates", 0, ".txt"}, {"with them", 1, "_tc.txt"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the last report, so that a leftover file cannot be compared in place of a new one.
    fs::remove("report.txt");
    editor.settings->SetInt("report.report_tc", c.texCoords);
    Select({POST_B});
    Op(9);
    EXPECT_EQ(etest::Lines(vtest::ReadFileBytes("report.txt")),
              etest::Lines(vtest::ReadFileBytes(golden + c.golden)));
    EXPECT_EQ(opened, std::vector<std::string>{"report.txt"});
    // Emptied after each report, so the next comparison again expects exactly one name.
    opened.clear();
  }
  // Sets the option back to 0, since the settings belong to the global editor.
  editor.settings->SetInt("report.report_tc", 0);

  fs::remove("report.txt");
  Select({POST_A, POST_B});
  Op(9);
  EXPECT_FALSE(fs::exists("report.txt")) << "only for one node";

  // A directory under the report's name makes opening it as a file fail, which brings up the error
  // dialog.
  fs::create_directory("report.txt"); // can't be opened as a file
  Select({POST_A});
  transcript_.Take();
  Answer(nullptr);
  Op(9);
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{"Error | Can't open report file -> OK"});
  // Covers both attempts since the last clear: neither the refused pair of nodes nor the failed
  // write may open anything.
  EXPECT_TRUE(opened.empty());
  // The empty directory has to go, or a later report under this name would fail as well.
  fs::remove("report.txt");
  QSetShellOpenHook(old);
}

TEST_F(ModelProps, ASelectedNodeBlinksInTheModeAndShowsAgainInAnother) {
  Select({POST_A});
  WorldGeodeNode *node = editor.track->GetNode(POST_A)->sceneNode;
  ASSERT_NE(node, nullptr);
  editor.ModelProps().Paint(0); // the selection timer just restarted: hidden
  EXPECT_FALSE(node->IsVisible());
  SetMode(MODE_AMBIENT_SOUNDS);
  EXPECT_TRUE(node->IsVisible()) << "another mode shows it";
  EXPECT_EQ(editor.ModelProps().Selection(), std::vector<int>{POST_A}) << "and keeps the selection";
  // Coming back to the mode with the selection kept must make the node blink again at the next
  // Paint.
  SetMode(MODE_MODEL_PROPERTIES);
  editor.ModelProps().Paint(0);
  EXPECT_FALSE(node->IsVisible());
  editor.ModelProps().ClearSelection();
  // Clearing has to show the node by itself; no Paint runs between the two lines.
  EXPECT_TRUE(node->IsVisible()) << "a cleared selection shows its nodes";
}

} // namespace

namespace {

// A button of the open prop dialog by its caption.
QWindow *DialogButton(const char *caption) {
  QWindowManager *wm = app->GetWindowManager();
  // The list box is a child of the dialog, so its parent identifies the dialog whose buttons are
  // wanted. The dialog must be open.
  QWindow *dialog = editor.ModelProps().DialogList()->GetParent();
  for (int i = 0; i < wm->GetWindowCount(); i++) {
    QWindow *w = wm->GetWindow(i);
    // The class name is compared before the cast, because the dialog has children that are not
    // buttons, such as the list box.
    if (w->GetParent() == dialog && std::string(w->ClassName()) == "QButton" &&
        std::string(static_cast<QButton *>(w)->GetText().GetCString()) == caption)
      return w;
  }
  // Null when no button of the dialog has that caption; the caller asserts against it.
  return nullptr;
}

TEST_F(ModelProps, ThePropListSelectsTheNodeAtItsRowByEnterOrOk) {
  struct Case {
    const char *name;
    int row;
    int key;                    // 0: a click on the button of that name
    std::vector<int> selection; // afterwards; each case starts with post_a
  } cases[] = {
      {"Enter", POST_C, QK_ENTER, {POST_C}}, {"Ok", LAMP, 0, {LAMP}},
      {"Cancel", GROUND, 0, {POST_A}},       {"Esc", GROUND, QK_ESCAPE, {POST_A}},
      {"H again", GROUND, 'H', {POST_A}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from post_a in each case, so the three ways of leaving without choosing can be told
    // from a selection of the ground.
    Select({POST_A});
    Key('H');
    ASSERT_TRUE(editor.ModelProps().DialogOpen());
    QListBox *list = editor.ModelProps().DialogList();
    // One row for each node in node order, which lets a node index serve as the row to select.
    ASSERT_EQ(list->GetItemCount(), NODE_COUNT);
    EXPECT_STREQ(list->GetItemText(LAMP), "lamp");
    list->Select(c.row);
    if (c.key) {
      Key(c.key);
    } else {
      // The click is built by hand with the button as its target. Handling it redirects the target
      // to the shell, which is why e.target is compared again afterwards.
      QEvent e;
      e.type = QEVENT_CLICK;
      e.target = DialogButton(c.name);
      ASSERT_NE(e.target, nullptr);
      EXPECT_TRUE(eventFunc(&e));
      EXPECT_EQ(e.target, app->GetShell()) << "the click goes to the main window";
    }
    EXPECT_FALSE(editor.ModelProps().DialogOpen());
    EXPECT_EQ(editor.ModelProps().Selection(), c.selection);
  }
  editor.ModelProps().ClearSelection();
  Key('H');
  EXPECT_TRUE(editor.ModelProps().DialogOpen()) << "opens without a selection too";
  // Closes the dialog here, as the loop's cases do by key or button, so that it does not stay open
  // after the test.
  editor.ModelProps().CloseDialog();
}

} // namespace
