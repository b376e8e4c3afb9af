// The engine's global helpers: the data file finder and the main settings,
// value shaping, time and number forms, driver names, and reports that reach
// the console through its hook.
#include "engine/core/rcontext.h"
#include "engine/core/rscopedview.h"
#include "engine/core/tests/coretest.h"
#include "engine/core/vkdrivernames.h"
#include "engine/core/vkfiles.h"
#include "engine/core/vkformat.h"
#include "engine/core/vkreport.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

void Touch(const std::string &path) {
  if (fs::path(path).has_parent_path()) fs::create_directories(fs::path(path).parent_path());
  vtest::WriteFileBytes(path, "x");
}

// Gives each test a working folder, where the relative paths below are resolved, and a second
// folder to serve as the VELKOR root. The variable is cleared before and after, so that a value
// from the caller's environment can't change the answers and none is left for the next test.
class FindDataFile : public ::testing::Test {
protected:
  void SetUp() override { unsetenv("VELKOR"); }
  void TearDown() override { unsetenv("VELKOR"); }
  vtest::TempDir work_{true};
  vtest::TempDir root_;
};

// The rows together fix the order: the name as given, the data folder, the alternative folder,
// then the same two folders below the VELKOR root. When nothing is found, the answer is still the
// path in the data folder, so the caller has a name to open or report.
TEST_F(FindDataFile, TriesTheCandidatesInOrder) {
  // Each row: files present (relative to the working folder, "R/" the
  // VELKOR root), whether VELKOR is set, the expected answer.
  struct Case {
    std::vector<std::string> files;
    bool velkor;
    std::string expected;
  } cases[] = {
      {{"img.tga", "data/img.tga"}, false, "img.tga"},
      {{"data/img.tga", "alt/img.tga"}, false, "data/img.tga"},
      {{"alt/img.tga"}, false, "alt/img.tga"},
      {{}, false, "data/img.tga"},
      {{"R/alt/img.tga"}, false, "data/img.tga"}, // no root: the alternative only directly
      {{"R/data/img.tga", "R/alt/img.tga"}, true, "R/data/img.tga"},
      {{"R/alt/img.tga"}, true, "R/alt/img.tga"},
      {{"alt/img.tga", "R/data/img.tga"}, true, "alt/img.tga"},
  };
  for (const Case &c : cases) {
    // The rows share both folders, so the files of the row before must go first or they could
    // answer for this one.
    fs::remove_all("data");
    fs::remove_all("alt");
    fs::remove("img.tga");
    fs::remove_all(root_.path() + "/data");
    fs::remove_all(root_.path() + "/alt");
    // substr(1) drops the R but keeps the slash, so R/alt/img.tga becomes the root's path followed
    // by /alt/img.tga.
    for (const std::string &f : c.files)
      Touch(f.rfind("R/", 0) == 0 ? root_.path() + f.substr(1) : f);
    if (c.velkor)
      setenv("VELKOR", root_.path().c_str(), 1);
    else
      unsetenv("VELKOR");
    std::string expected = c.expected;
    if (expected.rfind("R/", 0) == 0) expected = root_.path() + expected.substr(1);
    EXPECT_EQ(vkFindDataFile("img.tga", "data", "alt"), expected) << c.expected;
  }
  // VELKOR is still set from the last row, so this also covers a file that is missing below the
  // root when no alternative folder is given.
  EXPECT_STREQ(vkFindDataFile("none.tga", "data"), "data/none.tga");
}

