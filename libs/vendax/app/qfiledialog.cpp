/*
 * Runs a modal file browser and hands its answer to callers. Execute lists the folder, installs
 * QFileDialogEventProc as the application's event procedure and steps the modal loop until result
 * leaves -1. The procedure finds its dialog through the shared running pointer, so a second
 * browser is refused meanwhile. The edit fields hold what the user sees, while dir_ and file_ hold
 * the answer; the file field is copied into file_ when a choice is made. QFileBrowse and QFileDlg
 * build the dialog, check that the result fits and then copy it out.
 */
#include "vendax/app/qfiledialog.h"

#include "platform/window/psystem.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qmodal.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace {

// The running browser and its result: -1 while it runs.
QFileDialog *running = nullptr;
int result = -1;

std::string WorkingDir() {
  qstring cwd;
  QGetCurrentDir(cwd);
  return cwd.GetCString();
}

// The size includes the terminator, hence the strict comparison: a buffer of 5 bytes takes at most
// 4 characters. A null text counts as fitting because Put skips it.
bool Fits(const QFileBuffer &b, const std::string &s) {
  return !b.text || (b.size > 0 && s.size() < size_t(b.size));
}

// Copies the terminator too and checks no size, so Fits must have accepted the same string first.
void Put(const QFileBuffer &b, const std::string &s) {
  if (b.text) memcpy(b.text, s.c_str(), s.size() + 1);
}

