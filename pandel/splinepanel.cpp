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

// One labelled spinner's caption and numbers.
struct SpinnerSetup {
  const char *caption;
  // The big step takes effect separately from the step, through the flag LabelledSpinner sets.
  double value, min, max, step, bigStep;
};

namespace {

// These ids tie a widget to its tab, so AddTab and AddToTab must be given the same one.
enum { TAB_FREE, TAB_GRIP, TAB_DECORATORS };
constexpr int CLOSE_LOOP_MIN_LINES = 6;
// The file lies inside the folder, so the two must be changed together.
constexpr const char *SCRATCH_FOLDER = "t", *SCRATCH_FILE = "t/t.ini";

const SpinnerSetup LENGTH = {"Length", 20, 0.001, 500, 0.001, 0.1};
// The minimum of 1 matters: the free spline divides its length by this count. The defaults, 20
// over 8, give steps of 2.5.
const SpinnerSetup ITERATIONS = {"Iterations", 8, 1, 50, 1, 1};
const SpinnerSetup WIDTH = {"Width", 7, 0.5, 40, 0.001, 0.1};
// Zero means a straight road, and the sign picks the side an arc bends to. Length 20 at radius 40
// turns 0.5 radians in all.
const SpinnerSetup RADIUS = {"Radius", 0, -100000, 100000, 0.001, 0.1};
const SpinnerSetup GRIP_FROM = {"Grip from", 1.0, 0, 5.001, 0.001, 0.01};
const SpinnerSetup GRIP_TO = {"Grip to", 1.0, 0, 5.001, 0.001, 0.01};

} // namespace

// Records the widget for deletion in DestroySplinePanel and hands it back, so creation can be
// wrapped in the call. A widget must pass through here once, or it would be deleted twice.
template <class W> W *SplinesMode::Own(W *w) {
  panel_.owned.push_back(w);
  return w;
}

// Owns the widget and puts it on a tab; the tab control must exist by then.
template <class W> W *SplinesMode::OnTab(int tab, W *w) {
  panel_.tabs->AddToTab(tab, Own(w));
  return w;
}

// A label and its spinner on one row; y moves down past them.
QSpinner *SplinesMode::LabelledSpinner(const QRect &area, int *y, const SpinnerSetup &setup,
                                       int tab) {
  QRect r{area.x + 5, *y, 90, 20};
  panel_.tabs->AddToTab(tab, Own(new QLabel(app->GetShell(), &r, setup.caption)));
  r = QRect{area.x + 100, *y, 120, 20};
  QSpinner *s = Own(new QSpinner(app->GetShell(), &r));
  s->SetFlags(QSpinner::SEPARATE_BIG_STEP);
  s->SetMin(setup.min);
  s->SetMax(0, setup.max);
  s->SetStep(0, setup.step);
  s->SetBigStep(0, setup.bigStep);
  s->SetValue(0, setup.value);
  // Added directly and not through OnTab, because the spinner was already recorded as owned when
  // it was made.
  panel_.tabs->AddToTab(tab, s);
  *y += 25;
  return s;
}

// Here y is a copy, so this tab's rows don't shift those of the other tabs, which start at the
// same height.
void SplinesMode::BuildFreeTab(const QRect &area, int y) {
  QRect r{area.x + 5, y, 120, 20};
  panel_.hidePreview = OnTab(TAB_FREE, new QCheck(app->GetShell(), &r, "Hide preview"));
  r.x += 130;
  panel_.regenerate = OnTab(TAB_FREE, new QButton(app->GetShell(), &r, "Regenerate"));
  y += 25;
  panel_.length = LabelledSpinner(area, &y, LENGTH, TAB_FREE);
  panel_.iterations = LabelledSpinner(area, &y, ITERATIONS, TAB_FREE);
  panel_.width = LabelledSpinner(area, &y, WIDTH, TAB_FREE);
  panel_.radius = LabelledSpinner(area, &y, RADIUS, TAB_FREE);
  r = QRect{area.x + 5, y, 100, 25};
  panel_.apply = OnTab(TAB_FREE, new QButton(app->GetShell(), &r, "Apply"));
  r.x += 110;
  panel_.closeLoop = OnTab(TAB_FREE, new QButton(app->GetShell(), &r, "Close Loop"));
}

void SplinesMode::BuildGripTab(const QRect &area, int y) {
  QRect r{area.x + 5, y, 200, 20};
  panel_.showGrip = OnTab(TAB_GRIP, new QCheck(app->GetShell(), &r, "Show grip level visually"));
  y += 25;
  panel_.gripFrom = LabelledSpinner(area, &y, GRIP_FROM, TAB_GRIP);
  panel_.gripTo = LabelledSpinner(area, &y, GRIP_TO, TAB_GRIP);
  r = QRect{area.x + 5, y, 100, 25};
  panel_.applyGrip = OnTab(TAB_GRIP, new QButton(app->GetShell(), &r, "Apply Grip"));
  y += 30;
  // The info label takes what is left of the area: it starts 135 below the area's top, so its
  // height is the area's less 135.
  r = QRect{area.x + 5, y, area.width - 10, area.y + area.height - y};
  panel_.gripInfo = OnTab(TAB_GRIP, new QLabel(app->GetShell(), &r, ""));
}

