/*
 * Shows a modal question and turns clicks and keys into one result code. Run records the dialog in
 * a file-level pointer, routes events to the static Filter and loops on QModalStep until a result
 * is set, then puts the earlier event route back. Execute and Ask both go through Run and differ
 * only in the test script's part. QTextDialogAskInWindow builds a dialog for a platform box type
 * and translates its result to the platform's codes.
 */
#include "vendax/app/qtextdialog.h"

#include "platform/window/psystem.h"
#include "platform/window/ptestscript.h"
#include "platform/window/pwindow.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qmodal.h"
#include "vendax/app/qstate.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/log.h"
#include "vendax/core/qsleep.h"

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// The running dialog and its result; -1 while it waits.
QTextDialog *running = nullptr;
int result = -1;

// The thread that may ask in the main window, once the asker is installed.
std::thread::id askingThread;

// A program that has no idle procedure yet (still starting) draws no frames
// of its own: the dialog's loop draws the windows, so the question shows.
void PaintWithoutIdle() {
  if (!app || app->GetIdleProc() || PIsHeadless()) return;
  QShell *shell = app->GetShell();
  QWindowManager *wm = QAppGetWindowManager();
  if (!shell || !wm || !shell->GetCanvas()) return;
  shell->GetCanvas()->Select();
  shell->GetCanvas()->Set2D();
  wm->RepaintAll();
  shell->Swap();
  // The pause holds this loop to about 100 frames a second at most.
  QSleep(10);
}

// Room for the text's longest line and its lines above the buttons, within
// the main window, centred on it.
QRect BoxRect(const char *text, int buttons) {
  // Needs app and the main window; QTextDialogAskInWindow checks both before the call.
  QFont *font = app->GetSystemFont();
  int widest = 0, lines = 0;
  // Empty text counts as one line, and a newline at the end adds an empty one: "a\nb" gives 2,
  // "a\n" also 2.
  for (const char *line = text; line;) {
    const char *end = strchr(line, '\n');
    const int n = end ? int(end - line) : int(strlen(line));
    if (font) widest = std::max(widest, int(font->GetWidth(line, n)));
    lines++;
    line = end ? end + 1 : nullptr;
  }
  const int lineHeight = font ? int(font->GetHeight()) : 16;
  QWindow *shell = QAppGetShell();
  // Leaves 10 pixels on each side, and the floor of 1 keeps the size positive in a tiny window.
  const int roomW = std::max(1, shell->GetWidth() - 20),
            roomH = std::max(1, shell->GetHeight() - 20);
  // Text 200 wide with two buttons gives max(300, 230, 240) = 300; three buttons raise it to 360.
  const int w = std::min(roomW, std::max({300, widest + 30, buttons * 120}));
  // 48 is where the constructor puts the label. Two lines of 16 give 48 + 32 + 60 = 140, so the
  // text ends at 80 and the buttons start at 100.
  const int h = std::min(roomH, 48 + lines * lineHeight + 60);
  return QRect{(shell->GetWidth() - w) / 2, (shell->GetHeight() - h) / 2, w, h};
}

} // namespace

QTextDialog::QTextDialog(QWindow *parent, const QRect *r, const char *title, const char *text,
                         int flags)
    : QDialog(parent, r, title, DRAGGABLE | MODAL), title_(title ? title : ""),
      text_(text ? text : "") {
  int w = r->width, h = r->height;
  // At a width of 360 with three buttons, OK spans 12 to 112, No 130 to 230 and Cancel 250 to 350.
  // WITH_NO has no effect together with NO_CANCEL.
  QRect okRect{(flags & NO_CANCEL) ? w / 2 - 50 : 12, h - 40, 100, 35};
  ok_ = new QButton(this, &okRect, QModalText("misc.ok", "OK"));
  ok_->SetShortcut(QK_ENTER, 0);
  if (!(flags & NO_CANCEL)) {
    QRect cancelRect{w - 110, h - 40, 100, 35};
    cancel_ = new QButton(this, &cancelRect, QModalText("misc.cancel", "Cancel"));
    cancel_->SetShortcut(QK_ESCAPE, 0);
    if (flags & WITH_NO) {
      QRect noRect{w / 2 - 50, h - 40, 100, 35};
      no_ = new QButton(this, &noRect, QModalText("misc.no", "No"));
      no_->SetShortcut('N', 0);
    }
  }
  QRect labelRect{10, 48, w - 20, 20};
  label_ = new QLabel(this, &labelRect, text);
}

QTextDialog::~QTextDialog() {
  delete ok_;
  delete cancel_;
  delete no_;
  delete label_;
}

// A null cancel text keeps the present one.
void QTextDialog::SetButtonTexts(const char *ok, const char *cancel) {
  ok_->SetText(ok);
  if (cancel_ && cancel) cancel_->SetText(cancel);
}

// Being static, it finds its dialog through running. It returns false even after setting a result;
// the loop in Run sees the change and ends.
bool QTextDialog::Filter(QEvent *e) {
  if (!running) return false;
  switch (e->type) {
    case QEVENT_CLICK:
      if (e->target == running->ok_)
        result = RESULT_OK;
      else if (running->cancel_ && e->target == running->cancel_)
        result = RESULT_CANCEL;
      else if (running->no_ && e->target == running->no_)
        result = RESULT_NO;
      break;
    case QEVENT_KEY_PRESS:
      // When there is a Cancel button Escape sets nothing here, since that button has Escape as
      // its shortcut. An OK-only dialog takes Escape as OK.
      if (e->key == QK_ENTER || e->key == QK_ENTER_ALT)
        result = RESULT_OK;
      else if (e->key == QK_ESCAPE && !running->cancel_)
        result = RESULT_OK;
      break;
    case QEVENT_CLOSE:
      // A close request gives RESULT_CANCEL even when there is no Cancel button.
      result = RESULT_CANCEL;
      break;
    default:
      break;
  }
  return false;
}

