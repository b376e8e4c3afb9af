#include "editortrack.h"

#include "editor.h"
#include "editorview.h"
#include "modes.h"

#include "engine/core/rsteplock.h"
#include "engine/manager/rmanager.h"
#include "engine/track/rtrackfiles.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexturepool.h"
#include "kzm/model/dgeode.h"
#include "kzm/render/dworld.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qprogress.h"
#include "vendax/app/qprogressdialog.h"
#include "vendax/app/qstringdialog.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/app/qtitlebar.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qinfo.h"

#include "platform/gl/pgl.h"
#include "platform/window/psystem.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int TRACK_NAME_MAX = 80;

// A name the user typed stays a folder under data/tracks: no separators and
// no way up.
bool IsTrackFolderName(const std::string &name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
}

// What a save of the track would write now.
std::string SaveText() {
  RTrackFiles files(editor.track->GetTrackDir());
  RStepLock lock; // the step reads what is put in
  editor.track->SaveFiles(&files);
  return files.GetText();
}

// "special.ini" -> "special_partial.ini", numbered past any that is there.
std::string PartialCopyName(const std::string &dir, const std::string &file) {
  const size_t dot = file.rfind('.');
  const std::string base = file.substr(0, dot),
                    ext = dot == std::string::npos ? "" : file.substr(dot);
  std::string name = base + "_partial" + ext;
  for (int n = 1; QFileExists((dir + "/" + name).c_str()); n++)
    name = base + "_partial" + std::to_string(n) + ext;
  return name;
}

// Files the load read only in part are written over after a Yes, each kept
// as it is now under another name first. False: nothing is to be written.
bool AskToWriteOver(const std::string &dir, const std::vector<RTrackFiles::Problem> &problems) {
  std::string text = "These files of the track could be read only in part:\n";
  std::vector<std::string> copies;
  for (const RTrackFiles::Problem &p : problems) {
    copies.push_back(PartialCopyName(dir, p.name));
    text += "  " + p.name + " (its reading stopped near line " + std::to_string(p.line) +
            "), kept as it is now as " + copies.back() + "\n";
  }
  text += "Saving writes them whole with what was read. Save?";
  if (PMessageBox(text.c_str(), "Save track", PMB_YESNO) != PMB_IDYES) return false;
  for (size_t i = 0; i < problems.size(); i++) {
    const std::string from = dir + "/" + problems[i].name, to = dir + "/" + copies[i];
    if (!QCopyFile(from.c_str(), to.c_str())) {
      QMessageBox("Error",
                  ("Can't keep a copy of " + problems[i].name + "; nothing saved.").c_str(), 1);
      return false;
    }
  }
  return true;
}

// The load's files it could read only in part, told in the window.
void TellReadProblems() {
  const std::vector<RTrackReadProblem> &problems = editor.track->GetReadProblems();
  if (problems.empty()) return;
  std::string text = "These files of the track could be read only in part:\n";
  for (const RTrackReadProblem &p : problems)
    text += "  " + std::string(editor.track->GetTrackDir()) + "/" + p.file +
            " (its reading stopped near line " + std::to_string(p.line) + ")\n";
  text += "Only what was read is shown; saving asks before writing over them.";
  QMessageBox("Warning", text.c_str(), 1);
}

} // namespace

void SelectTrack(const char *name) {
  if (!name) name = "";
  if (editor.track) editor.track->SetName(name);
  // Until a track has a name the title is the program's alone.
  char title[256];
  if (*name)
    snprintf(title, sizeof title, "%s - %s", EDITOR_TITLE, name);
  else
    snprintf(title, sizeof title, "%s", EDITOR_TITLE);
  if (editor.titleBar) editor.titleBar->SetTitle(title);
  qmsg("SelectTrack(%s)\n", name);
}

void DeleteTrack() {
  if (editor.track) {
    // The engine owns the object: it goes there, under the step lock.
    if (RMGR && RMGR->GetTrack() == editor.track) RMGR->SetTrack(nullptr);
    editor.track = nullptr;
  }
  DGlobal *g = kzmGetDGlobal();
  if (g->texturePool) g->texturePool->Clear();
  if (RMGR && RMGR->world) RMGR->world->Clear();
}

void NewTrack() {
  DeleteTrack();
  auto track = std::make_unique<RTrackVRML>();
  editor.track = track.get();
  editor.TrackCams().ClearSelection();
  editor.ModelProps().ClearSelection();
  editor.Audio().ClearSelection();
  editor.Traffic().ClearSelection();
  editor.Anim().AnimEditorClearSelection();
  // The engine owns it; the editor borrows it.
  RMGR->SetTrack(std::move(track));
  SelectTrack(editor.settings ? editor.settings->GetStringTemp("track.lasttrack", "") : "");
}

