// The editor in this process on the sample oval: the eight modes with their
// captions, hidden buttons, snap flag and panels; the mode keys and
// buttons; the HUD text and what hides it; the small dialogs every mode
// asks with.
#include "editortest.h"

#include "editorask.h"
#include "editorhud.h"
#include "editormodes.h"
#include "editorview.h"
#include "modes.h"

#include "engine/track/rtrackvrml.h"
#include "platform/gl/pgl.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qradio.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The same bits serve two ways: joined to a key code with | they make one key argument, as in
// SHIFT | 'C', and given to SetModifiers they stand for keys held down.
constexpr int SHIFT = QApp::MOD_SHIFT, CTRL = QApp::MOD_CTRL;

// The tests share one global editor, so a test may find what the one before it left. SetUp puts
// back the modifiers, the HUD flag and the mode; anything else a test changes, such as the snap
// box or the camera mode, it has to bring back itself.
class EditorOnTheOval : public etest::EditorOnOvalSuite {
protected:
  void SetUp() override {
    EditorSuite::SetUp();
    // A skip in the base's SetUp only returns from that function, so without this check the lines
    // below would still run on an editor that may not be there.
    if (IsSkipped()) return;
    app->SetModifiers(0);
    editor.hudTextVisible = true;
    SetMode(MODE_POSITIONS);
  }

  static bool Key(int key) { return etest::PressKey(key); }
  static void Click(QWindow *widget) { etest::ClickWidget(widget); }
  // The HUD lines of one frame of the idle procedure.
  std::vector<std::string> HudOfOneFrame() { return transcript_.HudOfOneFrame(); }
  // Only the lines the mode itself adds, so a test can compare the whole list and a surplus line
  // fails as well as a missing one.
  std::vector<std::string> ModeLines() { return transcript_.ModeHudOfOneFrame(); }

  etest::Transcript transcript_;
};

// Checks the state the other tests of this fixture build on: a loaded oval and a view at its
// defaults. The track pointer is asserted first because the lines below go through it.
TEST_F(EditorOnTheOval, StartsWithTheTrackLoadedAndTheViewsFieldOfView) {
  ASSERT_NE(editor.track, nullptr);
  EXPECT_TRUE(editor.trackReady);
  EXPECT_STREQ(editor.track->GetName(), "oval");
  EXPECT_GT(editor.track->GetNodeCount(), 0);
  EXPECT_FLOAT_EQ(editor.view->fov, 50) << "no settings.transform keeps the view's field of view";
  EXPECT_FLOAT_EQ(editor.view->y, 0) << "the missing transform's position follows the track's";
}

// The captions fill the op buttons from index 0 without gaps, so a count and the two end captions
// describe a row. With 6 captions, buttons 0 to 5 show, button 5 carries the last text, and 6 and
// up are hidden.
TEST_F(EditorOnTheOval, EachModeShowsItsCaptionsHidesTheRestAndOnlyItsPanel) {
  struct Case {
    int mode;
    int captions;
    const char *first, *last;
  } cases[] = {
      {MODE_POSITIONS, 10, "Goto line start", "Declare triggerline"},
      {MODE_TRACK_CAMERAS, 12, "Goto line start", "Select Camera"},
      {MODE_KEYFRAMES, 10, "Add new KF camera", "Clone keyframe (Shift-D)"},
      {MODE_MODEL_PROPERTIES, 10, "Goto line start", "3D/material information"},
      {MODE_ROAD_SPLINES, 6, "(G)oto line start", "Roll splines backward"},
      {MODE_AMBIENT_SOUNDS, 6, "Create source at camera", "Select sample"},
      {MODE_ANIMATED_OBJECTS, 0, nullptr, nullptr},
      {MODE_TRAFFIC, 12, "Velocity (^V)", "Set default velocity"},
  };
  const EditorWidgets &w = editor.widgets;
  // The editor goes straight from one mode to the next, so each round also checks that the mode
  // before it was cleaned up: the row after the road splines fails if the spline panel or the snap
  // flag stays on.
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    SetMode(c.mode);
    EXPECT_EQ(editor.mode, c.mode);
    for (int i = 0; i < MODE_COUNT; i++)
      EXPECT_EQ(w.modes[i]->GetState(), i == c.mode) << "mode button " << i;
    for (int i = 0; i < OP_BUTTONS; i++)
      EXPECT_EQ(w.ops[i]->IsVisible(), i < c.captions) << "op button " << i;
    // A mode without captions has null texts in its row and no last button: captions - 1 would
    // index -1.
    if (c.captions > 0) {
      EXPECT_STREQ(w.ops[0]->GetText().GetCString(), c.first);
      EXPECT_STREQ(w.ops[c.captions - 1]->GetText().GetCString(), c.last);
    }
    // This needs the panel's box to be ticked on entry. The snap test below ends with the box
    // ticked again, so the two can run in either order.
    EXPECT_EQ(editor.snapToVertex, c.mode == MODE_ROAD_SPLINES)
        << "the spline panel's box starts ticked";
    EXPECT_EQ(editor.Splines().IsSplinePanelVisible(), c.mode == MODE_ROAD_SPLINES);
    EXPECT_EQ(editor.Anim().AnimEditorIsVisible(), c.mode == MODE_ANIMATED_OBJECTS);
  }
  EXPECT_STREQ(w.modes[MODE_KEYFRAMES]->GetText(), "Track keyframe cameras (F3)");
  EXPECT_STREQ(w.menu[MENU_BUTTONS - 1]->GetText().GetCString(), "Optimize DOFs");
}

