// The file browser walks real temporary folders through clicks on its list
// and buttons; QFileBrowse keeps to the caller's buffers; QFileDlg remembers
// the folder and file of each use in the settings, also when the answer is
// the preset one.
#include "modalscript.h"
#include "widgettest.h"

#include "platform/window/psystem.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qfiledialog.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/osutil.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace widgettest;

// Presets the answer of anything modal for one test.
class PresetAnswer {
public:
  // Setting an answer returns the one before it, which the destructor puts back, also when a test
  // leaves early on a failed ASSERT.
  explicit PresetAnswer(int answer) : old_(PMessageBoxSetHeadlessAnswer(answer)) {}
  ~PresetAnswer() { PMessageBoxSetHeadlessAnswer(old_); }

private:
  int old_;
};

// Fills a temporary folder with a.txt, b.txt and sub/c.txt and opens dialogs on it. Execute does
// not return until the dialog ends, so a test prepares its ModalScript steps first; they act as
// the user while Execute is running.
class FileDialogTest : public WidgetTest {
protected:
  void SetUp() override {
    WidgetTest::SetUp();
    // A skip in the base SetUp returns from that function alone, so this one has to stop by
    // itself.
    if (IsSkipped()) return;
    // b.txt is written before a.txt, so a list in order of creation could not pass for a sorted
    // one.
    vtest::WriteFileBytes(dir_.file("b.txt"), "b");
    vtest::WriteFileBytes(dir_.file("a.txt"), "a");
    std::filesystem::create_directory(dir_.file("sub"));
    vtest::WriteFileBytes(dir_.file("sub/c.txt"), "c");
  }
  // The caller owns the dialog and has to keep it until its script is over, as the steps use its
  // buttons and fields.
  std::unique_ptr<QFileDialog> Dialog() {
    QRect r{0, 0, 400, 510};
    auto d = std::make_unique<QFileDialog>(Shell(), &r, "Pick");
    d->SetDir(dir_.path().c_str());
    return d;
  }
  static int Find(QListBox *l, const char *text) {
    for (int i = 0; i < l->GetItemCount(); i++)
      if (strcmp(l->GetItemText(i), text) == 0) return i;
    return -1;
  }
  // A press on the entry called text, as the pointer gives it.
  static void PressEntry(QListBox *l, const char *text) {
    int i = Find(l, text);
    // A missing entry fails here, but ASSERT leaves just this helper, not the test that called it.
    ASSERT_GE(i, 0) << text;
    QRect r;
    // The press goes 2 pixels inside the entry's rectangle, so the list has to find the entry by
    // position.
    l->GetItemRect(i, &r);
    ModalScript::Push(l, QEVENT_BUTTON_PRESS, 1, r.x + 2, r.y + 2);
  }
  static void ClickOn(QWindow *w) { ModalScript::Push(w, QEVENT_CLICK); }
  static std::vector<std::string> Entries(QListBox *l) {
    std::vector<std::string> out;
    for (int i = 0; i < l->GetItemCount(); i++) out.push_back(l->GetItemText(i));
    return out;
  }

  vtest::TempDir dir_;
};

TEST_F(FileDialogTest, Layout) {
  auto d = Dialog();
  EXPECT_EQ(d->GetFilter(), std::string("*"));
  // The three buttons are 100 wide with gaps of 40, hence 10, 150 and 290. The fields end at 105 +
  // 286 = 391, inside the dialog's width of 400.
  struct Case {
    QWindow *w;
    int x, y, width;
  } cases[] = {
      {d->GetList(), 12, 35, 376},           {d->GetOpenButton(), 10, 460, 100},
      {d->GetParentButton(), 150, 460, 100}, {d->GetCancelButton(), 290, 460, 100},
      {d->GetDirField(), 105, 365, 286},     {d->GetFilterField(), 105, 391, 286},
      {d->GetFileField(), 105, 417, 286},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.w->GetRelativeX(), c.x) << c.w->ClassName();
    EXPECT_EQ(c.w->GetRelativeY(), c.y) << c.w->ClassName();
    EXPECT_EQ(c.w->GetWidth(), c.width) << c.w->ClassName();
  }
  EXPECT_EQ(d->GetOpenButton()->GetText(), "Open");
  EXPECT_EQ(d->GetParentButton()->GetText(), "Parent");
  EXPECT_EQ(d->GetCancelButton()->GetText(), "Cancel");
}

