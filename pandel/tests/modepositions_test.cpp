// The positions mode on a copy of the sample oval (50 grid places, no pit
// places, 3 timelines, no trigger lines): grid and pit places, timelines,
// pit and trigger lines declared from the pick line, held in the track and
// in special.ini after save and reload; the index prompts' limits, the
// trigger lines' cap and commands; the HUD's counts; the lines and places
// drawn.
#include "placetest.h"

#include "engine/track/rtriggerline.h"
#include "vendax/core/qinfo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace ptest;

// Puts the editor into the positions mode before each test, so that Op(n) means this mode's button
// n. As the tests use them: 0 goes to the pick line's start, 1 to a grid place, 2 declares a grid
// place, 3 a pit place, 4 a timeline, 5 to 8 the four pit lines and 9 a trigger line.
class Positions : public OvalEditing {
protected:
  void SetUp() override {
    OvalEditing::SetUp();
    // A skip in the base set-up returns only from that function, so it has to be asked for here;
    // otherwise the mode would be set on an editor that was not set up.
    if (IsSkipped()) return;
    SetMode(MODE_POSITIONS);
  }
};

// One shape for the two kinds of line the track hands out (from/to and a/b), so that both compare
// with a pick line by the same operator.
struct Line {
  DVector3 from, to;
};
Line LineOf(const RTrackPosition &p) { return {p.from, p.to}; }
// A null line becomes one with both ends at zero. A line missing from the track then fails the
// comparison with a pick, whose x is at least 1, instead of crashing the test.
Line LineOf(const PCrossingLine *l) { return l ? Line{l->a, l->b} : Line{}; }
// EXPECT_NE on two lines rests on this too: no != is declared here, so the language derives it
// from ==.
bool operator==(const Line &a, const Line &b) { return a.from == b.from && a.to == b.to; }
// Found by GoogleTest through the type's namespace, so a failed comparison prints coordinates
// instead of raw bytes.
std::ostream &operator<<(std::ostream &o, const Line &l) {
  return o << "(" << l.from.x << " " << l.from.y << " " << l.from.z << ") - (" << l.to.x << " "
           << l.to.y << " " << l.to.z << ")";
}

// A pick line of its own for every declaration.
Line Pick(int n) {
  // Pick(3) runs from (3, 0.5, -3) to (6, 0.5, -4). The ends differ for each n, so a declaration
  // that landed in the wrong slot is noticed, and the line has a length, which grid and pit places
  // demand.
  const Line l{DVector3(float(n), 0.5f, float(-n)), DVector3(float(n) + 3, 0.5f, float(-n) - 1)};
  SetPick(l.from, l.to);
  return l;
}

