/*
 * Checks QCurve, a list of points kept in order of x, with linear interpolation between them. Fill
 * puts plain Pt records into a curve and PointsOf reads them back, so the tests can compare curves
 * as tables. Further tests change points, array size and scale, then save curves into a QInfo tree
 * and load them again. Saving into a tree that already holds a curve must remove what the new one
 * no longer has.
 */
#include "support.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vtest::MessageCapture;
using vtest::TempDir;

// The fixture's values are repeated in the first value table and in SAVED, so a change to the file
// means changing both.
const std::string TORQUE = std::string(VELKOR_TEST_DIR) + "/data/torque.crv";

// A copy of one point's data, with the disabled bit of its flags taken out as a bool.
struct Pt {
  float x, y;
  int type;
  bool disabled;
};

void Fill(QCurve &c, const std::vector<Pt> &pts) {
  for (const Pt &p : pts) {
    int i = c.AddPoint(p.x, p.y, p.type);
    // AddPoint returns the index at which the point was sorted in. The flag is set at once, since
    // a later insertion can move the point to another index.
    if (p.disabled) c.GetPoint(i)->flags |= QCurvePoint::DISABLED;
  }
}

// The values are copied, so a list taken before a change can be compared with one taken after it.
std::vector<Pt> PointsOf(const QCurve &c) {
  std::vector<Pt> v;
  for (int i = 0; i < c.GetCount(); i++) {
    const QCurvePoint *p = c.GetPoint(i);
    v.push_back({p->x, p->y, p->type, (p->flags & QCurvePoint::DISABLED) != 0});
  }
  return v;
}

void ExpectSamePoints(const QCurve &a, const QCurve &b) {
  auto pa = PointsOf(a), pb = PointsOf(b);
  // This leaves only the helper and not the calling test, but it keeps the loop from reading past
  // the shorter list. The disabled state is not compared.
  ASSERT_EQ(pa.size(), pb.size());
  for (size_t i = 0; i < pa.size(); i++) {
    SCOPED_TRACE("point " + std::to_string(i));
    EXPECT_EQ(pa[i].x, pb[i].x);
    EXPECT_EQ(pa[i].y, pb[i].y);
    EXPECT_EQ(pa[i].type, pb[i].type);
  }
}

TEST(QCurve, ConstructionDefaults) {
  QCurve c;
  EXPECT_STREQ(c.xname.GetCString(), "X-axis");
  EXPECT_STREQ(c.yname.GetCString(), "Y-axis");
  EXPECT_STREQ(c.GetSourceName(), "<not-loaded>");
  // These are defaults of a new curve only; Load replaces them, with 0 where the file has no such
  // key.
  EXPECT_EQ(c.xsteps, 20);
  EXPECT_EQ(c.ysteps, 20);
  EXPECT_EQ(c.xmin, 0);
  EXPECT_EQ(c.ymin, 0);
  EXPECT_EQ(c.xmax, 100.0f);
  EXPECT_EQ(c.ymax, 100.0f);
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(c.GetCapacity(), 50);
}

TEST(QCurve, FixtureValuesInsideAtAndBeyondTheEnds) {
  QInfo info(TORQUE.c_str());
  QCurve c;
  ASSERT_TRUE(c.Load(&info, "curve"));
  EXPECT_STREQ(c.GetSourceName(), TORQUE.c_str());
  EXPECT_STREQ(c.xname.GetCString(), "rpm");
  EXPECT_STREQ(c.yname.GetCString(), "Nm");
  EXPECT_EQ(c.xsteps, 8);
  EXPECT_EQ(c.ysteps, 6);
  EXPECT_EQ(c.xmax, 8000.0f);
  EXPECT_EQ(c.ymax, 300.0f);
  ASSERT_EQ(c.GetCount(), 3);
  EXPECT_EQ(c.GetPointType(0), 1);
  EXPECT_EQ(c.GetPointType(1), 2);
  EXPECT_EQ(c.GetPointType(2), 1);

  struct {
    // With the middle point off, x 2500 still lies on the line towards it: 100 + 150 * 1500 / 3000
    // = 175. From 4000 on, the line runs from the first point to the last: 100 + 60 * 3000 / 6000
    // = 130. The curve therefore jumps at a disabled point.
    float x, want, wantMiddleOff; // middle point enabled / disabled
  } cases[] = {
      {-500, 100, 100}, // before the first point
      {1000, 100, 100}, // at the first point
      {2500, 175, 175}, // the disabled point is still the right end
      {4000, 250, 130}, // at the middle point: skipped when disabled
      {5500, 205, 145}, // between the middle and the last point
      {7000, 160, 160}, // at the last point
      {1e9f, 160, 160}, // far beyond: no extrapolation
  };
  // The points must be read with the middle one enabled first, because the next line changes the
  // same curve.
  for (auto &k : cases) EXPECT_FLOAT_EQ(c.GetValue(k.x), k.want) << "x=" << k.x;
  c.GetPoint(1)->flags |= QCurvePoint::DISABLED;
  for (auto &k : cases)
    EXPECT_FLOAT_EQ(c.GetValue(k.x), k.wantMiddleOff) << "x=" << k.x << " (off)";
}

