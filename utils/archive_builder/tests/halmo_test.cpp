/*
 * Runs halmo in temporary folders and checks its output, its exit code and the archive it leaves
 * behind. Halmo starts the program as a process, while Entries and Entry read the result back
 * through QArchive. The failure tests compare the archive's bytes before and after the run and
 * count the temporary files left beside it. Two tests call the code directly: the kill test runs
 * HalmoMain in a forked child, and the last one calls HalmoExpandFiles.
 */
#include "halmo.h"
#include "vendax/core/archive.h"
#include "vendax/core/memory.h"
#include "vendax/core/qstring.h"
#include "vendax/core/tests/archive_support.h"
#include "vendax/core/tests/killtable.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The code starts at -1, which Halmo also takes as the sign of a run that didn't finish.
struct Outcome {
  int code = -1;
  std::string out;
};

// Runs halmo in folder with the arguments as given (no shell: wildcards
// reach the program untouched); its standard output and exit status.
Outcome Halmo(const std::string &folder, const std::vector<std::string> &args) {
  std::vector<std::string> argv{VELKOR_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  vtest::Process p(folder, argv);
  Outcome r;
  r.code = p.Wait(60000);
  // ADD_FAILURE doesn't end the test, so the caller still gets the output collected so far.
  if (r.code == -1) ADD_FAILURE() << "halmo still running after 60 s";
  r.out = p.out;
  return r;
}

// The names come in the order the archive gives them, which the tests compare with the order of
// the arguments.
std::vector<std::string> Entries(const std::string &archive) {
  QArchive a(archive.c_str());
  std::vector<std::string> names;
  qstring name;
  while (a.GetNextEntry(name, nullptr, nullptr)) names.push_back(name.GetCString());
  return names;
}

// A failed read returns a marker text, so that the caller's comparison fails and shows it. The
// content is copied by its size, which keeps zero bytes, and the buffer is then released here with
// qfree.
std::string Entry(const std::string &archive, const char *name) {
  QArchive a(archive.c_str());
  void *buf = nullptr;
  int size = 0;
  if (!a.ReadFile(name, &buf, &size)) return "<unreadable>";
  std::string s(static_cast<char *>(buf), size_t(size));
  qfree(buf);
  return s;
}

// HalmoMain prints its version line before it looks at the arguments, so that line comes first.
// The rest must match Usage in halmo.cpp character by character.
const char *USAGE = "Velkor Halmo v1.2\n"
                    "Usage: halmo <archive> <file> [<file2> ...]\n"
                    "Creates archives for use in Velkor. The files OUTSIDE\n"
                    "the archive will take precedence to facilitate easy\n"
                    "editing (you can't even list the contents of the .ar files).\n"
                    "Files in the archive are only used if this is supported\n"
                    "from within Velkor itself (see halmo's README).\n"
                    "\n"
                    "Example usage:\n"
                    "  halmo data.ar body.dof tire1.dof tire2.dof\n"
                    "or:\n"
                    "  halmo data.ar *.dof\n";

TEST(Halmo, UsageWithoutFiles) {
  vtest::TempDir tmp;
  // Both cases stay below the three arguments needed, counting the program's own name: no
  // arguments at all, and an archive without files.
  for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"x.ar"}}) {
    Outcome r = Halmo(tmp.path(), args);
    EXPECT_EQ(r.code, 2) << "a usage error";
    EXPECT_EQ(r.out, USAGE);
  }
  EXPECT_FALSE(fs::exists(tmp.file("x.ar"))) << "no archive without files";
}

