// A check box: a 16 x 16 box with a tick and a caption, toggled on the
// release of a mouse button (wherever it is released) or by its shortcut key.
// A toggle queues the check box's event (a click unless set otherwise).
#pragma once

#include "vendax/app/qwindow.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

class QFont;

class QCheck : public QWindow {
public:
  QCheck(QWindow *parent, const QRect *r, const char *caption);
  ~QCheck() override;
  const char *ClassName() const override { return "check"; }

  void SetText(const char *text); // no resize
  const char *GetText() const { return caption_.GetCString(); }
  void SetState(int state) { state_ = state & 0xFF, Invalidate(nullptr); }
  int GetState() const { return state_; }
  bool IsPressed() const { return pressed_; }
  void SetTextColor(const QColor &c) { textColor_.Set(c), Invalidate(nullptr); }
  void SetShortcut(int key, int extra) { shortcut_ = key, shortcutExtra_ = extra; }
  void SetEventType(int type); // 0: a click
  int GetEventType() const { return eventType_; }

  void Paint(QRect *area) override;
  bool ButtonPress(int button, int x, int y) override;
  bool ButtonRelease(int button, int x, int y) override;
  bool KeyPress(int key, int x, int y) override;

private:
  QColor textColor_{0, 0, 0, 255};
  int pressed_ = 0;
  int state_ = 0;
  qstring caption_;
  QFont *font_ = nullptr;
  int shortcut_ = 0;
  int shortcutExtra_ = 0;
  int eventType_;
};
