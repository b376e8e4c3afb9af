#include "vendax/app/qprogressdialog.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindowmanager.h"

#include <algorithm>

class QProgressDialog::Bar : public QWindow {
public:
  Bar(QWindow *parent, const QRect &r) : QWindow(parent, r.x, r.y, r.width, r.height) {
    NoTabOrder();
    Create();
  }
  bool Create() override {
    if (!QWindow::Create()) return false;
    if (!GetCanvas()) SetCanvas(QWindowMakeCanvas(this));
    return true;
  }
  void SetProgress(int current, int total, bool repaint) {
    current_ = current, total_ = total;
    if (repaint) Paint(nullptr);
  }
  void Paint(QRect *) override {
    QCanvas *cv = GetCanvas();
    if (!IsVisible() || !cv) return;
    cv->FillBackground(0, 0, width_, height_, false);
    cv->OutlinePressed(0, 0, width_, height_);
    int inner = width_ - 4;
    int filled = total_ > 0 ? int(int64_t(inner) * std::clamp(current_, 0, total_) / total_) : 0;
    cv->SetColor(0, 0, 128);
    if (filled > 0) cv->Rectfill(2, 2, filled, height_ - 4);
    QFont *font = app ? app->GetSystemFont() : nullptr;
    if (font && !text_.IsEmpty()) {
      cv->SetFont(font);
      cv->SetColor(128, 128, 128);
      QRect r{0, 0, width_, height_};
      cv->TextML(text_.GetCString(), &r, 3);
    }
  }
  qstring text_;
  int current_ = 0, total_ = 0;
};

QProgressDialog::QProgressDialog(QWindow *parent, const QRect *rect, const char *title, const char *message,
                                 int flags)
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
  bar_ = new Bar(this, QRect(10, 68, w - 20, 25));
}

QProgressDialog::~QProgressDialog() {
  delete bar_;
  delete label_;
  delete cancel_;
}

bool QProgressDialog::Create() {
  // Without a Cancel button the dialog itself takes the focus, so that Esc
  // still reaches it.
  if (QWindowManager *wm = QAppGetWindowManager()) wm->SetFocus(cancel_ ? static_cast<QWindow *>(cancel_) : this);
  if (app) app->RunPoll(nullptr, nullptr);
  return true;
}

bool QProgressDialog::Event(QEvent *e) {
  if ((e->type == QEVENT_CLICK && cancel_ && e->target == cancel_) ||
      (e->type == QEVENT_KEY_PRESS && e->key == QK_ESCAPE)) {
    options_ |= CANCELLED;
    return true;
  }
  return QDialog::Event(e);
}

void QProgressDialog::SetProgress(int current, int total) { bar_->SetProgress(current, total, true); }

const char *QProgressDialog::SetProgressText(const char *text) {
  bar_->text_ = text ? text : "";
  bar_->Paint(nullptr);
  return bar_->text_.GetCString();
}

bool QProgressDialog::Poll() {
  if (app) app->RunPoll(nullptr, nullptr);
  return !(options_ & CANCELLED);
}

QWindow *QProgressDialog::GetBar() const { return bar_; }
int QProgressDialog::GetCurrent() const { return bar_->current_; }
int QProgressDialog::GetTotal() const { return bar_->total_; }
const char *QProgressDialog::GetProgressText() const { return bar_->text_.GetCString(); }
