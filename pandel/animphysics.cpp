// The Physics, Joint and Bone Anim. tabs of the animated-objects panel: the
// current object turned into another kind (a body, bone bodies, bone
// animation, or the model alone), its bodies' shapes, mass and inertia, ball
// joints between bodies, and the panel reloaded from the object.
#include "animeditor.h"

#include "editorstate.h"

#include "engine/car/rmodel.h"
#include "engine/core/rcontext.h"
#include "engine/track/ranimated.h"
#include "engine/track/rbodyiterator.h"
#include "engine/track/rmovablebodylist.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/anim/danimation.h"
#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qcombo.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qspinner.h"
#include "vendax/app/qtabcontrol.h"
#include "vendax/core/osfiles.h"

#include <string>

namespace {

// Bound, in radians, of the two joint limit spinners, which run from minus to plus one full turn.
constexpr double TWO_PI = 6.283185307179586;
constexpr const char *BONE_FAILURE = "Failed to load bones and animation for this mesh.";

// Gives -1 for a null object, so callers can compare kinds without testing the pointer first. A
// kind equal to VOID, or to one of the body kinds, therefore also proves that there is an object.
int KindOf(const RAnimated *object) { return object ? object->GetType() : -1; }
// ANIMATION_ONLY is left out although it uses the same RAnimatedAniPhyBone class: such an object
// has its skeleton driven by clips but no bodies to look up by bone name.
bool HasBoneBodies(int kind) {
  return kind == RAnimated::MAPPED_BODIES || kind == RAnimated::MAPPED_BODIES_2;
}

bool IsOneOf(QWindow *w, QSpinner *const *spinners, int n) {
  for (int i = 0; i < n; i++)
    if (w == spinners[i]) return true;
  return false;
}

void SetEnabled(QWindow *w, bool on) {
  if (!w) return;
  if (on)
    w->Enable();
  else
    w->Disable();
}

void SetSpinners(QSpinner *const *spinners, const DVector3 &v) {
  spinners[0]->SetValue(0, v.x);
  spinners[1]->SetValue(0, v.y);
  spinners[2]->SetValue(0, v.z);
}

DVector3 SpinnerVector(QSpinner *const *spinners) {
  return DVector3(float(spinners[0]->GetValue(0)), float(spinners[1]->GetValue(0)),
                  float(spinners[2]->GetValue(0)));
}

void AddComboEntry(QCombo *combo, const char *text, intptr_t data) {
  combo->AddString(text);
  // The data goes to the last item, so this relies on AddString appending. A combo that put its
  // entries in another order would pair the text with the wrong data.
  QListBox *list = combo->GetList();
  list->SetItemData(list->GetItemCount() - 1, data);
}

// The transform from the offset and rotation, and the model there, without
// a parent.
void UpdateObjectTransform(RAnimated *object) {
  // The toggles below call this before they change the kind, so that the transform and the model's
  // own matrix agree with the object's offset and rotation at that moment. A model without a
  // matrix is simply skipped.
  object->UpdateTransform();
  if (DMatrix4 *node = object->GetModelMatrix()) *node = object->transform;
}

// Needs a source object with a model, which ModelHasBones has confirmed before either caller gets
// here. Skeleton, skin and clips are shared pointers into that model, not copies, so the new
// object depends on ReplaceCurrentObject handing it the same model.
RAnimatedAniPhyBone *NewBoneObject(int kind, const RAnimated *from) {
  auto *object = new RAnimatedAniPhyBone(kind, "");
  object->skeleton = from->model->skeleton;
  object->skin = from->model->skin;
  object->animations = from->model->animation;
  return object;
}

} // namespace

namespace {

// Back to the failure: the box unticked and the message.
void BoneFailure(QCheck *box) {
  box->SetState(0);
  AnimMessage("Error", BONE_FAILURE);
}

} // namespace

// Gathers the spinners afresh on each call into a member array, so the returned pointer stays
// valid after the call. The count is 1 shape + 4 rows of 3 + 1 weight = 14, exactly the size of
// physicsSpinners_; another row here needs a larger array. BuildPhysicsTabs must have run, since
// the callers use the entries without a null test.
QSpinner *const *AnimMode::PhysicsSpinners(int *count) {
  QSpinner **all = physicsSpinners_;
  AnimPanel &p = animPanel_;
  int n = 0;
  all[n++] = p.shape;
  for (QSpinner *const *row : {p.size, p.offset, p.physRot, p.inertia})
    for (int i = 0; i < 3; i++) all[n++] = row[i];
  all[n++] = p.weight;
  *count = n;
  return all;
}

