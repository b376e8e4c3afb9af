// A modal dialog that asks for one line or several lines of text. The field
// edits a copy; the caller's buffer changes only on OK, and never past the
// size the caller gives.
#pragma once

#include "vendax/app/qdialog.h"

#include <string>

class QButton;
class QEdit;
class QLabel;

class QStringDialog : public QDialog {
public:
  enum { RESULT_CANCEL = 0, RESULT_OK = 1 };
  enum { MAX_TEXT = 100000 };

  // bufferSize: the bytes of buffer, terminator included.
  QStringDialog(QWindow *parent, const QRect *rect, const char *title, const char *prompt,
                char *buffer, int bufferSize, int lines);
  ~QStringDialog() override;
  // 1 when OK was pressed (the text is then in the buffer), 0 for Cancel.
  // Only one runs at a time: a second one is refused with 0.
  int Execute() override;

  QButton *GetOKButton() const { return ok_; }
  QButton *GetCancelButton() const { return cancel_; }
  QLabel *GetLabel() const { return label_; }
  QEdit *GetEdit() const { return edit_; }

private:
  static bool Proc(QEvent *e);
  void Accept();

  QButton *ok_ = nullptr;
  QButton *cancel_ = nullptr;
  char *buffer_;
  int bufferSize_;
  std::string title_; // for the test script's transcript
  QLabel *label_ = nullptr;
  QEdit *edit_ = nullptr;
};

// Asks for a text on the main window: one line, or a multi-line field in the
// fixed font; without a rect at (400, 250), 300 wide and 160 + lines x font
// height high. Returns QStringDialog::Execute's result.
int QStringDlg(const char *title, const char *prompt, char *buffer, int bufferSize, int lines = 1,
               const QRect *rect = nullptr, bool password = false);
