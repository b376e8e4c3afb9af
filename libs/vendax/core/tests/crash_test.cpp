/*
 * Checks what a dying process leaves behind, and the trace and assertion output. The crashes run
 * inside EXPECT_EXIT, that is in a child process; the child installs the handler, fails and writes
 * QLOG.txt, and the parent then checks the exit code and reads the log from the test's own folder.
 * The handler's installed state and the trace file, flags and level belong to the whole process,
 * so tests that set them in the parent affect those that follow.
 */
#include "vendax/core/elfsymbols.h"
#include "vendax/core/qassert.h"
#include "vendax/core/qcrash.h"
#include "vendax/core/qthread.h"
#include "vendax/core/qtrace.h"
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <regex>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Real faults: the sanitizers would otherwise report them before the signal.
// Volatile all through, or an optimising build drops the faulting access.
__attribute__((noinline, no_sanitize("address", "undefined"))) void NullWrite() {
  volatile int *volatile p = nullptr;
  *p = 1;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int DivideByZero() {
  volatile int zero = 0;
  volatile int quotient = 10 / zero;
  return quotient;
}

// Volatile, so the compiler can't work out whether the recursion ends. With over 4096 bytes a
// frame, the stack runs out long before 1 << 30 calls.
volatile int recurseLimit = 1 << 30;
__attribute__((noinline, no_sanitize("address", "undefined"))) int Recurse(int depth) {
  volatile char pad[4096];
  pad[0] = char(depth);
  if (depth >= recurseLimit) return pad[0];
  // Adding pad[0] after the call keeps the frame in use; a plain tail call could be turned into a
  // loop that never overflows.
  return Recurse(depth + 1) + pad[0];
}

void Abort() { abort(); }
void IllegalInstruction() { __builtin_trap(); }
// Sent with raise, so the handler is tested for this signal without needing a real bus fault.
void BusError() { raise(SIGBUS); }

int CountOf(const std::string &text, const std::string &part) {
  int n = 0;
  // The search goes on one character after each match, so overlapping matches count too.
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
  return n;
}

// The report holds at least one call-stack line.
const std::regex FRAME(R"((\n|\] )#0 +\S)");

} // namespace

TEST(CrashReport, FatalLogsTheCallStackAndEndsWithOne) {
  vtest::TempDir dir(true);
  // qfatal ends with 1 of its own accord; no signal is involved and no crash handler is installed
  // here.
  EXPECT_EXIT(qfatal("no %s left", "fuel"), testing::ExitedWithCode(1), "no fuel left");
  std::string log = vtest::ReadFileBytes("QLOG.txt");
  EXPECT_NE(log.find("(FATAL): [noqapp/"), std::string::npos) << log;
  EXPECT_NE(log.find("] no fuel left\n"), std::string::npos) << log;
  EXPECT_EQ(CountOf(log, "(FATAL)"), 2) << log; // the text, then the call stack
  EXPECT_TRUE(std::regex_search(log, FRAME)) << log;
}

// The exit code tells the signals apart: a segmentation fault, signal 11, gives 128 + 11 = 139,
// and an abort, signal 6, gives 134.
TEST(CrashReport, SignalsAreReportedAndEndWith128PlusTheSignal) {
  struct Case {
    const char *name;
    void (*crash)();
    int sig;
  } cases[] = {
      {"null write", NullWrite, SIGSEGV}, {"division by zero", [] { DivideByZero(); }, SIGFPE},
      {"abort", Abort, SIGABRT},          {"illegal instruction", IllegalInstruction, SIGILL},
      {"bus error", BusError, SIGBUS},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so a log can't pass on the strength of the crash before it.
    vtest::TempDir dir(true);
    EXPECT_EXIT(
        {
          QInstallCrashHandler();
          c.crash();
        },
        testing::ExitedWithCode(128 + c.sig), "Signal " + std::to_string(c.sig) + " ");
    std::string log = vtest::ReadFileBytes("QLOG.txt");
    EXPECT_NE(log.find("(FATAL): [noqapp/"), std::string::npos) << log;
    EXPECT_NE(log.find("(this dialog text is stored in QLOG.txt)"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, FRAME)) << log;
  }
}