// Every Physics spinner at 0, "Freeze initially" off; enabled or not.
void AnimMode::ResetPhysicsControls(bool enabled) {
  int n = 0;
  QSpinner *const *spinners = PhysicsSpinners(&n);
  for (int i = 0; i < n; i++) {
    spinners[i]->SetValue(0, 0);
    SetEnabled(spinners[i], enabled);
  }
  animPanel_.freeze->SetState(0);
  SetEnabled(animPanel_.freeze, enabled);
}

void AnimMode::EnablePhysicsControls() {
  int n = 0;
  QSpinner *const *spinners = PhysicsSpinners(&n);
  for (int i = 0; i < n; i++) SetEnabled(spinners[i], true);
  SetEnabled(animPanel_.freeze, true);
}

// Entry 0 is "None", so callers test for a result above 0, which rules out both "None" and a
// negative answer for no selection.
int AnimMode::SelectedJointEntry() { return animPanel_.jointCombo->GetSelectedItem(); }

// The current object replaced by fresh: name, group, flags, pose and model
// move over, the old one goes. False (fresh deleted) when the object is
// missing from the movable list or the track's nodes.
bool AnimMode::ReplaceCurrentObject(RAnimated *fresh) {
  RAnimated *old = AnimCurrentObject();
  RMovableBodyList *list = editor_.track ? editor_.track->GetMovables() : nullptr;
  // Both places that refer to the object are looked up before anything is changed, so a failure
  // leaves the old object as it was. A found index also proves that the track and its list exist,
  // which the code below relies on.
  const int index = list && old ? list->Find(old) : -1;
  const int node = FindTrackNode(old);
  if (index < 0 || node < 0) {
    delete fresh;
    return false;
  }
  fresh->name = old->name;
  fresh->group = old->group;
  // The model changes hands: the new object gets the flags without MODEL_NOT_OWNED, and the old
  // one is marked with it before the list replaces it. Without that mark the old object would
  // still count as owner of a model now in use by the new one.
  fresh->flags = old->flags & ~int32_t(RAnimated::MODEL_NOT_OWNED);
  fresh->centre = old->centre;
  fresh->rotation = old->rotation;
  fresh->SetModel(old->model, &old->offset);
  old->flags |= RAnimated::MODEL_NOT_OWNED;
  // Comes after the pose and the model are copied, because it places the model from exactly those
  // values.
  PlaceObject(fresh);
  // The track node and the movable list each hold the object, so both are switched. Changing just
  // one would leave the other pointing at the replaced object.
  editor_.track->GetNode(node)->movable = fresh;
  list->Replace(index, fresh);
  return true;
}

// The skeleton, skin (and clips) of the object's model, when its .anim
// file is in the track folder and holds what the kind needs.
bool AnimMode::ModelHasBones(const RAnimated *object, bool needClips) {
  const RModel *model = object->model;
  if (!model || !editor_.track) return false;
  // Reduces the model's file name to its bare name: a model from "some/dir/crane.dof" is looked up
  // as "crane.anim" directly in the track folder, wherever the model itself came from.
  qstring name = model->fileName;
  name.CutPath();
  name.CutExtension();
  const std::string anim =
      std::string(editor_.track->GetTrackDir()) + "/" + name.GetCString() + ".anim";
  if (!QFileExists(anim.c_str())) return false;
  // The file alone is not enough: the loaded model must also hold a rooted skeleton and a skin.
  // Clips are demanded just for bone animation; bone physics works without them.
  if (!model->skeleton || !model->skeleton->GetRoot() || !model->skin) return false;
  return !needClips || (model->animation && model->animation->GetSequenceCount() > 0);
}

