/*
 * Moves the track's animated objects: placed by a fixed pose, carried by one rigid body, or posed
 * through a skeleton that follows either an animation or bodies bound to its bones. Load or
 * SetModel supplies the model, Reset puts everything at its start, and Step then writes the model
 * node's matrix or the bones. For a skeleton, the object type and animationMode decide which side
 * leads: the animation poses the bones, or PhysicsStep reads the bodies back into them. Toggle
 * changes sides and hands the current pose over when the bodies take the lead.
 */
#include "engine/track/ranimated.h"

#include "engine/car/rmodel.h"
#include "engine/core/rcontext.h"
#include "engine/track/rbodyiterator.h"
#include "engine/track/rtrackgl.h"
#include "engine/track/rtrackmovables.h"
#include "kzm/anim/danimation.h"
#include "kzm/anim/danimcontroller.h"
#include "kzm/anim/danimlayer.h"
#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dgeodemanager.h"
#include "platform/gl/pgl.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldgeodenode.h"
#include "world/scene/worldtransformationnode.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Rotation q with translation t.
DMatrix4 PoseMatrix(const DQuaternion &q, const DVector3 &t) {
  // The matrix is stored column by column, with the translation in elements 12 to 14. Elements not
  // written here keep what a new DMatrix4 holds.
  DMatrix4 r;
  r.FromQuaternion(q);
  DMatrix4 m;
  for (int c = 0; c < 3; c++)
    for (int row = 0; row < 3; row++) m.m[4 * c + row] = r.m[4 * c + row];
  m.m[12] = t.x;
  m.m[13] = t.y;
  m.m[14] = t.z;
  return m;
}

DVector3 TranslationOf(const DMatrix4 &m) { return DVector3(m.m[12], m.m[13], m.m[14]); }

DMatrix4 BodyWorldMatrix(const PRigidBody *body) {
  DMatrix4 m;
  if (body->newtonBody) body->newtonBody->GetMatrix(m.m);
  return m;
}

// Clearing first keeps gravity from piling up step by step, but it also drops forces added to the
// body earlier, so other forces must be added after this. A mass of 20 under gravity 9.8 gets 196
// downwards.
void AddGravity(PRigidBody *body) {
  body->ClearForces();
  body->AddWorldForce(DVector3(0, -RCTX->env.gravity * body->mass, 0));
}

// The body where M puts it.
void PlaceBody(PRigidBody *body, const DMatrix4 &m) {
  // Only the pose changes. A body that should also come to rest needs StillBody as well.
  DQuaternion q;
  m.ToQuaternion(q);
  body->SetPosition(TranslationOf(m));
  body->SetRotation(q);
}

void StillBody(PRigidBody *body) {
  body->ClearForces();
  body->SetVelocity(DVector3(0, 0, 0));
  body->SetOmega(DVector3(0, 0, 0));
}

void ApplyFreeze(PRigidBody *body) {
  if (body->newtonBody) body->newtonBody->SetFreezeState(body->freeze);
}

// The outline of a body's collision shape, and its joint's pivot in blue;
// the GL state it changes is put back.
void PaintBodyOutline(const PRigidBody *body, const uint8_t *rgb) {
  if (!body || !body->newtonBody) return;
  const bool lighting = glIsEnabled(GL_LIGHTING), depth = glIsEnabled(GL_DEPTH_TEST),
             texturing = glIsEnabled(GL_TEXTURE_2D);
  RTrackSetGLState(DPipe::LIGHTING, false);
  RTrackSetGLState(DPipe::DEPTH_TEST, false);
  RTrackSetGLState(DPipe::TEXTURE_2D, false);
  if (rgb)
    glColor3ub(rgb[0], rgb[1], rgb[2]);
  else
    glColor3ub(255, 255, 255);
  RTrackPaintBodyOutline(body->newtonBody->GetBody());
  if (body->joint) {
    DVector3 turned;
    // The pivot is kept in the body's own frame, so it is turned with the body and then moved to
    // the body's position.
    body->rotation.Transform(body->jointPivot, turned);
    const DVector3 pivot = body->position + turned;
    glPointSize(10);
    glColor3ub(0, 0, 255);
    glBegin(GL_POINTS);
    glVertex3f(pivot.x, pivot.y, pivot.z);
    glEnd();
    glPointSize(1);
  }
  RTrackSetGLState(DPipe::LIGHTING, lighting);
  RTrackSetGLState(DPipe::DEPTH_TEST, depth);
  RTrackSetGLState(DPipe::TEXTURE_2D, texturing);
}

