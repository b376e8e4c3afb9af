#include "editortrack.h"

#include "editor.h"
#include "editorview.h"
#include "modes.h"

#include "engine/core/rsteplock.h"
#include "engine/manager/rmanager.h"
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

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int TRACK_NAME_MAX = 80;

QProgressDialog *progress = nullptr;
bool changed = false;

void SetEngineTrack(RTrackVRML *track) {
  if (!RMGR) return;
  RStepLock lock;
  RMGR->track = track;
}

// A name the user typed stays a folder under data/tracks: no separators and
// no way up.
bool IsTrackFolderName(const std::string &name) {
  return !name.empty() && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos && name.find("..") == std::string::npos;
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
    // The engine must not keep the object it is about to lose.
    if (RMGR && RMGR->track == editor.track) SetEngineTrack(nullptr);
    delete editor.track;
    editor.track = nullptr;
  }
  DGlobal *g = kzmGetDGlobal();
  if (g->texturePool) g->texturePool->Clear();
  if (RMGR && RMGR->world) RMGR->world->Clear();
}

void NewTrack() {
  DeleteTrack();
  editor.track = new RTrackVRML();
  TrackCamsClearSelection();
  ModelPropsClearSelection();
  AudioClearSelection();
  TrafficClearSelection();
  AnimEditorClearSelection();
  SetEngineTrack(editor.track);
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
  progress = new QProgressDialog(app->GetShell(), &r, "Loading", "Loading track shaders & models.",
                                 QProgressDialog::NO_CANCEL);
  progress->Create();
  progress->GetBar()->SetAlignment(QProgress::LEFT);
  NewTrack();
  editor.track->loadProgress = &LoadProgress;
  const bool loaded = RMGR && RMGR->LoadCurrentTrack(&LoadProgress);
  if (!loaded) {
    // The engine deleted the object it could not load.
    editor.track = nullptr;
    SetEngineTrack(nullptr);
    QMessageBox("Error", "Can't load track!", 1);
  }
  if (editor.track) editor.track->loadProgress = nullptr;
  delete progress;
  progress = nullptr;
  changed = false;
  if (editor.track) {
    for (int i = 0; i < editor.track->GetNodeCount(); i++) {
      DGeode *model = editor.track->GetNodeModel(i);
      // A model read only in part, or without any geometry, is bad.
      if (model && (model->IsIncomplete() || model->GetGeobCount() == 0))
        qwarn("Track node %d (%s) is bad!", i, model->GetName());
    }
    AnimEditorTrackLoaded();
    editor.trackReady = true;
  }
  editor.view->StopMotion();
}

bool LoadProgress(int current, int total, const char *text) {
  if (!progress) return true;
  progress->GetBar()->SetText(text);
  progress->SetProgress(current, total);
  PaintFrame();
  glFlush();
  return progress->Poll();
}

void SaveTrack() {
  if (!editor.trackReady || !editor.track) return;
  QRect r{100, 100, 400, 100};
  QProgressDialog *saving =
      new QProgressDialog(app->GetShell(), &r, "Saving", "Saving track definition.", 0);
  saving->Create();
  bool saved;
  {
    // The step reads the tables being written out.
    RStepLock lock;
    saved = editor.track->Save();
  }
  delete saving;
  if (saved)
    QMessageBox("Notice", "Track saved.", 1);
  else
    QMessageBox("Error", "Can't save track!", 1);
  changed = false;
}

void MarkTrackChanged() { changed = true; }

bool IsTrackChanged() { return changed; }