TEST_F(FileDialogTest, WalkingIntoAFolderAndPickingAFile) {
  auto d = Dialog();
  // The steps store what they see here, and the checks follow once Execute has returned.
  std::vector<std::string> top, inside;
  std::string fileAfterPick;
  ModalScript script;
  script.Run({[&] {
                top = Entries(d->GetList());
                PressEntry(d->GetList(), "sub");
              },
              [&] {
                inside = Entries(d->GetList());
                PressEntry(d->GetList(), "c.txt");
              },
              [&] {
                fileAfterPick = d->GetFileField()->GetText();
                ClickOn(d->GetOpenButton());
              }});
  EXPECT_EQ(d->Execute(), QFileDialog::RESULT_CHOSEN);
  // All three steps must have run; a dialog that ended early would otherwise show up merely as a
  // wrong list.
  EXPECT_EQ(script.Done(), 3u);
  // The parent entry leads, and folders are sorted in among the files: sub comes after b.txt.
  EXPECT_EQ(top, (std::vector<std::string>{"..", "a.txt", "b.txt", "sub"}));
  EXPECT_EQ(inside, (std::vector<std::string>{"..", "c.txt"}));
  // A click on a file only fills the field; Open ends the dialog.
  EXPECT_EQ(fileAfterPick, "c.txt");
  EXPECT_EQ(std::string(d->GetDir()), dir_.file("sub"));
  EXPECT_STREQ(d->GetFile(), "c.txt");
  EXPECT_STREQ(d->GetDirField()->GetText(), dir_.file("sub").c_str());
}

