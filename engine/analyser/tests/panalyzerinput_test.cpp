// The analyser's working side: every key of its table in both modes, every
// menu button, the visible-range and live-run dialogs, the exports read
// back, and playback moving the cursor on the manual clock.
#include "analysertest.h"

#include "engine/analyser/pghostexport.h"
#include "engine/track/replay/rghost.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"

#include <fstream>
#include <sstream>

using namespace analysertest;

namespace {

// Reads in binary mode, so the carriage returns that the DARAB check looks for arrive unchanged. A
// file that can't be opened gives an empty string, and the caller's search for a text then fails
// as an ordinary expectation.
std::string ReadText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The helpers hand events straight to the analyser's HandleEvent and return its answer, so a test
// sees whether the event was reported as used. That answer is separate from the effect: some
// events below change the view and still return false.
class AnalyserInputTest : public AnalyserTest {
protected:
  // The run goes in before the signals, because a view without a run refuses its first band. The
  // ASSERT leaves only this helper when it fails; the test that called it goes on.
  void OpenWithRun(bool heat = false, const std::string &settings = "") {
    Open(heat, settings);
    RunSpec spec;
    spec.sectors = true;
    MakeRunFile(host->Path("runs/r.kvx"), spec);
    ASSERT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
    analyser->AddDefaultSignals();
  }
  // Modifiers are or'ed into the key code, as in 90 | QKEY_SHIFT for Shift+Z. Only the press is
  // sent, with no release after it.
  bool Key(int key) {
    QEvent e;
    e.type = QEVENT_KEY_PRESS;
    e.key = key;
    return analyser->HandleEvent(&e);
  }
  // The event carries the target window and no position. It doesn't flip a check box either, so
  // tests call SetState on the box before they click it.
  bool Click(QWindow *target) {
    QEvent e;
    e.type = QEVENT_CLICK;
    e.target = target;
    return analyser->HandleEvent(&e);
  }
  // Takes x from the view's left edge and adds the view's own offset, so the numbers in the tests
  // hold wherever the view stands in the window. The button travels in the event's key field;
  // motion passes 0.
  bool Mouse(int type, int button, int viewX) {
    QEvent e;
    e.type = type;
    e.key = button;
    e.x = analyser->GetView()->rect.x + viewX;
    return analyser->HandleEvent(&e);
  }
};

// The cases run in order on one analyser and build on each other. "[ moves it back" expects 2
// because the case before it left the cursor at 3, and "Space resumes it" needs the playback that
// the two cases before it started and stopped. Moving or removing a case can break those after it.
TEST_F(AnalyserInputTest, EveryKeyOfTheTable) {
  OpenWithRun();
  PGraphView *view = analyser->GetView();
  // Letters are given by their upper-case ASCII codes. The minus of the main keys and the one of
  // the numpad have different codes, and the table uses both.
  const int Z = 90, R = 82, L = 76, M = 77, T = 84, D = 68, O = 79, EQ = 187, MINUS = 189,
            NUM_MINUS = 109;
  const int SHIFT = QKEY_SHIFT, CTRL = QKEY_CTRL;
  analyser->GetLaps().Get(0)->Show(); // 5 s: the by-lap zoom extents
  // A null before means that the case starts from what the last one left. The lambdas capture
  // nothing, so they convert to plain function pointers and get the analyser as an argument.
  // Zooming in makes the range three quarters as wide around the mark: 0..4 with the mark at 2
  // becomes 0.5..3.5. Zooming out doubles it: 1..3 becomes 0..4.
  struct Case {
    const char *name;
    int key;
    bool consumed;
    void (*before)(PAnalyzer *);
    bool (*after)(PAnalyzer *);
  } cases[] = {
      {"Z zooms to the selection", Z, true,
       [](PAnalyzer *a) { a->GetView()->mark = 1, a->GetView()->position = 3; },
       [](PAnalyzer *a) { return a->GetView()->from == 1 && a->GetView()->to == 3; }},
      {"= zooms in", EQ, true,
       [](PAnalyzer *a) { a->GetView()->SetRange(0, 4), a->GetView()->mark = 2; },
       [](PAnalyzer *a) { return a->GetView()->from == 0.5f && a->GetView()->to == 3.5f; }},
      {"- zooms out", MINUS, true, [](PAnalyzer *a) { a->GetView()->SetRange(1, 3); },
       [](PAnalyzer *a) { return a->GetView()->from == 0 && a->GetView()->to == 4; }},
      {"Shift+numpad - zooms out fully", NUM_MINUS | SHIFT, true,
       [](PAnalyzer *a) { a->GetView()->SetRange(1, 2); },
       [](PAnalyzer *a) { return a->GetView()->from == 0 && a->GetView()->to == 5; }},
      {"Shift+Z zooms out fully", Z | SHIFT, true,
       [](PAnalyzer *a) { a->GetView()->SetRange(1, 2); },
       [](PAnalyzer *a) { return a->GetView()->to == 5; }},
      {"R views by run", R, true, nullptr,
       [](PAnalyzer *a) { return a->GetViewType() == PAnalyzer::VIEW_BY_RUN; }},
      {"L views by lap", L, true, nullptr,
       [](PAnalyzer *a) { return a->GetViewType() == PAnalyzer::VIEW_BY_LAP; }},
      {"M enlarges the minimap", M, true, nullptr,
       [](PAnalyzer *a) { return a->IsMiniMapLarge(); }},
      {"M shrinks it again", M, true, nullptr, [](PAnalyzer *a) { return !a->IsMiniMapLarge(); }},
      {"] moves the cursor on", QK_BRACKET_CLOSE, true, [](PAnalyzer *a) { a->SetCursor(2); },
       [](PAnalyzer *a) { return a->GetView()->mark == 3 && a->GetView()->position == 3; }},
      {"[ moves it back", QK_BRACKET_OPEN, true, nullptr,
       [](PAnalyzer *a) { return a->GetView()->mark == 2; }},
      {"Shift+] to the range's end", QK_BRACKET_CLOSE | SHIFT, true,
       [](PAnalyzer *a) { a->GetView()->SetRange(1, 4); },
       [](PAnalyzer *a) { return a->GetView()->mark == 4; }},
      {"Shift+[ to its start", QK_BRACKET_OPEN | SHIFT, true, nullptr,
       [](PAnalyzer *a) { return a->GetView()->mark == 1; }},
      {"Ctrl+Space starts playback", QK_SPACE | CTRL, true, nullptr,
       [](PAnalyzer *a) { return a->IsAnimating(); }},
      {"Space stops it", QK_SPACE, true, nullptr, [](PAnalyzer *a) { return !a->IsAnimating(); }},
      {"Space resumes it", QK_SPACE, true, nullptr, [](PAnalyzer *a) { return a->IsAnimating(); }},
      {"D switches to distance", D, false, nullptr,
       [](PAnalyzer *a) { return a->GetView()->axis == 1 && !a->IsAnimating(); }},
      {"T back to time", T, false, nullptr, [](PAnalyzer *a) { return a->GetView()->axis == 0; }},
      {"Ctrl+O asks for a run, cancelled", O | CTRL, false,
       [](PAnalyzer *) { PTestQueueAnswer(false, nullptr); },
       [](PAnalyzer *a) { return a->GetRuns().GetCount() == 1; }},
      {"Ctrl+L asks for a port, cancelled", L | CTRL, true,
       [](PAnalyzer *) { PTestQueueAnswer(false, nullptr); },
       [](PAnalyzer *a) { return a->GetRuns().GetCount() == 1; }},
      {"an unknown key", 'Q', false, nullptr,
       [](PAnalyzer *a) { return a->GetRuns().GetCount() == 1; }},
  };
  // A before that queues a dialog answer has to run ahead of the key, since the dialog takes its
  // answer while the key is being handled.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    if (c.before) c.before(analyser.get());
    // D, T and Ctrl+O are expected to return false although they act, so this value must not be
    // read as "the key did something"; the after check covers the effect.
    EXPECT_EQ(c.consumed, Key(c.key));
    EXPECT_TRUE(c.after(analyser.get()))
        << view->from << ".." << view->to << " mark " << view->mark;
  }
}

