/*
 * Holds the created windows in one list, front to back, and runs focus, input and painting over
 * it. New windows go to the front, but the active group is put back above them. FindWindowAt
 * searches from the front and painting starts at the back, so both agree on what is on top.
 * ProcessEvent tries the focus or capture window first, then climbs from the target through its
 * parents. The manager keeps bare pointers to windows, which RemoveWindow clears, so a window has
 * to be removed before it is deleted.
 */
#include "vendax/app/qwindowmanager.h"

#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/gl/qxwindow.h"
#include "vendax/image/qimage.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// The lowest tab order search starts here, so orders at or above it are
// never picked going forwards.
constexpr int NO_TAB_STOP = 999999999;

bool IsTabStop(const QWindow *w) {
  return w->IsEnabled() && w->IsVisible() && w->GetTabOrder() >= 0;
}

// A window with its own native window is tested at (0, 0) of it.
bool Holds(const QWindow *w, int x, int y) {
  QRect r;
  w->GetRect(&r);
  if (w->GetOwnQXWindow()) r.x = r.y = 0;
  return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height;
}

PWindow *NativeOf(const QWindow *w) {
  QXWindow *xw = w->GetQXWindow();
  return xw ? xw->GetPWindow() : nullptr;
}

} // namespace

QWindowManager::QWindowManager() : bgColor_(new QColor(0, 0, 0, 255)) {}

QWindowManager::~QWindowManager() {
  delete bgColor_;
  // The picture belongs to the manager as much as the colour does.
  delete bgImage_;
}

// w must not be in the list yet, as duplicates aren't checked for and RemoveWindow takes out just
// one entry. The callback runs last, when the order is settled.
bool QWindowManager::AddWindow(QWindow *w) {
  windows_.push_front(w);
  if (activeGroup_ && w->GetGroup() != activeGroup_) BringGroupToFront();
  if (addedProc_) addedProc_(w, addedUser_);
  return true;
}

bool QWindowManager::RemoveWindow(QWindow *w) {
  auto it = std::find(windows_.begin(), windows_.end(), w);
  if (it == windows_.end()) {
    qwarn("QWindowManager:RemoveWindow: win %p was NOT found (%s)\n", (void *)w, w->GetName());
    return false;
  }
  if (focus_ == w) focus_ = nullptr;
  if (capture_ == w) capture_ = nullptr;
  // Neither may outlive the window: the next enter/leave pair and the next
  // group check would read freed memory.
  if (pointer_ == w) pointer_ = nullptr;
  if (activeGroup_ == w) activeGroup_ = nullptr;
  windows_.erase(it);
  return true;
}

bool QWindowManager::RaiseWindow(QWindow *w) {
  if (!RemoveWindow(w)) return false;
  return AddWindow(w);
}

bool QWindowManager::IsManaged(const QWindow *w) const {
  return w && std::find(windows_.begin(), windows_.end(), w) != windows_.end();
}

QWindow *QWindowManager::GetWindow(int index) const {
  if (index < 0 || index >= int(windows_.size())) return nullptr;
  return windows_[index];
}

// Null, or a window that isn't a group root, ends the active group. For the root already active,
// bringToFront has no effect.
void QWindowManager::SetActiveGroup(QWindow *root, bool bringToFront) {
  if (root == activeGroup_) return;
  if (root && root->IsGroupRoot()) {
    activeGroup_ = root;
    if (bringToFront) BringGroupToFront();
  } else {
    activeGroup_ = nullptr;
  }
}

bool QWindowManager::BringGroupToFront() {
  if (!activeGroup_) return false;
  // The stable form keeps the order inside both parts: with A and B in the group, X A Y B becomes
  // A B X Y.
  std::stable_partition(windows_.begin(), windows_.end(),
                        [this](QWindow *w) { return w->GetGroup() == activeGroup_; });
  return true;
}

// A child is placed before its own children, because Reposition adds the parent's new absolute
// position. With the parent now at 130, a child at relative 10 goes to 140 and its child at 5 to
// 145.
void QWindowManager::MoveChildren(QWindow *parent, bool repaint) {
  if (!parent) return;
  std::vector<QWindow *> children;
  for (QWindow *w : windows_)
    if (w->GetParent() == parent) children.push_back(w);
  for (QWindow *w : children) {
    w->Reposition(repaint);
    MoveChildren(w, repaint);
  }
}

