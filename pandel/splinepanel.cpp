// The road-spline mode's panel beside the operation buttons: the "Snap to
// vertex" check box over a tab control ("Free spline", "Grip"). Made at
// start-up, shown only in mode 4.
#include "modes.h"

#include "editor.h"
#include "editormodes.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qtabcontrol.h"

namespace {

QCheck *snapBox = nullptr;
QTabControl *splineTabs = nullptr;

} // namespace

void CreateSplinePanel(const QRect &rect) {
  QWindow *shell = app->GetShell();
  const QRect box{rect.x, rect.y, rect.width, 20};
  snapBox = new QCheck(shell, &box, "Snap to vertex");
  snapBox->SetState(1);
  const QRect area{rect.x, rect.y + 25, rect.width, rect.height - 25};
  splineTabs = new QTabControl(shell, &area);
  splineTabs->SetSize(80, 20);
  splineTabs->AddTab("Free spline", 0);
  splineTabs->AddTab("Grip", 1);
  HideSplinePanel();
}

void ShowSplinePanel() {
  if (splineTabs) splineTabs->Show();
  if (snapBox) snapBox->Show();
}

void HideSplinePanel() {
  if (splineTabs) splineTabs->Hide();
  if (snapBox) snapBox->Hide();
}

bool IsSplinePanelVisible() { return splineTabs && splineTabs->IsVisible(); }

bool IsSnapToVertexOn() {
  return editor.mode == MODE_ROAD_SPLINES && snapBox && snapBox->GetState();
}

QCheck *SplinePanelSnapBox() { return snapBox; }

bool SplinePanelClick(QWindow *widget) {
  if (widget && widget == snapBox) {
    editor.snapToVertex = snapBox->GetState() != 0;
    return true;
  }
  return false;
}

void DestroySplinePanel() {
  delete splineTabs;
  splineTabs = nullptr;
  delete snapBox;
  snapBox = nullptr;
}
