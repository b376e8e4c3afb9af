// Tab controls keep their table, selection and layout through inserts,
// removals and moves, switch pages on clicks, and blink; a small program
// with a button, a scroll bar and tabs is drawn and kept as a picture.
#include "widgettest.h"

#include "vendax/app/qbutton.h"
#include "vendax/app/qgroup.h"
#include "vendax/app/qprop.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/app/qtabcontrol.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/qtimer.h"
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace widgettest;

// The log of (old, new) index pairs that NoteChange fills. It is shared by the tests in this
// group, so it has to be cleared before each stretch whose callbacks are compared.
std::vector<std::pair<int, int>> &Changes() {
  static std::vector<std::pair<int, int>> changes;
  return changes;
}

// The 7 is an arbitrary answer that can be recognised later: SelectTab() hands it back to its
// caller, while SetCurrentTab() returns 0 in the step table although it runs the same callback.
int NoteChange(int oldIndex, int newIndex, QTabControl *) {
  Changes().emplace_back(oldIndex, newIndex);
  return 7;
}

// "C X [A] B": the captions in order, the current one in brackets.
std::string Table(const QTabControl &tc) {
  std::string s;
  for (int i = 0; i < tc.GetTabCount(); i++) {
    qstring caption;
    tc.GetTabText(&caption, i);
    if (i) s += ' ';
    s += i == tc.GetCurrentTab() ? "[" + std::string(caption.GetCString()) + "]"
                                 : caption.GetCString();
  }
  return s;
}

class TabTest : public WidgetTest {
protected:
  // The callback is in place before any tab is added, so the automatic selection of the first tab
  // is logged too, as {-1, 0}. The default rect puts the control at 10, 40, which the absolute
  // positions in later tests build on.
  std::unique_ptr<QTabControl> Make(QRect r = {10, 40, 200, 150}) {
    Changes().clear();
    auto tc = std::make_unique<QTabControl>(Shell(), &r);
    tc->changeProc = NoteChange;
    return tc;
  }
  // Every tab where the layout puts it: the current one raised by 3 with the
  // tab look, the others in the row; no fitted captions.
  void CheckLayout(const QTabControl &tc, int tw, int th) {
    for (int i = 0; i < tc.GetTabCount(); i++) {
      SCOPED_TRACE("tab " + std::to_string(i));
      QButton *b = tc.GetTabButton(i);
      bool current = i == tc.GetCurrentTab();
      // Tabs stand side by side without gaps: with a width of 60 the third one starts at 120.
      EXPECT_EQ(b->GetRelativeX(), i * tw);
      EXPECT_EQ(b->GetRelativeY(), current ? -3 : 0);
      EXPECT_EQ(b->GetWidth(), tw);
      // The raised tab starts 3 higher and is 3 taller, so its lower edge stays level with the
      // others: with th at 20 it runs from -3 for 23 pixels and ends at 20, as they do.
      EXPECT_EQ(b->GetHeight(), current ? th + 3 : th);
      EXPECT_EQ((b->GetStyle() & QButton::TAB_LOOK) != 0, current);
      EXPECT_FALSE(b->GetStyle() & QButton::FIT_CAPTION);
      EXPECT_TRUE(b->GetStyle() & QButton::NO_SHADOW);
      EXPECT_EQ(b->GetOwner(), &tc);
    }
  }
};

