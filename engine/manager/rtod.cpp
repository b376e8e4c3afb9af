/*
 * Loads the time-of-day curves, bakes them into lookup tables and connects the curve editor to the
 * sun. Readers such as RSun go through GetValue, which sees only the tables, so a changed curve
 * has no effect until BuildLuts has run. Once a frame EditorUpdate does that after an edit and
 * then sets the sun's time again, which carries the new values into the scene. The value dialog
 * runs frames of its own while it is open, so the editor and its curves can disappear during that
 * call.
 */
#include "engine/manager/rtod.h"

#include "engine/controls/dashboards/pmoltix.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkapp.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rsun.h"
#include "engine/manager/vksplash.h"
#include "vaska/toolkit/plut.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qstringdialog.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int KEY_N = 'N';
constexpr int DAY_SECONDS = 86400;

// The value dialog runs the application's steps itself: the frame goes on
// through the idle procedure it replaces, with the dialog painted over it.
QApp::Proc previousIdle = nullptr;
// Kept true for as long as the dialog runs, so that EditorHandleKey refuses the events typed into
// it.
bool asking = false;

void AskingIdle() {
  if (previousIdle) previousIdle();
  vkPaintWindows();
  vkSwapBuffers();
}

PMoltix *Editor() { return RMGR ? RMGR->curveSet : nullptr; }

void CloseEditor() {
  if (!RMGR || !RMGR->curveSet) return;
  RCTX->ConsolePrint("Exiting TOD editor\n");
  delete RMGR->curveSet;
  RMGR->curveSet = nullptr;
}

// N: the selected point's y typed in.
void AskValue(PMoltix *editor) {
  QCurve *curve = editor->GetCurve();
  const int index = editor->GetSelectedPoint();
  QCurvePoint *p = curve ? curve->GetPoint(index) : nullptr;
  if (!p || !app) return;
  char text[256];
  snprintf(text, sizeof text, "%f", double(p->y));
  // The idle procedure has to be saved before the replacement goes in, because AskingIdle calls
  // the saved one to keep the frames going.
  previousIdle = app->GetIdleProc();
  app->SetIdleProc(&AskingIdle);
  asking = true;
  const int result = QStringDlg("Numerical input", "Enter Y value", text, int(sizeof text));
  asking = false;
  app->SetIdleProc(previousIdle);
  previousIdle = nullptr;
  // The frames under the dialog may have taken the editor or its curve away.
  if (result != QStringDialog::RESULT_OK || Editor() != editor || editor->GetCurve() != curve)
    return;
  // The point is looked up again by its index: frames ran in the meantime, and the pointer from
  // before the dialog may no longer be valid.
  if (!(p = curve->GetPoint(index))) return;
  p->y = float(atof(text));
  editor->SetChanged();
}

} // namespace

const char *const RTOD::NAMES[COUNT] = {
    "exposure",      "exposure_factor",   "rayleigh",      "mie",           "sun_diffuse_r",
    "sun_diffuse_g", "sun_diffuse_b",     "sun_ambient_r", "sun_ambient_g", "sun_ambient_b",
    "sun_intensity", "extinction_factor", "night"};

RTOD::~RTOD() {
  for (int i = 0; i < COUNT; i++) {
    delete curves_[i];
    delete luts_[i];
  }
}

void RTOD::LoadBatch(const char *folder, const char *fallback) {
  qmsg("RTOD:LoadBatch(%s)\n", folder);
  // The editor points at the curves about to go.
  if (this == (RMGR ? RMGR->timeOfDay : nullptr)) CloseEditor();
  for (int i = 0; i < COUNT; i++) {
    delete curves_[i];
    delete luts_[i];
    // Cleared before loading, so that no deleted pointer stays in the arrays while the files are
    // read.
    curves_[i] = nullptr;
    luts_[i] = nullptr;
    LoadCurve(folder, fallback, NAMES[i], &curves_[i], &luts_[i]);
  }
  qmsg("RTOD:LoadBatch(); generating luts\n");
  BuildLuts();
}