// The box and the flag are separate states. The flag follows the box only while the spline mode is
// on, and the box keeps its tick across mode switches.
TEST_F(EditorOnTheOval, TheSnapFlagFollowsTheSplinePanelsBoxAndEveryModeSwitchClearsIt) {
  QCheck *box = editor.Splines().SplinePanelSnapBox();
  ASSERT_NE(box, nullptr);
  SetMode(MODE_ROAD_SPLINES);
  EXPECT_TRUE(editor.snapToVertex);
  // The state is set by hand before the click because the handler is expected to copy the box's
  // state, not to turn it over: 0 and a click gives false, 1 and a click gives true.
  box->SetState(0);
  Click(box);
  EXPECT_FALSE(editor.snapToVertex) << "the box's click sets the flag in the mode";
  SetMode(MODE_ROAD_SPLINES);
  EXPECT_FALSE(editor.snapToVertex) << "entering the mode takes the box's state";
  box->SetState(1);
  Click(box);
  EXPECT_TRUE(editor.snapToVertex);
  // The box is still ticked here, so the flag can only be false because the switch cleared it.
  SetMode(MODE_TRAFFIC);
  EXPECT_FALSE(editor.snapToVertex);
  box->SetState(1);
  Click(box);
  EXPECT_FALSE(editor.snapToVertex) << "outside the mode the box is not the editor's";
}

TEST_F(EditorOnTheOval, FunctionKeysMAndTheModeButtonsSwitchModes) {
  for (int i = 0; i < MODE_COUNT; i++) {
    // 0x70 is the key code of F1, so F1 gives mode 0 and the last round leaves the last mode on.
    // The wrap check on M below starts from there.
    Key(0x70 + i);
    EXPECT_EQ(editor.mode, i) << "F" << i + 1;
  }
  Key('M');
  EXPECT_EQ(editor.mode, MODE_POSITIONS) << "M after the last mode wraps to the first";
  Key('M');
  EXPECT_EQ(editor.mode, MODE_TRACK_CAMERAS);
  Click(editor.widgets.modes[MODE_AMBIENT_SOUNDS]);
  EXPECT_EQ(editor.mode, MODE_AMBIENT_SOUNDS);
  EXPECT_TRUE(editor.widgets.modes[MODE_AMBIENT_SOUNDS]->GetState());
  EXPECT_FALSE(editor.widgets.modes[MODE_TRACK_CAMERAS]->GetState());
  // Three steps go round from Fly to Spline, Drag and back to Fly. Ending on Fly matters, because
  // SetUp does not reset the camera mode and the HUD test expects it.
  Key(SHIFT | 'C');
  EXPECT_STREQ(editor.view->GetModeName(), "Spline") << "Shift+C steps the view's camera mode";
  Key(SHIFT | 'C');
  EXPECT_STREQ(editor.view->GetModeName(), "Drag");
  Key(SHIFT | 'C');
  EXPECT_STREQ(editor.view->GetModeName(), "Fly");
}