TEST_F(TabTest, InsertRemoveMoveAndLayout) {
  auto tc = Make();
  // A zero leaves that dimension as it was. The two calls together give tabs of 60 by 20, which
  // CheckLayout confirms after every step.
  tc->SetSize(60, 0);
  tc->SetSize(0, 20);
  using Changed = std::vector<std::pair<int, int>>;
  // The steps run in order on one control, and each starts from the table the one before left
  // behind. Inserting or reordering a step therefore changes what the later ones must expect.
  struct Step {
    const char *name;
    std::function<bool(QTabControl &)> run; // the call's result, where it has one
    bool result;
    const char *table;
    // Pairs of old and new index logged during this step alone. Inserting before the current tab
    // or moving tabs shifts its index silently, but removing a tab before it is reported: {2, 1}
    // with the same tab still selected. Removing the current tab, 3 of 4, falls back to the first
    // and logs {3, 0}.
    Changed changes;
  } steps[] = {
      {"first tab is selected",
       [](QTabControl &t) { return t.AddTab("A", 1); },
       true,
       "[A]",
       {{-1, 0}}},
      {"later tabs don't select",
       [](QTabControl &t) { return t.AddTab("B", 2) && t.AddTab("C", 3); },
       true,
       "[A] B C",
       {}},
      {"insert before the current",
       [](QTabControl &t) { return t.AddTab("X", 9, -1, 0); },
       true,
       "X [A] B C",
       {}},
      {"insert past the end",
       [](QTabControl &t) { return t.AddTab("Y", 0, -1, 5); },
       false,
       "X [A] B C",
       {}},
      {"move the last to the front",
       [](QTabControl &t) { return t.MoveTab(3, 0), true; },
       true,
       "C X [A] B",
       {}},
      {"move the current tab",
       [](QTabControl &t) { return t.MoveTab(2, 3), true; },
       true,
       "C X B [A]",
       {}},
      {"move out of range",
       [](QTabControl &t) { return t.MoveTab(0, 4), true; },
       true,
       "C X B [A]",
       {}},
      {"current past the end",
       [](QTabControl &t) { return t.SetCurrentTab(9) == 3; },
       true,
       "C X B [A]",
       {}},
      {"negative current",
       [](QTabControl &t) { return t.SetCurrentTab(-1) == 0; },
       true,
       "C X B [A]",
       {}},
      {"select the third",
       [](QTabControl &t) { return t.SetCurrentTab(2) == 0; },
       true,
       "C X [B] A",
       {{3, 2}}},
      {"remove before the current",
       [](QTabControl &t) { return t.RemoveTab(0); },
       true,
       "X [B] A",
       {{2, 1}}},
      {"append at the count",
       [](QTabControl &t) { return t.AddTab("D", 4, -1, 3); },
       true,
       "X [B] A D",
       {}},
      {"select the last",
       [](QTabControl &t) { return t.SetCurrentTab(3) == 0; },
       true,
       "X B A [D]",
       {{1, 3}}},
      {"remove the current tab 3 of 4",
       [](QTabControl &t) { return t.RemoveTab(3); },
       true,
       "[X] B A",
       {{3, 0}}},
      {"remove out of range", [](QTabControl &t) { return t.RemoveTab(3); }, false, "[X] B A", {}},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(s.name);
    Changes().clear();
    // Moves have no result to compare, so their lambdas supply true; SetCurrentTab steps compare
    // its return value, which is 0 for a valid index and for -1, but 3 for an index of 9 with four
    // tabs.
    EXPECT_EQ(s.run(*tc), s.result);
    EXPECT_EQ(Table(*tc), s.table);
    EXPECT_EQ(Changes(), s.changes);
    CheckLayout(*tc, 60, 20);
  }
  // The client group sits under the tab row, overlapping its last line.
  QGroup *group = tc->GetClientGroup();
  EXPECT_TRUE(group->IsVisible());
  EXPECT_EQ(group->GetRelativeY(), 19);
  EXPECT_EQ(group->GetWidth(), 200);
  // 130 is the control's 150 less the tab height of 20. As the group starts at 19, it ends one
  // line above the control's lower edge.
  EXPECT_EQ(group->GetHeight(), 130);
  QRect client;
  tc->GetClientRect(&client);
  // The client area starts at 20, just below the line the group shares with the tabs, and is given
  // in the control's own coordinates, not the shell's.
  EXPECT_EQ(client.y, 20);
  EXPECT_EQ(client.width, 200);
  EXPECT_EQ(client.height, 130);
  // Removing every tab hides the group; the current index stays.
  while (tc->GetTabCount()) tc->RemoveTab(0);
  EXPECT_FALSE(group->IsVisible());
  EXPECT_EQ(tc->GetCurrentTab(), 0);
}

TEST_F(TabTest, SecondTabCurrentIsRaised) {
  auto tc = Make();
  tc->SetSize(60, 25);
  ASSERT_TRUE(tc->AddTab("one", 0));
  ASSERT_TRUE(tc->AddTab("two", 0));
  tc->SetCurrentTab(1);
  QButton *second = tc->GetTabButton(1);
  EXPECT_EQ(second->GetRelativeX(), 60);
  EXPECT_EQ(second->GetRelativeY(), -3);
  EXPECT_EQ(second->GetWidth(), 60);
  // The height set above plus the 3 pixels of the raise: 25 + 3 = 28.
  EXPECT_EQ(second->GetHeight(), 28);
  // In the shell: the control's place plus the button's.
  EXPECT_EQ(second->GetX(), 70);
  // The raise shows in absolute coordinates as well: 40 - 3 = 37, and across 10 + 60 = 70.
  EXPECT_EQ(second->GetY(), 37);
}