TEST(CrashReport, NullDereferenceNamesSignalAndAddress) {
  vtest::TempDir dir(true);
  EXPECT_EXIT(
      {
        QInstallCrashHandler();
        NullWrite();
      },
      testing::ExitedWithCode(128 + SIGSEGV), "");
  std::string log = vtest::ReadFileBytes("QLOG.txt");
  // Code 1 of SIGSEGV means that nothing is mapped at the address. The stack must follow after one
  // blank line, with no handler frames before it.
  EXPECT_NE(log.find("Signal 11 (SIGSEGV), code 1, Address 0x0000000000000000\n"
                     "(this dialog text is stored in QLOG.txt)\n\n#0 "),
            std::string::npos)
      << log;
  // The stack starts at the faulting function, named, then its caller.
  EXPECT_TRUE(std::regex_search(
      log,
      std::regex(
          R"(\n#0 +\S+\((\(anonymous namespace\)::)?NullWrite\(\)\+0x[0-9a-f]+\) \[0x[0-9a-f]+\]\n)"
          R"(#1 +\S+\(CrashReport_NullDereferenceNamesSignalAndAddress_Test::TestBody\(\)\+0x)")))
      << log;
}

// After an overflow there is no room left on the stack for the handler's own frame, so it can run
// only on a separate stack set up beforehand.
TEST(CrashReport, StackOverflowIsReportedFromTheAlternateStack) {
  vtest::TempDir dir(true);
  EXPECT_EXIT(
      {
        QInstallCrashHandler();
        Recurse(0);
      },
      testing::ExitedWithCode(128 + SIGSEGV), "Signal 11 \\(SIGSEGV\\)");
  EXPECT_TRUE(std::regex_search(vtest::ReadFileBytes("QLOG.txt"), FRAME));
}

// An alternate signal stack belongs to a single thread, so the one of the main thread is no help
// here: a QThread needs its own. The main thread only waits, and the process ends from the
// handler.
TEST(CrashReport, StackOverflowInAThreadIsReportedToo) {
  vtest::TempDir dir(true);
  EXPECT_EXIT(
      {
        QInstallCrashHandler();
        QThread t([](void *) { Recurse(0); }, nullptr, "Physics");
        t.Create();
        for (;;) pause();
      },
      testing::ExitedWithCode(128 + SIGSEGV), "Signal 11 \\(SIGSEGV\\)");
  std::string log = vtest::ReadFileBytes("QLOG.txt");
  EXPECT_NE(log.find("(FATAL): [noqapp/"), std::string::npos) << log;
  // The frames of the overflowing thread, not of the main one.
  EXPECT_TRUE(std::regex_search(
      log, std::regex(
               R"(\n#0 +\S+\((\(anonymous namespace\)::)?Recurse\(int\)( \[clone [^\]]+\])?\+0x)")))
      << log;
}

namespace {
// Inside the handler only what is safe in a signal: files by descriptor.
void Append(const char *name, const char *text) {
  // Opened for appending, so a second run shows up as "yesyes" instead of overwriting the first.
  const int fd = open(name, O_WRONLY | O_APPEND | O_CREAT, 0644);
  if (fd < 0) return;
  // A failed write can't be reported from inside the handler; the empty branch only uses up the
  // result.
  if (write(fd, text, strlen(text)) < 0) {}
  close(fd);
}
void WriteMarker() { Append("crash_procs_ran", "yes"); }
void RecordBox(const char *, const char *caption) {
  Append("box", caption);
  Append("box", "\n");
}
} // namespace

// The handler is installed twice on purpose: the marker, the box and the report must still appear
// once each.
TEST(CrashReport, CrashProceduresAndMessageBoxRunOnce) {
  vtest::TempDir dir(true);
  EXPECT_EXIT(
      {
        QSetCrashProcs(WriteMarker);
        qlog_set_message_box(RecordBox);
        QInstallCrashHandler();
        QInstallCrashHandler();
        NullWrite();
      },
      testing::ExitedWithCode(128 + SIGSEGV), "");
  EXPECT_EQ(vtest::ReadFileBytes("crash_procs_ran"), "yes");
  EXPECT_EQ(vtest::ReadFileBytes("box"), "Fatal error - the program will exit\n");
  EXPECT_EQ(CountOf(vtest::ReadFileBytes("QLOG.txt"), "Signal 11 (SIGSEGV)"), 1);
}

