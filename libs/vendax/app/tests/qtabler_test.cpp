/*
 * Shares a pixel width among table columns by ratio, steps through the cells of the resulting
 * grid, and looks up names and values by column. QTablePositions works out offsets and widths when
 * it is built, and its Next() then returns one cell after another, moving down a row after the
 * last column. QTabler keeps fields and columns apart: a field is added first, and its index is
 * then given to the columns that show it. Both hold at most 20 columns, and bad input is answered
 * with a message and a harmless value.
 */
#include "vendax/app/qtabler.h"

#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

namespace {

TEST(QTablePositionsTest, RatiosShareTheWidth) {
  // Shares are rounded down: 100 split 1:1:1 gives 33 each at 0, 33 and 66, leaving one pixel
  // unused. Positions are offsets within the table, so the 5 passed as its left edge doesn't
  // appear in them.
  struct Case {
    const char *name;
    int width;
    std::vector<int> ratios;
    std::vector<int> positions, widths;
    const char *warning;
  } cases[] = {
      {"thirds", 100, {1, 1, 1}, {0, 33, 66}, {33, 33, 33}, nullptr},
      {"weighted", 90, {1, 2}, {0, 30}, {30, 60}, nullptr},
      {"zero width", 0, {1, 1}, {0, 0}, {0, 0}, "QTablePositions: ctor; width (0) should be >=1"},
      {"ratios sum to zero", 10, {0, 0}, {0, 0}, {0, 0}, "QTablePositions: ratios add up to <=0"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    vtest::MessageCapture messages;
    QTablePositions t(5, 7, c.width, c.ratios.data(), int(c.ratios.size()), 12);
    ASSERT_EQ(t.GetCount(), int(c.ratios.size()));
    for (size_t i = 0; i < c.ratios.size(); i++) {
      EXPECT_EQ(t.GetPosition(int(i)), c.positions[i]);
      EXPECT_EQ(t.GetWidth(int(i)), c.widths[i]);
    }
    if (c.warning)
      EXPECT_TRUE(messages.contains(c.warning)) << messages.all();
    else
      EXPECT_EQ(messages.count(), 0u);
  }

  vtest::MessageCapture messages;
  std::vector<int> many(25, 1);
  QTablePositions wide(0, 0, 200, many.data(), 25, 10);
  EXPECT_EQ(wide.GetCount(), 20);
  // The width is shared among the 20 columns that are kept, not the 25 asked for: 200 / 20 = 10,
  // where 25 would have given 8.
  EXPECT_EQ(wide.GetWidth(19), 10);
  EXPECT_TRUE(messages.contains("QTablePositions:ctor; cols (25) exceeds max 20"));
}

TEST(QTablePositionsTest, NextWalksTheCellsRowByRow) {
  int ratios[] = {1, 1, 1};
  QTablePositions t(10, 20, 100, ratios, 3, 15);
  QRect r;
  EXPECT_FALSE(t.Next(&r));
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.width, r.height}), (std::vector<int>{10, 20, 33, 15}));
  EXPECT_FALSE(t.Next(&r));
  // Next() adds the table's left edge to the column's offset: 10 + 33 = 43, and then 10 + 66 = 76.
  EXPECT_EQ(r.x, 43);
  EXPECT_TRUE(t.Next(&r)); // the last cell ends the row
  EXPECT_EQ(r.x, 76);
  EXPECT_FALSE(t.Next(&r));
  EXPECT_EQ((std::vector<int>{r.x, r.y}), (std::vector<int>{10, 35}));
  // Only one cell of the row at 35 has been taken. NewRow() skips the rest of it, so the next cell
  // is the first one at 35 + 15 = 50.
  t.NewRow();
  t.Next(&r);
  EXPECT_EQ((std::vector<int>{r.x, r.y}), (std::vector<int>{10, 50}));
  t.Reset();
  t.Next(&r);
  EXPECT_EQ((std::vector<int>{r.x, r.y}), (std::vector<int>{10, 20}));

  // Without columns every cell is a whole, empty row.
  vtest::MessageCapture quiet;
  QTablePositions none(10, 20, 100, ratios, 0, 15);
  EXPECT_TRUE(none.Next(&r));
  EXPECT_TRUE(none.Next(&r));
  EXPECT_EQ((std::vector<int>{r.x, r.y, r.width}), (std::vector<int>{10, 35, 0}));
}

TEST(QTablerTest, ColumnsShowTheirFields) {
  QTabler t;
  t.SetStartX(8);
  int lap = t.AddField("Lap");
  int time = t.AddField("Time");
  t.SetFieldValue(lap, "3");
  t.SetFieldValue(time, "1:23.456");
  t.AddColumn(time, 100);
  t.AddColumn(lap, 40);
  t.AddColumn(time, 60);
  // Each column starts where the one before ends: 8, then 8 + 100 = 108, then 108 + 40 = 148. The
  // time field is shown by two columns, which is allowed.
  EXPECT_EQ(t.GetColumnX(0), 8);
  EXPECT_EQ(t.GetColumnX(1), 108);
  EXPECT_EQ(t.GetColumnX(2), 148);
  EXPECT_STREQ(t.GetColumnName(0), "Time");
  EXPECT_STREQ(t.GetColumnValue(1), "3");
  EXPECT_STREQ(t.GetFieldValue(time), "1:23.456");

  vtest::MessageCapture messages;
  EXPECT_EQ(t.GetColumnX(3), 0);
  EXPECT_EQ(t.GetColumnValue(-1), nullptr);
  EXPECT_EQ(t.GetColumnName(3), nullptr);
  EXPECT_EQ(messages.texts(),
            (std::vector<std::string>{"QTabler:GetColumnX(3) out of range\n",
                                      "QTabler:GetColumnValue(-1) out of range\n",
                                      "QTabler:GetColumnName(3) out of range\n"}));
}

TEST(QTablerTest, TablesAreFullAtTwenty) {
  QTabler t;
  for (int i = 0; i < 20; i++) ASSERT_EQ(t.AddField("f"), i);
  for (int i = 0; i < 20; i++) t.AddColumn(i, 5);
  vtest::MessageCapture messages;
  // A full table answers 0, which is also the index of the first field, so the message is what
  // tells the two apart.
  EXPECT_EQ(t.AddField("one too many"), 0);
  t.AddColumn(0, 5);
  EXPECT_EQ(t.GetColumnCount(), 20);
  EXPECT_EQ(messages.texts(), (std::vector<std::string>{"QTabler:AddField(); out of space\n",
                                                        "QTabler:AddColumn(); out of space\n"}));
  // A column naming a field that can't exist shows nothing instead of
  // reading past the table.
  QTabler u;
  u.AddColumn(57, 10);
  // Drops anything logged while the column was added, so the one message counted below belongs to
  // the lookup.
  messages.clear();
  EXPECT_EQ(u.GetColumnValue(0), nullptr);
  EXPECT_EQ(messages.count(), 1u);
}

} // namespace