void QWindowManager::MoveGroup(QWindow *root, bool repaint) {
  if (root && root->IsGroupRoot()) MoveChildren(root, repaint);
}

bool QWindowManager::SetFocus(QWindow *w) {
  if (w == focus_) return true;
  QEvent e;
  if (focus_) {
    e.type = QEVENT_FOCUS_OUT;
    e.target = focus_;
    QEventPush(&e);
  }
  focus_ = w;
  if (w) {
    e.type = QEVENT_FOCUS_IN;
    e.target = w;
    QEventPush(&e);
  }
  return true;
}

// Both limits are strict: with orders 0, 3 and 7 and bound 3, LOWEST_ABOVE gives 7 and
// HIGHEST_BELOW gives 0. Among equal orders the window nearest the front wins. The 64-bit bound
// lets INT64_MAX lie above any int order.
QWindow *QWindowManager::PickTabStop(FocusPick pick, int64_t bound) const {
  QWindow *best = nullptr;
  int bestOrder = pick == LOWEST_ABOVE ? NO_TAB_STOP : -1;
  for (QWindow *w : windows_) {
    if (!IsTabStop(w)) continue;
    int t = w->GetTabOrder();
    if (pick == LOWEST_ABOVE ? (t > bound && t < bestOrder) : (t < bound && t > bestOrder))
      best = w, bestOrder = t;
  }
  return best;
}

bool QWindowManager::FocusFirst() {
  QWindow *w = PickTabStop(LOWEST_ABOVE, -1);
  return w && SetFocus(w);
}

bool QWindowManager::FocusLast() {
  QWindow *w = PickTabStop(HIGHEST_BELOW, INT64_MAX);
  return w && SetFocus(w);
}

// Wraps round: nothing lies above the highest order, so the search starts again at the lowest.
// Without a focus the bound -1 admits order 0.
bool QWindowManager::FocusNext() {
  QWindow *w = PickTabStop(LOWEST_ABOVE, focus_ ? focus_->GetTabOrder() : -1);
  if (!w) return FocusFirst();
  return SetFocus(w);
}

bool QWindowManager::FocusPrev() {
  QWindow *w = focus_ ? PickTabStop(HIGHEST_BELOW, focus_->GetTabOrder()) : nullptr;
  if (!w) return FocusLast();
  return SetFocus(w);
}

int QWindowManager::GetMaxTabOrder() const {
  int max = -1;
  for (QWindow *w : windows_) max = std::max(max, w->GetTabOrder());
  return max;
}

QWindow *QWindowManager::FindWindowAt(PWindow *native, int x, int y) const {
  for (QWindow *w : windows_)
    if (NativeOf(w) == native && w->IsVisible() && w->IsEnabled() && Holds(w, x, y)) return w;
  return nullptr;
}

QWindow *QWindowManager::FindWindowByNative(PWindow *native) const {
  for (QWindow *w : windows_)
    if (w->GetOwnQXWindow() && w->GetOwnQXWindow()->GetPWindow() == native) return w;
  return nullptr;
}

// Unlike FindWindowAt this starts at the back of the list, so among overlapping matches the one
// furthest back wins. A null native puts no limit on the native window.
QWindow *QWindowManager::FindWindowAtMasked(int x, int y, int mask, PWindow *native) const {
  for (auto it = windows_.rbegin(); it != windows_.rend(); ++it) {
    QWindow *w = *it;
    if (native && NativeOf(w) != native) continue;
    if (w->IsVisible() && w->WantsInput(mask) && Holds(w, x, y)) return w;
  }
  return nullptr;
}

