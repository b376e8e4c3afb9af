// ormund run as a child process, without a display, on files in a
// temporary folder.
#include "kzm/dof/tests/dofbytes.h"
#include "ormund.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What one run left behind; code is -1 when the program did not end in time.
struct Outcome {
  int code = -1;
  std::string out;
};

// Runs the program in folder, so that args can name files relative to it, and blocks until it ends
// or a minute has passed. A timeout is recorded as a failure but still returns the output so far,
// so the calling test goes on to its own checks.
Outcome Ormund(const std::string &folder, const std::vector<std::string> &args) {
  std::vector<std::string> argv{VELKOR_PROGRAM};
  argv.insert(argv.end(), args.begin(), args.end());
  vtest::Process p(folder, argv);
  Outcome r;
  r.code = p.Wait(60000);
  if (r.code == -1) ADD_FAILURE() << "ormund still running after 60 s";
  r.out = p.out;
  return r;
}

using doftest::Unoptimised;

const char *BANNER = "Ormund v1.6\n";

class OrmundTest : public ::testing::Test {
protected:
  // Child processes inherit this environment, so a desktop's display is hidden from them too.
  void SetUp() override { unsetenv("DISPLAY"); }
  vtest::TempDir tmp_;
};

TEST_F(OrmundTest, NoArgumentsPrintsBannerAndUsage) {
  Outcome r = Ormund(tmp_.path(), {});
  EXPECT_EQ(r.code, 2) << "a usage error";
  EXPECT_EQ(r.out, std::string(BANNER) +
                       "Usage: ormund <file.dof> [<file.dof> ...]\n"
                       "Fixes older DOF files by importing & exporting.\n"
                       "Some old DOF files give warnings about empty chunks.\n"
                       "Also optimizes the .dof for convenience.\n"
                       "WARNING: Overwrites original files! Make a backup first.\n");
}

TEST_F(OrmundTest, RepairsThenASecondRunFindsNothingAndWritesTheSameBytes) {
  std::string file = tmp_.file("m.dof");
  vtest::WriteFileBytes(file, Unoptimised());
  Outcome first = Ormund(tmp_.path(), {"m.dof"});
  EXPECT_EQ(first.code, 0) << first.out;
  EXPECT_EQ(first.out, std::string(BANNER) +
                           "Importing 'm.dof'\nOptimizing...\n"
                           "Optimized: 2 indices eq'd, 1 vertices, 1 bursts and 1 "
                           "(sub)materials removed.\nExporting 'm.dof'\n");
  std::string once = vtest::ReadFileBytes(file);
  // The fixture has an index, a vertex, a burst and a material to spare, so the first run must
  // make the file smaller.
  EXPECT_LT(once.size(), Unoptimised().size());
  Outcome second = Ormund(tmp_.path(), {"m.dof"});
  EXPECT_EQ(second.code, 0);
  EXPECT_NE(second.out.find(
                "Optimized: 0 indices eq'd, 0 vertices, 0 bursts and 0 (sub)materials removed."),
            std::string::npos)
      << second.out;
  // Repair exports even when there was nothing to optimise, so equal bytes show that reading and
  // writing back is stable, not that the file was skipped.
  EXPECT_EQ(vtest::ReadFileBytes(file), once);
}