TEST_F(FileDialogTest, HowADialogEnds) {
  struct Case {
    const char *what;
    // The answer that ends a dialog its steps have left open. For the double click it is Cancel,
    // so a result of 0 can come from the click alone.
    int preset;
    // These take the dialog as a parameter because the table is built before a dialog exists.
    std::vector<std::function<void(QFileDialog *)>> end;
    // 0 means a file was chosen, 1 that none was. OK with an empty file field gives 1 too.
    int result;
    const char *file;
  } cases[] = {
      {"Cancel", PMB_IDOK, {[](QFileDialog *d) { ClickOn(d->GetCancelButton()); }}, 1, ""},
      {"close", PMB_IDOK, {[](QFileDialog *d) { ModalScript::Push(d, QEVENT_CLOSE); }}, 1, ""},
      {"Enter in the file field",
       PMB_IDOK,
       {[](QFileDialog *d) {
         d->GetFileField()->SetText("typed.txt");
         ModalScript::Push(d->GetFileField(), QEVENT_KEY_PRESS, 13);
       }},
       0,
       "typed.txt"},
      {"double click on a file",
       PMB_IDCANCEL,
       {[](QFileDialog *d) { PressEntry(d->GetList(), "b.txt"); },
        [](QFileDialog *d) { ModalScript::Push(d->GetList(), QEVENT_DOUBLE_CLICK); }},
       0,
       "b.txt"},
      {"preset OK with a file",
       PMB_IDOK,
       {[](QFileDialog *d) { d->GetFileField()->SetText("a.txt"); }},
       0,
       "a.txt"},
      {"preset OK without a file", PMB_IDOK, {}, 1, ""},
      {"preset Cancel",
       PMB_IDCANCEL,
       {[](QFileDialog *d) { d->GetFileField()->SetText("a.txt"); }},
       1,
       ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PresetAnswer preset(c.preset);
    auto d = Dialog();
    ModalScript script;
    std::vector<std::function<void()>> steps;
    // f and d are captured by reference, and both live past the Execute that runs the steps.
    for (auto &f : c.end) steps.push_back([&f, &d] { f(d.get()); });
    if (!steps.empty()) script.Run(steps);
    // Whichever way the dialog ends, the event proc that was set before it must be in place again.
    QApp::EventProc before = app_->GetEventProc();
    EXPECT_EQ(d->Execute(), c.result);
    EXPECT_EQ(app_->GetEventProc(), before);
    if (c.result == 0) {
      EXPECT_STREQ(d->GetFile(), c.file);
    }
    // Runs while d still exists, so events left over for it are dealt with before the next round.
    Events();
  }
}

TEST_F(FileDialogTest, DoubleClickOnAFolderEntersIt) {
  auto d = Dialog();
  ModalScript script;
  // Both events are queued before either is handled, so the double click can meet a list that
  // already shows the folder entered by the press. The dialog must still end up exactly one level
  // down.
  script.Run({[&] {
                PressEntry(d->GetList(), "sub");
                ModalScript::Push(d->GetList(), QEVENT_DOUBLE_CLICK);
              },
              [&] { d->GetFileField()->SetText("c.txt"); }});
  EXPECT_EQ(d->Execute(), 0); // by the preset answer, in the folder entered
  EXPECT_EQ(std::string(d->GetDir()), dir_.file("sub"));
}

TEST_F(FileDialogTest, ParentAndTypedFolders) {
  struct Case {
    // An empty after stands for the working folder, whose path is known only at run time. The root
    // is its own parent, so Parent stays there.
    std::string start, after;
  } cases[] = {
      {"/", "/"},
      {"data", ""}, // relative: the working folder
      {dir_.file("sub"), dir_.path()},
  };
  // A working folder that holds "data", wherever the test runs from.
  vtest::TempDir work(true);
  std::filesystem::create_directory("data");
  qstring cwd;
  QGetCurrentDir(cwd);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    auto d = Dialog();
    d->SetDir(c.start.c_str());
    ModalScript script;
    // Cancel ends the dialog, but the folder it had reached can still be read from it.
    script.Run({[&] { ClickOn(d->GetParentButton()); }, [&] { ClickOn(d->GetCancelButton()); }});
    d->Execute();
    EXPECT_EQ(std::string(d->GetDir()), c.after.empty() ? std::string(cwd.GetCString()) : c.after);
  }
  // A folder typed into the directory field and Enter.
  auto d = Dialog();
  std::vector<std::string> entries;
  ModalScript script;
  script.Run({[&] {
                // Key 13 is Enter. The list read in the next step must already show the typed
                // folder.
                d->GetDirField()->SetText(dir_.file("sub").c_str());
                app_->GetWindowManager()->SetFocus(d->GetDirField()); // keys go to the focus
                ModalScript::Push(d->GetDirField(), QEVENT_KEY_PRESS, 13);
              },
              [&] {
                entries = Entries(d->GetList());
                ClickOn(d->GetCancelButton());
              }});
  EXPECT_EQ(d->Execute(), 1);
  EXPECT_EQ(entries, (std::vector<std::string>{"..", "c.txt"}));
}

TEST_F(FileDialogTest, SecondDialogIsRefused) {
  auto d = Dialog();
  // -2 is not a result the tests expect anywhere, so a step that did not run cannot pass for a
  // refusal, which gives 1.
  int inner = -2;
  ModalScript script;
  script.Run({[&] {
    auto other = Dialog();
    vtest::MessageCapture log;
    // The outer dialog is still inside its own Execute at this point.
    inner = other->Execute();
    EXPECT_TRUE(log.contains("another file dialog is running"));
  }});
  d->Execute();
  EXPECT_EQ(inner, 1);
}