void AnimMode::BuildPhysicsTabs(int x, int y) {
  // Three spinners fit in a row: with SPIN_STEP 82 they start at x + 50, x + 132 and x + 214, and
  // a width of 75 leaves 7 pixels between them.
  constexpr int W = 113, GAP = 10, ROW = 26, LABEL = 50, SPIN = 75, SPIN_STEP = 82;
  AnimPanel &p = animPanel_;
  const double stepOff = AnimStep("settings.step_off"), stepRot = AnimStep("settings.step_rot"),
               stepSize = AnimStep("settings.step_size"),
               stepInertia = AnimStep("settings.step_inertia"),
               stepWeight = AnimStep("settings.step_weight");
  int row = y;
  QRect r{x, row, W, 20};
  p.bonePhysics = AnimOnTab(ANIM_TAB_PHYSICS, new QCheck(app->GetShell(), &r, "BonePhysics"));
  r = QRect{x + W + GAP, row, 180, 20};
  p.boneCombo = AnimOnTab(ANIM_TAB_PHYSICS, new QCombo(app->GetShell(), &r, 80, QCombo::FIT_LIST));
  row += ROW;
  r = QRect{x, row, W, 20};
  p.createShape =
      AnimOnTab(ANIM_TAB_PHYSICS, new QButton(app->GetShell(), &r, "Create Col. Shape"));
  r.x += W + GAP;
  p.removeShape =
      AnimOnTab(ANIM_TAB_PHYSICS, new QButton(app->GetShell(), &r, "Remove Col. Shape"));
  row += ROW;
  AnimLabel(ANIM_TAB_PHYSICS, x, row, LABEL, "Shape:");
  p.shape = AnimSpinner(ANIM_TAB_PHYSICS, x + LABEL, row, SPIN, 0, 3, 1);
  // Each line points at one of the panel's spinner arrays, so the loop both lays out a row and
  // stores its spinners in the panel. The inertia maximum depends on its step: a step of 0.01
  // gives a range of 0 to 1.01.
  const struct {
    const char *caption;
    QSpinner **row;
    double min, max, step;
  } rows[] = {{"Size:", p.size, 0, 1000, stepSize},
              {"Offset:", p.offset, -1000, 1000, stepOff},
              {"Rot:", p.physRot, -1000, 1000, stepRot},
              {"Inertia:", p.inertia, 0, stepInertia + 1, stepInertia}};
  for (const auto &line : rows) {
    row += ROW;
    AnimLabel(ANIM_TAB_PHYSICS, x, row, LABEL, line.caption);
    for (int i = 0; i < 3; i++)
      line.row[i] = AnimSpinner(ANIM_TAB_PHYSICS, x + LABEL + i * SPIN_STEP, row, SPIN, line.min,
                                line.max, line.step);
  }
  row += ROW;
  AnimLabel(ANIM_TAB_PHYSICS, x, row, LABEL, "Weight:");
  p.weight = AnimSpinner(ANIM_TAB_PHYSICS, x + LABEL, row, 226, 0, 1000000, stepWeight);
  row += ROW;
  r = QRect{x, row, W + 20, 20};
  p.freeze = AnimOnTab(ANIM_TAB_PHYSICS, new QCheck(app->GetShell(), &r, "Freeze initially"));

  // Back to the top: the tabs share the same area of the panel, since their widgets are shown and
  // hidden with the tab.
  row = y;
  AnimLabel(ANIM_TAB_JOINT, x, row, LABEL, "Joint:");
  r = QRect{x + LABEL, row, 84, 20};
  p.jointCombo = AnimOnTab(ANIM_TAB_JOINT, new QCombo(app->GetShell(), &r, 80, QCombo::FIT_LIST));
  const struct {
    const char *caption;
    QSpinner **row;
    int count;
    double limit;
  } joints[] = {
      {"Pivot:", p.pivot, 3, 100000}, {"dir:", p.dir, 3, 100000}, {"Lim X/Y:", p.limit, 2, TWO_PI}};
  for (const auto &line : joints) {
    row += ROW;
    AnimLabel(ANIM_TAB_JOINT, x, row, LABEL, line.caption);
    for (int i = 0; i < line.count; i++)
      line.row[i] = AnimSpinner(ANIM_TAB_JOINT, x + LABEL + i * SPIN_STEP, row, SPIN, -line.limit,
                                line.limit, stepOff);
  }

  r = QRect{x, y, 2 * W, 20};
  p.boneAnimation =
      AnimOnTab(ANIM_TAB_BONES, new QCheck(app->GetShell(), &r, "Enable Bone Animation"));
}

// The body that the Physics and Joint tabs act on. For bone bodies it depends on the text of the
// bone combo, so that combo has to be filled and selected before this is called. Callers must
// expect null: no object, a kind without bodies, or a bone that has none yet.
PRigidBody *AnimMode::GetCurrentBody() {
  RAnimated *object = AnimCurrentObject();
  const int kind = KindOf(object);
  if (kind == RAnimated::ONE_BODY) return static_cast<RAnimatedPhy *>(object)->body;
  if (HasBoneBodies(kind))
    return static_cast<RAnimatedAniPhyBone *>(object)->FindRigidBody(
        animPanel_.boneCombo->GetText());
  return nullptr;
}

