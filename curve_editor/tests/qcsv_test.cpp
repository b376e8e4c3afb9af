/*
 * Checks the CSV reader in two layers: GetField splitting a record already in memory, and QCSVFile
 * fetching records from disk. QCSVText puts its record straight into the line buffer, so field
 * parsing is tested without a file. The file tests settle what counts as a record, that counting
 * leaves the reading position alone, and what a reader without an open file answers.
 */
#include "qcsv.h"

#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// A source of records held in memory, to see GetField on its own.
struct QCSVText : QCSV {
  // Passing the record through "%s" keeps percent signs in it literal, and snprintf cuts it to the
  // buffer and ends it with a NUL.
  explicit QCSVText(const std::string &record) { snprintf(line_, lineSize_, "%s", record.c_str()); }
  int NoofRecs() override { return 1; }
  bool NextRecord() override { return false; }
};

// Asks for n fields even where the record has fewer; the missing ones are expected as empty
// strings. The limit max is also the real size of the buffer.
std::vector<std::string> Fields(QCSV &csv, int n, int max = 1024) {
  std::vector<std::string> out;
  std::vector<char> buf(max);
  for (int i = 0; i < n; i++) {
    csv.GetField(i, buf.data(), max);
    out.push_back(buf.data());
  }
  return out;
}

TEST(QCSV, FieldsOfRecords) {
  // Quotes around a field are dropped, commas inside them don't split, and a doubled quote inside
  // stands for one. An unclosed quote runs to the end of the record. Spaces and tabs next to a
  // comma belong to the field.
  const struct {
    std::string record;
    std::vector<std::string> fields; // the first four
  } cases[] = {
      {"1.5,\"2,5\",x\n", {"1.5", "2,5", "x", ""}},
      {"\"\"\"\"hi\"\"\"\"\r\n", {"\"hi\"", "", "", ""}},
      {"\"say \"\"a\"\", b\",2", {"say \"a\", b", "2", "", ""}},
      {",,3,", {"", "", "3", ""}},
      {"\n", {"", "", "", ""}},
      {"", {"", "", "", ""}},
      {"a b ,  c\t,d", {"a b ", "  c\t", "d", ""}},
      {"\"open,never closed", {"open,never closed", "", "", ""}},
      {"1\r\n2,3", {"12", "3", "", ""}}, // line ends are never copied
  };
  for (const auto &c : cases) {
    QCSVText csv(c.record);
    EXPECT_EQ(Fields(csv, 4), c.fields) << c.record;
  }
}

TEST(QCSV, FieldLongerThanTheBufferIsCut) {
  QCSVText csv("abcdefghij,\"klmnopqrstuvwxyz\",z");
  // One byte larger than the size passed on, so that a write past the limit would overwrite the
  // last '#'. A limit of 5 leaves four characters and the terminator: "klmn".
  char small[6];
  memset(small, '#', sizeof(small));
  EXPECT_TRUE(csv.GetField(1, small, 5)); // only 5 of the 6 bytes may be used
  EXPECT_STREQ(small, "klmn");
  EXPECT_EQ(small[5], '#');
  // With room for the terminator alone the field comes out empty, and the call still returns true.
  char one[1];
  EXPECT_TRUE(csv.GetField(0, one, 1));
  EXPECT_EQ(one[0], 0);
}

struct QCSVFileTest : ::testing::Test {
  vtest::TempDir dir;
  vtest::MessageCapture messages;
  std::string Write(const std::string &bytes, const char *name = "in.csv") {
    vtest::WriteFileBytes(dir.file(name), bytes);
    return dir.file(name);
  }
  static std::vector<std::string> Records(QCSVFile &csv) {
    std::vector<std::string> out;
    while (csv.NextRecord()) out.push_back(csv.GetRecord());
    return out;
  }
};

