// Keeps every created window, topmost first, and decides where events go:
// keys to the focus window, pointer events to the capture window, key
// presses to every window that asks for all of them, then the target and
// its parents. While a dialog is the active group, input outside it is
// swallowed. Types 2-6, 50, 100, 102, 103 and 104 climb the parents, so a
// gadget's drag (104) reaches the scroll bar and, above it, the list or text
// field it belongs to, like a click.
#pragma once

#include "vendax/core/qobject.h"

#include <cstdint>
#include <deque>

class PWindow;
class QColor;
class QEvent;
class QImage;
class QWindow;
struct QRect;

class QWindowManager : public QObject {
public:
  enum { TABBING_OFF = 2 };
  typedef void (*WindowAddedProc)(QWindow *w, int user);

  QWindowManager();
  ~QWindowManager() override;
  QWindowManager(const QWindowManager &) = delete;
  QWindowManager &operator=(const QWindowManager &) = delete;
  const char *ClassName() const override { return "QWindowManager"; }

  // The list
  bool AddWindow(QWindow *w);
  bool RemoveWindow(QWindow *w);
  bool RaiseWindow(QWindow *w);
  bool IsManaged(const QWindow *w) const;
  QWindow *GetWindow(int index) const;
  int GetWindowCount() const { return int(windows_.size()); }
  void SetActiveGroup(QWindow *root, bool bringToFront);
  QWindow *GetActiveGroup() const { return activeGroup_; }
  bool BringGroupToFront();
  void MoveChildren(QWindow *parent, bool repaint);
  void MoveGroup(QWindow *root, bool repaint);
  void SetWindowAddedProc(WindowAddedProc proc, int user) { addedProc_ = proc, addedUser_ = user; }

  // Focus and capture
  bool SetFocus(QWindow *w);
  QWindow *GetFocus() const { return focus_; }
  bool FocusFirst();
  bool FocusLast();
  bool FocusNext();
  bool FocusPrev();
  int GetMaxTabOrder() const;
  void SetMouseCapture(QWindow *w) { capture_ = w; }
  void ReleaseMouseCapture() { capture_ = nullptr; }
  QWindow *GetMouseCapture() const { return capture_; }
  void DisableTabbing() { flags_ |= TABBING_OFF; }
  void EnableTabbing() { flags_ &= ~TABBING_OFF; }
  bool TabbingEnabled() const { return !(flags_ & TABBING_OFF); }

  // The window the pointer was last in (enter and leave events come from it)
  QWindow *GetPointerWindow() const { return pointer_; }
  void SetPointerWindow(QWindow *w) { pointer_ = w; }

  // Finding windows
  QWindow *FindWindowAt(PWindow *native, int x, int y) const;
  QWindow *FindWindowByNative(PWindow *native) const;
  QWindow *FindWindowAtMasked(int x, int y, int mask, PWindow *native) const;

  // Dispatch and painting
  bool ProcessEvent(QEvent *e);
  void PushEvent(QEvent *e);
  void PaintAll();
  void RepaintAll(); // the shell's background, then every visible window
  // Tiles the background picture over the area of w's canvas (the whole
  // window when null), or fills it with the face colour.
  void PaintBackground(QWindow *w, const QRect *area);
  void SetBackgroundColor(const QColor *c);
  const QColor *GetBackgroundColor() const { return bgColor_; }
  bool SetBackgroundImage(const char *file);
  QImage *GetBackgroundImage() const { return bgImage_; }

private:
  enum FocusPick { LOWEST_ABOVE, HIGHEST_BELOW };
  QWindow *PickTabStop(FocusPick pick, int64_t bound) const;

  std::deque<QWindow *> windows_;
  QWindow *focus_ = nullptr;
  QWindow *capture_ = nullptr;
  QWindow *pointer_ = nullptr;
  QColor *bgColor_;
  QImage *bgImage_ = nullptr;
  int flags_ = 0;
  WindowAddedProc addedProc_ = nullptr;
  int addedUser_ = 0;
  QWindow *activeGroup_ = nullptr;
};
