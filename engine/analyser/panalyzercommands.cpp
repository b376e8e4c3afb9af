// The analyser's commands: runs opened, live runs added, the runs cleared,
// the visible range, axis and view type, playback and cursor, help, the
// default signals, laps toggled, the minimap made, and the four exports.
#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pghostexport.h"
#include "engine/analyser/pgraphview.h"
#include "engine/track/rminimap.h"
#include "engine/track/rsplinerep.h"
#include "vaska/telemetry/psignals.h"
#include "vaska/telemetry/psignaltypedef.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfiledialog.h"
#include "vendax/app/qstringdialog.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/core/eval.h"
#include "vendax/core/log.h"
#include "vendax/core/osprocess.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <cstdio>
#include <sstream>
#include <string>

// Runs enter through a file path or a UDP port and pass through the same steps: the run goes into
// the run list, is marked selected, gives its laps to the lap list, and a new layout follows. The
// commands share the view's axis, which decides what a range means, whether playback may start and
// how far the default zoom reaches. An axis change therefore sets the axis first and zooms last.
// The exports take the first selected file run, ask for a path and hand both to a writer. Clearing
// drops runs, laps, bands and minimap together, so that none refers to another that is gone.
PRun *PAnalyzer::AddRun(const char *path) {
  qmsg("PAnalyzer:AddRun(%s)\n", path);
  PRun *run = runs_.AddRun(path);
  if (!run) return nullptr;
  run->flags |= PRun::SELECTED;
  laps_.AddLapsOfRun(run, this);
  Layout();
  return run;
}

void PAnalyzer::GuiOpenRun() {
  if (!info_) {
    qwarn("PAnalyzer:GuiOpenRun() - need info attached for settings");
    return;
  }
  info_->GetString("external.runs_dir", runsFolder_, "");
  char path[QFileDialog::PATH_MAX_CHARS];
  if (!QFileDlg("Open run...", info_, "open_run", runsFolder_.GetCString(), path, sizeof path))
    return;
  if (AddRun(path)) {
    AddDefaultSignals();
    QEvent e;
    e.type = QEVENT_ACTIVATE;
    QEventPush(&e);
    if (app) app->ClearModifiers();
  } else {
    QMessageBox("Error", "Failed to open run.", 1);
  }
}

// Asks again until the user cancels or names a port no live run uses yet. The text buffer is
// declared inside the loop, so each new question starts from 7000 again.
void PAnalyzer::AskLiveRun() {
  for (;;) {
    char text[64] = "7000";
    if (QStringDlg("Add live run", "Enter UDP port number to listen to:", text, sizeof text) !=
        QStringDialog::RESULT_OK)
      return;
    const int port = Eval(text);
    if (runs_.FindLiveRun(port)) {
      QMessageBox("Error", "UDP port already being listened to.", 1);
      continue;
    }
    AddLiveRun(port);
    return;
  }
}

// Without settings, or without the key, the range becomes 0 to 0.
void PAnalyzer::SetRangeToDefaultTime() {
  view_->SetRange(0, float(info_ ? info_->GetInt("view.default_time_range", 0) : 0));
}

void PAnalyzer::AddLiveRun(int port) {
  // Read before the new laps are added, because afterwards the count no longer tells whether this
  // run is the first.
  const bool firstLaps = laps_.GetCount() == 0;
  PRun *run = runs_.AddLiveRun("Live run", port);
  if (!run) {
    QMessageBox("Error", "Can't add run (only a few allowed)", 1);
    return;
  }
  // The selection matters beyond the list: SwitchAxis skips runs that are not selected.
  run->flags |= PRun::SELECTED;
  laps_.AddLapsOfRun(run, this);
  // Only the first laps set up the view. A live run added later leaves the signals, view type and
  // range the user already has.
  if (firstLaps) {
    if (PLap *lap = laps_.Get(laps_.FindFirstOfRun(run))) lap->Show();
    AddDefaultSignals();
    if (viewType_ != VIEW_BY_LAP) SetViewType(VIEW_BY_LAP);
    // Has to follow SetViewType, which zooms to the shown laps' span and would replace this range.
    SetRangeToDefaultTime();
  }
  Layout();
  view_->Layout();
}

