// A scroll bar: a proportional gadget between two arrow buttons. The bar
// reports the gadget's clicks and drags, and the arrows' clicks after
// stepping the value by one, as its own events; owners read and set the
// position through the gadget.
#pragma once

#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"

class QButton;
class QEvent;
class QProp;

class QScrollBar : public QWindow {
public:
  enum { HORIZONTAL = 0, VERTICAL = 1 };
  enum { ARROW_WIDTH = 17, ARROW_HEIGHT = 16 }; // horizontal and vertical arrows

  QScrollBar(QWindow *parent, const QRect *rect, int orientation);
  ~QScrollBar() override;
  const char *ClassName() const override { return "QScrollBar"; }

  void Hide() override;
  void Show() override;
  bool Event(QEvent *e) override;
  // The bar to (x, y) in its parent; the arrows and the gadget come along.
  void Move(int x, int y);
  using QWindow::Move;

  QProp *GetProp() const { return prop_; }
  QButton *GetFirstButton() const { return first_; }
  QButton *GetSecondButton() const { return second_; }
  int GetOrientation() const { return orientation_; }

private:
  int orientation_;
  QButton *first_ = nullptr;
  QButton *second_ = nullptr;
  QProp *prop_ = nullptr;
};