TEST_F(FileDialogTest, BrowseKeepsToTheCallersBuffers) {
  PresetAnswer preset(PMB_IDOK);
  std::string expected = dir_.file("a.txt");
  {
    // The buffers have the exact size needed: path and folder get one byte for the terminating
    // zero, "a.txt" takes 5 + 1 = 6 and "*" takes 2. The x filling makes a missing terminator
    // visible.
    std::string path(expected.size() + 1, 'x'), folder(dir_.path().size() + 1, 'x'), file(6, 'x');
    char filter[2] = {'x', 'x'};
    ASSERT_TRUE(QFileBrowse("Pick", dir_.path().c_str(), "a.txt", {path.data(), int(path.size())},
                            {folder.data(), int(folder.size())}, {file.data(), int(file.size())},
                            {filter, 2}, 10, 10));
    EXPECT_STREQ(path.c_str(), expected.c_str());
    EXPECT_STREQ(folder.c_str(), dir_.path().c_str());
    EXPECT_STREQ(file.c_str(), "a.txt");
    EXPECT_STREQ(filter, "*");
  }
  {
    // One byte short for the path: refused, nothing written anywhere.
    std::string path(expected.size(), 'x'), file(8, 'x');
    vtest::MessageCapture log;
    // The empty braces pass no buffer for the folder. The logged message shows that the short path
    // buffer is the reason for the refusal.
    EXPECT_FALSE(QFileBrowseDefault("Pick", dir_.path().c_str(), "a.txt",
                                    {path.data(), int(path.size())}, {},
                                    {file.data(), int(file.size())}));
    // Whole strings are compared, so a partly written path would show. The file name would have
    // fitted and must be untouched all the same.
    EXPECT_EQ(path, std::string(expected.size(), 'x'));
    EXPECT_EQ(file, std::string(8, 'x'));
    EXPECT_TRUE(log.contains("doesn't fit the caller's buffer"));
  }
}

// Adds a settings file that remembers dir_, a.txt and *.dof under the name mod. QFileDlg makes its
// dialog itself, so these tests reach the dialog's windows through the window manager.
class FileDlgTest : public FileDialogTest {
protected:
  void SetUp() override {
    FileDialogTest::SetUp();
    if (IsSkipped()) return;
    settingsFile_ = dir_.file("pandel.ini");
    // Nested blocks are read back as dotted keys: dir inside mod inside qfiledlg is
    // qfiledlg.mod.dir.
    vtest::WriteFileBytes(settingsFile_, "qfiledlg\n{\n  mod\n  {\n    dir=" + dir_.path() +
                                             "\n    file=a.txt\n    filter=*.dof\n  }\n}\n");
    info_ = std::make_unique<QInfo>(settingsFile_.c_str());
  }
  // Reads the file anew through a second QInfo, so a value held in info_ but not yet written would
  // not count.
  std::string Stored(const char *key) {
    QInfo again(settingsFile_.c_str());
    qstring s;
    again.GetString(key, s, "");
    return s.GetCString();
  }

  // The list of the dialog QFileDlg is showing.
  QListBox *DialogList() {
    // Takes the first list box among the windows, which is the right one as long as a single
    // dialog is open. Null means that none is showing.
    QWindowManager *wm = app_->GetWindowManager();
    for (int i = 0; i < wm->GetWindowCount(); i++)
      if (auto *l = dynamic_cast<QListBox *>(wm->GetWindow(i))) return l;
    return nullptr;
  }

  std::string settingsFile_;
  std::unique_ptr<QInfo> info_;
};

TEST_F(FileDlgTest, RemembersTheFolderThroughAPresetAnswer) {
  PresetAnswer preset(PMB_IDOK);
  qstring cwd;
  QGetCurrentDir(cwd);
  char out[QFileDialog::PATH_MAX_CHARS] = {};
  // Null as the folder means the remembered one. The file comes from the settings as well, so OK
  // alone yields a.txt in dir_.
  ASSERT_TRUE(QFileDlg("Open model...", info_.get(), "mod", nullptr, out, sizeof out));
  EXPECT_STREQ(out, dir_.file("a.txt").c_str());

  // The user walks into "sub" and picks c.txt (the preset answer ends it).
  ModalScript script;
  script.Run(
      {[&] { PressEntry(DialogList(), "sub"); }, [&] { PressEntry(DialogList(), "c.txt"); }});
  ASSERT_TRUE(QFileDlg("Open model...", info_.get(), "mod", nullptr, out, sizeof out));
  EXPECT_STREQ(out, dir_.file("sub/c.txt").c_str());
  // Folder and file follow the choice, while the filter, which no step touched, stays as it was.
  EXPECT_EQ(Stored("qfiledlg.mod.dir"), dir_.file("sub"));
  EXPECT_EQ(Stored("qfiledlg.mod.file"), "c.txt");
  EXPECT_EQ(Stored("qfiledlg.mod.filter"), "*.dof");
  qstring after;
  QGetCurrentDir(after);
  // Walking through folders must not move the program's working folder.
  EXPECT_EQ(after, cwd);

  // The next use starts in the remembered folder with the remembered file.
  ASSERT_TRUE(QFileDlg("Open model...", info_.get(), "mod", "", out, sizeof out));
  // An empty initial folder counts the same as null.
  EXPECT_STREQ(out, dir_.file("sub/c.txt").c_str());
  // An initial folder given by the caller wins over the remembered one.
  ASSERT_TRUE(QFileDlg("Open model...", info_.get(), "mod", dir_.path().c_str(), out, sizeof out));
  // The caller replaces just the folder. The remembered file name stays, so the answer is c.txt in
  // dir_, although no such file exists there.
  EXPECT_STREQ(out, dir_.file("c.txt").c_str());
}