// A model file is shared by everyone who loads it: its first user moves the
// vertices by the box centre, later users find them moved and take the
// centre the first one removed.
DVector3 CentreModel(RModel *model) {
  // Keyed by file name and kept for the whole run, so a later user of the same file can still
  // learn the centre that was taken out.
  static std::map<std::string, DVector3> removed;
  const std::string file = model->fileName.GetCString();
  // A reference count of 1 means that nobody else holds this geometry, so its vertices can't have
  // been moved by another user yet. A model without a node is treated the same way.
  const bool first =
      !model->geodeNode || kzmGetGeodeManager()->GetRefCount(model->geodeNode->GetModelRef(0)) <= 1;
  if (!first) {
    auto it = removed.find(file);
    if (it != removed.end()) return it->second;
  }
  // A box from 10 to 14 along x has its centre at 12: the vertices end between -2 and 2, and 12 is
  // returned for the caller's offset. A shared model with no recorded centre comes through here
  // too.
  DBox box;
  model->geode->GetBoundingBox(box);
  DVector3 c;
  box.GetCenter(c);
  model->geode->Translate(-c.x, -c.y, -c.z);
  removed[file] = c;
  return c;
}

std::string Key(const char *prefix, const char *objectName, const char *leaf) {
  return std::string(prefix) + "." + objectName + "." + leaf;
}

} // namespace

// RAnimated

RAnimated::~RAnimated() { DeleteModel(); }

// A model that isn't owned is only let go, not deleted. The flag must still describe the old model
// when this runs.
void RAnimated::DeleteModel() {
  if (!(flags & MODEL_NOT_OWNED)) delete model;
  model = nullptr;
}

void RAnimated::CreateJoints() {
  RBodyIterator bodies(this);
  while (PRigidBody *body = bodies.Next()) body->CreateJoint();
}

// transform is worked out from rotation and offset and doesn't follow them by itself, so it has to
// be made again after either changes.
void RAnimated::UpdateTransform() { transform = PoseMatrix(rotation, offset); }

// Points into the live node, so writing through it moves the model. It is null while there is no
// model or no node.
DMatrix4 *RAnimated::GetModelMatrix() const {
  return model && model->transformNode ? &model->transformNode->local : nullptr;
}

// The object's pose is relative to the parent; without a parent it is taken as the world pose.
void RAnimated::PlaceAt(const DMatrix4 *parent) {
  DMatrix4 *node = GetModelMatrix();
  if (!node) return;
  if (parent)
    node->SetProduct(*parent, transform);
  else
    *node = transform;
}

void RAnimated::Reset(const DMatrix4 *parent) { PlaceAt(parent); }

// MODEL_NOT_OWNED is read here for the old model, so a caller changes it for the new one only
// after this call.
void RAnimated::SetModel(RModel *newModel, const DVector3 *newOffset) {
  offset = newOffset ? *newOffset : DVector3(0, 0, 0);
  DeleteModel();
  model = newModel;
}