void PAnalyzer::AskClearAllRuns() {
  // A result of zero is the confirmation; any other answer keeps the runs.
  if (!QMessageBox("New", "Really clear all runs?", 0)) ClearAllRuns();
}

// Also the first step of loading another heat, so it must leave nothing behind that belongs to the
// old runs.
void PAnalyzer::ClearAllRuns() {
  runs_.Clear();
  // The heat buttons' run pointers are dropped with the list, otherwise a later click would look
  // for laps of a run that is gone.
  for (PRun *&run : driverRuns_) run = nullptr;
  for (PRun *&run : bestEverRuns_) run = nullptr;
  laps_.Clear();
  view_->RemoveAllBands();
  // The minimap points to the spline, so it is deleted first. Setting it to null also lets
  // CreateMiniMap build one for the next track, since that returns early while a minimap exists.
  delete miniMap_;
  miniMap_ = nullptr;
  delete spline_;
  spline_ = nullptr;
}

void PAnalyzer::AskVisibleRange() {
  const bool distance = view_->axis == AXIS_DISTANCE;
  for (;;) {
    char text[64];
    // The dialog opens with the current end of the view as a whole number: 92.4 is offered as 92.
    snprintf(text, sizeof text, "%.f", double(view_->to));
    if (QStringDlg(
            distance ? "Set visible distance range" : "Set visible time range",
            distance ? "Enter distance in meters in view:" : "Enter time in seconds in view:", text,
            sizeof text) != QStringDialog::RESULT_OK)
      return;
    const int v = Eval(text);
    // Zero and negative values would leave no visible span, so the question is repeated.
    if (v < 1) {
      QMessageBox("Error", "Invalid value.", 1);
      continue;
    }
    // Only the live laps take their ends from the default ranges; a run
    // file's laps keep the ranges found in their lap signal.
    for (int i = 0; i < laps_.GetCount(); i++) {
      PLap *lap = laps_.Get(i);
      if (!lap->run || !lap->run->IsLive()) continue;
      // The lap keeps its start and only its end moves: with a start at 1200 m and an entry of
      // 500, the lap ends at 1700 m while the view itself runs from 0 to 500.
      if (distance)
        lap->distanceTo = lap->distanceFrom + float(v);
      else
        lap->timeTo = lap->timeFrom + float(v);
    }
    Layout();
    view_->SetRange(0, float(v));
    view_->Layout();
    if (info_) {
      // Each axis has its own key. ZoomToDefault reads them back when the shown laps have no
      // usable span, and AddLiveRun uses the time one.
      info_->SetInt(distance ? "view.default_distance_range" : "view.default_time_range", v);
      info_->Write();
    }
    return;
  }
}

void PAnalyzer::SwitchAxis(int axis) {
  if (axis == AXIS_TOGGLE) axis = view_->axis == AXIS_TIME ? AXIS_DISTANCE : AXIS_TIME;
  // Stays false when no selected run has signals. The view then keeps its axis, though playback
  // still stops and the zoom is still reset.
  bool any = false;
  // Every selected run goes to the view's axis, so laps of several runs
  // are compared on the same axis.
  for (int i = 0; i < runs_.GetCount(); i++) {
    PRun *run = runs_.Get(i);
    if (!run->IsSelected() || !run->signals) continue;
    any = true;
    // The distance axis needs its data generated from the signals first; going back to time only
    // selects the other axis.
    if (axis == AXIS_DISTANCE)
      run->signals->GenerateDistanceData();
    else
      run->signals->SetXAxis(AXIS_TIME);
  }
  if (any) view_->axis = axis;
  // Playback works on the time axis only, so it can't go on across a switch. Captions and zoom
  // come after the axis is set because both read it.
  StopAnimation();
  UpdateAxisCaptions();
  ZoomToDefault();
}

void PAnalyzer::UpdateAxisCaptions() {
  QButton *sw = menu_[BUTTON_SWITCH], *range = menu_[BUTTON_RANGE];
  if (!sw || !range) return;
  if (view_->axis == AXIS_DISTANCE) {
    sw->SetText("Switch to time-based view (T)");
    range->SetText("Set visible distance range");
  } else {
    sw->SetText("Switch to distance-based view (D)");
    range->SetText("Set visible time range");
  }
}