TEST_F(EditorOnTheOval, EachModeAddsItsOwnHudLines) {
  // The counts in the table are read from the loaded track, so those rows still hold if the
  // sample's grid, pit or node numbers change. The spline count is written out and would have to
  // be changed by hand.
  const RTrackVRML *t = editor.track;
  struct Case {
    int mode;
    std::vector<std::string> lines;
  } cases[] = {
      {MODE_POSITIONS,
       {"Grid positions: " + std::to_string(t->GetGridCount()),
        "Pit positions : " + std::to_string(t->GetPitCount()),
        "Timelines     : " + std::to_string(t->GetTimeLineCount()),
        "Triggerlines  : " + std::to_string(t->GetTriggerLineCount())}},
      {MODE_TRACK_CAMERAS, {"Current camera: NONE"}},
      {MODE_MODEL_PROPERTIES,
       {"Object: 0 nodes selected (out of " + std::to_string(t->GetNodeCount()) + ")",
        "Flags: ---"}},
      {MODE_ROAD_SPLINES,
       {"Axis shown: (none)", "Zoom: 5.00", "Base: 0", "Min: 0.000, max 0.000 => range 0.00",
        "Spline count: 121", "No splines selected"}},
      {MODE_AMBIENT_SOUNDS, {"Current audio: <none selected>"}},
      {MODE_ANIMATED_OBJECTS, {"Current movable: NONE"}},
      {MODE_TRAFFIC, {"Waypoints: 0", "Selected waypoint: none"}},
  };
  // The camera row expects NONE, so a selection left over from an earlier test has to go before
  // the loop starts.
  editor.TrackCams().ClearSelection(); // mode 2 selects the first camera
  for (const Case &c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode));
    SetMode(c.mode);
    EXPECT_EQ(ModeLines(), c.lines);
  }
}

TEST_F(EditorOnTheOval, ShiftAndCtrlHeldHideTheHudTextAndCtrlVTogglesIt) {
  const std::vector<std::string> shown = HudOfOneFrame();
  // Seven general lines, the last an empty separator, and at least one from the mode. The
  // assertion also guards the indexing below.
  ASSERT_GE(shown.size(), 8u);
  // Only the start of the line is compared, since the rate itself is not fixed. The zero positions
  // below hold as long as no test of this fixture moves the view or picks a point.
  EXPECT_EQ(shown[0].rfind("FPS: ", 0), 0u);
  EXPECT_EQ(shown[1], "Camera pos: 0.00 0.00 0.00");
  EXPECT_EQ(shown[2], "Camera angle: pitch 0.00 yaw 0.00 roll 0.00");
  EXPECT_EQ(shown[3], "Camera FOV: 50.0");
  EXPECT_EQ(shown[4], "Camera mode: Fly");
  EXPECT_EQ(shown[5], "Pick line: (0.00, 0.00, 0.00) - delta (0.00, 0.00, 0.00) - Length: 0.00");
  EXPECT_EQ(shown[6], "");
  app->SetModifiers(SHIFT | CTRL);
  EXPECT_TRUE(HudOfOneFrame().empty()) << "Shift and Ctrl held";
  // Either key alone must leave the text on; Shift stands for that case here.
  app->SetModifiers(SHIFT);
  EXPECT_EQ(HudOfOneFrame().size(), shown.size()) << "Shift alone";
  app->SetModifiers(0);
  Key(CTRL | 'V');
  EXPECT_FALSE(editor.hudTextVisible);
  EXPECT_TRUE(HudOfOneFrame().empty()) << "Ctrl+V hides the text";
  Key(CTRL | 'V');
  // Whole frames are compared, the FPS line with them, so the rate has to read the same in both.
  EXPECT_EQ(HudOfOneFrame(), shown);
}

