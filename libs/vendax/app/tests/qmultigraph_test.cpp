/*
 * Writes small text files of "name value" lines, loads them into QMultiGraph and checks the
 * resulting series, values, extremes and messages. Loading groups the lines by name, in the order
 * in which names first appear, and reports what no longer fits. The last test paints a loaded
 * graph into the back buffer and samples single pixels, so its expected coordinates follow from
 * the values in its file.
 */
#include "vendax/app/qmultigraph.h"

#include "apptest.h"
#include "platform/gl/pgl.h"
#include "vendax/core/tests/support.h"
#include "vendax/gl/qglcontext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(QMultiGraphTest, PrintedFilesLoadBack) {
  vtest::TempDir dir;
  std::string path = dir.file("graph.txt");
  {
    // The inner scope destroys the writer before the file is read back, so no output can still be
    // pending in it.
    QMultiGraph out(path.c_str());
    ASSERT_TRUE(out.HasOutput());
    out.Print("speed", 10.5f);
    out.Print("rpm", 3000);
    out.Print("speed", -2);
  }
  EXPECT_EQ(vtest::ReadFileBytes(path), "speed 10.500000\nrpm 3000.000000\nspeed -2.000000\n");

  auto in = std::make_unique<QMultiGraph>(path.c_str(), QMultiGraph::NO_OUTPUT);
  EXPECT_FALSE(in->HasOutput());
  vtest::MessageCapture messages;
  ASSERT_TRUE(in->Load("mine"));
  ASSERT_EQ(in->GetSeriesCount(), 2);
  EXPECT_STREQ(in->GetName(0), "speed");
  EXPECT_EQ(in->GetCount(0), 2);
  EXPECT_FLOAT_EQ(in->GetValue(0, 1), -2);
  EXPECT_FLOAT_EQ(in->GetMin(0), -2);
  EXPECT_FLOAT_EQ(in->GetMax(0), 10.5f);
  EXPECT_TRUE(messages.contains("value rpm 3000.000000\n"));
  // A name that is already known gives back its index: "speed" came first and has 0, "rpm" has 1.
  EXPECT_EQ(in->FindOrAddSeries("rpm"), 1);

  // Nothing read: the extremes keep their starting values.
  EXPECT_FLOAT_EQ(in->GetMin(5), 99999);
  EXPECT_FLOAT_EQ(in->GetMax(5), -99999);
}

TEST(QMultiGraphTest, LoadingStopsAtTheTablesLimits) {
  vtest::TempDir dir;
  std::string path = dir.file("big.txt");
  std::string text;
  // One value more than a series holds. The values 0 to 999 are kept, so index 999 holds 999 and
  // the value 1000 is dropped with a message.
  for (int i = 0; i < 1001; i++) text += "long " + std::to_string(i) + "\n";
  // "long" already occupies one of the 20 series, so s0 to s18 take the other 19 and s19 is the
  // first to be refused.
  for (int i = 0; i < 21; i++) text += "s" + std::to_string(i) + " 1\n";
  text += "tail 5"; // cut off: no line end after the value
  vtest::WriteFileBytes(path, text);

  auto g = std::make_unique<QMultiGraph>(path.c_str(), QMultiGraph::NO_OUTPUT);
  vtest::MessageCapture messages;
  ASSERT_TRUE(g->Load("big"));
  EXPECT_EQ(g->GetSeriesCount(), 20);
  EXPECT_EQ(g->GetCount(0), 1000);
  EXPECT_FLOAT_EQ(g->GetValue(0, 999), 999);
  EXPECT_TRUE(messages.contains("Value overflow for 'long'\n"));
  EXPECT_TRUE(messages.contains("Variable count overflow for 's19'\n"));
  // The table is full by now, so a parsed "tail" would have been reported as an overflow too. No
  // such message means the cut line was dropped earlier.
  EXPECT_FALSE(messages.contains("'tail'"));

  std::string none = dir.file("none.txt"); // the graph keeps the name's pointer
  auto missing = std::make_unique<QMultiGraph>(none.c_str(), QMultiGraph::NO_OUTPUT);
  messages.clear();
  EXPECT_FALSE(missing->Load("none"));
  EXPECT_EQ(messages.texts(), std::vector<std::string>{"QMultiGraph:Load(none); file not found\n"});
}

class QMultiGraphPaintTest : public apptest::AppTest {};

TEST_F(QMultiGraphPaintTest, SeriesDrawAsStripsScaledToTheArea) {
  vtest::TempDir dir;
  std::string path = dir.file("g.txt");
  // Three equal values have a range of 0, which is drawn as range 1: (4 - 4) / 1 * 100 gives y 0.
  // For "rise", (10 - 0) / 10 * 100 gives y 100.
  vtest::WriteFileBytes(path, "flat 4\nflat 4\nflat 4\nrise 0\nrise 10\n");
  auto g = std::make_unique<QMultiGraph>(path.c_str(), QMultiGraph::NO_OUTPUT);
  vtest::MessageCapture messages;
  ASSERT_TRUE(g->Load("g"));

  shell_->GetOwnQXWindow()->GetGLContext()->Select();
  glViewport(0, 0, WIDTH, HEIGHT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // One unit is one pixel, with y growing upwards as in glReadPixels, so graph coordinates can be
  // used directly for sampling.
  glOrtho(0, WIDTH, 0, HEIGHT, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.5f, 0.5f, 0); // the strips land on pixel centres
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  g->Paint(QRect(0, 0, WIDTH, 100));
  glDisable(GL_BLEND);
  glDisable(GL_LINE_SMOOTH);

  // Reads the back buffer, which holds the painting only until a swap; none happens between Paint
  // and these reads.
  auto pixel = [](int x, int y) {
    uint8_t p[4];
    glReadBuffer(GL_BACK);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return std::vector<int>{p[0], p[1], p[2]};
  };
  // The flat series (even: red 1) lies on row 0 from x 0 to 60; the rising
  // one (odd: red 0.5) climbs from (0, 0) to (30, 100).
  std::vector<int> flat = pixel(45, 0);
  EXPECT_GT(flat[0], 150);
  EXPECT_GT(flat[0], flat[1]);
  EXPECT_EQ(pixel(45, 5), (std::vector<int>{0, 0, 0}));
  // Halfway along the rising strip, from (0, 0) to (30, 100).
  std::vector<int> rise = pixel(15, 50);
  EXPECT_GT(rise[0], 40);
  EXPECT_NEAR(rise[0], rise[1], 8); // 0.5, 0.5, 0.5
  EXPECT_EQ(pixel(15, 120), (std::vector<int>{0, 0, 0}));
  EXPECT_TRUE(messages.contains("j=1, v=10.000000, y=100.000000, range=10.000000\n"));
  EXPECT_TRUE(messages.contains("j=2, v=4.000000, y=0.000000, range=1.000000\n"));
}

} // namespace