// The current body's shape: of the Shape spinner's type, the given size (or
// the model's box) at the given offset (or none).
void AnimMode::BuildCollisionShape(const DMatrix4 *offset, const DVector3 *size, bool refresh) {
  RAnimated *object = AnimCurrentObject();
  PRigidBody *body = GetCurrentBody();
  if (!object || !body) return;
  const int type = int(animPanel_.shape->GetValue(0));
  if (type == PRigidBody::SHAPE_HULL && KindOf(object) == RAnimated::MAPPED_BODIES_2) return;
  DVector3 extent;
  // Only an all-zero size counts as not given: (0, 0, 0) falls back to the box of the model's
  // geometry, while (0, 2, 0) has a squared length of 4 and is used as it is.
  if (size && size->LengthSquared() != 0) {
    extent = *size;
  } else if (object->model && object->model->geode) {
    DBox box;
    object->model->geode->GetBoundingBox(box);
    box.GetSize(extent);
  }
  const DMatrix4 matrix = offset ? *offset : DMatrix4();
  switch (type) {
    case PRigidBody::SHAPE_BOX:
      body->CreateBox(extent, matrix.m);
      break;
    case PRigidBody::SHAPE_SPHERE:
      body->CreateSphere(extent, matrix.m);
      break;
    case PRigidBody::SHAPE_HULL:
      body->CreateConvexHull(object->model->geode, matrix.m);
      break;
    // A spinner value without a case of its own builds nothing, so the body keeps the shape it
    // had.
    default:
      break;
  }
  if (refresh) AnimEditorRefresh();
}

void AnimMode::ApplyShapeSpinners() {
  AnimPanel &p = animPanel_;
  DQuaternion q;
  q.FromEuler(float(p.physRot[0]->GetValue(0)), float(p.physRot[1]->GetValue(0)),
              float(p.physRot[2]->GetValue(0)));
  DMatrix4 m;
  m.FromQuaternion(q);
  // Completes the rotation to a full transform: elements 3, 7, 11 and 15 get the constant 0, 0, 0,
  // 1, and the offset goes into 12 to 14, where this matrix layout keeps its translation.
  m.m[3] = m.m[7] = m.m[11] = 0;
  m.m[15] = 1;
  const DVector3 offset = SpinnerVector(p.offset), size = SpinnerVector(p.size);
  m.m[12] = offset.x;
  m.m[13] = offset.y;
  m.m[14] = offset.z;
  // No refresh, so the spinners keep what was typed. Reading the rotation back through a
  // quaternion could show a different set of angles for the same orientation in the middle of an
  // edit.
  BuildCollisionShape(&m, &size, false);
}

void AnimMode::ApplyMassSpinners() {
  PRigidBody *body = GetCurrentBody();
  if (!body) return;
  const DVector3 inertia = SpinnerVector(animPanel_.inertia);
  body->SetMass(float(animPanel_.weight->GetValue(0)), inertia.x, inertia.y, inertia.z);
}

void AnimMode::ApplyJointSpinners(QWindow *changed) {
  AnimPanel &p = animPanel_;
  // Only an edit of the direction itself rewrites its three spinners, to unit length: (0, 1, 1)
  // becomes about (0, 0.707, 0.707). Editing a pivot or a limit leaves them alone.
  if (changed == p.dir[0] || changed == p.dir[1] || changed == p.dir[2]) {
    DVector3 dir = SpinnerVector(p.dir);
    dir.Normalize();
    SetSpinners(p.dir, dir);
  }
  PRigidBody *body = GetCurrentBody();
  if (body && SelectedJointEntry() > 0) {
    body->jointPivot = SpinnerVector(p.pivot);
    body->maxConeAngle = float(p.limit[0]->GetValue(0));
    body->maxTwistAngle = float(p.limit[1]->GetValue(0));
    body->ApplyConeLimits();
    DVector3 pin = SpinnerVector(p.dir);
    pin.Normalize();
    body->jointPin = pin;
    body->ApplyConeLimits();
  }
  // Must follow the writes to the body, because the refresh loads the joint spinners from the body
  // and would otherwise bring the old values back.
  AnimEditorRefresh();
}