TEST_F(AnalyserInputTest, HeatModeIgnoresTheEngineersKeysAndOpensItsOwnManual) {
  OpenWithRun(true);
  const int R = 82, O = 79;
  EXPECT_FALSE(Key(O | QKEY_CTRL));
  EXPECT_FALSE(Key(R));
  EXPECT_EQ(PAnalyzer::VIEW_BY_LAP, analyser->GetViewType());
  EXPECT_FALSE(Key(QK_SPACE));
  EXPECT_FALSE(analyser->IsAnimating());
  // The count is taken first, so the check shows that F1 added exactly one entry to the list of
  // opened documents.
  const size_t opened = RTestHost::GetShellOpened().size();
  Key(QK_F1);
  ASSERT_EQ(opened + 1, RTestHost::GetShellOpened().size());
  EXPECT_EQ("manual_kvz_basic.pdf", RTestHost::GetShellOpened().back());
  // The heat-mode analyser is destroyed before the next one opens on the same host. The help
  // button of the normal mode then opens the full manual instead of the basic one.
  analyser.reset();
  Open();
  Click(analyser->GetHelpButton());
  EXPECT_EQ("manual_kvz.pdf", RTestHost::GetShellOpened().back());
}

TEST_F(AnalyserInputTest, TheOtherZoomKeysDoubleClicksAndFileButtons) {
  OpenWithRun();
  PGraphView *view = analyser->GetView();
  // The shown lap is 5 s long and sets how far the view zooms out, hence the 5 expected for the
  // range's end below.
  analyser->GetLaps().Get(0)->Show();
  view->SetRange(0, 4);
  view->mark = 2;
  EXPECT_TRUE(Key(107)); // numpad +
  EXPECT_FLOAT_EQ(0.5f, view->from);
  EXPECT_TRUE(Key(189 | QKEY_SHIFT)); // Shift+-: fully out
  EXPECT_FLOAT_EQ(5, view->to);
  view->SetRange(0, 4);
  // An x of 0 lies left of the plot, which starts at 100, so the mark stays at 2 and the range
  // 0..4 shrinks around it to 0.5..3.5. Button 1 zooms in and button 3 zooms out.
  EXPECT_TRUE(Mouse(QEVENT_DOUBLE_CLICK, 1, 0));
  EXPECT_FLOAT_EQ(3.5f, view->to);
  EXPECT_TRUE(Mouse(QEVENT_DOUBLE_CLICK, 3, 0));
  EXPECT_FLOAT_EQ(5, view->to);
  // Open run: the file chosen is added with the default signals.
  PTestQueueAnswer(true, "runs/r.kvx");
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_OPEN)));
  // The file is already open as the first run. Opening it again adds a second run rather than
  // being refused, and its name is the file name without folder and extension.
  EXPECT_EQ(2, analyser->GetRuns().GetCount());
  EXPECT_STREQ("r", analyser->GetRuns().Get(1)->name.GetCString());
  // A file that is no run: an error, nothing added.
  host->WriteFile("runs/bad.kvx", "KVX1");
  PTestQueueAnswer(true, "runs/bad.kvx");
  // GoogleTest allows one stderr capture at a time, so each one must be fetched before the next
  // begins.
  testing::internal::CaptureStderr();
  Click(analyser->GetMenuButton(PAnalyzer::BUTTON_OPEN));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Failed to open run."));
  EXPECT_EQ(2, analyser->GetRuns().GetCount());
  // The DARAB button writes the first selected run file.
  PTestQueueAnswer(true, "button.darab");
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_DARAB)));
  EXPECT_NE(std::string::npos, ReadText(host->Path("button.darab")).find("# BOSCH-DARAB file"));
  // The ghost button without a shown lap says so.
  for (int i = 0; i < analyser->GetLaps().GetCount(); i++) analyser->GetLaps().Get(i)->Hide();
  testing::internal::CaptureStderr();
  // The click counts as used even though nothing is exported.
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_GHOST)));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("Select a lap first."));
}

