/*
 * Checks the heap wrappers: the plain q functions, which keep a count of live blocks, and the Mq
 * functions, which share that count and add guard bytes, fill patterns and the caller's file and
 * line. Counts are compared with one taken at the start of the test, since other blocks may be
 * live already. What the debug functions find is reported as messages, so tests hold a
 * MessageCapture and match its texts. Options and the break serial outlast a call, so tests that
 * set them put them back to 0.
 */
#include "vendax/core/memory.h"
#include "support.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Memory, CountingFunctions) {
  int before = qmemgetlivecount();
  // An empty string still gets a block of its own, which counts and must be freed.
  char *empty = qstrdup("");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], 0);
  EXPECT_EQ(qmemgetlivecount(), before + 1);
  char *copy = qstrdup("abc");
  EXPECT_STREQ(copy, "abc");
  auto *zeroed = static_cast<unsigned char *>(qcalloc(64));
  for (int i = 0; i < 64; i++) ASSERT_EQ(zeroed[i], 0);
  void *raw = qmalloc(16);
  // Four blocks are live here: empty, copy, zeroed and raw.
  EXPECT_EQ(qmemgetlivecount(), before + 4);
  qfree(empty);
  qfree(copy);
  qfree(zeroed);
  qfree(raw);
  // Freeing null must not lower the count; otherwise the next line would see before - 1.
  qfree(nullptr);
  EXPECT_EQ(qmemgetlivecount(), before);
  EXPECT_EQ(qstrdup(nullptr), nullptr);
}

TEST(Memory, DebugBlocksAreFilledAndCounted) {
  int before = qmemgetlivecount();
  auto *z = static_cast<unsigned char *>(Mqcalloc(10, "a.cpp", 1));
  // MQ_NEW asks for the 0xCC fill instead of zeros, so memory that is read before being set is
  // recognizable.
  auto *n = static_cast<unsigned char *>(Mqalloc(10, "a.cpp", 2, MQ_NEW));
  char *s = Mqstrdup("text", "a.cpp", 3);
  ASSERT_TRUE(z && n && s);
  for (int i = 0; i < 10; i++) {
    EXPECT_EQ(z[i], 0);
    EXPECT_EQ(n[i], 0xCC);
  }
  EXPECT_STREQ(s, "text");
  EXPECT_EQ(qmemgetlivecount(), before + 3);
  vtest::MessageCapture cap;
  // False means the guards are intact; DamagedGuardsAreReported gets true for a damaged block.
  EXPECT_FALSE(MqCheckGuards(z));
  MqCheckAll();
  EXPECT_EQ(cap.count(), 0u);
  Mqfree(z, "a.cpp", 4);
  Mqfree(n, "a.cpp", 5);
  Mqfree(s, "a.cpp", 6);
  EXPECT_EQ(qmemgetlivecount(), before);
  EXPECT_EQ(cap.count(), 0u);
}

TEST(Memory, DamagedGuardsAreReported) {
  vtest::MessageCapture cap;
  char *behind = static_cast<char *>(Mqcalloc(4, "engine.cpp", 40));
  char *front = static_cast<char *>(Mqcalloc(30, "track.cpp", 7));
  // Fills the four bytes exactly, without a terminator, so behind[4] is the first guard byte. In
  // the dump expected below, 61 62 63 64 are these letters and the 58 after them is the 'X'.
  memcpy(behind, "abcd", 4);
  behind[4] = 'X'; // one byte past the end, into the trailing guard
  // The byte just before the block is the last one of the leading guard.
  front[-1] = 'X';
  MqCheckAll();
  std::string all = cap.all();
  EXPECT_NE(all.find("engine.cpp(40): qcalloc(4) [serial "), std::string::npos) << all;
  EXPECT_NE(all.find("] (unreported)\n"), std::string::npos) << all;
  EXPECT_NE(all.find("  : abcd\n"), std::string::npos) << all;
  EXPECT_NE(all.find("  ^^^ Bytes trashed behind end of allocation!\n"), std::string::npos);
  EXPECT_NE(all.find("track.cpp(7): qcalloc(30)"), std::string::npos) << all;
  EXPECT_NE(all.find("  ^^^ Bytes trashed in front of allocation!\n"), std::string::npos);
  // The dump of the small block stops at its trailing guard.
  EXPECT_NE(all.find(" 48 45 41 44 61 62 63 64 58 52 41 4c\n"), std::string::npos) << all;
  cap.clear();
  EXPECT_TRUE(MqCheckGuards(behind));
  // Puts back the bytes the guards held at these two places. The blocks then pass MqCheckAll()
  // again and can be freed as undamaged.
  behind[4] = 'T';
  front[-1] = 'D';
  cap.clear();
  MqCheckAll();
  EXPECT_EQ(cap.count(), 0u) << cap.all();
  Mqfree(behind, "engine.cpp", 41);
  Mqfree(front, "track.cpp", 8);
}