// Each entry's data is a body ID, which ApplyJointParent later stores as the parent. The current
// body is left out, as it can't be its own parent. The selection ends on "None"; the refresh then
// selects the real parent.
void AnimMode::FillJointCombo() {
  QCombo *combo = animPanel_.jointCombo;
  combo->Clear();
  AddComboEntry(combo, "None", 0);
  AddComboEntry(combo, "World", PRigidBody::PARENT_WORLD);
  combo->Select(0);
  RAnimated *object = AnimCurrentObject();
  const PRigidBody *current = GetCurrentBody();
  // The object's own bodies go first, so they get a readable name: body 12 of "crane" is listed as
  // "crane12". When the world iterator meets it again, FindItem finds ID 12 and skips it instead
  // of adding a plain "12".
  if (HasBoneBodies(KindOf(object))) {
    const auto *bones = static_cast<RAnimatedAniPhyBone *>(object);
    for (int i = 0; i < bones->bindingCount; i++) {
      const PRigidBody *body = bones->GetBody(i);
      if (!body || body == current) continue;
      AddComboEntry(
          combo, (std::string(object->name.GetCString()) + std::to_string(body->GetID())).c_str(),
          body->GetID());
    }
  }
  RBodyIterator world;
  while (const PRigidBody *body = world.Next()) {
    if (body == current || combo->GetList()->FindItem(body->GetID()) >= 0) continue;
    AddComboEntry(combo, std::to_string(body->GetID()).c_str(), body->GetID());
  }
}

// Joint values can be edited only while a parent is chosen. Otherwise the spinners return to
// neutral values, with (0, 1, 0) as a direction that already has unit length, and are disabled.
// Because this overwrites them, it has to run after the joint combo has its final selection.
void AnimMode::ApplyJointRule() {
  AnimPanel &p = animPanel_;
  // The range test depends on the order of the enumerators in RAnimated: every kind from ONE_BODY
  // to MAPPED_BODIES_2 passes, while VOID and the -1 for no object must lie outside.
  const int kind = KindOf(AnimCurrentObject());
  const bool on =
      kind >= RAnimated::ONE_BODY && kind <= RAnimated::MAPPED_BODIES_2 && SelectedJointEntry() > 0;
  if (!on) {
    SetSpinners(p.pivot, DVector3(0, 0, 0));
    SetSpinners(p.dir, DVector3(0, 1, 0));
    p.limit[0]->SetValue(0, 0);
    p.limit[1]->SetValue(0, 0);
  }
  for (QSpinner *const *row : {p.pivot, p.dir})
    for (int i = 0; i < 3; i++) SetEnabled(row[i], on);
  SetEnabled(p.limit[0], on);
  SetEnabled(p.limit[1], on);
}

void AnimMode::FillBoneCombo() {
  AnimPanel &p = animPanel_;
  const RAnimated *object = AnimCurrentObject();
  if (p.bonePhysics->GetState() && HasBoneBodies(KindOf(object))) {
    // An enabled combo counts as already filled. This keeps the selected bone, and with it the
    // current body, across refreshes. To force a new list, disable the combo first, as
    // AnimEditorRefresh does.
    if (p.boneCombo->IsEnabled()) return;
    p.boneCombo->Enable();
    p.boneCombo->Clear();
    // Bones are listed parent before child. A skeleton without a root leaves the list empty, and
    // the combo is then disabled again.
    if (DSkeleton *skeleton = static_cast<const RAnimatedAniPhyBone *>(object)->skeleton)
      if (DBone *root = skeleton->GetRoot())
        root->ForEachPreOrder([&](DBone *b) { p.boneCombo->AddString(b->GetNameText()); });
    p.boneCombo->Select(0);
    if (p.boneCombo->GetList()->GetItemCount() == 0) p.boneCombo->Disable();
    return;
  }
  p.boneCombo->Disable();
  p.boneCombo->Clear();
}