// Each row scripts the answers for one call and lists the boxes that must appear. A wrong value
// costs three answers: the value, the error box and the new value, since the error box takes an
// answer of its own.
TEST_F(EditorOnTheOval, AskIndexTakesEmptyInRangeAndAsksAgainOutOfRange) {
  struct Answer {
    bool ok;
    const char *text; // null: the field as it stands
  };
  struct Case {
    const char *name;
    int count, current;
    std::vector<Answer> answers;
    // An index from 0 to count - 1, count itself for a new entry, or -1 on Cancel. With no entries
    // yet, a new one is therefore 0, while a typed "0" is out of range.
    int result;
    std::vector<std::string> dialogs;
  } cases[] = {
      {"empty: a new entry",
       5,
       -1,
       {{true, ""}},
       5,
       {"Enter an index | Camera (0..4) (empty=new) -> OK \"\""}},
      {"in range",
       5,
       -1,
       {{true, "3"}},
       3,
       {"Enter an index | Camera (0..4) (empty=new) -> OK \"3\""}},
      {"the current index stands in the field",
       5,
       2,
       {{true, nullptr}},
       2,
       {"Enter an index | Camera (0..4) (empty=new) -> OK \"2\""}},
      {"an integer expression",
       5,
       -1,
       {{true, "2*2"}},
       4,
       {"Enter an index | Camera (0..4) (empty=new) -> OK \"2*2\""}},
      {"out of range, then in range",
       5,
       -1,
       {{true, "5"}, {true, nullptr}, {true, "1"}},
       1,
       {"Enter an index | Camera (0..4) (empty=new) -> OK \"5\"",
        "Error | Value out of range. -> OK",
        "Enter an index | Camera (0..4) (empty=new) -> OK \"1\""}},
      {"Cancel on the error box leads back too",
       5,
       -1,
       {{true, "-1"}, {false, nullptr}, {true, "0"}},
       0,
       {"Enter an index | Camera (0..4) (empty=new) -> OK \"-1\"",
        "Error | Value out of range. -> Cancel",
        "Enter an index | Camera (0..4) (empty=new) -> OK \"0\""}},
      {"Cancel",
       5,
       1,
       {{false, nullptr}},
       -1,
       {"Enter an index | Camera (0..4) (empty=new) -> Cancel"}},
      {"none yet: only empty is taken",
       0,
       -1,
       {{true, "0"}, {true, nullptr}, {true, ""}},
       0,
       {"Enter an index | Camera (none existing yet) -> OK \"0\"",
        "Error | Value out of range. -> OK",
        "Enter an index | Camera (none existing yet) -> OK \"\""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    transcript_.Take();
    // The answers are queued before the call because AskIndex does not return until its boxes have
    // been answered.
    for (const Answer &a : c.answers) PTestQueueAnswer(a.ok, a.text);
    EXPECT_EQ(AskIndex("Camera", c.count, c.current), c.result);
    EXPECT_EQ(transcript_.TakeDialogs(), c.dialogs);
    bool ok;
    // An answer left in the queue would mean that an expected box never opened, and it would go to
    // the first box of the next case.
    EXPECT_FALSE(PTestTakeAnswer(&ok, nullptr, nullptr)) << "every answer was asked for";
  }
}

TEST_F(EditorOnTheOval, AskIntStringAndFloatKeepTheirValueOnCancel) {
  int n = 9;
  // The field takes an integer expression: 3*4+1 gives 13, and the initial value 7 is not used.
  PTestQueueAnswer(true, "3*4+1");
  EXPECT_TRUE(AskInt("Radius", "Enter the radius", 7, &n));
  EXPECT_EQ(n, 13);
  PTestQueueAnswer(true, nullptr);
  EXPECT_TRUE(AskInt("Radius", "Enter the radius", 7, &n));
  EXPECT_EQ(n, 7) << "the initial value stands in the field";
  // The initial value is now 5 while n holds 7, so a Cancel that wrote the field back would show.
  PTestQueueAnswer(false, nullptr);
  EXPECT_FALSE(AskInt("Radius", "Enter the radius", 5, &n));
  EXPECT_EQ(n, 7);

  char text[256] = "untouched";
  PTestQueueAnswer(true, "road.wav");
  EXPECT_TRUE(AskString("Sample", "Enter the sample", "x.wav", text));
  EXPECT_STREQ(text, "road.wav");
  PTestQueueAnswer(false, nullptr);
  EXPECT_FALSE(AskString("Sample", "Enter the sample", "x.wav", text));
  EXPECT_STREQ(text, "road.wav");

  // The field shows the number with three decimals. 2.5 loses nothing as "2.500", so accepting the
  // field unchanged gives the same value back.
  float f = 0;
  PTestQueueAnswer(true, nullptr);
  EXPECT_TRUE(AskFloat("Speed", "Enter the speed", 2.5f, &f));
  EXPECT_FLOAT_EQ(f, 2.5f);
  const std::vector<std::string> dialogs = transcript_.TakeDialogs();
  // Calling back() on an empty vector is undefined, so the test stops here if no box was recorded.
  ASSERT_FALSE(dialogs.empty());
  EXPECT_EQ(dialogs.back(), "Speed | Enter the speed -> OK \"2.500\"");
}

// The expected numbers follow from glOrtho: the x scale is 2/200 = 0.010, y is 2/100 = 0.020, z is
// -2/(3+1) = -0.500. The offsets are -1, -1 and -(3-1)/(3+1) = -0.500, printed in the right-hand
// column.
TEST_F(EditorOnTheOval, DumpProjectionPrintsTheProjectionInUse) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, 200, 0, 100, -1, 3);
  vtest::MessageCapture capture;
  DumpProjection("hud");
  // The pop works on the stack of the current matrix mode, so it has to come before the switch to
  // the modelview. Otherwise the test's projection would stay in place for later frames.
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  const std::vector<std::string> expected = {"| Matrix4x4 'hud'\n",
                                             "|       X         Y          Z        T   |\n",
                                             "|     0.010     0.000     0.000    -1.000 |\n",
                                             "|     0.000     0.020     0.000    -1.000 |\n",
                                             "|     0.000     0.000    -0.500    -0.500 |\n",
                                             "|_    0.000     0.000     0.000     1.000_|\n"};
  EXPECT_EQ(capture.texts(), expected);
}

} // namespace
