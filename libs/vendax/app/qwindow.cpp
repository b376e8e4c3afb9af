/*
 * Gives a window its place, size, state flags and default event handlers. The constructor makes a
 * canvas and places the window; the setters that choose its kind come before Create, which opens a
 * native window if asked to, remakes the canvas on it and registers with the manager. From then on
 * a soft window answers a change of place or state by pushing expose events, which come back
 * through Event to Expose and Paint.
 */
#include "vendax/app/qwindow.h"

#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/log.h"
#include "vendax/gl/qxwindow.h"

// The canvas must exist before Move, which sets its offset. The group is copied from the parent
// now, so a parent that becomes a group root later doesn't take this window along.
QWindow::QWindow(QWindow *parent, int x, int y, int width, int height)
    : width_(width), height_(height), parent_(parent) {
  canvas_ = QWindowMakeCanvas(this);
  if (parent) group_ = parent->group_;
  Move(x, y, true);
}

// Unregisters before anything is freed, so that the manager's list, focus and capture no longer
// point here. CREATED stays set after Destroy, so a destroyed window is unregistered here too.
QWindow::~QWindow() {
  if (flags_ & CREATED) {
    if (QWindowManager *wm = QAppGetWindowManager()) wm->RemoveWindow(this);
  }
  QEventForget(this);
  delete canvas_;
  canvas_ = nullptr;
  delete xwindow_;
  xwindow_ = nullptr;
}

QCanvas *QWindowMakeCanvas(QWindow *w) {
  QCanvasInstallHooks();
  if (QXWindow *own = w->GetOwnQXWindow()) {
    QCanvas *c = new QCanvas(w);
    c->SetGLContext(own->GetGLContext());
    c->SetDrawBuffer(1);
    return c;
  }
  QWindow *parent = w->GetParent();
  // The copy is taken once: if the parent's Create replaces its canvas later, this one stays as it
  // was. Create a real parent before constructing its soft children.
  QCanvas *c = parent && parent->GetCanvas() ? new QCanvas(*parent->GetCanvas()) : new QCanvas(w);
  c->SetOffset(w->GetX(), w->GetY());
  return c;
}

bool QWindow::LateSetter(const char *name) const {
  if (!(flags_ & CREATED)) return false;
  qwarn("QWindow:%s() called after window was created", name);
  return true;
}

void QWindow::MakeRealX() {
  if (!LateSetter("MakeRealX")) flags_ |= REAL_X;
}

void QWindow::MakeSoftWindow() {
  if (!LateSetter("MakeSoftWindow")) flags_ &= ~REAL_X;
}

void QWindow::PrefWM(bool on) {
  if (LateSetter("PrefWM")) return;
  if (on)
    flags_ |= PREF_WM;
  else
    flags_ &= ~PREF_WM;
}

void QWindow::PrefFullScreen() {
  if (!LateSetter("PrefFullScreen")) flags_ |= PREF_FULLSCREEN;
}

bool QWindow::Create() {
  if (flags_ & REAL_X) {
    QXWindow *xw =
        new QXWindow(parent_ ? parent_->GetQXWindow() : nullptr, x_, y_, width_, height_);
    if (flags_ & PREF_WM) xw->PrefWM(true);
    if (flags_ & PREF_FULLSCREEN) xw->PrefFullScreen();
    if (iconRef_) xw->SetIcon(iconRef_);
    if (!xw->Create()) {
      // Without its native window the window can't take part: keep it out
      // of the manager rather than registering a window that draws nowhere.
      delete xw;
      return false;
    }
    // xwindow_ has to be set before the canvas is remade, since QWindowMakeCanvas looks at it to
    // choose the native context over a copy of the parent's canvas.
    xwindow_ = xw;
    delete canvas_;
    canvas_ = QWindowMakeCanvas(this);
  } else if (!GetQXWindow()) {
    qerr("QWindow::Create() without a parent real X window");
    return false;
  }
  flags_ |= CREATED;
  if (QWindowManager *wm = QAppGetWindowManager()) wm->AddWindow(this);
  return true;
}

void QWindow::Destroy() {
  if (xwindow_) xwindow_->Destroy();
}