TEST_F(Positions, DeclarationsTakeThePickLineAndComeBackFromTheSavedFile) {
  RTrackVRML *t = editor.track;
  ASSERT_EQ(t->GetGridCount(), 50);
  ASSERT_EQ(t->GetPitCount(), 0);
  ASSERT_EQ(t->GetTimeLineCount(), 3);
  // The neighbour of the last place, kept by value to show later that replacing place 49 leaves it
  // alone.
  const Line grid48 = LineOf(t->GetGridPos(48));

  struct Case {
    const char *what;
    int op;
    const char *answer; // null: no question
    // The middle part of the expected prompt. Null leaves the dialogs unchecked, as for the
    // trigger line, which is asked for its command and not for an index.
    const char *question;
  } cases[] = {
      {"grid 49 of a full table", 2, "49", "Select grid position index (0..49) (full: no new one)"},
      {"grid 3", 2, "3", "Select grid position index (0..49) (full: no new one)"},
      {"pit, none yet", 3, "", "Select pit position index (none existing yet)"},
      {"pit, new", 3, "", "Select pit position index (0..0) (empty=new)"},
      {"timeline 1 replaced", 4, "1", "Select timeline index (0..2) (empty=new)"},
      {"timeline, new", 4, "", "Select timeline index (0..2) (empty=new)"},
      {"pit in", 5, nullptr, nullptr},
      {"pit in speed limit", 6, nullptr, nullptr},
      {"pit out speed limit", 7, nullptr, nullptr},
      {"pit out", 8, nullptr, nullptr},
      {"trigger", 9, "view 2", nullptr},
  };
  // Holds the pick of each row at the row's own index, so the checks below depend on the order of
  // the table: 0 and 1 are grid places, 2 and 3 pit places, 4 and 5 timelines, 6 to 9 pit lines
  // and 10 the trigger line. A row put in between shifts them.
  std::vector<Line> picks;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    picks.push_back(Pick(int(picks.size()) + 1));
    // The answer has to be queued before the button is pressed, because the prompt is answered
    // while Op runs.
    if (c.answer) Answer(c.answer);
    Op(c.op);
    // Taken for rows without a question too, so that no dialog is left over to be counted for the
    // next row.
    const std::vector<std::string> dialogs = transcript_.TakeDialogs();
    if (c.question) {
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0],
                std::string("Enter an index | ") + c.question + " -> OK \"" + c.answer + "\"");
    }
  }
  // 50 grid places as before, 0 + 2 pit places, 3 + 1 timelines (the replaced one adds nothing)
  // and 0 + 1 trigger lines.
  EXPECT_EQ(ModeHudLines(), (std::vector<std::string>{"Grid positions: 50", "Pit positions : 2",
                                                      "Timelines     : 4", "Triggerlines  : 1"}));

  // What the track holds, then what comes back from the file.
  for (const char *when : {"declared", "saved and reloaded"}) {
    SCOPED_TRACE(when);
    // Fetched again in each round, since the reload at the end of the first one gives the editor a
    // new track object.
    t = editor.track;
    EXPECT_EQ(t->GetGridCount(), 50) << "the 50th place overwritten, none added";
    EXPECT_EQ(LineOf(t->GetGridPos(49)), picks[0]);
    EXPECT_EQ(LineOf(t->GetGridPos(48)), grid48);
    EXPECT_EQ(LineOf(t->GetGridPos(3)), picks[1]);
    ASSERT_EQ(t->GetPitCount(), 2);
    EXPECT_EQ(LineOf(t->GetPitPos(0)), picks[2]);
    EXPECT_EQ(LineOf(t->GetPitPos(1)), picks[3]);
    ASSERT_EQ(t->GetTimeLineCount(), 4) << "a replaced timeline keeps the count";
    EXPECT_EQ(LineOf(t->GetTimeLine(1)), picks[4]);
    EXPECT_EQ(LineOf(t->GetTimeLine(3)), picks[5]);
    for (int i = 0; i < RTrack::MAX_PITLINE; i++)
      EXPECT_EQ(LineOf(t->GetPitLine(i)), picks[size_t(6 + i)]) << "pit line " << i;
    ASSERT_EQ(t->GetTriggerLineCount(), 1);
    EXPECT_EQ(LineOf(t->GetTriggerLine(0)), picks[10]);
    EXPECT_STREQ(t->GetTriggerLine(0)->GetCommand().GetCString(), "view 2");
    EXPECT_TRUE(t->GetTriggerLine(0)->IsAllowed());
    // Only the first round saves, so the second one repeats the same checks on what was read from
    // the file.
    if (std::string(when) == "declared") SaveAndReload();
  }
  // Reads the keys without the track's own loader, so a mistake made alike in saving and loading
  // still shows. The default of -1 tells a missing key from a count of 0.
  QInfo special((OVAL + "special.ini").c_str());
  EXPECT_EQ(special.GetInt("pit.count", -1), 2);
  EXPECT_EQ(special.GetInt("timeline.count", -1), 4);
  EXPECT_STREQ(special.GetStringTemp("triggerline.line0.command", ""), "view 2");
  EXPECT_EQ(special.GetInt("triggerline.count", -1), 1);
}