bool ChooseTrack(const char *name) {
  std::string chosen = name ? name : "";
  for (;;) {
    if (chosen.empty()) {
      char buffer[TRACK_NAME_MAX + 1] = {};
      if (editor.track) snprintf(buffer, sizeof buffer, "%s", editor.track->GetName());
      if (QStringDlg("Select track", "Enter the track name", buffer, sizeof buffer) !=
          QStringDialog::RESULT_OK)
        return false;
      chosen = buffer;
    }
    const std::string folder = "data/tracks/" + chosen;
    if (IsTrackFolderName(chosen) && QFileExists((folder + "/track.ini").c_str())) {
      editor.settings->SetString("track.lasttrack", chosen.c_str());
      editor.settings->Write();
      SelectTrack(chosen.c_str());
      ResetView();
      LoadTrack();
      return true;
    }
    QMessageBox("Error", "Track not found", 1);
    chosen.clear();
  }
}

void LoadTrack() {
  editor.trackReady = false;
  QRect r{100, 100, 400, 150};
  editor.loadProgress =
      new QProgressDialog(app->GetShell(), &r, "Loading", "Loading track shaders & models.",
                          QProgressDialog::NO_CANCEL);
  editor.loadProgress->Create();
  editor.loadProgress->GetBar()->SetAlignment(QProgress::LEFT);
  NewTrack();
  editor.track->loadProgress = &LoadProgress;
  const bool loaded = RMGR && RMGR->LoadCurrentTrack(&LoadProgress);
  if (!loaded) {
    // The engine deleted the object it could not load.
    editor.track = nullptr;
    QMessageBox("Error", "Can't load track!", 1);
  }
  if (editor.track) editor.track->loadProgress = nullptr;
  delete editor.loadProgress;
  editor.loadProgress = nullptr;
  editor.trackChanged = false;
  if (editor.track) {
    for (int i = 0; i < editor.track->GetNodeCount(); i++) {
      DGeode *model = editor.track->GetNodeModel(i);
      // A model read only in part, or without any geometry, is bad.
      if (model && (model->IsIncomplete() || model->GetGeobCount() == 0))
        qwarn("Track node %d (%s) is bad!", i, model->GetName());
    }
    editor.Anim().AnimEditorTrackLoaded();
    editor.trackReady = true;
    editor.unchangedTrackText = SaveText();
    TellReadProblems();
  }
  editor.view->StopMotion();
}

bool LoadProgress(int current, int total, const char *text) {
  if (!editor.loadProgress) return true;
  editor.loadProgress->GetBar()->SetText(text);
  editor.loadProgress->SetProgress(current, total);
  PaintFrame();
  glFlush();
  return editor.loadProgress->Poll();
}

bool SaveTrack() {
  if (!editor.trackReady || !editor.track) return false;
  RTrackFiles files(editor.track->GetTrackDir());
  {
    RStepLock lock; // the step reads what is put in
    editor.track->SaveFiles(&files);
  }
  const std::vector<RTrackFiles::Problem> problems = files.GetProblems();
  if (!problems.empty() && !AskToWriteOver(editor.track->GetTrackDir(), problems)) return false;
  QRect r{100, 100, 400, 100};
  QProgressDialog *saving =
      new QProgressDialog(app->GetShell(), &r, "Saving", "Saving track definition.", 0);
  saving->Create();
  bool saved;
  {
    // The step reads the tables being written out.
    RStepLock lock;
    saved = editor.track->WriteFiles(&files);
  }
  delete saving;
  // Only edits that reached the files are no longer asked about.
  if (saved) {
    QMessageBox("Notice", "Track saved.", 1);
    editor.trackChanged = false;
    editor.unchangedTrackText = SaveText();
  } else {
    QMessageBox("Error", "Can't save track!", 1);
  }
  return saved;
}

void MarkTrackChanged() { editor.trackChanged = true; }

bool IsTrackChanged() { return editor.trackChanged; }

bool HasUnsavedEdits() {
  if (!editor.trackReady || !editor.track) return false;
  return editor.trackChanged || SaveText() != editor.unchangedTrackText;
}

bool AskToKeepEdits(const char *before) {
  if (!HasUnsavedEdits()) return true;
  const std::string text = "The track " + std::string(editor.track->GetName()) +
                           " has changes that are not saved.\nSave them before " + before + "?";
  switch (PMessageBox(text.c_str(), "Unsaved changes", PMB_YESNOCANCEL)) {
    case PMB_IDNO:
      return true;
    case PMB_IDYES:
    case PMB_IDOK: // a run without anyone to ask takes the default, Yes
      return SaveTrack();
    default:
      return false;
  }
}
