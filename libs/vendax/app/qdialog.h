// The base of every dialog: a window with a title bar that is a focus group
// of its own, can be dragged by its title bar and, when modal, holds the
// input (it is the window manager's active group) until it is deleted.
#pragma once

#include "vendax/app/qwindow.h"

class QDialog : public QWindow {
public:
  enum {
    DRAGGABLE = 1, // the left button drags it by its body or title bar
    MODAL = 2,
  };
  typedef void (*MoveProc)(int dx, int dy, QDialog *dialog, int user);

  QDialog(QWindow *parent, const QRect *rect, const char *title, int flags);
  ~QDialog() override;

  const char *ClassName() const override { return "QDialog"; }
  void Hide() override {}
  void Show() override {}
  void Paint(QRect *area) override; // face (or the texture grid) and a raised frame
  bool Event(QEvent *e) override;
  virtual int Execute() { return 0; }
  virtual void SetTitle(const char *title);

  void StartDrag();
  void EndDrag();
  bool IsDragging() const { return dragging_; }
  QWindow *GetTitleBar() const { return titleBar_; }
  int GetDialogFlags() const { return dialogFlags_; }
  int GetWord() const { return word_; }
  void SetMoveProc(MoveProc proc) { moveProc_ = proc; }

protected:
  int word_ = 0; // for derived dialogs

private:
  void MovedBy(int dx, int dy);

  QWindow *titleBar_ = nullptr;
  int lastX_ = 0, lastY_ = 0;
  int dialogFlags_;
  QWindow *savedGroup_ = nullptr;
  bool dragging_ = false;
  QWindow *savedCapture_ = nullptr;
  MoveProc moveProc_ = nullptr;
};

// The title bar widget comes with the widgets above; they install how a
// dialog makes its title bar and sets its text. Without a maker a dialog has
// no title bar and is dragged by its body alone.
struct QTitleBarHooks {
  QWindow *(*make)(QDialog *dialog, const char *title) = nullptr;
  void (*setTitle)(QWindow *titleBar, const char *title) = nullptr;
};
void QDialogSetTitleBarHooks(const QTitleBarHooks &hooks);
