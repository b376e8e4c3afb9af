// List boxes: layout with and without the scroll bar, selection by clicks
// and calls, sorting, directory listings from real folders, and the item
// colours read back from the screen.
#include "widgettest.h"

#include "vendax/app/qbutton.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qprop.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/core/tests/support.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace widgettest;

class ListBoxTest : public WidgetTest {
protected:
  // Expected sizes and click points are built from the real font height, so the tests don't depend
  // on which system font is loaded.
  int ItemHeight() { return int(app_->GetSystemFont()->GetHeight()); }
  std::unique_ptr<QListBox> List(int flags, int lines, int width = 200) {
    // Asks for the lines plus 8 pixels. A box without FIT_ITEMS settles at the whole lines plus 5,
    // as the height checks show.
    QRect r{20, 20, width, lines * ItemHeight() + 8};
    return std::make_unique<QListBox>(Shell(), &r, flags);
  }
  static void Fill(QListBox *l, std::initializer_list<const char *> texts) {
    for (const char *t : texts) l->AddString(t);
  }
  static std::vector<std::string> Texts(QListBox *l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->GetItemCount(); i++) out.push_back(l->GetItemText(i));
    return out;
  }
  // A press on item i as the pointer would give it.
  void PressItem(QListBox *l, int i) {
    // Two pixels inside the item's top left corner, in the list's own coordinates, where button
    // events are expected.
    QRect r;
    l->GetItemRect(i, &r);
    Send(l, QEVENT_BUTTON_PRESS, 1, r.x + 2, r.y + 2);
  }
  int Clicks(QWindow *from) {
    int n = 0;
    // Reading the events also empties them, so each call counts only the clicks since the last
    // read. Tests call Events() alone to throw away earlier ones.
    for (const QEvent &e : Events())
      if (e.type == QEVENT_CLICK && e.target == from) n++;
    return n;
  }
};

TEST_F(ListBoxTest, FittedListGrowsAndNeverScrolls) {
  // The ten lines asked for don't count with FIT_ITEMS: the empty list is one line high and grows
  // with each string.
  auto l = List(QListBox::FIT_ITEMS, 10);
  EXPECT_EQ(l->GetVisibleLines(), 1);
  Fill(l.get(), {"one", "two", "three"});
  EXPECT_EQ(l->GetVisibleLines(), 3);
  EXPECT_EQ(l->GetHeight(), 3 * ItemHeight() + 5);
  EXPECT_FALSE(l->IsScrollBarShown());
  EXPECT_FALSE(l->GetScrollBar()->IsVisible());
  // The hidden bar is resized along with the items, to the lines without the 5 pixels of frame.
  EXPECT_EQ(l->GetScrollBar()->GetHeight(), 3 * ItemHeight());
}

