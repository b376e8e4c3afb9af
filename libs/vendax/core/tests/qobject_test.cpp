/*
 * Checks how a QObject handles its name, copies and debug output, using a minimal subclass, then
 * the packing and copy rules of QColor and the duration of QSleep and QUSleep. Printed text goes
 * into a MessageCapture and is compared whole, in the order of the calls.
 */
#include "vendax/core/qcolor.h"
#include "vendax/core/qobject.h"
#include "vendax/core/qsleep.h"
#include "support.h"

#include <chrono>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

class Thing : public QObject {
public:
  const char *ClassName() const override { return "Thing"; }
};

// The expected lines contain object addresses, which differ from run to run, so they are formatted
// here with "%p" for the comparison.
std::string Address(const void *p) {
  char buf[32];
  snprintf(buf, sizeof(buf), "%p", p);
  return buf;
}

TEST(QObject, Names) {
  Thing t;
  EXPECT_STREQ(t.GetName(), "<unnamed_QObject>");
  t.SetName(nullptr);
  EXPECT_STREQ(t.GetName(), "<null-named>");
  t.SetName("wheel");
  // The argument points at the name being replaced, so its text must survive until the new name is
  // in place.
  t.SetName(t.GetName()); // from its own name
  EXPECT_STREQ(t.GetName(), "wheel");

  Thing copy(t);
  t.SetName("other");
  EXPECT_STREQ(copy.GetName(), "wheel");
  copy = t;
  EXPECT_STREQ(copy.GetName(), "other");
  // Equal texts at different addresses: each object has its own copy of the name, and renaming one
  // leaves the other alone.
  EXPECT_NE(copy.GetName(), t.GetName());
}

TEST(QObject, DebugPrintAndReports) {
  vtest::MessageCapture cap;
  Thing t;
  t.SetName("body");
  t.DbgPrint();
  QColor c(0x11, 0x22, 0x33, 0x44);
  c.DbgPrint();
  QObjectReport(nullptr);
  QObjectReportNew("x");
  // One message from each DbgPrint, one from QObjectReport and two from QObjectReportNew.
  ASSERT_EQ(cap.count(), 5u);
  EXPECT_EQ(cap.texts()[0], "@" + Address(&t) + " body (class Thing)\n");
  EXPECT_EQ(cap.texts()[1],
            "@" + Address(&c) + " <unnamed_QObject> (class QColor), RGBA=0x11223344\n");
  EXPECT_EQ(cap.texts()[2],
            "### QObject report (-) - QDBG_KEEP_OBJECT_LIST is not on in qobject ###\n");
  EXPECT_EQ(cap.texts()[3], "### New QObjects (x) ###\n");
  EXPECT_EQ(cap.texts()[4],
            "QDBG_KEEP_OBJECT_LIST is not on in qobject, so new QObjects can't be listed.\n");
}

TEST(QColor, PackingAndCopies) {
  QColor c(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(c.GetRGBA(), 0x11223344u);
  EXPECT_EQ(c.GetRGB(), 0x00112233u);
  // Alpha is 0xFF when left out.
  EXPECT_EQ(QColor(1, 2, 3).GetRGBA(), 0x010203FFu);
  EXPECT_EQ(QColor(0xAABBCCDDu).GetRGBA(), 0xAABBCCDDu);
  EXPECT_EQ(c.SetRGBA(255, 128, 0, 7), 0xFF800007u);
  c.SetAlpha(0x99);
  EXPECT_EQ(c.GetRGBA(), 0xFF800099u);
  c.SetRGBA(256, -1, 0, 0); // a component never spills into its neighbour
  // 256 is 0x100, whose low byte is 0, and the low byte of -1 is 0xFF, so the components become
  // 00, FF, 00, 00.
  EXPECT_EQ(c.GetRGBA(), 0x00FF0000u);
  EXPECT_STREQ(c.ClassName(), "QColor");

  c.SetName("sky");
  // Copy construction takes the name along, unlike the assignment further down.
  QColor copy(c);
  EXPECT_STREQ(copy.GetName(), "sky");
  EXPECT_TRUE(copy == c);
  QColor other(1, 2, 3);
  other.SetName("grass");
  other = c; // value only
  EXPECT_EQ(other.GetRGBA(), c.GetRGBA());
  EXPECT_STREQ(other.GetName(), "grass");
  other.SetAlpha(1);
  EXPECT_TRUE(other != c);
  other.Set(c);
  EXPECT_TRUE(other == c);
}

TEST(QSleep, SuspendsForTheTime) {
  auto t0 = std::chrono::steady_clock::now();
  QSleep(30);
  auto t1 = std::chrono::steady_clock::now();
  QUSleep(20999); // 20 ms
  auto t2 = std::chrono::steady_clock::now();
  // Less than a whole millisecond, so no sleep is due; together with QSleep(0) it must return
  // promptly.
  QUSleep(999); // only yields
  QSleep(0);
  auto t3 = std::chrono::steady_clock::now();
  using std::chrono::milliseconds;
  EXPECT_GE(t1 - t0, milliseconds(30));
  EXPECT_GE(t2 - t1, milliseconds(20));
  EXPECT_LT(t2 - t1, milliseconds(500));
  EXPECT_LT(t3 - t2, milliseconds(200));
}

} // namespace