// A refused name gives an empty string, not null and not the fallback path in the data folder. The
// list has steps upward and absolute paths, with both kinds of slash.
TEST_F(FindDataFile, NamesFromDataStayInsideTheRoots) {
  vtest::MessageCapture messages;
  for (const char *name : {"../outside.txt", "data/../../outside.txt", "..\\outside.txt",
                           "/etc/passwd", "\\etc\\passwd", ".."}) {
    // Cleared for each name, so that an earlier refusal can't pass for this one's.
    messages.clear();
    EXPECT_STREQ(vkFindDataFile(name, "data"), "") << name;
    EXPECT_TRUE(messages.contains("vkFindDataFile(); refused")) << name;
  }
  // Dots inside a name are fine.
  Touch("data/a..b.tga");
  EXPECT_STREQ(vkFindDataFile("a..b.tga", "data"), "data/a..b.tga");
  // The same guard, asked directly, names its caller.
  messages.clear();
  EXPECT_FALSE(vkCheckDataName("sub/../../x.tga", "RTrack:LoadSpecial()"));
  EXPECT_TRUE(messages.contains("RTrack:LoadSpecial(); refused 'sub/../../x.tga'"));
  // Two dots are refused only as a whole path part; inside a file name they pass. A null name
  // passes as well, as the next line shows.
  EXPECT_TRUE(vkCheckDataName("sub/x..tga", "caller"));
  EXPECT_TRUE(vkCheckDataName(nullptr, "caller"));
}

// An ID has 1 to 32 characters out of letters, digits and the underscore. The row of 32 letters
// and a space breaks both rules and expects the length message, so the length is checked first.
TEST(Helpers, IdsOfCarsAndTracks) {
  struct Case {
    std::string id;
    const char *message; // null: accepted
  } cases[] = {
      {std::string(32, 'a'), nullptr},
      {"Oval_2", nullptr},
      {std::string(33, 'a'), "is too long. Max is 32 chars"},
      {std::string(32, 'a') + " ", "is too long. Max is 32 chars"},
      {"my track", "contains invalid chars; only use AZaz09_"},
      {"../x", "contains invalid chars"},
      {"", "invalid; empty"},
  };
  for (const Case &c : cases) {
    vtest::MessageCapture messages;
    EXPECT_EQ(vkIsValidID(c.id.c_str()), c.message == nullptr) << c.id;
    if (c.message)
      EXPECT_TRUE(messages.contains(c.message)) << c.id << ": " << messages.all();
    else
      EXPECT_EQ(messages.count(), 0u) << c.id;
  }
}

// A folder name of 300 characters doesn't fit. The answer is then empty and a message is left,
// since a shortened path could name a different file.
TEST_F(FindDataFile, OverlongCandidatesAreNotCut) {
  std::string dir(300, 'd');
  vtest::MessageCapture messages;
  EXPECT_STREQ(vkFindDataFile("x.tga", dir.c_str()), "");
  EXPECT_TRUE(messages.contains("too long"));
}

// Key a is in both files and comes from MAIN_FILE; key b is only in velkor.ini and is found there.
// With MAIN_FILE null, the opener reports it, sets it to velkor.ini and reads that file, so a
// becomes 1.
TEST_F(FindDataFile, MainSettingsTakeVelkorIniAsFallback) {
  vtest::WriteFileBytes("velkor.ini", "a=1\nb=2\n");
  vtest::WriteFileBytes(root_.file("mine.ini"), "a=5\n");
  std::string mine = root_.file("mine.ini");
  // MAIN_FILE holds a bare pointer into this string, so mine has to live for as long as the
  // pointer is in use.
  MAIN_FILE = mine.c_str();
  std::unique_ptr<QInfo> info(vkOpenInfoFile());
  EXPECT_EQ(info->GetInt("a", 0), 5);
  EXPECT_EQ(info->GetInt("b", 0), 2);
  MAIN_FILE = nullptr;
  vtest::MessageCapture messages;
  info.reset(vkOpenInfoFile());
  EXPECT_STREQ(MAIN_FILE, "velkor.ini");
  EXPECT_TRUE(messages.contains("vkOpenInfoFile: MAIN_FILE='(null)'"));
  EXPECT_EQ(info->GetInt("a", 0), 1);
  // MAIN_FILE is global and would carry its value into later tests.
  MAIN_FILE = nullptr;
}

// At linearity 1 the input comes back unchanged, at 0 it is cubed (0.5 gives 0.125), and at 2 it
// is bent the other way (0.875, which is 1 - 0.125). The sign is kept, and the ends 1 and -1 stay
// in place at the in-between settings tried.
TEST(Helpers, LinearityShapesInputs) {
  struct {
    float x, linearity, expected;
  } cases[] = {{0.5f, 0, 0.125f},   {0.5f, 1, 0.5f}, {0.5f, 2, 0.875f},
               {-0.5f, 2, -0.875f}, {1, 0.3f, 1},    {-1, 1.5f, -1}};
  for (auto &c : cases)
    EXPECT_NEAR(vkApplyLinearity(c.x, c.linearity), c.expected, 1e-6) << c.x << " " << c.linearity;
}