TEST_F(AnalyserInputTest, ShiftDeleteEmptiesTheFirstLiveRun) {
  Open();
  analyser->AddLiveRun(0);
  PRun *run = analyser->GetRuns().FindLiveRun(0);
  PSignal *v = run->signals->FindSignal("velocity");
  v->WriteLive(5, 10);
  EXPECT_GT(v->GetCount(), 0);
  // The signal is read through the pointer taken before the key, so emptying a live run must drop
  // the samples and keep the signal objects.
  EXPECT_TRUE(Key(QK_DELETE | QKEY_SHIFT));
  EXPECT_EQ(0, v->GetCount());
}

TEST_F(AnalyserInputTest, MouseMarksSelectsZoomsAndPans) {
  OpenWithRun();
  PGraphView *view = analyser->GetView();
  view->SetRange(0, 55);                           // plot 550 px wide from 100: 0.1 s a pixel
  EXPECT_FALSE(Mouse(QEVENT_BUTTON_PRESS, 1, 99)); // left of the plot: not used
  EXPECT_FLOAT_EQ(0, view->mark);
  // Pixel 200 is 100 px into the plot, which at 0.1 s a pixel gives 10 s. The press sets the mark,
  // the motion to 400 moves the position to 30 s, and the release of button 3 zooms to what lies
  // between them.
  EXPECT_TRUE(Mouse(QEVENT_BUTTON_PRESS, 3, 200));
  EXPECT_FLOAT_EQ(10, view->mark);
  EXPECT_FALSE(Mouse(QEVENT_MOTION, 0, 400));
  EXPECT_FLOAT_EQ(30, view->position);
  EXPECT_TRUE(Mouse(QEVENT_BUTTON_RELEASE, 3, 400));
  EXPECT_FLOAT_EQ(10, view->from);
  EXPECT_FLOAT_EQ(30, view->to);
  QEvent wheel;
  wheel.type = QEVENT_WHEEL;
  // The wheel's turn travels in x, which is no position here. The range is 20 s wide and moves on
  // by a fifth of that, 4 s, the same as two Pan(-1) steps of a tenth each.
  wheel.x = -240;
  EXPECT_TRUE(analyser->HandleEvent(&wheel));
  EXPECT_NEAR(14, view->from, 1e-4);
  EXPECT_NEAR(34, view->to, 1e-4);
}

