// The proportional gadget: a knob sliding in a grey track along one axis or
// both. The knob's size shows the visible share, its place the value. A drag
// queues event 104 whenever the knob moves and a click when it ends; a press
// beside the knob pages by the page step and clicks at once.
#pragma once

#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

class DTexture;

class QProp : public QWindow {
public:
  enum { SHOW_VALUE = 0x01, CLICK_ON_DRAG = 0x02, SHOW_MARKER = 0x04 };
  enum { HORIZONTAL = 0, VERTICAL = 1, BOTH = 2 };
  // Text for a value: which is 0 for the knob caption, 1 for the marker.
  typedef qstring (*Formatter)(QProp *prop, int value, int which);

  QProp(QWindow *parent, const QRect *rect, int direction, int flags);
  ~QProp() override;
  const char *ClassName() const override { return "QProp"; }

  // Per-axis calls take 0 for x, 1 for y, -1 for the gadget's own axis.
  void SetRange(int min, int max, int index = -1);
  int GetMin(int index = -1) const { return min_[Axis(index)]; }
  int GetMax(int index = -1) const { return max_[Axis(index)]; }
  void SetValue(int value, int index = -1);
  int GetValue(int index = -1) const { return value_[Axis(index)]; }
  void SetKnobSize(int visible, int total, int index = -1);
  int GetKnobSize(int index = -1) const { return size_[Axis(index)]; }
  void SetStep(int step, int index = -1);
  int GetStep(int index = -1) const { return page_[Axis(index)]; }
  bool SetMarker(int value); // refused while dragging
  int GetMarker() const { return marker_; }
  void SetTexture(DTexture *texture, const QRect *source);
  void SetText(const char *caption);
  const qstring &GetText() const { return caption_; }
  void ShowValue() { propFlags_ |= SHOW_VALUE; }
  void HideValue() { propFlags_ &= ~SHOW_VALUE; }
  void SetFormatter(Formatter f) { formatter_ = f; }
  int GetPropFlags() const { return propFlags_; }
  int GetDirection() const { return direction_; }
  bool IsDragging() const { return dragging_ != 0; }

  void GetKnobRect(QRect *out) const;

  void Show() override;
  void Paint(QRect *area) override;
  bool ButtonPress(int button, int x, int y) override;
  bool ButtonRelease(int button, int x, int y) override;
  bool Motion(int x, int y) override;

private:
  int Axis(int index) const { return index == 0 || index == 1 ? index : (direction_ == 1 ? 1 : 0); }
  int AxisValue() const; // what the events carry in their key field
  void Clamp(int axis);
  qstring Format(int value, int which);
  void KnobRectAt(int valueX, int valueY, QRect *out) const;
  void QueueEvent(int type, int x, int y);
  void PaintMarker(const QRect &knob);

  int propFlags_;
  int dragging_ = 0;
  int direction_;
  int min_[2] = {0, 0};
  int max_[2] = {100, 100};
  int size_[2] = {50, 50};
  int page_[2] = {25, 25};
  int value_[2] = {0, 0};
  int pressX_ = 0, pressY_ = 0;
  qstring caption_;
  int marker_ = 0;
  Formatter formatter_ = nullptr;
  DTexture *texture_ = nullptr;
  QRect textureSource_;
  bool hasTextureSource_ = false;
};
