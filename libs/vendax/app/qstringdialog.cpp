/*
 * Asks the user for a text in a modal dialog with an edit field, OK and Cancel. QStringDlg builds
 * the dialog and calls Execute, which installs Proc as the application's event procedure and steps
 * the modal loop until result leaves -1. Proc has no dialog of its own to work on and finds it
 * through running, which also allows just one such dialog at a time. The caller's buffer is
 * written only in Accept, which runs on OK, so Cancel leaves it as it was.
 */
#include "vendax/app/qstringdialog.h"

#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qmodal.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// The running dialog and its result: -1 running, 1 OK, 0 Cancel.
QStringDialog *running = nullptr;
int result = -1;

int SystemFontHeight() {
  QFont *f = app ? app->GetSystemFont() : nullptr;
  return f ? int(f->GetHeight()) : 16;
}

} // namespace

QStringDialog::QStringDialog(QWindow *parent, const QRect *rect, const char *title,
                             const char *prompt, char *buffer, int bufferSize, int lines)
    : QDialog(parent, rect, title, DRAGGABLE | MODAL), buffer_(buffer),
      bufferSize_(std::max(0, bufferSize)), title_(title ? title : "") {
  int w = rect->width, h = rect->height;
  bool multi = lines > 1;
  QRect okRect{10, h - 50, 100, 40};
  ok_ = new QButton(this, &okRect, QModalText("misc.ok", "OK"));
  // With several lines OK takes Alt+O, leaving Enter to the field.
  ok_->SetShortcut(multi ? (QKEY_ALT | 'O') : QK_ENTER, 0);
  QRect cancelRect{w - 110, h - 50, 100, 40};
  cancel_ = new QButton(this, &cancelRect, QModalText("misc.cancel", "Cancel"));
  cancel_->SetShortcut(QK_ESCAPE, 0);
  QRect labelRect{10, 38, 100, 40};
  label_ = new QLabel(this, &labelRect, prompt);
  // The field holds no more than the caller's buffer can take back, and
  // reads the buffer only up to its size.
  int size = bufferSize_ > 0 ? std::min(int(MAX_TEXT), bufferSize_) : int(MAX_TEXT);
  std::string start =
      buffer && bufferSize_ > 0 ? std::string(buffer, strnlen(buffer, size_t(bufferSize_))) : "";
  QRect editRect{10, 64, w - 20, SystemFontHeight() * std::max(1, lines) + 8};
  edit_ = new QEdit(this, &editRect, size, start.c_str(),
                    multi ? (QEdit::MULTILINE | QEdit::MAY_GROW | QEdit::SCROLLBAR) : 0);
}

QStringDialog::~QStringDialog() {
  delete edit_;
  delete label_;
  delete cancel_;
  delete ok_;
}

// Longer text is cut to fit: a buffer of 8 takes 7 bytes and the ending 0.
void QStringDialog::Accept() {
  if (!buffer_ || bufferSize_ <= 0) return;
  size_t n = std::min(strlen(edit_->GetText()), size_t(bufferSize_ - 1));
  memcpy(buffer_, edit_->GetText(), n);
  buffer_[n] = 0;
}

bool QStringDialog::Proc(QEvent *e) {
  if (!running || e->type != QEVENT_CLICK) return false;
  if (e->target == running->ok_) {
    running->Accept();
    result = RESULT_OK;
  } else if (e->target == running->cancel_) {
    result = RESULT_CANCEL;
  }
  // False even for the dialog's own buttons: the choice is passed on through result, which the
  // loop in Execute tests.
  return false;
}

int QStringDialog::Execute() {
  if (running) {
    qwarn("QStringDialog: another string dialog is running\n");
    return RESULT_CANCEL;
  }
  QApp::EventProc saved = app ? app->GetEventProc() : nullptr;
  running = this;
  result = -1;
  if (app) app->SetEventProc(Proc);
  if (!edit_->IsMultiLine()) edit_->SelectAll();
  if (QWindowManager *wm = QAppGetWindowManager()) wm->SetFocus(edit_);
  // A test script's answer comes first, with the text it types.
  bool ok = false, typed = false;
  std::string text;
  // An answer sets result, so the loop below is skipped. An OK without typed text accepts what the
  // field already holds.
  if (PTestTakeAnswer(&ok, &text, &typed)) {
    if (ok && typed) edit_->SetText(text.c_str());
    if (ok) Accept();
    result = ok ? RESULT_OK : RESULT_CANCEL;
  }
  while (result == -1) {
    // Once QModalStep returns false there is no more waiting for a click: the preset answer sets
    // result, which ends the loop.
    if (QModalStep()) continue;
    if (QModalPresetIsOK()) {
      Accept();
      result = RESULT_OK;
    } else {
      result = RESULT_CANCEL;
    }
    qmsg("[%s] -> %s\n", label_->GetText() ? label_->GetText() : "",
         result == RESULT_OK ? "OK" : "Cancel");
  }
  // The event procedure found at the start goes back in before running is cleared, so the next
  // dialog can start.
  if (app) app->SetEventProc(saved);
  running = nullptr;
  const std::string answer =
      result == RESULT_OK ? std::string("OK \"") + edit_->GetText() + "\"" : "Cancel";
  PTestNoteDialog(title_.c_str(), label_->GetText(), answer.c_str());
  return result;
}

int QStringDlg(const char *title, const char *prompt, char *buffer, int bufferSize, int lines,
               const QRect *rect, bool password) {
  // A font height of 16 and one line give a height of 176: the field spans 64 to 88 and the
  // buttons start at 126. More lines raise both alike, so the gap stays 38.
  QRect def{400, 250, 300, int(float(SystemFontHeight()) * float(lines) + 160)};
  QStringDialog dialog(QAppGetShell(), rect ? rect : &def, title, prompt, buffer, bufferSize,
                       lines);
  if (password) dialog.GetEdit()->SetPassword();
  if (lines > 1 && app && app->GetFixedFont()) dialog.GetEdit()->SetFont(app->GetFixedFont());
  return dialog.Execute();
}
