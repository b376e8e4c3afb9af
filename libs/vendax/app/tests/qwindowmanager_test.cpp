/*
 * Checks which windows the window manager offers an event to, in which order, and when it stops.
 * Deliver() hands an event built by hand straight to ProcessEvent(), and the recorders write
 * "name:type" lines into the shared Log(), so the expected log is the whole route of one event.
 * Focus changes travel through the event queue instead, and Drain() takes them out before the next
 * check. The later tests cover the state that steers the route: active group, tab order, focus,
 * stacking and position.
 */
#include "apptest.h"

#include "vendax/core/tests/support.h"

namespace {

using apptest::AppTest;
using apptest::Drain;
using apptest::Log;
using apptest::Recorder;
using apptest::Types;

using Lines = std::vector<std::string>;

class ManagerTest : public AppTest {
protected:
  // Returns whether some window took the event. The log is cleared just before the dispatch, so
  // afterwards it holds this event's route alone.
  bool Deliver(int type, QWindow *target, int key = 0) {
    QEvent e;
    e.type = type;
    e.target = target;
    e.key = key;
    Log().clear();
    return wm_->ProcessEvent(&e);
  }
};

TEST_F(ManagerTest, BubblingGoesUpTheParentsForTheListedTypesOnly) {
  Recorder *panel = Add("panel", nullptr, 10, 10, 100, 100);
  Recorder *box = Add("box", panel, 5, 5, 50, 50);
  Recorder *leaf = Add("leaf", box, 1, 1, 10, 10);
  for (int type : {2, 3, 4, 5, 6, 50, 100, 102, 103, 104}) {
    EXPECT_FALSE(Deliver(type, leaf));
    std::string t = std::to_string(type);
    EXPECT_EQ(Log(), (Lines{"leaf:" + t, "box:" + t, "panel:" + t, "shell:" + t})) << type;
  }
  // One log line per type shows that the parents are not asked, whether the event was taken (7 and
  // 8) or not (the other four).
  for (int type : {7, 8, 22, 30, 31, 105}) {
    EXPECT_EQ(Deliver(type, leaf), type == 7 || type == 8)
        << "enter and leave are taken by default";
    EXPECT_EQ(Log(), (Lines{"leaf:" + std::to_string(type)})) << type;
  }
  // The climb ends at the first window that takes the event, so panel and shell do not see type
  // 100.
  box->takes_ = {100};
  EXPECT_TRUE(Deliver(100, leaf));
  EXPECT_EQ(Log(), (Lines{"leaf:100", "box:100"}));
  // A disabled window on the way ends the dispatch.
  panel->Disable();
  // The shell is enabled but lies behind the disabled panel, so it is not reached either.
  EXPECT_FALSE(Deliver(4, leaf));
  EXPECT_EQ(Log(), (Lines{"leaf:4", "box:4"}));
  box->Disable();
  EXPECT_FALSE(Deliver(4, leaf));
  EXPECT_EQ(Log(), (Lines{"leaf:4"}));
}

TEST_F(ManagerTest, FocusThenMaskBit8ThenTheTarget) {
  Recorder *focus = Add("focus", nullptr, 0, 0, 10, 10);
  Recorder *hotkeys = Add("hotkeys", nullptr, 20, 0, 10, 10);
  Recorder *hidden = Add("hidden", nullptr, 40, 0, 10, 10);
  Recorder *target = Add("target", nullptr, 60, 0, 10, 10);
  // A key press is offered to visible windows whose mask has bit 8, through a separate handler
  // that logs "keypress". The hidden window is passed over, and 7 (4 + 2 + 1) lacks the bit.
  hotkeys->SetInputMask(8);
  hidden->SetInputMask(8);
  hidden->Hide();
  Add("mask7", nullptr, 80, 0, 10, 10)->SetInputMask(7);
  focus->SetFocus();
  Drain();
  EXPECT_FALSE(Deliver(QEVENT_KEY_PRESS, target, 'A'));
  EXPECT_EQ(Log(), (Lines{"focus:2", "hotkeys:keypress", "target:2", "shell:2"}));
  // Key release skips the mask step; pointer events skip the focus window.
  EXPECT_FALSE(Deliver(QEVENT_KEY_RELEASE, target, 'A'));
  EXPECT_EQ(Log(), (Lines{"focus:3", "target:3", "shell:3"}));
  EXPECT_FALSE(Deliver(QEVENT_BUTTON_PRESS, target, 1));
  EXPECT_EQ(Log(), (Lines{"target:4", "shell:4"}));
  // The capture window comes before the target but does not replace it: an event it leaves alone
  // still goes to the target and its parents.
  wm_->SetMouseCapture(hotkeys);
  EXPECT_FALSE(Deliver(QEVENT_MOTION, target));
  EXPECT_EQ(Log(), (Lines{"hotkeys:6", "target:6", "shell:6"}));
  // Once the focus window takes the key, both the mask step and the target are skipped.
  focus->takes_ = {2};
  EXPECT_TRUE(Deliver(QEVENT_KEY_PRESS, target, 'A'));
  EXPECT_EQ(Log(), (Lines{"focus:2"}));
}

TEST_F(ManagerTest, ActiveGroupSwallowsInputOutsideIt) {
  Recorder *outside = Add("outside", nullptr, 0, 0, 10, 10);
  Recorder *dialog = Add("dialog", nullptr, 50, 50, 100, 100);
  dialog->MakeGroupRoot();
  Recorder *inside = Add("inside", dialog, 5, 5, 10, 10);
  inside->SetGroup(dialog);
  wm_->SetActiveGroup(dialog, true);
  // The event is dropped before any window is asked, so even the shell logs nothing.
  EXPECT_FALSE(Deliver(QEVENT_BUTTON_PRESS, outside, 1));
  EXPECT_EQ(Log(), Lines{});
  EXPECT_FALSE(Deliver(QEVENT_BUTTON_PRESS, inside, 1));
  EXPECT_EQ(Log(), (Lines{"inside:4", "dialog:4", "shell:4"}))
      << "only the target's group is checked";
  // The focus window comes first even outside the group.
  outside->SetFocus();
  Drain();
  EXPECT_FALSE(Deliver(QEVENT_KEY_PRESS, inside, 'A'));
  EXPECT_EQ(Log(), (Lines{"outside:2", "inside:2", "dialog:2", "shell:2"}));
  // A window made meanwhile goes below the group.
  Recorder *late = Add("late", nullptr, 0, 0, 5, 5);
  // Index 0 is the front. Without an active group a new window would land there; here it goes in
  // at 2, behind both windows of the group.
  EXPECT_EQ(wm_->GetWindow(0), inside);
  EXPECT_EQ(wm_->GetWindow(1), dialog);
  EXPECT_EQ(wm_->GetWindow(2), late);
  // Removing the group's root clears the active group.
  owned_.erase(owned_.begin() + 1);
  // The dialog was added second, so it was the entry at index 1. With the group gone, outside gets
  // its input again.
  EXPECT_EQ(wm_->GetActiveGroup(), nullptr);
  EXPECT_FALSE(Deliver(QEVENT_BUTTON_PRESS, outside, 1));
  EXPECT_EQ(Log(), (Lines{"outside:4", "shell:4"}));
}

TEST_F(ManagerTest, DisabledGroupRootDisablesItsWindows) {
  Recorder *dialog = Add("dialog", nullptr, 50, 50, 100, 100);
  dialog->MakeGroupRoot();
  // The child takes its group from its parent, without a call to SetGroup().
  QWindow child(dialog, 1, 1, 5, 5);
  EXPECT_EQ(child.GetGroup(), dialog);
  EXPECT_TRUE(child.IsEnabled());
  dialog->Disable();
  EXPECT_FALSE(child.IsEnabled());
  EXPECT_FALSE(child.WantsInput(1)) << "own flag clear, but the group is off";
  EXPECT_EQ(child.GetFlags() & QWindow::DISABLED, 0);
}

TEST_F(ManagerTest, TabAndShiftTabFollowTheTabOrder) {
  Recorder *a = Add("a", nullptr, 0, 0, 10, 10);
  Recorder *b = Add("b", nullptr, 0, 20, 10, 10);
  Recorder *c1 = Add("c1", nullptr, 0, 40, 10, 10);
  Recorder *c2 = Add("c2", nullptr, 0, 60, 10, 10); // newer: nearer the front
  Recorder *off = Add("off", nullptr, 0, 80, 10, 10);
  a->SetTabOrder(1);
  b->SetTabOrder(2);
  c1->SetTabOrder(3);
  c2->SetTabOrder(3);
  off->SetTabOrder(4);
  off->Disable();
  // The maximum counts disabled windows too: it comes from off, which tabbing itself skips.
  EXPECT_EQ(wm_->GetMaxTabOrder(), 4);

  // Sends a key press to the focus window, or to the shell when there is none, since an event
  // without a target is dropped. Drain() then empties the queue of the focus events.
  auto tab = [&](int key) {
    QEvent e;
    e.type = QEVENT_KEY_PRESS;
    e.key = key;
    e.target = wm_->GetFocus() ? wm_->GetFocus() : shell_.get();
    bool taken = wm_->ProcessEvent(&e);
    Drain();
    return taken;
  };
  // Order 4 is disabled, so the highest usable order is 3, and c2 is in front of c1.
  EXPECT_TRUE(tab(QKEY_SHIFT | QK_TAB)); // no focus: the highest
  EXPECT_EQ(wm_->GetFocus(), c2);
  EXPECT_TRUE(tab(QK_TAB)); // wraps to the lowest
  EXPECT_EQ(wm_->GetFocus(), a);
  EXPECT_TRUE(tab(QK_TAB));
  EXPECT_EQ(wm_->GetFocus(), b);
  EXPECT_TRUE(tab(QK_TAB));
  EXPECT_EQ(wm_->GetFocus(), c2) << "equal orders: the one nearer the front";
  // Going back from order 3 leads to order 2; c1, which shares c2's order, is not visited.
  EXPECT_TRUE(tab(QKEY_SHIFT | QK_TAB));
  EXPECT_EQ(wm_->GetFocus(), b);

  wm_->DisableTabbing();
  EXPECT_FALSE(tab(QK_TAB));
  EXPECT_EQ(wm_->GetFocus(), b);
  wm_->EnableTabbing();
  EXPECT_TRUE(tab(QK_TAB));
  EXPECT_EQ(wm_->GetFocus(), c2);

  QWindow fresh(nullptr, 0, 0, 1, 1);
  // An order of -2 asks for the next free one: the maximum 4 plus 1.
  fresh.SetTabOrder(-2);
  EXPECT_EQ(fresh.GetTabOrder(), 5);
}

TEST_F(ManagerTest, FocusChangesQueueOutThenIn) {
  Recorder *a = Add("a", nullptr, 0, 0, 10, 10);
  Recorder *b = Add("b", nullptr, 0, 20, 10, 10);
  // The first call queues a's focus-in, the second a's focus-out and b's focus-in. The third
  // changes nothing and queues nothing.
  a->SetFocus();
  b->SetFocus();
  b->SetFocus();
  std::vector<QEvent> e = Drain();
  ASSERT_EQ(Types(e), (std::vector<int>{102, 103, 102}));
  EXPECT_EQ(e[0].target, a);
  EXPECT_EQ(e[1].target, a);
  EXPECT_EQ(e[2].target, b);
  // Removing the focus window queues nothing.
  owned_.erase(owned_.begin() + 1);
  EXPECT_EQ(wm_->GetFocus(), nullptr);
  EXPECT_EQ(QEventCount(), 0);
}

TEST_F(ManagerTest, EventsForWindowsOutsideTheListAreDropped) {
  // Create() is not called on this window, so the manager does not list it. Having the shell as
  // parent does not help: the event does not climb there.
  QWindow loose(shell_.get(), 0, 0, 10, 10);
  EXPECT_FALSE(Deliver(QEVENT_BUTTON_PRESS, &loose, 1));
  EXPECT_FALSE(Deliver(QEVENT_BUTTON_PRESS, nullptr, 1));
  EXPECT_EQ(Log(), Lines{});
  vtest::MessageCapture messages;
  EXPECT_FALSE(wm_->RemoveWindow(&loose));
  EXPECT_TRUE(messages.contains("was NOT found"));
}

TEST_F(ManagerTest, FindWindowAtPicksTheTopmostVisibleEnabledWindow) {
  Recorder *under = Add("under", nullptr, 0, 0, 100, 100);
  Recorder *over = Add("over", nullptr, 50, 50, 100, 100);
  EXPECT_EQ(wm_->FindWindowAt(Native(), 60, 60), over);
  // The window over starts at 50, so (49, 49) is covered by under alone. It ends at 149, which
  // leaves 150 to the shell.
  EXPECT_EQ(wm_->FindWindowAt(Native(), 49, 49), under);
  EXPECT_EQ(wm_->FindWindowAt(Native(), 150, 60), shell_.get()) << "right edge excluded";
  over->Hide();
  EXPECT_EQ(wm_->FindWindowAt(Native(), 60, 60), under);
  over->Show();
  wm_->RaiseWindow(under);
  EXPECT_EQ(wm_->FindWindowAt(Native(), 60, 60), under);
  EXPECT_EQ(wm_->FindWindowByNative(Native()), shell_.get());
}

TEST_F(ManagerTest, ChildPositionsAddUpAndSoftWindowsNeedANativeAncestor) {
  Recorder *child = Add("child", nullptr, 10, 20, 50, 50);
  Recorder *grandchild = Add("grandchild", child, 5, 5, 10, 10);
  EXPECT_EQ(child->GetX(), 10);
  EXPECT_EQ(child->GetY(), 20);
  // Positions are sums over the parents: 10 + 5 across and 20 + 5 down.
  EXPECT_EQ(grandchild->GetX(), 15);
  EXPECT_EQ(grandchild->GetY(), 25);
  vtest::MessageCapture messages;
  QWindow orphan(nullptr, 0, 0, 10, 10);
  EXPECT_FALSE(orphan.Create());
  EXPECT_TRUE(messages.contains("QWindow::Create() without a parent real X window"));
  EXPECT_FALSE(wm_->IsManaged(&orphan));
  // Add() has already created the child, so the request is refused and the flag stays clear.
  child->MakeRealX();
  EXPECT_TRUE(messages.contains("QWindow:MakeRealX() called after window was created"));
  EXPECT_EQ(child->GetFlags() & QWindow::REAL_X, 0);
  shell_->Hide();
  EXPECT_TRUE(messages.contains("Can't hide X QWindow"));
  EXPECT_TRUE(shell_->IsVisible());
}

} // namespace
