/*
 * Drives the message functions and the log behind them, then checks three places: the hooks, the
 * captured stderr and the files in the current folder. The first logged message of a run writes
 * the start line before its own, so most expected line counts are one higher than the number of
 * messages. That state belongs to the run and not to the folder, so a test that counts on the
 * start line needs a run that hasn't begun. Tests that put a prepared QLOG.txt in place and want
 * no start line in it call qlog_start first.
 */
#include "vendax/core/log.h"
#include "support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <regex>
#include <thread>
#include <unistd.h>

namespace {

// A line end closes a line and doesn't open another, so "a\n\nb\n" gives "a", "" and "b", and an
// empty text gives no lines. A last line without a line end still counts, which lets the tests
// notice a half-written one.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// The name is relative, so this reads from the folder that the test's TempDir(true) has set up.
std::vector<std::string> LogLines(const std::string &name = "QLOG.txt") {
  return Lines(vtest::ReadFileBytes(name));
}

// One line of QLOG.txt: "%a %b %d %H:%M:%S (%-4s): [app/pid] text"
std::string LineRegex(const std::string &level, const std::string &text,
                      const std::string &app = "noqapp") {
  // The level, application name and text go into the pattern unescaped: callers pass patterns and
  // must escape special characters themselves, as with the "?" level. The level includes its
  // padding to four characters, hence "ERR " with a blank. The process number must be this
  // process's own.
  return R"(^[A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2} \()" + level + R"(\): \[)" + app +
         "/" + std::to_string(getpid()) + R"(\] )" + text + "$";
}

// As a macro, a failure is reported at the line of the test that used it. The whole line has to
// match, so stray text before or after it fails.
#define EXPECT_LINE(line, level, text)                                                             \
  EXPECT_TRUE(std::regex_match(line, std::regex(LineRegex(level, text)))) << "line: " << (line)

// Captures can't be nested, so f must not start one itself.
std::string CaptureStderr(const std::function<void()> &f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

} // namespace

// With hooks set, qerr's text arrives with its prefix and a line end added, while the other three
// arrive just as formatted.
TEST(Messages, HooksReceiveTheFinishedTexts) {
  vtest::MessageCapture cap;
  qerr("bad %d", 7);
  qwarn("careful\n");
  qmsg("plain");
  qlogmsg("logged %s", "x");
  ASSERT_EQ(cap.count(), 4u);
  EXPECT_EQ(cap.texts()[0], "** Error: bad 7\n");
  EXPECT_EQ(cap.texts()[1], "careful\n");
  EXPECT_EQ(cap.texts()[2], "plain");
  EXPECT_EQ(cap.texts()[3], "logged x");
}

// Setting a hook returns the one before it. The capture's hook is taken away inside the block, and
// its destructor then puts back what it found, which was null; the last line checks that while
// restoring the hook from before the test.
TEST(Messages, RemovingTheHookRestoresTheOldOne) {
  QOutputFunc before = qwarn_set_output(nullptr);
  {
    vtest::MessageCapture cap;
    EXPECT_NE(qwarn_set_output(nullptr), nullptr);
  }
  EXPECT_EQ(qwarn_set_output(before), nullptr);
}

// The statement runs in a child process, so the exit doesn't end the test program. The last
// argument is matched against the child's stderr.
TEST(Messages, FatalEndsWithFailure) {
  EXPECT_EXIT(qfatal("out of %s", "road"), testing::ExitedWithCode(1), "out of road");
}

TEST(Log, FirstWarningOfARunFollowsTheStartLine) {
  vtest::TempDir dir(true);
  std::string err = CaptureStderr([] { qwarn("careful %d", 3); });
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LINE(lines[0], "INFO", "--- application start ---");
  EXPECT_LINE(lines[1], "WARN", "careful 3");
  // The console gets the text without prefix; the start line, like the
  // warning's log copy, is not echoed.
  EXPECT_EQ(err, "careful 3\n");
}

TEST(Log, ErrorsDebugAndConsoleTexts) {
  vtest::TempDir dir(true);
  // With debugging off, qdbg is silent and qlogmsg reaches the console only. With both flags set
  // further down, both go to the log, which gives the four lines: start, error and these two.
  qdbg_set_flags(qdbg_get_flags() & ~QDBG_ON);
  std::string err = CaptureStderr([] {
    qerr("bad %d", 7);
    qmsg("console only\n");
    qdbg("hidden\n");
    qlogmsg("log only\n");
  });
  EXPECT_NE(err.find("** Error: bad 7\n"), std::string::npos);
  EXPECT_NE(err.find("console only\n"), std::string::npos);
  EXPECT_NE(err.find("log only\n"), std::string::npos);
  EXPECT_EQ(err.find("hidden"), std::string::npos);

  qdbg_set_flags(qdbg_get_flags() | QDBG_ON | QDBG_LOGMSG_TO_LOG);
  CaptureStderr([] {
    qdbg("shown %s", "now");
    qlogmsg("now logged");
  });
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_LINE(lines[0], "INFO", "--- application start ---");
  EXPECT_LINE(lines[1], "ERR ", "bad 7");
  EXPECT_LINE(lines[2], "INFO", "shown now");
  EXPECT_LINE(lines[3], "INFO", "now logged");
  EXPECT_EQ(vtest::ReadFileBytes("QLOG.txt").find("console"), std::string::npos);
}

// With no flags set, the file isn't even created, so the start line is held back as well.
TEST(Log, DebugFlagsKeepErrorsAndWarningsOutOfTheLog) {
  vtest::TempDir dir(true);
  qdbg_set_flags(0);
  CaptureStderr([] {
    qerr("e");
    qwarn("w");
    qlogmsg("l");
  });
  EXPECT_FALSE(std::filesystem::exists("QLOG.txt"));
}

// The pairs show the order in which flags are tested: ERR before WARN before CRIT, and NOTE before
// FATAL. Flags without a level give "?" padded to four characters. FATAL has five characters and
// isn't cut, as four is only the least width.
TEST(Log, LevelIsTheFirstFlagSet) {
  vtest::TempDir dir(true);
  struct Case {
    int flags;
    const char *level;
  } cases[] = {
      {0, R"(\?   )"},
      {QLOG_ERR | QLOG_WARN, "ERR "},
      {QLOG_WARN | QLOG_CRIT, "WARN"},
      {QLOG_CRIT | QLOG_INFO, "CRIT"},
      {QLOG_NOTE | QLOG_FATAL, "NOTE"},
      {QLOG_INFO, "INFO"},
      {QLOG_FATAL, "FATAL"},
      {QLOG_LAST, "INFO"},
      {QLOG_NO_UDP, R"(\?   )"},
  };
  // Writes the start line on its own, so that case i is found at line i + 1.
  qlog_start(QLOG_NO_ECHO);
  for (const Case &c : cases) qlog(c.flags | QLOG_NO_ECHO, "text %d", c.flags);
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++)
    EXPECT_LINE(lines[i + 1], cases[i].level, "text " + std::to_string(cases[i].flags));
}

