/*
 * Checks opening, saving, normalizing, scaling and exporting a curve document against real files
 * in a temporary folder. Each test gets a fresh document along with captures of messages and
 * message boxes, so failures can be checked by what the user would be told. Saved files are read
 * back, partly through QInfo to see the raw tree and partly through a second CurveDocument.
 */
#include "curvedocument.h"

#include "platform/wx/wxboxcapture.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

const char *const FIXTURE = VELKOR_TEST_DIR "/data/torque.crv";

struct CurveDocumentTest : ::testing::Test {
  vtest::TempDir dir{true}; // the working folder: the export goes there
  // Members are built in order, so the captures must come before doc for the message from its
  // constructor to be caught.
  vtest::MessageCapture messages;
  BoxCapture boxes;
  CurveDocument doc;
};

TEST_F(CurveDocumentTest, OpensTheCurveTree) {
  EXPECT_TRUE(messages.contains("CMoltixDoc ctor\n"));
  ASSERT_TRUE(doc.Open(FIXTURE));
  const QCurve &c = *doc.GetCurve();
  EXPECT_STREQ(c.xname.GetCString(), "Engine RPM");
  EXPECT_EQ(c.xsteps, 10);
  EXPECT_EQ(c.ymin, -0.5f);
  ASSERT_EQ(c.GetCount(), 5);
  EXPECT_EQ(c.GetPoint(2)->x, 5000);
  EXPECT_EQ(c.GetPointType(2), 2);
  EXPECT_FALSE(doc.IsModified());
}

TEST_F(CurveDocumentTest, FilesWithoutACurveFailAndKeepTheDocument) {
  vtest::WriteFileBytes(dir.file("other.crv"), "engine\n{\n  curve=3\n}\n");
  vtest::WriteFileBytes(dir.file("key.crv"), "curve=1\n");
  vtest::WriteFileBytes(dir.file("empty.crv"), "");
  ASSERT_TRUE(doc.Open(FIXTURE));
  // The cases are a file with another tree, one where curve is a plain key instead of a tree, an
  // empty file and a missing one. The five points must survive each failure.
  for (const char *name : {"other.crv", "key.crv", "empty.crv", "missing.crv"}) {
    EXPECT_FALSE(doc.Open(dir.file(name).c_str())) << name;
    EXPECT_EQ(doc.GetCurve()->GetCount(), 5) << name;
  }
  // A failed open must not leave a new file behind.
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.crv")));
}

TEST_F(CurveDocumentTest, CurveWithoutStepsOpens) {
  vtest::WriteFileBytes(dir.file("bare.crv"),
                        "curve\n{\n  points=1\n  point0\n  {\n    x=2\n  }\n}\n");
  ASSERT_TRUE(doc.Open(dir.file("bare.crv").c_str()));
  // A missing step count is kept as 0 in the curve; AxisSteps turns it into 1 for drawing.
  EXPECT_EQ(doc.GetCurve()->xsteps, 0);
  EXPECT_EQ(doc.GetCurve()->GetCount(), 1);
}

TEST_F(CurveDocumentTest, SaveKeepsTheFilesOtherTrees) {
  const std::string path = dir.file("car.crv");
  // The old file holds more points than the document will save, plus a tree that the document
  // knows nothing about.
  vtest::WriteFileBytes(path,
                        "; torque of the car\nengine\n{\n  idle=800\n}\ncurve\n{\n  xname=old\n"
                        "  points=3\n  point2\n  {\n    x=9\n  }\n}\n");
  doc.GetCurve()->AddPoint(1, 2, 1);
  doc.GetCurve()->AddPoint(3, 4, 5);
  doc.SetModified(true);
  ASSERT_TRUE(doc.Save(path.c_str()));
  EXPECT_FALSE(doc.IsModified());

  QInfo info(path.c_str(), 0);
  EXPECT_EQ(info.GetInt("engine.idle"), 800);
  // The name of the new document's axis has replaced the one in the file.
  EXPECT_STREQ(info.GetStringTemp("curve.xname"), "X-axis");
  EXPECT_EQ(info.GetInt("curve.points"), 2);
  EXPECT_EQ(info.GetFloat("curve.point1.x"), 3);
  EXPECT_EQ(info.GetInt("curve.point1.type"), 5);
  EXPECT_FALSE(info.PathExists("curve.point2")); // the old third point is gone

  CurveDocument again;
  ASSERT_TRUE(again.Open(path.c_str()));
  EXPECT_EQ(again.GetCurve()->GetCount(), 2);
  EXPECT_EQ(again.GetCurve()->GetPoint(0)->y, 2);
}

