// The road-spline mode's panel beside the operation buttons: the "Snap to
// vertex" check box over a tab control: "Free spline" (a straight or arc
// continuation of the last cross-section, previewed, then applied),
// "Grip" (a grip ramp over the selected lines) and, when the settings
// define decorators, "Decorators". Made at start-up, shown only in mode 4.
#include "splinepanel.h"

#include "modes.h"
#include "splinemode.h"

#include "editorstate.h"
#include "editormodes.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackvrml.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qcombo.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qspinner.h"
#include "vendax/app/qtabcontrol.h"
#include "vendax/core/qinfo.h"

#include <filesystem>
#include <string>

namespace {

enum { TAB_FREE, TAB_GRIP, TAB_DECORATORS };
constexpr int CLOSE_LOOP_MIN_LINES = 6;
constexpr const char *SCRATCH_FOLDER = "t", *SCRATCH_FILE = "t/t.ini";

struct SpinnerSetup {
  const char *caption;
  double value, min, max, step, bigStep;
};
const SpinnerSetup LENGTH = {"Length", 20, 0.001, 500, 0.001, 0.1};
const SpinnerSetup ITERATIONS = {"Iterations", 8, 1, 50, 1, 1};
const SpinnerSetup WIDTH = {"Width", 7, 0.5, 40, 0.001, 0.1};
const SpinnerSetup RADIUS = {"Radius", 0, -100000, 100000, 0.001, 0.1};
const SpinnerSetup GRIP_FROM = {"Grip from", 1.0, 0, 5.001, 0.001, 0.01};
const SpinnerSetup GRIP_TO = {"Grip to", 1.0, 0, 5.001, 0.001, 0.01};

SplinePanel panel;

template <class W> W *Own(W *w) {
  panel.owned.push_back(w);
  return w;
}

// A label and its spinner on one row; y moves down past them.
QSpinner *LabelledSpinner(const QRect &area, int *y, const SpinnerSetup &setup, int tab) {
  QRect r{area.x + 5, *y, 90, 20};
  panel.tabs->AddToTab(tab, Own(new QLabel(app->GetShell(), &r, setup.caption)));
  r = QRect{area.x + 100, *y, 120, 20};
  QSpinner *s = Own(new QSpinner(app->GetShell(), &r));
  s->SetFlags(QSpinner::SEPARATE_BIG_STEP);
  s->SetMin(setup.min);
  s->SetMax(0, setup.max);
  s->SetStep(0, setup.step);
  s->SetBigStep(0, setup.bigStep);
  s->SetValue(0, setup.value);
  panel.tabs->AddToTab(tab, s);
  *y += 25;
  return s;
}

template <class W> W *OnTab(int tab, W *w) {
  panel.tabs->AddToTab(tab, Own(w));
  return w;
}

void BuildFreeTab(const QRect &area, int y) {
  QRect r{area.x + 5, y, 120, 20};
  panel.hidePreview = OnTab(TAB_FREE, new QCheck(app->GetShell(), &r, "Hide preview"));
  r.x += 130;
  panel.regenerate = OnTab(TAB_FREE, new QButton(app->GetShell(), &r, "Regenerate"));
  y += 25;
  panel.length = LabelledSpinner(area, &y, LENGTH, TAB_FREE);
  panel.iterations = LabelledSpinner(area, &y, ITERATIONS, TAB_FREE);
  panel.width = LabelledSpinner(area, &y, WIDTH, TAB_FREE);
  panel.radius = LabelledSpinner(area, &y, RADIUS, TAB_FREE);
  r = QRect{area.x + 5, y, 100, 25};
  panel.apply = OnTab(TAB_FREE, new QButton(app->GetShell(), &r, "Apply"));
  r.x += 110;
  panel.closeLoop = OnTab(TAB_FREE, new QButton(app->GetShell(), &r, "Close Loop"));
}

void BuildGripTab(const QRect &area, int y) {
  QRect r{area.x + 5, y, 200, 20};
  panel.showGrip = OnTab(TAB_GRIP, new QCheck(app->GetShell(), &r, "Show grip level visually"));
  y += 25;
  panel.gripFrom = LabelledSpinner(area, &y, GRIP_FROM, TAB_GRIP);
  panel.gripTo = LabelledSpinner(area, &y, GRIP_TO, TAB_GRIP);
  r = QRect{area.x + 5, y, 100, 25};
  panel.applyGrip = OnTab(TAB_GRIP, new QButton(app->GetShell(), &r, "Apply Grip"));
  y += 30;
  r = QRect{area.x + 5, y, area.width - 10, area.y + area.height - y};
  panel.gripInfo = OnTab(TAB_GRIP, new QLabel(app->GetShell(), &r, ""));
}

void BuildDecoratorTab(const QRect &area, int y) {
  if (panel.decorators.empty()) return;
  panel.tabs->AddTab("Decorators", TAB_DECORATORS);
  QRect r{area.x + 5, y, 200, 20};
  panel.decoratorList =
      OnTab(TAB_DECORATORS, new QCombo(app->GetShell(), &r, 256, QCombo::FIT_LIST));
  for (const SplineDecorator &d : panel.decorators)
    panel.decoratorList->AddString(DecoratorCaption(d).GetCString());
  r = QRect{area.x, y + 25, area.width, area.y + area.height - y - 25};
  SplineDecoratorGui::current = 0;
  for (size_t i = 0; i < panel.decorators.size(); i++) {
    auto *page = new SplineDecoratorGui(int(i), app->GetShell(), &r, &panel.decorators[i]);
    page->Build();
    panel.pages.push_back(page);
    panel.tabs->AddToTab(TAB_DECORATORS, page);
  }
}

// The grip ramp over the selection: the first selected line gets "from",
// the last "to", linear in the order of selection.
void ApplyGrip() {
  RSplineRep *rep = editor.track ? editor.track->GetSplineRep() : nullptr;
  if (!rep) return;
  const std::vector<int> &selection = SplineSelection();
  const int n = int(selection.size());
  const float from = float(panel.gripFrom->GetValue(0)), to = float(panel.gripTo->GetValue(0));
  for (int b = n - 1; b >= 0; b--) {
    const int line = selection[size_t(b)];
    if (line < 0 || line >= rep->GetLineCount()) continue;
    const float t = n > 1 ? float(b) / float(n - 1) : 0;
    rep->GetLine(line)->long_grip = (1 - t) * from + t * to;
  }
}

void CloseLoop() {
  RSplineRep *rep = editor.track ? editor.track->GetSplineRep() : nullptr;
  if (!rep || rep->GetLineCount() < CLOSE_LOOP_MIN_LINES) return;
  const RSplineLine first = *rep->GetLine(0);
  rep->AddLine(first);
  rep->BuildTriangles();
}

} // namespace