TEST_F(AnalyserInputTest, MenuButtonsAndSignalBoxes) {
  OpenWithRun(false, "view\n{\n  default_signals=throttle velocity nosuchkey throttle\n}\n");
  PGraphView *view = analyser->GetView();
  EXPECT_EQ(2, view->CountBands()); // a key named twice has one band; no key is skipped
  // The switch button toggles the axis and its captions.
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_SWITCH)));
  EXPECT_EQ(1, view->axis);
  EXPECT_STREQ("Switch to time-based view (T)",
               analyser->GetMenuButton(PAnalyzer::BUTTON_SWITCH)->GetText().GetCString());
  EXPECT_STREQ("Set visible distance range",
               analyser->GetMenuButton(PAnalyzer::BUTTON_RANGE)->GetText().GetCString());
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_SWITCH)));
  EXPECT_EQ(0, view->axis);
  // The visible range: 0 is refused and asked again; 90 is stored for the axis.
  PTestQueueAnswer(true, "0");
  PTestQueueAnswer(true, nullptr); // the "Invalid value." box
  PTestQueueAnswer(true, "90");
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_RANGE)));
  EXPECT_FLOAT_EQ(0, view->from);
  EXPECT_FLOAT_EQ(90, view->to);
  // A new QInfo reads the file again, so this proves that the value reached the disk. The time
  // axis is showing, hence the time key.
  EXPECT_EQ(90, QInfo("analyser.ini").GetInt("view.default_time_range", 0));
  // A signal box on adds a band, off removes it.
  const int brakes = PGetAnalyzerSignalTypeDefs()->FindIndex("brakes");
  QCheck *box = analyser->GetSignalBox(brakes);
  box->SetState(1);
  EXPECT_FALSE(Click(box));
  EXPECT_NE(nullptr, view->FindBand("brakes"));
  box->SetState(0);
  Click(box);
  EXPECT_EQ(nullptr, view->FindBand("brakes"));
  EXPECT_FALSE(
      analyser->GetSignalBox(PGetAnalyzerSignalTypeDefs()->FindIndex("hidden"))->IsVisible());
  // A lap box shows its lap and zooms to it when it is the only one.
  PLap *lap = analyser->GetLaps().Get(1);
  lap->check->SetState(1);
  EXPECT_TRUE(Click(lap->check));
  EXPECT_TRUE(lap->IsShown());
  // The range ended at 90 before the click, so 5 shows that the view zoomed to the lap.
  EXPECT_FLOAT_EQ(5, view->to);
  // Clear all runs, confirmed.
  PTestQueueAnswer(true, nullptr);
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_CLEAR)));
  EXPECT_EQ(0, analyser->GetRuns().GetCount());
  EXPECT_EQ(0, analyser->GetLaps().GetCount());
  EXPECT_FALSE(view->HasBands());
}