TEST(QCurve, ValuesOfSmallAndDisabledCurves) {
  struct {
    const char *what;
    std::vector<Pt> pts;
    // A disabled point still serves as the right end of a stretch. In "last point off", x 15 is
    // halfway from 2 to the disabled 3, so 2.5, while from x 20 on the last enabled value holds.
    // In "all off", x 5 has no enabled point to its left and gives the right point's 2; x -5 and
    // 15 give 0.
    std::vector<std::pair<float, float>> values; // x, value
  } cases[] = {
      {"empty", {}, {{-1, 0}, {0, 0}, {1e6f, 0}}},
      {"one point", {{3, 7, 1, false}}, {{-100, 7}, {3, 7}, {100, 7}}},
      {"first point off: the first enabled one before the curve",
       {{0, 1, 1, true}, {10, 2, 1, false}, {20, 3, 1, false}},
       {{-5, 2}, {5, 2}, {15, 2.5f}}},
      {"last point off: the last enabled one after the curve",
       {{0, 1, 1, false}, {10, 2, 1, false}, {20, 3, 1, true}},
       {{25, 2}, {20, 2}, {15, 2.5f}}},
      {"all off", {{0, 1, 1, true}, {10, 2, 1, true}}, {{-5, 0}, {5, 2}, {15, 0}}},
      {"equal x: the later point wins at and after it",
       {{0, 0, 1, false}, {10, 5, 1, false}, {10, 9, 1, false}, {20, 9, 1, false}},
       {{5, 2.5f}, {10, 9}, {15, 9}}},
  };
  for (auto &k : cases) {
    QCurve c;
    Fill(c, k.pts);
    for (auto &[x, want] : k.values) EXPECT_FLOAT_EQ(c.GetValue(x), want) << k.what << ", x=" << x;
  }
}

TEST(QCurve, AddingFindingAndRemoving) {
  QCurve c;
  EXPECT_EQ(c.GetPoint(0), nullptr);
  EXPECT_EQ(c.AddPoint(10, 1, 1), 0);
  EXPECT_EQ(c.AddPoint(0, 2, 1), 0);
  EXPECT_EQ(c.AddPoint(20, 3, 1), 2);
  EXPECT_EQ(c.AddPoint(10, 4, 5), 2); // after the point already at 10
  EXPECT_EQ(c.AddPoint(10, 5, 1), 3);
  std::vector<float> ys;
  for (auto &p : PointsOf(c)) ys.push_back(p.y);
  // The x values are now 0, 10, 10, 10, 20. Points with equal x stay in the order in which they
  // were added.
  EXPECT_EQ(ys, (std::vector<float>{2, 1, 4, 5, 3}));
  EXPECT_EQ(c.GetPoint(2)->type, 5);
  EXPECT_EQ(c.GetPoint(2)->flags, 0);
  EXPECT_EQ(c.GetPoint(2)->spare, 0);

  // The result is the index of the first point whose x is greater than the one asked for, which is
  // also where a new point would go. The three points at 10 are passed over, so 10 gives 4. No
  // comparison with NaN is true, so the search runs to the end and gives 5.
  struct {
    float x;
    int index;
  } finds[] = {{-1, 0}, {0, 1}, {5, 1}, {10, 4}, {19.9f, 4}, {20, 5}, {NAN, 5}};
  for (auto &f : finds) EXPECT_EQ(c.FindIndex(f.x), f.index) << "x=" << f.x;

  EXPECT_EQ(c.GetPoint(-1), nullptr);
  EXPECT_EQ(c.GetPoint(5), nullptr);
  // An index outside the list is ignored, here and in SetPointType.
  c.RemovePoint(-1);
  c.RemovePoint(5);
  EXPECT_EQ(c.GetCount(), 5);
  c.RemovePoint(1);
  ys.clear();
  for (auto &p : PointsOf(c)) ys.push_back(p.y);
  EXPECT_EQ(ys, (std::vector<float>{2, 4, 5, 3}));

  c.SetPointType(0, 7);
  c.SetPointType(9, 7);
  EXPECT_EQ(c.GetPointType(0), 7);
  // Type 0 is the answer for a bad index; points loaded without a type get 1.
  EXPECT_EQ(c.GetPointType(9), 0);
  EXPECT_EQ(c.GetPointType(-1), 0);

  c.Clear();
  EXPECT_EQ(c.GetCount(), 0);
  // Clear drops the points but keeps the array for the next ones.
  EXPECT_EQ(c.GetCapacity(), 50);
  EXPECT_EQ(c.GetValue(10), 0);
}