TEST_F(TabTest, ClicksSwitchPagesAndComeFromTheControl) {
  auto tc = Make();
  tc->AddTab("one", 0);
  tc->AddTab("two", 0);
  QRect r{20, 100, 40, 20};
  // The page's windows are children of the shell, not of the tab control. AddToTab() only ties
  // their visibility to a tab, so the second button disappears as soon as it joins a tab that
  // isn't current.
  QButton first(Shell(), &r, "p1"), second(Shell(), &r, "p2");
  tc->AddToTab(0, &first);
  tc->AddToTab(1, &second);
  tc->AddToTab(7, &second); // ignored
  EXPECT_TRUE(first.IsVisible());
  EXPECT_FALSE(second.IsVisible());
  // Takes out the events collected so far, so that the loop below sees just those caused by its
  // own clicks.
  Events();
  Changes().clear();

  struct Case {
    const char *name;
    int tab;
    bool firstShown, secondShown;
    // A click on the tab that is already current still runs the callback, with both indexes the
    // same, as the {1, 1} below shows.
    std::vector<std::pair<int, int>> changes;
  } cases[] = {
      {"the other tab", 1, false, true, {{0, 1}}},
      {"the current tab again", 1, false, true, {{1, 1}}},
      {"back", 0, true, false, {{1, 0}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Changes().clear();
    Click(tc->GetTabButton(c.tab), 5, 5);
    EXPECT_EQ(tc->GetCurrentTab(), c.tab);
    EXPECT_EQ(first.IsVisible(), c.firstShown);
    EXPECT_EQ(second.IsVisible(), c.secondShown);
    EXPECT_EQ(Changes(), c.changes);
    std::vector<QEvent> seen = Events();
    // One click gives the application one event, and its target is the tab control, not the button
    // that was hit. Program code can therefore wait for the control without knowing its buttons.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, QEVENT_CLICK);
    EXPECT_EQ(seen[0].target, tc.get());
  }
  EXPECT_EQ(tc->SelectTab(1), 7); // the callback's answer

  // A window taken off its tab is left alone.
  tc->RemoveFromTab(1, &second);
  tc->SetCurrentTab(0);
  EXPECT_TRUE(second.IsVisible());
  // Clearing a tab unties its windows without hiding them, so the first button stays visible when
  // tab 0 is left.
  tc->ClearTab(0);
  tc->SetCurrentTab(1);
  EXPECT_TRUE(first.IsVisible());

  // Hiding the control hides its buttons, its group and the page.
  tc->AddToTab(1, &second);
  // Tab 1 is current here, so the second button is the page that has to vanish and return with the
  // control. Show() must bring back all the parts that Hide() took away.
  tc->Hide();
  EXPECT_FALSE(tc->IsVisible() || tc->GetClientGroup()->IsVisible() || second.IsVisible() ||
               tc->GetTabButton(0)->IsVisible() || tc->GetTabButton(1)->IsVisible());
  tc->Show();
  EXPECT_TRUE(tc->IsVisible() && tc->GetClientGroup()->IsVisible() && second.IsVisible() &&
              tc->GetTabButton(0)->IsVisible() && tc->GetTabButton(1)->IsVisible());
}

TEST_F(TabTest, RefusalsAndLookups) {
  {
    // Ends with this block, before the second capture further down is created.
    vtest::MessageCapture messages;
    QRect r{10, 10, 100, 100};
    // Two ways to get a control that refuses tabs: no parent window, or a rect without any size.
    // Lookups on both still have to return, with an empty client rect and a count of 0.
    QTabControl loose(nullptr, &r);
    EXPECT_FALSE(loose.IsUsable());
    EXPECT_FALSE(loose.AddTab("a", 0));
    QRect zero{0, 0, 0, 0};
    QTabControl empty(Shell(), &zero);
    EXPECT_FALSE(empty.AddTab("a", 0));
    QRect none;
    empty.GetClientRect(&none);
    loose.GetClientRect(&none);
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.y, 0);
    EXPECT_EQ(loose.GetTabCount(), 0);
  }

  auto tc = Make();
  tc->Show(); // nothing without tabs
  ASSERT_TRUE(tc->AddTab("one", 11, 100));
  qstring wide;
  wide = u"wide";
  ASSERT_TRUE(tc->AddTab(wide, 22, 200));
  qstring text;
  tc->GetTabText(&text, 1);
  // For a string set from UTF-16 text, GetCString() returns this fixed placeholder instead of a
  // conversion. Seeing it here shows that the tab kept the wide caption as it was given.
  EXPECT_STREQ(text.GetCString(), "<unicodestr-nyi>");
  tc->SetTabText(1, "two");
  tc->GetTabText(&text, 1);
  EXPECT_STREQ(text.GetCString(), "two");
  tc->GetTabText(&text, 5);
  // An index out of range empties the caller's string; otherwise the "two" from the lookup before
  // would still be in it.
  EXPECT_STREQ(text.GetCString(), "");
  // The two searches use different arguments of AddTab(): FindTab() looks for the second (22),
  // FindTabByValue() for the third (200). Both give the tab's index, and FindTab() gives -1 when
  // there is no match.
  EXPECT_EQ(tc->FindTab(22), 1);
  EXPECT_EQ(tc->FindTab(33), -1);
  EXPECT_EQ(tc->FindTabByValue(200), 1);
  tc->SetTabValue(0, 300);
  // There are only two tabs, so this call changes nothing, and the lookup at -1 below answers -1.
  tc->SetTabValue(9, 1);
  EXPECT_EQ(tc->GetTabValue(0), 300);
  EXPECT_EQ(tc->GetTabValue(-1), -1);
  EXPECT_EQ(tc->GetTabButton(2), nullptr);
  tc->SetTabUserData(0, 44);
  EXPECT_EQ(tc->GetTabUserData(0), 44);
  // The user data can be read from the tab's button as its tag as well, so code that sees only the
  // button can get at it.
  EXPECT_EQ(tc->GetTabButton(0)->GetTag(), 44);
  // Started only now, so it holds the messages of the two user data calls below and not those of
  // earlier lookups.
  vtest::MessageCapture messages;
  tc->SetTabUserData(2, 1);
  EXPECT_EQ(tc->GetTabUserData(-1), 0);
  EXPECT_TRUE(messages.contains("QTabControl:SetTabUserData(2) out of range - ignored"));
  EXPECT_TRUE(messages.contains("QTabControl:GetTabUserData(-1) out of range - null"));

  // The table holds 500 tabs.
  while (tc->GetTabCount() < QTabControl::MAX_TABS) ASSERT_TRUE(tc->AddTab("t", 0));
  EXPECT_FALSE(tc->AddTab("one too many", 0));
  EXPECT_EQ(tc->GetTabCount(), 500);
}

// A clock that moves only when the test writes to it. The reference lets the test set the time,
// and Tick() hands the same value to the timer code as a plain function.
uint32_t &Now() {
  static uint32_t now = 1000;
  return now;
}
uint32_t Tick() { return Now(); }

TEST_F(TabTest, BlinkingTabsFlashUntilSelected) {
  // The tick source is replaced beyond this test, so the old one is kept and set again at the end;
  // otherwise later tests would run on a clock that stands still.
  QTickFunc old = QSetTickSource(&Tick);
  Now() = 1000;
  auto tc = Make();
  tc->AddTab("one", 0);
  tc->AddTab("two", 0);
  tc->SetTabBlink(1);
  tc->SetTabBlink(5); // ignored
  EXPECT_TRUE(tc->IsTabBlinking(1));
  auto filled = [&](int i) { return (tc->GetTabButton(i)->GetStyle() & QButton::FILLED) != 0; };
  // The state expected after painting at each time, with blinking started at 1000. The tab is lit
  // at 1900 and still lit at 2000, so it is the clock that switches it and not the number of
  // paints.
  struct Step {
    uint32_t at;
    bool lit;
  } steps[] = {{1100, false}, {1300, true}, {1600, false}, {1900, true}, {2000, true}};
  for (const Step &s : steps) {
    SCOPED_TRACE(s.at);
    Now() = s.at;
    tc->Paint(nullptr);
    EXPECT_EQ(filled(1), s.lit);
    EXPECT_FALSE(filled(0));
  }
  // Lit, the tab's inside shows the blink colour.
  ClearShell();
  tc->GetTabButton(1)->Paint(nullptr);
  // The second tab starts at 60, the control's 10 plus one default tab width of 50. Going 5 pixels
  // further in each way gets past the outline to the fill.
  EXPECT_EQ(Pixel(60 + 5, 40 + 5), (RGB{100, 100, 255}));
  tc->SetCurrentTab(1);
  EXPECT_FALSE(tc->IsTabBlinking(1));
  EXPECT_FALSE(filled(1));
  // Time has moved on since the tab was selected; another paint must not light it again.
  Now() = 2050;
  tc->Paint(nullptr);
  EXPECT_FALSE(filled(1));
  QSetTickSource(old);
}

// Must keep the picture: a program with a button, a scroll bar and tabs.
TEST_F(TabTest, SmallProgramScreenshot) {
  QRect br{10, 10, 60, 24};
  QButton ok(Shell(), &br, "OK");
  QRect sr{10, 200, 300, 18};
  QScrollBar bar(Shell(), &sr, QScrollBar::HORIZONTAL);
  // With this knob size part of the track stays uncovered, which the pixel check at x 227 relies
  // on.
  bar.GetProp()->SetKnobSize(1, 2);
  QRect tr{90, 10, 220, 170};
  QTabControl tabs(Shell(), &tr);
  tabs.AddTab("One", 1);
  tabs.AddTab("Two", 2);
  tabs.AddTab("Three", 3);
  QRect pr{110, 60, 60, 24};
  QButton go(Shell(), &pr, "Go");
  tabs.AddToTab(0, &go);
  Settle();

  ClearShell();
  app_->GetWindowManager()->PaintAll();
  QBitMap shot(32, WIDTH, HEIGHT);
  QCanvas *cv = Shell()->GetCanvas();
  cv->Select();
  // Drawing goes to the back buffer first, while the front buffer may still show an earlier frame,
  // so the read is pointed at the back one.
  glReadBuffer(GL_BACK);
  cv->ReadPixels(&shot, 0, 0);
  std::string path = std::string(VELKOR_BINARY_DIR) + "/artifacts/app_widgets.tga";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Removes the picture of an earlier run, so the checks below can't pass on an old file if
  // writing fails.
  std::filesystem::remove(path);
  ASSERT_TRUE(shot.Write(path.c_str(), QBitMap::FORMAT_TGA));

  QImage kept(path.c_str());
  ASSERT_TRUE(kept.IsOK());
  ASSERT_EQ(kept.GetWidth(), WIDTH);
  ASSERT_EQ(kept.GetHeight(), HEIGHT);
  auto at = [&](int x, int y) {
    // The checks count y from the top, but the rows of the loaded picture are counted from the
    // bottom. With a HEIGHT of 600, y = 10 would be row 589.
    const uint8_t *p = kept.GetPixelPointer(x, HEIGHT - 1 - y);
    return RGB{p[0], p[1], p[2]};
  };
  EXPECT_EQ(at(15, 30), FACE);           // the button's face
  EXPECT_EQ(at(10, 10), OUTLINE);        // and its frame
  EXPECT_EQ(at(27 + 200, 209), TRACK);   // the scroll bar's track right of the knob
  EXPECT_EQ(at(27, 200), OUTLINE);       // its knob
  EXPECT_EQ(at(90, 120), FRAME);         // the page's frame, left edge
  // The last column of the control: 90 + 220 - 1 = 309.
  EXPECT_EQ(at(309, 120), FRAME);        // right edge
  EXPECT_EQ(at(270, 10 + 29), FRAME);    // the frame's top line right of the tabs
  EXPECT_EQ(at(115, 40), FACE);          // and joins the page, over the frame
  EXPECT_EQ(at(90, 10 - 3), OUTLINE);    // the current tab stands 3 pixels higher
  EXPECT_EQ(at(90 + 50, 10 - 3), BLACK); // the next one doesn't
  EXPECT_EQ(at(90 + 50, 10), OUTLINE);
  EXPECT_EQ(at(115, 80), FACE); // the first page's button
}

} // namespace