bool RAnimated::Load(QInfo *info, const char *prefix, const char *objectName, RCar *car) {
  DeleteModel();
  // Missing entries give w = 1 and the rest 0, which is no rotation.
  rotation = DQuaternion(info->GetFloat(Key(prefix, objectName, "rot_dyn.w").c_str(), 1),
                         info->GetFloat(Key(prefix, objectName, "rot_dyn.x").c_str(), 0),
                         info->GetFloat(Key(prefix, objectName, "rot_dyn.y").c_str(), 0),
                         info->GetFloat(Key(prefix, objectName, "rot_dyn.z").c_str(), 0));
  offset.Set(info->GetFloat(Key(prefix, objectName, "offset_dyn.x").c_str(), 0),
             info->GetFloat(Key(prefix, objectName, "offset_dyn.y").c_str(), 0),
             info->GetFloat(Key(prefix, objectName, "offset_dyn.z").c_str(), 0));

  const std::string modelName = std::string("animated_") + name.GetCString();
  model = new RModel(modelName.c_str(), car, 0);
  if (RTrackMovables::folder) model->folder = RTrackMovables::folder;
  // From here the object owns the model it has just made. The flag is cleared only now because
  // DeleteModel above needed its old value.
  flags &= ~int32_t(MODEL_NOT_OWNED);
  // A failure leaves no model, but rotation and offset already hold the new values.
  if (!model->Load(info, prefix, objectName) || !model->geode) {
    delete model;
    model = nullptr;
    return false;
  }
  model->Show();
  UpdateTransform();
  DMatrix4 *node = GetModelMatrix();
  if (info->GetBool(Key(prefix, objectName, "trans_movable_to_zero").c_str(), true)) {
    // The origin becomes the model's centre, so that it turns about it; the
    // offset takes the centre, so that it stays where it was.
    flags |= CENTRED;
    centre = CentreModel(model);
    offset += centre;
    UpdateTransform();
    if (node) *node = transform;
    // The vertices have moved under the node, so its bounding box must be taken again.
    if (model->geodeNode) model->geodeNode->UpdateBoundingBox();
  } else {
    flags &= ~int32_t(CENTRED);
    if (node) *node = transform;
  }
  return true;
}

// RAnimatedPhy

RAnimatedPhy::~RAnimatedPhy() { delete body; }

// The gravity added here acts when the physics next moves the body; the node shows where the body
// is now. The elapsed time isn't needed for either.
void RAnimatedPhy::Step(int *deltaMs) {
  (void)deltaMs;
  if (!body) return;
  AddGravity(body);
  if (DMatrix4 *node = GetModelMatrix()) *node = BodyWorldMatrix(body);
}

void RAnimatedPhy::Reset(const DMatrix4 *parent) {
  RAnimated::Reset(parent);
  if (!body) return;
  // The body loses its forces and speeds before it is placed, so it doesn't carry old motion into
  // the new start.
  StillBody(body);
  body->SetPosition(offset);
  body->SetRotation(rotation);
  ApplyFreeze(body);
}

void RAnimatedPhy::PaintDebug(const uint8_t *rgb) { PaintBodyOutline(body, rgb); }

// RAnimatedAniPhyBone

RAnimatedAniPhyBone::RAnimatedAniPhyBone(int objectType, const char *objectName)
    : type(objectType) {
  name = objectName;
}

// A binding owns its body, so both go together. Pointers handed out by GetBody or the find methods
// end here as well.
RAnimatedAniPhyBone::~RAnimatedAniPhyBone() {
  for (Binding *&binding : bindings) {
    if (!binding) continue;
    delete binding->body;
    delete binding;
    binding = nullptr;
  }
  delete controller;
  controller = nullptr;
}

void RAnimatedAniPhyBone::SetModel(RModel *newModel, const DVector3 *newOffset) {
  RAnimated::SetModel(newModel, newOffset);
  delete controller;
  // A new controller starts with nothing playing, so no layer meant for the old model goes on.
  controller = new DAnimController();
}

bool RAnimatedAniPhyBone::Load(QInfo *info, const char *prefix, const char *objectName, RCar *car) {
  // Cleared before the base class loads, so a failed load leaves a null controller, which the
  // commands and the animation step check for.
  delete controller;
  controller = nullptr;
  if (!RAnimated::Load(info, prefix, objectName, car)) return false;
  // Skinning drives one mesh.
  if (model->geode->GetGeobCount() > 1) {
    DeleteModel();
    return false;
  }
  controller = new DAnimController();
  return true;
}

void RAnimatedAniPhyBone::Step(int *deltaMs) {
  const int ms = deltaMs ? *deltaMs : 0;
  // ANIMATION_ONLY is always animated, MAPPED_BODIES_2 only while animationMode is set; other
  // types follow their bodies. A null deltaMs counts as 0 ms.
  if (type == ANIMATION_ONLY || (type == MAPPED_BODIES_2 && animationMode))
    AnimationStep(ms);
  else
    PhysicsStep();
}

void RAnimatedAniPhyBone::AnimationStep(int ms) {
  if (!controller || !controller->IsEnabled() || !skeleton) return;
  // The order matters: the controller moves its time on (16 ms is 0.016 s), the bones are posed
  // for that time, and the bone matrices are made from the new pose.
  controller->Update(float(ms) / 1000.0f);
  skeleton->Animate(animations, controller);
  skeleton->UpdateBoneMatrices();
}