// Reloads the panel from the current object and writes nothing back to its bodies. Most operations
// here end with it, so a value that was not stored in the body first is lost from the panel.
void AnimMode::AnimEditorRefresh() {
  AnimPanel &p = animPanel_;
  // No tab control means the panel has not been built, so there are no widgets to touch.
  if (!p.tabs) return;
  RAnimated *object = AnimCurrentObject();
  const int kind = KindOf(object);
  for (QSpinner *const *row : {p.pos, p.rot})
    for (int i = 0; i < 3; i++) {
      if (!object) row[i]->SetValue(0, 0);
      SetEnabled(row[i], object != nullptr);
    }
  if (!object) {
    ResetPhysicsControls(false);
    for (QSpinner *const *row : {p.pivot, p.dir})
      for (int i = 0; i < 3; i++) row[i]->SetValue(0, 0);
    p.limit[0]->SetValue(0, 0);
    p.limit[1]->SetValue(0, 0);
    p.jointCombo->Select(0);
    p.jointCombo->Disable();
    ApplyJointRule();
    p.bonePhysics->SetState(0);
    p.boneAnimation->SetState(0);
    return;
  }
  ShowCreationPose();

  if (kind >= RAnimated::ONE_BODY && kind <= RAnimated::MAPPED_BODIES_2) {
    // The box is ticked first because FillBoneCombo checks it, and the combo is disabled so that
    // it really refills. All this precedes GetCurrentBody, which finds the body by the combo's
    // text.
    if (HasBoneBodies(kind) && !p.bonePhysics->GetState()) {
      p.bonePhysics->SetState(1);
      p.boneCombo->Clear();
      p.boneCombo->Disable();
      FillBoneCombo();
    }
    p.bonePhysics->SetState(HasBoneBodies(kind) ? 1 : 0);
    if (const PRigidBody *body = GetCurrentBody()) {
      SetSpinners(p.size, body->shapeSize);
      SetSpinners(p.offset, body->shapeOffsetPosition);
      DVector3 euler;
      body->shapeOffsetRotation.ToEuler(euler);
      // ToEuler answers in radians and the panel shows degrees: 1.5708 becomes 90.
      SetSpinners(p.physRot, euler * float(ANIM_RAD_TO_DEG));
      p.weight->SetValue(0, body->mass);
      SetSpinners(p.inertia, body->inertia);
      p.shape->SetValue(0, body->shapeType);
      p.freeze->SetState(body->freeze ? 1 : 0);
      FillJointCombo();
      // The joint combo was just refilled and stands on "None". Selecting the parent here is what
      // makes ApplyJointRule below keep the loaded values instead of resetting them; a parent ID
      // that is not in the list leaves "None" selected.
      if (body->joint) {
        SetSpinners(p.pivot, body->jointPivot);
        SetSpinners(p.dir, body->jointPin);
        p.limit[0]->SetValue(0, body->maxConeAngle);
        p.limit[1]->SetValue(0, body->maxTwistAngle);
        if (!p.jointCombo->SelectByData(body->parentId)) p.jointCombo->Select(0);
      }
      EnablePhysicsControls();
      p.jointCombo->Enable();
      FillBoneCombo();
      ApplyJointRule();
    } else {
      // Reached when the selected bone has no body. The bone combo is left alone, so another bone
      // can be picked or a shape created for this one.
      ResetPhysicsControls(false);
      p.jointCombo->Select(0);
      p.jointCombo->Disable();
      ApplyJointRule();
    }
  } else {
    p.bonePhysics->SetState(0);
    ResetPhysicsControls(false);
    p.jointCombo->Select(0);
    p.jointCombo->Disable();
    ApplyJointRule();
  }
  p.boneAnimation->SetState(
      kind == RAnimated::MAPPED_BODIES_2 || kind == RAnimated::ANIMATION_ONLY ? 1 : 0);
  SelectGroupOfCurrent();
}

// Finds the group a spinner belongs to and applies that whole group, not just the changed value.
// True means the spinner is one of the panel's, even when there was no object or body to change.
bool AnimMode::AnimEditorOnSpinner(QWindow *widget) {
  AnimPanel &p = animPanel_;
  if (!widget) return false;
  RAnimated *object = AnimCurrentObject();
  if (widget == p.shape) {
    PRigidBody *body = GetCurrentBody();
    if (object && body &&
        !(int(p.shape->GetValue(0)) == PRigidBody::SHAPE_HULL &&
          KindOf(object) == RAnimated::MAPPED_BODIES)) {
      // Changing the type keeps the body's size but passes no offset. The refresh then shows what
      // the body holds after the rebuild.
      const DVector3 size = body->shapeSize;
      BuildCollisionShape(nullptr, &size, true);
    }
    return true;
  }
  QSpinner *const shapeRows[] = {p.size[0],   p.size[1],    p.size[2],    p.offset[0], p.offset[1],
                                 p.offset[2], p.physRot[0], p.physRot[1], p.physRot[2]};
  if (IsOneOf(widget, shapeRows, 9)) {
    ApplyShapeSpinners();
    return true;
  }
  QSpinner *const massRows[] = {p.inertia[0], p.inertia[1], p.inertia[2], p.weight};
  if (IsOneOf(widget, massRows, 4)) {
    ApplyMassSpinners();
    return true;
  }
  if (IsOneOf(widget, p.rot, 3)) {
    ApplyCreationRotation();
    return true;
  }
  if (IsOneOf(widget, p.pos, 3)) {
    ApplyCreationPosition();
    return true;
  }
  QSpinner *const jointRows[] = {p.pivot[0], p.pivot[1], p.pivot[2], p.dir[0],
                                 p.dir[1],   p.dir[2],   p.limit[0], p.limit[1]};
  if (IsOneOf(widget, jointRows, 8)) {
    ApplyJointSpinners(widget);
    return true;
  }
  return false;
}

