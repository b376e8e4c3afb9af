// The text dialog's results for keys and close requests, run through its own
// nested loop; the preset answer when nothing is pending; the desktop box.
#include "platform/window/psystem.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/app/tests/appkeys.h"
#include "vendax/core/language.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using appkeys::KeyFor;

class TextDialogTest : public appkeys::AppKeysTest {};

TEST_F(TextDialogTest, ResultsForEnterEscapeAndClose) {
  // The result is 1 for OK and 2 for Cancel. Without a Cancel button Escape counts as OK, but a
  // close request still gives 2, so a caller of an OK-only box can tell that it was closed.
  struct Case {
    const char *name;
    int flags;
    int key; // 0: a close request instead
    int expected;
  } cases[] = {
      {"Enter with both buttons", 0, QK_ENTER, 1},
      {"the second Enter code", 0, QK_ENTER_ALT, 1},
      {"Escape with both buttons", 0, QK_ESCAPE, 2},
      {"Enter with OK alone", QTextDialog::NO_CANCEL, QK_ENTER, 1},
      {"Escape with OK alone", QTextDialog::NO_CANCEL, QK_ESCAPE, 1},
      {"close with both buttons", 0, 0, 2},
      {"close with OK alone", QTextDialog::NO_CANCEL, 0, 2},
  };
  // Returns false, so events go on to their usual handling. It is there to be compared after
  // Execute(), which has to leave the application with the procedure it had before.
  QApp::EventProc own = [](QEvent *) { return false; };
  a_->SetEventProc(own);
  // A left-over key would end in the preset answer: make that Cancel, so an
  // OK comes only from the dialog's own handling.
  int preset = PMessageBoxSetHeadlessAnswer(PMB_IDCANCEL);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QRect r{100, 150, 300, 160};
    QTextDialog d(a_->GetShell(), &r, "Question", "Go on?", c.flags);
    Settle();
    if (c.key) {
      QueueKey(c.key);
    } else {
      QEvent close;
      // A close request is an event aimed at the dialog window itself, not at one of its buttons.
      close.type = QEVENT_CLOSE, close.target = &d;
      QEventPush(&close);
    }
    EXPECT_EQ(d.Execute(), c.expected);
    EXPECT_EQ(a_->GetEventProc(), own) << "the application's procedure comes back";
  }
  PMessageBoxSetHeadlessAnswer(preset);
  a_->SetEventProc(nullptr);
}

TEST_F(TextDialogTest, ClickedButtonsAndLayout) {
  QRect r{100, 150, 300, 160};
  {
    QTextDialog d(a_->GetShell(), &r, "t", "first line\nsecond line", 0);
    ASSERT_NE(d.GetCancelButton(), nullptr);
    EXPECT_STREQ(d.GetOKButton()->GetText().GetCString(), "OK");
    EXPECT_STREQ(d.GetCancelButton()->GetText().GetCString(), "Cancel");
    EXPECT_EQ(d.GetOKButton()->GetRelativeX(), 12);
    EXPECT_EQ(d.GetOKButton()->GetRelativeY(), 120);
    EXPECT_EQ(d.GetCancelButton()->GetRelativeX(), 190);
    EXPECT_GT(d.GetLabel()->GetHeight(), fh_) << "two lines";
    // Replaces both captions after the dialog has been built; the click below is still answered
    // with 2, so the result depends on the button and not on its text.
    d.SetButtonTexts("Yes", "No");
    EXPECT_STREQ(d.GetCancelButton()->GetText().GetCString(), "No");
    // A pointer click on Cancel.
    for (int type : {QEVENT_BUTTON_PRESS, QEVENT_BUTTON_RELEASE}) {
      QEvent e;
      e.type = type, e.key = 1, e.x = 5, e.y = 5, e.target = d.GetCancelButton();
      QEventPush(&e);
    }
    EXPECT_EQ(d.Execute(), 2);
  }
  QTextDialog single(a_->GetShell(), &r, "t", "notice", QTextDialog::NO_CANCEL);
  EXPECT_EQ(single.GetCancelButton(), nullptr);
  // Without a Cancel button beside it, OK moves from 12 to 100.
  EXPECT_EQ(single.GetOKButton()->GetRelativeX(), 100);
}

TEST_F(TextDialogTest, CaptionsComeFromTheLanguageTable) {
  vtest::TempDir tmp;
  // Only misc.ok is in the table. Cancel has no entry and must fall back to its built-in caption.
  vtest::WriteFileBytes(tmp.file("lang.txt"), "misc.ok=Fine\nother=x\n");
  // The language has to be opened before the dialog is made, as the captions are already in place
  // when the constructor returns.
  a_->SetLanguage(tmp.file("lang.txt").c_str())->Open();
  QRect r{100, 150, 300, 160};
  QTextDialog d(a_->GetShell(), &r, "t", "x", 0);
  EXPECT_STREQ(d.GetOKButton()->GetText().GetCString(), "Fine");
  EXPECT_STREQ(d.GetCancelButton()->GetText().GetCString(), "Cancel");
}