namespace {
// Global because the allocation hook is a lambda without captures and has no other way to see it.
std::atomic<bool> heapClosed{false};
} // namespace

// A crash where the heap can't be used (its lock held by the failed thread,
// say) still writes its whole report: from the signal on, nothing takes a
// block from the heap or it ends the process at once.
TEST(CrashReport, ACrashWhereTheHeapCanNotBeUsedIsStillReported) {
  // Watching the heap needs a sanitizer's hooks; without them the test could not notice an
  // allocation.
  if (!vtest::CanWatchAllocations()) GTEST_SKIP() << "no sanitizer to watch the heap";
  vtest::TempDir dir(true);
  // Three endings are told apart: 98 when the watch could not be set, 99 when something allocated
  // after the heap was closed, and 128 plus the signal when the report was finished without it.
  EXPECT_EXIT(
      {
        QInstallCrashHandler();
        // The exit system call itself: _exit would take the heap under a sanitizer.
        if (!vtest::WatchAllocations([](const volatile void *, size_t) {
              // Allocations made while the handler is being installed are allowed, since the flag
              // is raised only just before the crash.
              if (heapClosed) syscall(SYS_exit_group, 99);
            }))
          _exit(98);
        heapClosed = true;
        NullWrite();
      },
      testing::ExitedWithCode(128 + SIGSEGV), "Signal 11 \\(SIGSEGV\\)");
  std::string log = vtest::ReadFileBytes("QLOG.txt");
  EXPECT_NE(log.find("(FATAL): [noqapp/"), std::string::npos) << log;
  // Named and demangled from the tables loaded beforehand.
  EXPECT_TRUE(std::regex_search(
      log,
      std::regex(
          R"(\n#0 +\S+\((\(anonymous namespace\)::)?NullWrite\(\)\+0x[0-9a-f]+\) \[0x[0-9a-f]+\]\n)"
          R"(#1 +\S+\(CrashReport_ACrashWhereTheHeapCanNotBeUsedIsStillReported_Test::TestBody\(\)\+0x)")))
      << log;
}

TEST(CrashReport, InstallingTwiceInstallsOnce) {
  // Holds only as long as the tests run before this one install the handler in a child and not in
  // this process.
  EXPECT_FALSE(QCrashHandlerInstalled());
  QInstallCrashHandler();
  EXPECT_TRUE(QCrashHandlerInstalled());
  struct sigaction first = {};
  sigaction(SIGSEGV, nullptr, &first);
  // SA_ONSTACK lets the overflow reports run on the alternate stack, and SA_SIGINFO delivers the
  // address and code that they print.
  EXPECT_TRUE(first.sa_flags & SA_ONSTACK);
  EXPECT_TRUE(first.sa_flags & SA_SIGINFO);
  // A second call does not install again over whatever is there now.
  struct sigaction none = {};
  // The default action stands in for a handler that someone else set later; a repeated install
  // must not take the signal back.
  none.sa_handler = SIG_DFL;
  sigaction(SIGSEGV, &none, nullptr);
  QInstallCrashHandler();
  struct sigaction now = {};
  sigaction(SIGSEGV, nullptr, &now);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
  // Puts the real handler back, as the installed state still says that it is there.
  sigaction(SIGSEGV, &first, nullptr);
}

// A requested crash is logged as an error, not as fatal, and ends with 1 instead of a signal's
// code, but it still carries a call stack.
TEST(CrashReport, QcrashReportsItsTextAndEnds) {
  vtest::TempDir dir(true);
  EXPECT_EXIT(qcrash("by request"), testing::ExitedWithCode(1), "\\*\\* Error: Crash: by request");
  std::string log = vtest::ReadFileBytes("QLOG.txt");
  EXPECT_NE(log.find("(ERR ): [noqapp/"), std::string::npos);
  EXPECT_TRUE(std::regex_search(log, FRAME)) << log;
}