// Overwrites both pointers without freeing what they held; LoadBatch deletes the old objects
// first. The fallback is chosen per curve, so a folder holding only night.crv takes the other
// curves from the fallback. The new table stays unfilled until BuildLuts.
void RTOD::LoadCurve(const char *folder, const char *fallback, const char *name, QCurve **curve,
                     PLut **lut) {
  std::string path = std::string(folder) + "/" + name + ".crv";
  if (!QFileExists(path.c_str()) && fallback) path = std::string(fallback) + "/" + name + ".crv";
  bool found = QFileExists(path.c_str());
  if (!found) qwarn("RTOD:LoadCurve: can't find '%s'", path.c_str());
  // A missing curve reads as an empty tree: the warning above says it all.
  QInfo info(path.c_str(), found ? 0 : QInfo::NO_WARN_MISSING);
  *curve = new QCurve;
  (*curve)->Load(&info, "curve");
  *lut = new PLut(LUT_SIZE);
}

void RTOD::BuildLuts() {
  for (int i = 0; i < COUNT; i++)
    if (curves_[i] && luts_[i]) luts_[i]->CreateFromCurve(curves_[i]);
}

float RTOD::GetValue(int index, float hours) const {
  return luts_[index] ? luts_[index]->GetValue(hours) : 0;
}

void RTOD::AddTime(int seconds) {
  RSun *sun = RMGR ? RMGR->sun : nullptr;
  // Adding a whole day before the remainder keeps steps back across midnight positive: 30 s less
  // 60 gives 86370, which is 23:59:30. This holds for steps back of up to one day.
  if (sun) sun->SetTimeOfDay((sun->GetTimeOfDay() + seconds + 86400) % 86400, true);
}

void RTOD::EditorUpdate() {
  PMoltix *editor = Editor();
  if (!editor) return;
  RSun *sun = RMGR->sun;
  if (sun) editor->SetTimeCursor(float(sun->GetTimeOfDay()) / 3600.0f);
  if (!editor->IsChanged()) return;
  // Must come before SetTimeOfDay below, which reads the tables.
  BuildLuts();
  if (sun) {
    int32_t t = sun->GetTimeOfDay();
    // The sun follows a dragged point, so its effect shows as it moves.
    QCurve *curve = editor->GetCurve();
    // A curve's x is in hours: 14.5 becomes 52200 s. The clamp keeps a point at 24 on the last
    // second of the day, 86399. With no dragged point the sun keeps its time, but is still set
    // again to pick up the new tables.
    if (const QCurvePoint *p = curve ? curve->GetPoint(editor->GetDraggedPoint()) : nullptr)
      t = int32_t(std::clamp(p->x * 3600.0f, 0.0f, float(DAY_SECONDS - 1)));
    sun->SetTimeOfDay(t, true);
  }
  editor->ClearChanged();
}

bool RTOD::EditorHandleKey(QEvent *e) {
  PMoltix *editor = Editor();
  // The dialog's own keys are not the editor's.
  if (!editor || !e || asking) return false;
  // The editor gets the event first, so the keys below only work when it has no use for them
  // itself.
  if (editor->HandleKey(e)) return true;
  if (e->type != QEVENT_KEY_PRESS) return false;
  switch (e->key) {
    case QK_ESCAPE:
      CloseEditor();
      return true;
    case KEY_N:
      AskValue(editor);
      return false;
    case QK_BRACKET_OPEN:
      AddTime(-60);
      return true;
    case QK_BRACKET_CLOSE:
      AddTime(60);
      return true;
    case QK_BRACKET_OPEN | QKEY_SHIFT:
      AddTime(-3600);
      return true;
    case QK_BRACKET_CLOSE | QKEY_SHIFT:
      AddTime(3600);
      return true;
    default:
      return false;
  }
}

bool RTOD::EditorKeyEvent(QEvent *e) {
  RTOD *tod = RMGR ? RMGR->timeOfDay : nullptr;
  return tod && tod->EditorHandleKey(e);
}

bool RTOD::EditorPointerEvent(QEvent *e) {
  // Keys came through the keyboard handler already.
  if (!e || e->type == QEVENT_KEY_PRESS || e->type == QEVENT_KEY_RELEASE) return false;
  return EditorKeyEvent(e);
}

bool RTOD::IsEditorAsking() { return asking; }