void SplinesMode::BuildDecoratorTab(const QRect &area, int y) {
  // Without decorators there is no tab and decoratorList stays null, which the click handler
  // allows for.
  if (panel_.decorators.empty()) return;
  panel_.tabs->AddTab("Decorators", TAB_DECORATORS);
  QRect r{area.x + 5, y, 200, 20};
  panel_.decoratorList =
      OnTab(TAB_DECORATORS, new QCombo(app->GetShell(), &r, 256, QCombo::FIT_LIST));
  // The captions go in vector order, so the selected item's number is also the decorator's index.
  for (const SplineDecorator &d : panel_.decorators)
    panel_.decoratorList->AddString(DecoratorCaption(d).GetCString());
  r = QRect{area.x, y + 25, area.width, area.y + area.height - y - 25};
  SplineDecoratorGui::current = 0;
  for (size_t i = 0; i < panel_.decorators.size(); i++) {
    // Each page points into the decorators vector, so that vector must not grow or shrink while
    // pages exist. Pages are kept in their own list, not among the owned widgets.
    auto *page = new SplineDecoratorGui(int(i), app->GetShell(), &r, &panel_.decorators[i]);
    page->Build();
    panel_.pages.push_back(page);
    panel_.tabs->AddToTab(TAB_DECORATORS, page);
  }
}

// The grip ramp over the selection: the first selected line gets "from",
// the last "to", linear in the order of selection.
void SplinesMode::ApplyGrip() {
  RSplineRep *rep = editor_.track ? editor_.track->GetSplineRep() : nullptr;
  if (!rep) return;
  const std::vector<int> &selection = SplineSelection();
  const int n = int(selection.size());
  const float from = float(panel_.gripFrom->GetValue(0)), to = float(panel_.gripTo->GetValue(0));
  // Going backwards means that a line selected twice ends with the grip of its earliest place in
  // the selection.
  for (int b = n - 1; b >= 0; b--) {
    const int line = selection[size_t(b)];
    // A stale entry is skipped but still counts in the ramp, so the other lines keep their values.
    if (line < 0 || line >= rep->GetLineCount()) continue;
    // From 1.0 to 2.0 over three lines gives 1.0, 1.5 and 2.0. A single line gets "from", which
    // also avoids dividing by zero.
    const float t = n > 1 ? float(b) / float(n - 1) : 0;
    rep->GetLine(line)->long_grip = (1 - t) * from + t * to;
  }
}

// Ends the road on a copy of its first cross-section, so the triangles built next run back to the
// start. Shorter roads are left alone.
void SplinesMode::CloseLoop() {
  RSplineRep *rep = editor_.track ? editor_.track->GetSplineRep() : nullptr;
  if (!rep || rep->GetLineCount() < CLOSE_LOOP_MIN_LINES) return;
  // A copy, so that AddLine isn't handed a reference into the list it is extending.
  const RSplineLine first = *rep->GetLine(0);
  rep->AddLine(first);
  rep->BuildTriangles();
}

SplinePanel &SplinesMode::GetSplinePanel() { return panel_; }

// The order counts: the decorators are loaded before the tab and pages that point at them, the tab
// control is made before its contents, and the preview exists before it is first generated. Hiding
// comes last, so the panel starts out of sight.
void SplinesMode::CreateSplinePanel(const QRect &rect) {
  QWindow *shell = app->GetShell();
  panel_.decorators = LoadSplineDecorators(editor_.settings);
  const QRect box{rect.x, rect.y, rect.width, 20};
  panel_.snap = new QCheck(shell, &box, "Snap to vertex");
  panel_.snap->SetState(1);
  const QRect area{rect.x, rect.y + 25, rect.width, rect.height - 25};
  panel_.tabs = new QTabControl(shell, &area);
  panel_.tabs->SetSize(80, 20);
  panel_.tabs->AddTab("Free spline", TAB_FREE);
  panel_.tabs->AddTab("Grip", TAB_GRIP);
  // All tabs begin 30 below the area's top, which leaves room for the row of tabs.
  const int top = area.y + 30;
  BuildFreeTab(area, top);
  BuildGripTab(area, top);
  BuildDecoratorTab(area, top);
  panel_.tabs->SelectTab(TAB_FREE);
  panel_.preview = std::make_unique<RSplineRep>();
  RegenerateFreeSpline();
  HideSplinePanel();
}

// The snap box stands outside the tab control and needs its own call. The null tests let this run
// before the panel is made.
void SplinesMode::ShowSplinePanel() {
  if (panel_.tabs) panel_.tabs->Show();
  if (panel_.snap) panel_.snap->Show();
}

void SplinesMode::HideSplinePanel() {
  if (panel_.tabs) panel_.tabs->Hide();
  if (panel_.snap) panel_.snap->Hide();
}