TEST_F(ListBoxTest, ScrollBarComesAndGoesWithTheItems) {
  auto l = List(0, 5);
  EXPECT_EQ(l->GetVisibleLines(), 5);
  EXPECT_EQ(l->GetHeight(), 5 * ItemHeight() + 5);
  for (int i = 0; i < 10; i++) l->AddString(("item " + std::to_string(i)).c_str());
  ASSERT_TRUE(l->IsScrollBarShown());
  EXPECT_TRUE(l->GetScrollBar()->IsVisible());
  QProp *p = l->GetScrollBar()->GetProp();
  // Ten items in five lines leave 10 - 5 = 5 positions to scroll, and the knob covers 5 of 10, or
  // 50 percent.
  EXPECT_EQ(p->GetMax(), 5);
  EXPECT_EQ(p->GetKnobSize(), 50);
  int w, h;
  l->GetItemSize(&w, &h);
  // The bar takes its width from the items; the other 8 pixels are the frame, 4 on each side.
  EXPECT_EQ(w, 200 - l->GetScrollBar()->GetWidth() - 8);

  // The bar's second arrow scrolls by one; the list follows the bar's click.
  for (int i = 0; i < 7; i++) Click(l->GetScrollBar()->GetSecondButton(), 2, 2);
  // Seven clicks on a range of 5 stop at 5. The view then holds items 5 to 9, so item 4 is just
  // out of it.
  EXPECT_EQ(p->GetValue(), 5);
  EXPECT_EQ(l->GetTop(), 5);
  EXPECT_TRUE(l->IsItemVisible(9));
  EXPECT_FALSE(l->IsItemVisible(4));
  // A drag on the gadget (104) moves the view as it goes.
  p->SetValue(2);
  // Gadget and event carry the same value, so the check holds whichever of them the list reads.
  Send(p, QEVENT_VALUE_DRAG, 2, 0, 0);
  EXPECT_EQ(l->GetTop(), 2);
  p->SetValue(5);
  Send(p, QEVENT_VALUE_DRAG, 5, 0, 0);

  while (l->GetItemCount() > 6) l->RemoveItem(0);
  EXPECT_EQ(l->GetTop(), 1); // pulled back to count - lines
  // Five items now fit in five lines, so the bar goes and the view returns to the top. Five were
  // removed in all, which makes "item 5" the first.
  l->RemoveItem(0);
  EXPECT_FALSE(l->IsScrollBarShown());
  EXPECT_FALSE(l->GetScrollBar()->IsVisible());
  EXPECT_EQ(l->GetTop(), 0);
  EXPECT_STREQ(l->GetItemText(0), "item 5");
  l->GetItemSize(&w, &h);
  EXPECT_EQ(w, 200 - 8);

  // Hiding and showing the list keeps a hidden bar hidden.
  l->Hide();
  l->Show();
  EXPECT_FALSE(l->GetScrollBar()->IsVisible());
  // The sixth item needs the bar again. Now hiding the list hides the bar with it, and showing the
  // list brings it back.
  l->AddString("more");
  l->Hide();
  EXPECT_FALSE(l->GetScrollBar()->IsVisible());
  l->Show();
  EXPECT_TRUE(l->GetScrollBar()->IsVisible());
}

TEST_F(ListBoxTest, ClicksSelectAndReport) {
  auto l = List(0, 5);
  Fill(l.get(), {"a", "b", "c"});
  // Throws away events from building and filling the list before clicks are counted.
  Events();
  PressItem(l.get(), 1);
  EXPECT_EQ(l->GetSelectedItem(), 1);
  EXPECT_EQ(Clicks(l.get()), 1);
  // The selected item clicked again reports again and stays the only one.
  PressItem(l.get(), 1);
  EXPECT_EQ(Clicks(l.get()), 1);
  PressItem(l.get(), 2);
  EXPECT_EQ(l->GetSelectedItem(), 2);
  EXPECT_FALSE(l->GetItem(1)->state & QListBoxItem::SELECTED);
  // Select of a selected item is quiet; below the last item nothing happens.
  Events();
  l->Select(2);
  Send(l.get(), QEVENT_BUTTON_PRESS, 1, 10, 4 * ItemHeight() + 6);
  EXPECT_EQ(Clicks(l.get()), 0);
  EXPECT_EQ(l->GetSelectedItem(), 2);

  vtest::MessageCapture log;
  l->Select(3);
  l->Select(-1);
  EXPECT_TRUE(log.contains("QListBox:Select(3) out of range 0..2"));
  EXPECT_TRUE(log.contains("QListBox:Select(-1) out of range 0..2"));
  // A rejected index sends no click either.
  EXPECT_EQ(Clicks(l.get()), 0);
}

