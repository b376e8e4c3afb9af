// Asking the user for a file. QFileDialog is the toolkit's own modal file
// browser: the entries of the current folder, fields for folder, filter and
// file, and Open, Parent and Cancel buttons. QFileBrowse and its short forms
// show it on the main window; QFileDlg shows it for a named use and remembers
// that use's folder and file in a settings tree. Every caller's buffer comes
// with its size, and nothing is written past it.
#pragma once

#include "vendax/app/qdialog.h"

#include <string>

class QButton;
class QInfo;
class QLabel;
class QEdit;
class QListBox;

class QFileDialog : public QDialog {
public:
  enum { RESULT_CHOSEN = 0, RESULT_CANCELLED = 1 };
  enum { FIELD_SIZE = 256, PATH_MAX_CHARS = 260 };

  QFileDialog(QWindow *parent, const QRect *rect, const char *title);
  ~QFileDialog() override;
  const char *ClassName() const override { return "QFileDialog"; }
  void Paint(QRect *) override {}
  bool Event(QEvent *e) override { return QDialog::Event(e); }
  // 0 when a file was chosen, 1 when cancelled or closed. One runs at a time.
  int Execute() override;

  void SetDir(const char *dir); // "." or "" is the working folder
  void SetFile(const char *file);
  void SetFilter(const char *filter);
  const char *GetDir() const { return dir_.c_str(); }
  const char *GetFile() const { return file_.c_str(); }
  const char *GetFilter() const { return filter_.c_str(); }
  void UpdateFields();
  void ReadDir(const char *dir);

  QListBox *GetList() const { return list_; }
  QButton *GetOpenButton() const { return open_; }
  QButton *GetParentButton() const { return parentButton_; }
  QButton *GetCancelButton() const { return cancel_; }
  QEdit *GetDirField() const { return dirField_; }
  QEdit *GetFilterField() const { return filterField_; }
  QEdit *GetFileField() const { return fileField_; }

private:
  friend bool QFileDialogEventProc(QEvent *e);
  bool EnterOrPick(const std::string &name);
  std::string PathOf(const std::string &name) const;

  QButton *open_ = nullptr;
  QButton *cancel_ = nullptr;
  std::string dir_, file_, filter_ = "*";
  QListBox *list_ = nullptr;
  QButton *parentButton_ = nullptr;
  QLabel *labels_[3] = {};
  QEdit *dirField_ = nullptr;
  QEdit *filterField_ = nullptr;
  QEdit *fileField_ = nullptr;
};

bool QFileDialogEventProc(QEvent *e);

// A caller's text buffer and its size in bytes, terminator included. A null
// text is skipped.
struct QFileBuffer {
  char *text = nullptr;
  int size = 0;
};

// Shows a 400 x 510 browser at (x, y) on the main window. On a choice fills
// the buffers given (path is "dir/file") and returns true. A result that
// does not fit its buffer is refused with a warning and nothing is written.
bool QFileBrowse(const char *title, const char *dir, const char *file, QFileBuffer outPath,
                 QFileBuffer outDir, QFileBuffer outFile, QFileBuffer outFilter, int x, int y);
bool QFileBrowseAt(const char *title, const char *dir, const char *file, QFileBuffer outPath,
                   QFileBuffer outDir, QFileBuffer outFile, int x, int y);
bool QFileBrowseDefault(const char *title, const char *dir, const char *file, QFileBuffer outPath,
                        QFileBuffer outDir, QFileBuffer outFile);

// Asks for a file for the use called name, starting in initialDir or the
// folder remembered under "qfiledlg.<name>.dir", and on a choice remembers
// its folder and file in info and writes info's file. A title with "xport"
// or "ave" asks for a file to save: an existing one must be confirmed.
// outPath (outPathSize bytes) gets the full path; without it nothing is
// remembered.
bool QFileDlg(const char *title, QInfo *info, const char *name, const char *initialDir,
              char *outPath, int outPathSize = QFileDialog::PATH_MAX_CHARS);