// A time of 3723004 ms is 1 h 2 min 3.004 s. Without flags it gets a plus sign, VKTIME_NEGATIVE
// turns that into a minus, and VKTIME_LAP leaves the sign out. VKTIME_SHORT drops the hours, so
// INT32_MAX, which is 596 h 31 min 23.647 s, shows as 31:23.647. A negative number is a count of
// laps and gets an L; INT32_MIN is tried because its positive counterpart doesn't fit in 32 bits.
TEST(Helpers, TimesAndNumbersAsTheDisplaysShowThem) {
  struct {
    int ms, flags;
    const char *expected;
  } times[] = {
      {83456, VKTIME_LAP | VKTIME_SHORT, "1:23.456"},
      {83456, VKTIME_LAP, "0.01:23.456"},
      {2500, 0, "+2.500"},
      {2500, VKTIME_NEGATIVE, "-2.500"},
      {-3, 0, "-3L"},
      {VKTIME_NONE, VKTIME_LAP, "-"},
      {61000, 0, "+1:01.000"},
      {3723004, 0, "+1.02:03.004"},
      {3723004, VKTIME_CLOCK, "1h 02m 03s"},
      {3723004, VKTIME_CLOCK | VKTIME_SHORT, "02m 03s"},
      // The ends of the range, as a datagram may carry them.
      {INT32_MIN, VKTIME_LAP | VKTIME_SHORT, "-2147483648L"},
      {INT32_MIN, 0, "-2147483648L"},
      {INT32_MAX, VKTIME_LAP | VKTIME_SHORT, "31:23.647"},
      {INT32_MAX, 0, "+596.31:23.647"},
  };
  char out[64];
  for (auto &c : times) {
    vkFormatTime(c.ms, out, c.flags);
    EXPECT_STREQ(out, c.expected) << c.ms << " flags " << c.flags;
  }
  // Grouping begins above 1000: that number itself is written without a gap, 1001 with one.
  struct {
    int n;
    const char *expected;
  } grouped[] = {{1000, "1000"}, {12345, "12 345"}, {1001, "1 001"}, {7, "7"}};
  for (auto &c : grouped) {
    vkFormatGrouped(c.n, out);
    EXPECT_STREQ(out, c.expected);
  }
  vkFormatInt(-1, out);
  EXPECT_STREQ(out, "-");
  vkFormatInt(42, out);
  EXPECT_STREQ(out, "42");
  // The fraction of a millisecond is cut, not rounded; rounding would give 83.457.
  vkFormatSeconds(83456.9f, out);
  EXPECT_STREQ(out, "83.456");
}

TEST(Helpers, DriverNames) {
  // A name of several words gives its first letter and the first two of the last word, in
  // capitals: Alpha Beta Gamma becomes A + GA. A single word gives up to three letters. Driver 13
  // follows the first rule (D + 13), while Driver 7 and Driver 12 keep DR before the number. A
  // name without letters or digits gives an empty string.
  struct {
    const char *name, *abbreviation;
  } abbreviations[] = {{"Alpha Beta Gamma", "AGA"},
                       {"Solo", "SOL"},
                       {"Driver 7", "DR7"},
                       {"Driver 12", "DR12"},
                       {"Driver 13", "D13"},
                       {"Al", "AL"},
                       {"--!!", ""},
                       {"jo van*der berg", "JBE"}};
  for (auto &c : abbreviations) {
    qstring out;
    vkGetDriverAbbreviation(c.name, out);
    EXPECT_STREQ(out.GetCString(), c.abbreviation) << c.name;
  }
  // The first name is cut to an initial when the whole is too long, and dropped when the surname
  // alone fills the space. Al has just two letters and is kept, with a dot. A single word stays as
  // it is.
  struct {
    const char *name;
    int n;
    const char *expected;
  } shortened[] = {{"Al Jones", 12, "Al. Jones"},
                   {"Alexander Jones", 12, "A. Jones"},
                   {"Al Verylongsurname", 8, "Verylongs"},
                   {"Cher!", 8, "Cher!"}};
  for (auto &c : shortened) {
    qstring out;
    vkShortenDriverName(c.name, out, c.n);
    EXPECT_STREQ(out.GetCString(), c.expected) << c.name;
  }
  EXPECT_STREQ(vkGetSkillName(0), "Pro");
  EXPECT_STREQ(vkGetSkillName(2), "Beginner");
  EXPECT_STREQ(vkGetSkillName(3), "-");
  // The filter stops at 1023 characters, however long the input. In the second name the hyphen and
  // the exclamation mark go, while the percent sign, the underscore and the space stay.
  std::string longName(2000, 'a');
  qstring filtered;
  vkFilterName(longName.c_str(), filtered);
  EXPECT_EQ(filtered.GetLength(), 1023);
  vkFilterName("a-b%c_d e!", filtered);
  EXPECT_STREQ(filtered.GetCString(), "ab%c_d e");
}

