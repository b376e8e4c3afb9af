// A modal dialog that shows a message and a progress bar during long work
// and lets the user cancel it. The worker drives it between steps
// (SetProgress, then Poll), so events keep flowing without a second thread.
#pragma once

#include "vendax/app/qdialog.h"
#include "vendax/core/qstring.h"

class QButton;
class QLabel;
class QProgress;

class QProgressDialog : public QDialog {
public:
  enum { NO_CANCEL = 0x1, CANCELLED = 0x2 }; // option bits

  QProgressDialog(QWindow *parent, const QRect *rect, const char *title, const char *message,
                  int flags);
  ~QProgressDialog() override;
  // Call once before the work: focus to Cancel (or the dialog), then one
  // round of events so that the dialog shows. Always true.
  bool Create() override;
  bool Event(QEvent *e) override;

  void SetProgress(int current, int total);
  const char *SetProgressText(const char *text); // the bar's text
  // Handles waiting events; true while the user has not cancelled.
  bool Poll();

  int GetOptions() const { return options_; }
  QButton *GetCancelButton() const { return cancel_; }
  QLabel *GetLabel() const { return label_; }
  QProgress *GetBar() const { return bar_; }
  int GetCurrent() const;
  int GetTotal() const;
  const char *GetProgressText() const; // "" before any text

private:
  int options_;
  QButton *cancel_ = nullptr;
  QLabel *label_ = nullptr;
  QProgress *bar_ = nullptr;
};