TEST_F(CurveDocumentTest, SaveCreatesANewFile) {
  const std::string path = dir.file("new.crv");
  doc.GetCurve()->AddPoint(10, 0.5f, 1);
  ASSERT_TRUE(doc.Save(path.c_str()));
  CurveDocument again;
  ASSERT_TRUE(again.Open(path.c_str()));
  EXPECT_EQ(again.GetCurve()->GetCount(), 1);
  EXPECT_EQ(again.GetCurve()->xmax, 100);
}

TEST_F(CurveDocumentTest, SaveIntoAMissingFolderFails) {
  doc.SetModified(true);
  EXPECT_FALSE(doc.Save(dir.file("no/such/folder.crv").c_str()));
  // The changes are still unsaved, so the flag must stay set.
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(CurveDocumentTest, Normalize) {
  // A y range of about 0.05 is refused and one of 0.1 accepted, so nearly flat curves fail as well
  // as flat ones.
  const struct {
    float y0, y1;
    bool ok;
  } cases[] = {{1, 1.05f, false}, {0, 0.1f, true}, {-4, 6, true}, {3, 3, false}};
  for (const auto &c : cases) {
    CurveDocument d;
    d.GetCurve()->AddPoint(0, c.y0, 1);
    // Added before the point at x = 5 but sorted after it. The midpoint therefore has index 2 and
    // becomes 0.5: for -4 to 6 it is 1, and (1 + 4) / 10 = 0.5.
    d.GetCurve()->AddPoint(7, (c.y0 + c.y1) / 2, 1);
    d.GetCurve()->AddPoint(5, c.y1, 1);
    // The capture is shared by all cases, so boxes from the previous one are cleared.
    boxes.Boxes().clear();
    EXPECT_EQ(d.Normalize(), c.ok) << c.y0 << ".." << c.y1;
    EXPECT_EQ(d.IsModified(), c.ok);
    const QCurve &k = *d.GetCurve();
    if (c.ok) {
      EXPECT_EQ(k.GetPoint(0)->y, 0);
      EXPECT_NEAR(k.GetPoint(1)->y, 1, 1e-6);
      EXPECT_NEAR(k.GetPoint(2)->y, 0.5, 1e-6);
      EXPECT_EQ(k.ymin, 0);
      EXPECT_EQ(k.ymax, 1);
      EXPECT_TRUE(boxes.Boxes().empty());
    } else {
      EXPECT_EQ(k.GetPoint(0)->y, c.y0);
      EXPECT_EQ(k.ymax, 100);
      EXPECT_EQ(boxes.Boxes(),
                std::vector<std::string>{
                    "Error/Can't normalize curve (all points have an equal value?)"});
    }
    EXPECT_EQ(k.GetPoint(2)->x, 7); // x never changes
    EXPECT_EQ(k.xmax, 100);
  }
  CurveDocument empty;
  EXPECT_FALSE(empty.Normalize());
}

TEST_F(CurveDocumentTest, ScaleThenOffset) {
  QCurve &c = *doc.GetCurve();
  c.AddPoint(1, 2, 1);
  c.AddPoint(3, -4, 1);
  // The offset comes after the scale: y = -4 gives -4 * 1 + 10 = 6.
  doc.ScaleOffset(2, 1, 0, 10);
  EXPECT_EQ(c.GetPoint(0)->x, 2);
  EXPECT_EQ(c.GetPoint(0)->y, 12);
  EXPECT_EQ(c.GetPoint(1)->x, 6);
  EXPECT_EQ(c.GetPoint(1)->y, 6);
  // x = 2 gives 2 * 0.5 + 1 = 2; adding the offset first would give 1.5.
  doc.ScaleOffset(0.5f, -2, 1, 0);
  EXPECT_EQ(c.GetPoint(0)->x, 2);
  EXPECT_EQ(c.GetPoint(0)->y, -24);
  EXPECT_EQ(c.xmax, 100); // ranges stay
  EXPECT_TRUE(doc.IsModified());
}

TEST_F(CurveDocumentTest, ExportWritesTheFolderAndCRLFLines) {
  doc.GetCurve()->AddPoint(1.5f, -2, 1);
  doc.GetCurve()->AddPoint(1000, 0.125f, 3);
  ASSERT_TRUE(doc.Export());
  // Compared as bytes, so the carriage returns count. The path is relative to the working folder.
  EXPECT_EQ(vtest::ReadFileBytes(dir.file("t/test.txt")),
            "1.500000 -2.000000\r\n1000.000000 0.125000\r\n");
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(CurveDocumentTest, ExportFailsWhereTheFolderCantBe) {
  // A plain file with the folder's name keeps the folder from being created.
  vtest::WriteFileBytes(dir.file("t"), "a file in the folder's place");
  EXPECT_FALSE(doc.Export());
  EXPECT_EQ(boxes.Boxes(), std::vector<std::string>{"Error/Can't open export file."});
}

} // namespace