SplinePanel &GetSplinePanel() { return panel; }

void CreateSplinePanel(const QRect &rect) {
  QWindow *shell = app->GetShell();
  panel.decorators = LoadSplineDecorators(editor.settings);
  const QRect box{rect.x, rect.y, rect.width, 20};
  panel.snap = new QCheck(shell, &box, "Snap to vertex");
  panel.snap->SetState(1);
  const QRect area{rect.x, rect.y + 25, rect.width, rect.height - 25};
  panel.tabs = new QTabControl(shell, &area);
  panel.tabs->SetSize(80, 20);
  panel.tabs->AddTab("Free spline", TAB_FREE);
  panel.tabs->AddTab("Grip", TAB_GRIP);
  const int top = area.y + 30;
  BuildFreeTab(area, top);
  BuildGripTab(area, top);
  BuildDecoratorTab(area, top);
  panel.tabs->SelectTab(TAB_FREE);
  panel.preview = std::make_unique<RSplineRep>();
  RegenerateFreeSpline();
  HideSplinePanel();
}

void ShowSplinePanel() {
  if (panel.tabs) panel.tabs->Show();
  if (panel.snap) panel.snap->Show();
}

void HideSplinePanel() {
  if (panel.tabs) panel.tabs->Hide();
  if (panel.snap) panel.snap->Hide();
}

