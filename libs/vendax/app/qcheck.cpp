/*
 * Draws the box, tick and caption and turns presses into toggles. A press arms the box through
 * pressed_ and takes the mouse capture; the release that follows flips state_, gives the capture
 * back and queues the event. The shortcut key runs that same press and release in turn.
 */
#include "vendax/app/qcheck.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/qsleep.h"

QCheck::QCheck(QWindow *parent, const QRect *r, const char *caption)
    : QWindow(parent, r->x, r->y, r->width, r->height), caption_(caption ? caption : ""),
      eventType_(QEVENT_CLICK) {
  font_ = app ? app->GetSystemFont() : nullptr;
  if (!caption_.IsEmpty() && font_) {
    // With a caption and a font the size comes from the text, not from r: a caption 60 pixels wide
    // gives 80, as Paint starts it 20 pixels in, clear of the box.
    width_ = int(font_->GetWidth(caption_.GetCString())) + 20;
    height_ = int(font_->GetHeightF());
  }
  Create();
  SetInputMask(11);
}

QCheck::~QCheck() = default;

void QCheck::SetText(const char *text) {
  caption_ = text ? text : "";
  Invalidate(nullptr);
}

void QCheck::SetEventType(int type) { eventType_ = type ? type : QEVENT_CLICK; }

void QCheck::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  cv->FillBackground(0, 0, 16, 16, true);
  if (pressed_)
    cv->OutlinePressed(0, 0, 16, 16);
  else
    cv->Outline(0, 0, 16, 16);
  if (state_) {
    static const int tick[7][4] = {{4, 6, 2, 6}, {6, 9, 1, 2},  {7, 8, 1, 2}, {8, 7, 1, 2},
                                   {9, 6, 1, 2}, {10, 5, 1, 2}, {11, 4, 1, 2}};
    cv->SetColor(0, 0, 0, 255);
    for (auto &t : tick) cv->Rectfill(t[0], t[1], t[2], t[3]);
  }
  if (!caption_.IsEmpty() && font_) {
    if (IsEnabled())
      cv->SetColor(&textColor_);
    else
      cv->SetColor(128, 128, 128, 255);
    cv->SetFont(font_);
    cv->Text(caption_.GetCString(), 20, (height_ - int(font_->GetHeight())) / 2);
  }
}

bool QCheck::ButtonPress(int, int, int) {
  pressed_ = 1;
  Paint(nullptr);
  if (QWindowManager *wm = QAppGetWindowManager()) wm->SetMouseCapture(this);
  return true;
}

bool QCheck::ButtonRelease(int, int, int) {
  // A release with no press before it must not toggle the box.
  if (!pressed_) return false;
  state_ ^= 1;
  pressed_ = 0;
  Paint(nullptr);
  QWindowManager *wm = QAppGetWindowManager();
  // Another window may have taken the capture since the press; it keeps it.
  if (wm && wm->GetMouseCapture() == this) wm->ReleaseMouseCapture();
  // Queued after the flip, so a handler reads the new state from GetState().
  QEvent e;
  e.type = eventType_;
  e.target = this;
  if (wm)
    wm->PushEvent(&e);
  else
    QEventPush(&e);
  return true;
}

bool QCheck::KeyPress(int key, int x, int y) {
  if (!shortcut_ || key != shortcut_) return false;
  ButtonPress(1, x, y);
  QUSleep(1);
  ButtonRelease(1, x, y);
  return true;
}