TEST(QCurve, MoveStaysBetweenTheNeighbours) {
  // A move may not change the order of the points, since searching and interpolating rely on
  // ascending x. Landing on a neighbour's x is allowed. NaN is neither below nor above a limit, so
  // it needs its own row.
  struct {
    int i;
    float x, y;
    bool moves;
  } cases[] = {
      {1, 15, 8, true},                       // between
      {1, 10, 8, true},                       // onto the left neighbour's x
      {1, 20, 8, true},                       // onto the right neighbour's x
      {1, 9.9f, 8, false},                    // past the left neighbour
      {1, 21, 8, false},                      // past the right neighbour
      {0, -50, 8, true},                      // the first point has no left limit
      {0, 16, 8, false},   {2, 500, 8, true}, // the last point has no right limit
      {2, 14, 8, false},   {1, NAN, 8, false}, {-1, 15, 8, false}, {3, 15, 8, false},
  };
  for (auto &k : cases) {
    QCurve c;
    Fill(c, {{10, 1, 1, false}, {15, 2, 1, false}, {20, 3, 1, false}});
    auto before = PointsOf(c);
    c.MovePoint(k.i, k.x, k.y);
    auto after = PointsOf(c);
    for (int j = 0; j < 3; j++) {
      // A refused move must leave y alone too, not just x.
      bool moved = k.moves && j == k.i;
      EXPECT_EQ(after[j].x, moved ? k.x : before[j].x) << "move " << k.i << " to " << k.x;
      EXPECT_EQ(after[j].y, moved ? k.y : before[j].y) << "move " << k.i << " to " << k.x;
    }
  }
}

TEST(QCurve, The51stPointGrowsTheArray) {
  MessageCapture cap;
  QCurve c;
  // The array is filled to its initial 50 places, so the next AddPoint has to enlarge it.
  for (int i = 0; i < 50; i++) c.AddPoint(float(i), float(i * 2), 1);
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_EQ(c.GetCapacity(), 50);
  EXPECT_EQ(c.AddPoint(50, 100, 1), 50);
  ASSERT_EQ(cap.count(), 1u);
  EXPECT_EQ(cap.texts()[0], "allocpts addpoint\n");
  EXPECT_EQ(c.GetCapacity(), 100);
  ASSERT_EQ(c.GetCount(), 51);
  // The old points must survive the growth with their order and values intact.
  for (int i = 0; i <= 50; i++) EXPECT_EQ(c.GetPoint(i)->y, float(i * 2));
}

TEST(QCurve, AllocPointsKeepsTheFirstRecords) {
  QCurve c;
  Fill(c, {{0, 1, 1, false}, {1, 2, 1, false}, {2, 3, 1, false}});
  // Two places cannot hold three points, so the count drops to 2 and the last point is lost.
  // Making the array larger again does not bring it back.
  c.AllocPoints(2);
  EXPECT_EQ(c.GetCapacity(), 2);
  ASSERT_EQ(c.GetCount(), 2);
  EXPECT_EQ(c.GetPoint(1)->y, 2);
  c.AllocPoints(10);
  EXPECT_EQ(c.GetCount(), 2);
  EXPECT_EQ(c.GetPoint(1)->y, 2);
  EXPECT_EQ(c.AddPoint(5, 9, 1), 2);
  c.AllocPoints(0);
  EXPECT_EQ(c.GetCount(), 0);
  EXPECT_EQ(c.GetCapacity(), 0);
  // The capture starts only here, so it holds just the message of the AddPoint that follows.
  MessageCapture cap;
  EXPECT_EQ(c.AddPoint(5, 9, 1), 0); // grows from nothing
  EXPECT_EQ(cap.all(), "allocpts addpoint\n");
  EXPECT_EQ(c.GetCapacity(), 50);
}

