/*
 * Checks QCurve3D, a grid of z values over x columns and y rows: access to its points,
 * interpolation between them, scaling, and saving and loading through a QInfo settings tree. Make
 * fills a grid from plain vectors and LoadText loads one from a settings text, so the tests can
 * state grids as tables. Points are stored row by row, and the expected values depend on that
 * order. Files live in a TempDir, and load errors are compared with the text a MessageCapture
 * holds.
 */
#include "support.h"
#include "vendax/core/qcurve3d.h"
#include "vendax/core/qinfo.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using vtest::MessageCapture;
using vtest::TempDir;

// A grid with the given column x, row y and z row by row.
void Make(QCurve3D &g, const std::vector<float> &xs, const std::vector<float> &ys,
          const std::vector<float> &zs) {
  int nx = int(xs.size()), ny = int(ys.size());
  // The size must be set first, since the setters ignore indexes outside the grid. zs must hold nx
  // * ny values; with three columns, column 1 of row 1 is zs[4].
  g.SetSize(nx, ny);
  for (int ix = 0; ix < nx; ix++) g.SetX(ix, xs[size_t(ix)]);
  for (int iy = 0; iy < ny; iy++) g.SetY(iy, ys[size_t(iy)]);
  for (int iy = 0; iy < ny; iy++)
    for (int ix = 0; ix < nx; ix++) {
      g.SetZ(ix, iy, zs[size_t(ix + iy * nx)]);
      g.SetPointType(ix, iy, 1);
    }
}

// Loads the grid under "grid" from a settings text.
bool LoadText(QCurve3D &g, const TempDir &dir, const std::string &text) {
  // The name is fixed because the load test builds the same path again for its expected error
  // text.
  std::string file = dir.file("g.crv");
  vtest::WriteFileBytes(file, text);
  QInfo info(file.c_str());
  return g.Load(&info, "grid");
}