void RAnimatedAniPhyBone::PhysicsStep() {
  // Done before the skeleton is checked, so the bodies get their gravity even when there are no
  // bones to pose.
  for (Binding *binding : bindings)
    if (binding) AddGravity(binding->body);
  if (!skeleton || !skeleton->GetRoot()) return;
  rootOffset.Set(0, 0, 0);
  // Both markers belong to one walk over the bones; -1 means that no bound bone has been entered,
  // or completed, so far. Left over from the last step, they would keep UpdateBone from taking a
  // new rootOffset.
  lastEntered = lastCompleted = -1;
  UpdateBone(skeleton->GetRoot());
  // UpdateBone took rootOffset out of the bound bones; the node gets it back here. With transform
  // at x = 100 and a rootOffset of 2, the node goes to 102. Its rotation is left alone.
  if (DMatrix4 *node = GetModelMatrix()) {
    const DVector3 t = TranslationOf(transform) + rootOffset;
    node->m[12] = t.x;
    node->m[13] = t.y;
    node->m[14] = t.z;
  }
  skeleton->UpdateBoneMatrices();
}

// The world of an unbound bone from the bound bone in slot boundSlot: that
// bone's world, out of its rest pose, into this bone's rest pose.
void RAnimatedAniPhyBone::PoseRelativeTo(DBone *bone, int boundSlot) {
  // boundSlot must hold a binding. Example without rotation: the bound bone rests at x = 1 and
  // this one at 3; if the bound bone is now at 5, w is a shift of 4 and this bone lands at 7,
  // still 2 away.
  const Binding *bound = bindings[boundSlot];
  DMatrix4 restInverse;
  bound->bone->bindMatrix.GetRigidInverse(restInverse);
  DMatrix4 w;
  w.SetProduct(bound->bone->worldMatrix, restInverse);
  bone->worldMatrix.SetProduct(w, bone->bindMatrix);
}

// Walks the children from last to first and leaves every bone it can pose relative to the model
// node. A bound bone follows its body; an unbound one follows the bound bone entered most recently
// in the walk, or, if there is none yet, the one completed last beneath it.
void RAnimatedAniPhyBone::UpdateBone(DBone *bone) {
  const int i = bone->GetIndex();
  const int children = bone->GetChildCount();
  if (i < MAX_BINDINGS && bindings[i]) {
    // The body sits at the bone's middle; the bone is relative to the object.
    DMatrix4 objectInverse;
    transform.GetRigidInverse(objectInverse);
    DMatrix4 w;
    w.SetProduct(objectInverse, BodyWorldMatrix(bindings[i]->body));
    DMatrix4 back;
    // The bone's length runs along its own x axis, so half of it leads from the body's middle back
    // to the bone's start: a length of 0.4 gives -0.2. PostMultiply applies this in the bone's own
    // frame.
    back.m[12] = -bone->GetLength() * 0.5f;
    w.PostMultiply(back);
    // Only the first bound bone of the walk sets rootOffset, so that bone ends at zero and the
    // others keep their distance from it. The test has to come before lastEntered is set.
    if (lastEntered == -1 && lastCompleted == -1) rootOffset = TranslationOf(w);
    w.m[12] -= rootOffset.x;
    w.m[13] -= rootOffset.y;
    w.m[14] -= rootOffset.z;
    bone->worldMatrix = w;
    lastEntered = i;
    for (int c = children - 1; c >= 0; c--) UpdateBone(bone->GetChild(c));
    lastCompleted = i;
    return;
  }
  if (lastEntered >= 0) {
    // The bone is posed before its children are entered, because a bound child would change
    // lastEntered.
    PoseRelativeTo(bone, lastEntered);
    for (int c = children - 1; c >= 0; c--) UpdateBone(bone->GetChild(c));
    return;
  }
  // No bound bone yet: the children that came before the first completed
  // one are posed again once there is one to pose them from.
  int k = children;
  // With three children of which only child 1 holds a bound bone, child 2 comes first and sets k
  // to 2, child 1 completes and leaves k alone, and child 0 can be posed at once. Only child 2 is
  // then walked again.
  for (int c = children - 1; c >= 0; c--) {
    UpdateBone(bone->GetChild(c));
    if (lastCompleted == -1) k = c;
  }
  // Nothing beneath this bone is bound, so it stays unposed here; a bone further up walks it again
  // once a bound one has been completed.
  if (lastCompleted == -1) return;
  for (int c = k; c < children; c++) UpdateBone(bone->GetChild(c));
  PoseRelativeTo(bone, lastCompleted);
}