// Works in two ways: a plain object is replaced by one with a single body, while an object with
// bone bodies gets one more body, for the bone chosen in the combo. Other kinds are ignored,
// including an object that already has its one body.
void AnimMode::CreateCollisionShape() {
  RAnimated *object = AnimCurrentObject();
  const int kind = KindOf(object);
  if (kind == RAnimated::VOID) {
    auto *fresh = new RAnimatedPhy("");
    fresh->body = new PRigidBody(RCTX->newtonWorld, "collisionShape");
    fresh->body->SetMass(10, 0.5f, 0.5f, 0.5f);
    fresh->body->SetPosition(object->offset);
    fresh->body->SetRotation(object->rotation);
    // The home pose is set along with the current one, so the body has the object's present place
    // to go back to.
    fresh->body->homePosition = object->offset;
    fresh->body->homeRotation = object->rotation;
    if (!ReplaceCurrentObject(fresh)) return;
    // Only possible after the replacement, since the shape is built on the current object's body.
    // With no size given it takes the model's box.
    BuildCollisionShape(nullptr, nullptr, true);
    return;
  }
  if (!HasBoneBodies(kind)) return;
  auto *bones = static_cast<RAnimatedAniPhyBone *>(object);
  const std::string boneName = animPanel_.boneCombo->GetText();
  DBone *bone =
      bones->skeleton && !boneName.empty() ? bones->skeleton->FindBone(boneName.c_str()) : nullptr;
  // One body per bone: a second request for the same bone does nothing.
  if (!bone || bones->FindRigidBody(boneName.c_str())) return;
  auto *body = new PRigidBody(RCTX->newtonWorld, "collisionShape");
  body->SetID(PRigidBody::GetFreeID());
  // Until it has been added, the body belongs to this method, so a refusal means deleting it here.
  if (!bones->AddRigidBody(body, boneName.c_str())) {
    delete body;
    return;
  }
  body->SetMass(10, 0.5f, 0.5f, 0.5f);
  // The body is placed from the bone's bind matrix, so the skeleton is put in that same pose
  // first. With a model matrix, the bind matrix is combined with it to reach the object's place in
  // the world.
  AnimRestPose(bones->skeleton);
  DMatrix4 m;
  if (const DMatrix4 *node = bones->GetModelMatrix())
    m.SetProduct(*node, bone->bindMatrix);
  else
    m = bone->bindMatrix;
  AnimPlaceBody(body, m);
  const float length = bone->GetLength();
  // Half as thick as it is long: a bone of length 0.4 gets 0.4 x 0.2 x 0.2. A length of 0 gives a
  // zero size, for which BuildCollisionShape takes the model's box.
  const DVector3 size(length, length / 2, length / 2);
  BuildCollisionShape(nullptr, &size, true);
}

// A single body goes by turning the object back into a plain one. With bone bodies only the chosen
// bone's body is removed; the object keeps its kind, even when that was its last body.
void AnimMode::RemoveCollisionShape() {
  RAnimated *object = AnimCurrentObject();
  const int kind = KindOf(object);
  if (kind == RAnimated::ONE_BODY) {
    if (ReplaceCurrentObject(new RAnimatedVoid(""))) AnimEditorRefresh();
    return;
  }
  if (!HasBoneBodies(kind)) return;
  const std::string boneName = animPanel_.boneCombo->GetText();
  if (boneName.empty()) return;
  static_cast<RAnimatedAniPhyBone *>(object)->RemoveRigidBody(boneName.c_str());
  AnimEditorRefresh();
}