TEST(CrashReport, StackTraceOfTheCallingThread) {
  // QStackTrace adds to the text already in the buffer, so "head" must still come first.
  char buf[64 * 1024] = "head\n";
  int frames = QStackTrace(buf, sizeof buf);
  EXPECT_GT(frames, 2);
  // Starts at the caller, by name.
  EXPECT_TRUE(std::regex_search(
      buf,
      std::regex(
          R"(^head\n#0 +\S+\(CrashReport_StackTraceOfTheCallingThread_Test::TestBody\(\)\+0x)")))
      << buf;
  // Bounded by the buffer, still terminated.
  char small[40] = "";
  // The trace is longer than the buffer: 39 characters are filled and the last byte stays for the
  // terminator.
  QStackTrace(small, sizeof small);
  EXPECT_EQ(strlen(small), sizeof small - 1);
}

TEST(CrashReport, FunctionNamesFromTheSymbolTables) {
  char name[256];
  // Starts at 99, so the 0 checked below must have been written by the call.
  size_t offset = 99;
  ASSERT_TRUE(QFindFunction(reinterpret_cast<const void *>(&QInstallCrashHandler), name,
                            sizeof name, &offset));
  EXPECT_STREQ(name, "_Z20QInstallCrashHandlerv");
  EXPECT_EQ(offset, 0u);
  ASSERT_TRUE(
      QFindFunction(reinterpret_cast<const char *>(&CountOf) + 3, name, sizeof name, &offset));
  // CountOf sits in an unnamed namespace and is not exported, so finding it takes more than the
  // table of exported names. The name comes back mangled, hence the search for a part of it.
  EXPECT_NE(std::string(name).find("CountOf"), std::string::npos) << name;
  EXPECT_EQ(offset, 3u);
  // A shared library's own table (the C library's exported functions). Not
  // strlen: an optimised build takes the address of the CPU-specific copy the
  // C library chose, which has no exported name.
  ASSERT_TRUE(QFindFunction(reinterpret_cast<const void *>(&qsort), name, sizeof name, &offset));
  EXPECT_NE(std::string(name).find("qsort"), std::string::npos) << name;
  // An address on the stack lies in no function, so the lookup must fail instead of naming the
  // nearest one.
  int local = 0;
  EXPECT_FALSE(QFindFunction(&local, name, sizeof name, &offset));
}

// Flags alone switch nothing on: without an open file even a query for no flags says false, and
// the trace calls do nothing.
TEST(Trace, NothingWithoutATraceFile) {
  EXPECT_EQ(qtrace_get_file(), nullptr);
  qtrace_set_flags(QTRACE_WARN | QTRACE_ERR | QTRACE_MSG);
  EXPECT_FALSE(qtrace_enabled(0));
  qtrace("text");
  qtrace_enter("QObject", "Method", reinterpret_cast<const void *>(1));
  qtrace_leave("QObject", "Method", reinterpret_cast<const void *>(1));
  EXPECT_FALSE(qtrace_open(nullptr));
}