TEST_F(ListBoxTest, SelectionModes) {
  auto multi = List(QListBox::MULTI_SELECT, 5);
  Fill(multi.get(), {"a", "b", "c"});
  multi->Select(0);
  multi->Select(2);
  EXPECT_TRUE(multi->GetItem(0)->state & QListBoxItem::SELECTED);
  EXPECT_TRUE(multi->GetItem(2)->state & QListBoxItem::SELECTED);
  // With several items selected, the lowest index is returned.
  EXPECT_EQ(multi->GetSelectedItem(), 0);
  multi->DeselectAll();
  EXPECT_EQ(multi->GetSelectedItem(), -1);
  Events();

  auto none = List(QListBox::NO_SELECT, 5);
  Fill(none.get(), {"a", "b"});
  // Neither the call nor a press selects anything in this mode, and the press isn't reported.
  none->Select(1);
  PressItem(none.get(), 0);
  EXPECT_EQ(none->GetSelectedItem(), -1);
  EXPECT_EQ(Clicks(none.get()), 0);

  none->SetItemData(1, 42);
  auto single = List(0, 5);
  Fill(single.get(), {"x", "y", "Y"});
  single->SetItemData(2, 7);
  // The comparison is case sensitive: "y" at index 1 is passed over.
  EXPECT_TRUE(single->SelectByText(qstring("Y")));
  EXPECT_EQ(single->GetSelectedItem(), 2);
  EXPECT_FALSE(single->SelectByText(qstring("z")));
  // Items 0 and 1 both hold the default, and the first match wins.
  EXPECT_TRUE(single->SelectByData(-1)); // the default data
  EXPECT_EQ(single->GetSelectedItem(), 0);
  EXPECT_TRUE(single->SelectByData(7));
  EXPECT_EQ(single->GetSelectedItem(), 2);
  EXPECT_FALSE(single->SelectByData(8));
  EXPECT_EQ(single->FindItem(7), 2);
  // Reading past the end is quiet and gives neutral values. The 0 here differs from the -1 an
  // existing item has by default.
  EXPECT_EQ(single->GetItemData(5), 0);
  EXPECT_STREQ(single->GetItemText(5), "");
  EXPECT_EQ(single->GetItemColor(-1), QColor(255, 255, 255, 255));
}

TEST_F(ListBoxTest, InsertMoveAndRemove) {
  auto l = List(0, 5);
  Fill(l.get(), {"a", "b", "c"});
  vtest::MessageCapture log;
  auto *item = new QListBoxItem("z");
  // A failed insert leaves the item with the caller, which is why the same pointer can be inserted
  // again below. The valid positions run up to the count itself, 3, which appends.
  EXPECT_FALSE(l->InsertItem(item, 4));
  EXPECT_TRUE(log.contains("QListBox:InsertItem(pos 4) pos out of range 0..3"));
  EXPECT_TRUE(l->InsertItem(item, 3)); // appends
  l->SetItemColor(0, QColor(1, 2, 3));
  l->SetItemData(0, 9);
  l->MoveItem(0, 3); // a copy keeps text, data and colour
  EXPECT_EQ(Texts(l.get()), (std::vector<std::string>{"b", "c", "z", "a"}));
  EXPECT_EQ(l->GetItemData(3), 9);
  EXPECT_EQ(l->GetItemColor(3), QColor(1, 2, 3));
  // Unlike an insert, a move can't go to the count: with four items the last target is 3.
  l->MoveItem(0, 4); // out of range: nothing
  l->RemoveItem(7);
  EXPECT_EQ(l->GetItemCount(), 4);
  l->Clear();
  EXPECT_EQ(l->GetItemCount(), 0);
}

TEST_F(ListBoxTest, SortIsByUnsignedBytes) {
  struct Case {
    std::vector<const char *> in;
    std::vector<std::string> out;
  } cases[] = {
      {{"b", "a", "B", "A"}, {"A", "B", "a", "b"}},
      {{"\xe9t\xe9", "zoo", "Zoo"}, {"Zoo", "zoo", "\xe9t\xe9"}},
      {{"ab", "a", "", "abc"}, {"", "a", "ab", "abc"}},
      {{"only"}, {"only"}},
  };
  for (const Case &c : cases) {
    auto l = List(0, 5);
    for (const char *t : c.in) l->AddString(t);
    l->Sort();
    EXPECT_EQ(Texts(l.get()), c.out);
  }
}