// Picks the end of a range that starts at 0. The longest shown lap counts first, and a span below
// 1 falls back to the setting.
void PAnalyzer::ZoomToDefault() {
  float a;
  if (view_->axis == AXIS_DISTANCE) {
    a = laps_.GetMaxShownDistanceSpan();
    if (a < 1) a = info_ ? info_->GetFloat("view.default_distance_range", 0) : 0;
    // A known track length overrides both earlier choices: with a lap span of 4100 m on a 4300 m
    // track the view runs from 0 to 4300.
    if (GetTrackLength() > 1) a = GetTrackLength();
  } else {
    a = laps_.GetMaxShownTimeSpan();
    if (a < 1) a = info_ ? info_->GetFloat("view.default_time_range", 0) : 0;
  }
  view_->SetRange(0, a);
}

void PAnalyzer::SetViewType(int type) {
  // Choosing the current type again must not throw away the user's zoom.
  if (type == viewType_) return;
  viewType_ = type;
  if (type == VIEW_BY_LAP)
    ZoomToDefault();
  else
    view_->ZoomOutFull();
}

// Plays from the left edge of the view, whereas ResumeAnimation goes on from the cursor.
void PAnalyzer::StartAnimation() {
  if (view_->axis == AXIS_DISTANCE) {
    QMessageBox("Error", "Can't animate in distance mode", 1);
    return;
  }
  animationTimer_->Restart();
  // The view counts seconds and the timer milliseconds: a view starting at 12.5 puts the timer at
  // 12500.
  animationTimer_->AdjustMilliSeconds(int(view_->from * 1000));
}

void PAnalyzer::ResumeAnimation() {
  if (view_->axis == AXIS_DISTANCE) {
    QMessageBox("Error", "Can't animate in distance mode", 1);
    return;
  }
  animationTimer_->Restart();
  animationTimer_->AdjustMilliSeconds(int(view_->position * 1000));
}

void PAnalyzer::StopAnimation() { animationTimer_->Stop(); }

// Sets mark and position together and stops playback, so the cursor stays where it was put. The
// value is in the units of the current axis.
void PAnalyzer::SetCursor(float x) {
  view_->mark = view_->position = x;
  StopAnimation();
}

void PAnalyzer::MoveCursor(float d) { SetCursor(view_->mark + d); }

void PAnalyzer::ShowHelp() { QOpen(IsHeatMode() ? "manual_kvz_basic.pdf" : "manual_kvz.pdf"); }

void PAnalyzer::AddDefaultSignals() {
  // All boxes are cleared first, so that only the default signals end up ticked.
  for (QCheck *box : signalBoxes_)
    if (box) box->SetState(0);
  const PSignalTypeDefs *defs = PGetAnalyzerSignalTypeDefs();
  qstring list = "throttle";
  if (info_) info_->GetString("view.default_signals", list, "throttle");
  std::istringstream words(list.GetCString());
  std::string word;
  // The setting is a list of names separated by white space. A name the definitions don't know is
  // skipped, and the index of a known one also selects its check box.
  while (words >> word) {
    const int i = defs ? defs->FindIndex(word.c_str()) : -1;
    if (i < 0) continue;
    if (signalBoxes_[i]) signalBoxes_[i]->SetState(1);
    view_->AddSignalGroup(word.c_str());
  }
}

// Each lap is flipped on its own: with lap 1 shown and lap 2 hidden, lap 1 ends hidden and lap 2
// shown.
void PAnalyzer::ToggleLapsOfRun(const PRun *run) {
  for (int i = 0; i < laps_.GetCount(); i++) {
    PLap *lap = laps_.Get(i);
    if (lap->run != run) continue;
    if (lap->IsShown())
      lap->Hide();
    else
      lap->Show();
  }
}

