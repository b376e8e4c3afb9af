/*
 * Keeps gels in a singly linked list and repaints those marked dirty. Changes to a gel only set
 * flags; Repaint later sorts the list by depth, repairs what each dirty gel uncovered or overlaps,
 * paints it and steps its dirty flags down. SavePositions has to run once per frame before gels
 * move, because the repair relies on the remembered positions. New gels take their canvas, list
 * and group from application-wide defaults, so those are set first.
 */
#include "vendax/app/qgel.h"

#include "vendax/app/qcanvas.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <cstdio>

namespace {
int defaultGroup = 0;
QGelList *appGelList = nullptr;
QCanvas *appBCCanvas = nullptr;

bool Overlap(const QRect &a, const QRect &b, QRect *out) {
  int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  int right = std::min(a.x + a.width, b.x + b.width),
      bottom = std::min(a.y + a.height, b.y + b.height);
  // Edges that merely touch don't overlap: spans 0 to 10 and 10 to 20 give a width of 0. The
  // output is then left unwritten.
  if (right - left <= 0 || bottom - top <= 0) return false;
  *out = QRect(left, top, right - left, bottom - top);
  return true;
}
} // namespace

void QBasicGelSetDefaultGroup(int group) { defaultGroup = group; }
void QAppSetGelList(QGelList *list) { appGelList = list; }
QGelList *QAppGetGelList() { return appGelList; }
void QAppSetBCCanvas(QCanvas *canvas) { appBCCanvas = canvas; }
QCanvas *QAppGetBCCanvas() { return appBCCanvas; }

QBasicGel::QBasicGel(int flags) : flags_(flags), group_(defaultGroup) {}

// 0x19 is SNAPSHOT, DIRTY and DIRTY_AGAIN, so a new gel tracks its position and is painted in two
// passes.
QGel::QGel(int flags) : QBasicGel(flags | 0x19) {
  canvas_ = appBCCanvas;
  if (appGelList) appGelList->Add(this);
}

QGel::~QGel() {
  if (list_) list_->Remove(this);
}

void QGel::PaintPart(const QRect &) { fputs("** QGel::PaintPart NYI!\n", stdout); }

void QGel::SetDepth(int depth) {
  depth_ = depth;
  // Only the order is dropped here; the list is sorted again at the next paint.
  if (list_) list_->ClearSorted();
}

void QGel::Show() {
  flags_ &= ~HIDDEN;
  flags_ |= DIRTY | DIRTY_AGAIN;
}

void QGel::Hide() {
  // An already hidden gel isn't marked again, otherwise repeated calls would keep it from ever
  // being gone.
  if (!(flags_ & HIDDEN)) flags_ |= HIDDEN | DIRTY | DIRTY_AGAIN;
}

void QGel::SetCoord(int axis, int value) {
  int *v = axis == 0 ? &x_ : axis == 1 ? &y_ : nullptr;
  if (!v || *v == value) return;
  *v = value;
  Invalidate();
}

void QGel::SavePosition() {
  if (!(flags_ & SNAPSHOT)) return;
  // With x at 10, 20 and then 30 in successive steps, the step that paints 30 has cur_ at 20 and
  // prev_ at 10. That is what the back buffer of a double-buffered window still shows.
  prev_ = cur_;
  cur_ = QRect(x_, y_, GetWidth(), GetHeight());
}

QGelList::QGelList(int flags) : flags_(flags), canvas_(appBCCanvas) {}

// The list doesn't own its gels. Clearing their links lets them outlive it and keeps their
// destructors from calling Remove on a dead list.
QGelList::~QGelList() {
  while (head_) {
    QGel *g = head_;
    head_ = g->next_;
    g->next_ = nullptr;
    g->list_ = nullptr;
  }
}

bool QGelList::Add(QGel *gel) {
  // The last gel of a list has a null next_, so list_ has to be tested too.
  if (gel->next_ || gel->list_) {
    qerr("QGelList::Add; %p was already inserted into a list\n", static_cast<void *>(gel));
    return false;
  }
  gel->next_ = head_;
  head_ = gel;
  gel->list_ = this;
  flags_ &= ~SORTED;
  return true;
}

void QGelList::Remove(QGel *gel) {
  for (QGel **p = &head_; *p; p = &(*p)->next_)
    if (*p == gel) {
      *p = gel->next_;
      gel->next_ = nullptr;
      gel->list_ = nullptr;
      return;
    }
  qerr("QGelList::Remove: gel was not found");
}

void QGelList::SetCanvas(QCanvas *c) {
  canvas_ = c;
  for (QGel *g = head_; g; g = g->next_) g->SetCanvas(c);
}