bool SplinesMode::IsSplinePanelVisible() { return panel_.tabs && panel_.tabs->IsVisible(); }

// The box keeps its state in other modes, but this answers false there.
bool SplinesMode::IsSnapToVertexOn() {
  return editor_.mode == MODE_ROAD_SPLINES && panel_.snap && panel_.snap->GetState();
}

// Unlike IsSplineGripShown, this also requires the spline mode to be the current one.
bool SplinesMode::IsGripSelectOn() {
  return editor_.mode == MODE_ROAD_SPLINES && IsSplineGripShown();
}

bool SplinesMode::IsSplineGripShown() { return panel_.showGrip && panel_.showGrip->GetState(); }

bool SplinesMode::IsSplinePreviewHidden() {
  return panel_.hidePreview && panel_.hidePreview->GetState();
}

const RSplineRep *SplinesMode::SplinePreview() { return panel_.preview.get(); }

void SplinesMode::SetSplineGripInfo(const char *text) {
  // The label is touched only when its text differs, so the same text can be set repeatedly. A
  // label without text counts as empty; the text passed in must not be null.
  if (panel_.gripInfo &&
      std::string(panel_.gripInfo->GetText() ? panel_.gripInfo->GetText() : "") != text)
    panel_.gripInfo->SetText(text);
}

QCheck *SplinesMode::SplinePanelSnapBox() { return panel_.snap; }

// Returns true when the widget was one handled here. The two display boxes aren't: their state is
// read when it is needed.
bool SplinesMode::SplinePanelClick(QWindow *widget) {
  // A null widget has to be refused first, since it would match a panel pointer that is itself
  // null.
  if (!widget || !panel_.tabs) return false;
  if (widget == panel_.snap) {
    editor_.snapToVertex = panel_.snap->GetState() != 0;
  } else if (widget == panel_.apply) {
    ApplySplinePreview();
  } else if (panel_.decoratorList && widget == panel_.decoratorList) {
    SplineDecoratorGui::current = panel_.decoratorList->GetSelectedItem();
    for (SplineDecoratorGui *page : panel_.pages) page->Show();
  } else if (widget == panel_.regenerate || widget == panel_.length || widget == panel_.width ||
             widget == panel_.radius || widget == panel_.iterations) {
    // Changing any of the four numbers rebuilds the preview at once, as the button does.
    RegenerateFreeSpline();
  } else if (widget == panel_.closeLoop) {
    CloseLoop();
  } else if (widget == panel_.applyGrip) {
    ApplyGrip();
  } else {
    return false;
  }
  return true;
}

void SplinesMode::RegenerateFreeSpline() {
  RSplineRep *preview = panel_.preview.get();
  if (!preview) return;
  // Emptied before the checks, so that without a track or lines no old preview is left standing.
  preview->Free();
  RSplineRep *rep = editor_.track ? editor_.track->GetSplineRep() : nullptr;
  if (!rep || rep->GetLineCount() == 0) return;
  // Rounds to the nearest whole number; a bare cast would turn 7.9999 into 7.
  const int count = int(panel_.iterations->GetValue(0) + 0.5);
  BuildFreeSpline(*rep->GetLine(rep->GetLineCount() - 1), float(panel_.length->GetValue(0)), count,
                  float(panel_.width->GetValue(0)), float(panel_.radius->GetValue(0)), preview);
}

void SplinesMode::ApplySplinePreview() {
  RSplineRep *preview = panel_.preview.get();
  RTrackVRML *track = editor_.track;
  if (!preview || !track || preview->GetLineCount() < 2) return;
  RSplineRep *rep = track->GetSplineRep();
  // Starting at 1 avoids doubling that shared line: a preview of 9 lines adds 8.
  for (int k = 1; k < preview->GetLineCount(); k++) rep->AddLine(*preview->GetLine(k));
  {
    // Its file can only be written into a folder that exists.
    std::error_code ignored;
    // The error code form doesn't throw, so a failure here doesn't stop the apply.
    std::filesystem::create_directories(SCRATCH_FOLDER, ignored);
    QInfo scratch(SCRATCH_FILE, QInfo::NO_WARN_MISSING);
    PlaceSplineDecorations(track, *preview, panel_.decorators, &scratch);
  }
  // Built once, after the last new line is in.
  rep->BuildTriangles();
  // The new preview starts from the line just added, so pressing Apply again extends the road
  // further.
  RegenerateFreeSpline();
}

void SplinesMode::DestroySplinePanel() {
  // Saving must come before the decorators are cleared, and the pages go before the vector they
  // point into.
  SaveSplineDecorators(editor_.settings, panel_.decorators);
  for (SplineDecoratorGui *page : panel_.pages) delete page;
  panel_.pages.clear();
  for (QWindow *w : panel_.owned) delete w;
  panel_.owned.clear();
  delete panel_.tabs;
  delete panel_.snap;
  panel_.decorators.clear();
  panel_.preview.reset();
  // Sets the pointers back to null, which the tests in the other methods rely on once the panel is
  // gone.
  panel_ = SplinePanel();
}