bool IsRegularFile(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The buttons follow the rectangle's size, while the list and fields sit at fixed places. At 400 x
// 510 the buttons start at y 460, below the file field, which ends at 437; a much smaller
// rectangle would make them overlap.
QFileDialog::QFileDialog(QWindow *parent, const QRect *rect, const char *title)
    : QDialog(parent, rect, title, DRAGGABLE | MODAL) {
  int w = rect->width, h = rect->height;
  QRect r(10, h - 50, 100, 40);
  open_ = new QButton(this, &r, "Open");
  r = QRect(w - 110, h - 50, 100, 40);
  cancel_ = new QButton(this, &r, "Cancel");
  r = QRect(12, 35, 376, 320);
  list_ = new QListBox(this, &r, 0);
  r = QRect(w / 2 - 50, h - 50, 100, 40);
  parentButton_ = new QButton(this, &r, "Parent");
  const char *names[3] = {"Directory", "Filter", "File"};
  for (int i = 0; i < 3; i++) {
    r = QRect(12, 367 + 26 * i, 286, 20);
    labels_[i] = new QLabel(this, &r, names[i]);
  }
  r = QRect(105, 365, 286, 20);
  dirField_ = new QEdit(this, &r, FIELD_SIZE, nullptr, 0);
  r = QRect(105, 391, 286, 20);
  filterField_ = new QEdit(this, &r, FIELD_SIZE, nullptr, 0);
  r = QRect(105, 417, 286, 20);
  fileField_ = new QEdit(this, &r, FIELD_SIZE, nullptr, 0);
}

QFileDialog::~QFileDialog() {
  // The event procedure reaches the dialog through this pointer, so it must not outlive the
  // object.
  if (running == this) running = nullptr;
  delete fileField_;
  delete filterField_;
  delete dirField_;
  for (QLabel *l : labels_) delete l;
  delete parentButton_;
  delete list_;
  delete cancel_;
  delete open_;
}

// Stores the working folder's actual path in place of an empty name or ".", so the directory field
// and PathOf have a real folder to work with.
void QFileDialog::SetDir(const char *dir) {
  if (!dir || !*dir || strcmp(dir, ".") == 0)
    dir_ = WorkingDir();
  else
    dir_ = dir;
}

void QFileDialog::SetFile(const char *file) { file_ = file ? file : ""; }
void QFileDialog::SetFilter(const char *filter) { filter_ = filter ? filter : ""; }

void QFileDialog::UpdateFields() {
  dirField_->SetText(dir_.c_str());
  fileField_->SetText(file_.c_str());
  filterField_->SetText(filter_.c_str());
}

void QFileDialog::ReadDir(const char *dir) {
  std::string copy = dir ? dir : ""; // dir may be our own string
  if (!list_->ReadDirectory(copy.c_str()))
    qwarn("QFileDialog: can't read directory '%s'\n", copy.c_str());
  // The fields are refreshed even when the folder can't be read, so they keep showing what dir_
  // holds.
  UpdateFields();
}

std::string QFileDialog::PathOf(const std::string &name) const { return dir_ + "/" + name; }

// A folder is entered at once and changes dir_, but a file name goes no further than the file
// field; file_ stays as it was until the choice is made. In "/tmp", picking "a.txt" tests
// "/tmp/a.txt", finds no folder and fills the field with "a.txt".
bool QFileDialog::EnterOrPick(const std::string &name) {
  if (QDirExists(PathOf(name).c_str())) {
    qstring combined;
    QPathCombine(dir_.c_str(), name.c_str(), combined);
    SetDir(combined.GetCString());
    ReadDir(dir_.c_str());
  } else {
    fileField_->SetText(name.c_str());
  }
  return true;
}

// Turns the browser's events into a result. Setting result is what ends Execute's loop; other
// events change the folder, the fields or the focus and leave it at -1.
bool QFileDialogEventProc(QEvent *e) {
  QFileDialog *d = running;
  if (!d) return false;
  QWindow *t = e->target;
  if (e->type == QEVENT_CLOSE) {
    result = QFileDialog::RESULT_CANCELLED;
    return true;
  }
  if (e->type == QEVENT_DOUBLE_CLICK && t == d->list_) {
    int i = d->list_->GetSelectedItem();
    // Folders are left to the click branch, which enters them; a double click ends the dialog for
    // file entries alone.
    if (i < 0 || QDirExists(d->PathOf(d->list_->GetItemText(i)).c_str())) return false;
    // The name comes from the file field, which EnterOrPick fills on a click, and not from the
    // list entry.
    d->SetFile(d->fileField_->GetText());
    result = QFileDialog::RESULT_CHOSEN;
    return true;
  }
  if (e->type != QEVENT_CLICK) return false;
  if (t == d->list_) {
    int i = d->list_->GetSelectedItem();
    if (i < 0) return false;
    return d->EnterOrPick(d->list_->GetItemText(i));
  }
  // A click event from the file field counts as Open. An empty field also ends as RESULT_CHOSEN
  // here, so QFileBrowse and QFileDlg test the name themselves.
  if (t == d->open_ || t == d->fileField_) {
    d->SetFile(d->fileField_->GetText());
    result = QFileDialog::RESULT_CHOSEN;
    return true;
  }
  if (t == d->cancel_) {
    result = QFileDialog::RESULT_CANCELLED;
    return false;
  }
  if (t == d->parentButton_) return d->EnterOrPick("..");
  if (t == d->dirField_) {
    d->SetDir(d->dirField_->GetText());
    d->ReadDir(d->dir_.c_str());
    // With the new folder listed, the file name is the next thing to enter.
    if (QWindowManager *wm = QAppGetWindowManager()) wm->SetFocus(d->fileField_);
    return true;
  }
  return false;
}

int QFileDialog::Execute() {
  if (running) {
    qwarn("QFileDialog: another file dialog is running\n");
    return RESULT_CANCELLED;
  }
  ReadDir(dir_.c_str());
  // The previous event procedure is kept so that it can be put back once the loop ends.
  QApp::EventProc saved = app ? app->GetEventProc() : nullptr;
  if (app) app->SetEventProc(QFileDialogEventProc);
  if (QWindowManager *wm = QAppGetWindowManager()) wm->SetFocus(fileField_);
  // Clears the last run's answer; without this the loop below would end before its first step.
  result = -1;
  running = this;
  // A test script's answer comes first: the file it types, or Cancel.
  bool ok = false, typed = false;
  std::string text;
  if (PTestTakeAnswer(&ok, &text, &typed)) {
    if (ok && typed) fileField_->SetText(text.c_str());
    SetFile(fileField_->GetText());
    // An OK without a file name counts as a cancel. Since result is now set, the modal loop is
    // skipped altogether.
    result = ok && !file_.empty() ? RESULT_CHOSEN : RESULT_CANCELLED;
  }
  while (result == -1) {
    if (QModalStep()) continue;
    // Nobody to ask: the preset answer, with the file as the fields hold it.
    // Without a file name there is nothing to choose.
    SetFile(fileField_->GetText());
    result = QModalPresetIsOK() && !file_.empty() ? RESULT_CHOSEN : RESULT_CANCELLED;
    qmsg("[file dialog] %s -> %s\n", dir_.c_str(),
         result == RESULT_CHOSEN ? file_.c_str() : "cancelled");
  }
  running = nullptr;
  if (app) app->SetEventProc(saved);
  // The joined string is a temporary that lives until the end of this full statement, so its
  // pointer stays valid for the call.
  PTestNoteDialog("file", dir_.c_str(),
                  result == RESULT_CHOSEN ? ("OK \"" + file_ + "\"").c_str() : "Cancel");
  return result;
}

bool QFileBrowse(const char *title, const char *dir, const char *file, QFileBuffer outPath,
                 QFileBuffer outDir, QFileBuffer outFile, QFileBuffer outFilter, int x, int y) {
  QRect r(x, y, 400, 510);
  QFileDialog d(QAppGetShell(), &r, title);
  d.SetDir(dir);
  d.SetFile(file);
  if (d.Execute() != QFileDialog::RESULT_CHOSEN || !*d.GetFile()) return false;
  std::string path = std::string(d.GetDir()) + "/" + d.GetFile();
  // All four are tested before the first Put, so a refusal can't leave some buffers filled and
  // others not.
  if (!Fits(outPath, path) || !Fits(outDir, d.GetDir()) || !Fits(outFile, d.GetFile()) ||
      !Fits(outFilter, d.GetFilter())) {
    qwarn("QFileBrowse: '%s' doesn't fit the caller's buffer\n", path.c_str());
    return false;
  }
  Put(outPath, path);
  Put(outDir, d.GetDir());
  Put(outFile, d.GetFile());
  Put(outFilter, d.GetFilter());
  return true;
}

bool QFileBrowseAt(const char *title, const char *dir, const char *file, QFileBuffer outPath,
                   QFileBuffer outDir, QFileBuffer outFile, int x, int y) {
  // The default buffer has a null text, which Fits accepts and Put skips, so the filter is simply
  // not returned.
  return QFileBrowse(title, dir, file, outPath, outDir, outFile, QFileBuffer(), x, y);
}

bool QFileBrowseDefault(const char *title, const char *dir, const char *file, QFileBuffer outPath,
                        QFileBuffer outDir, QFileBuffer outFile) {
  return QFileBrowseAt(title, dir, file, outPath, outDir, outFile, 100, 150);
}

// Combines the settings, the browser and the replace question. The settings supply the starting
// folder, file and filter, but a non-empty initialDir overrides the remembered folder. A null info
// works too: nothing is then loaded or saved.
bool QFileDlg(const char *title, QInfo *info, const char *name, const char *initialDir,
              char *outPath, int outPathSize) {
  if (!title) title = "";
  if (!name) name = "";
  std::string cwd = WorkingDir();
  auto key = [name](const char *field) { return "qfiledlg." + std::string(name) + "." + field; };
  qstring dir, file, filter;
  if (info) {
    info->GetInt(key("x").c_str(), 0);
    info->GetInt(key("y").c_str(), 0);
    info->GetString(key("dir").c_str(), dir, "");
    info->GetString(key("file").c_str(), file, "");
    info->GetString(key("filter").c_str(), filter, "");
  }
  qdbg("initialDir: '%s'\n", initialDir ? initialDir : "");
  if (initialDir && *initialDir) dir = initialDir;
  // The first letter is left out because strstr minds case: "ave" is found in both "Save as" and
  // "save as", though not in "SAVE".
  bool save = strstr(title, "xport") || strstr(title, "ave");
  qdbg("initial dir used %s\n", dir.GetCString());

  bool chosen = false;
  std::string chosenDir, chosenFile, path;
  {
    QRect r(100, 150, 400, 510);
    QFileDialog d(QAppGetShell(), &r, title);
    d.SetDir(dir.GetCString());
    d.SetFile(file.GetCString());
    // An empty remembered filter must not replace the dialog's default "*".
    if (filter.IsNotEmpty()) d.SetFilter(filter.GetCString());
    chosen = d.Execute() == QFileDialog::RESULT_CHOSEN && *d.GetFile();
    if (chosen) {
      // The answer is copied out because the dialog, which owns these strings, is destroyed at the
      // end of this block, before the replace question is shown.
      chosenDir = d.GetDir();
      chosenFile = d.GetFile();
      path = chosenDir + "/" + chosenFile;
    }
  }
  if (chosen && save && IsRegularFile(path)) {
    std::string ask = path + " already exists.\nDo you want to replace it?";
    int answer = PMessageBox(ask.c_str(), title, PMB_YESNO);
    chosen = answer == PMB_IDYES || answer == PMB_IDOK;
  }
  if (chosen) {
    qmsg("You chose: '%s'\n", path.c_str());
    if (outPath) {
      // The terminator needs a byte as well: with 260 bytes the longest path accepted has 259
      // characters.
      if (outPathSize <= 0 || path.size() >= size_t(outPathSize)) {
        qwarn("QFileDlg: '%s' doesn't fit the caller's buffer\n", path.c_str());
        chosen = false;
      } else {
        memcpy(outPath, path.c_str(), path.size() + 1);
        // The folder and file are remembered only after the path has been delivered, so a refused
        // or cancelled choice leaves the settings alone.
        if (info) {
          info->SetString(key("dir").c_str(), chosenDir.c_str());
          info->SetString(key("file").c_str(), chosenFile.c_str());
          if (!info->Write()) qwarn("QFileDlg: can't save settings for '%s'", name);
        }
      }
    }
  }
  // Reached on every outcome, cancelled or chosen, so the working folder noted at the start is put
  // back either way.
  if (app) app->ClearModifiers();
  QSetCurrentDir(qstring(cwd.c_str()));
  return chosen;
}
