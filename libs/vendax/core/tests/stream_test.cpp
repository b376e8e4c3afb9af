/*
 * Checks the file and string helpers: qfopen and qfclose keep a count of open files, qfopen takes
 * backslashes in paths, and qstrncpy stays within the size it is given.
 */
#include "vendax/core/stream.h"
#include "support.h"

#include <gtest/gtest.h>

namespace {

TEST(Stream, OpenAndCloseAreCounted) {
  vtest::TempDir dir;
  vtest::MessageCapture cap;
  // The count is shared by the whole process, so the test compares against this starting value
  // instead of zero.
  int before = qfopen_count();
  FILE *w = qfopen(dir.file("f").c_str(), "wb");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(qfopen_count(), before + 1);
  EXPECT_EQ(qfopen(dir.file("missing").c_str(), "rb"), nullptr);
  EXPECT_EQ(qfopen_count(), before + 1);
  qfclose(w);
  EXPECT_EQ(qfopen_count(), before);
  EXPECT_EQ(cap.count(), 0u);
  qfclose(nullptr);
  EXPECT_EQ(qfopen_count(), before);
  EXPECT_EQ(cap.all(), "** Error: qfclose(0) called\n");
}

TEST(Stream, BackslashIsAFolderSeparator) {
  vtest::TempDir dir;
  std::filesystem::create_directory(dir.file("cars"));
  vtest::WriteFileBytes(dir.file("cars/car.ini"), "x");
  FILE *fp = qfopen((dir.path() + "\\cars\\car.ini").c_str(), "rb");
  ASSERT_NE(fp, nullptr);
  EXPECT_EQ(fgetc(fp), 'x');
  qfclose(fp);
}

TEST(Stream, BoundedCopy) {
  struct Case {
    int size;
    const char *src, *out;
  } cases[] = {
      {1, "abc", ""}, {2, "abc", "a"}, {4, "abc", "abc"}, {10, "abc", "abc"}, {4, nullptr, ""},
  };
  for (auto &c : cases) {
    char buf[12];
    memset(buf, '#', sizeof(buf));
    // The size includes the terminating zero: size 2 leaves room for "a" alone. The '#' just past
    // the size must survive; the largest size, 10, keeps that check inside the 12-byte buffer.
    qstrncpy(buf, c.size, c.src);
    EXPECT_STREQ(buf, c.out) << c.size;
    EXPECT_EQ(buf[c.size], '#') << "written past size " << c.size;
  }
  char untouched[2] = {'#', '#'};
  qstrncpy(untouched, 0, "abc");
  EXPECT_EQ(untouched[0], '#');
}

} // namespace