TEST(Log, StartLineKeepsWhereTheFirstMessageGoes) {
  vtest::TempDir dir(true);
  // The start line takes over QLOG_NO_ECHO from this message; otherwise it would show up in err.
  std::string err = CaptureStderr([] { qlog(QLOG_ERR | QLOG_NO_ECHO | QLOG_BOX, "quiet"); });
  // The message box text goes to the console when there is no box and no echo.
  EXPECT_EQ(err, "quiet\n");
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LINE(lines[0], "INFO", "--- application start ---");
  EXPECT_LINE(lines[1], "ERR ", "quiet");
}

TEST(Log, ApplicationNameAndLongTexts) {
  vtest::TempDir dir(true);
  qlog_set_app_name("pandel");
  EXPECT_STREQ(qlog_get_app_name(), "pandel");
  std::string big(20000, 'x');
  CaptureStderr([&] { qwarn("%s", big.c_str()); });
  // Null brings back the default name.
  qlog_set_app_name(nullptr);
  EXPECT_STREQ(qlog_get_app_name(), "noqapp");
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  // Cut to the 10240-byte buffer, and still one line.
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(LineRegex("WARN", "x{10238}", "pandel"))));
}

// The size is checked before a line is added, and only a file larger than 10000000 bytes is moved
// away. At exactly that size the new line still goes into the old file, which then grows past the
// limit.
TEST(Log, RotatesPastTenMillionBytes) {
  struct Case {
    size_t size;
    bool rotates;
  } cases[] = {{10000000, false}, {10000001, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.size);
    vtest::TempDir dir(true);
    // The start line is written before the prepared file replaces the log; otherwise it would come
    // with the message below and spoil the sizes and line counts.
    qlog_start(QLOG_NO_ECHO);
    vtest::WriteFileBytes("QLOG.txt", std::string(c.size - 1, 'o') + "\n");
    qlog(QLOG_WARN | QLOG_NO_ECHO, "after");
    if (c.rotates) {
      EXPECT_EQ(std::filesystem::file_size("QLOG_OLD.txt"), c.size);
      auto lines = LogLines();
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_LINE(lines[0], "WARN", "after");
    } else {
      EXPECT_FALSE(std::filesystem::exists("QLOG_OLD.txt"));
      EXPECT_GT(std::filesystem::file_size("QLOG.txt"), c.size);
    }
  }
}

