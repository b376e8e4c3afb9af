#include "vendax/app/qtextdialog.h"

#include "platform/window/psystem.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qmodal.h"
#include "vendax/app/qstate.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/log.h"

namespace {

// The running dialog and its result; -1 while it waits.
QTextDialog *running = nullptr;
int result = -1;

} // namespace

QTextDialog::QTextDialog(QWindow *parent, const QRect *r, const char *title, const char *text,
                         int flags)
    : QDialog(parent, r, title, DRAGGABLE | MODAL), title_(title ? title : ""),
      text_(text ? text : "") {
  int w = r->width, h = r->height;
  QRect okRect{(flags & NO_CANCEL) ? w / 2 - 50 : 12, h - 40, 100, 35};
  ok_ = new QButton(this, &okRect, QModalText("misc.ok", "OK"));
  ok_->SetShortcut(QK_ENTER, 0);
  if (!(flags & NO_CANCEL)) {
    QRect cancelRect{w - 110, h - 40, 100, 35};
    cancel_ = new QButton(this, &cancelRect, QModalText("misc.cancel", "Cancel"));
    cancel_->SetShortcut(QK_ESCAPE, 0);
  }
  QRect labelRect{10, 48, w - 20, 20};
  label_ = new QLabel(this, &labelRect, text);
}

QTextDialog::~QTextDialog() {
  delete ok_;
  delete cancel_;
  delete label_;
}

void QTextDialog::SetButtonTexts(const char *ok, const char *cancel) {
  ok_->SetText(ok);
  if (cancel_ && cancel) cancel_->SetText(cancel);
}

bool QTextDialog::Filter(QEvent *e) {
  if (!running) return false;
  switch (e->type) {
    case QEVENT_CLICK:
      if (e->target == running->ok_)
        result = RESULT_OK;
      else if (running->cancel_ && e->target == running->cancel_)
        result = RESULT_CANCEL;
      break;
    case QEVENT_KEY_PRESS:
      if (e->key == QK_ENTER || e->key == QK_ENTER_ALT)
        result = RESULT_OK;
      else if (e->key == QK_ESCAPE && !running->cancel_)
        result = RESULT_OK;
      break;
    case QEVENT_CLOSE:
      result = RESULT_CANCEL;
      break;
    default:
      break;
  }
  return false;
}

int QTextDialog::Execute() {
  // A second text dialog would share the one result: refuse it.
  if (running) {
    qwarn("QTextDialog: another text dialog is running; '%s' not shown\n", text_.GetCString());
    return RESULT_CANCEL;
  }
  // With a state manager the filter runs as a state of its own, left
  // unrecorded; without one it stands in for the application's procedure.
  QStateManager *sm = app ? app->GetStateManager() : nullptr;
  QState *previous = nullptr, *filterState = nullptr;
  QApp::EventProc saved = nullptr;
  if (sm) {
    previous = sm->GetCurrentState();
    filterState = new QState("textDlg", Filter, nullptr, nullptr, nullptr);
    sm->GotoState(filterState, true);
  } else if (app) {
    saved = app->GetEventProc();
    app->SetEventProc(Filter);
  }
  result = -1;
  running = this;
  if (QWindowManager *wm = QAppGetWindowManager()) wm->SetFocus(ok_);
  // A test script's answer comes first; an OK-only dialog has no Cancel.
  if (bool ok = false; PTestTakeAnswer(&ok, nullptr, nullptr))
    result = ok || !cancel_ ? RESULT_OK : RESULT_CANCEL;
  while (result == -1) {
    if (QModalStep()) continue;
    result = QModalPresetIsOK() ? RESULT_OK : RESULT_CANCEL;
    qmsg("[%s] %s -> %s\n", title_.GetCString(), text_.GetCString(),
         result == RESULT_OK ? "OK" : "Cancel");
  }
  PTestNoteDialog(title_.GetCString(), text_.GetCString(), result == RESULT_OK ? "OK" : "Cancel");
  if (sm) {
    sm->GotoState(previous, true);
    delete filterState;
  } else if (app) {
    app->SetEventProc(saved);
  }
  running = nullptr;
  return result;
}

int QTextDlg(const char *title, const char *text, int flags, const QRect *r) {
  QRect def{100, 150, 300, 160};
  QTextDialog dialog(QAppGetShell(), r ? r : &def, title, text, flags);
  return dialog.Execute();
}

bool QMessageBox(const char *title, const char *text, int flags) {
  return PMessageBox(text, title, (flags & 1) ? PMB_OK : PMB_OKCANCEL) != PMB_IDOK;
}