// Holds what the console hook receives, where both the local Console class and the test can reach
// it. It lasts for the whole run, so the test clears it before use.
std::vector<std::string> &ConsoleLines() {
  static std::vector<std::string> lines;
  return lines;
}

// The first warning is sent with no console installed and must still reach the log. After that the
// same reports go through the hook, and the lines are compared whole and in order, with their
// prefixes and line ends.
TEST(Helpers, ReportsReachTheLogAndTheConsoleWhenThereIsOne) {
  vtest::MessageCapture messages;
  vkWarning("no console %d", 1);
  EXPECT_TRUE(messages.contains("no console 1"));
  ConsoleLines().clear();
  class Console : public RNoServices {
  public:
    void ConsolePrint(const char *line) override { ConsoleLines().push_back(line); }
  } console;
  RScopedView<RServices> withConsole(&console);
  messages.clear();
  vkWarning("w%d", 2);
  vkError("e%d", 3);
  vkFatal("f%d", 4);
  float values[3] = {1, 2.5f, -3};
  vkPrintValues(values, 3, "v");
  float m[16];
  // Each element holds its own index, so the printed rows show the layout: the first row is 0, 4,
  // 8, 12, which means the array is read column by column.
  for (int i = 0; i < 16; i++) m[i] = float(i);
  vkPrintMatrix(m, "m");
  std::vector<std::string> expected = {"* Warning: w2",
                                       "* Error: e3",
                                       "* Fatal: f4",
                                       "v:1.00, 2.50, -3.00\n",
                                       "Matrix4x4 (m)\n",
                                       "|   0.00   4.00   8.00  12.00 |\n",
                                       "|   1.00   5.00   9.00  13.00 |\n",
                                       "|   2.00   6.00  10.00  14.00 |\n",
                                       "|   3.00   7.00  11.00  15.00 |\n"};
  EXPECT_EQ(ConsoleLines(), expected);
  EXPECT_TRUE(messages.contains("w2"));
  EXPECT_TRUE(messages.contains("e3"));
  EXPECT_FALSE(messages.contains("f4")); // the fatal report is the console's only
  // This test doesn't use the CoreTest fixture, so it sets the context back itself. The scoped
  // view ends after this line and leaves the reset state alone.
  RCTX->Reset();
}

// Each call formats its text and adds one line end, and the second call keeps what the first
// wrote. A missing folder is not created; the call returns 0.
TEST(Helpers, AppendToFile) {
  vtest::TempDir dir;
  std::string path = dir.file("log.txt");
  EXPECT_EQ(vkAppendToFile(path.c_str(), "a%d", 1), 1);
  EXPECT_EQ(vkAppendToFile(path.c_str(), "b"), 1);
  EXPECT_EQ(vtest::ReadFileBytes(path), "a1\nb\n");
  EXPECT_EQ(vkAppendToFile(dir.file("no/such/folder.txt").c_str(), "x"), 0);
  EXPECT_STREQ(vkTempString("kept"), "kept");
}

} // namespace