TEST(Trace, LinesNestingAndCopies) {
  vtest::TempDir dir(true);
  ASSERT_TRUE(qtrace_open("trace.txt"));
  EXPECT_NE(qtrace_get_file(), nullptr);
  qtrace_set_flags(QTRACE_PID | QTRACE_WARN);
  EXPECT_TRUE(qtrace_enabled(0));
  EXPECT_TRUE(qtrace_enabled(QTRACE_WARN));
  // All the flags asked for must be set; one out of two is not enough.
  EXPECT_FALSE(qtrace_enabled(QTRACE_WARN | QTRACE_ERR));

  const void *obj = reinterpret_cast<const void *>(0x1234);
  // The object value 1 leaves the "this" part out of the line, while the 0x1234 of the nested call
  // is printed with 16 digits.
  qtrace_enter("QTrack", "Load", reinterpret_cast<const void *>(1));
  qtrace_enter("QCar", "Step", obj);
  // Extra newlines at the end of a text collapse into one.
  qtrace("nested %d\n\n", 2);
  // A message is written when its level is at most the one set: 3 passes, 4 does not.
  qtrace_set_level(3);
  EXPECT_EQ(qtrace_get_level(), 3);
  qtrace_level(3, "level three");
  qtrace_level(4, "level four");
  qtrace_leave("QCar", "Step", obj);
  qtrace_leave("QTrack", "Load", reinterpret_cast<const void *>(1));
  {
    vtest::MessageCapture cap; // a hook keeps the trace copy away
    qwarn("hooked");
  }
  testing::internal::CaptureStderr();
  qwarn("copied");
  qerr("not copied");
  qtrace_add_flags(QTRACE_ERR);
  // Without QTRACE_PID the last line has no process number, and with both methods left it has no
  // indent either.
  qtrace_clear_flags(QTRACE_PID | QTRACE_WARN);
  qerr("error copied");
  testing::internal::GetCapturedStderr();
  // Opening null closes the current file and returns false, so everything is on disk before it is
  // read.
  ASSERT_FALSE(qtrace_open(nullptr));

  char pid[16];
  snprintf(pid, sizeof pid, "%6d ", int(getpid()));
  std::string p = pid;
  EXPECT_EQ(vtest::ReadFileBytes("trace.txt"),
            p + ">QTrack::Load\n" + p + "| >QCar::Step (this=0x0000000000001234)\n" + p +
                "| | nested 2\n" + p + "| | level three\n" + p +
                "| <QCar::Step (this=0x0000000000001234)\n" + p + "<QTrack::Load\n" + p +
                "copied\n" + "** Error: error copied\n");
}

TEST(Trace, DateAndTimePrefixesAndIndentLimit) {
  vtest::TempDir dir(true);
  ASSERT_TRUE(qtrace_open("trace.txt"));
  qtrace_set_flags(QTRACE_DATE | QTRACE_TIME);
  // Fourteen levels deep, yet the line expected below has only twelve bars: the indent stops
  // growing there.
  for (int i = 0; i < 14; i++) qtrace_enter("C", "M", reinterpret_cast<const void *>(1));
  qtrace("deep");
  qtrace_open(nullptr);
  std::string last = vtest::ReadFileBytes("trace.txt");
  // Takes the last line: the search starts before the final newline and so finds the one that ends
  // the line before it.
  last = last.substr(last.rfind('\n', last.size() - 2) + 1);
  std::string indent;
  for (int i = 0; i < 12; i++) indent += "\\| ";
  EXPECT_TRUE(std::regex_match(
      last, std::regex(R"(\d{2}-\d{2}-\d{2} \d{2}:\d{2}:\d{2} )" + indent + "deep\n")))
      << last;
  EXPECT_FALSE(qtrace_open("no/such/folder/trace.txt"));
}

TEST(Assert, ReportsTheSourceLine) {
  vtest::MessageCapture cap;
  // The text of this line is compared literally below, its trailing comment included, so an edit
  // here must be repeated in both expected strings.
  int line = __LINE__; // the line shown
  QAssertFailed(__FILE__, line);
  ASSERT_EQ(cap.count(), 2u);
  EXPECT_EQ(cap.texts()[0], "** Error: Assertion failed in '" + std::string(__FILE__) + "', line " +
                                std::to_string(line) + "\n");
  EXPECT_EQ(cap.texts()[1], "> " + std::string("  int line = __LINE__; // the line shown\n"));

  // Found under the source tree's folders: the folder's letter.
  cap.clear();
  QShowSourceLine("core/tests/crash_test.cpp", line);
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "Q>   int line = __LINE__; // the line shown\n");

  cap.clear();
  // A failed assertion reports and returns, so the test goes on; one that holds adds no message.
  QASSERT(line == 0);
  EXPECT_EQ(cap.count(), 2u);
  QASSERT(line != 0);
  EXPECT_EQ(cap.count(), 2u);
}

TEST(Assert, MissingFileOrLineShowsOnlyTheError) {
  vtest::MessageCapture cap;
  QAssertFailed("nowhere/missing.cpp", 3);
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "** Error: Assertion failed in 'nowhere/missing.cpp', line 3\n");
  // A line number past the end of the file adds nothing, just like a file that can't be found.
  QShowSourceLine(__FILE__, 100000);
  EXPECT_EQ(cap.count(), 1u);
}