TEST_F(AnalyserInputTest, LiveRunsAskForAFreePort) {
  Open();
  analyser->AddLiveRun(0);
  const int port = analyser->GetRuns().FindLiveRun(0)->GetLivePort();
  // The same port, then 0 (any live run): both refused; then cancel.
  PTestQueueAnswer(true, std::to_string(port).c_str());
  PTestQueueAnswer(true, nullptr);
  PTestQueueAnswer(true, "0");
  PTestQueueAnswer(true, nullptr);
  PTestQueueAnswer(false, nullptr);
  // The capture only keeps the expected error messages out of the test's output; their text is
  // dropped.
  testing::internal::CaptureStderr();
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_ADD_LIVE)));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(1, analyser->GetRuns().GetCount());
  // A free port, as an expression.
  PTestQueueAnswer(true, "0+0");
  // The same value 0 was refused above while a live run existed; with the runs cleared it is
  // accepted. This direct call asks for no confirmation, unlike the menu button, so the queued
  // "0+0" is still there for Ctrl+L.
  analyser->ClearAllRuns();
  EXPECT_TRUE(Key(76 | QKEY_CTRL));
  ASSERT_EQ(1, analyser->GetRuns().GetCount());
  // No packet has been sent, so a live run has its three lap entries from the start, the first of
  // them shown.
  EXPECT_EQ(3, analyser->GetLaps().GetCount());
  EXPECT_TRUE(analyser->GetLaps().Get(0)->IsShown());
}

TEST_F(AnalyserInputTest, ExportsAreReadBack) {
  OpenWithRun();
  // DARAB and ASCII: the header and a row a sample.
  PTestQueueAnswer(true, "run.darab");
  EXPECT_TRUE(Key(69 | QKEY_CTRL));
  const std::string darab = ReadText(host->Path("run.darab"));
  EXPECT_NE(std::string::npos, darab.find("# BOSCH-DARAB file\r\n"));
  EXPECT_NE(std::string::npos,
            darab.find("xtime xdist time lap throttle velocity pos_x pos_z\r\n"));
  PTestQueueAnswer(true, "run.txt");
  EXPECT_TRUE(Click(analyser->GetMenuButton(PAnalyzer::BUTTON_ASCII)));
  std::istringstream ascii(ReadText(host->Path("run.txt")));
  std::string line;
  int rows = 0;
  bool header = false;
  // Lines before the column header are skipped and every line after it counts as a row. The header
  // must match the whole line, so a carriage return at its end would make the count 0.
  while (std::getline(ascii, line)) {
    if (line == "time distance lap throttle velocity pos_x pos_z")
      header = true;
    else if (header)
      rows++;
  }
  EXPECT_EQ(210, rows);
  // HTML: written and opened on the desktop.
  PTestQueueAnswer(true, "run.html");
  EXPECT_TRUE(Key(72 | QKEY_CTRL));
  const std::string html = ReadText(host->Path("run.html"));
  EXPECT_NE(std::string::npos, html.find("<td>2</td><td>0:58.500</td>"));
  EXPECT_NE(std::string::npos, RTestHost::GetShellOpened().back().find("run.html"));
  // Ghost: this run lacks the ghost's signals; the error says so.
  analyser->GetLaps().Get(1)->Show();
  PTestQueueAnswer(true, "lap.ghost");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(analyser->ExportGhost());
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("Not all required signals present."));
}

TEST_F(AnalyserInputTest, ExportsNeedSettingsARunAndALap) {
  Open();
  // What is missing is supplied one step at a time: first there are no settings, then settings but
  // no run. The message changes accordingly.
  analyser->SetInfo(nullptr);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(analyser->ExportDARAB());
  EXPECT_FALSE(analyser->ExportGhost());
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos,
            said.find("PAnalyzer:ExportDARAB() - need info attached for settings"));
  analyser->SetInfo(info.get());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(analyser->ExportASCII());
  EXPECT_FALSE(analyser->ExportGhost());
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(std::string::npos, said.find("No run for ExportASCII()"));
  EXPECT_NE(std::string::npos, said.find("Select a run first."));
}