// Keeps the position as given and derives the absolute one from it. With a soft parent at (100,
// 50), Move(10, 20) gives relX_ 10, relY_ 20, x_ 110 and y_ 70; under the shell nothing is added.
// Child windows don't follow by themselves: QWindowManager::MoveChildren places them again.
bool QWindow::Move(int x, int y, bool repaint) {
  relX_ = x, relY_ = y;
  if (parent_ && parent_ != QAppGetShell()) x += parent_->x_, y += parent_->y_;
  if (!(flags_ & CREATED)) {
    x_ = x, y_ = y;
    canvas_->SetOffset(x, y);
  } else if (xwindow_) {
    xwindow_->Move(x, y);
    x_ = x, y_ = y;
  } else {
    if (repaint && parent_) {
      // Taken before x_ and y_ change, in the parent's coordinates, so that the parent repaints
      // what the window uncovers.
      QRect old(x_ - parent_->x_, y_ - parent_->y_, width_, height_);
      parent_->Invalidate(&old);
    }
    x_ = x, y_ = y;
    canvas_->SetOffset(x, y);
    if (repaint) Invalidate(nullptr);
  }
  return true;
}

void QWindow::MoveBy(int dx, int dy, bool repaint) { Move(relX_ + dx, relY_ + dy, repaint); }

bool QWindow::Reposition(bool repaint) {
  if (!parent_) return false;
  return Move(relX_, relY_, repaint);
}

bool QWindow::Size(int width, int height) {
  if (!(flags_ & CREATED)) {
    width_ = width, height_ = height;
  } else if (xwindow_) {
    xwindow_->Size(width, height);
    width_ = width, height_ = height;
  } else {
    if (parent_) {
      QRect old(x_ - parent_->x_, y_ - parent_->y_, width_, height_);
      parent_->Invalidate(&old);
    }
    width_ = width, height_ = height;
    Invalidate(nullptr);
  }
  return true;
}

void QWindow::GetRect(QRect *r) const { *r = QRect(x_, y_, width_, height_); }

void QWindow::GetRelativeRect(QRect *r) const { *r = QRect(relX_, relY_, width_, height_); }

void QWindow::GetScreenRect(QRect *r) const {
  *r = QRect(x_, y_, width_, height_);
  for (QXWindow *xw = GetQXWindow(); xw; xw = xw->GetParent())
    r->x += xw->GetX(), r->y += xw->GetY();
}

QXWindow *QWindow::GetQXWindow() const {
  for (const QWindow *w = this; w; w = w->parent_)
    if (w->xwindow_) return w->xwindow_;
  return nullptr;
}

bool QWindow::IsChildOf(const QWindow *w) const {
  for (const QWindow *p = this; p; p = p->parent_)
    if (p == w) return true;
  return false;
}

void QWindow::Hide() {
  if (flags_ & HIDDEN) return;
  if (flags_ & REAL_X) {
    qwarn("Can't hide X QWindow");
    return;
  }
  if (parent_) {
    QRect area(x_ - parent_->x_, y_ - parent_->y_, width_, height_);
    parent_->Invalidate(&area);
  }
  flags_ |= HIDDEN;
}

void QWindow::Show() {
  if (!(flags_ & HIDDEN)) return;
  flags_ &= ~HIDDEN;
  Invalidate(nullptr);
}

void QWindow::Enable() {
  flags_ &= ~DISABLED;
  Invalidate(nullptr);
}

void QWindow::Disable() {
  flags_ |= DISABLED;
  Invalidate(nullptr);
}

bool QWindow::IsEnabled() const {
  if (flags_ & DISABLED) return false;
  // A root is its own group, so this test ends the recursion there.
  if (!group_ || group_ == this) return true;
  return group_->IsEnabled();
}

// Windows constructed under this one from now on inherit it as their group; existing ones keep
// theirs.
void QWindow::MakeGroupRoot() {
  flags_ |= GROUP_ROOT;
  group_ = this;
}

bool QWindow::WantsInput(int mask) const {
  if ((flags_ & HIDDEN) || (flags_ & DISABLED)) return false;
  return (inputMask_ & mask) != 0;
}

void QWindow::SetBackgroundPicture(bool on) {
  if (on)
    flags_ &= ~NO_BACKGROUND_PICTURE;
  else
    flags_ |= NO_BACKGROUND_PICTURE;
}