// Five calls give five messages in call order, and the texts are matched by index.
TEST(Memory, BadRequests) {
  vtest::MessageCapture cap;
  EXPECT_EQ(Mqalloc(0, "x.cpp", 12, 0), nullptr);
  EXPECT_EQ(Mqalloc(-5, "x.cpp", 13, 0), nullptr);
  Mqfree(nullptr, "x.cpp", 14);
  EXPECT_EQ(Mqtotalmem(), -1);
  EXPECT_EQ(Mqtotalallocs(), -1);
  // Stops the test on a wrong count, since the indexes 0 to 4 below would run past the end of a
  // shorter list.
  ASSERT_EQ(cap.count(), 5u) << cap.all();
  EXPECT_EQ(cap.texts()[0], "# Bad allocation length (0) in 'x.cpp', line 12\n");
  EXPECT_EQ(cap.texts()[1], "# Bad allocation length (-5) in 'x.cpp', line 13\n");
  // "(nil)" is how glibc prints a null pointer with %p; another C library may print it
  // differently.
  EXPECT_EQ(cap.texts()[2], "** Error: Mqfree((nil)) in x.cpp:14\n");
  EXPECT_EQ(cap.texts()[3], "** Error: Mqtotalmem NYI for VLD\n");
  EXPECT_EQ(cap.texts()[4], "** Error: Mqtotalallocs NYI for VLD\n");
  EXPECT_FALSE(MqIsActive());
}

TEST(Memory, SourceLineOfABadRequest) {
  vtest::TempDir dir;
  std::string src = dir.file("src.cpp");
  vtest::WriteFileBytes(src, "line one\nline two\nline three\n");
  vtest::MessageCapture cap;
  EXPECT_EQ(Mqalloc(0, src.c_str(), 2, 0), nullptr);
  EXPECT_NE(cap.all().find("> line two"), std::string::npos) << cap.all();
  EXPECT_EQ(cap.all().find("line three"), std::string::npos) << cap.all();
}

TEST(Memory, BreakOnSerial) {
  void *first = Mqalloc(1, "b.cpp", 1, 0);
  vtest::MessageCapture cap;
  // Serials count every debug allocation; find the next one from the report.
  MqReportAll();
  std::string all = cap.all();
  size_t at = all.find("[serial ");
  ASSERT_NE(at, std::string::npos);
  // The 8 skips "[serial " and atoi stops at the first character that isn't a digit: "[serial 41]"
  // would give 41, so next is 42. This takes the first entry of the report, so the block made
  // above must be entry #0, which is checked below.
  int next = atoi(all.c_str() + at + 8) + 1;
  // rfind with position 0 can match only at the start, which makes this a starts-with check.
  EXPECT_EQ(all.rfind("ALL ALLOCATIONS\n", 0), 0u);
  EXPECT_NE(all.find("#0: b.cpp(1): qcalloc(1)"), std::string::npos) << all;
  cap.clear();
  MqbreakAlloc(next);
  void *second = Mqalloc(1, "b.cpp", 2, 0);
  EXPECT_EQ(cap.all(),
            "** Error: Malloc break set with MqbreakAlloc(" + std::to_string(next) + ")\n");
  // Clears the break before the test ends, as the setting would outlast it.
  MqbreakAlloc(0);
  Mqfree(first, "b.cpp", 3);
  Mqfree(second, "b.cpp", 4);
}

TEST(Memory, KeptFreedBlocksAreChecked) {
  MqSetOptions(MQ_KEEP_FREED);
  vtest::MessageCapture cap;
  auto *p = static_cast<unsigned char *>(Mqcalloc(8, "k.cpp", 9));
  Mqfree(p, "k.cpp", 10);
  EXPECT_EQ(cap.all(), "> qfree: keep freed (8)\n");
  // Reading the block after Mqfree works only because MQ_KEEP_FREED holds on to it. The 0xFA fill
  // is what later checks compare against, so the single 0 written to p[3] shows up.
  for (int i = 0; i < 8; i++) ASSERT_EQ(p[i], 0xFA);
  cap.clear();
  MqCheckAll();
  EXPECT_EQ(cap.count(), 0u);
  p[3] = 0; // written after it was freed
  MqCheckAll();
  EXPECT_NE(cap.all().find("k.cpp(9): qcalloc(8)"), std::string::npos) << cap.all();
  EXPECT_NE(cap.all().find("  ^^^ Memory modified after having been freed!\n"), std::string::npos);
  // The options are global; left on, they would make later tests keep their freed blocks too.
  MqSetOptions(0);
}

TEST(Memory, ReportShowsHandles) {
  vtest::TempDir dir;
  vtest::MessageCapture cap;
  // Sets the handle count that the next report compares with. The file opened in between is the
  // one new handle expected.
  MqReport(1, "start");
  cap.clear();
  FILE *fp = fopen(dir.file("held").c_str(), "w");
  ASSERT_NE(fp, nullptr);
  MqReport(1, nullptr);
  fclose(fp);
  std::string all = cap.all();
  // A null title is printed as "-".
  EXPECT_EQ(all.rfind("### Vendax Memory Report (-) ###\n", 0), 0u) << all;
  EXPECT_NE(all.find("Number of handles changed from "), std::string::npos) << all;
  EXPECT_NE(all.find(" (1 new ones)\n"), std::string::npos) << all;
  EXPECT_NE(all.find("Handle count: "), std::string::npos);
  EXPECT_NE(all.find(std::string(69, '#') + "\n"), std::string::npos);
  cap.clear();
  // Closing the file changed the handle count again, yet with 0 as the first argument the report
  // must not mention it.
  MqReport(0, "again");
  EXPECT_EQ(cap.all().find("Number of handles"), std::string::npos);
  cap.clear();
  MqCheckUninitialized(nullptr);
  EXPECT_EQ(cap.all(), "### Vendax Check Uninitialized (-) ###\n");
}

} // namespace
