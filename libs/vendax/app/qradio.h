// A radio button with a label. Radios with the same group number exclude
// each other wherever they are: releasing the pointer on one deselects the
// others of its group among all managed windows.
#pragma once

#include "vendax/app/qevent.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qcolor.h"

class QFont;
class qstring;

class QRadio : public QWindow {
public:
  QRadio(QWindow *parent, const QRect *rect, const char *text, int group);
  QRadio(QWindow *parent, const QRect *rect, const qstring &text, int group);
  ~QRadio() override;
  const char *ClassName() const override { return "QRadio"; }

  void SetText(const char *text); // no resize, no repaint
  const char *GetText() const { return text_; }
  void SetTextColor(const QColor *c) { textColor_.Set(*c); }
  void SetState(bool selected) { selected_ = selected; } // no repaint
  bool GetState() const { return selected_; }
  bool IsPressed() const { return pressed_; }
  void SetShortcut(int key, int extra) { shortcut_ = key, shortcutExtra_ = extra; }
  int GetShortcut(int *extra = nullptr) const {
    if (extra) *extra = shortcutExtra_;
    return shortcut_;
  }
  void SetEventType(int type) { eventType_ = type ? type : QEVENT_CLICK; }
  int GetEventType() const { return eventType_; }
  int GetGroup() const { return group_; }

  void Paint(QRect *area) override;
  bool ButtonPress(int button, int x, int y) override;
  bool ButtonRelease(int button, int x, int y) override;
  bool KeyPress(int key, int x, int y) override;

private:
  void Init(const char *text);

  QColor textColor_{0, 0, 0, 255};
  bool pressed_ = false;
  bool selected_ = false;
  char *text_ = nullptr;
  QFont *font_ = nullptr;
  int shortcut_ = 0;
  int shortcutExtra_ = 0;
  int eventType_ = QEVENT_CLICK;
  int group_;
};