void PAnalyzer::CreateMiniMap(const char *track) {
  // The first track wins: later calls change nothing until ClearAllRuns removes the minimap.
  if (miniMap_) return;
  // The name comes from a run file or a packet: it names one folder only.
  if (!PIsPlainName(track)) {
    qwarn("PAnalyzer:CreateMiniMap(); '%s' is no track folder name", track ? track : "");
    return;
  }
  qdbg("PAnalyzer:CreateMiniMap(%s)\n", track);
  qstring root;
  if (info_) info_->GetString("external.velkor", root, "");
  if (root.IsEmpty()) root = "../velkor";
  const std::string path = std::string(root.GetCString()) + "/data/tracks/" + track + "/spline.ini";
  miniMap_ = new RMiniMap();
  spline_ = new RSplineRep();
  {
    QInfo info(path.c_str(), QInfo::NO_WARN_MISSING);
    spline_->Load(&info);
  }
  // The minimap only borrows the spline, which the analyser deletes itself. It must be set before
  // Render.
  miniMap_->splines = spline_;
  miniMap_->flags &= ~RMiniMap::OUTLINE;
  // A missing spline file gives no warning and leaves too few lines to draw, so the minimap then
  // exists without being rendered.
  if (spline_->GetLineCount() > 1) miniMap_->Render();
}

void PAnalyzer::ShowError(const char *text) { QMessageBox("Error", text, 1); }

// Reports to the log and to the user, and its result guards the export calls, whose file dialog is
// given the settings.
bool PAnalyzer::NeedsInfo(const char *what) {
  if (info_) return true;
  char text[128];
  snprintf(text, sizeof text, "PAnalyzer:%s() - need info attached for settings", what);
  qwarn("%s", text);
  ShowError(text);
  return false;
}

namespace {

using ExportCall = bool (PSignals::*)(const char *) const;

// The common course of the text exports; the member pointer chooses the writer. False can mean no
// run, a cancelled dialog or a failed write, and only the first shows a message here.
bool TextExport(PAnalyzer *a, const char *what, const char *title, const char *name,
                const char *message, ExportCall call, bool open) {
  PRun *run = a->GetRuns().GetFirstSelectedFileRun();
  if (!run || !run->signals) {
    a->ShowError((std::string("No run for ") + what + "()").c_str());
    return false;
  }
  char path[QFileDialog::PATH_MAX_CHARS];
  if (!QFileDlg(title, a->GetInfo(), name, nullptr, path, sizeof path)) return false;
  qmsg("%s", message);
  const bool ok = (run->signals->*call)(path);
  if (ok && open) QOpen(path);
  return ok;
}

} // namespace

bool PAnalyzer::ExportDARAB() {
  return NeedsInfo("ExportDARAB") &&
         TextExport(this, "ExportDARAB", "Export to WinDARAB...", "export_darab", "Export DARAB\n",
                    &PSignals::ExportDARAB, false);
}

bool PAnalyzer::ExportASCII() {
  return NeedsInfo("ExportASCII") &&
         TextExport(this, "ExportASCII", "Export to ASCII...", "export_ascii", "Export ASCII\n",
                    &PSignals::ExportASCII, false);
}

bool PAnalyzer::ExportHtml() {
  return NeedsInfo("ExportHtml") &&
         TextExport(this, "ExportHtml", "Export to HTML...", "export_html", "Export HTML\n",
                    &PSignals::ExportHtml, true);
}

// True only once the ghost is written. Cancelling the dialog returns false silently, while a
// failed export shows the text the exporter put in the error string.
bool PAnalyzer::ExportGhost() {
  if (!info_) return false;
  PRun *run = runs_.GetFirstSelectedFileRun();
  if (!run || !run->signals) {
    ShowError("Select a run first.");
    return false;
  }
  const PLap *lap = nullptr;
  for (int i = 0; i < laps_.GetCount(); i++)
    if (laps_.Get(i)->IsShown()) lap = laps_.Get(i);
  if (!lap) {
    ShowError("Select a lap first.");
    return false;
  }
  qmsg("Export Ghost\n");
  char path[QFileDialog::PATH_MAX_CHARS];
  if (!QFileDlg("Export lap to ghost...", info_, "export_ghost", nullptr, path, sizeof path))
    return false;
  qstring error;
  if (!PExportGhost(*run->signals, path, lap->timeFrom, lap->timeTo, error)) {
    ShowError(error.GetCString());
    return false;
  }
  return true;
}