// The good file comes second: its export shows that the failure before it did not end the loop,
// while the exit status still reports that failure.
TEST_F(OrmundTest, MissingFileIsWarnedAndTheNextStillRepaired) {
  vtest::WriteFileBytes(tmp_.file("b.dof"), Unoptimised());
  Outcome r = Ormund(tmp_.path(), {"gone.dof", "b.dof"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.out.find("WARN: Can't open input file (gone.dof)\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Exporting 'b.dof'"), std::string::npos) << r.out;
  EXPECT_NE(vtest::ReadFileBytes(tmp_.file("b.dof")), Unoptimised());
}

// Each case puts bytes under x.dof that are not a whole model. The run must fail, must stop before
// the export and must leave the bytes alone. The last case lacks only eight bytes, so an almost
// complete file has to be refused as well.
TEST_F(OrmundTest, UnreadableFilesAreLeftAsTheyWere) {
  std::string model = Unoptimised();
  struct Case {
    const char *name;
    std::string bytes;
  } cases[] = {{"text", "not a model at all\n"},
               {"empty", ""},
               {"truncated", model.substr(0, model.size() / 2)},
               {"no end mark", model.substr(0, model.size() - 8)}};
  for (const Case &c : cases) {
    std::string file = tmp_.file("x.dof");
    vtest::WriteFileBytes(file, c.bytes);
    Outcome r = Ormund(tmp_.path(), {"x.dof"});
    EXPECT_NE(r.code, 0) << c.name;
    EXPECT_EQ(r.out.find("Exporting"), std::string::npos) << c.name << r.out;
    EXPECT_EQ(vtest::ReadFileBytes(file), c.bytes) << c.name;
  }
}

// All three files hold a good model, so c.txt would have been rewritten had the pattern let it
// through.
TEST_F(OrmundTest, WildcardsExpandToTheMatchingFiles) {
  for (const char *n : {"a.dof", "b.dof", "c.txt"})
    vtest::WriteFileBytes(tmp_.file(n), Unoptimised());
  Outcome r = Ormund(tmp_.path(), {"*.dof"});
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("Exporting 'a.dof'\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Exporting 'b.dof'\n"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("c.txt"), std::string::npos) << r.out;
  EXPECT_EQ(vtest::ReadFileBytes(tmp_.file("c.txt")), Unoptimised());
  // Called directly in the test's own process, so the pattern is matched against the test's
  // working folder, not the temporary one.
  EXPECT_EQ(OrmundExpandFiles({"nothing*.dof"}), std::vector<std::string>{"nothing*.dof"});
}

// A folder the program can't write to keeps the original; as root that is
// tried as user nobody. The child enters the folder and opens the program
// while it is still root, so nobody never has to find a way in through the
// folders above the checkout or the temporary folder.
TEST_F(OrmundTest, FailedWriteKeepsTheOriginal) {
  std::string dir = tmp_.file("ro");
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  std::string file = dir + "/m.dof";
  vtest::WriteFileBytes(file, Unoptimised());
  // The file stays writable and only its folder is locked, so what fails is making or renaming a
  // file beside the model, not opening the model itself.
  chmod(file.c_str(), 0666);
  chmod(dir.c_str(), 0555);
  int program = open(VELKOR_PROGRAM, O_RDONLY | O_CLOEXEC);
  ASSERT_GE(program, 0) << VELKOR_PROGRAM;
  pid_t pid = fork();
  if (pid == 0) {
    // The exit codes 2, 3 and 4 stand for a failed change of user, exec and chdir. They differ
    // from the 1 that the program returns for a failed file, so a broken setup can't pass for the
    // expected result.
    if (chdir(dir.c_str()) != 0) _exit(4);
    // The order matters: once setuid has given up root, the process may no longer change its
    // groups.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(2);
    char name[] = "ormund", model[] = "m.dof";
    char *argv[] = {name, model, nullptr};
    fexecve(program, argv, environ);
    _exit(3);
  }
  close(program);
  int status = -1;
  waitpid(pid, &status, 0);
  // Makes the folder writable again, so that its contents can be deleted afterwards.
  chmod(dir.c_str(), 0755);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(vtest::ReadFileBytes(file), Unoptimised());
}

// The sample model of the README: a unit box as an exporter leaves it, each
// face a burst of its own with six separate vertices, and a spare material.
std::string SampleBox() {
  doftest::Bytes b;
  b.begin("DOF1").begin("MATS").i32(2);
  doftest::Material(b, "box", {}, 1.0f, 0);
  doftest::Material(b, "spare", {}, 1.0f, 0);
  b.end().begin("GEOB").i32(1).begin("GOB1");
  b.id("GHDR").i32(12).i32(0).i32(0).i32(0);
  // The number after the tag is the length in bytes of what follows: 4 for the count and 2 for
  // each of 36 indices, 76 in all. VERT below is built alike, with 12 bytes a vertex.
  b.id("INDI").i32(4 + 2 * 36).i32(36);
  for (int i = 0; i < 36; i++) b.u16(i);
  b.id("VERT").i32(4 + 12 * 36).i32(36);
  for (int axis = 0; axis < 3; axis++)
    for (int side = 0; side < 2; side++) {
      // Two triangles of the face where coordinate axis equals side.
      int corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
      // Swapping the two coordinates between the sides turns the winding round, so each face
      // points outwards. For axis 0 and side 1 the first triangle is (1,0,0), (1,1,0), (1,1,1)
      // with its normal along +x; for side 0 it is (0,0,0), (0,0,1), (0,1,1) with its normal along
      // -x.
      for (auto &c : corners) {
        float p[3];
        p[axis] = float(side);
        p[(axis + 1) % 3] = float(side ? c[0] : c[1]);
        p[(axis + 2) % 3] = float(side ? c[1] : c[0]);
        b.f32(p[0]).f32(p[1]).f32(p[2]);
      }
    }
  // Four arrays of six numbers follow the count. The first two give burst f its start, 18 * f, and
  // its length, 18, counted in floats: six vertices of three coordinates. The last burst thus
  // covers 90 to 107 of the 108 floats.
  b.id("BRST").i32(4 + 16 * 6).i32(6);
  for (int f = 0; f < 6; f++) b.i32(18 * f);
  for (int f = 0; f < 6; f++) b.i32(18);
  for (int f = 0; f < 6; f++) b.i32(0);
  for (int f = 0; f < 6; f++) b.i32(3);
  b.id("GEND").end();
  b.end().id("EDOF").end();
  return b.s;
}

// VELKOR_WRITE_SAMPLES=1 writes the sample afresh.
TEST_F(OrmundTest, SampleBoxIsGeneratedAndRepairs) {
  std::string sample = std::string(VELKOR_TEST_DIR) + "/../../../data/models/box.dof";
  if (getenv("VELKOR_WRITE_SAMPLES")) vtest::WriteFileBytes(sample, SampleBox());
  // Ties the file in the source tree to SampleBox: a change to either one fails here until the
  // sample is written afresh.
  ASSERT_EQ(vtest::ReadFileBytes(sample), SampleBox());
  vtest::WriteFileBytes(tmp_.file("box.dof"), SampleBox());
  Outcome r = Ormund(tmp_.path(), {"box.dof"});
  EXPECT_EQ(r.code, 0) << r.out;
  // Six bursts end as one, so five are removed, and the spare material goes. The leading space
  // keeps a count such as 15 from matching.
  EXPECT_NE(r.out.find(" 5 bursts and 1 (sub)materials removed."), std::string::npos) << r.out;
}

} // namespace
