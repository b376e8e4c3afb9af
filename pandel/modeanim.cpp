// Mode 6: the track's animated objects, with their panel: a tab control of
// five tabs where the mode's operation buttons stand (they are all hidden
// in this mode). Made at start-up, shown only in mode 6; the tabs' work is
// in animeditor.cpp and animphysics.cpp.
#include "modes.h"

#include "animeditor.h"
#include "editorstate.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/car/rmodel.h"
#include "engine/core/rsteplock.h"
#include "engine/track/ranimated.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrackgl.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "platform/gl/pgl.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qcombo.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qfiledialog.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qtabcontrol.h"

namespace {

const char *const TAB_NAMES[] = {"Groups", "Creation", "Physics", "Joint", "Bone Anim."};
const char *const NO_CAPTIONS[] = {nullptr};
// Eight pixels on and eight off; the complement covers exactly the gaps.
constexpr uint16_t DASHES = 0x00FF;

// The 12 edges of a box.
void BoxEdges(const DBox &b) {
  // Relies on corner numbers holding one bit for each axis. An edge joins two corners that differ
  // in one bit and is drawn only from the corner where that bit is clear, so none is drawn twice:
  // corner 5 (binary 101) draws just the edge to corner 7.
  glBegin(GL_LINES);
  for (int corner = 0; corner < 8; corner++)
    for (int axis = 1; axis <= 4; axis <<= 1) {
      if (corner & axis) continue;
      const DVector3 a = b.GetCorner(corner), c = b.GetCorner(corner | axis);
      glVertex3f(a.x, a.y, a.z);
      glVertex3f(c.x, c.y, c.z);
    }
  glEnd();
}

void PaintBody(const PRigidBody *body, uint8_t r, uint8_t g, uint8_t b) {
  if (!body || !body->newtonBody) return;
  glColor4ub(r, g, b, 255);
  RTrackPaintBodyOutline(body->newtonBody->GetBody());
}

} // namespace

// The tab control calls a plain function without an object, so this passes the change on to the
// editor's one AnimMode.
int AnimMode::TabChanged(int oldTab, int newTab, QTabControl *tabs) {
  return editor.Anim().OnTabChange(oldTab, newTab, tabs);
}

// The two indices are checked separately: an old tab out of range hides nothing, and a new one out
// of range leaves no tab's widgets shown. The bone list and the joint rule are brought up to date
// on entering their tabs.
int AnimMode::OnTabChange(int oldTab, int newTab, QTabControl *) {
  AnimPanel &p = animPanel_;
  if (oldTab >= 0 && oldTab < ANIM_TABS)
    for (QWindow *w : p.tabWidgets[oldTab]) w->Hide();
  if (newTab < 0 || newTab >= ANIM_TABS) return 0;
  for (QWindow *w : p.tabWidgets[newTab]) w->Show();
  if (newTab == ANIM_TAB_PHYSICS) FillBoneCombo();
  if (newTab == ANIM_TAB_JOINT) ApplyJointRule();
  return 0;
}

// A cancelled dialog loads nothing.
void AnimMode::LoadDofFromDialog() {
  char path[QFileDialog::PATH_MAX_CHARS] = "";
  if (QFileDlg("Import DOF model...", editor_.settings, "modseldof", nullptr, path, sizeof path))
    LoadDofEntry(path);
}

void AnimMode::AnimEditorCreatePanel(const QRect &rect) {
  AnimPanel &p = animPanel_;
  const QRect r{rect.x, rect.y, 340, 310};
  p.tabs = new QTabControl(app->GetShell(), &r);
  p.tabs->SetSize(60, 20);
  for (int i = 0; i < ANIM_TABS; i++) p.tabs->AddTab(TAB_NAMES[i], i);
  p.tabs->changeProc = TabChanged;
  // The build calls come before the loop below, which hands the tab control whatever tabWidgets
  // holds by then. The panel is hidden last, since it is made at start-up and shown only by
  // Activate.
  BuildCreationTabs(rect.x + 20, rect.y + 40);
  BuildPhysicsTabs(rect.x + 20, rect.y + 40);
  for (int tab = 0; tab < ANIM_TABS; tab++)
    for (QWindow *w : p.tabWidgets[tab]) p.tabs->AddToTab(tab, w);
  FillGroupCombo();
  AnimEditorRefresh();
  AnimEditorHide();
}

void AnimMode::Activate() {
  SetOpCaptions(NO_CAPTIONS);
  AnimPanel &p = animPanel_;
  if (!p.tabs) return;
  // Everything is hidden first and then only the current tab's widgets are shown, as the tabs'
  // widgets share the same area and would overlap.
  for (auto &widgets : p.tabWidgets)
    for (QWindow *w : widgets) w->Hide();
  p.tabs->Show();
  const int tab = p.tabs->GetCurrentTab();
  if (tab >= 0 && tab < ANIM_TABS)
    for (QWindow *w : p.tabWidgets[tab]) w->Show();
}

void AnimMode::AnimEditorHide() {
  AnimPanel &p = animPanel_;
  if (!p.tabs) return;
  p.tabs->Hide();
  for (auto &widgets : p.tabWidgets)
    for (QWindow *w : widgets) w->Hide();
}

bool AnimMode::AnimEditorIsVisible() { return animPanel_.tabs && animPanel_.tabs->IsVisible(); }

void AnimMode::AnimEditorClearSelection() { animPanel_.currentIndex = -1; }

RAnimated *AnimMode::AnimEditorCurrent() { return AnimCurrentObject(); }

