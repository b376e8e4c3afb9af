#include "killtable.h"
#include "qinfo_support.h"
#include "support.h"
#include "vendax/core/qinfo.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using vtest::MessageCapture;
using vtest::TempDir;
namespace fs = std::filesystem;

const char ORIGINAL[] = "; kept\nres\n{\n  width=800\n}\n";

// Runs fn without the right to write into a read-only folder. As root every
// folder is writable, so fn then runs in a child process as user nobody.
bool RunUnprivileged(bool (*fn)(const std::string &), const std::string &dir) {
  if (geteuid() != 0) return fn(dir);
  pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    _exit(fn(dir) ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string FilesIn(const std::string &dir) {
  std::string names;
  for (auto &e : fs::directory_iterator(dir)) names += e.path().filename().string() + " ";
  return names;
}

bool ChangeInReadOnlyFolder(const std::string &dir) {
  std::string file = dir + "/s.ini";
  MessageCapture cap;
  QInfo info(file.c_str());
  if (info.GetInt("res.width", 0) != 800) return false;
  info.SetInt("res.width", 1024);
  bool ok = !info.Write() && info.IsModified();
  ok = ok && cap.count() == 1 &&
       cap.texts()[0] == "QInfo:Write(); file (" + file + ") can't be written\n";
  // Still modified: the destructor tries again and fails the same way.
  return ok;
}

TEST(QInfoWrite, ReadOnlyFolderGivesFalseAndKeepsTheFile) {
  TempDir dir;
  std::string file = dir.file("s.ini");
  vtest::WriteFileBytes(file, ORIGINAL);
  chmod(file.c_str(), 0644);
  chmod(dir.path().c_str(), 0555);
  EXPECT_TRUE(RunUnprivileged(ChangeInReadOnlyFolder, dir.path()));
  chmod(dir.path().c_str(), 0755);
  EXPECT_EQ(vtest::ReadFileBytes(file), ORIGINAL);
  EXPECT_EQ(FilesIn(dir.path()), "s.ini ");
}

TEST(QInfoWrite, WriteThatRunsOutOfSpaceKeepsTheOldFile) {
  TempDir dir;
  std::string file = dir.file("s.ini");
  vtest::WriteFileBytes(file, ORIGINAL);
  QInfo info(file.c_str());
  info.SetString("res.big", std::string(100000, 'x').c_str());

  // A file size limit makes the write fail part way, like a full disk.
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 4096;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  bool written;
  {
    MessageCapture cap;
    written = info.Write();
    EXPECT_EQ(cap.all(), "QInfo:Write(); file (" + file + ") can't be written\n");
  }
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(written);
  EXPECT_TRUE(info.IsModified());
  EXPECT_EQ(vtest::ReadFileBytes(file), ORIGINAL);
  EXPECT_EQ(FilesIn(dir.path()), "s.ini ");

  // With room again the same object writes everything.
  EXPECT_TRUE(info.Write());
  EXPECT_FALSE(info.IsModified());
  QInfo back(file.c_str());
  EXPECT_EQ(std::string(back.GetStringTemp("res.big")), std::string(1023, 'x'));
  qstring big;
  back.GetString("res.big", big);
  EXPECT_EQ(big.GetLength(), 100000);
}

TEST(QInfoWrite, OwnFileOnlyWhenModifiedAndByTheDestructor) {
  TempDir dir;
  std::string file = dir.file("s.ini");
  vtest::WriteFileBytes(file, "a = 1\n");
  {
    QInfo info(file.c_str());
    EXPECT_EQ(info.GetInt("a", 0), 1);
    EXPECT_TRUE(info.Write()); // not modified: nothing written
    EXPECT_EQ(vtest::ReadFileBytes(file), "a = 1\n");
    info.SetString("a", " 1"); // the same value: still not modified
    EXPECT_FALSE(info.IsModified());
  }
  EXPECT_EQ(vtest::ReadFileBytes(file), "a = 1\n");
  {
    QInfo info(file.c_str());
    info.SetInt("b", 2);
    EXPECT_TRUE(info.IsModified());
  }
  EXPECT_EQ(vtest::ReadFileBytes(file), "a= 1\nb=2\n");

  // A missing file is created on write.
  {
    QInfo info(dir.file("new.ini").c_str(), QInfo::NO_WARN_MISSING);
    info.SetString("x.y", "z");
  }
  EXPECT_EQ(vtest::ReadFileBytes(dir.file("new.ini")), "x\n{\n  y=z\n}\n");
  EXPECT_EQ(FilesIn(dir.path()).size(), std::string("s.ini new.ini ").size());
}

TEST(QInfoWrite, ReplacingKeepsPermissionsAndFollowsLinks) {
  TempDir dir;
  std::string file = dir.file("s.ini"), link = dir.file("link.ini");
  vtest::WriteFileBytes(file, "a=1\n");
  chmod(file.c_str(), 0640);
  fs::create_symlink(file, link);
  {
    QInfo info(link.c_str());
    info.SetInt("a", 2);
    EXPECT_TRUE(info.Write());
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(vtest::ReadFileBytes(file), "a=2\n");
  struct stat st;
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A save at work holds its temporary's lock; one stopped between creating
// the file and locking it looks like a killed save's leftover.
bool HeldByItsWriter(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd); // lets go of the lock if it was ours
  return held;
}

// A child process that saves a large tree to file again and again, stopped
// in the middle of a save; its temporary's name.
pid_t StopWhileSaving(const std::string &dir, const std::string &file, std::string *temp) {
  pid_t pid = fork();
  if (pid == 0) {
    QInfo info(file.c_str(), QInfo::NO_WARN_MISSING);
    info.SetString("big", std::string(1 << 20, 'x').c_str());
    for (;;) info.Write(file.c_str());
  }
  for (int attempt = 0; attempt < 200; attempt++) {
    for (int wait = 0; !vtest::WritesTemporary(dir, pid); wait++) {
      if (wait == 50000) return pid; // 10 s without a save
      usleep(200);
    }
    kill(pid, SIGSTOP);
    waitpid(pid, nullptr, WUNTRACED);
    std::vector<std::string> names = vtest::TemporariesOf(dir, pid);
    if (names.size() == 1 && HeldByItsWriter(dir + "/" + names[0])) {
      *temp = names[0];
      return pid;
    }
    kill(pid, SIGCONT); // stopped just after a rename, or before its lock: again
  }
  return pid;
}

// A save removes what killed saves of the same file left, and nothing else:
// not another file's leftovers, not the temporary of a save still at work.
TEST(QInfoWrite, SaveRemovesTemporariesThatKilledSavesOfTheFileLeft) {
  TempDir dir;
  std::string file = dir.file("s.ini"), other = dir.file("s.ini.old");
  vtest::WriteFileBytes(file, ORIGINAL);
  struct Savers : std::vector<pid_t> {
    void Kill() {
      for (pid_t pid : *this) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
      clear();
    }
    ~Savers() { Kill(); }
  } savers;
  std::vector<std::string> temps(4);
  for (int i = 0; i < 3; i++) savers.push_back(StopWhileSaving(dir.path(), file, &temps[i]));
  savers.push_back(StopWhileSaving(dir.path(), other, &temps[3]));
  for (int i = 0; i < 4; i++) ASSERT_FALSE(temps[i].empty()) << i;
  EXPECT_EQ(temps[0].rfind(".s.ini.", 0), 0u) << temps[0] << " names its file";
  EXPECT_EQ(temps[3].rfind(".s.ini.old.", 0), 0u) << temps[3];

  // The three stopped saves are at work: a save of the same file keeps them.
  QInfo info(file.c_str());
  info.SetInt("res.width", 1024);
  ASSERT_TRUE(info.Write());
  for (const std::string &t : temps) EXPECT_TRUE(fs::exists(dir.file(t))) << t;
  // One goes on and completes its save.
  kill(savers[0], SIGCONT);
  for (int i = 0; i < 30000 && fs::exists(dir.file(temps[0])); i++) usleep(1000);
  EXPECT_FALSE(fs::exists(dir.file(temps[0])));
  EXPECT_GE(fs::file_size(file), size_t(1 << 20));

  // Killed, they leave their temporaries behind until the next save.
  savers.Kill();
  for (int i = 1; i < 4; i++) EXPECT_TRUE(fs::exists(dir.file(temps[i]))) << temps[i];
  info.SetInt("res.width", 1280);
  ASSERT_TRUE(info.Write());
  std::set<std::string> names;
  for (auto &e : fs::directory_iterator(dir.path())) names.insert(e.path().filename().string());
  names.erase("s.ini.old"); // present once one of its saves has completed
  EXPECT_EQ(names, (std::set<std::string>{"s.ini", temps[3]})) << "another file's stays";
  EXPECT_EQ(QInfo(file.c_str()).GetInt("res.width", 0), 1280);
}

// A name too long to add a tail to still saves, beside its own temporary.
TEST(QInfoWrite, LongNameSaves) {
  TempDir dir;
  std::string name(250, 'n');
  std::string file = dir.file(name);
  for (int round = 0; round < 2; round++) {
    QInfo info(file.c_str(), QInfo::NO_WARN_MISSING);
    info.SetInt("round", round);
    EXPECT_TRUE(info.Write());
  }
  EXPECT_EQ(vtest::ReadFileBytes(file), "round=1\n");
  EXPECT_EQ(FilesIn(dir.path()), name + " ");
}

TEST(QInfoWrite, WriteToAnotherPathAlwaysWrites) {
  TempDir dir;
  std::string file = dir.file("s.ini");
  vtest::WriteFileBytes(file, "a=1\n");
  QInfo info(file.c_str());
  EXPECT_TRUE(info.Write(dir.file("copy.ini").c_str()));
  EXPECT_EQ(vtest::ReadFileBytes(dir.file("copy.ini")), "a=1\n");
  MessageCapture cap;
  EXPECT_FALSE(info.Write(dir.file("no/such/folder.ini").c_str()));
  EXPECT_EQ(cap.all(),
            "QInfo:Write(); file (" + dir.file("no/such/folder.ini") + ") can't be written\n");
  EXPECT_FALSE(info.Write(dir.path().c_str())); // a folder
}

// A file written back with the numbers it already holds keeps its bytes:
// each text that reads back as the number stored stays as it was; a
// different number, or a text that reads otherwise, takes the setter's form.
TEST(QInfoWrite, KeepNumbersLeavesTextsThatReadAsTheNumber) {
  const char FILE_TEXT[] = "i=7\nexpr=3*4\nf=0.5\nfi=2\nv=0.5 0.7 1 1\nlong=1 2 3 4\nword=abc\n";
  const struct {
    const char *name;
    void (*set)(QInfo &);
    const char *line; // the key's line after it, whether kept or not
  } cases[] = {
      {"same int", [](QInfo &i) { i.SetInt("i", 7); }, "i=7"},
      {"same int as an expression", [](QInfo &i) { i.SetInt("expr", 12); }, "expr=3*4"},
      {"other int", [](QInfo &i) { i.SetInt("i", 8); }, "i=8"},
      {"same float", [](QInfo &i) { i.SetFloat("f", 0.5f); }, "f=0.5"},
      {"an int text as a float", [](QInfo &i) { i.SetFloat("fi", 2); }, "fi=2"},
      {"other float", [](QInfo &i) { i.SetFloat("f", 0.25f); }, "f=0.250000"},
      {"a word is no number", [](QInfo &i) { i.SetFloat("word", 0); }, "word=0.000000"},
      {"same vector",
       [](QInfo &i) {
         const float v[4] = {0.5f, 0.7f, 1, 1};
         i.SetFloats("v", 4, v);
       },
       "v=0.5 0.7 1 1"},
      {"vector with one number changed",
       [](QInfo &i) {
         const float v[4] = {0.5f, 0.7f, 1, 0};
         i.SetFloats("v", 4, v);
       },
       "v=0.500000 0.700000 1.000000 0.000000"},
      {"more numbers in the file than stored",
       [](QInfo &i) {
         const float v[3] = {1, 2, 3};
         i.SetFloats("long", 3, v);
       },
       "long=1.000000 2.000000 3.000000"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.file("k.ini");
    vtest::WriteFileBytes(file, FILE_TEXT);
    QInfo info(file.c_str(), QInfo::KEEP_NUMBERS);
    c.set(info);
    const std::string text = info.Format(), lines = "\n" + text;
    const std::string key = std::string(c.line).substr(0, std::string(c.line).find('=') + 1);
    const size_t at = lines.find("\n" + key);
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(lines.substr(at + 1, lines.find('\n', at + 1) - at - 1), c.line);
    EXPECT_EQ(info.IsModified(), text != FILE_TEXT);
  }
  {
    // A deleted key stored again comes back with its text.
    TempDir dir;
    vtest::WriteFileBytes(dir.file("k.ini"), FILE_TEXT);
    QInfo info(dir.file("k.ini").c_str(), QInfo::KEEP_NUMBERS);
    info.Delete("f");
    info.Delete("v");
    info.SetFloat("f", 0.5f);
    EXPECT_EQ(info.Format(), "i=7\nexpr=3*4\nf=0.5\nfi=2\nlong=1 2 3 4\nword=abc\n");
  }
  // Without the flag every setter writes its own form.
  TempDir dir;
  vtest::WriteFileBytes(dir.file("k.ini"), FILE_TEXT);
  QInfo plain(dir.file("k.ini").c_str());
  plain.SetInt("expr", 12);
  plain.SetFloat("f", 0.5f);
  EXPECT_EQ(plain.GetStringTemp("expr"), std::string("12"));
  EXPECT_EQ(plain.GetStringTemp("f"), std::string("0.500000"));
}

// A value a missing key reads as anyway is not added; a key that is there is
// always set, and so is any other value.
TEST(QInfoWrite, UnlessDefaultAddsNoKeyThatWouldReadTheSame) {
  TempDir dir;
  const std::string file = dir.file("d.ini");
  vtest::WriteFileBytes(file, "there=5\nzero=0 0 0\n");
  QInfo info(file.c_str(), QInfo::KEEP_NUMBERS);
  const float zero[3] = {0, 0, 0}, one[3] = {0, 1, 0};
  EXPECT_TRUE(info.SetIntUnlessDefault("missing.count", 0, 0));
  EXPECT_TRUE(info.SetFloatUnlessDefault("missing.mass", 1, 1));
  EXPECT_TRUE(info.SetFloatsUnlessZero("missing.pos", 3, zero));
  EXPECT_FALSE(info.IsModified());
  EXPECT_FALSE(info.PathExists("missing"));
  EXPECT_TRUE(info.SetIntUnlessDefault("there", 1, 1));
  EXPECT_TRUE(info.SetFloatsUnlessZero("zero", 3, zero));
  EXPECT_TRUE(info.SetIntUnlessDefault("side", 0, 1));
  EXPECT_TRUE(info.SetFloatsUnlessZero("pos", 3, one));
  EXPECT_EQ(info.Format(), "there=1\nzero=0 0 0\nside=0\npos=0.000000 1.000000 0.000000\n");
}

} // namespace
