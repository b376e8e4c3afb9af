/*
 * Checks the free functions of osutil.h: wildcard matching, powers of two and bits, path pieces,
 * byte swapping, hex dumps, file and folder work, the working folder and the wake-up routine. Many
 * of the tests run a table of inputs and expected results. Tests that touch the disk work inside a
 * vtest::TempDir, and tests that expect a message read it from a vtest::MessageCapture. The
 * working folder and the wake-up routine belong to the whole process, so the tests that change
 * them put the old value back.
 */
#include "vendax/core/osutil.h"

#include "support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Letter case is ignored, a leading '!' inverts the result and parentheses in the pattern are
// skipped. The pattern must cover the whole name: "c*r" takes "car" but not "carx". A '*' may
// stand for nothing, while a '?' needs one character.
TEST(OsUtil, MatchTable) {
  struct Case {
    const char *pattern, *name;
    bool match;
  } cases[] = {
      {"*.TGA", "car.tga", true},
      {"!*.tga", "car.tga", false},
      {"!*.tga", "car.jpg", true},
      {"c?r*", "car", true},
      {"a", "", false},
      {"", "", true},
      {"*", "", true},
      {"?", "", false},
      {"*a*", "xyz", false},
      {"*.*", "a.b.c", true},
      {"(a)b", "AB", true},
      {"c*r", "car", true},
      {"c*r", "carx", false},
      {"*x", "", false},
      {"abc", "ab", false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(QMatch(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST(OsUtil, PowersAndBits) {
  struct {
    // nearest is the smallest power of two not below n, below the largest not above it: 5 gives 8
    // and 4, while 8 gives 8 twice. Zero gives 1 and 0.
    int n, nearest, below;
  } cases[] = {{0, 1, 0}, {1, 1, 1},  {2, 2, 2},         {3, 4, 2},         {5, 8, 4},
               {8, 8, 8}, {9, 16, 8}, {1023, 1024, 512}, {1025, 2048, 1024}};
  for (auto &c : cases) {
    EXPECT_EQ(QNearestPowerOf2(c.n), c.nearest) << c.n;
    EXPECT_EQ(QPowerOf2Below(c.n), c.below) << c.n;
  }
  vtest::MessageCapture cap;
  EXPECT_EQ(QNearestPowerOf2(5, 1), 8);
  EXPECT_TRUE(cap.contains("QNearestPowerOf2(); rounding not yet implemented"));

  // The result is a bit index from 0, not a mask: 0x50 is binary 1010000, so 4. An input of 0 also
  // gives 0, so a caller that must tell it from "bit 0 is set" has to test for zero first.
  EXPECT_EQ(QLowestBit(0), 0);
  EXPECT_EQ(QLowestBit(1), 0);
  EXPECT_EQ(QLowestBit(0x80000000u), 31);
  EXPECT_EQ(QLowestBit(0x50u), 4);
  EXPECT_EQ(QCountBits(0), 0);
  EXPECT_EQ(QCountBits(0xFFFFFFFFu), 32);
  EXPECT_EQ(QCountBits(0x10101u), 3);
}

TEST(OsUtil, NamePieces) {
  EXPECT_STREQ(QGetFileName("a/b\\c.txt"), "c.txt");
  EXPECT_STREQ(QGetFileName("c.txt"), "c.txt");
  EXPECT_STREQ(QGetFileName("dir/"), "");
  EXPECT_STREQ(QGetFileName(""), "");
  EXPECT_EQ(QGetFileName(nullptr), nullptr);

  const char *name = "a.b.c";
  // These lines compare pointers, not text. The result points into the caller's string at the last
  // dot itself, index 3 in "a.b.c", so the dot is part of it. No dot gives null, but an empty name
  // gives the name back.
  EXPECT_EQ(QGetExtension(name), name + 3);
  EXPECT_EQ(QGetExtension("abc"), nullptr);
  const char *empty = "";
  EXPECT_EQ(QGetExtension(empty), empty);

  EXPECT_STREQ(QNativePath("data\\cars/a.ini"), "data/cars/a.ini");
  const char *plain = "data/x";
  // With no backslash to turn, the caller's own pointer comes back, so the result can be the
  // argument itself.
  EXPECT_EQ(QNativePath(plain), plain);
}

TEST(OsUtil, SwapsAndBytes) {
  EXPECT_EQ(QSwap16(0x1234), 0x3412);
  EXPECT_EQ(QSwap32(0x12345678u), 0x78563412u);
  // 1.0f has the bits 0x3F800000, which read backwards by bytes are 0x0000803F.
  EXPECT_EQ(QSwap32Float(0x0000803Fu), 1.0f);
  uint16_t s[] = {0x0102, 0xA0B0};
  QSwap16Array(s, 2);
  EXPECT_EQ(s[0], 0x0201);
  EXPECT_EQ(s[1], 0xB0A0);
  uint32_t w[] = {0x01020304u, 0xAABBCCDDu};
  QSwap32Array(w, 2);
  EXPECT_EQ(w[0], 0x04030201u);
  EXPECT_EQ(w[1], 0xDDCCBBAAu);
  float f[] = {QSwap32Float(0x0000803Fu)};
  QSwap32Array(f, 1);
  uint32_t bits;
  // The bits are copied out because a swapped float may not be compared by value, and reading it
  // through a uint32_t pointer would break the aliasing rules.
  memcpy(&bits, f, 4);
  EXPECT_EQ(bits, 0x0000803Fu);

  // The value is scaled to 0..255 and its fraction dropped, so 0.5 gives 127.5 and then 127.
  // Nothing is clamped; the low byte is kept: 1.5 gives 382, less 256 is 126, and -0.1 gives -25,
  // which wraps to 231.
  struct {
    float value, min, max;
    int byte;
  } cases[] = {{0, 0, 1, 0},      {1, 0, 1, 255},    {0.5f, 0, 1, 127},
               {1.5f, 0, 1, 126}, {15, 10, 20, 127}, {-0.1f, 0, 1, 231}};
  for (auto &c : cases) EXPECT_EQ(QFloatToByte(c.value, c.min, c.max), c.byte) << c.value;
  EXPECT_FLOAT_EQ(QByteToFloat(255, -1, 1), 1);
  EXPECT_FLOAT_EQ(QByteToFloat(0, -1, 1), -1);
  // 51 / 255 is a fifth of the range 0..5, hence 1.
  EXPECT_NEAR(QByteToFloat(51, 0, 5), 1.0f, 1e-6);
}

TEST(OsUtil, HexDump) {
  vtest::MessageCapture cap;
  unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 0xAB, 0xFF};
  QHexDump(bytes, 10);
  char head[64];
  // The dump starts with the address of the data, which differs from run to run, so the expected
  // head is built from the same pointer.
  snprintf(head, sizeof(head), "Hex %p:", (void *)bytes);
  EXPECT_EQ(cap.all(), std::string(head) + " 00 01 02 03 04 05 06 07 ab ff\n");
  cap.clear();
  QHexDump(bytes, 0);
  snprintf(head, sizeof(head), "Hex %p:\n", (void *)bytes);
  EXPECT_EQ(cap.all(), head);
}

// The steps build on each other: a/b/c made here later holds data.bin, which is the source of the
// copy and must be gone before the folder can be removed.
TEST(OsFiles, FilesAndFolders) {
  vtest::TempDir tmp;
  std::string abc = tmp.file("a/b/c");
  EXPECT_FALSE(QDirExists(abc.c_str()));
  EXPECT_TRUE(QCreateDirs(abc.c_str()));
  EXPECT_TRUE(QDirExists(tmp.file("a").c_str()));
  EXPECT_TRUE(QDirExists(tmp.file("a/b").c_str()));
  EXPECT_TRUE(QDirExists(abc.c_str()));
  EXPECT_TRUE(QCreateDirs(abc.c_str())) << "an existing folder is success";
  EXPECT_TRUE(QCreateDirs((tmp.file("x\\y\\z")).c_str())) << "backslashes separate too";
  EXPECT_TRUE(QDirExists(tmp.file("x/y/z").c_str()));
  EXPECT_FALSE(QFileExists(abc.c_str())) << "a folder is not a file";

  std::string f = tmp.file("a/b/c/data.bin");
  std::string bytes(3000, '\0');
  // 7 and 256 share no factor, so the pattern runs through all 256 byte values, zero bytes and
  // line ends included.
  for (size_t i = 0; i < bytes.size(); i++) bytes[i] = char(i * 7);
  EXPECT_TRUE(QWriteFile(f.c_str(), bytes.data(), int(bytes.size())));
  EXPECT_TRUE(QFileExists(f.c_str()));
  EXPECT_FALSE(QDirExists(f.c_str()));
  EXPECT_EQ(QFileSize(f.c_str()), 3000);

  char head[5] = {};
  // Asking for fewer bytes than the file holds is a success.
  EXPECT_TRUE(QReadFile(f.c_str(), head, 4));
  EXPECT_EQ(std::string(head, 4), bytes.substr(0, 4));

  std::string copy = tmp.file("copy.bin");
  EXPECT_TRUE(QCopyFile(f.c_str(), copy.c_str()));
  EXPECT_EQ(vtest::ReadFileBytes(copy), bytes);
  EXPECT_FALSE(QCopyFile(tmp.file("missing").c_str(), tmp.file("copy2").c_str()));
  // A copy that fails for want of a source must not leave an empty target behind.
  EXPECT_FALSE(QFileExists(tmp.file("copy2").c_str()));
  EXPECT_FALSE(QCopyFile(f.c_str(), tmp.file("nodir/copy").c_str()));

  // Missing and unusable names
  EXPECT_EQ(QFileSize(tmp.file("missing").c_str()), -1);
  EXPECT_EQ(QFileSize(""), -1);
  EXPECT_EQ(QFileSize(abc.c_str()), -1);
  EXPECT_FALSE(QFileExists(""));
  EXPECT_FALSE(QFileExists(nullptr));
  EXPECT_FALSE(QReadFile(tmp.file("missing").c_str(), head, 4));
  EXPECT_FALSE(QWriteFile(tmp.file("nodir/f").c_str(), "x", 1));

  // Null data is accepted with a length of 0 and still makes the file; its size 0 is distinct from
  // the -1 of a missing one.
  EXPECT_TRUE(QWriteFile(tmp.file("empty").c_str(), nullptr, 0));
  EXPECT_EQ(QFileSize(tmp.file("empty").c_str()), 0);

  // Removing: a folder only when empty
  EXPECT_FALSE(QRemoveDir(tmp.file("a/b").c_str()));
  EXPECT_TRUE(QRemoveFile(f.c_str()));
  EXPECT_FALSE(QRemoveFile(f.c_str()));
  EXPECT_TRUE(QRemoveDir(abc.c_str()));
  EXPECT_FALSE(QDirExists(abc.c_str()));

  EXPECT_TRUE(QMkDir(abc.c_str()));
  EXPECT_TRUE(QMkDir(abc.c_str()));
  EXPECT_FALSE(QMkDir(copy.c_str())) << "a file is in the way";
  // QMkDir makes one level only; missing parents are the business of QCreateDirs.
  EXPECT_FALSE(QMkDir(tmp.file("no/such/parent").c_str()));
  EXPECT_FALSE(QCreateDirs((copy + "/sub").c_str())) << "a file as parent";
}

} // namespace

#include "vendax/core/qstring.h"

#include <unistd.h>

namespace {

TEST(OsUtil, PathCombine) {
  struct {
    const char *dir, *sub, *out;
  } cases[] = {
      {"/data", "..", "/"},
      {"data/cars", "..", "data"},
      {"/", "x", "/x"},
      {"/", "..", "/"},
      {"data", "..", ""},
      {"/a/b", "..", "/a"},
      {"data", "cars", "data/cars"},
      {"", "x", "/x"},
      {"", "..", ""},
  };
  for (auto &c : cases) {
    // The old text shows that a result of "" was really written and not just left alone.
    qstring out("old");
    QPathCombine(c.dir, c.sub, out);
    EXPECT_STREQ(out.GetCString(), c.out) << c.dir << " + " << c.sub;
  }
}

TEST(OsUtil, WorkingFolderAndHost) {
  vtest::TempDir tmp;
  qstring old;
  QGetCurrentDir(old);
  EXPECT_TRUE(old.IsNotEmpty());
  EXPECT_EQ(QSetCurrentDir(qstring(tmp.path().c_str())), 0);
  qstring now;
  QGetCurrentDir(now);
  char real[4096];
  // The system reports the working folder with symbolic links resolved, so the expected path is
  // resolved as well.
  ASSERT_TRUE(realpath(tmp.path().c_str(), real));
  EXPECT_STREQ(now.GetCString(), real);
  EXPECT_EQ(QSetCurrentDir(qstring(tmp.file("missing").c_str())), -1);
  EXPECT_EQ(QSetCurrentDir(old), 0);

  qstring host;
  QGetHostName(host);
  char expect[256] = {};
  // gethostname need not end a cut name with a zero; the cleared buffer and the byte held back
  // make sure there is one.
  gethostname(expect, sizeof(expect) - 1);
  EXPECT_STREQ(host.GetCString(), expect);
}

} // namespace

namespace {

int wakeUps;
void CountWakeUp() { wakeUps++; }

TEST(OsUtil, PowerSavingWakeUpUsesTheDisplaysRoutine) {
  vtest::MessageCapture cap;
  QPowerSavingWakeUp();
  QPowerSavingWakeUp();
  EXPECT_EQ(cap.count(), 1u) << "noted once without a display";
  // The setter returns the routine it replaces. Null here means that none may have been set before
  // this test.
  EXPECT_EQ(QSetPowerSavingWakeUpFunc(&CountWakeUp), nullptr);
  QPowerSavingWakeUp();
  EXPECT_EQ(wakeUps, 1);
  EXPECT_EQ(QSetPowerSavingWakeUpFunc(nullptr), &CountWakeUp);
  EXPECT_EQ(cap.count(), 1u);
}

} // namespace

namespace {

TEST(OsFiles, CopyOntoItselfLosesNothing) {
  vtest::TempDir tmp;
  std::string f = tmp.file("keep.txt");
  vtest::WriteFileBytes(f, "precious");
  EXPECT_FALSE(QCopyFile(f.c_str(), f.c_str()));
  // The same file under another spelling: comparing the two names as text would not notice it, and
  // opening the target for writing would empty the source.
  EXPECT_FALSE(QCopyFile(f.c_str(), (tmp.path() + "/./keep.txt").c_str()));
  EXPECT_EQ(vtest::ReadFileBytes(f), "precious");
  EXPECT_FALSE(QCopyFile(f.c_str(), ""));
  EXPECT_FALSE(QWriteFile(nullptr, "x", 1));
  char buf[4];
  EXPECT_FALSE(QReadFile(tmp.path().c_str(), buf, 4)) << "a folder is not read";
}

// Names written where letter case did not count find their file; an exact
// match comes first, a folder never stands in for a file.
TEST(OsFiles, AFileNamedInAnyCase) {
  vtest::TempDir tmp;
  vtest::WriteFileBytes(tmp.file("Post.DOF"), "p");
  vtest::WriteFileBytes(tmp.file("both.dof"), "b");
  // This needs a file system that tells letter case apart, or the two names would be one file. 'B'
  // sorts before 'b', so BOTH.dof is the first candidate for "Both.dof".
  vtest::WriteFileBytes(tmp.file("BOTH.dof"), "B");
  std::filesystem::create_directories(tmp.file("Folder.dof"));
  const struct {
    std::string asked, found;
  } cases[] = {
      {tmp.file("post.dof"), tmp.file("Post.DOF")},
      {tmp.file("POST.dof"), tmp.file("Post.DOF")},
      {tmp.file("Post.DOF"), tmp.file("Post.DOF")},
      {tmp.file("both.dof"), tmp.file("both.dof")},
      {tmp.file("Both.dof"), tmp.file("BOTH.dof")}, // the first by byte order
      {tmp.file("folder.dof"), tmp.file("folder.dof")},
      {tmp.file("none.dof"), tmp.file("none.dof")},
      {tmp.file("no/such/post.dof"), tmp.file("no/such/post.dof")},
      {"", ""},
  };
  for (const auto &c : cases) EXPECT_EQ(QFileNameAnyCase(c.asked.c_str()), c.found) << c.asked;
}

} // namespace
