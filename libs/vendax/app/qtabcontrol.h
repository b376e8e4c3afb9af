// Tabbed pages: a row of tab buttons along the top edge over a client area
// framed by a group box. Owners register their widgets with a tab; the
// control shows the widgets of the current tab and hides the others'. A
// click on a tab selects it and reaches the owner as a click from the
// control.
#pragma once

#include "vendax/app/qdraw.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <vector>

class QButton;
class QEvent;
class QGroup;
class QTimer;

class QTabControl : public QWindow {
public:
  enum { MAX_TABS = 500 };
  enum { USABLE = 0x01 };
  enum { BLINK_PERIOD = 500 }; // ms
  // Told (old index, new index, control) when the selection changes.
  typedef int (*ChangeProc)(int oldIndex, int newIndex, QTabControl *control);

  QTabControl(QWindow *parent, const QRect *rect);
  ~QTabControl() override;
  QTabControl(const QTabControl &) = delete;
  QTabControl &operator=(const QTabControl &) = delete;
  const char *ClassName() const override { return "QTabControl"; }

  void SetSize(int tabWidth, int tabHeight); // 0 keeps a value
  void Layout();

  bool AddTab(const qstring &caption, int userData, int tabValue = -1, int position = -1);
  virtual QButton *CreateTabButton(const QRect *rect, const qstring &caption);
  bool RemoveTab(int index);
  void MoveTab(int from, int to);
  int GetTabCount() const { return count_; }

  int GetCurrentTab() const { return current_; }
  int SetCurrentTab(int index);
  int SelectTab(int index);

  void AddToTab(int index, QWindow *window);
  void RemoveFromTab(int index, QWindow *window);
  void ClearTab(int index);

  void SetTabText(int index, const char *text);
  void GetTabText(qstring *out, int index) const;
  void SetTabUserData(int index, int data);
  int GetTabUserData(int index) const;
  int FindTab(int data) const;
  int GetTabValue(int index) const;
  void SetTabValue(int index, int value);
  int FindTabByValue(int value) const;
  QButton *GetTabButton(int index) const;
  void SetTabBlink(int index);
  bool IsTabBlinking(int index) const { return Valid(index) && tabs_[index].blink; }

  void GetClientRect(QRect *out) const;
  QGroup *GetClientGroup() const { return client_; }
  void SetUsable(bool on) { on ? controlFlags_ |= USABLE : controlFlags_ &= ~USABLE; }
  bool IsUsable() const { return controlFlags_ & USABLE; }

  void Hide() override;
  void Show() override;
  void Paint(QRect *area) override;
  bool Event(QEvent *e) override;

  ChangeProc changeProc = nullptr; // owners set it directly

private:
  struct Tab {
    QButton *button = nullptr;
    int value = -1;
    char blink = 0;
    std::vector<QWindow *> windows; // not owned
  };

  bool Valid(int index) const { return index >= 0 && index < count_; }
  void StopBlink(int index);
  void ShowWindows(int index, bool show);
  void Insert(Tab &&tab, int position); // keeps the current index on its tab

  int current_ = -1;
  int controlFlags_ = 0;
  int count_ = 0;
  QTimer *blinkTimer_ = nullptr;
  std::vector<Tab> tabs_; // MAX_TABS entries, never grown
  QGroup *client_ = nullptr;
  QRect tabSize_{0, 0, 50, 30};
  QRect controlRect_;
};