TEST_F(Positions, TheIndexPromptsCancelAndGotoGridPosition) {
  RTrackVRML *t = editor.track;
  // The line has a length, so the declarations below get as far as their index prompt and are
  // ended by Cancel, not by the refusal of a line without direction.
  SetPick(DVector3(5, 1, 7), DVector3(6, 1, 7));
  const int timelines = t->GetTimeLineCount();
  const Line grid2 = LineOf(t->GetGridPos(2));

  Cancel();
  Op(2);
  Cancel();
  Op(4);
  EXPECT_EQ(LineOf(t->GetGridPos(2)), grid2);
  EXPECT_EQ(t->GetTimeLineCount(), timelines) << "Cancel declares nothing";

  struct Case {
    const char *answer;
    DVector3 view;
  } cases[] = {
      {"2", t->GetGridPos(2).from + DVector3(0, 1, 0)},
      {"49", t->GetGridPos(49).from + DVector3(0, 1, 0)}, // every place can be typed
  };
  // Drops the two cancelled prompts, because the loop compares the whole list of dialogs.
  transcript_.Take();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.answer);
    // Moves the view away first, so that a button that did nothing can't pass on the position left
    // by the row before.
    SetView(DVector3(100, 100, 100));
    Answer(c.answer);
    Op(1);
    EXPECT_EQ(ViewPos(), c.view);
    EXPECT_EQ(
        transcript_.TakeDialogs(),
        std::vector<std::string>{"Enter an index | Select grid position index (0..49) -> OK \"" +
                                 std::string(c.answer) + "\""})
        << "going to a place offers no new one";
  }
  SetView(DVector3(100, 100, 100));
  Cancel();
  Op(1);
  EXPECT_EQ(ViewPos(), DVector3(100, 100, 100)) << "Cancel stays";
  Op(0);
  EXPECT_EQ(ViewPos(), DVector3(5, 5, 7)) << "Goto line start: 4 above the pick start";

  // Out of range, or empty where there is nothing new to go to: said, and
  // asked again.
  transcript_.Take();
  // Five answers for five boxes: prompt, error, prompt, error, prompt. The errors are therefore
  // dialogs 1 and 3, and the 7 ends the asking.
  Answer("50");
  Answer(nullptr);
  Answer("");
  Answer(nullptr);
  Answer("7");
  Op(1);
  std::vector<std::string> dialogs = transcript_.TakeDialogs();
  ASSERT_EQ(dialogs.size(), 5u);
  EXPECT_EQ(dialogs[1], "Error | Value out of range. -> OK");
  EXPECT_EQ(dialogs[3], "Error | Value out of range. -> OK");
  EXPECT_EQ(ViewPos(), t->GetGridPos(7).from + DVector3(0, 1, 0));

  // A full table takes no new place, and says so.
  const Line grid5 = LineOf(t->GetGridPos(5));
  // Prompt, error, prompt: the empty answer would mean a new place, which the full table refuses,
  // and the 5 then replaces an existing one.
  Answer("");
  Answer(nullptr);
  Answer("5");
  Op(2);
  dialogs = transcript_.TakeDialogs();
  ASSERT_EQ(dialogs.size(), 3u);
  EXPECT_EQ(dialogs[1], "Error | The table is full: give the index of one to replace. -> OK");
  EXPECT_EQ(t->GetGridCount(), 50);
  EXPECT_EQ(LineOf(t->GetGridPos(5)), (Line{DVector3(5, 1, 7), DVector3(6, 1, 7)}));
  EXPECT_NE(LineOf(t->GetGridPos(5)), grid5);
}

// A click without a drag gives a place no direction to face: refused
// before any question, with a word.
TEST_F(Positions, APlaceWithoutDirectionIsRefused) {
  RTrackVRML *t = editor.track;
  const Line grid0 = LineOf(t->GetGridPos(0));
  SetPick(DVector3(5, 1, 7), DVector3(5, 1, 7));
  for (int op : {2, 3}) {
    SCOPED_TRACE(op);
    Answer("0");
    Op(op);
    EXPECT_EQ(transcript_.TakeDialogs(),
              std::vector<std::string>{"Error | The pick line has no length: Shift+drag from "
                                       "where the car stands towards where it faces. -> OK"});
    bool ok;
    // Empties the queue, so that an answer left from this round can't reach a box of the next one.
    PTestTakeAnswer(&ok, nullptr, nullptr); // the index answer nobody asked for
  }
  EXPECT_EQ(LineOf(t->GetGridPos(0)), grid0);
  EXPECT_EQ(t->GetPitCount(), 0);
}