int QTextDialog::Execute() { return Run(true); }

int QTextDialog::Ask() { return Run(false); }

int QTextDialog::Run(bool scripted) {
  // A second text dialog would share the one result: refuse it.
  if (running) {
    qwarn("QTextDialog: another text dialog is running; '%s' not shown\n", text_.GetCString());
    return RESULT_CANCEL;
  }
  // With a state manager the filter runs as a state of its own, left
  // unrecorded; without one it stands in for the application's procedure.
  QStateManager *sm = app ? app->GetStateManager() : nullptr;
  QState *previous = nullptr, *filterState = nullptr;
  QApp::EventProc saved = nullptr;
  if (sm) {
    previous = sm->GetCurrentState();
    filterState = new QState("textDlg", Filter, nullptr, nullptr, nullptr);
    sm->GotoState(filterState, true);
  } else if (app) {
    saved = app->GetEventProc();
    app->SetEventProc(Filter);
  }
  // The result is reset before the dialog is made the running one, so an earlier answer can't end
  // the loop at once.
  result = -1;
  running = this;
  if (QWindowManager *wm = QAppGetWindowManager()) wm->SetFocus(ok_);
  // A test script's answer comes first; an OK-only dialog has no Cancel.
  if (bool ok = false; scripted && PTestTakeAnswer(&ok, nullptr, nullptr))
    result = ok || !cancel_ ? RESULT_OK : RESULT_CANCEL;
  while (result == -1) {
    if (QModalStep()) {
      PaintWithoutIdle();
      continue;
    }
    // When QModalStep returns false the preset decides, and only this path logs the question with
    // its answer.
    result = QModalPresetIsOK() ? RESULT_OK : RESULT_CANCEL;
    qmsg("[%s] %s -> %s\n", title_.GetCString(), text_.GetCString(),
         result == RESULT_OK ? "OK" : "Cancel");
  }
  if (scripted)
    PTestNoteDialog(title_.GetCString(), text_.GetCString(), result == RESULT_OK ? "OK" : "Cancel");
  if (sm) {
    // The earlier state comes back first, so the filter state is no longer current when it is
    // deleted.
    sm->GotoState(previous, true);
    delete filterState;
  } else if (app) {
    app->SetEventProc(saved);
  }
  running = nullptr;
  return result;
}

int QTextDlg(const char *title, const char *text, int flags, const QRect *r) {
  QRect def{100, 150, 300, 160};
  QTextDialog dialog(QAppGetShell(), r ? r : &def, title, text, flags);
  return dialog.Execute();
}

// Only bit 0 of flags counts, so WITH_NO adds no button here. The result is inverted: true means
// anything but OK.
bool QMessageBox(const char *title, const char *text, int flags) {
  return PMessageBox(text, title, (flags & 1) ? PMB_OK : PMB_OKCANCEL) != PMB_IDOK;
}

int QTextDialogAskInWindow(const char *text, const char *caption, int type) {
  if (!app || !QAppGetShell() || running || std::this_thread::get_id() != askingThread) return 0;
  const bool yesNo = type == PMB_YESNO || type == PMB_YESNOCANCEL;
  const int flags = type == PMB_OK            ? QTextDialog::NO_CANCEL
                    : type == PMB_YESNOCANCEL ? QTextDialog::WITH_NO
                                              : 0;
  const int buttons = type == PMB_OK ? 1 : type == PMB_YESNOCANCEL ? 3 : 2;
  const QRect r = BoxRect(text ? text : "", buttons);
  QTextDialog dialog(QAppGetShell(), &r, caption, text, flags);
  // A yes/no box has no third button: its Cancel button is relabelled No, and RESULT_CANCEL
  // becomes PMB_IDNO below. With three buttons Cancel keeps its text.
  if (yesNo)
    dialog.SetButtonTexts(QModalText("misc.yes", "Yes"),
                          type == PMB_YESNO ? QModalText("misc.no", "No") : nullptr);
  const int answer = dialog.Ask();
  switch (type) {
    case PMB_OK:
      // With one button every way out counts as OK, a close request included.
      return PMB_IDOK;
    case PMB_YESNO:
      return answer == QTextDialog::RESULT_OK ? PMB_IDYES : PMB_IDNO;
    case PMB_YESNOCANCEL:
      return answer == QTextDialog::RESULT_OK   ? PMB_IDYES
             : answer == QTextDialog::RESULT_NO ? PMB_IDNO
                                                : PMB_IDCANCEL;
    default:
      return answer == QTextDialog::RESULT_OK ? PMB_IDOK : PMB_IDCANCEL;
  }
}

void QTextDialogInstallAsker(bool on) {
  // Must run on the thread that handles the windows, as its id is what later calls are compared
  // with. The default id matches no running thread, so switching off refuses all of them.
  askingThread = on ? std::this_thread::get_id() : std::thread::id();
  PMessageBoxSetAsker(on ? &QTextDialogAskInWindow : nullptr);
}