TEST_F(FileDlgTest, NothingRememberedWithoutAChoiceOrABuffer) {
  // The whole file is compared at the end, so even a rewrite of equal values in another layout
  // would show.
  std::string before = vtest::ReadFileBytes(settingsFile_);
  {
    PresetAnswer preset(PMB_IDCANCEL);
    char out[QFileDialog::PATH_MAX_CHARS] = "untouched";
    // The call names sub, so a folder stored by mistake would differ from the remembered dir_.
    EXPECT_FALSE(
        QFileDlg("Open run...", info_.get(), "mod", dir_.file("sub").c_str(), out, sizeof out));
    EXPECT_STREQ(out, "untouched");
  }
  {
    PresetAnswer preset(PMB_IDOK);
    // Without an output buffer the call still reports the OK, but it stores nothing.
    EXPECT_TRUE(QFileDlg("Open run...", info_.get(), "mod", dir_.file("sub").c_str(), nullptr));
    // Too small a buffer: refused, nothing stored.
    char small[8] = "1234567";
    vtest::MessageCapture log;
    EXPECT_FALSE(
        QFileDlg("Open run...", info_.get(), "mod", dir_.file("sub").c_str(), small, sizeof small));
    EXPECT_STREQ(small, "1234567");
  }
  EXPECT_EQ(vtest::ReadFileBytes(settingsFile_), before);
  EXPECT_EQ(Stored("qfiledlg.mod.dir"), dir_.path());
}

TEST_F(FileDlgTest, SavingOverAnExistingFileAsks) {
  char out[QFileDialog::PATH_MAX_CHARS] = {};
  // Clicks the dialog's Open button, found by its text because QFileDlg keeps the dialog to
  // itself. The preset answer is thus left for the overwrite question.
  auto openWithClick = [&] {
    ModalScript script;
    script.Run({[&] {
      QWindowManager *wm = app_->GetWindowManager();
      for (int i = 0; i < wm->GetWindowCount(); i++)
        if (auto *b = dynamic_cast<QButton *>(wm->GetWindow(i)); b && b->GetText() == "Open")
          ClickOn(b);
    }});
    return QFileDlg("Export to HTML...", info_.get(), "mod", nullptr, out, sizeof out);
  };
  {
    PresetAnswer preset(PMB_IDNO); // the overwrite question is answered No
    // a.txt comes from the settings and exists, so the question is asked, and No makes the whole
    // call return false.
    EXPECT_FALSE(openWithClick());
  }
  {
    PresetAnswer preset(PMB_IDYES);
    EXPECT_TRUE(openWithClick());
    EXPECT_STREQ(out, dir_.file("a.txt").c_str());
  }
  {
    // Opening never asks.
    PresetAnswer preset(PMB_IDOK);
    // The arguments are the same as in the export but for the title, so the title is what tells
    // opening from saving.
    EXPECT_TRUE(QFileDlg("Open run...", info_.get(), "mod", nullptr, out, sizeof out));
  }
}

} // namespace