void RAnimatedAniPhyBone::ResetBodies(const DMatrix4 *parent) {
  for (Binding *binding : bindings) {
    if (!binding) continue;
    PRigidBody *body = binding->body;
    DMatrix4 m = PoseMatrix(body->homeRotation, body->homePosition);
    // The home pose is relative to the parent; without one it is used as the world pose.
    if (parent) m.PreMultiply(*parent);
    StillBody(body);
    PlaceBody(body, m);
    ApplyFreeze(body);
  }
}

void RAnimatedAniPhyBone::BodiesFromBones() {
  const DMatrix4 *node = GetModelMatrix();
  for (Binding *binding : bindings) {
    if (!binding) continue;
    // Bone matrices are relative to the model node, so the node's matrix brings them into the
    // world.
    DMatrix4 m;
    if (node)
      m.SetProduct(*node, binding->bone->worldMatrix);
    else
      m = binding->bone->worldMatrix;
    PlaceBody(binding->body, m);
  }
}

void RAnimatedAniPhyBone::Toggle() {
  animationMode = !animationMode;
  // While the animation leads, the bodies don't collide.
  for (Binding *binding : bindings)
    if (binding) binding->body->collisionsOff = animationMode;
  if (!animationMode) {
    // The bodies start where the animated bones are.
    ResetBodies(nullptr);
    BodiesFromBones();
    return;
  }
  // PhysicsStep has shifted the node by rootOffset; the animation works from the object's own pose
  // again.
  if (DMatrix4 *node = GetModelMatrix()) *node = transform;
  if (skeleton) {
    skeleton->Animate(animations, controller);
    skeleton->UpdateBoneMatrices();
  }
}

void RAnimatedAniPhyBone::DefaultAnimation() {
  if (!controller) return;
  if (animations && animations->GetSequenceCount() > 0)
    controller->Play(animations->GetSequence(0), new DAnimLayerPlay(1, 1), -1);
  controller->SetEnabled(true);
  // A step of 0 ms poses the skeleton at once, without waiting for the next Step.
  AnimationStep(0);
}

void RAnimatedAniPhyBone::PlaceModel(const DMatrix4 &parent) {
  // While the bodies lead, PhysicsStep sets the node's position, so a moving parent must not place
  // it.
  if (type == ANIMATION_ONLY || (type == MAPPED_BODIES_2 && animationMode)) PlaceAt(&parent);
}

void RAnimatedAniPhyBone::Reset(const DMatrix4 *parent) {
  RAnimated::Reset(parent);
  switch (type) {
    case ANIMATION_ONLY:
      DefaultAnimation();
      break;
    case MAPPED_BODIES:
      ResetBodies(parent);
      break;
    case MAPPED_BODIES_2:
      // Goes back to animation first, so that DefaultAnimation poses the skeleton with the
      // animation in the lead. The bodies then wait at their home pose with collisions off.
      if (!animationMode) Toggle();
      DefaultAnimation();
      ResetBodies(parent);
      break;
    default:
      break;
  }
}

// The number starts at character from of the text; a shorter text names no
// animation.
void RAnimatedAniPhyBone::PlayCommand(const char *text, int from, int count) {
  if (!controller) return;
  controller->SetEnabled(false);
  // Whatever was playing is removed before the number is checked, so a number out of range leaves
  // nothing playing.
  controller->RemoveAll();
  // "playloop 2" read from 9 gives 2. "play" alone is shorter than 5 and gives -1, while "play x"
  // gives 0, as atoi does for text without a number.
  const int n = int(strlen(text)) >= from ? atoi(text + from) : -1;
  if (animations && n >= 0 && n < animations->GetSequenceCount())
    controller->Play(animations->GetSequence(n), new DAnimLayerPlay(count, 1), -1);
  controller->SetEnabled(true);
}

