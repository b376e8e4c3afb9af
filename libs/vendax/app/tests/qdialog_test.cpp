/*
 * Feeds native pointer messages to QWindowProc and checks how dialogs drag and how modal ones hold
 * the input. Each message goes out through Pointer, which first places the fake cursor and
 * afterwards dispatches the queued events, so a test can check the result at once. The cursor
 * source and title bar hooks are global: SetUp installs them and TearDown puts them back. Reported
 * moves collect in one shared list, emptied before each test.
 */
#include "apptest.h"

#include "platform/window/pmessage.h"
#include "vendax/app/qdialog.h"

namespace {

using apptest::AppTest;
using apptest::Log;
using apptest::Recorder;

int cursorX = 0, cursorY = 0;
void Cursor(int *x, int *y) { *x = cursorX, *y = cursorY; }

// With a dialog at (100, 100) the bar covers rows 100 to 119, so the tests' presses at (150, 105)
// land on it.
QWindow *MakeTitleBar(QDialog *dialog, const char *title) {
  auto *bar = new QWindow(dialog, 0, 0, dialog->GetWidth(), 20);
  bar->SetName(title);
  bar->Create();
  return bar;
}

std::vector<std::pair<int, int>> &Moves() {
  static std::vector<std::pair<int, int>> moves;
  return moves;
}
void OnMove(int dx, int dy, QDialog *, int) { Moves().push_back({dx, dy}); }

class DialogTest : public AppTest {
protected:
  void SetUp() override {
    AppTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked again
    // here.
    if (IsSkipped()) return;
    oldCursor_ = QAppSetCursorPosSource(&Cursor);
    QTitleBarHooks hooks;
    hooks.make = &MakeTitleBar;
    QDialogSetTitleBarHooks(hooks);
    Moves().clear();
  }
  void TearDown() override {
    QAppSetCursorPosSource(oldCursor_);
    QDialogSetTitleBarHooks(QTitleBarHooks());
    AppTest::TearDown();
  }
  // A pointer message at (x, y) of the shell, then every queued event dispatched.
  void Pointer(uint32_t message, int x, int y) {
    // Set before the message goes out, so a handler that asks for the cursor sees this point. The
    // offset is constant, so differences between points are the same in shell and screen
    // coordinates.
    cursorX = x + 1000, cursorY = y + 500; // the shell's client area on the screen
    QWindowProc(PMessage{Native(), message, 0, PPointLParam(x, y)});
    DispatchAll();
  }
  QCursorPosFunc oldCursor_ = nullptr;
};

TEST_F(DialogTest, DraggedByItsTitleBarItMovesItsChildren) {
  QRect r(100, 100, 200, 150);
  QDialog dialog(shell_.get(), &r, "Drag me", QDialog::DRAGGABLE);
  dialog.SetMoveProc(&OnMove);
  ASSERT_NE(dialog.GetTitleBar(), nullptr);
  EXPECT_STREQ(dialog.GetTitleBar()->GetName(), "Drag me");
  Recorder *button = Add("button", &dialog, 10, 30, 50, 20);
  Recorder *inner = Add("inner", button, 2, 2, 5, 5);

  // A right press on the title bar starts nothing.
  Pointer(PWM_RBUTTONDOWN, 150, 105);
  Pointer(PWM_RBUTTONUP, 150, 105);
  EXPECT_FALSE(dialog.IsDragging());

  Pointer(PWM_LBUTTONDOWN, 150, 105);
  ASSERT_TRUE(dialog.IsDragging());
  EXPECT_EQ(wm_->GetMouseCapture(), &dialog);
  Pointer(PWM_MOUSEMOVE, 155, 105);
  Pointer(PWM_MOUSEMOVE, 160, 108);
  Pointer(PWM_LBUTTONUP, 160, 108);
  EXPECT_FALSE(dialog.IsDragging());
  EXPECT_EQ(wm_->GetMouseCapture(), nullptr);

  // The reported steps add up: 100 + 5 + 5 = 110 across and 100 + 0 + 3 = 103 down. The button, at
  // (10, 30) in the dialog, follows to (120, 133).
  EXPECT_EQ(dialog.GetX(), 110);
  EXPECT_EQ(dialog.GetY(), 103);
  EXPECT_EQ(dialog.GetTitleBar()->GetX(), 110);
  EXPECT_EQ(button->GetX(), 120);
  EXPECT_EQ(button->GetY(), 133);
  EXPECT_EQ(inner->GetX(), 122);
  EXPECT_EQ(inner->GetY(), 135);
  EXPECT_EQ(Moves(), (std::vector<std::pair<int, int>>{{5, 0}, {5, 3}, {0, 0}}));

  // Dragging by the body works too; a press on a child does not drag.
  Pointer(PWM_LBUTTONDOWN, 125, 140);
  EXPECT_FALSE(dialog.IsDragging());
  Pointer(PWM_LBUTTONUP, 125, 140);
  // Inside the moved dialog but clear of the title bar and the button.
  Pointer(PWM_LBUTTONDOWN, 250, 200);
  EXPECT_TRUE(dialog.IsDragging());
  Pointer(PWM_LBUTTONUP, 250, 200);
}

TEST_F(DialogTest, WithoutTheDragFlagNothingMoves) {
  QRect r(100, 100, 200, 150);
  QDialog dialog(shell_.get(), &r, "Fixed", 0);
  Pointer(PWM_LBUTTONDOWN, 150, 105);
  Pointer(PWM_MOUSEMOVE, 170, 120);
  EXPECT_FALSE(dialog.IsDragging());
  EXPECT_EQ(dialog.GetX(), 100);
}

TEST_F(DialogTest, ModalDialogsHoldTheInputAndRestoreThePreviousGroup) {
  Recorder *outside = Add("outside", nullptr, 0, 0, 50, 50, {QEVENT_BUTTON_PRESS});
  QRect r1(100, 100, 200, 150), r2(120, 120, 100, 80);
  auto first = std::make_unique<QDialog>(shell_.get(), &r1, "First", QDialog::MODAL);
  EXPECT_EQ(wm_->GetActiveGroup(), first.get());
  Log().clear();
  Pointer(PWM_LBUTTONDOWN, 10, 10);
  Pointer(PWM_LBUTTONUP, 10, 10);
  EXPECT_EQ(Log(), std::vector<std::string>{}) << "input outside the dialog is swallowed";

  auto second = std::make_unique<QDialog>(shell_.get(), &r2, "Second", QDialog::MODAL);
  EXPECT_EQ(wm_->GetActiveGroup(), second.get());
  EXPECT_EQ(wm_->GetWindow(0), second->GetTitleBar());
  EXPECT_EQ(wm_->GetWindow(1), second.get());
  // A window made while the dialog runs stays below it.
  Recorder *late = Add("late", nullptr, 0, 0, 10, 10);
  EXPECT_EQ(wm_->GetWindow(2), late);

  // Ended newest first, so each one hands the active group back to its predecessor.
  second.reset();
  EXPECT_EQ(wm_->GetActiveGroup(), first.get());
  first.reset();
  EXPECT_EQ(wm_->GetActiveGroup(), nullptr);
  Log().clear();
  // Inside "outside" but clear of "late", which covers only the top left corner.
  Pointer(PWM_LBUTTONDOWN, 40, 40);
  EXPECT_EQ(Log(), std::vector<std::string>{"outside:4"});
  (void)outside;
}

} // namespace