TEST_F(TextDialogTest, NothingPendingTakesThePresetAnswerAndLogsTheText) {
  vtest::MessageCapture capture;
  // Nothing is queued, so the preset answer ends the dialog: OK gives 1 and, below, Cancel gives
  // 2. Each such call logs one line with the title, the text and the answer taken.
  EXPECT_EQ(QTextDlg("Title", "nobody answers", 0), 1);
  int old = PMessageBoxSetHeadlessAnswer(PMB_IDCANCEL);
  EXPECT_EQ(QTextDlg("Title", "nobody answers", 0), 2);
  PMessageBoxSetHeadlessAnswer(old);
  ASSERT_EQ(capture.texts().size(), 2u);
  EXPECT_NE(capture.texts()[0].find("[Title] nobody answers -> OK"), std::string::npos);
  EXPECT_NE(capture.texts()[1].find("-> Cancel"), std::string::npos);
  EXPECT_EQ(a_->GetWindowManager()->GetActiveGroup(), nullptr);
}

TEST_F(TextDialogTest, ANestedTextDialogIsRefused) {
  static int nested;
  // Neither of the dialog's results, so the 2 expected below proves that the handler ran and the
  // inner call returned.
  nested = -1;
  ASSERT_TRUE(a_->AddKeyboardHandler([](QEvent *e) {
    if (e->type != QEVENT_KEY_PRESS || e->key != 'N') return false;
    // Runs inside the outer dialog's loop. The inner call comes back at once with 2, the Cancel
    // result, and the outer dialog goes on to take the Enter queued behind it.
    nested = QTextDlg("inner", "inner question", 0);
    return true;
  }));
  vtest::MessageCapture capture;
  QueueKey('N');
  QueueKey(QK_ENTER);
  EXPECT_EQ(QTextDlg("outer", "outer question", 0), 1);
  EXPECT_EQ(nested, 2);
  // The refusal is the only message. Had the outer dialog ended with the preset answer, it would
  // have logged a second one.
  ASSERT_EQ(capture.texts().size(), 1u);
  EXPECT_NE(capture.texts()[0].find("another text dialog is running"), std::string::npos);
}

TEST_F(TextDialogTest, DesktopMessageBoxAnswersThroughTheHook) {
  // The function returns true for Cancel and false for OK. Both calls here get the preset OK.
  EXPECT_FALSE(QMessageBox("t", "OK only", 1));
  EXPECT_FALSE(QMessageBox("t", "OK or Cancel", 0));
  int old = PMessageBoxSetHeadlessAnswer(PMB_IDCANCEL);
  EXPECT_TRUE(QMessageBox("t", "OK or Cancel", 0));
  PMessageBoxSetHeadlessAnswer(old);
}