TEST(QCurve, ExtremesScaleAndOffset) {
  QCurve c;
  EXPECT_EQ(c.GetMaxY(), -9999999.0f);
  EXPECT_EQ(c.GetMinY(), 9999999.0f);
  // Preset to 1 to show that an empty curve writes to it as well, with the same start value as the
  // maximum.
  float x = 1;
  c.GetMaxY(&x);
  EXPECT_EQ(x, -9999999.0f);

  Fill(
      c,
      {{0, 3, 1, false}, {1, 8, 1, false}, {2, 8, 1, false}, {3, -4, 1, false}, {4, -4, 1, false}});
  EXPECT_EQ(c.GetMaxY(&x), 8);
  EXPECT_EQ(x, 1); // first occurrence
  EXPECT_EQ(c.GetMinY(&x), -4);
  EXPECT_EQ(x, 3);
  EXPECT_EQ(c.GetMaxY(), 8);

  // The order of the two calls matters. Each x becomes 2x + 1 and each y becomes 10 - y, so the
  // point 1, 8 ends at 3, 2. Offsetting first would give 4, -18.
  c.Scale(2, -1);
  c.Offset(1, 10);
  std::vector<std::pair<float, float>> got;
  for (auto &p : PointsOf(c)) got.push_back({p.x, p.y});
  EXPECT_EQ(got, (std::vector<std::pair<float, float>>{{1, 7}, {3, 2}, {5, 2}, {7, 14}, {9, 14}}));

  // Values beyond the starting sentinels still count.
  QCurve far;
  Fill(far, {{0, -2e7f, 1, false}, {1, -3e7f, 1, false}});
  // -2e7 is lower than the -9999999 an empty curve reports as its maximum, so a search that only
  // compared with that start value would miss it.
  EXPECT_EQ(far.GetMaxY(&x), -2e7f);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(far.GetMinY(&x), -3e7f);
  EXPECT_EQ(x, 1);
}

TEST(QCurve, NormalizeY) {
  struct {
    const char *what;
    // y becomes (y - lowest) / spread: 10, 30, 20 has a spread of 20 and gives 0, 1, 0.5. A spread
    // below 0.1 is refused, because dividing by it would blow tiny differences up to the full
    // range, and by zero when flat. On refusal the values stay as they are.
    std::vector<float> ys;
    bool ok;
    std::vector<float> want;
  } cases[] = {
      {"empty", {}, false, {}},
      {"one point", {5}, false, {5}},
      {"flat", {3, 3, 3}, false, {3, 3, 3}},
      {"spread under 0.1", {1, 1.05f, 1.09f}, false, {1, 1.05f, 1.09f}},
      {"spread 0.1", {0, 0.1f}, true, {0, 1}},
      {"rising and falling", {10, 30, 20}, true, {0, 1, 0.5f}},
      {"all above the start values", {200000, 300000}, true, {0, 1}},
      {"all below the start values", {-300000, -200000, -250000}, true, {0, 1, 0.5f}},
  };
  for (auto &k : cases) {
    QCurve c;
    for (size_t i = 0; i < k.ys.size(); i++) c.AddPoint(float(i), k.ys[i], 1);
    EXPECT_EQ(c.NormalizeY(), k.ok) << k.what;
    ASSERT_EQ(c.GetCount(), int(k.want.size()));
    for (size_t i = 0; i < k.want.size(); i++) {
      EXPECT_FLOAT_EQ(c.GetPoint(int(i))->y, k.want[i]) << k.what;
      EXPECT_EQ(c.GetPoint(int(i))->x, float(i)) << k.what;
    }
  }
}

