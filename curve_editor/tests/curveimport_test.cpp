/*
 * Checks the importers that fill a curve from text, CSV and Dyno2000 files, and the choice between
 * them by path. The fixture fills a curve with points, axes and names of its own, writes the input
 * bytes into a temporary directory and records the message boxes. A successful import must replace
 * all of that and leave the points sorted by x. A failed read of one of the three formats must
 * return false, show one box and leave the curve as Fill made it. Boxes are compared as
 * "caption/text", so their exact wording is under test too.
 */
#include "curveimport.h"

#include "platform/wx/wxboxcapture.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using Points = std::vector<std::pair<float, float>>;

// Takes the points in the order the curve holds them, so comparing the result also checks the
// sorting. Point types are not part of it and need a check of their own.
Points PointsOf(const QCurve &c) {
  Points p;
  for (int i = 0; i < c.GetCount(); i++) p.push_back({c.GetPoint(i)->x, c.GetPoint(i)->y});
  return p;
}

// A curve with points and axes of its own, to see what an import keeps.
void Fill(QCurve &c) {
  c.xname = "rpm";
  c.yname = "torque";
  c.xmin = -1;
  c.xmax = 2;
  c.ymin = -3;
  c.ymax = 4;
  c.xsteps = 7;
  c.ysteps = 9;
  // The first point has type 2 while imported points get type 1, so a type of 2 afterwards shows
  // that the old point survived.
  c.AddPoint(0.5f, 0.25f, 2);
  c.AddPoint(1.5f, 0.75f, 1);
}

// Compares with the literal values set in Fill, so the two functions have to be changed together.
void ExpectUnchanged(const QCurve &c) {
  EXPECT_EQ(PointsOf(c), (Points{{0.5f, 0.25f}, {1.5f, 0.75f}}));
  EXPECT_EQ(c.GetPointType(0), 2);
  EXPECT_STREQ(c.xname.GetCString(), "rpm");
  EXPECT_EQ(c.xmin, -1);
  EXPECT_EQ(c.ymax, 4);
  EXPECT_EQ(c.xsteps, 7);
}

struct ImportTest : ::testing::Test {
  vtest::TempDir dir;
  BoxCapture boxes;
  QCurve curve;
  // Gives each test a curve that already has content; on an empty one, a failed import that wiped
  // the points would go unnoticed.
  void SetUp() override { Fill(curve); }
  // Returns the full path of the file written. Calling c_str() on the result inside an importer's
  // argument list is fine, as the temporary string lives until the end of that full expression.
  std::string Write(const char *name, const std::string &bytes) {
    vtest::WriteFileBytes(dir.file(name), bytes);
    return dir.file(name);
  }
};

TEST(CurveImportKind, FirstKnownExtensionInThePath) {
  // The whole path is searched, not just its end: "run.dyn.txt" counts as Dyno2000, and in
  // "x.txt/y.csv" the directory's name decides. Case matters, so "a.TXT" is no known kind, and
  // neither is an empty or null path.
  const std::pair<const char *, CurveImportKind> cases[] = {
      {"a.txt", IMPORT_TEXT},       {"a.csv", IMPORT_CSV},
      {"a.dyn", IMPORT_DYNO2000},   {"run.dyn.txt", IMPORT_DYNO2000},
      {"x.txt/y.csv", IMPORT_TEXT}, {"a.TXT", IMPORT_NONE},
      {"a.crv", IMPORT_NONE},       {"", IMPORT_NONE},
      {nullptr, IMPORT_NONE},
  };
  for (auto [path, kind] : cases)
    EXPECT_EQ(CurveImportKindOf(path), kind) << (path ? path : "null");
}