TEST_F(ListBoxTest, ReadsADirectory) {
  vtest::TempDir dir;
  // Created out of order, so the listing can't come out sorted by chance of creation.
  vtest::WriteFileBytes(dir.file("b"), "1");
  vtest::WriteFileBytes(dir.file("a"), "2");
  std::filesystem::create_directory(dir.file("Sub"));
  auto l = List(0, 3);
  l->AddString("stale");
  // Reading replaces the contents: "stale" is gone, and the entries are in the same byte order
  // that Sort gives, '.' before 'S' before 'a'.
  ASSERT_TRUE(l->ReadDirectory(dir.path().c_str()));
  EXPECT_EQ(Texts(l.get()), (std::vector<std::string>{"..", "Sub", "a", "b"}));
  EXPECT_TRUE(l->IsScrollBarShown()); // four entries in three lines
  EXPECT_FALSE(l->ReadDirectory(dir.file("missing").c_str()));
  // A failed read has already emptied the list, so the earlier entries are not kept.
  EXPECT_EQ(l->GetItemCount(), 0);
}

TEST_F(ListBoxTest, ItemColoursOnScreen) {
  auto l = List(0, 4, 120);
  // Empty texts keep letters away from the sampled pixels, so only the background is read.
  Fill(l.get(), {"", "", "", ""});
  l->SetItemColor(2, QColor(255, 0, 0));
  l->SetItemColor(3, QColor(100, 50, 0));
  l->Select(0);
  int ih = ItemHeight();
  // The box is at 20,20: x is the middle of its 120 pixels, and y skips the 4-pixel frame and goes
  // to the middle of item i.
  auto itemPixel = [&](int i) { return Pixel(20 + 60, 20 + 4 + i * ih + ih / 2); };
  ClearShell();
  l->Paint(nullptr);
  EXPECT_EQ(itemPixel(0), (RGB{0, 0, 128}));
  EXPECT_EQ(itemPixel(1), WHITE);
  EXPECT_EQ(itemPixel(2), (RGB{255, 0, 0}));
  EXPECT_EQ(itemPixel(3), (RGB{100, 50, 0}));

  struct Case {
    int hover;
    int item;
    RGB color;
  } cases[] = {
      {0, 0, {58, 128, 186}}, {1, 1, {229, 239, 247}}, {2, 2, {255, 0, 0}}, {3, 3, {200, 100, 0}}};
  for (const Case &c : cases) {
    // The pixel is read with no Paint in between, so the motion event has to redraw the item
    // itself. A coloured item is doubled and held at 255: 100,50,0 becomes 200,100,0, and pure red
    // stays as it is.
    Send(l.get(), QEVENT_MOTION, 0, 10, 4 + c.hover * ih + 2);
    EXPECT_EQ(itemPixel(c.item), c.color) << "hovering " << c.hover;
  }
  // A selected coloured item is halved; the hover left the other items.
  l->Select(3);
  ClearShell();
  l->Paint(nullptr);
  EXPECT_EQ(itemPixel(3), (RGB{50, 25, 0}));
  EXPECT_EQ(itemPixel(0), WHITE);
}

TEST_F(ListBoxTest, LongTextIsCutToTheItem) {
  auto l = List(0, 2, 80);
  l->AddString("WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW");
  l->AddString("short");
  l->SetItemIndent(1, 30);
  // Black is the shell's colour as well as the text's, so the box must be painted over it before
  // black pixels can stand for letters.
  ClearShell();
  l->Paint(nullptr);
  int ih = ItemHeight();
  // Proves that the text was drawn at all; without it, the frame check below would also pass for
  // an empty item.
  int blackInside = 0;
  for (int y = 24; y < 24 + ih; y++) {
    for (int x = 20 + 4; x < 20 + 80 - 4; x++) blackInside += Pixel(x, y) == BLACK;
    // Nothing of the text on the frame (the shell around is black).
    for (int x = 20 + 80 - 4; x < 20 + 80; x++) EXPECT_NE(Pixel(x, y), BLACK) << x << ", " << y;
  }
  EXPECT_GT(blackInside, 20);
  // The indented text starts 30 pixels in.
  int firstBlack = -1;
  // Goes column by column from the left edge, so the first hit is the leftmost pixel of the text.
  // If none is found, -1 remains and the check fails.
  for (int x = 20; x < 100 && firstBlack < 0; x++)
    for (int y = 24 + ih; y < 24 + 2 * ih && firstBlack < 0; y++)
      if (Pixel(x, y) == BLACK) firstBlack = x;
  EXPECT_GE(firstBlack, 20 + 4 + 30);
}

} // namespace
