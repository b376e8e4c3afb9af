/*
 * Keeps a long job cancellable from a single thread. Event only records the wish to cancel in
 * options_, and Poll runs the waiting events and then reports that bit, so the worker must call
 * Poll regularly and stop by itself when it returns false.
 */
#include "vendax/app/qprogressdialog.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qprogress.h"
#include "vendax/app/qwindowmanager.h"

// CANCELLED is masked out of the flags, so a dialog can't start out cancelled.
QProgressDialog::QProgressDialog(QWindow *parent, const QRect *rect, const char *title,
                                 const char *message, int flags)
    : QDialog(parent, rect, title, DRAGGABLE | MODAL), options_(flags & ~CANCELLED) {
  int w = rect->width, h = rect->height;
  if (!(options_ & NO_CANCEL)) {
    QRect r{w / 2 - 50, h - 50, 100, 40};
    cancel_ = new QButton(this, &r, "Cancel");
    cancel_->SetShortcut(QK_ESCAPE, 0);
    cancel_->SetKeyPassThrough(true);
  }
  QRect lr{10, 38, 100, 40};
  label_ = new QLabel(this, &lr, message);
  QRect br{10, 68, w - 20, 25};
  bar_ = new QProgress(this, &br, nullptr);
}

QProgressDialog::~QProgressDialog() {
  delete bar_;
  delete label_;
  delete cancel_;
}

bool QProgressDialog::Create() {
  // Without a Cancel button the dialog itself takes the focus, so that Esc
  // still reaches it.
  if (QWindowManager *wm = QAppGetWindowManager())
    wm->SetFocus(cancel_ ? static_cast<QWindow *>(cancel_) : this);
  if (app) app->RunPoll(nullptr, nullptr);
  return true;
}

// Esc cancels even with NO_CANCEL, which only leaves out the button. The bit is not cleared again,
// so every later Poll returns false too.
bool QProgressDialog::Event(QEvent *e) {
  if ((e->type == QEVENT_CLICK && cancel_ && e->target == cancel_) ||
      (e->type == QEVENT_KEY_PRESS && e->key == QK_ESCAPE)) {
    options_ |= CANCELLED;
    return true;
  }
  return QDialog::Event(e);
}

void QProgressDialog::SetProgress(int current, int total) {
  // Repaints at once, so the bar moves even before the next Poll.
  bar_->SetProgress(current, total, true);
}

const char *QProgressDialog::SetProgressText(const char *text) { return bar_->SetText(text); }

bool QProgressDialog::Poll() {
  if (app) app->RunPoll(nullptr, nullptr);
  return !(options_ & CANCELLED);
}

int QProgressDialog::GetCurrent() const { return bar_->GetCurrent(); }
int QProgressDialog::GetTotal() const { return bar_->GetTotal(); }

const char *QProgressDialog::GetProgressText() const {
  // The bar is created without a text, so this is null until SetProgressText is called.
  const char *text = bar_->GetText();
  return text ? text : "";
}