TEST_F(ImportTest, TextWithAndWithoutFinalLineEnd) {
  // The three lines mix a space, a tab and two spaces as separators, both kinds of line end, and a
  // word after the second number that must be ignored. Their x values come as 3, 1, 2, so the
  // expected order shows the sorting.
  const char *texts[] = {"3 30\n1\t-10\r\n2  20 extra\n", "3 30\n1\t-10\r\n2  20 extra"};
  for (const char *text : texts) {
    // Refilled for each text, or the second pass would start from the first one's result and could
    // succeed without importing anything.
    Fill(curve);
    ASSERT_TRUE(ImportText(&curve, Write("in.txt", text).c_str())) << text;
    EXPECT_EQ(PointsOf(curve), (Points{{1, -10}, {2, 20}, {3, 30}}));
    EXPECT_EQ(curve.GetPointType(0), 1);
    EXPECT_STREQ(curve.xname.GetCString(), "X values");
    EXPECT_STREQ(curve.yname.GetCString(), "Y values");
    EXPECT_EQ(curve.xmin, 1);
    EXPECT_EQ(curve.xmax, 3);
    EXPECT_EQ(curve.ymin, -10);
    EXPECT_EQ(curve.ymax, 30);
    EXPECT_EQ(curve.xsteps, 20);
    EXPECT_EQ(curve.ysteps, 20);
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ImportTest, BoundsStartFromTheFirstPoint) {
  // Values beyond the old starting bounds of +-999999.
  ASSERT_TRUE(ImportText(&curve, Write("big.txt", "2000000 -3000000\n2500000 -2000000\n").c_str()));
  EXPECT_EQ(curve.xmin, 2000000);
  EXPECT_EQ(curve.xmax, 2500000);
  EXPECT_EQ(curve.ymin, -3000000);
  EXPECT_EQ(curve.ymax, -2000000);
}

TEST_F(ImportTest, FailedTextImportLeavesTheCurve) {
  // The first two cases fail on their second line, after a good point was read, so points must not
  // reach the curve before the whole file has been accepted. A lone line end is a line with too
  // few numbers, while a file of no bytes has no lines and gets the other message.
  const struct {
    const char *name, *text, *box;
  } cases[] = {
      {"one.txt", "1 2\n3\n4 5\n", "moltix/Import file contains lines with less than 2 numbers"},
      {"blank.txt", "1 2\n\n4 5\n", "moltix/Import file contains lines with less than 2 numbers"},
      {"empty.txt", "", "moltix/Import file contains no points"},
      {"lineend.txt", "\n", "moltix/Import file contains lines with less than 2 numbers"},
  };
  for (const auto &c : cases) {
    // Emptied for each case, so the comparison below demands exactly one box from this import.
    boxes.Boxes().clear();
    EXPECT_FALSE(ImportText(&curve, Write(c.name, c.text).c_str())) << c.name;
    ExpectUnchanged(curve);
    EXPECT_EQ(boxes.Boxes(), std::vector<std::string>{c.box}) << c.name;
  }
}

TEST_F(ImportTest, UnopenableFilesShowTheirBox) {
  const std::string none = dir.file("none");
  const std::pair<CurveImportKind, const char *> cases[] = {
      {IMPORT_TEXT, "moltix/Can't open ASCII file"},
      {IMPORT_CSV, "moltix/Can't open CSV file for import"},
      {IMPORT_DYNO2000, "moltix/Can't open Dyno2000 file"},
  };
  for (auto [kind, box] : cases) {
    boxes.Boxes().clear();
    bool ok = kind == IMPORT_TEXT  ? ImportText(&curve, none.c_str())
              : kind == IMPORT_CSV ? ImportCSV(&curve, none.c_str())
                                   : ImportDyno2000(&curve, none.c_str());
    EXPECT_FALSE(ok);
    ExpectUnchanged(curve);
    EXPECT_EQ(boxes.Boxes(), std::vector<std::string>{box});
  }
}

TEST_F(ImportTest, CSVFirstTwoFields) {
  // The rows also mix both kinds of line end, leave the last line without one and carry extra
  // fields, which must be ignored.
  std::string path = Write("in.csv", "10,\"1,5\",x\n\n-5,0.5\r\n20,2.5,9,9");
  ASSERT_TRUE(ImportCSV(&curve, path.c_str()));
  // "1,5" reads as 1; the empty line is the point 0, 0.
  EXPECT_EQ(PointsOf(curve), (Points{{-5, 0.5f}, {0, 0}, {10, 1}, {20, 2.5f}}));
  EXPECT_EQ(curve.xmin, -5);
  EXPECT_EQ(curve.xmax, 20);
  // This minimum comes from the empty line's point; the other y values are 0.5, 1 and 2.5.
  EXPECT_EQ(curve.ymin, 0);
  EXPECT_EQ(curve.ymax, 2.5f);
  EXPECT_STREQ(curve.yname.GetCString(), "Y values");
  EXPECT_EQ(curve.ysteps, 20);
}

TEST_F(ImportTest, ImportCurveChoosesByPath) {
  // Text in a file whose path names ".dyn" first is read as Dyno2000.
  std::string both = Write("x.dyn.txt", "1 2\n3 4\n");
  EXPECT_FALSE(ImportCurve(&curve, both.c_str()));
  EXPECT_EQ(boxes.Boxes(), std::vector<std::string>{"moltix/Dyno2000 file is too short"});
  ExpectUnchanged(curve);
  // A path with no known extension fails without touching the curve, though the content would do
  // as text.
  EXPECT_FALSE(ImportCurve(&curve, Write("x.crv", "1 2\n").c_str()));
  ExpectUnchanged(curve);
  EXPECT_TRUE(ImportCurve(&curve, Write("x.txt", "1 2\n3 4\n").c_str()));
  EXPECT_EQ(PointsOf(curve), (Points{{1, 2}, {3, 4}}));
}

TEST_F(ImportTest, Dyno2000Run) {
  ASSERT_TRUE(ImportDyno2000(&curve, VELKOR_TEST_DIR "/data/run.dyn"));
  EXPECT_TRUE(boxes.Boxes().empty());
  // Torques (lb-ft) over their largest, 105 at 5000 rpm; the unit factor cancels.
  const float lbft[] = {40,  55,  70, 82, 90, 96, 100, 103, 105,
                        104, 101, 97, 92, 86, 79, 71,  62,  50};
  // The 18 rows of the file and one closing point at torque 0.
  ASSERT_EQ(curve.GetCount(), 19);
  for (int i = 0; i < 18; i++) {
    // Rows are 500 rpm apart: index 8 is 1000 + 500 * 8 = 5000 rpm, the peak that becomes exactly
    // 1, and index 17 is 9500 rpm, so the closing point at 10500 lies 1000 rpm further on.
    EXPECT_EQ(curve.GetPoint(i)->x, 1000 + 500 * i);
    EXPECT_NEAR(curve.GetPoint(i)->y, lbft[i] / 105, 1e-6) << i;
    EXPECT_EQ(curve.GetPointType(i), 1);
  }
  EXPECT_EQ(curve.GetPoint(8)->y, 1.0f);
  EXPECT_EQ(curve.GetPoint(18)->x, 10500); // the closing point
  EXPECT_EQ(curve.GetPoint(18)->y, 0);
  EXPECT_STREQ(curve.xname.GetCString(), "Engine RPM");
  EXPECT_STREQ(curve.yname.GetCString(), "Normalized torque (Nm)");
  EXPECT_EQ(curve.xmin, 0);
  EXPECT_EQ(curve.xmax, 12000);
  EXPECT_EQ(curve.xsteps, 12);
  EXPECT_EQ(curve.ymin, 0);
  EXPECT_EQ(curve.ymax, 1);
  EXPECT_EQ(curve.ysteps, 10);
}

// Puts 110 filler lines before the rows, which the importer must pass over to find its data. In a
// row the first word is the rpm and the third the torque; the second is not used.
std::string DynoFile(const std::vector<std::string> &rows) {
  std::string s;
  for (int i = 0; i < 110; i++) s += "header\r\n";
  for (const auto &r : rows) s += r + "\r\n";
  return s;
}

TEST_F(ImportTest, Dyno2000EndingAtZeroAndNegativeTorque) {
  std::vector<std::string> rows;
  // Torques run 10, 20, up to 170, except for -20 in the fourth row. The largest is 170 at index
  // 16, so that point becomes 1 and the negative one -20 / 170, about -0.118, rather than being
  // clipped to 0.
  for (int i = 0; i < 17; i++)
    rows.push_back(std::to_string(1000 * (i + 1)) + " x " +
                   std::to_string(i == 3 ? -20 : 10 * (i + 1)));
  rows.push_back("18000 x 0");
  ASSERT_TRUE(ImportDyno2000(&curve, Write("zero.dyn", DynoFile(rows)).c_str()));
  ASSERT_EQ(curve.GetCount(), 18); // no closing point after a torque of 0
  EXPECT_EQ(curve.GetPoint(16)->y, 1.0f);
  EXPECT_NEAR(curve.GetPoint(3)->y, -20.0 / 170, 1e-6);
  EXPECT_EQ(curve.GetPoint(17)->y, 0);
}

TEST_F(ImportTest, Dyno2000ShortOrWithoutTorque) {
  // A largest torque of 0 or below can't serve as the divisor, so such files are refused.
  // Seventeen rows are one fewer than the importer needs.
  std::vector<std::string> zeros(18, "1000 x 0"), negative(18, "1000 x -5"), rows17(17, "1000 x 5");
  std::vector<std::string> lastWordMissing(18, "1000 x 5");
  // The row count is right here, but the last row lacks its third word, which also makes the file
  // too short.
  lastWordMissing.back() = "9000 x";
  std::string headerOnly;
  // Ends inside the header, before the first data row.
  for (int i = 0; i < 60; i++) headerOnly += "header\n";
  const struct {
    const char *name;
    std::string bytes;
    const char *box;
  } cases[] = {
      {"zeros.dyn", DynoFile(zeros), "moltix/Dyno2000 file holds no torque above 0"},
      {"negative.dyn", DynoFile(negative), "moltix/Dyno2000 file holds no torque above 0"},
      {"rows17.dyn", DynoFile(rows17), "moltix/Dyno2000 file is too short"},
      {"lastword.dyn", DynoFile(lastWordMissing), "moltix/Dyno2000 file is too short"},
      {"header.dyn", headerOnly, "moltix/Dyno2000 file is too short"},
      {"empty.dyn", "", "moltix/Dyno2000 file is too short"},
  };
  for (const auto &c : cases) {
    boxes.Boxes().clear();
    EXPECT_FALSE(ImportDyno2000(&curve, Write(c.name, c.bytes).c_str())) << c.name;
    ExpectUnchanged(curve);
    EXPECT_EQ(boxes.Boxes(), std::vector<std::string>{c.box}) << c.name;
  }
}

} // namespace