void RAnimatedAniPhyBone::Command(const char *text) {
  if (!text || type == MAPPED_BODIES) return;
  if (type == MAPPED_BODIES_2 && strcmp(text, "toggleanim") == 0) {
    Toggle();
    return;
  }
  if (!HasAnimationCommands() || !controller) return;
  // "playloop" has to be tested before "play", which it contains. The number is read at a fixed
  // place, so the word must stand at the start of the text, with one character between them.
  if (strcmp(text, "stop") == 0)
    controller->Stop();
  else if (strstr(text, "playloop"))
    PlayCommand(text, 9, -1);
  else if (strstr(text, "play"))
    PlayCommand(text, 5, 1);
}

// On success the object owns the body and will delete it; on false the caller still has it. One
// body must not be bound to two bones, as each binding deletes its body.
bool RAnimatedAniPhyBone::AddRigidBody(PRigidBody *body, const char *boneName) {
  DBone *bone =
      skeleton && boneName && boneName[0] && body ? skeleton->FindBone(boneName) : nullptr;
  if (!bone || bone->GetIndex() >= MAX_BINDINGS) {
    qwarn("RAnimatedAniPhyBone::AddRigidBody failed to add physicsbody to list. body of bone %s.",
          boneName ? boneName : "");
    return false;
  }
  Binding *&slot = bindings[bone->GetIndex()];
  // A bone takes one body: an earlier one goes, so nothing is left unowned
  // and the count stays the number of bound bones.
  if (slot) {
    // Binding the same body to its bone again must not delete it, since the new binding still uses
    // it.
    if (slot->body != body) delete slot->body;
    delete slot;
    bindingCount--;
  }
  slot = new Binding{bone, body};
  body->collisionsOff = type == MAPPED_BODIES ? false : animationMode;
  bindingCount++;
  return true;
}

PRigidBody *RAnimatedAniPhyBone::FindRigidBody(const char *boneName) const {
  for (const Binding *binding : bindings)
    if (binding && boneName && strcmp(binding->bone->GetNameText(), boneName) == 0)
      return binding->body;
  return nullptr;
}

// Deletes the body too, so a pointer to it must not be used afterwards. The numbers GetBody takes
// move down for the bodies in later slots.
bool RAnimatedAniPhyBone::RemoveRigidBody(const char *boneName) {
  for (Binding *&binding : bindings) {
    if (!binding || !boneName || strcmp(binding->bone->GetNameText(), boneName) != 0) continue;
    delete binding->body;
    delete binding;
    binding = nullptr;
    bindingCount--;
    return true;
  }
  return false;
}

// n counts bound bones in slot order and skips empty slots: with slots 2 and 5 filled, n = 1 gives
// the body in slot 5. A negative or too large n gives null.
PRigidBody *RAnimatedAniPhyBone::GetBody(int n) const {
  for (const Binding *binding : bindings)
    if (binding && n-- == 0) return binding->body;
  return nullptr;
}

// Counts as GetBody does, so the same n names the bone of the same body.
void RAnimatedAniPhyBone::GetBodyName(qstring &out, int n) const {
  for (const Binding *binding : bindings) {
    if (binding && n-- == 0) {
      out = binding->bone->GetNameText();
      return;
    }
  }
  out = "";
}

// The result is the bone's index, not the running number that GetBody takes.
int RAnimatedAniPhyBone::FindSlotOfBody(const PRigidBody *body) const {
  for (int i = 0; i < MAX_BINDINGS; i++)
    if (bindings[i] && bindings[i]->body == body) return i;
  return -1;
}

PRigidBody *RAnimatedAniPhyBone::FindBodyById(int id) const {
  for (const Binding *binding : bindings)
    if (binding && binding->body && binding->body->GetID() == id) return binding->body;
  return nullptr;
}

void RAnimatedAniPhyBone::PaintDebug(const uint8_t *rgb) {
  // The bones are relative to the model node, so its matrix goes along; the bodies are drawn from
  // their own world pose.
  if (skeleton) skeleton->Draw(GetModelMatrix(), rgb);
  for (const Binding *binding : bindings)
    if (binding) PaintBodyOutline(binding->body, rgb);
}
