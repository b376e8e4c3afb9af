// The console's line output: how texts become display lines, the log file,
// what Printf and Alert print, and the box sliding on the manual clock.
#include "engine/scripting/tests/scriptingtest.h"

#include "engine/testing/rscopedvalue.h"
#include "vendax/core/qinfo.h"

#include <filesystem>
#include <thread>

namespace {

using stest::ScriptingTest;

// A newline splits only when at least two characters follow it. In "a\nb\n" the first has "b\n"
// after it and splits, while the last has nothing after it and stays in the text of its line.
TEST_F(ScriptingTest, AddTextSplitsCutsAndScrolls) {
  const std::string x200(200, 'x'), a100(100, 'a'), b100(100, 'b');
  struct Case {
    const char *what;
    std::vector<std::string> texts;
    std::vector<std::string> last; // the last display lines, top first
  } cases[] = {
      {"a newline with two characters after it ends a line", {"a\nb\n"}, {"a", "b\n"}},
      {"one character after a newline keeps it on the line", {"abc\nd"}, {"abc\nd"}},
      {"two lines", {"first\nsecond"}, {"first", "second"}},
      {"newlines at the start give empty lines", {"\n\nab"}, {"", "", "ab"}},
      {"a long text is one line of its first 79 characters", {x200}, {x200.substr(0, 79)}},
      {"each line of a text is cut",
       {a100 + "\n" + b100},
       {a100.substr(0, 79), b100.substr(0, 79)}},
      {"every text scrolls the lines up", {"1", "2", "3\n"}, {"1", "2", "3\n"}},
      {"an empty text is an empty line", {"full", ""}, {"full", ""}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RConsole *console = MakeConsole(RConsole::PAINTED);
    for (const std::string &t : c.texts) console->AddText(t.c_str());
    int n = int(c.last.size());
    EXPECT_EQ(Tail(*console, n), c.last);
    // The line above the expected ones must still be empty, which shows that the texts made no
    // more lines than listed.
    EXPECT_STREQ(console->GetLine(console->GetLineCount() - n - 1), "");
    DeleteConsoles();
  }
}

// A line printed on another thread (a step on the physics thread) is shown,
// logged and sent by the console's own thread at its next poll, in order;
// past the hand-over's room the rest are counted, not lost silently.
TEST_F(ScriptingTest, LinesFromAnotherThreadWaitForTheConsolesNextPoll) {
  RConsole *console = MakeConsole(RConsole::PAINTED | RConsole::ENABLED);
  // The join comes before any check, so both lines have been handed over by then and the test does
  // not depend on timing.
  std::thread([&] {
    console->Printf("Engine damage trigger!");
    console->Printf("second %d", 2);
  }).join();
  // Printf on the other thread must not touch the display itself; the lines appear with the Poll
  // below.
  EXPECT_STREQ(console->GetLastLine(), "");
  console->Poll();
  EXPECT_EQ(Tail(*console, 2), (std::vector<std::string>{"Engine damage trigger!", "second 2"}));

  std::thread([&] {
    for (int i = 0; i < 40; i++) console->Printf("line %d", i);
  }).join();
  console->Poll();
  EXPECT_EQ(Tail(*console, 2),
            (std::vector<std::string>{"line 31", "(8 lines from the physics thread not shown)\n"}));
}

TEST_F(ScriptingTest, TheLineCountIsCappedAtThirtyAndTheOldestLineGoes) {
  RConsole *console = MakeConsole(RConsole::PAINTED, 50);
  ASSERT_EQ(console->GetLineCount(), 30);
  for (int i = 0; i < 31; i++) console->AddText(std::to_string(i).c_str());
  EXPECT_STREQ(console->GetLine(0), "1");
  EXPECT_STREQ(console->GetLastLine(), "30");
  // No line at all would leave nowhere to print.
  EXPECT_EQ(MakeConsole(RConsole::PAINTED, 0)->GetLineCount(), 1);
  // A negative count is raised to one line just as zero is.
  EXPECT_EQ(MakeConsole(RConsole::PAINTED, -3)->GetLineCount(), 1);
}

// The two flags are tested apart: one console has ENABLED without PAINTED, the other PAINTED
// without ENABLED. Neither keeps what Printf gives it.
TEST_F(ScriptingTest, WhatIsShownNeedsPaintAndPrintfNeedsEnable) {
  vtest::MessageCapture messages;
  RConsole *hidden = MakeConsole(RConsole::ENABLED); // kept off the display
  hidden->Printf("not kept");
  EXPECT_STREQ(hidden->GetLastLine(), "");

  RConsole *off = MakeConsole(RConsole::PAINTED);
  off->Printf("nothing %d", 1);
  EXPECT_STREQ(off->GetLastLine(), "");
  // An alert switches the console on, and is a warning too.
  off->Alert("look %s", "here");
  EXPECT_STREQ(off->GetLastLine(), "look here");
  // The alert leaves the console enabled for good, which is why the Printf after it shows its text
  // while the one before did not.
  EXPECT_TRUE(off->IsEnabled());
  EXPECT_TRUE(messages.contains("look here"));
  off->Printf("now %d", 2);
  EXPECT_STREQ(off->GetLastLine(), "now 2");
}

TEST_F(ScriptingTest, OutputWhileTheInputLineIsOpenIsLost) {
  vtest::TempDir dir(true);
  // The log name given to the console is taken below data/dump, so the folder is made first; a log
  // in a folder that does not exist fails to open, as the log test checks at its end.
  std::filesystem::create_directories("data/dump");
  RConsole *console = MakeConsole(RConsole::PAINTED | RConsole::ENABLED, 10, "", 0, "c.txt");
  console->StartInput(0);
  EXPECT_STREQ(console->GetLastLine(), "> ");
  // Read after StartInput, so that whatever opening the line may have logged does not count as a
  // change.
  std::string logBefore = vtest::ReadFileBytes("data/dump/c.txt");
  console->Printf("lost\n");
  console->Alert("lost too");
  EXPECT_STREQ(console->GetLastLine(), "> ");
  // The line above the prompt is still empty, so the two texts did not scroll the display either.
  EXPECT_STREQ(console->GetLine(console->GetLineCount() - 2), "");
  EXPECT_EQ(vtest::ReadFileBytes("data/dump/c.txt"), logBefore);
}

TEST_F(ScriptingTest, TheLogHoldsEveryTextWithItsTime) {
  vtest::TempDir dir(true);
  std::filesystem::create_directories("data/dump");
  {
    RConsole *console = MakeConsole(RConsole::ENABLED, 10, "", 0, "console.txt");
    console->Printf("hello\n");
    console->Printf("%s", "100%"); // a text is never a format
    // The closing line is written when the console goes, so the file is read only after this.
    DeleteConsoles();
  }
  std::string log = vtest::ReadFileBytes("data/dump/console.txt");
  // rfind with position 0 can match only at the very start, which makes this a test for the log's
  // first words.
  EXPECT_EQ(log.rfind("-- Console log started at ", 0), 0u) << log;
  EXPECT_NE(log.find("] hello\n["), std::string::npos) << log;
  // The second text has no newline, so the closing line follows it directly; the log adds none of
  // its own.
  EXPECT_NE(log.find("] 100%-- Closing log normally at "), std::string::npos) << log;
  // "[hh:mm:ss] " before each text.
  size_t open = log.find("\n[");
  ASSERT_NE(open, std::string::npos);
  // The match begins at the newline, with the bracket one further on and the eight characters of
  // the time from open + 2 to open + 9. The closing bracket is therefore at open + 10.
  EXPECT_EQ(log.substr(open + 10, 2), "] ");

  // Rewritten by default, appended to with console.log_append.
  MakeConsole(RConsole::ENABLED, 10, "", 0, "console.txt");
  // Making and deleting a console that prints nothing is enough to replace the old log.
  DeleteConsoles();
  EXPECT_EQ(vtest::ReadFileBytes("data/dump/console.txt").find("hello"), std::string::npos);
  vtest::WriteFileBytes("velkor.ini", "console\n{\n  log_append=1\n}\n");
  {
    QInfo settings("velkor.ini");
    // Declared after the settings, so it is destroyed before them and can act on RCTX->info while
    // they still exist.
    RScopedValue keepSettings(RCTX->info, &settings);
    MakeConsole(RConsole::ENABLED, 10, "", 0, "console.txt")->Printf("second\n");
    DeleteConsoles();
    std::string both = vtest::ReadFileBytes("data/dump/console.txt");
    // The first and the last closing line are at different places, so there are two: the earlier
    // console's log was kept and this one's added.
    EXPECT_NE(both.find("Closing log normally"), both.rfind("Closing log normally"));
    EXPECT_NE(both.find("] second\n"), std::string::npos);
  }

  vtest::MessageCapture messages;
  MakeConsole(RConsole::ENABLED, 10, "", 0, "no/such/folder.txt");
  EXPECT_TRUE(messages.contains("RConsole: failed to open log file"));
}

// The box moves only when UpdateSlide is called, by the time since the slide began. Advance alone
// changes the clock and nothing else.
TEST_F(ScriptingTest, TheBoxSlidesOutAndInOnTheClock) {
  RConsole *console = MakeConsole(RConsole::PAINTED | RConsole::ENABLED);
  ASSERT_EQ(console->GetY(), 600);
  console->Hide();
  Advance(100);
  console->UpdateSlide();
  EXPECT_EQ(console->GetSlideY(), 650); // half a unit a millisecond
  Advance(221);
  // 321 ms at half a unit is 160 in whole units, so 600 becomes 760. One more millisecond gives
  // 161 and crosses the edge.
  console->UpdateSlide(); // 760: still in sight
  EXPECT_TRUE(console->GetFlags() & RConsole::SLIDING_OUT);
  Advance(1);
  console->UpdateSlide(); // 761: gone
  EXPECT_EQ(console->GetFlags() & (RConsole::HIDDEN | RConsole::SLIDING_OUT),
            uint32_t(RConsole::HIDDEN));
  console->Show();
  Advance(10);
  console->UpdateSlide();
  EXPECT_EQ(console->GetSlideY(), 710); // five units a millisecond from 760
  Advance(30);
  console->UpdateSlide();
  // 40 ms at five units would be 200, from 760 to 560; the slide stops at the resting place of 600
  // instead.
  EXPECT_EQ(console->GetSlideY(), 600);
  EXPECT_EQ(console->GetFlags() & (RConsole::HIDDEN | RConsole::SLIDING_IN), 0u);
}

TEST_F(ScriptingTest, AutoHideHidesAfterTheLastLineAndNewOutputBringsItBack) {
  RConsole *console = MakeConsole(RConsole::PAINTED | RConsole::ENABLED, 10, "", 0, "", 500);
  ASSERT_TRUE(console->GetFlags() & RConsole::AUTO_HIDE);
  console->Printf("one");
  Advance(400);
  console->Printf("two"); // the delay starts again
  Advance(400);
  // 800 ms after "one" but only 400 after "two". With a delay of 500 the box stays; 101 ms later
  // it is 501 and the box goes.
  console->UpdateSlide();
  EXPECT_FALSE(console->GetFlags() & RConsole::HIDDEN);
  Advance(101);
  console->UpdateSlide();
  EXPECT_TRUE(console->GetFlags() & RConsole::SLIDING_OUT);
  console->Printf("three");
  // New output turns a box that is still on its way out around, without its ever having been
  // HIDDEN.
  EXPECT_TRUE(console->GetFlags() & RConsole::SLIDING_IN);
  EXPECT_FALSE(console->GetFlags() & RConsole::HIDDEN);

  // Not while a line is typed.
  Advance(1000);
  console->UpdateSlide();
  console->StartInput(0);
  // Twice the delay, so idle time alone would hide the box; the open input line holds it in place.
  Advance(1000);
  console->UpdateSlide();
  EXPECT_FALSE(console->GetFlags() & RConsole::SLIDING_OUT);
}

} // namespace