TEST(QCurve3D, ConstructionAndAccess) {
  QCurve3D g;
  EXPECT_STREQ(g.xname.GetCString(), "X-axis");
  EXPECT_STREQ(g.yname.GetCString(), "Y-axis");
  EXPECT_STREQ(g.zname.GetCString(), "Z-axis");
  EXPECT_EQ(g.GetSizeX(), 0);
  EXPECT_EQ(g.GetSizeY(), 0);
  EXPECT_EQ(g.GetCapacity(), 50);
  // An empty grid answers reads with 0, so callers need not check for points first.
  EXPECT_EQ(g.GetValue(1, 1), 0);
  EXPECT_EQ(g.GetPointZ(0, 0), 0);
  EXPECT_EQ(g.GetX(0), 0);
  EXPECT_EQ(g.GetY(0), 0);

  Make(g, {0, 10, 20}, {5, 6}, {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(g.GetCapacity(), 50);
  EXPECT_EQ(g.GetX(2), 20);
  EXPECT_EQ(g.GetY(1), 6);
  EXPECT_EQ(g.GetX(3), 0);
  EXPECT_EQ(g.GetY(-1), 0);
  g.SetX(3, 99); // out of range: nothing
  g.SetY(2, 99);
  EXPECT_EQ(g.GetX(2), 20);
  EXPECT_EQ(g.GetY(1), 6);

  struct {
    int ix, iy;
    float z;
  } zs[] = {{0, 0, 1}, {2, 1, 6}, {-1, 99, 4}, {99, -5, 3}, {1, 7, 5}};
  // GetPointZ moves each index to the nearest edge, where GetX and GetY give 0 outside. Index -1,
  // 99 therefore reads column 0 of row 1, which is 4.
  for (auto &k : zs) EXPECT_EQ(g.GetPointZ(k.ix, k.iy), k.z) << k.ix << "," << k.iy;

  // Only the flat index is checked: column 3 of row 0 is the first point of row 1.
  g.SetZ(3, 0, 40);
  EXPECT_EQ(g.GetPointZ(0, 1), 40);
  // 0 + 2 * 3 is 6, one past the last of the six points.
  g.SetZ(0, 2, 77); // past the grid: nothing
  g.SetZ(-1, 0, 77);
  g.SetPointType(1, 1, 4);
  EXPECT_EQ(g.GetPointType(1, 1), 4);
  EXPECT_EQ(g.GetPointType(0, 2), 0);
  EXPECT_EQ(g.GetPointType(-1, 0), 0);
  // A maximum of 40 also shows that neither 77 was stored.
  EXPECT_EQ(g.GetMaxZ(), 40);

  // Growing past the capacity zeroes the points.
  g.SetSize(10, 5);
  // 10 x 5 is exactly 50 points, and that is already enough to take the capacity from 50 to 100.
  EXPECT_EQ(g.GetCapacity(), 100);
  EXPECT_EQ(g.GetPointZ(0, 1), 0);
  g.SetSize(3, 3);
  g.AllocPoints(8); // too small for the grid
  // Eight places cannot hold 3 x 3 points, so the grid becomes empty instead of keeping a part of
  // itself.
  EXPECT_EQ(g.GetSizeX(), 0);
  EXPECT_EQ(g.GetSizeY(), 0);
  EXPECT_EQ(g.GetCapacity(), 8);
  g.SetSize(-3, 2);
  EXPECT_EQ(g.GetSizeX(), 0);
  EXPECT_EQ(g.GetValue(0, 0), 0);
  g.SetSize(2, 2);
  g.Clear();
  EXPECT_EQ(g.GetSizeX(), 0);
  EXPECT_EQ(g.GetSizeY(), 0);
}

TEST(QCurve3D, BilinearValuesOfATwoByTwoGrid) {
  QCurve3D g;
  Make(g, {0, 10}, {0, 10}, {0, 10, 20, 30}); // z = x + 2y
  // Points outside use the nearest edge and are not extrapolated: -5, 20 is read as 0, 10, which
  // gives 0 + 2 * 10 = 20.
  struct {
    float x, y, z;
  } cases[] = {
      {5, 5, 15},  {10, 10, 30}, {-5, 20, 20},        {0, 0, 0},
      {10, 0, 10}, {0, 10, 20},  {2.5f, 7.5f, 17.5f}, {10, 5, 20},
      {5, 10, 25}, {20, -5, 10}, {-1e9f, -1e9f, 0},   {1e9f, 1e9f, 30},
  };
  for (auto &k : cases) EXPECT_FLOAT_EQ(g.GetValue(k.x, k.y), k.z) << k.x << "," << k.y;
}

TEST(QCurve3D, GridsOfOneRowOrColumnAndEdges) {
  struct {
    const char *what;
    std::vector<float> xs, ys, zs;
    // A single row ignores y and a single column ignores x: in the first grid, x 20 is halfway
    // from 10 to 30, so z is halfway from 3 to 7. The three by three grid is spaced unevenly so
    // that an index taken for a coordinate shows up. Its 2, 2.5 lies in the middle of the cell
    // with corners 3, 5, 4 and 6, hence 4.5.
    std::vector<std::vector<float>> values; // x, y, z
  } cases[] = {
      {"one row at y 0",
       {0, 10, 30},
       {0},
       {1, 3, 7},
       {{-5, 0, 1}, {5, 0, 2}, {10, 3, 3}, {20, -3, 5}, {30, 0, 7}, {40, 9, 7}}},
      {"one row elsewhere", {0, 10}, {4}, {2, 4}, {{5, 0, 3}, {5, 4, 3}, {10, 9, 4}}},
      {"one column",
       {3},
       {0, 10, 20},
       {5, 15, 45},
       {{3, 5, 10}, {-100, 15, 30}, {100, 20, 45}, {3, -1, 5}, {3, 99, 45}}},
      {"one point", {3}, {4}, {8}, {{0, 0, 8}, {9, 9, 8}}},
      {"last row at y 0",
       {0, 10},
       {-10, 0},
       {0, 10, 20, 30},
       {{5, 0, 25}, {0, 0, 20}, {10, 0, 30}, {5, -5, 15}}},
      {"last column at x 0", {-10, 0}, {0, 10}, {0, 10, 20, 30}, {{0, 5, 20}, {-5, 5, 15}}},
      {"three by three",
       {0, 1, 3},
       {0, 2, 3},
       {0, 1, 3, 2, 3, 5, 3, 4, 6},
       {{2, 2.5f, 4.5f}, {0.5f, 1, 1.5f}, {3, 3, 6}, {3, 1, 4}, {2, 3, 5}}},
  };
  for (auto &k : cases) {
    QCurve3D g;
    Make(g, k.xs, k.ys, k.zs);
    for (auto &v : k.values)
      EXPECT_FLOAT_EQ(g.GetValue(v[0], v[1]), v[2]) << k.what << ": " << v[0] << "," << v[1];
  }
}

TEST(QCurve3D, ExtremesScaleAndNormalize) {
  QCurve3D g;
  // The indexes start at 5 to show that an empty grid writes -1 into them. The extremes themselves
  // are then the values the search starts from, so a caller has to check for an empty grid.
  int ix = 5, iy = 5;
  EXPECT_EQ(g.GetMaxZ(&ix, &iy), -9999999.0f);
  EXPECT_EQ(ix, -1);
  EXPECT_EQ(iy, -1);
  EXPECT_EQ(g.GetMinZ(), 9999999.0f);
  EXPECT_FALSE(g.NormalizeZ());

  Make(g, {0, 1, 2}, {0, 1}, {4, 9, 1, 9, 1, 2});
  // 9 and 1 both occur twice. The first one met going row by row is reported, so the maximum is at
  // column 1 of row 0. Either index pointer may be null.
  EXPECT_EQ(g.GetMaxZ(&ix, &iy), 9);
  EXPECT_EQ(ix, 1);
  EXPECT_EQ(iy, 0);
  EXPECT_EQ(g.GetMinZ(&ix, nullptr), 1);
  EXPECT_EQ(ix, 2);
  EXPECT_EQ(g.GetMinZ(nullptr, &iy), 1);
  EXPECT_EQ(iy, 0);

  g.Scale(2, 3, 0.5f);
  EXPECT_EQ(g.GetX(2), 4);
  EXPECT_EQ(g.GetY(1), 3);
  EXPECT_EQ(g.GetPointZ(1, 0), 4.5f);

  EXPECT_TRUE(g.NormalizeZ());
  std::vector<float> got;
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 3; x++) got.push_back(g.GetPointZ(x, y));
  // Scaling left 2, 4.5, 0.5, 4.5, 0.5 and 1. The smallest is taken off and the rest divided by
  // the range of 4: (2 - 0.5) / 4 is 0.375.
  EXPECT_EQ(got, (std::vector<float>{0.375f, 1, 0, 1, 0, 0.125f}));

  QCurve3D flat;
  Make(flat, {0, 1}, {0}, {7, 7.05f});
  // A spread of 0.05 is refused, and the values stay as they were.
  EXPECT_FALSE(flat.NormalizeZ());
  EXPECT_EQ(flat.GetPointZ(1, 0), 7.05f);

  QCurve3D high; // above the starting values
  Make(high, {0, 1}, {0}, {200000, 300000});
  EXPECT_TRUE(high.NormalizeZ());
  EXPECT_EQ(high.GetPointZ(0, 0), 0);
  EXPECT_EQ(high.GetPointZ(1, 0), 1);
}

TEST(QCurve3D, LoadOfGridFiles) {
  struct {
    const char *what, *text;
    bool ok;
    int nx, ny;
    // A format that takes the file's path, or null when the load must print nothing.
    const char *err;
  } cases[] = {
      {"points only: one row",
       "grid\n{\n points=4\n point1\n {\n  x=10\n  z=2\n }\n point2\n {\n  x=20\n  z=6\n  type=3\n "
       "}\n"
       " point3\n {\n  x=30\n  z=6\n }\n}\n",
       true, 4, 1, nullptr},
      {"size given", "grid\n{\n points=4\n pointsx=2\n pointsy=2\n}\n", true, 2, 2, nullptr},
      {"pointsx without pointsy", "grid\n{\n pointsx=3\n}\n", true, 3, 1, nullptr},
      {"no grid", "x=1\n", true, 0, 0, nullptr},
      {"negative sizes", "grid\n{\n pointsx=-2\n pointsy=-3\n}\n", true, 0, 0, nullptr},
      // Sizes the file's few bytes cannot hold are refused before the
      // points are allocated: capacity stays as constructed.
      {"size that can't be held", "grid\n{\n pointsx=100000\n pointsy=100000\n}\n", false, 0, 0,
       "** Error: QCurve3D: '%s' declares 100000x100000 points, more than it holds\n"},
      {"size far beyond the file", "grid\n{\n pointsx=10000000\n}\n", false, 0, 0,
       "** Error: QCurve3D: '%s' declares 10000000x1 points, more than it holds\n"},
  };
  for (auto &k : cases) {
    TempDir dir;
    MessageCapture cap;
    QCurve3D g;
    EXPECT_EQ(LoadText(g, dir, k.text), k.ok) << k.what;
    EXPECT_EQ(g.GetSizeX(), k.nx) << k.what;
    EXPECT_EQ(g.GetSizeY(), k.ny) << k.what;
    char err[256] = "";
    if (k.err) snprintf(err, sizeof err, k.err, dir.file("g.crv").c_str());
    // The whole output is compared, so an unexpected message fails the row too.
    EXPECT_EQ(cap.all(), err) << k.what;
    if (!k.ok) {
      EXPECT_EQ(g.GetCapacity(), 50) << k.what;
    }
    // xname is replaced even when the load is refused, and a missing key makes it empty. zname is
    // not loaded and keeps its default.
    EXPECT_STREQ(g.xname.GetCString(), "") << k.what;
    EXPECT_STREQ(g.zname.GetCString(), "Z-axis") << k.what;
  }

  TempDir dir;
  QCurve3D g;
  ASSERT_TRUE(LoadText(g, dir, cases[0].text));
  // The text has no point0, so that point gets x 0, z 0 and type 1. This is why the values below
  // rise from 0, 0 to 10, 2.
  EXPECT_EQ(g.GetPointType(0, 0), 1);
  EXPECT_EQ(g.GetPointType(2, 0), 3);
  // One row whose y is 0 interpolates along x.
  struct {
    float x, z;
  } values[] = {{-5, 0}, {0, 0}, {5, 1}, {15, 4}, {25, 6}, {30, 6}, {99, 6}};
  for (auto &v : values) EXPECT_FLOAT_EQ(g.GetValue(v.x, 0), v.z) << v.x;
  EXPECT_FLOAT_EQ(g.GetValue(15, 50), 4);
}

TEST(QCurve3D, SaveAndLoadBack) {
  TempDir dir;
  std::string file = dir.file("grid.crv");
  QCurve3D g;
  Make(g, {0, 10}, {0, 5}, {1, 2, 3, 4});
  g.xname = "rpm";
  g.yname = "gear";
  g.SetPointType(1, 0, 2);
  {
    // The file does not exist yet, hence the flag. The inner scope ends the QInfo before the file
    // is read.
    QInfo info(file.c_str(), QInfo::NO_WARN_MISSING);
    EXPECT_TRUE(g.Save(&info, "grid"));
  }
  // A type is written only where it is not 1, and zname is not written at all.
  EXPECT_EQ(vtest::ReadFileBytes(file),
            "grid\n{\n  xname=rpm\n  yname=gear\n  points=4\n"
            "  pointsx=2\n  pointsy=2\n"
            "  point0\n  {\n    x=0.000000\n    y=0.000000\n    z=1.000000\n  }\n"
            "  point1\n  {\n    x=10.000000\n    y=0.000000\n    z=2.000000\n"
            "    type=2\n  }\n"
            "  point2\n  {\n    x=0.000000\n    y=5.000000\n    z=3.000000\n  }\n"
            "  point3\n  {\n    x=10.000000\n    y=5.000000\n    z=4.000000\n  }\n"
            "}\n");
  QCurve3D back;
  {
    QInfo info(file.c_str());
    ASSERT_TRUE(back.Load(&info, "grid"));
  }
  ASSERT_EQ(back.GetSizeX(), 2);
  ASSERT_EQ(back.GetSizeY(), 2);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 2; x++) {
      EXPECT_EQ(back.GetPointZ(x, y), g.GetPointZ(x, y));
      EXPECT_EQ(back.GetPointType(x, y), g.GetPointType(x, y));
    }
  // The middle of the cell gives the mean of 1, 2, 3 and 4.
  EXPECT_FLOAT_EQ(back.GetValue(5, 2.5f), 2.5f);

  // Saved again smaller and untyped into the same tree: the old keys go.
  {
    QInfo info(file.c_str());
    QCurve3D small;
    // A single point of type 1 writes neither a point1 nor a type, so finding either text means a
    // key of the first save was left behind.
    Make(small, {0}, {0}, {9});
    EXPECT_TRUE(small.Save(&info, "grid"));
  }
  std::string text = vtest::ReadFileBytes(file);
  EXPECT_EQ(text.find("point1"), std::string::npos) << text;
  EXPECT_EQ(text.find("type"), std::string::npos) << text;
}

} // namespace
