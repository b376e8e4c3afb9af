// The toolkit's message box: a modal dialog with a text, an OK button and,
// unless asked otherwise, a Cancel button (and a No button between them when
// asked). QTextDlg makes, runs and deletes one; QMessageBox asks through the
// platform's message box, which the application shows as one of these in its
// main window.
#pragma once

#include "vendax/app/qdialog.h"
#include "vendax/core/qstring.h"

class QButton;
class QLabel;

class QTextDialog : public QDialog {
public:
  enum {
    NO_CANCEL = 1, // flag: a single, centred OK button
    WITH_NO = 2,   // flag: a No button (key N) between OK and Cancel
  };
  enum { RESULT_OK = 1, RESULT_CANCEL = 2, RESULT_NO = 3 };

  QTextDialog(QWindow *parent, const QRect *r, const char *title, const char *text, int flags);
  ~QTextDialog() override;
  void SetButtonTexts(const char *ok, const char *cancel);
  // 1 for OK, Enter or (without Cancel) Escape; 2 for Cancel, Escape or a
  // close request. Only one text dialog runs at a time: a second one is
  // refused with 2.
  int Execute() override;
  // Runs it for the platform's message box, which takes a test script's
  // answer and notes the question itself: this does neither.
  int Ask();

  QButton *GetOKButton() const { return ok_; }
  QButton *GetCancelButton() const { return cancel_; }
  QButton *GetNoButton() const { return no_; }
  QLabel *GetLabel() const { return label_; }

private:
  static bool Filter(QEvent *e);
  int Run(bool scripted);

  QButton *ok_ = nullptr;
  QButton *cancel_ = nullptr;
  int unused1_ = 0, unused2_ = 0;
  int word_ = 0;
  QLabel *label_ = nullptr;
  qstring title_, text_; // what a headless run logs
  QButton *no_ = nullptr;
};

// Runs a text dialog on the main window; rectangle (100, 150, 300, 160) when
// none is given.
int QTextDlg(const char *title, const char *text, int flags, const QRect *r = nullptr);
// The desktop's message box: OK only with flag bit 0, else OK and Cancel.
// True when the user did not choose OK.
bool QMessageBox(const char *title, const char *text, int flags);

// The platform's message box (PMessageBox) asked in the main window: a text
// dialog sized to the text and centred, with the box type's buttons (Enter
// answers OK or Yes, Escape Cancel, or No where there is no Cancel, N No).
// 0 when it can't ask there: no main window, not the thread that made the
// application, or a text dialog already open. QApp installs it.
int QTextDialogAskInWindow(const char *text, const char *caption, int type);
void QTextDialogInstallAsker(bool on);