bool QGelList::NeedsRepaint() const {
  for (QGel *g = head_; g; g = g->next_)
    if (g->flags_ & QBasicGel::DIRTY) return true;
  return false;
}

void QGelList::Invalidate() {
  for (QGel *g = head_; g; g = g->next_) g->Invalidate();
}

void QGelList::HideAll() {
  for (QGel *g = head_; g; g = g->next_) g->Hide();
}
void QGelList::HideGroup(int group) {
  for (QGel *g = head_; g; g = g->next_)
    if (g->group_ == group) g->Hide();
}
void QGelList::ShowAll() {
  for (QGel *g = head_; g; g = g->next_) g->Show();
}
void QGelList::ShowGroup(int group) {
  for (QGel *g = head_; g; g = g->next_)
    if (g->group_ == group) g->Show();
}

QGel *QGelList::FindAt(int x, int y) const {
  QGel *best = nullptr;
  for (QGel *g = head_; g; g = g->next_) {
    if (g->flags_ & QBasicGel::HIDDEN) continue;
    QRect r;
    g->GetRect(&r);
    if (!r.Contains(x, y)) continue;
    // Depths are compared directly, so this works on an unsorted list.
    if (!best || g->depth_ > best->depth_) best = g;
  }
  return best;
}

int QGelList::GetMaxDepth() const {
  if (!head_) return 0;
  int d = head_->depth_;
  for (QGel *g = head_; g; g = g->next_) d = std::max(d, g->depth_);
  return d;
}

int QGelList::GetMinDepth() const {
  if (!head_) return 0;
  int d = head_->depth_;
  for (QGel *g = head_; g; g = g->next_) d = std::min(d, g->depth_);
  return d;
}

void QGelList::Sort() {
  if (flags_ & SORTED) return;
  for (bool swapped = true; swapped;) {
    swapped = false;
    // Bubble sort by relinking, lowest depth first so that higher gels paint over lower ones.
    // Depths 3, 1, 2 become 1, 3, 2 and then 1, 2, 3 in one pass. Equal depths keep their order.
    for (QGel **p = &head_; *p && (*p)->next_; p = &(*p)->next_) {
      QGel *a = *p, *b = a->next_;
      if (a->depth_ > b->depth_) {
        a->next_ = b->next_;
        b->next_ = a;
        *p = b;
        swapped = true;
      }
    }
  }
  flags_ |= SORTED;
}

void QGelList::PaintAll() {
  if (!canvas_) {
    fputs("** cv==0\n", stdout);
    return;
  }
  Sort();
  for (QGel *g = head_; g; g = g->next_) g->Paint();
}

void QGelList::SavePositions() {
  for (QGel *g = head_; g; g = g->next_) g->SavePosition();
}

void QGelList::RepairNeighbours(QGel *g) {
  QRect cur(g->x_, g->y_, g->GetWidth(), g->GetHeight());
  QRect prev(g->prev_.x, g->prev_.y, g->GetWidth(), g->GetHeight());
  for (QGel *n = head_; n; n = n->next_) {
    if (n == g || (n->flags_ & QBasicGel::HIDDEN)) continue;
    QRect nr, part;
    n->GetRect(&nr);
    if (n->depth_ > g->depth_) {
      // A higher gel comes later in the sorted list, so marking it here gets it painted over g in
      // the same Repaint pass.
      if (Overlap(cur, nr, &part) || Overlap(prev, nr, &part)) n->flags_ |= QBasicGel::DIRTY;
    } else if (Overlap(prev, nr, &part)) {
      // PaintPart expects coordinates relative to the gel: an overlap at (110, 60) with a
      // neighbour at (100, 50) becomes (10, 10).
      part.x -= nr.x, part.y -= nr.y;
      n->PaintPart(part);
    }
  }
}

void QGelList::Repaint() {
  Sort();
  if (canvas_) canvas_->SetFlags(QCanvas::QUEUED_BLITS);
  for (QGel *g = head_; g; g = g->next_) {
    if (!(g->flags_ & QBasicGel::DIRTY)) continue;
    RepairNeighbours(g);
    g->Paint();
    // The first pass clears DIRTY_AGAIN and the second DIRTY, so each change is painted twice.
    if (g->flags_ & QBasicGel::DIRTY_AGAIN)
      g->flags_ &= ~QBasicGel::DIRTY_AGAIN;
    else
      g->flags_ &= ~QBasicGel::DIRTY;
  }
  if (canvas_) {
    // The flush comes while queuing is still on, and before the AfterPaint calls.
    canvas_->Flush();
    canvas_->ClearFlags(QCanvas::QUEUED_BLITS);
  }
  for (QGel *g = head_; g; g = g->next_) g->AfterPaint();
}
