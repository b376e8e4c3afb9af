/*
 * Builds a scroll bar from two arrow buttons and the proportional gadget between them, and turns
 * their events into events of the bar. The gadget holds the position; the bar keeps no copy of it.
 * Hide, Show and Move pass on to the three children, which the destructor deletes.
 */
#include "vendax/app/qscrollbar.h"

#include "vendax/app/qbutton.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qprop.h"

namespace {

QButton *Arrow(QScrollBar *bar, QRect r, const char *picture) {
  QButton *b = new QButton(bar, &r, picture);
  b->SetNoShadow();
  b->NoTabOrder();
  b->SetOwner(bar);
  return b;
}

} // namespace

QScrollBar::QScrollBar(QWindow *parent, const QRect *rect, int orientation)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height), orientation_(orientation) {
  SetInputMask(1);
  Create();
  int w = rect->width, h = rect->height;
  if (orientation_ == VERTICAL) {
    first_ = Arrow(this, QRect(0, 0, w, ARROW_HEIGHT), "$UP");
    // The gadget gets what the two arrows leave: in a bar 100 high it starts at 16 and is 68 high.
    QRect p(0, ARROW_HEIGHT, w, h - 2 * ARROW_HEIGHT);
    prop_ = new QProp(this, &p, QProp::VERTICAL, QProp::CLICK_ON_DRAG);
    second_ = Arrow(this, QRect(0, h - ARROW_HEIGHT, w, ARROW_HEIGHT), "$DOWN");
  } else {
    first_ = Arrow(this, QRect(0, 0, ARROW_WIDTH, h), "$LEFT");
    QRect p(ARROW_WIDTH, 0, w - 2 * ARROW_WIDTH, h);
    prop_ = new QProp(this, &p, QProp::HORIZONTAL, QProp::CLICK_ON_DRAG);
    second_ = Arrow(this, QRect(w - ARROW_WIDTH, 0, ARROW_WIDTH, h), "$RIGHT");
  }
  prop_->SetOwner(this);
}

QScrollBar::~QScrollBar() {
  delete first_;
  delete second_;
  delete prop_;
}

void QScrollBar::Hide() {
  QWindow::Hide();
  first_->Hide();
  second_->Hide();
  prop_->Hide();
}

void QScrollBar::Show() {
  QWindow::Show();
  first_->Show();
  second_->Show();
  prop_->Show();
}

void QScrollBar::Move(int x, int y) {
  // The parts are placed relative to the bar, so the bar moves first.
  QWindow::Move(x, y, true);
  first_->Reposition(true);
  prop_->Reposition(true);
  second_->Reposition(true);
}

bool QScrollBar::Event(QEvent *e) {
  bool click = e->type == QEVENT_CLICK || e->type == QEVENT_DOUBLE_CLICK;
  if (click && (e->target == first_ || e->target == second_)) {
    // The value changes before the event is pushed, so an owner that handles it reads the new
    // position from the gadget.
    prop_->SetValue(prop_->GetValue(-1) + (e->target == first_ ? -1 : 1), -1);
  } else if (!((click || e->type == QEVENT_VALUE_DRAG) && e->target == prop_)) {
    return false;
  }
  // A double click goes out as a plain click, while a drag keeps its own type.
  if (click) e->type = QEVENT_CLICK;
  e->target = this;
  PushEvent(e);
  return true;
}