TEST_F(QCSVFileTest, RecordsAndTheirCount) {
  // Records keep their line ends, so "\r\n" and "\n" stay distinguishable here; GetField is what
  // leaves them out.
  const struct {
    std::string bytes;
    std::vector<std::string> records;
  } cases[] = {
      {"1,2\n3,4\n", {"1,2\n", "3,4\n"}},
      {"1,2\r\n3,4", {"1,2\r\n", "3,4"}}, // a last line without its end counts too
      {"\n\n", {"\n", "\n"}},
      {"", {}},
      {std::string("a\n\0b\nc\n", 7), {"a\n", "c\n"}}, // a line starting with NUL is skipped
  };
  for (const auto &c : cases) {
    std::string path = Write(c.bytes);
    QCSVFile csv(path.c_str());
    ASSERT_TRUE(csv.IsOpen());
    // Counted before anything is read: the full list expected next shows that counting didn't use
    // up records.
    EXPECT_EQ(csv.NoofRecs(), int(c.records.size())) << c.bytes;
    EXPECT_EQ(Records(csv), c.records) << c.bytes;
    EXPECT_FALSE(csv.NextRecord());
    EXPECT_STREQ(csv.GetRecord(), "");
    EXPECT_EQ(csv.NoofRecs(), int(c.records.size())); // counted once, reading kept its place
  }
}

TEST_F(QCSVFileTest, OverlongLineIsOneRecord) {
  // The part of the line that doesn't fit must be thrown away, or the next NextRecord would return
  // the leftover sevens instead of "2,3".
  std::string longField(QCSV::LINE_SIZE + 500, '7');
  std::string path = Write("1," + longField + "\n2,3\n");
  QCSVFile csv(path.c_str());
  ASSERT_TRUE(csv.NextRecord());
  char f[1024];
  csv.GetField(0, f, sizeof(f));
  EXPECT_STREQ(f, "1");
  csv.GetField(1, f, sizeof(f));
  // 1023 characters are what a 1024-byte buffer holds beside its terminator.
  EXPECT_EQ(std::string(f), std::string(1023, '7'));
  ASSERT_TRUE(csv.NextRecord());
  EXPECT_STREQ(csv.GetRecord(), "2,3\n");
  EXPECT_FALSE(csv.NextRecord());
  EXPECT_EQ(csv.NoofRecs(), 2);
}

TEST_F(QCSVFileTest, MissingFileLeavesTheReaderWithout) {
  std::string path = dir.file("none.csv");
  QCSVFile csv(path.c_str());
  EXPECT_FALSE(csv.IsOpen());
  EXPECT_FALSE(csv.NextRecord());
  EXPECT_EQ(csv.NoofRecs(), 0);
  // Starts as "x", so the empty string below proves that GetField wrote to the buffer even without
  // a record.
  char f[8] = "x";
  EXPECT_TRUE(csv.GetField(0, f, sizeof(f)));
  EXPECT_STREQ(f, "");
  EXPECT_TRUE(messages.contains("QCSVFile ctor: can't open '" + path + "'\n"));
}

// The access mode of the descriptor that has the file open (-1 when none has).
int OpenAccessMode(const std::string &path) {
  // Each entry here is a link to the file its descriptor has open. The match is on the path's
  // text, so the path must be spelled as the kernel reports it: absolute, with links resolved.
  for (const auto &e : std::filesystem::directory_iterator("/proc/self/fd")) {
    // Makes read_symlink report a failure through ec instead of throwing; the empty path it then
    // returns doesn't match and the entry is skipped.
    std::error_code ec;
    if (std::filesystem::read_symlink(e.path(), ec) != std::filesystem::path(path)) continue;
    std::ifstream info("/proc/self/fdinfo/" + e.path().filename().string());
    std::string key;
    while (info >> key) {
      if (key != "flags:") continue;
      std::string octal;
      info >> octal;
      // The kernel writes the flags in octal, with the access mode in the lowest bits: 0100002
      // masked with O_ACCMODE leaves 2, which is O_RDWR.
      return int(std::stol(octal, nullptr, 8) & O_ACCMODE);
    }
  }
  return -1;
}

TEST_F(QCSVFileTest, ReadOnlyFileOpensAndStaysUnchanged) {
  std::string path = Write("5,6\n");
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  {
    QCSVFile csv(path.c_str());
    ASSERT_TRUE(csv.IsOpen());
    EXPECT_EQ(OpenAccessMode(path), O_RDONLY); // root could open it for writing too
    EXPECT_EQ(csv.NoofRecs(), 1);
    EXPECT_TRUE(messages.contains("QCSV: NoofRecs()=1\n"));
    ASSERT_TRUE(csv.NextRecord());
    EXPECT_STREQ(csv.GetRecord(), "5,6\n");
  }
  // Read once the reader is destroyed, so a write made while closing would show as well.
  EXPECT_EQ(vtest::ReadFileBytes(path), "5,6\n");
}

} // namespace