TEST_F(Positions, TriggerLinesNeedACommandAndStopAt99) {
  RTrackVRML *t = editor.track;
  SetPick(DVector3(1, 0, 1), DVector3(2, 0, 1));
  Answer("");
  Op(9);
  EXPECT_EQ(transcript_.TakeDialogs(),
            (std::vector<std::string>{"Triggerline | Set command -> OK \"\"",
                                      "Error | Empty trigger not allowed -> OK"}));
  // A cancelled prompt adds nothing either; the count of 0 below covers both attempts.
  Cancel();
  Op(9);
  EXPECT_EQ(t->GetTriggerLineCount(), 0);

  Answer("   ");
  Op(9);
  ASSERT_EQ(t->GetTriggerLineCount(), 1) << "blanks are a command";
  EXPECT_STREQ(t->GetTriggerLine(0)->GetCommand().GetCString(), "   ");
  EXPECT_FALSE(t->GetTriggerLine(0)->IsAllowed()) << "kept, never run";
  // The blank command took index 0, so this adds 98 more and the number in each command equals its
  // line's index, which the check after the reload uses. The pick line stays the same throughout:
  // trigger lines may share a place.
  for (int i = 1; i < 99; i++) {
    Answer(("racestats " + std::to_string(i)).c_str());
    Op(9);
  }
  ASSERT_EQ(t->GetTriggerLineCount(), 99) << "the 99th accepted";
  transcript_.Take();
  // No answer is queued: at 99 lines the refusal comes before the command is asked for, so the
  // error is the only dialog.
  Op(9);
  EXPECT_EQ(transcript_.TakeDialogs(),
            std::vector<std::string>{"Error | Too many triggers available -> OK"});
  EXPECT_EQ(t->GetTriggerLineCount(), 99);

  SaveAndReload();
  t = editor.track;
  ASSERT_EQ(t->GetTriggerLineCount(), 99);
  EXPECT_STREQ(t->GetTriggerLine(98)->GetCommand().GetCString(), "racestats 98");
}

TEST_F(Positions, APitLineOutOfRangeChangesNothing) {
  RTrackVRML *t = editor.track;
  std::vector<Line> before;
  // Copied by value, since pointers into the track would show a changed line on both sides of the
  // comparison.
  for (int i = 0; i < RTrack::MAX_PITLINE; i++) before.push_back(LineOf(t->GetPitLine(i)));
  SetPick(DVector3(9, 9, 9), DVector3(8, 8, 8));
  // Called directly, as buttons 5 to 8 stand for the four lines only. 4 is the first index past
  // the end; unsigned(-1) is the largest unsigned value, which a check made on a signed number
  // would let through as -1.
  editor.Positions().DeclarePitline(4);
  editor.Positions().DeclarePitline(unsigned(-1));
  for (int i = 0; i < RTrack::MAX_PITLINE; i++)
    EXPECT_EQ(LineOf(t->GetPitLine(i)), before[size_t(i)]);
}

TEST_F(Positions, ThePictureShowsEachKindOfLineInItsColour) {
  // The lines are drawn from a track of the test's own, where nothing but the five lines below is
  // expected at the probed points.
  stest::SwappedTrack swapped;
  RTrackVRML *t = swapped.Track();
  // Along z at x = -15 .. 15, each 10 m long, seen from above.
  t->SetGridPos(0, {DVector3(-15, 0, -5), DVector3(-15, 0, 5)});
  t->SetPitPos(0, {DVector3(-9, 0, -5), DVector3(-9, 0, 5)});
  t->SetTimeLine(0, DVector3(-3, 0, -5), DVector3(-3, 0, 5));
  t->SetPitLine(RTrack::PIT_OUT, DVector3(3, 0, -5), DVector3(3, 0, 5));
  t->AddTriggerLine(new RTriggerLine(DVector3(9, 0, -5), DVector3(9, 0, 5)));
  // The lines lie 6 m apart, so that none reaches into the spot probed for another, and they have
  // to be on the track before the picture is painted.
  const Picture p(Picture::ABOVE, [] { editor.Positions().Paint(0); });
  struct Probe {
    const char *what;
    float x;
    bool (*colour)(Picture::Rgb);
  } probes[] = {
      {"grid place", -15, Green}, {"pit place", -9, Blue},  {"timeline", -3, Yellow},
      {"pit line", 3, Magenta},   {"trigger line", 9, Red},
  };
  // Each line ends at z = 5, so the second probe at z = 12 lies 7 m past it and catches a line
  // drawn too long.
  for (const Probe &probe : probes) {
    SCOPED_TRACE(probe.what);
    EXPECT_GT(p.Count(probe.x, 0, 0.3f, probe.colour), 3) << "along the line";
    EXPECT_EQ(p.Count(probe.x, 12, 0.3f, probe.colour), 0) << "beyond its end";
  }
  EXPECT_TRUE(Black(p.At(0, 0))) << "between the lines";
}

} // namespace
