// The interpreter's dispatch: ignored lines, the three stages with and
// without a manager or a track, the cut to 256 characters, the
// not-understood message, the remote-safe set, and the commands it defines.
#include "engine/scripting/tests/scriptingtest.h"

#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/core/rtime.h"
#include "engine/core/rscopedview.h"
#include "engine/scripting/rcommandtable.h"
#include "engine/scripting/vkexeccommand.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/testing/rpassingviews.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qpmd.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <algorithm>
#include <filesystem>

namespace {

using stest::ScriptingTest;
using stest::TheManager;

// What exists when a line is executed: nothing, a manager without a track, or a manager with one.
// The loop below turns the value into its set-up, and a failure's trace shows it as a number, 0 to
// 2.
enum World { NO_MANAGER, MANAGER, TRACK };

// The message quotes at most the first 40 characters of the line. The text before them is 39
// characters long, so a line of 60 gives 39 + 40 + 1 = 80 characters with the closing quote. The
// console's copy of that message is expected at 79, that is, without the quote.
std::string NotUnderstood(const std::string &line) {
  return "** Did not understand console command '" + line.substr(0, 40) + "'";
}

class DispatchTest : public ScriptingTest {
protected:
  // The tests compare QEventCount() with fixed numbers, so the queue is emptied after its set-up
  // and each test counts from 0.
  void SetUp() override {
    ScriptingTest::SetUp();
    QEventInit();
    while (QEventCount() > 0) Take();
  }
  // A test that stops early at a failed assertion can leave events behind; they are taken out
  // before the base class tears down.
  void TearDown() override {
    while (QEventCount() > 0) Take();
    ScriptingTest::TearDown();
  }
  // Removes one event from the queue and returns it. QEventNext's result isn't looked at, so
  // callers must know that an event is waiting: the loops above test the count, and the exit test
  // asserts it first.
  static QEvent Take() {
    QEvent e;
    QEventNext(&e);
    return e;
  }
};

TEST_F(DispatchTest, LinesPassTheStagesTheWorldHas) {
  const std::string sixty(60, 'z');
  struct Row {
    World world;
    std::string line;
    std::string shown;  // the console's new last line, "" for none
    std::string warned; // the warning, "" for none
    // The calls the manager recorded, with their arguments. The whole list is compared, so a call
    // too many fails the row just as a missing one does.
    std::vector<std::string> calls;
  } rows[] = {
      {TRACK, "", "", "", {}},
      {TRACK, "; pause", "", "", {}},
      {TRACK, "*pause", "", "", {}},
      {NO_MANAGER, "foo", "", NotUnderstood("foo"), {}}, // no console to print on
      {MANAGER, "foo", NotUnderstood("foo"), NotUnderstood("foo"), {}},
      {TRACK, "foo", NotUnderstood("foo"), NotUnderstood("foo"), {}},
      {TRACK, sixty, NotUnderstood(sixty).substr(0, 79), NotUnderstood(sixty), {}},
      // Manager stage.
      {NO_MANAGER, "start slaves", "", NotUnderstood("start slaves"), {}},
      {MANAGER, "start slaves", "", "", {"startSlaves"}},
      {MANAGER, "stop slaves", "", "", {"stopSlaves"}},
      {MANAGER, "svmaster 10.1.2.3", "", "", {"switchAutoJoinHost 10.1.2.3"}},
      {MANAGER,
       "start slaves now",
       NotUnderstood("start slaves now"),
       NotUnderstood("start slaves now"),
       {}},
      // Track stage: nothing without a track.
      {MANAGER, "pause", NotUnderstood("pause"), NotUnderstood("pause"), {}},
      {TRACK, "pause", "", "", {"pause(true)"}},
      {TRACK, "pause on", "", "", {"pause(true)"}},
      {TRACK, "pause off", "", "", {"pause(false)"}},
      {TRACK, "pause now", NotUnderstood("pause now"), NotUnderstood("pause now"), {}},
      {TRACK, "mv show car", "", "", {"sendToSlaves show car"}},
      {TRACK, "mp reset", "", "", {"sendCommandToClients reset"}},
      {MANAGER, "mp reset", NotUnderstood("mp reset"), NotUnderstood("mp reset"), {}},
      // A track-stage keyword without a track; with one but no car it does nothing.
      {MANAGER,
       "arbrate 1 2.5",
       NotUnderstood("arbrate 1 2.5"),
       NotUnderstood("arbrate 1 2.5"),
       {}},
      {TRACK, "arbrate 1 2.5", "", "", {}},
      // The rewind family is a track-stage one: understood with a track only.
      {MANAGER,
       "rewind time 3",
       NotUnderstood("rewind time 3"),
       NotUnderstood("rewind time 3"),
       {}},
      {TRACK, "rewind time 3", "", "", {}},
      // Console stage: also without a manager, and never offered twice.
      {NO_MANAGER, "ping", "", "", {}},
      {TRACK, "ping", "", "", {}},
      {NO_MANAGER, "echo hi", "", "", {}},
      {MANAGER, "echo hello world", "hello world\n", "", {}},
      {TRACK, "echo", NotUnderstood("echo"), NotUnderstood("echo"), {}},
      {MANAGER, "control race", "", "", {}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE("'" + r.line + "' in world " + std::to_string(r.world));
    // Each row gets a console of its own, because the check below looks at its last line and text
    // left from the row before would pass for this row's.
    RConsole *console = MakeConsole();
    // Without a manager the console is made but not handed to anyone, so its last line must stay
    // empty even where the line is understood, as with "echo hi".
    if (r.world != NO_MANAGER) WithManager(console, r.world == TRACK);
    // Capturing starts after the world is built, so messages from the set-up aren't taken for the
    // command's.
    vtest::MessageCapture messages;
    vkExecCommand(r.line.c_str());
    EXPECT_EQ(console->GetLastLine(), r.shown);
    std::string warnings;
    // Just the messages that begin with "**" count as warnings, each without its line end. They
    // are joined, so the same warning given twice wouldn't equal the single one expected.
    for (std::string t : messages.texts())
      if (t.rfind("**", 0) == 0) warnings += t.substr(0, t.find_last_not_of('\n') + 1);
    EXPECT_EQ(warnings, r.warned);
    EXPECT_EQ(TheManager().calls, r.calls);
    EXPECT_EQ(QEventCount(), 0);
    // The manager was given the console, so it is forgotten before the consoles are deleted.
    ForgetManager();
    DeleteConsoles();
  }
}

TEST_F(DispatchTest, ALongLineIsCutTo256Characters) {
  WithManager(MakeConsole());
  std::string host(300, 'h');
  // The cut counts the command word too: "svmaster " takes 9 of the 256 characters, so 247 of the
  // 300 letters reach the manager and the last 53 are dropped.
  vkExecCommand(("svmaster " + host).c_str());
  ASSERT_EQ(TheManager().calls.size(), 1u);
  EXPECT_EQ(TheManager().calls[0], "switchAutoJoinHost " + host.substr(0, 256 - 9));
}

TEST_F(DispatchTest, EchoShowsWhileTheConsoleIsOff) {
  RConsole *console = MakeConsole(RConsole::PAINTED);
  WithManager(console);
  vtest::MessageCapture messages;
  vkExecCommand("echo shown");
  EXPECT_STREQ(console->GetLastLine(), "shown\n");
  vkExecCommand("foo"); // off: only the warning
  // The echo's text is still the last line, which shows that the unknown command added nothing to
  // the console.
  EXPECT_STREQ(console->GetLastLine(), "shown\n");
  EXPECT_TRUE(messages.contains(NotUnderstood("foo")));
}

TEST_F(DispatchTest, ExitAndAnythingAfterItPostsEscape) {
  // The keyword matches as the start of the line, with no need for a space or an end after it, so
  // "exitnow" acts as "exit" does.
  for (const char *line : {"exit", "exitnow"}) {
    vkExecCommand(line);
    ASSERT_EQ(QEventCount(), 1) << line;
    QEvent e = Take();
    EXPECT_EQ(e.type, QEVENT_KEY_PRESS);
    EXPECT_EQ(e.key, 27);
    // The event's other fields must be cleared, not left with whatever the memory held.
    EXPECT_EQ(e.x + e.y + e.width + e.height + e.spare, 0);
  }
}

TEST_F(DispatchTest, RealTimeSetsTheClocksScaleAndSaysWhatItRunsAt) {
  RConsole *console = MakeConsole();
  WithManager(console, true);
  RTime clock;
  // Declared after the clock, so it goes out of scope first and the context isn't left pointing at
  // a clock that is gone.
  RScopedValue keepClock(RCTX->time, &clock);
  vkExecCommand("realtime 2");
  EXPECT_EQ(clock.GetRealTimeScale(), 2.0f);
  EXPECT_STREQ(console->GetLastLine(), "Real time scaling set to 2.00\n");
  // The number may follow several spaces, may have an exponent, and ends at the first character
  // that doesn't belong to it: 0.5e1 is 5, and the x is ignored.
  vkExecCommand("realtime  0.5e1x");
  EXPECT_EQ(clock.GetRealTimeScale(), 5.0f);
  // A scale the clock refuses is not reported as set.
  vtest::MessageCapture messages;
  // A word without a number ends in the "scale too low" message; the clock keeps the 5 from the
  // command before, and so does the console's line.
  vkExecCommand("realtime fast");
  EXPECT_EQ(clock.GetRealTimeScale(), 5.0f);
  EXPECT_STREQ(console->GetLastLine(), "Real time scaling set to 5.00\n");
  EXPECT_TRUE(messages.contains("scale too low"));
}

TEST_F(DispatchTest, SafetySetsTheControllersMaskByHandAndLoudly) {
  RConsole *console = MakeConsole();
  WithManager(console, true);
  std::vector<std::string> alerts;
  // The callback below is a lambda without captures, so it can reach the test's vector only
  // through a static pointer. The pointer is set anew on each run, as the vector is a local one.
  static std::vector<std::string> *seen;
  seen = &alerts;
  RConsoleTo alerting(nullptr, [](const char *line) { seen->push_back(line); });
  RScopedView<RServices> keepAlert(&alerting);
  RControllerEngine engine;
  RScopedValue keepEngine(TheManager().controllerEngine, &engine);
  vkExecCommand("safety 5");
  EXPECT_EQ(engine.GetSafetyMask(), 5);
  EXPECT_STREQ(console->GetLastLine(), "Safety mask set to 0x5");
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find("SAFETY MASK SET BY HAND: 0x5"), std::string::npos);
  // Text that isn't a number must not be read as 0, which would clear the mask: it stays 5, and no
  // second alert is raised.
  vkExecCommand("safety bad"); // not a mask: left to the track's command
  EXPECT_EQ(engine.GetSafetyMask(), 5);
  EXPECT_EQ(alerts.size(), 1u);
  vkExecCommand("safety 0");
  EXPECT_EQ(engine.GetSafetyMask(), 0);
}

TEST_F(DispatchTest, ShowSafetyStateReportsItOnTheNextStep) {
  RConsole *console = MakeConsole();
  WithManager(console);
  static std::vector<std::string> *seen;
  std::vector<std::string> lines;
  seen = &lines;
  RConsoleTo printing([](const char *line) { seen->push_back(line); });
  RScopedView<RServices> keepPrint(&printing);
  RControllerEngine engine;
  RScopedValue keepEngine(TheManager().controllerEngine, &engine);
  // Runs one engine step and counts the reports it printed. The lines are cleared first, so each
  // count belongs to its own step.
  auto reports = [&] {
    lines.clear();
    engine.Update(true);
    return std::count(lines.begin(), lines.end(), "Safety changed to: SAFE\n");
  };
  EXPECT_EQ(reports(), 1); // the first step always reports
  EXPECT_EQ(reports(), 0);
  // The command itself prints no report here; it makes the next step give one although the state
  // hasn't changed. The step after that is silent again, so the request holds for one step.
  vkExecCommand("show safety_state");
  EXPECT_EQ(reports(), 1);
  EXPECT_EQ(reports(), 0);
}

TEST_F(DispatchTest, TheBoardsCalibrationIsStoredInTheControlsFile) {
  RConsole *console = MakeConsole();
  WithManager(console, true);
  // At this point no board has been set, so even a valid axis name gets the answer that there is
  // none.
  vkExecCommand("calibrate pmda1");
  EXPECT_STREQ(console->GetLastLine(), "No PMD detected for calibration.\n");

  std::filesystem::create_directories(folder_.file("data/controls"));
  std::string file = folder_.file("data/controls/pedals.ini");
  // The file starts with a keyboard setting that has nothing to do with the board, so the end of
  // the test can tell whether saving merges into the file or replaces it.
  vtest::WriteFileBytes(
      file, "controllers\n{\n  keyboard\n  {\n    horn\n    {\n      key=h\n    }\n  }\n}\n");
  QInfo settings(folder_.file("velkor.ini").c_str());
  // This setting names the controls file, inside data/controls, that "calibrate save" writes to.
  settings.SetString("ini.controls", "pedals.ini");
  RScopedValue keepSettings(RCTX->info, &settings);
  QPMD board(&settings, "pmd"); // disabled: no maker's library needed
  RControllerEngine engine;
  RScopedValue keepBoard(TheManager().board, &board);
  RScopedValue keepEngine(TheManager().controllerEngine, &engine);

  // An axis name that isn't known must be refused before calibration starts, hence the check that
  // the flag is still clear.
  vkExecCommand("calibrate pmda4");
  EXPECT_STREQ(console->GetLastLine(), "Unknown calibrate command (pmda4)\n");
  EXPECT_FALSE(board.GetFlags() & QPMD::CALIBRATING);
  vkExecCommand("calibrate pmda2");
  EXPECT_STREQ(console->GetLastLine(), "Calibrating; use 'calibrate save' to store.\n");
  EXPECT_TRUE(board.GetFlags() & QPMD::CALIBRATING);
  // Calibration starts from an inverted range, its minimum above its maximum, so that the first
  // reading can set both ends.
  EXPECT_GT(board.GetMin(2), board.GetMax(2)); // the readings widen it from here
  vkExecCommand("calibrate save");
  EXPECT_STREQ(console->GetLastLine(), "Calibration saved & stopped.\n");
  EXPECT_FALSE(board.GetFlags() & QPMD::CALIBRATING);

  // Read afresh from the disk, so the checks see what was stored and not what the engine holds in
  // memory.
  QInfo saved(file.c_str());
  EXPECT_EQ(saved.GetInt("controllers.pmd.analog2.min", -1), board.GetMin(2));
  EXPECT_EQ(saved.GetInt("controllers.pmd.analog2.max", -1), board.GetMax(2));
  // Axis 0 was never calibrated here, yet its range is in the file: saving writes more than the
  // axis just calibrated.
  EXPECT_EQ(saved.GetInt("controllers.pmd.analog0.max", -1), 4095);
  EXPECT_STREQ(saved.GetStringTemp("controllers.keyboard.horn.key"), "h"); // the controls stay
}

TEST_F(DispatchTest, RemoteLinesRunOnlyFromTheRemoteSafeSet) {
  struct Row {
    std::string line;
    // Whether the line is let through, which is also the result of vkExecRemoteCommand. It doesn't
    // mean that the line was understood: "foo" gives true.
    bool runs;
    std::vector<std::string> calls;
  } rows[] = {
      {"exit", false, {}},         {"exitnow", false, {}},     {"crash", false, {}},
      {"mv show car", false, {}},  {"mp reset", false, {}},    {"pause", true, {"pause(true)"}},
      {"start slaves", false, {}}, {"stop slaves", false, {}}, {"echo x", true, {}},
      {"foo", true, {}}, // not understood, said so
      {"; exit", true, {}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.line);
    RConsole *console = MakeConsole();
    WithManager(console, true);
    vtest::MessageCapture messages;
    EXPECT_EQ(vkExecRemoteCommand(r.line.c_str()), r.runs);
    std::string refused = "** Remote console may not run '" + r.line + "'";
    // The refusal is printed exactly when the line is turned away, so a line that is let through
    // must not bring it up.
    EXPECT_EQ(messages.contains(refused), !r.runs);
    if (!r.runs) {
      EXPECT_EQ(console->GetLastLine(), refused);
    }
    EXPECT_EQ(TheManager().calls, r.calls);
    // No row may post the Escape key: "exit" and "exitnow" are refused, and "; exit" is let
    // through but ignored as a comment.
    EXPECT_EQ(QEventCount(), 0);
    ForgetManager();
    DeleteConsoles();
  }
}

TEST_F(DispatchTest, CrashEndsTheProcess) {
  // In this style the child process starts the test program anew and runs just this test, so it
  // doesn't depend on threads that other tests left in the parent.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(vkExecCommand("crash"), ::testing::ExitedWithCode(1), "");
}

// Where one keyword is the start of another, the longer must be tried
// first, or it could never match.
TEST(CommandTable, NoRowHidesALaterOneOfItsStage) {
  for (int i = 0; i < RCommandCount(); i++) {
    const RCommand &a = RCommandAt(i);
    for (int j = i + 1; j < RCommandCount(); j++) {
      const RCommand &b = RCommandAt(j);
      // A search stays within one stage, so equal or overlapping keywords in different stages
      // can't hide each other.
      if (a.stage != b.stage) continue;
      // Looks up the later row's own keyword. If "reset" stood before "reset car" in the table,
      // the search for "reset car" would end at "reset", and the longer command could never run.
      EXPECT_NE(RCommandFind(b.stage, b.keyword), &a) << a.keyword << " hides " << b.keyword;
    }
  }
}

// Each family's rows are in the remote-safe set or out of it on purpose:
// race control, starting a program here and opening what a line wrote with
// the desktop's program stay local.
TEST(CommandTable, TheRemoteSafeColumnHoldsWhatWasDecided) {
  // The lines carry arguments as a user would type them, so each also tests which row is found.
  // "reset" and "reset car" share a first word but have different answers, so the search must tell
  // them apart.
  const struct {
    RCommandStage stage;
    const char *line;
    bool safe;
  } rows[] = {
      {RCOMMAND_CONSOLE, "penalty 3", false},    {RCOMMAND_TRACK, "flag wrongdir", false},
      {RCOMMAND_TRACK, "reset", false},          {RCOMMAND_TRACK, "race end 3", false},
      {RCOMMAND_TRACK, "view 2", false},         {RCOMMAND_TRACK, "analyse all", false},
      {RCOMMAND_CONSOLE, "shiftup", true},       {RCOMMAND_CONSOLE, "show traffic", true},
      {RCOMMAND_CONSOLE, "image a.tga", true},   {RCOMMAND_CONSOLE, "sunny 1", true},
      {RCOMMAND_TRACK, "camber 1 2", true},      {RCOMMAND_TRACK, "reload car coupe", true},
      {RCOMMAND_TRACK, "reset car", true},       {RCOMMAND_TRACK, "time 0930", true},
      {RCOMMAND_TRACK, "reload shaders", true},  {RCOMMAND_TRACK, "sampleplay a.wav", true},
      {RCOMMAND_TRACK, "distort save", true},    {RCOMMAND_TRACK, "trackmap save", true},
      {RCOMMAND_MANAGER, "start slaves", false}, {RCOMMAND_MANAGER, "stop slaves", false},
      {RCOMMAND_TRACK, "ghost save a", true},    {RCOMMAND_TRACK, "ai save", true},
  };
  for (const auto &r : rows) {
    // The search only finds the row and runs nothing, so commands such as "race end 3" can be
    // listed here without a manager or a track.
    const RCommand *c = RCommandFind(r.stage, r.line);
    ASSERT_NE(c, nullptr) << r.line;
    EXPECT_EQ(c->remoteSafe, r.safe) << r.line;
  }
  // A file written here, then opened with the desktop's program.
  const struct {
    RCommandStage stage;
    const char *line;
  } opened[] = {{RCOMMAND_TRACK, "system export"},
                {RCOMMAND_CONSOLE, "doc scriptfuncs"},
                {RCOMMAND_CONSOLE, "doc scripttypes"}};
  for (const auto &r : opened) {
    const RCommand *c = RCommandFind(r.stage, r.line);
    ASSERT_NE(c, nullptr) << r.line;
    EXPECT_FALSE(c->remoteSafe) << r.line;
  }
}

} // namespace