// With -2 and a highest order of 4 in the manager the window gets 5; without a manager it gets 0.
void QWindow::SetTabOrder(int n) {
  if (n == -2) {
    QWindowManager *wm = QAppGetWindowManager();
    n = (wm ? wm->GetMaxTabOrder() : -1) + 1;
  }
  tabOrder_ = n;
}

void QWindow::SetFocus() {
  if (QWindowManager *wm = QAppGetWindowManager()) wm->SetFocus(this);
}

bool QWindow::HasFocus() const {
  QWindowManager *wm = QAppGetWindowManager();
  return wm && wm->GetFocus() == this;
}

void QWindow::SetTextureGrid(DTexture *texture, const QRect *grid) {
  bgTexture_ = texture;
  if (grid) texGrid_ = *grid;
}

// Pushes an expose event and paints nothing itself; the area is in the window's own coordinates. A
// window with its own native window returns at once, so Show, Enable and the focus handlers push
// nothing for it.
void QWindow::Invalidate(const QRect *area) {
  if (xwindow_) return;
  QEvent e;
  e.type = QEVENT_EXPOSE;
  QRect r = area ? *area : QRect(0, 0, width_, height_);
  e.x = r.x, e.y = r.y, e.width = r.width, e.height = r.height;
  e.target = this;
  QEventPush(&e);
}

void QWindow::PushEvent(QEvent *e) { QEventPush(e); }

void QWindow::PaintBackground() {
  if (flags_ & NO_BACKGROUND_CLEAR) return;
  if (canvas_->IsX()) {
    canvas_->SetColor(PX_FACE);
    canvas_->Rectfill(0, 0, width_, height_);
    return;
  }
  QRect all(0, 0, width_, height_);
  if (QWindowManager *wm = QAppGetWindowManager()) wm->PaintBackground(this, &all);
}

void QWindow::Paint(QRect *) {}

// The result tells the manager whether the event is used up; on false, types that bubble go on to
// the parent.
bool QWindow::Event(QEvent *e) {
  switch (e->type) {
    case QEVENT_KEY_PRESS:
      return KeyPress(e->key, e->x, e->y);
    case QEVENT_KEY_RELEASE:
      return KeyRelease(e->key, e->x, e->y);
    case QEVENT_BUTTON_PRESS:
      return ButtonPress(e->key, e->x, e->y);
    case QEVENT_BUTTON_RELEASE:
      return ButtonRelease(e->key, e->x, e->y);
    case QEVENT_MOTION:
      return Motion(e->x, e->y);
    case QEVENT_ENTER:
      return Enter();
    case QEVENT_LEAVE:
      return Leave();
    case QEVENT_EXPOSE:
      return Expose(e->x, e->y, e->width, e->height);
    case QEVENT_CONFIGURE:
      return Configure(e->width, e->height);
    case QEVENT_FOCUS_IN:
      return FocusIn();
    case QEVENT_FOCUS_OUT:
      return FocusOut();
    default:
      return false;
  }
}

bool QWindow::ButtonPress(int, int, int) { return false; }
bool QWindow::ButtonRelease(int, int, int) { return false; }
bool QWindow::KeyRelease(int, int, int) { return false; }
bool QWindow::Motion(int, int) { return false; }
bool QWindow::Configure(int, int) { return false; }
bool QWindow::Enter() { return true; }
bool QWindow::Leave() { return true; }

bool QWindow::Expose(int, int, int, int) {
  Paint(nullptr);
  return true;
}

bool QWindow::FocusIn() {
  Invalidate(nullptr);
  return false;
}

bool QWindow::FocusOut() {
  Invalidate(nullptr);
  return false;
}

// Tab counts as handled even when no window can take the focus. An override that wants Tab to move
// the focus has to pass the key on to this method.
bool QWindow::KeyPress(int key, int, int) {
  QWindowManager *wm = QAppGetWindowManager();
  if (!wm || !wm->TabbingEnabled()) return false;
  if (key == QK_TAB) {
    wm->FocusNext();
    return true;
  }
  if (key == (QKEY_SHIFT | QK_TAB)) {
    wm->FocusPrev();
    return true;
  }
  return false;
}