bool QWindowManager::ProcessEvent(QEvent *e) {
  if (!e->target || !IsManaged(e->target)) return false;
  int type = e->type;
  QWindow *offered = nullptr; // a window is offered one event once
  if (type == QEVENT_KEY_PRESS || type == QEVENT_KEY_RELEASE) {
    if (focus_ && focus_->Event(e)) return true;
    offered = focus_;
  } else if (type == QEVENT_BUTTON_PRESS || type == QEVENT_BUTTON_RELEASE ||
             type == QEVENT_MOTION) {
    if (capture_ && capture_->Event(e)) return true;
  }
  // The focus or capture handler may have run by now and removed the target.
  if (!IsManaged(e->target)) return false;
  if (type == QEVENT_KEY_PRESS) {
    // A handler may close windows: offer the key only to those still here.
    std::vector<QWindow *> all(windows_.begin(), windows_.end());
    for (QWindow *w : all)
      if (IsManaged(w) && w->WantsInput(QWindow::INPUT_ALL_KEYS) && w->KeyPress(e->key, e->x, e->y))
        return true;
  }
  for (QWindow *w = e->target; w;) {
    // Expose events pass, so that a disabled window is still drawn. For other types a disabled
    // window ends the climb and its parents aren't asked.
    if (type != QEVENT_EXPOSE && !w->IsEnabled()) return false;
    // Tests the target's group, not w's: an event from inside a dialog may climb to a parent
    // outside it.
    if (activeGroup_ && e->target->GetGroup() != activeGroup_) return false;
    // Read before the handler runs, which may delete w.
    QWindow *parent = w->GetParent();
    if (w != offered && w->Event(e)) return true;
    if (!QEventBubbles(type)) return false;
    w = parent;
  }
  return false;
}

void QWindowManager::PushEvent(QEvent *e) { QEventPush(e); }

void QWindowManager::PaintAll() {
  std::vector<QWindow *> all(windows_.rbegin(), windows_.rend());
  QWindow *shell = QAppGetShell();
  for (QWindow *w : all)
    if (w != shell && w->IsVisible()) w->Paint(nullptr);
}

void QWindowManager::RepaintAll() {
  PaintBackground(QAppGetShell(), nullptr);
  // Oldest first, as PaintAll does, so that the topmost window ends on top.
  std::vector<QWindow *> all(windows_.rbegin(), windows_.rend());
  for (QWindow *w : all)
    if (w->IsVisible()) w->Paint(nullptr);
}

void QWindowManager::PaintBackground(QWindow *w, const QRect *area) {
  if (!w) return;
  QCanvas *cv = w->GetCanvas();
  if (!cv) return;
  QRect a = area ? *area : QRect(0, 0, w->GetWidth(), w->GetHeight());
  int pw = bgImage_ ? bgImage_->GetWidth() : 0, ph = bgImage_ ? bgImage_->GetHeight() : 0;
  if (pw > 0 && ph > 0 && !(w->GetFlags() & QWindow::NO_BACKGROUND_PICTURE)) {
    cv->Blend(false);
    // Rounds down to a multiple of step, also below zero, where integer division would round up:
    // with step 64, 70 gives 64 and -5 gives (-5 - 63) / 64 * 64 = -64. The tiles thus keep to the
    // window's corner whatever area is repainted.
    auto floorTo = [](int v, int step) { return (v >= 0 ? v : v - step + 1) / step * step; };
    for (int ty = floorTo(a.y, ph); ty < a.y + a.height; ty += ph) {
      for (int tx = floorTo(a.x, pw); tx < a.x + a.width; tx += pw) {
        // Clips the tile to the area. With pw 64 and an area 30 wide from x 50, the tile at 0
        // draws 14 columns from source column 50 and the tile at 64 draws 16 from column 0.
        int x0 = std::max(tx, a.x), y0 = std::max(ty, a.y);
        int x1 = std::min(tx + pw, a.x + a.width), y1 = std::min(ty + ph, a.y + a.height);
        if (x1 <= x0 || y1 <= y0) continue;
        cv->Blit(bgImage_, x0, y0, x1 - x0, y1 - y0, x0 - tx, y0 - ty);
      }
    }
    return;
  }
  cv->Select();
  cv->SetColor(PX_FACE);
  cv->Rectfill(a);
}

void QWindowManager::SetBackgroundColor(const QColor *c) {
  bgColor_->SetRGBA(int(c->GetRGBA() >> 24), int((c->GetRGBA() >> 16) & 0xFF),
                    int((c->GetRGBA() >> 8) & 0xFF), 255);
}

// The old picture goes first, so a failed load leaves none and PaintBackground falls back to the
// face colour. Nothing is repainted here.
bool QWindowManager::SetBackgroundImage(const char *file) {
  delete bgImage_;
  bgImage_ = new QImage(file);
  if (!bgImage_->IsOK()) {
    delete bgImage_;
    bgImage_ = nullptr;
    return false;
  }
  return true;
}