// The exact bytes expected from a save of the fixture: nine keys and then a tree per point. The
// type stands only at point1, because type 1 is what a missing key means on loading.
const char SAVED[] = "curve\n"
                     "{\n"
                     "  xname=rpm\n"
                     "  yname=Nm\n"
                     "  xsteps=8\n"
                     "  ysteps=6\n"
                     "  xmin=0.000000\n"
                     "  ymin=0.000000\n"
                     "  xmax=8000.000000\n"
                     "  ymax=300.000000\n"
                     "  points=3\n"
                     "  point0\n"
                     "  {\n"
                     "    x=1000.000000\n"
                     "    y=100.000000\n"
                     "  }\n"
                     "  point1\n"
                     "  {\n"
                     "    x=4000.000000\n"
                     "    y=250.000000\n"
                     "    type=2\n"
                     "  }\n"
                     "  point2\n"
                     "  {\n"
                     "    x=7000.000000\n"
                     "    y=160.000000\n"
                     "  }\n"
                     "}\n";

TEST(QCurve, SaveWritesTheCurveKeysAndLoadsBack) {
  TempDir dir;
  QInfo fixture(TORQUE.c_str());
  QCurve c;
  ASSERT_TRUE(c.Load(&fixture, "curve"));
  std::string file = dir.file("out.crv");
  {
    QInfo out(file.c_str(), QInfo::NO_WARN_MISSING);
    EXPECT_TRUE(c.Save(&out, "curve"));
    // Save has written the file itself, so the tree has nothing left to store when it goes.
    EXPECT_FALSE(out.IsModified());
  }
  EXPECT_EQ(vtest::ReadFileBytes(file), SAVED);

  QInfo back(file.c_str());
  QCurve d;
  ASSERT_TRUE(d.Load(&back, "curve"));
  ExpectSamePoints(c, d);
  EXPECT_STREQ(d.GetSourceName(), file.c_str());
}

TEST(QCurve, SavingAnEditedCurveIntoTheSameTreeLeavesNoStaleKeys) {
  TempDir dir;
  std::string file = dir.file("edit.crv");
  vtest::WriteFileBytes(file, "other=1\n" + std::string(SAVED));
  struct {
    const char *what;
    // The lambdas below capture nothing, which is what lets them be held as plain function
    // pointers.
    void (*edit)(QCurve &);
  } edits[] = {
      {"typed point becomes type 1", [](QCurve &c) { c.SetPointType(1, 1); }},
      {"last point removed", [](QCurve &c) { c.RemovePoint(2); }},
      {"all points removed", [](QCurve &c) { c.Clear(); }},
      {"points added and typed",
       [](QCurve &c) {
         // 500 is below the first x of 1000, so this point becomes index 0 and moves the others up
         // by one.
         c.AddPoint(500, 1, 3);
         c.AddPoint(9000, 2, 1);
         c.SetPointType(2, 1); // the typed point, now third
       }},
      {"first point removed, types move down", [](QCurve &c) { c.RemovePoint(0); }},
  };
  for (auto &e : edits) {
    vtest::WriteFileBytes(file, "other=1\n" + std::string(SAVED));
    QCurve edited;
    {
      QInfo info(file.c_str());
      ASSERT_TRUE(edited.Load(&info, "curve"));
      e.edit(edited);
      // The edited curve goes into the very tree it came from, so keys of removed points and types
      // that no longer apply are still there unless Save deletes them. The key beside the curve
      // must be left alone.
      EXPECT_TRUE(edited.Save(&info, "curve")) << e.what;
    }
    std::string text = vtest::ReadFileBytes(file);
    EXPECT_NE(text.find("other=1\n"), std::string::npos) << e.what;

    QInfo info(file.c_str());
    QCurve back;
    ASSERT_TRUE(back.Load(&info, "curve"));
    SCOPED_TRACE(e.what);
    ExpectSamePoints(edited, back);
    // Exactly the keys of the edited curve: one tree per point, a type key
    // per point not of type 1.
    int types = 0;
    // The comparison adds 1 for each point whose type has to be written.
    for (int i = 0; i < edited.GetCount(); i++) types += edited.GetPointType(i) != 1;
    // Nine keys describe the curve, from xname to points, and each point adds one tree. A leftover
    // point tree would make the number too high.
    EXPECT_EQ(info.CountChildren("curve"), 9 + edited.GetCount());
    int typeKeys = 0;
    // The search goes on one character after each hit; without that step it would find the same
    // place for ever.
    for (size_t at = 0; (at = text.find("type=", at)) != std::string::npos; at++) typeKeys++;
    EXPECT_EQ(typeKeys, types);
  }
}

