// Combo boxes: the pop-up list opens below or above the field (or shrinks),
// runs its own loop until a pick or a click elsewhere, and reports through
// the combo's and the field's clicks.
#include "modalscript.h"
#include "widgettest.h"

#include "vendax/app/qbutton.h"
#include "vendax/app/qcombo.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/app/qwindowmanager.h"

#include <memory>
#include <string>

namespace {

using namespace widgettest;

class ComboTest : public WidgetTest {
protected:
  int ItemHeight() { return int(app_->GetSystemFont()->GetHeight()); }
  std::unique_ptr<QCombo> Combo(int y, int items, int flags = 0) {
    QRect r{10, y, 150, 20};
    auto c = std::make_unique<QCombo>(Shell(), &r, 80, flags);
    for (int i = 0; i < items; i++) c->AddString(("entry " + std::to_string(i)).c_str());
    return c;
  }
  // Opens the pop-up as a click of the drop button would; the steps run
  // inside its loop.
  void Open(QCombo *c, std::vector<std::function<void()>> steps) {
    ModalScript script;
    script.Run(std::move(steps));
    QEvent click;
    click.type = QEVENT_CLICK, click.target = c->GetButton();
    QEventPush(&click);
    Settle();
    EXPECT_FALSE(QCombo::IsPopupRunning());
  }
  void PressItem(QListBox *l, int i) {
    QRect r;
    l->GetItemRect(i, &r);
    ModalScript::Push(l, QEVENT_BUTTON_PRESS, 1, r.x + 2, r.y + 2);
  }
  struct Seen {
    bool running, listShown;
    int listY, listHeight, lines;
  };
  Seen Look(QCombo *c) {
    QListBox *l = c->GetList();
    return {QCombo::IsPopupRunning(), l->IsVisible(), l->GetY(), l->GetHeight(),
            l->GetVisibleLines()};
  }
};

TEST_F(ComboTest, Layout) {
  auto c = Combo(10, 3);
  QEdit *edit = c->GetEdit();
  EXPECT_EQ(edit->GetHeight(), ItemHeight() + 8);
  EXPECT_EQ(edit->GetWidth(), 130);
  EXPECT_TRUE(edit->IsReadOnly());
  EXPECT_EQ(c->GetButton()->GetRelativeX(), 130);
  EXPECT_EQ(c->GetButton()->GetText(), "$DOWN");
  EXPECT_EQ(c->GetHeight(), edit->GetHeight());
  EXPECT_EQ(c->GetList()->GetWidth(), 150);
  // Adding items never shows the list or its bar while closed.
  EXPECT_FALSE(c->GetList()->IsVisible());
  for (int i = 0; i < 20; i++) c->AddString("more");
  EXPECT_FALSE(c->GetList()->IsVisible());
  EXPECT_FALSE(c->GetList()->GetScrollBar()->IsVisible());
  c->Hide();
  EXPECT_FALSE(c->GetEdit()->IsVisible());
  c->Show();
  EXPECT_TRUE(c->GetButton()->IsVisible());
  EXPECT_FALSE(c->GetList()->IsVisible());
}

TEST_F(ComboTest, PickingAnEntry) {
  auto c = Combo(10, 3);
  Events();
  Seen seen{};
  Open(c.get(), {[&] {
         seen = Look(c.get());
         PressItem(c->GetList(), 1);
       }});
  EXPECT_TRUE(seen.running);
  EXPECT_TRUE(seen.listShown);
  EXPECT_EQ(seen.listY, 10 + c->GetEdit()->GetHeight()); // below the field
  EXPECT_STREQ(c->GetText(), "entry 1");
  EXPECT_EQ(c->GetSelectedItem(), 1);
  EXPECT_FALSE(c->GetList()->IsVisible());
  // The program hears the combo's click, then the field's.
  std::vector<QWindow *> from;
  for (const QEvent &e : Events())
    if (e.type == QEVENT_CLICK) from.push_back(e.target);
  EXPECT_EQ(from, (std::vector<QWindow *>{c.get(), c->GetEdit()}));
}

TEST_F(ComboTest, ClosingWithoutAPick) {
  auto c = Combo(10, 3);
  c->Select(2);
  Events();
  struct Case {
    const char *what;
    std::function<void()> close;
  } cases[] = {
      {"press outside", [&] { ModalScript::Push(Shell(), QEVENT_BUTTON_PRESS, 1, 300, 200); }},
      {"drop button again",
       [&] {
         QEvent e;
         e.type = QEVENT_CLICK, e.target = c->GetButton();
         QEventPush(&e);
       }},
      {"focus out", [&] { ModalScript::Push(c->GetEdit(), QEVENT_FOCUS_OUT); }},
      {"nothing queued (preset answer)", nullptr},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.what);
    // The check runs after the closing event, in the pop-up's loop if it
    // were still open.
    bool runningAfter = false;
    if (k.close)
      Open(c.get(), {k.close, [&] { runningAfter = QCombo::IsPopupRunning(); }});
    else
      Open(c.get(), {});
    EXPECT_FALSE(runningAfter);
    EXPECT_STREQ(c->GetText(), "entry 2");
    EXPECT_FALSE(c->GetList()->IsVisible());
    int clicks = 0;
    for (const QEvent &e : Events()) clicks += e.type == QEVENT_CLICK && e.target == c.get();
    EXPECT_EQ(clicks, 1); // the drop button's click as the combo's
  }
  // Motion inside and key presses outside leave it open.
  bool stillOpen = false;
  Open(c.get(), {[&] { ModalScript::Push(c->GetList(), QEVENT_MOTION, 0, 5, 5); },
                 [&] { ModalScript::Push(Shell(), QEVENT_KEY_PRESS, 'A'); },
                 [&] { stillOpen = QCombo::IsPopupRunning() && c->GetList()->IsVisible(); }});
  EXPECT_TRUE(stillOpen);
}