// The file has 10000001 bytes, one over the limit. Rotation has to come before the start line, so
// that the old file stays unchanged and the new one begins with that line.
TEST(Log, FirstMessageRotatesAFullLog) {
  vtest::TempDir dir(true);
  std::string full(10000000, 'o');
  full += "\n";
  vtest::WriteFileBytes("QLOG.txt", full);
  CaptureStderr([] { qwarn("one message"); });
  EXPECT_EQ(vtest::ReadFileBytes("QLOG_OLD.txt"), full);
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_LINE(lines[0], "INFO", "--- application start ---");
  EXPECT_LINE(lines[1], "WARN", "one message");
}

// Rotating overwrites an earlier QLOG_OLD.txt, so one old log is kept, and it leaves an empty
// QLOG.txt behind.
TEST(Log, RotateReplacesTheOldLog) {
  vtest::TempDir dir(true);
  vtest::WriteFileBytes("QLOG_OLD.txt", "older\n");
  vtest::WriteFileBytes("QLOG.txt", "current\n");
  qlog_rotate();
  EXPECT_EQ(vtest::ReadFileBytes("QLOG_OLD.txt"), "current\n");
  EXPECT_TRUE(std::filesystem::exists("QLOG.txt"));
  EXPECT_EQ(std::filesystem::file_size("QLOG.txt"), 0u);
}

TEST(Log, UnwritableLogCostsOnlyThatLine) {
  vtest::TempDir dir(true);
  // A folder of that name makes opening the log file fail.
  std::filesystem::create_directory("QLOG.txt");
  std::string err = CaptureStderr([] { qwarn("lost"); });
  EXPECT_NE(err.find("** [noqapp/" + std::to_string(getpid()) + "] Can't open log file (QLOG)\n"),
            std::string::npos)
      << err;
  std::filesystem::remove("QLOG.txt");
  CaptureStderr([] { qwarn("kept"); });
  auto lines = LogLines();
  // Only one line: the run counted as started with the lost message, so its start line isn't made
  // up for later.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LINE(lines[0], "WARN", "kept");
}

namespace {
// Kept outside the test because the box hook is a plain function pointer, which can't carry a
// capture.
std::vector<std::pair<std::string, std::string>> boxes;
void RecordBox(const char *text, const char *caption) { boxes.emplace_back(text, caption); }
} // namespace

// The caption follows the level, and the text arrives with a line end added. qfatal_output only
// reports and returns, unlike qfatal, so the calls after it still run. A warning without QLOG_BOX
// opens no box.
TEST(Log, MessageBoxCaptions) {
  vtest::TempDir dir(true);
  EXPECT_EQ(qlog_set_message_box(RecordBox), nullptr);
  CaptureStderr([] {
    qfatal_output("going down");
    qlog(QLOG_ERR | QLOG_BOX, "just an error");
    qwarn("no box");
  });
  EXPECT_EQ(qlog_set_message_box(nullptr), RecordBox);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0], std::make_pair(std::string("going down\n"),
                                     std::string("Fatal error - the program will exit")));
  EXPECT_EQ(boxes[1], std::make_pair(std::string("just an error\n"), std::string("Error")));
  EXPECT_LINE(LogLines()[1], "FATAL", "going down");
}

// Opening the collection creates an empty file. Information and console texts leave it empty; the
// first warning or error writes a start line and then itself. Levels aren't padded here, so it is
// "(ERR)" and not "(ERR )".
TEST(Log, LastMessagesCollectErrorsAndWarnings) {
  vtest::TempDir dir(true);
  ASSERT_TRUE(qlog_last_open("QLOG_LAST.txt"));
  qdbg_set_flags(qdbg_get_flags() | QDBG_ON);
  CaptureStderr([] {
    qdbg("information");
    qmsg("console");
  });
  EXPECT_FALSE(qlog_last_written());
  EXPECT_EQ(vtest::ReadFileBytes("QLOG_LAST.txt"), "");

  CaptureStderr([] {
    qwarn("first warning");
    qerr("an error");
  });
  EXPECT_TRUE(qlog_last_written());
  auto last = LogLines("QLOG_LAST.txt");
  ASSERT_EQ(last.size(), 3u);
  std::string when = R"([A-Z][a-z]{2} [A-Z][a-z]{2} \d{2} \d{2}:\d{2}:\d{2})";
  EXPECT_TRUE(
      std::regex_match(last[0], std::regex(when + R"( \(INFO\): --- application start ---)")))
      << last[0];
  EXPECT_TRUE(std::regex_match(last[1], std::regex(when + R"( \(WARN\): first warning)")))
      << last[1];
  EXPECT_TRUE(std::regex_match(last[2], std::regex(when + R"( \(ERR\): an error)"))) << last[2];
  // The collection's start line is also in the log, after the line that
  // opened the collection.
  auto lines = LogLines();
  // In order: start, information, first warning, the collection's start line, an error.
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_LINE(lines[2], "WARN", "first warning");
  EXPECT_LINE(lines[3], "INFO", "--- application start ---");

  qlog_last_close();
  CaptureStderr([] { qwarn("after closing"); });
  EXPECT_EQ(LogLines("QLOG_LAST.txt").size(), 3u);
}