TEST(QCurve, SaveReportsWhatCouldNotBeStored) {
  TempDir dir;
  QCurve c;
  Fill(c, {{0, 1, 1, false}});
  {
    // The prefix is a key: nothing can be set under it.
    std::string file = dir.file("key.crv");
    vtest::WriteFileBytes(file, "curve=5\n");
    QInfo info(file.c_str());
    // A key with a value cannot have keys below it, so Save must report failure and leave the file
    // as it was.
    EXPECT_FALSE(c.Save(&info, "curve"));
    EXPECT_EQ(vtest::ReadFileBytes(file), "curve=5\n");
  }
  {
    MessageCapture cap;
    // The folder does not exist, so the tree can take the curve but the file cannot be written.
    // That failure must reach the caller as well.
    std::string file = dir.file("missing/folder/x.crv");
    QInfo info(file.c_str(), QInfo::NO_WARN_MISSING);
    EXPECT_FALSE(c.Save(&info, "curve"));
    info.SetFlags(info.GetFlags() & ~QInfo::MODIFIED); // no second attempt when it goes
  }
}

TEST(QCurve, SixteenBitAxisNameIsSavedAsPlaceholder) {
  TempDir dir;
  std::string file = dir.file("u.crv");
  QCurve c;
  c.xname = u"Drehzahl";
  {
    QInfo info(file.c_str(), QInfo::NO_WARN_MISSING);
    EXPECT_TRUE(c.Save(&info, "curve"));
  }
  QInfo info(file.c_str());
  EXPECT_STREQ(info.GetStringTemp("curve.xname"), "<unicodestr-nyi>");
  EXPECT_STREQ(info.GetStringTemp("curve.yname"), "Y-axis");
}

TEST(QCurve, LoadOfUnusualFiles) {
  // Odd counts do not fail a load as such: a missing or negative one gives an empty curve, and
  // "1+1" is worked out to 2. Refusal is for counts that the file is too small to hold.
  struct {
    const char *what, *text;
    bool ok;
    int count;
    const char *err; // expected error text, or null for none
  } cases[] = {
      {"no curve at all", "x=1\n", true, 0, nullptr},
      {"negative count", "curve\n{\n points=-3\n}\n", true, 0, nullptr},
      {"count as an expression", "curve\n{\n points=1+1\n}\n", true, 2, nullptr},
      {"count beyond the point trees", "curve\n{\n points=4\n point0\n {\n  x=1\n  y=2\n }\n}\n",
       true, 4, nullptr},
      // A count the file's few bytes cannot hold is refused before the
      // points are allocated: capacity stays as constructed.
      {"count that can't be held", "curve\n{\n points=2147483647\n}\n", false, 0,
       "** Error: QCurve: '%s' declares 2147483647 points, more than it holds\n"},
      {"count far beyond the file", "curve\n{\n points=10000000\n}\n", false, 0,
       "** Error: QCurve: '%s' declares 10000000 points, more than it holds\n"},
  };
  for (auto &k : cases) {
    TempDir dir;
    std::string file = dir.file("c.crv");
    vtest::WriteFileBytes(file, k.text);
    MessageCapture cap;
    QInfo info(file.c_str());
    QCurve c;
    EXPECT_EQ(c.Load(&info, "curve"), k.ok) << k.what;
    EXPECT_EQ(c.GetCount(), k.count) << k.what;
    char err[256] = "";
    // The path is known only at run time, so it is put into the expected text here.
    if (k.err) snprintf(err, sizeof err, k.err, file.c_str());
    EXPECT_EQ(cap.all(), err) << k.what;
    if (!k.ok) {
      EXPECT_EQ(c.GetCapacity(), 50) << k.what;
    }
    // Missing keys replace the constructor's defaults with empty or 0, and they do so even when
    // the load is refused.
    EXPECT_STREQ(c.xname.GetCString(), "") << k.what;
    EXPECT_EQ(c.xsteps, 0) << k.what;
    EXPECT_EQ(c.xmax, 0) << k.what;
    // Missing point keys give x 0, y 0, type 1.
    for (int i = 1; i < c.GetCount(); i++) {
      EXPECT_EQ(c.GetPoint(i)->x, 0) << k.what;
      EXPECT_EQ(c.GetPointType(i), 1) << k.what;
    }
    // x 3 lies beyond the points of these curves, whose x is at most 1, so the value is that of
    // the last point, or 0 without points.
    EXPECT_EQ(c.GetValue(3), c.GetCount() ? c.GetPoint(c.GetCount() - 1)->y : 0) << k.what;
  }
}

} // namespace