TEST_F(ComboTest, PlacementAboveOrShrunk) {
  int ih = ItemHeight();
  {
    // Near the bottom: the whole list fits above the field.
    auto c = Combo(HEIGHT - 30, 30);
    int h = c->GetList()->GetHeight();
    Seen seen{};
    Open(c.get(), {[&] { seen = Look(c.get()); }});
    EXPECT_EQ(seen.listY, HEIGHT - 30 - h);
    EXPECT_EQ(seen.listHeight, h);
  }
  struct Case {
    int y;
    bool above;
  } cases[] = {{150, true}, {60, false}};
  for (const Case &k : cases) {
    // Neither place takes the whole list: lines go until one does, the
    // place above tried first each time.
    SCOPED_TRACE(k.y);
    auto c = Combo(k.y, 30);
    int lines = c->GetList()->GetVisibleLines(), eh = c->GetEdit()->GetHeight();
    Seen seen{};
    Open(c.get(), {[&] { seen = Look(c.get()); }});
    EXPECT_LT(seen.lines, lines);
    EXPECT_EQ(seen.listHeight, seen.lines * ih + 5);
    if (k.above) {
      EXPECT_EQ(seen.listY, k.y - seen.listHeight);
      EXPECT_GT(seen.listY, 0);
    } else {
      EXPECT_EQ(seen.listY, k.y + eh);
      EXPECT_LE(seen.listY + seen.listHeight, HEIGHT);
      EXPECT_GT(seen.listY + seen.listHeight + ih, HEIGHT); // one line more would not fit
    }
  }
  {
    // A fitted list of three below a field at the top stays below.
    auto c = Combo(5, 3, QCombo::FIT_LIST);
    Seen seen{};
    Open(c.get(), {[&] { seen = Look(c.get()); }});
    EXPECT_EQ(seen.lines, 3);
    EXPECT_EQ(seen.listY, 5 + c->GetEdit()->GetHeight());
  }
}

TEST_F(ComboTest, SelectionCalls) {
  auto c = Combo(10, 3);
  c->Select(5);
  c->Select(-1);
  EXPECT_STREQ(c->GetText(), "");
  c->GetList()->SetItemData(2, 77);
  EXPECT_TRUE(c->SelectByData(77));
  EXPECT_STREQ(c->GetText(), "entry 2");
  EXPECT_TRUE(c->SelectByText(qstring("entry 0")));
  EXPECT_EQ(c->GetSelectedItem(), 0);
  EXPECT_FALSE(c->SelectByText(qstring("nope")));
  EXPECT_STREQ(c->GetText(), "entry 0");
  c->Clear();
  EXPECT_STREQ(c->GetText(), "");
  EXPECT_EQ(c->GetList()->GetItemCount(), 0);
  c->Move(40, 50);
  EXPECT_EQ(c->GetEdit()->GetY(), 50);
  EXPECT_EQ(c->GetButton()->GetX(), 40 + 130);
}

TEST_F(ComboTest, PaintsFieldAndButton) {
  auto c = Combo(10, 3);
  c->SetText("x");
  ClearShell();
  app_->GetWindowManager()->PaintAll();
  // The field's white inside and the button's face cover the red.
  ExpectPixels({{10 + 60, 10 + 12, WHITE}, {10 + 134, 10 + 5, FACE}});
  for (int x = 10; x < 160; x++)
    for (int y = 10; y < 10 + c->GetHeight(); y++)
      ASSERT_NE(Pixel(x, y), (RGB{255, 0, 0})) << x << ", " << y;
}

} // namespace