// The platform's message boxes asked in the main window: the buttons of each
// box type and the answer of each key, a click on No and a close request, the
// same whatever the preset answer (so none came from it); the box sized to
// its text and centred; a box asked while one is open refused.
TEST_F(TextDialogTest, PlatformBoxesAskInTheMainWindow) {
  // Key codes used as commands to the handler below. It takes them by returning true, so they are
  // not treated as input for the box.
  constexpr int LOOK = QK_F1 + 8, CLICK_NO = QK_F1 + 9, CLOSE = QK_F1 + 10, NESTED = QK_F1 + 11;
  struct Seen {
    std::string buttons;
    QRect rect;
    int nested = -1;
  };
  static Seen seen;
  ASSERT_TRUE(a_->AddKeyboardHandler([](QEvent *e) {
    if (e->type != QEVENT_KEY_PRESS) return false;
    QWindow *focus = QAppGetWindowManager()->GetFocus();
    // The box is created inside the call under test, so the handler has to find it through the
    // focus window, which is one of its children. With no focus or another kind of parent, the key
    // is passed on.
    auto *box = focus ? dynamic_cast<QTextDialog *>(focus->GetParent()) : nullptr;
    if (!box) return false;
    if (e->key == LOOK) {
      seen.buttons.clear();
      // Buttons a box doesn't have are null and are skipped. In Yes/No boxes the OK button carries
      // the caption "Yes", so the string starts with it.
      for (QButton *b : {box->GetOKButton(), box->GetNoButton(), box->GetCancelButton()})
        if (b) seen.buttons += std::string(b->GetText().GetCString()) + "/";
      seen.rect = {box->GetRelativeX(), box->GetRelativeY(), box->GetWidth(), box->GetHeight()};
    } else if (e->key == CLICK_NO) {
      for (int type : {QEVENT_BUTTON_PRESS, QEVENT_BUTTON_RELEASE}) {
        QEvent click;
        click.type = type, click.key = 1, click.x = 5, click.y = 5,
        click.target = box->GetNoButton();
        QEventPush(&click);
      }
    } else if (e->key == CLOSE) {
      QEvent close;
      close.type = QEVENT_CLOSE, close.target = box;
      QEventPush(&close);
    } else if (e->key == NESTED) {
      // Asked while the outer box is still running; the value it returns is kept for the check
      // after the long text.
      seen.nested = QTextDialogAskInWindow("inner", "t", PMB_OK);
    } else {
      return false;
    }
    return true;
  }));
  // Escape and a close request give the mildest answer a box has: Cancel where there is one,
  // otherwise No, and OK in a box with nothing else. In a box with Yes, No and Cancel, the letter
  // N answers No just as a click on that button does.
  struct Case {
    int type;
    int key;
    int answer;
    const char *buttons;
  } cases[] = {
      {PMB_OK, QK_ENTER, PMB_IDOK, "OK/"},
      {PMB_OK, QK_ESCAPE, PMB_IDOK, "OK/"},
      {PMB_OK, CLOSE, PMB_IDOK, "OK/"},
      {PMB_OKCANCEL, QK_ENTER, PMB_IDOK, "OK/Cancel/"},
      {PMB_OKCANCEL, QK_ESCAPE, PMB_IDCANCEL, "OK/Cancel/"},
      {PMB_YESNO, QK_ENTER, PMB_IDYES, "Yes/No/"},
      {PMB_YESNO, QK_ESCAPE, PMB_IDNO, "Yes/No/"},
      {PMB_YESNO, CLOSE, PMB_IDNO, "Yes/No/"},
      {PMB_YESNOCANCEL, QK_ENTER, PMB_IDYES, "Yes/No/Cancel/"},
      {PMB_YESNOCANCEL, 'N', PMB_IDNO, "Yes/No/Cancel/"},
      {PMB_YESNOCANCEL, CLICK_NO, PMB_IDNO, "Yes/No/Cancel/"},
      {PMB_YESNOCANCEL, QK_ESCAPE, PMB_IDCANCEL, "Yes/No/Cancel/"},
      {PMB_YESNOCANCEL, CLOSE, PMB_IDCANCEL, "Yes/No/Cancel/"},
  };
  const int presetBefore = PMessageBoxGetHeadlessAnswer();
  for (const Case &c : cases)
    for (int preset : {PMB_IDOK, PMB_IDCANCEL}) {
      SCOPED_TRACE("type " + std::to_string(c.type) + ", key " + std::to_string(c.key) +
                   ", preset " + std::to_string(preset));
      PMessageBoxSetHeadlessAnswer(preset);
      seen = Seen();
      // Has to come before the case's own key, which ends the box; after that there would be
      // nothing left to look at.
      QueueKey(LOOK);
      QueueKey(c.key);
      EXPECT_EQ(QTextDialogAskInWindow("Save the changes?", "Question", c.type), c.answer);
      EXPECT_EQ(seen.buttons, c.buttons);
      Settle(); // the key's release
    }
  PMessageBoxSetHeadlessAnswer(PMB_IDCANCEL);

  // A long text of three lines: wider and taller than the default box,
  // within the window and centred on it.
  const std::string wide(120, 'w');
  const std::string text = "first\n" + wide + "\nthird";
  seen = Seen();
  // The order matters: the box is measured first, then asked for a second box, and Enter closes it
  // last.
  QueueKey(LOOK);
  QueueKey(NESTED);
  QueueKey(QK_ENTER);
  EXPECT_EQ(QTextDialogAskInWindow(text.c_str(), "Notice", PMB_OK), PMB_IDOK);
  EXPECT_EQ(seen.nested, 0) << "one box at a time";
  const int shellW = a_->GetShell()->GetWidth(), shellH = a_->GetShell()->GetHeight();
  const int textW = int(a_->GetSystemFont()->GetWidth(wide.c_str()));
  // The longest line sets the width, with 30 added, but the box stays 20 narrower than the window.
  // In a window 800 wide, a text of 900 would give min(780, 930) = 780.
  EXPECT_EQ(seen.rect.width, std::min(shellW - 20, textW + 30));
  // A lower limit, not an exact height: with an fh_ of 16 it is 48 + 48 + 40 = 136.
  EXPECT_GE(seen.rect.height, 3 * fh_ + 48 + 40) << "three lines above the buttons";
  EXPECT_EQ(seen.rect.x, (shellW - seen.rect.width) / 2);
  EXPECT_EQ(seen.rect.y, (shellH - seen.rect.height) / 2);
  // Puts back the answer found at the start, since the cases above changed it many times.
  PMessageBoxSetHeadlessAnswer(presetBefore);
}

} // namespace