void AnimMode::ApplyFreeze() {
  PRigidBody *body = AnimCurrentObject() ? GetCurrentBody() : nullptr;
  if (body) body->freeze = animPanel_.freeze->GetState() ? 1 : 0;
}

// Runs after the click, so the box already shows the wanted state. Ticking turns VOID into
// MAPPED_BODIES and ANIMATION_ONLY into MAPPED_BODIES_2; unticking goes the opposite way. Steps
// between two bone kinds just change the type, as the class is the same; steps from or to VOID
// need a new object. Other combinations, such as ticking for ONE_BODY, fail.
void AnimMode::ToggleBonePhysics() {
  RAnimated *object = AnimCurrentObject();
  if (!object) return;
  const bool on = animPanel_.bonePhysics->GetState() != 0;
  const int kind = KindOf(object);
  bool done = false;
  if (on && kind == RAnimated::VOID) {
    if (ModelHasBones(object, false)) {
      AnimRestPose(object->model->skeleton);
      done = ReplaceCurrentObject(NewBoneObject(RAnimated::MAPPED_BODIES, object));
    }
  } else if (on && kind == RAnimated::ANIMATION_ONLY) {
    static_cast<RAnimatedAniPhyBone *>(object)->type = RAnimated::MAPPED_BODIES_2;
    done = true;
  } else if (!on && kind == RAnimated::MAPPED_BODIES) {
    UpdateObjectTransform(object);
    done = ReplaceCurrentObject(new RAnimatedVoid(""));
  } else if (!on && kind == RAnimated::MAPPED_BODIES_2) {
    UpdateObjectTransform(object);
    static_cast<RAnimatedAniPhyBone *>(object)->type = RAnimated::ANIMATION_ONLY;
    done = true;
  }
  if (!done) {
    BoneFailure(animPanel_.bonePhysics);
    // BoneFailure always unticks the box; the refresh sets it again from the object's real kind,
    // which matters when it was the unticking that failed.
    AnimEditorRefresh();
  }
  // Last, because it reads both the box and the object's kind, which are settled only now.
  FillBoneCombo();
  ApplyJointRule();
}

// The counterpart of ToggleBonePhysics along the other axis: VOID and ANIMATION_ONLY swap by
// replacing the object, MAPPED_BODIES and MAPPED_BODIES_2 by changing the type in place, which
// keeps the bodies. Starting from VOID requires a model with at least one clip.
void AnimMode::ToggleBoneAnimation() {
  RAnimated *object = AnimCurrentObject();
  if (!object) return;
  const bool on = animPanel_.boneAnimation->GetState() != 0;
  const int kind = KindOf(object);
  bool done = false;
  if (on && kind == RAnimated::VOID) {
    if (ModelHasBones(object, true) &&
        ReplaceCurrentObject(NewBoneObject(RAnimated::ANIMATION_ONLY, object))) {
      // Its first clip from the start.
      AnimCurrentObject()->Reset(nullptr);
      done = true;
    }
  } else if (on && kind == RAnimated::MAPPED_BODIES) {
    UpdateObjectTransform(object);
    static_cast<RAnimatedAniPhyBone *>(object)->type = RAnimated::MAPPED_BODIES_2;
    done = true;
  } else if (!on && kind == RAnimated::ANIMATION_ONLY) {
    UpdateObjectTransform(object);
    done = ReplaceCurrentObject(new RAnimatedVoid(""));
  } else if (!on && kind == RAnimated::MAPPED_BODIES_2) {
    static_cast<RAnimatedAniPhyBone *>(object)->type = RAnimated::MAPPED_BODIES;
    done = true;
  }
  if (!done) BoneFailure(animPanel_.boneAnimation);
}

void AnimMode::ApplyJointParent() {
  PRigidBody *body = GetCurrentBody();
  if (!body) return;
  // The old joint goes first in every case, so choosing "None" needs no further step and a new
  // parent never adds a second joint.
  body->DestroyJoint();
  const int entry = SelectedJointEntry();
  if (entry > 0) {
    body->parentId = int(animPanel_.jointCombo->GetList()->GetItemData(entry));
    if (!body->CreateJoint()) {
      // Back to "None", so that ApplyJointRule disables the joint spinners for a joint that does
      // not exist.
      animPanel_.jointCombo->Select(0);
      AnimMessage("Error", "Failed to create joint");
    }
  }
  ApplyJointRule();
  AnimEditorRefresh();
}
