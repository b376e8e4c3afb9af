// Mode 6: the track's animated objects, with their panel: a tab control of
// five tabs where the mode's operation buttons stand (they are all hidden
// in this mode). Made at start-up, shown only in mode 6.
#include "modes.h"

#include "editor.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/ranimated.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrackvrml.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qtabcontrol.h"

namespace {

const char *const TAB_NAMES[] = {"Groups", "Creation", "Physics", "Joint", "Bone Anim."};
const char *const NO_CAPTIONS[] = {nullptr};

QTabControl *animTabs = nullptr;
int currentObject = -1; // index in the track's movable list

RMovableBodyList *Movables() { return editor.track ? editor.track->GetMovables() : nullptr; }

RAnimated *Current() {
  RMovableBodyList *list = Movables();
  return list ? list->Get(currentObject) : nullptr;
}

} // namespace

void AnimEditorCreatePanel(const QRect &rect) {
  const QRect r{rect.x, rect.y, 340, 310};
  animTabs = new QTabControl(app->GetShell(), &r);
  animTabs->SetSize(60, 20);
  for (int i = 0; i < 5; i++) animTabs->AddTab(TAB_NAMES[i], i);
  AnimEditorHide();
}

void AnimEditorActivate() {
  SetOpCaptions(NO_CAPTIONS);
  if (animTabs) animTabs->Show();
}

void AnimEditorHide() {
  if (animTabs) animTabs->Hide();
}

bool AnimEditorIsVisible() { return animTabs && animTabs->IsVisible(); }

void AnimEditorClearSelection() { currentObject = -1; }

RAnimated *AnimEditorCurrent() { return Current(); }

void AnimEditorTrackLoaded() {
  RMovableBodyList *list = Movables();
  currentObject = list && list->GetCount() > 0 ? 0 : -1;
}

void AnimEditorHudText() {
  RMovableBodyList *list = Movables();
  RAnimated *object = Current();
  if (!object) {
    HUDLine("Current movable: NONE");
    return;
  }
  HUDLineF("Current movable: %d out of %d", currentObject + 1, list->GetCount());
  HUDLineF("Movable group: %d", object->group);
}

void AnimEditorPaintSelection(int) {
  if (RAnimated *object = Current()) object->PaintDebug(nullptr);
}

void AnimEditorDestroy() {
  delete animTabs;
  animTabs = nullptr;
}
