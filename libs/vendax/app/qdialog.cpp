/*
 * Manages a dialog's hold on the input and its dragging. A modal dialog becomes the active group
 * when built and hands the place back to the former group when deleted; a drag borrows the mouse
 * capture in the same way. Event drives the drag from press through motion to release, with lastX_
 * and lastY_ holding the cursor position already accounted for.
 */
#include "vendax/app/qdialog.h"

#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qwindowmanager.h"

namespace {
QTitleBarHooks titleBarHooks;
} // namespace

void QDialogSetTitleBarHooks(const QTitleBarHooks &hooks) { titleBarHooks = hooks; }

QDialog::QDialog(QWindow *parent, const QRect *rect, const char *title, int flags)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height), dialogFlags_(flags) {
  Create();
  MakeGroupRoot();
  if (flags & MODAL) {
    if (QWindowManager *wm = QAppGetWindowManager()) {
      savedGroup_ = wm->GetActiveGroup();
      wm->SetActiveGroup(this, true);
    }
  }
  // The maker is looked up here, so hooks must be set before a dialog is built for it to get a
  // title bar.
  if (titleBarHooks.make) titleBar_ = titleBarHooks.make(this, title);
}

QDialog::~QDialog() {
  delete titleBar_;
  titleBar_ = nullptr;
  if (dialogFlags_ & MODAL) {
    QWindowManager *wm = QAppGetWindowManager();
    // A group deleted meanwhile must not come back as the active group.
    if (wm && savedGroup_ && !wm->IsManaged(savedGroup_)) savedGroup_ = nullptr;
    if (wm) wm->SetActiveGroup(savedGroup_, true);
  }
}

void QDialog::SetTitle(const char *title) {
  if (titleBar_ && titleBarHooks.setTitle) titleBarHooks.setTitle(titleBar_, title);
}

void QDialog::Paint(QRect *) {
  QRect r(0, 0, width_, height_);
  if (bgTexture_) {
    PaintTextureGrid();
  } else {
    canvas_->SetColor(PX_FACE);
    canvas_->Rectfill(r);
  }
  canvas_->Outline(r);
}

void QDialog::StartDrag() {
  dragging_ = true;
  if (QWindowManager *wm = QAppGetWindowManager()) {
    savedCapture_ = wm->GetMouseCapture();
    wm->SetMouseCapture(this);
  }
}

void QDialog::EndDrag() {
  dragging_ = false;
  QWindowManager *wm = QAppGetWindowManager();
  if (!wm) return;
  // The window that held the capture before the drag may have gone meanwhile; it gets it back only
  // if still managed.
  if (savedCapture_ && wm->IsManaged(savedCapture_))
    wm->SetMouseCapture(savedCapture_);
  else
    wm->ReleaseMouseCapture();
  savedCapture_ = nullptr;
}

void QDialog::MovedBy(int dx, int dy) {
  if (moveProc_) moveProc_(dx, dy, this, GetTag());
  // Only a canvas that draws straight to the screen needs the exposes.
  if (QWindowManager *wm = QAppGetWindowManager())
    wm->MoveGroup(this, canvas_->GetDrawBuffer() == 0);
}

bool QDialog::Event(QEvent *e) {
  if (dragging_) {
    if (e->type == QEVENT_MOTION) {
      int x, y;
      // Each motion moves the dialog by the step since the last one: from (100, 50) to (103, 48)
      // is 3, -2.
      QAppGetCursorPos(&x, &y);
      MoveBy(x - lastX_, y - lastY_, true);
      MovedBy(x - lastX_, y - lastY_);
      lastX_ = x, lastY_ = y;
      return true;
    }
    if (e->type == QEVENT_BUTTON_RELEASE) {
      EndDrag();
      // The move proc gets a closing call with 0, 0, when IsDragging() is already false.
      MovedBy(0, 0);
      return true;
    }
    return false;
  }
  if (e->target != this && (!titleBar_ || e->target != titleBar_)) return false;
  if (e->type == QEVENT_BUTTON_PRESS && e->key == 1 && (dialogFlags_ & DRAGGABLE)) {
    QAppGetCursorPos(&lastX_, &lastY_);
    StartDrag();
    return true;
  }
  // An exposed modal dialog claims the active group again, in case another group took it.
  if (e->type == QEVENT_EXPOSE && (dialogFlags_ & MODAL)) {
    if (QWindowManager *wm = QAppGetWindowManager()) {
      wm->SetActiveGroup(this, true);
    }
  }
  return false;
}