bool IsSplinePanelVisible() { return panel.tabs && panel.tabs->IsVisible(); }

bool IsSnapToVertexOn() {
  return editor.mode == MODE_ROAD_SPLINES && panel.snap && panel.snap->GetState();
}

bool IsGripSelectOn() { return editor.mode == MODE_ROAD_SPLINES && IsSplineGripShown(); }
bool IsSplineGripShown() { return panel.showGrip && panel.showGrip->GetState(); }
bool IsSplinePreviewHidden() { return panel.hidePreview && panel.hidePreview->GetState(); }
const RSplineRep *SplinePreview() { return panel.preview.get(); }

void SetSplineGripInfo(const char *text) {
  if (panel.gripInfo &&
      std::string(panel.gripInfo->GetText() ? panel.gripInfo->GetText() : "") != text)
    panel.gripInfo->SetText(text);
}

QCheck *SplinePanelSnapBox() { return panel.snap; }

bool SplinePanelClick(QWindow *widget) {
  if (!widget || !panel.tabs) return false;
  if (widget == panel.snap) {
    editor.snapToVertex = panel.snap->GetState() != 0;
  } else if (widget == panel.apply) {
    ApplySplinePreview();
  } else if (panel.decoratorList && widget == panel.decoratorList) {
    SplineDecoratorGui::current = panel.decoratorList->GetSelectedItem();
    for (SplineDecoratorGui *page : panel.pages) page->Show();
  } else if (widget == panel.regenerate || widget == panel.length || widget == panel.width ||
             widget == panel.radius || widget == panel.iterations) {
    RegenerateFreeSpline();
  } else if (widget == panel.closeLoop) {
    CloseLoop();
  } else if (widget == panel.applyGrip) {
    ApplyGrip();
  } else {
    return false;
  }
  return true;
}

void RegenerateFreeSpline() {
  RSplineRep *preview = panel.preview.get();
  if (!preview) return;
  preview->Free();
  RSplineRep *rep = editor.track ? editor.track->GetSplineRep() : nullptr;
  if (!rep || rep->GetLineCount() == 0) return;
  const int count = int(panel.iterations->GetValue(0) + 0.5);
  BuildFreeSpline(*rep->GetLine(rep->GetLineCount() - 1), float(panel.length->GetValue(0)), count,
                  float(panel.width->GetValue(0)), float(panel.radius->GetValue(0)), preview);
}

void ApplySplinePreview() {
  RSplineRep *preview = panel.preview.get();
  RTrackVRML *track = editor.track;
  if (!preview || !track || preview->GetLineCount() < 2) return;
  RSplineRep *rep = track->GetSplineRep();
  for (int k = 1; k < preview->GetLineCount(); k++) rep->AddLine(*preview->GetLine(k));
  {
    // Its file can only be written into a folder that exists.
    std::error_code ignored;
    std::filesystem::create_directories(SCRATCH_FOLDER, ignored);
    QInfo scratch(SCRATCH_FILE, QInfo::NO_WARN_MISSING);
    PlaceSplineDecorations(track, *preview, panel.decorators, &scratch);
  }
  rep->BuildTriangles();
  RegenerateFreeSpline();
}

void DestroySplinePanel() {
  SaveSplineDecorators(editor.settings, panel.decorators);
  for (SplineDecoratorGui *page : panel.pages) delete page;
  panel.pages.clear();
  for (QWindow *w : panel.owned) delete w;
  panel.owned.clear();
  delete panel.tabs;
  delete panel.snap;
  panel.decorators.clear();
  panel.preview.reset();
  panel = SplinePanel();
}
