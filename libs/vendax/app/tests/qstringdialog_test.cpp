// The string dialog edits a copy and writes back on OK within the caller's
// buffer; the progress dialog is cancelled by its button or Esc.
#include "platform/window/psystem.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qprogress.h"
#include "vendax/app/qprogressdialog.h"
#include "vendax/app/qstringdialog.h"
#include "vendax/app/tests/appkeys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using appkeys::KeyFor;
using appkeys::Typed;

// Shared by the string dialog tests below. A test queues its input first and then makes the call
// that runs the dialog, because that call blocks until the dialog has a result.
class StringDialogTest : public appkeys::AppKeysTest {
public:
  // Keeps the order of the list, so a sequence reads as it would be typed. The keys have to be in
  // the queue before Execute() or QStringDlg is called, or be added by a handler that runs inside
  // the dialog's loop.
  void QueueKeys(const std::vector<int> &keys) {
    for (int k : keys) QueueKey(k);
  }
};

TEST_F(StringDialogTest, OneLineOkAndCancel) {
  struct Case {
    const char *name;
    std::vector<int> keys;
    int result;
    const char *buffer;
  } cases[] = {
      {"typing replaces the selected text, Enter confirms",
       {KeyFor('n'), KeyFor('e'), KeyFor('w'), QK_ENTER},
       1,
       "new"},
      {"Escape leaves the buffer alone", {KeyFor('n'), QK_ESCAPE}, 0, "old"},
      {"Enter alone keeps the text", {QK_ENTER}, 1, "old"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Set up anew for each case, so the "new" written back by the first case can't be mistaken for
    // the result of a later one.
    char buffer[32] = "old";
    QRect r{400, 250, 300, 200};
    QStringDialog d(a_->GetShell(), &r, "Name", "Enter a name:", buffer, int(sizeof buffer), 1);
    // The field is focused when the dialog runs; keys go to the focus window.
    a_->GetWindowManager()->SetFocus(d.GetEdit());
    QueueKeys(c.keys);
    EXPECT_EQ(d.Execute(), c.result);
    EXPECT_STREQ(buffer, c.buffer);
  }
}

TEST_F(StringDialogTest, OkNeverWritesPastTheCallersBuffer) {
  char buffer[8] = "abc";
  // "abc" with its terminator takes bytes 0 to 3. The dialog is told the buffer has 6 bytes, so 0
  // to 5 are its to write, while 6 and 7 are guard bytes that must still hold 'Z' after OK.
  buffer[4] = 'Z', buffer[5] = 'Z', buffer[6] = 'Z', buffer[7] = 'Z';
  QRect r{400, 250, 300, 200};
  QStringDialog d(a_->GetShell(), &r, "t", "p", buffer, 6, 1);
  // The field takes over the caller's size, terminator included. Of the nine digits typed below
  // only five fit: "12345" and its null fill bytes 0 to 5 exactly.
  EXPECT_EQ(d.GetEdit()->GetSize(), 6);
  a_->GetWindowManager()->SetFocus(d.GetEdit());
  QueueKeys(Typed("123456789"));
  QueueKey(QK_ENTER);
  EXPECT_EQ(d.Execute(), 1);
  EXPECT_STREQ(buffer, "12345");
  EXPECT_EQ(buffer[6], 'Z');
  EXPECT_EQ(buffer[7], 'Z');

  // A buffer without a terminator inside its size is read only that far.
  char raw[4] = {'w', 'x', 'y', 'z'};
  // Size 4 leaves room for three letters and the terminator, so 'z' is dropped from the field's
  // copy.
  QStringDialog d2(a_->GetShell(), &r, "t", "p", raw, 4, 1);
  EXPECT_STREQ(d2.GetEdit()->GetText(), "wxy");
}

TEST_F(StringDialogTest, ThreeLinesWithoutRectEnterTypesNewlineAltOConfirms) {
  // The dialog runs inside QStringDlg: a key queued before it looks at the
  // running dialog and types the rest, behind the field's focus event.
  static StringDialogTest *self;
  static QRect seen;
  static bool multi;
  // Statics outlive a single run, so they are reset here. The handler is a lambda without captures
  // and can reach the test and hand back its findings only through them.
  self = this, seen = QRect(), multi = false;
  ASSERT_TRUE(a_->AddKeyboardHandler([](QEvent *e) {
    // Only the press of 'G' is taken; for other events the handler returns false, and the keys
    // queued below go on to the field.
    if (e->type != QEVENT_KEY_PRESS || e->key != 'G') return false;
    QWindowManager *wm = app->GetWindowManager();
    if (QWindow *d = wm->GetActiveGroup()) d->GetRect(&seen);
    auto *edit = dynamic_cast<QEdit *>(wm->GetFocus());
    // The null check comes first, so a focus window that isn't a QEdit just leaves multi false. A
    // dialog asked for three lines is expected to use a multi-line field in the fixed font.
    multi = edit && edit->IsMultiLine() && edit->GetFont() == app->GetFixedFont();
    // After the first two keys the typing lands behind "one" and doesn't replace it. In this
    // multi-line field Enter adds the newline, which is why Alt+O is needed to end the dialog with
    // 1.
    self->QueueKeys(
        {35 | QKEY_CTRL, 35, QK_ENTER, KeyFor('t'), KeyFor('w'), KeyFor('o'), QKEY_ALT | 'O'});
    return true;
  }));
  char buffer[64] = "one";
  QueueKey('G');
  EXPECT_EQ(QStringDlg("Lines", "Text:", buffer, int(sizeof buffer), 3), 1);
  EXPECT_STREQ(buffer, "one\ntwo");
  EXPECT_EQ(seen.x, 400);
  EXPECT_EQ(seen.y, 250);
  EXPECT_EQ(seen.width, 300);
  // Without a rect from the caller the height follows the number of lines: an fh_ of 16 would give
  // 3 * 16 + 160 = 208.
  EXPECT_EQ(seen.height, 3 * fh_ + 160);
  EXPECT_TRUE(multi);
  EXPECT_EQ(a_->GetWindowManager()->GetActiveGroup(), nullptr);
}

TEST_F(StringDialogTest, PasswordAndThePresetAnswer) {
  char buffer[16] = "secret";
  // No key is queued, so the dialog ends with the preset answer, here OK, and the text comes back
  // unchanged.
  EXPECT_EQ(QStringDlg("t", "p", buffer, int(sizeof buffer), 1, nullptr, true), 1);
  EXPECT_STREQ(buffer, "secret");
  // With Cancel preset, the typed "x" is followed by nothing that confirms it, so the call returns
  // 0 and the edit is dropped. The old answer is put back for the tests that follow.
  int old = PMessageBoxSetHeadlessAnswer(PMB_IDCANCEL);
  QueueKeys(Typed("x"));
  EXPECT_EQ(QStringDlg("t", "p", buffer, int(sizeof buffer), 1, nullptr, true), 0);
  PMessageBoxSetHeadlessAnswer(old);
  EXPECT_STREQ(buffer, "secret");
}

class ProgressDialogTest : public appkeys::AppKeysTest {};

TEST_F(ProgressDialogTest, CancelledByButtonOrEsc) {
  QRect r{100, 100, 300, 150};
  // Way 0 clicks the button, way 1 presses Esc with the button present, and way 2 presses Esc in a
  // dialog whose flags, 3 instead of 2, leave the button out.
  for (int way = 0; way < 3; way++) {
    SCOPED_TRACE(way);
    // Flag 2 from the caller is not a cancellation.
    QProgressDialog d(a_->GetShell(), &r, "Working", "Converting", way == 2 ? 3 : 2);
    EXPECT_EQ(d.GetOptions() & QProgressDialog::CANCELLED, 0);
    EXPECT_TRUE(d.Create());
    EXPECT_EQ(d.GetCancelButton() == nullptr, way == 2);
    for (int i = 0; i < 3; i++) {
      d.SetProgress(i, 10);
      EXPECT_TRUE(d.Poll());
    }
    EXPECT_EQ(d.GetCurrent(), 2);
    EXPECT_EQ(d.GetTotal(), 10);
    if (way == 0) {
      // A click is a press followed by a release on the same target. Both are queued together, and
      // the single Poll() below has to work through them and report the cancellation.
      for (int type : {QEVENT_BUTTON_PRESS, QEVENT_BUTTON_RELEASE}) {
        QEvent e;
        e.type = type, e.key = 1, e.x = 5, e.y = 5, e.target = d.GetCancelButton();
        QEventPush(&e);
      }
    } else {
      QueueKey(QK_ESCAPE);
    }
    EXPECT_FALSE(d.Poll());
  }
}

TEST_F(ProgressDialogTest, LayoutAndBarText) {
  QRect r{100, 100, 300, 150};
  QProgressDialog d(a_->GetShell(), &r, "Working", "Splitting", 0);
  EXPECT_EQ(d.GetCancelButton()->GetRelativeX(), 100);
  EXPECT_EQ(d.GetCancelButton()->GetRelativeY(), 100);
  EXPECT_STREQ(d.GetCancelButton()->GetText().GetCString(), "Cancel");
  EXPECT_EQ(d.GetBar()->GetWidth(), 280);
  EXPECT_EQ(d.GetBar()->GetRelativeY(), 68);
  EXPECT_STREQ(d.GetProgressText(), "");
  EXPECT_STREQ(d.SetProgressText("3 of 10"), "3 of 10");
  EXPECT_STREQ(d.GetProgressText(), "3 of 10");
  EXPECT_STREQ(d.GetBar()->GetText(), "3 of 10");
  // The toolkit's bar: values scaled down together, a quarter of its room white.
  d.SetProgress(12000, 48000);
  EXPECT_EQ(d.GetCurrent(), 120);
  EXPECT_EQ(d.GetTotal(), 480);
  // Both values were divided by 100, so 120 of 480 is still a quarter. The bar is 280 wide and 8
  // of that isn't available for filling: 272 / 4 = 68.
  EXPECT_EQ(d.GetBar()->GetBarLength(), (280 - 8) / 4);
}

} // namespace