// Calls the exporter without an analyser, on signals made in memory, and loads the file with
// RGhost, so writer and reader are checked against each other.
TEST(GhostExport, WritesAKeyEveryIntervalOfTheLap) {
  RTestHost host;
  host.WriteFile("telemetry_signals.ini", DEFINITIONS);
  PSignals run;
  const char *keys[] = {"pos_x", "pos_y",       "pos_z",       "ori_x",       "ori_y",
                        "ori_z", "ori_w",       "brakes",      "lapdistance", "velocity",
                        "u",     "suspLength0", "suspLength1", "suspLength2", "suspLength3"};
  // Sample i has the value i and the time (i + 1) * 100 ms, except for the brakes, which alternate
  // between 0 and 1.
  for (const char *key : keys) {
    PSignal *s = run.AddSignal(key, 200);
    for (int i = 0; i < 200; i++)
      s->Sample(strcmp(key, "brakes") == 0 ? float(i % 2) : float(i), (i + 1) * 100);
  }
  qstring error;
  // Keys lie 0.1 s apart and none is written past the end: 10.3 would be beyond 10.25, which
  // leaves three.
  ASSERT_TRUE(PExportGhost(run, host.Path("lap.ghost").c_str(), 10.0f, 10.25f, error))
      << error.GetCString();
  RGhost ghost;
  ASSERT_TRUE(ghost.Load(host.Path("lap.ghost").c_str()));
  ASSERT_EQ(3, ghost.GetKeyCount()); // 10.0, 10.1, 10.2
  // Samples start at 0.1 s: the value at t is 10 t - 1.
  EXPECT_NEAR(99, ghost.GetKey(0).pos[0], 1e-3);
  EXPECT_NEAR(100, ghost.GetKey(1).distance, 1e-3);
  EXPECT_NEAR(101, ghost.GetKey(2).rot[0], 1e-3);      // w first
  // The key at 10.0 s falls on sample 99, where 99 % 2 is 1; the next falls on sample 100, where
  // the brakes are 0.
  EXPECT_EQ(RGHOSTKEY_BRAKING, ghost.GetKey(0).flags); // brakes 1 at odd samples
  EXPECT_EQ(0, ghost.GetKey(1).flags);
  PSignals bare;
  EXPECT_FALSE(PExportGhost(bare, host.Path("none.ghost").c_str(), 0, 1, error));
  EXPECT_STREQ("Not all required signals present.", error.GetCString());
}

TEST_F(AnalyserInputTest, PlaybackMovesTheCursorInRealTime) {
  OpenWithRun();
  PGraphView *view = analyser->GetView();
  view->SetRange(0, 55);
  EXPECT_TRUE(Key(QK_SPACE | QKEY_CTRL));
  // The clock moves only by Advance, and Update turns the time passed into cursor movement: 1500
  // ms give 1.5 s. Mark and position move together, so playback leaves no selection behind.
  RTestHost::Advance(1500);
  analyser->Update();
  EXPECT_NEAR(1.5f, view->position, 1e-3);
  EXPECT_EQ(view->mark, view->position);
  // A click while it plays moves the playback there; it goes on from it.
  EXPECT_TRUE(Mouse(QEVENT_BUTTON_PRESS, 1, 100 + 125)); // 12.5 s
  // The click restarts the count from its own place: 12.5 s plus 500 ms is 13 s, and the 1.5 s
  // played before no longer matters.
  RTestHost::Advance(500);
  analyser->Update();
  EXPECT_NEAR(13.0f, view->position, 1e-3);
  // Past the range's end it stops.
  RTestHost::Advance(50000);
  analyser->Update();
  EXPECT_FALSE(analyser->IsAnimating());
  EXPECT_NEAR(13.0f, view->position, 1e-3);
  // No playback on the distance axis.
  analyser->SwitchAxis(PAnalyzer::AXIS_DISTANCE);
  testing::internal::CaptureStderr();
  Key(QK_SPACE);
  EXPECT_NE(std::string::npos,
            testing::internal::GetCapturedStderr().find("Can't animate in distance mode"));
  EXPECT_FALSE(analyser->IsAnimating());
}

} // namespace