// By default qmsg leaves the log alone. Once qmsg_set_starts_run is on, the first qmsg writes the
// start line and the second adds nothing; the texts themselves stay out of the log.
TEST(Log, ConsoleProgramsStartTheRunWithTheirFirstMessage) {
  vtest::TempDir dir(true);
  CaptureStderr([] { qmsg("pandel style\n"); });
  EXPECT_FALSE(std::filesystem::exists("QLOG.txt"));
  qmsg_set_starts_run(true);
  CaptureStderr([] {
    qmsg("sendrik style\n");
    qmsg("again\n");
  });
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_LINE(lines[0], "INFO", "--- application start ---");
}

// Without a log the result is null. Otherwise the stream stands at the beginning of the last start
// line, including what precedes the marker on that line, and the caller closes it.
TEST(Log, OpenLastRunFindsTheLastStartLine) {
  vtest::TempDir dir(true);
  EXPECT_EQ(QLogOpenLastRun(), nullptr);
  vtest::WriteFileBytes("QLOG.txt",
                        "a --- application start ---\nx\nb --- application start ---\ny\n");
  FILE *f = QLogOpenLastRun();
  ASSERT_NE(f, nullptr);
  char buf[100];
  ASSERT_NE(fgets(buf, sizeof buf, f), nullptr);
  EXPECT_STREQ(buf, "b --- application start ---\n");
  fclose(f);
}

TEST(Log, ThreadsShareOneLogAndRotateOnce) {
  constexpr int THREADS = 8, EACH = 100;
  // A few rounds: the threads must meet at the rotation to show a fault.
  for (int round = 0; round < 4; round++) {
    SCOPED_TRACE(round);
    vtest::TempDir dir(true);
    // Once is enough: the run stays started when the next round changes folder, and a second start
    // line would break the count of 800.
    if (round == 0) qlog_start(QLOG_NO_ECHO);
    // Exactly 10000000 bytes, which is not yet over the limit. The first line still goes into this
    // file, and a later one finds it too large and rotates it.
    vtest::WriteFileBytes("QLOG.txt", std::string(9999999, 'o') + "\n");
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++)
      threads.emplace_back([t] {
        for (int i = 0; i < EACH; i++) qlog(QLOG_WARN | QLOG_NO_ECHO, "thread %d line %d", t, i);
      });
    for (auto &th : threads) th.join();

    std::string old = vtest::ReadFileBytes("QLOG_OLD.txt");
    ASSERT_GE(old.size(), 10000001u);
    // Skips the filler and leaves the lines added before the rotation. A second rotation would
    // have replaced this file and lost them, which the total of 8 * 100 = 800 would show.
    auto lines = Lines(old.substr(10000000));
    auto fresh = LogLines();
    lines.insert(lines.end(), fresh.begin(), fresh.end());
    // Nothing lost, nothing torn.
    ASSERT_EQ(lines.size(), size_t(THREADS * EACH));
    std::set<std::string> seen;
    // The inner parentheses are the pattern's only group, so m[1] is the "thread T line I" part.
    // Each of these is written once, so 800 different ones mean that no line came twice in place
    // of another.
    std::regex warn(LineRegex("WARN", R"((thread \d line \d+))"));
    for (const std::string &line : lines) {
      std::smatch m;
      ASSERT_TRUE(std::regex_match(line, m, warn)) << line;
      seen.insert(m[1]);
    }
    EXPECT_EQ(seen.size(), size_t(THREADS * EACH));
  }
}

// Here qlog_start is left out, so eight threads race to begin the run. One start line must be
// written, ahead of all eight messages, which makes nine lines.
TEST(Log, ThreadsAgreeOnTheStartLine) {
  vtest::TempDir dir(true);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; t++) threads.emplace_back([] { qlog(QLOG_WARN | QLOG_NO_ECHO, "first"); });
  for (auto &th : threads) th.join();
  auto lines = LogLines();
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_LINE(lines[0], "INFO", "--- application start ---");
  for (size_t i = 1; i < lines.size(); i++) EXPECT_LINE(lines[i], "WARN", "first");
}
