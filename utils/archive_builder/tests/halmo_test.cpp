#include "halmo.h"
#include "vendax/core/archive.h"
#include "vendax/core/memory.h"
#include "vendax/core/qstring.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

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
  if (r.code == -1) ADD_FAILURE() << "halmo still running after 60 s";
  r.out = p.out;
  return r;
}

std::vector<std::string> Entries(const std::string &archive) {
  QArchive a(archive.c_str());
  std::vector<std::string> names;
  qstring name;
  while (a.GetNextEntry(name, nullptr, nullptr)) names.push_back(name.GetCString());
  return names;
}

std::string Entry(const std::string &archive, const char *name) {
  QArchive a(archive.c_str());
  void *buf = nullptr;
  int size = 0;
  if (!a.ReadFile(name, &buf, &size)) return "<unreadable>";
  std::string s(static_cast<char *>(buf), size_t(size));
  qfree(buf);
  return s;
}

const char *kUsage = "Velkor Halmo v1.2\n"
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
  for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"x.ar"}}) {
    Outcome r = Halmo(tmp.path(), args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, kUsage);
  }
  EXPECT_FALSE(fs::exists(tmp.file("x.ar"))) << "no archive without files";
}

TEST(Halmo, PacksMixedCaseFilesUnderLowerCaseNames) {
  vtest::TempDir tmp;
  fs::create_directories(tmp.file("Cars"));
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
  fs::create_directories(tmp.file("sub.dof"));
  vtest::WriteFileBytes(tmp.file("B.DOF"), "b");
  vtest::WriteFileBytes(tmp.file("a.dof"), "a");
  vtest::WriteFileBytes(tmp.file("x[1].dof"), "x");
  vtest::WriteFileBytes(tmp.file("notes.txt"), "n");
  vtest::WriteFileBytes(tmp.file("all.dof"), "old archive");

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

TEST(Halmo, MissingInputFailsAndKeepsTheRest) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("a.txt"), "alpha");
  vtest::WriteFileBytes(tmp.file("b.txt"), "beta");
  Outcome r = Halmo(tmp.path(), {"x.ar", "a.txt", "Missing.txt", "*.none", "b.txt"});
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(r.out, "Velkor Halmo v1.2\n"
                   "Adding 'a.txt'...\n"
                   "Adding 'Missing.txt'...\n"
                   "** ERROR: 'Missing.txt' not found!\n"
                   "Adding '*.none'...\n"
                   "** ERROR: '*.none' not found!\n"
                   "Adding 'b.txt'...\n");
  EXPECT_EQ(Entries(tmp.file("x.ar")), (std::vector<std::string>{"a.txt", "b.txt"}));
  EXPECT_EQ(Entry(tmp.file("x.ar"), "b.txt"), "beta");
}

TEST(Halmo, ArchiveThatCannotBeCreated) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("a.txt"), "alpha");
  Outcome r = Halmo(tmp.path(), {"no/such/folder/x.ar", "a.txt"});
  EXPECT_NE(r.code, 0);
}

TEST(Halmo, ExpandFilesKeepsPlainNamesAndUnmatchedPatterns) {
  vtest::TempDir tmp(true);
  vtest::WriteFileBytes("one.x", "1");
  std::vector<std::string> got = HalmoExpandFiles({"plain", "*.x", "*.y", "o?e.x"}, nullptr);
  EXPECT_EQ(got, (std::vector<std::string>{"plain", "one.x", "*.y", "one.x"}));
}

} // namespace