TEST(Halmo, PacksMixedCaseFilesUnderLowerCaseNames) {
  vtest::TempDir tmp;
  fs::create_directories(tmp.file("Cars"));
  // The long run of one letter ends in a different text, so an entry that is cut short or loses
  // its end can't pass.
  std::string body(30000, 'b');
  body += "tail of the body";
  vtest::WriteFileBytes(tmp.file("Cars/Body.DOF"), body);
  vtest::WriteFileBytes(tmp.file("Tire1.DOF"), "tire one");
  vtest::WriteFileBytes(tmp.file("tire2.dof"), "tire two");

  Outcome r = Halmo(tmp.path(), {"Data.AR", "Cars/Body.DOF", "Tire1.DOF", "tire2.dof"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "Velkor Halmo v1.2\n"
                   "Adding 'Cars/Body.DOF'...\n"
                   "Adding 'Tire1.DOF'...\n"
                   "Adding 'tire2.dof'...\n");
  std::string ar = tmp.file("Data.AR"); // the archive keeps its name as typed
  EXPECT_EQ(Entries(ar), (std::vector<std::string>{"cars/body.dof", "tire1.dof", "tire2.dof"}));
  EXPECT_EQ(Entry(ar, "cars/body.dof"), body);
  EXPECT_EQ(Entry(ar, "tire1.dof"), "tire one");

  // Running again replaces the archive.
  r = Halmo(tmp.path(), {"Data.AR", "tire2.dof"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(Entries(ar), (std::vector<std::string>{"tire2.dof"}));
}

TEST(Halmo, ExpandsWildcardsAndSkipsTheArchive) {
  vtest::TempDir tmp;
  // A folder whose name matches *.dof, which must not be added.
  fs::create_directories(tmp.file("sub.dof"));
  vtest::WriteFileBytes(tmp.file("B.DOF"), "b");
  vtest::WriteFileBytes(tmp.file("a.dof"), "a");
  // The brackets must be taken literally, both in the match and in the stored name.
  vtest::WriteFileBytes(tmp.file("x[1].dof"), "x");
  vtest::WriteFileBytes(tmp.file("notes.txt"), "n");
  // The target itself matches *.dof. It must be left out, or the old archive would be packed into
  // the new one.
  vtest::WriteFileBytes(tmp.file("all.dof"), "old archive");

  // Files come pattern by pattern and sorted within each. Case counts: *.DOF finds B.DOF alone,
  // and *.dof then finds a.dof and x[1].dof.
  Outcome r = Halmo(tmp.path(), {"all.dof", "*.DOF", "*.dof", "n?tes.*"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(r.out, "Velkor Halmo v1.2\n"
                   "Adding 'B.DOF'...\n"
                   "Adding 'a.dof'...\n"
                   "Adding 'x[1].dof'...\n"
                   "Adding 'notes.txt'...\n");
  EXPECT_EQ(Entries(tmp.file("all.dof")),
            (std::vector<std::string>{"b.dof", "a.dof", "x[1].dof", "notes.txt"}));
}

// Files of the folder that a write of an archive left beside it.
int Temporaries(const std::string &folder) {
  int n = 0;
  for (auto &e : fs::directory_iterator(folder)) {
    std::string name = e.path().filename().string();
    // A leftover has a leading dot and the ending .tmp, as in ".x.tmp". The length check keeps the
    // position for compare from wrapping below zero on short names.
    if (name[0] == '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) n++;
  }
  return n;
}

// The owner can't read a file of mode 000, unless it is root: then halmo runs
// as user nobody, who owns the folder.
bool RunsAsNobody() { return geteuid() == 0; }
// Takes the arguments without the program's name and puts the command in front. As root that is
// setpriv, which switches to user and group 65534 and drops the supplementary groups, so that file
// permissions apply to halmo.
std::vector<std::string> AsNobody(std::vector<std::string> args) {
  if (RunsAsNobody())
    args.insert(args.begin(), {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                               "--clear-groups", VELKOR_PROGRAM});
  else
    args.insert(args.begin(), VELKOR_PROGRAM);
  return args;
}

// Each input that can't be added is named with the system's reason, and the
// archive stays exactly as it was: nothing is half replaced.
TEST(Halmo, InputsThatCannotBeAddedLeaveTheArchiveAsItWas) {
  if (RunsAsNobody() && !fs::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs setpriv as root";
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("a.txt"), "alpha");
  vtest::WriteFileBytes(tmp.file("b.txt"), "beta");
  vtest::WriteFileBytes(tmp.file("secret.txt"), "hidden");
  fs::create_directories(tmp.file("folder"));
  // A link to itself, which can't be resolved and fails with "Too many levels of symbolic links".
  fs::create_symlink("loop", tmp.file("loop"));
  // The archive is made before the change of owner below, so it is handed over with the other
  // files.
  ASSERT_EQ(Halmo(tmp.path(), {"x.ar", "a.txt"}).code, 0);
  chmod(tmp.file("secret.txt").c_str(), 0);
  if (RunsAsNobody()) {
    // lchown changes a link itself; chown would try to follow "loop" and fail.
    for (auto &e : fs::recursive_directory_iterator(tmp.path()))
      ASSERT_EQ(lchown(e.path().c_str(), 65534, 65534), 0);
    // The iteration covers what is inside the folder, not the folder. Without this, nobody
    // couldn't write there and halmo would stop before adding a file.
    ASSERT_EQ(chown(tmp.path().c_str(), 65534, 65534), 0);
  }
  std::string before = vtest::ReadFileBytes(tmp.file("x.ar"));

  struct Case {
    const char *input, *message;
  } cases[] = {
      {"Missing.txt", "** ERROR: 'Missing.txt' not found!\n"},
      {"*.none", "** ERROR: '*.none' not found!\n"},
      {"secret.txt", "** ERROR: 'secret.txt' can't be read: Permission denied!\n"},
      {"folder", "** ERROR: 'folder' can't be read: Is a directory!\n"},
      {"loop", "** ERROR: 'loop' can't be read: Too many levels of symbolic links!\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.input);
    // b.txt comes first, so a good file has already been added when the bad one fails.
    vtest::Process p(tmp.path(), AsNobody({"x.ar", "b.txt", c.input}));
    EXPECT_EQ(p.Wait(60000), 1);
    EXPECT_EQ(p.out, std::string("Velkor Halmo v1.2\n"
                                 "Adding 'b.txt'...\n"
                                 "Adding '") +
                         c.input + "'...\n" + c.message +
                         "** ERROR: 'x.ar' not written: 1 file could not be added\n");
    // Compared inside EXPECT_TRUE, so that a failure doesn't print the archive's binary content.
    EXPECT_TRUE(vtest::ReadFileBytes(tmp.file("x.ar")) == before);
  }

  // All at once: every reason, still nothing written, nothing left behind.
  vtest::Process p(tmp.path(), AsNobody({"x.ar", "folder", "a.txt", "loop", "secret.txt", "none"}));
  EXPECT_EQ(p.Wait(60000), 1);
  for (const char *reason : {"'folder' can't be read: Is a directory!",
                             "'loop' can't be read: Too many levels of symbolic links!",
                             "'secret.txt' can't be read: Permission denied!", "'none' not found!",
                             "'x.ar' not written: 4 files could not be added"})
    EXPECT_NE(p.out.find(reason), std::string::npos) << reason << "\n" << p.out;
  EXPECT_TRUE(vtest::ReadFileBytes(tmp.file("x.ar")) == before);
  EXPECT_EQ(Temporaries(tmp.path()), 0);
}

// With no earlier archive to keep, a failed run must not leave a partial one under the name.
TEST(Halmo, NoArchiveWhenAnInputCannotBeAdded) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("a.txt"), "alpha");
  Outcome r = Halmo(tmp.path(), {"x.ar", "a.txt", "missing.txt"});
  EXPECT_EQ(r.code, 1);
  EXPECT_FALSE(fs::exists(tmp.file("x.ar")));
  EXPECT_EQ(Temporaries(tmp.path()), 0);
}

// halmo killed at any moment leaves the old archive or the complete new one.
TEST(Halmo, KilledAtAnyMomentLeavesTheOldOrTheNewArchive) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("old.txt"), "the old archive's only file");
  ASSERT_EQ(Halmo(tmp.path(), {"data.ar", "old.txt"}).code, 0);
  std::string ar = tmp.file("data.ar");
  std::string before = vtest::ReadFileBytes(ar);

  // Enough data that the write takes a while.
  std::vector<std::string> args{"data.ar"}, names;
  std::vector<std::string> contents;
  // Four parts of 1 << 19 bytes make 2 MiB, in turn text and mixed bytes. The index also goes into
  // the generator, and the contents are kept to compare each entry with its own part.
  for (uint32_t i = 0; i < 4; i++) {
    std::string name = "Part" + std::to_string(i) + ".dat";
    std::vector<uint8_t> bytes =
        i % 2 ? vtest::MixedBytes(1 << 19, i) : vtest::TextBytes(1 << 19, i);
    contents.emplace_back(bytes.begin(), bytes.end());
    vtest::WriteFileBytes(tmp.file(name), contents.back());
    // The arguments keep their capital P, while the expected entry names are lower-case.
    args.push_back(name);
    qstring lower(name.c_str());
    lower.ToLower();
    names.push_back(lower.GetCString());
  }

  std::vector<std::string> argv{VELKOR_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  // The program's own code in a forked child, without a start-up to wait for.
  auto write = [&] {
    // The child's output goes to /dev/null, which keeps its messages out of the test's own.
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    // The arguments are relative names, so the child has to work in the folder. 126 differs from
    // the codes 0, 1 and 2 that HalmoMain itself returns.
    if (chdir(tmp.path().c_str()) != 0) return 126;
    std::vector<char *> v;
    for (auto &a : argv) v.push_back(a.data());
    return HalmoMain(int(v.size()), v.data());
  };
  // Sorts what a kill left into three results. The old bytes unchanged mean the old archive;
  // otherwise all names must be there in order, each with its full content, to count as the new
  // one. Anything else is broken, and why says what differs.
  auto check = [&](std::string *why) {
    if (vtest::ReadFileBytes(ar) == before) return vtest::KILL_LEFT_OLD;
    std::vector<std::string> got = Entries(ar);
    if (got != names) {
      *why = std::to_string(got.size()) + " entries";
      return vtest::KILL_LEFT_BROKEN;
    }
    for (size_t i = 0; i < names.size(); i++) {
      if (Entry(ar, names[i].c_str()) != contents[i]) {
        *why = "entry " + names[i] + " differs";
        return vtest::KILL_LEFT_BROKEN;
      }
    }
    return vtest::KILL_LEFT_NEW;
  };
  vtest::ExpectKillsLeaveOldOrNew(24, ar, before, write, check);

  // The next run clears what killed runs left beside the archive.
  EXPECT_EQ(Halmo(tmp.path(), {"data.ar", "old.txt"}).code, 0);
  // The same single input must give the same bytes as the first run, so this also requires packing
  // to be repeatable.
  EXPECT_EQ(vtest::ReadFileBytes(ar), before);
  EXPECT_EQ(Temporaries(tmp.path()), 0);
}

TEST(Halmo, ArchiveThatCannotBeCreated) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("a.txt"), "alpha");
  // The folder doesn't exist, so ArchiveProblem reports it and HalmoMain returns before any
  // archive is opened.
  Outcome r = Halmo(tmp.path(), {"no/such/folder/x.ar", "a.txt"});
  EXPECT_NE(r.code, 0);
}

TEST(Halmo, ExpandFilesKeepsPlainNamesAndUnmatchedPatterns) {
  vtest::TempDir tmp(true);
  vtest::WriteFileBytes("one.x", "1");
  // A null archive switches off the check that drops the archive from the matches.
  std::vector<std::string> got = HalmoExpandFiles({"plain", "*.x", "*.y", "o?e.x"}, nullptr);
  // "*.y" matches nothing and stays as typed. one.x appears twice because two patterns match it:
  // duplicates aren't merged.
  EXPECT_EQ(got, (std::vector<std::string>{"plain", "one.x", "*.y", "one.x"}));
}

} // namespace
