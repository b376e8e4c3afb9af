/*
 * Checks finding, closing and starting processes against real children. A helper runs copies of
 * sleep under a unique name, so that matching by name can't hit an unrelated process, and it kills
 * and reaps what is left. Starting programs and opening documents are checked by the files and
 * folders that appear, with names full of shell characters to show that no shell reads them.
 * Effects in other processes take time, so the tests poll for them with generous limits. PATH and
 * the opener hook belong to the whole process and are restored by the tests that change them.
 */
#include "vendax/core/osprocess.h"
#include "vendax/core/osfiles.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock isn't moved by changes to the system time, so the time limits below stay valid.
long msSince(Clock::time_point t) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// A copy of sleep under a name no other process has, and the children
// started from it; every child is killed and reaped at the end.
class Helper {
public:
  Helper() {
    name_ = "vsleep_" + std::to_string(getpid()) + "_" +
            std::to_string(Clock::now().time_since_epoch().count() % 1000000);
    path_ = tmp_.file(name_);
    EXPECT_TRUE(QCopyFile("/bin/sleep", path_.c_str()));
    // The directory and the copy must be open to other users, or the child started under another
    // uid couldn't run the program.
    std::filesystem::permissions(tmp_.path(), std::filesystem::perms(0755));
    std::filesystem::permissions(path_, std::filesystem::perms(0755));
  }
  ~Helper() {
    // Ended() has taken out the children it reaped, so a process number that the system may have
    // given out again isn't signalled here.
    for (pid_t pid : children_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
  // Starts one; ignoreTerm leaves SIGTERM ignored across exec, uid runs it
  // as another user.
  pid_t Start(bool ignoreTerm = false, int uid = -1) {
    pid_t pid = fork();
    if (pid == 0) {
      // An ignored signal stays ignored across exec, whereas a handler would be reset. SIG_DFL
      // undoes an ignore that the test program itself may have inherited.
      signal(SIGTERM, ignoreTerm ? SIG_IGN : SIG_DFL);
      // The group has to change first: once setuid has given up root, setgid would be refused.
      if (uid >= 0 && (setgid(uid) != 0 || setuid(uid) != 0)) _exit(126);
      // The child sleeps for 30 s at the longest, which bounds its life even if it isn't killed.
      execl(path_.c_str(), name_.c_str(), "30", (char *)nullptr);
      // Reached only if exec failed. _exit skips the exit handlers and buffers that the child
      // copied from the test program.
      _exit(127);
    }
    children_.push_back(pid);
    // Running once /proc shows the copy as its executable (on a busy
    // machine that can take a while).
    for (int i = 0; i < 6000 && !RunsHelper(pid); i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return pid;
  }
  bool RunsHelper(pid_t pid) {
    std::error_code ec;
    // With the error code given, a process that has gone makes this return false instead of
    // throwing.
    auto exe = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec);
    return !ec && exe.filename() == name_;
  }
  // Ended (reaped here) within ms?
  bool Ended(pid_t pid, int ms) {
    for (auto t = Clock::now(); msSince(t) <= ms;) {
      // WNOHANG makes waitpid return 0 at once while the child is still running. Reaping is part
      // of the check: an ended child stays in the process table until its parent waits for it.
      if (waitpid(pid, nullptr, WNOHANG) == pid) {
        std::erase(children_, pid);
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  const char *name() const { return name_.c_str(); }

private:
  vtest::TempDir tmp_;
  std::string name_, path_;
  std::vector<pid_t> children_;
};

TEST(OsProcess, FindCountAndClose) {
  Helper h;
  EXPECT_EQ(QCountProcesses(h.name()), 0);
  EXPECT_FALSE(QIsProcessRunning(h.name()));
  EXPECT_FALSE(QCloseProcess(h.name()));

  pid_t a = h.Start(), b = h.Start();
  EXPECT_EQ(QCountProcesses(h.name()), 2);
  EXPECT_TRUE(QIsProcessRunning(h.name()));
  std::string upper = h.name();
  for (char &c : upper) c = char(toupper((unsigned char)c));
  EXPECT_EQ(QCountProcesses(upper.c_str()), 2) << "names match ignoring case";
  EXPECT_EQ(QCountProcesses((std::string(h.name()) + "x").c_str()), 0);
  EXPECT_EQ(QCountProcesses(""), 0);
  EXPECT_EQ(QCountProcesses(nullptr), 0);

  QProcessList list;
  int pid = -1;
  int handle = list.Find(h.name(), &pid);
  EXPECT_GE(handle, 0);
  // Both children match the name and either may be found first, so the later steps go by the pid
  // returned.
  EXPECT_TRUE(pid == a || pid == b) << pid;
  // Find() hands over an open handle, which the caller has to close.
  QProcessList::CloseHandle(handle);

  // A process that obeys SIGTERM ends without the 5 s wait.
  auto t = Clock::now();
  // Closes one of the two processes: the count then drops from 2 to 1, and the one that ended must
  // be the one Find() gave.
  EXPECT_TRUE(QCloseProcess(h.name()));
  EXPECT_LT(msSince(t), 4900);
  EXPECT_TRUE(h.Ended(pid, 30000));
  EXPECT_EQ(QCountProcesses(h.name()), 1);
  // The list was filled while both ran, and it must still reach the remaining process.
  EXPECT_TRUE(list.Close(h.name()));
  EXPECT_TRUE(h.Ended(pid == a ? b : a, 30000));
  EXPECT_EQ(QCountProcesses(h.name()), 0);
  EXPECT_FALSE(QIsProcessRunning(h.name()));
}

TEST(OsProcess, IgnoredTermIsKilledAfterFiveSeconds) {
  Helper h;
  pid_t pid = h.Start(true);
  // Makes sure the copy is running, so that the time measured is that of a process ignoring
  // SIGTERM.
  ASSERT_TRUE(h.RunsHelper(pid));
  auto t = Clock::now();
  EXPECT_TRUE(QCloseProcess(h.name()));
  long ms = msSince(t);
  // The limit is a little under 5000 ms to leave room for rounding and timer differences.
  EXPECT_GE(ms, 4900);
  EXPECT_LT(ms, 5000 + 10000); // then at once; room for a loaded machine
  EXPECT_TRUE(h.Ended(pid, 30000));
  EXPECT_EQ(QCountProcesses(h.name()), 0);
}

TEST(OsProcess, OtherUsersProcessIsNeverMatched) {
  if (getuid() != 0) GTEST_SKIP() << "only root can start a process as another user";
  Helper h;
  pid_t pid = h.Start(false, 65534);
  ASSERT_TRUE(h.RunsHelper(pid));
  EXPECT_EQ(QCountProcesses(h.name()), 0);
  EXPECT_FALSE(QIsProcessRunning(h.name()));
  EXPECT_FALSE(QCloseProcess(h.name()));
  EXPECT_TRUE(h.RunsHelper(pid)) << "still running";
  // Signal 0 delivers nothing and only checks that the process exists and may be signalled.
  EXPECT_EQ(kill(pid, 0), 0);
}

TEST(OsProcess, RunPassesArgumentsWithoutShell) {
  vtest::TempDir tmp(true);
  vtest::MessageCapture cap;
  // Shell syntax stays literal text: each piece is one folder name.
  ASSERT_TRUE(QRun("mkdir", "\"$(id) x\" a;b `c` >d", 0));
  const char *made[] = {"$(id) x", "a;b", "`c`", ">d"};
  for (const char *dir : made) {
    bool found = false;
    // The folders may appear after QRun has returned, so each is polled for up to about 30 s.
    for (int i = 0; i < 6000 && !found; i++) {
      found = QDirExists(tmp.file(dir).c_str());
      if (!found) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(found) << dir;
  }
  EXPECT_FALSE(QDirExists(tmp.file("d").c_str()));
  EXPECT_EQ(cap.count(), 0u);

  EXPECT_FALSE(QRun("velkor-no-such-program", "a b", 1));
  EXPECT_TRUE(cap.contains("QRun: can't execute process (velkor-no-such-program)"));
}

} // namespace

#include <cstdlib>

namespace {

bool WaitForFile(const std::string &path) {
  for (int i = 0; i < 6000; i++) {
    if (QFileExists(path.c_str())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(OsProcess, OpenHandsTheNameToTheDesktopOpener) {
  // A stand-in opener on PATH that creates the file it is given.
  vtest::TempDir bin, docs;
  ASSERT_TRUE(QCopyFile("/usr/bin/touch", bin.file("xdg-open").c_str()) ||
              QCopyFile("/bin/touch", bin.file("xdg-open").c_str()));
  std::filesystem::permissions(bin.file("xdg-open"), std::filesystem::perms(0755));
  const char *oldPath = getenv("PATH");
  // Copied because the setenv below may invalidate the pointer that getenv returned.
  std::string saved = oldPath ? oldPath : "";
  setenv("PATH", bin.path().c_str(), 1);

  vtest::MessageCapture cap;
  std::string doc = docs.file("notes $(id); x.txt"), page = docs.file("page`x`.html");
  QOpen(doc.c_str());
  QNotePad(page.c_str());
  EXPECT_TRUE(WaitForFile(doc)) << "the name arrives as one argument, unchanged";
  EXPECT_TRUE(WaitForFile(page));
  EXPECT_EQ(cap.count(), 0u);

  // Points PATH at a directory without an opener, so both calls must fail and name the file they
  // were given.
  setenv("PATH", docs.path().c_str(), 1); // no opener there
  QOpen("x.pdf");
  QNotePad("y.txt");
  setenv("PATH", saved.c_str(), 1);
  EXPECT_EQ(cap.all(), "QOpen: can't open x.pdf\nQNotePad: can't open y.txt\n");
}

// The hook is a plain function pointer and can't carry state, so the names are collected in a
// global that the test clears first.
std::vector<std::string> opened;
bool RecordOpen(const char *name) {
  opened.push_back(name);
  // A name starting with '!' is refused, which lets the test see how a failing hook is reported.
  return name[0] != '!';
}

TEST(OsProcess, OneHookTakesWhatBothOpenersWouldStart) {
  opened.clear();
  const QShellOpenHook before = QSetShellOpenHook(&RecordOpen);
  vtest::MessageCapture cap;
  QOpen("a.html");
  QNotePad("data/dump/b.txt");
  QNotePad("!refused");
  // An empty name fails before the hook is asked, so it gives a message but no entry in opened.
  QOpen("");
  // Setting a hook returns the one it replaces. This puts the earlier hook back and checks that
  // RecordOpen was still installed.
  EXPECT_EQ(QSetShellOpenHook(before), &RecordOpen);
  EXPECT_EQ(opened, (std::vector<std::string>{"a.html", "data/dump/b.txt", "!refused"}))
      << "an empty name never reaches it";
  EXPECT_EQ(cap.all(), "QNotePad: can't open !refused\nQOpen: can't open \n");
}

} // namespace