void AnimMode::AnimEditorTrackLoaded() {
  RStepLock lock;
  // Cleared first, so that the step to the next object does not start from an index into the
  // former track's list.
  animPanel_.currentIndex = -1;
  SelectNextObject();
  FillGroupCombo();
  AnimEditorRefresh();
}

// True when the widget was one of the panel's. A widget not named here goes to the spinner
// handler, whose answer is returned. The lock is taken before the dispatch because the operations
// change objects that the engine's step reads.
bool AnimMode::AnimEditorOnWidget(QWindow *widget) {
  AnimPanel &p = animPanel_;
  if (!p.tabs || !widget) return false;
  RStepLock lock;
  if (widget == p.addGroup)
    AddGroup();
  else if (widget == p.loadDof)
    LoadDofFromDialog();
  else if (widget == p.dofCombo)
    ShowDofEntryInfo();
  else if (widget == p.viewAnims)
    ShowAnimationNames();
  else if (widget == p.create)
    CreateAnimatedObject();
  else if (widget == p.createShape)
    CreateCollisionShape();
  else if (widget == p.removeShape)
    RemoveCollisionShape();
  else if (widget == p.remove)
    DeleteAnimatedObject();
  else if (widget == p.freeze)
    ApplyFreeze();
  else if (widget == p.savePreset)
    SavePreset();
  else if (widget == p.boneAnimation)
    ToggleBoneAnimation();
  else if (widget == p.bonePhysics)
    ToggleBonePhysics();
  else if (widget == p.boneCombo)
    AnimEditorRefresh();
  else if (widget == p.jointCombo)
    ApplyJointParent();
  else
    return AnimEditorOnSpinner(widget);
  return true;
}

// Page Up and Page Down refresh the panel after moving the selection, so that it shows the newly
// selected object. Other keys are offered to the spinner handler together with the widget.
bool AnimMode::Key(int key, QWindow *widget) {
  RStepLock lock;
  switch (key) {
    case QK_SPACE:
      CreateAnimatedObject();
      return true;
    case QK_PAGE_UP:
      SelectPreviousObject();
      AnimEditorRefresh();
      return true;
    case QK_PAGE_DOWN:
      SelectNextObject();
      AnimEditorRefresh();
      return true;
    case QK_DELETE:
      DeleteAnimatedObject();
      return true;
    default:
      return AnimEditorOnSpinner(widget);
  }
}

void AnimMode::Hud() {
  RMovableBodyList *list = editor_.track ? editor_.track->GetMovables() : nullptr;
  const RAnimated *object = AnimCurrentObject();
  if (!object) {
    HUDLine("Current movable: NONE");
    return;
  }
  // The index counts from 0, so index 2 in a list of 5 reads "3 out of 5". The list is null
  // without a track and is read only after the check for a current object.
  HUDLineF("Current movable: %d out of %d", animPanel_.currentIndex + 1, list->GetCount());
  HUDLineF("Movable group: %d", object->group);
}

// Draws the current object's debug shapes, its body in red with a joint's parent in magenta, the
// bone chosen in the combo, and last a dashed box. The later parts need a model matrix, and the
// box a geode too.
void AnimMode::Paint(int) {
  RAnimated *object = AnimCurrentObject();
  if (!object) return;
  object->PaintDebug(nullptr);
  RTrackBeginDebugPaint();
  if (const PRigidBody *body = GetCurrentBody()) {
    PaintBody(body, 255, 0, 0);
    // PaintBody accepts null, so a parent that is not found draws nothing.
    if (body->joint) PaintBody(PRigidBody::FindByID(body->parentId), 255, 0, 255);
  }
  const DMatrix4 *node = object->GetModelMatrix();
  // The static_cast checks nothing at run time, so the type test has to come before it.
  if (object->GetType() == RAnimated::MAPPED_BODIES && node) {
    auto *bones = static_cast<RAnimatedAniPhyBone *>(object);
    DBone *bone =
        bones->skeleton ? bones->skeleton->FindBone(animPanel_.boneCombo->GetText()) : nullptr;
    const uint8_t red[3] = {255, 0, 0};
    if (bone) bone->Draw(*node, red);
  }
  if (!object->model || !object->model->geode || !node) return;
  DBox box;
  object->model->geode->GetBoundingBox(box);
  // Only the matrix's translation is applied, so the box stays aligned to the world's axes even
  // when the object is turned: a minimum x of -1 on an object at 10 becomes 9.
  const DVector3 at(node->m[12], node->m[13], node->m[14]);
  box.min += at;
  box.max += at;
  RTrackSetGLState(DPipe::DEPTH_TEST, true);
  RTrackSetGLState(DPipe::BLEND, false);
  glEnable(GL_LINE_STIPPLE);
  glColor4ub(0, 0, 0, 255);
  glLineStipple(1, DASHES);
  BoxEdges(box);
  glColor4ub(255, 255, 255, 255);
  // The second pass fills the first one's gaps with white, so the outline shows on dark and light
  // backgrounds. The complement is computed as an int, and the cast cuts it back to the 16-bit
  // pattern 0xFF00.
  glLineStipple(1, uint16_t(~DASHES));
  BoxEdges(box);
  // Left enabled, the stipple would dash whatever lines are drawn next.
  glDisable(GL_LINE_STIPPLE);
}

void AnimMode::AnimEditorDestroy() {
  AnimPanel &p = animPanel_;
  for (auto &widgets : p.tabWidgets) {
    for (QWindow *w : widgets) delete w;
    widgets.clear();
  }
  delete p.tabs;
  FreeDofEntries();
  // A fresh panel drops the deleted pointers; with tabs null again, the methods that test it
  // return early instead of touching freed widgets.
  p = AnimPanel();
}
