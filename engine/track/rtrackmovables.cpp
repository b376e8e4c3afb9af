/*
 * Builds the track's movable objects and car parts from settings entries, and writes them back
 * under the same keys. LoadMovableBody picks the class by type, lets the object load its model,
 * then attaches one rigid body or one per bone; LoadRigidBody makes each body's shape, mass, id
 * and joint settings. The model has to come first, because hulls, material groups and bones are
 * taken from it. The id base is shared static state, set at the start of each LoadMovableBody and
 * read by LoadRigidBody. SaveObject and SaveRigidBody are the counterparts, so a key changed on
 * one side must change on the other.
 */
#include "engine/track/rtrackmovables.h"

#include "engine/car/rmodel.h"
#include "engine/core/rcontext.h"
#include "engine/core/vkfiles.h"
#include "engine/track/ranimated.h"
#include "kzm/anim/dbone.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/model/dgeode.h"
#include "kzm/shader/dshader.h"
#include "vaska/rigid/pnewtonbody.h"
#include "vaska/rigid/prigidbody.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <climits>
#include <cmath>
#include <string>

// Added to the uniqueid and joint.parentid of an entry, so that the same entry can be loaded more
// than once with different ids: with base 100, uniqueid 3 asks for id 103. The value stays after
// LoadMovableBody returns, so a direct call of LoadRigidBody uses whatever base was set last.
int RTrackMovables::idBase = 0;
void *RTrackMovables::owner = nullptr;
const char *RTrackMovables::folder = nullptr;

namespace {

const float PI = 3.1415927f;

std::string ObjectKey(const char *prefix, const char *leaf) {
  return std::string(prefix) + "." + leaf;
}

float GetF(QInfo *info, const char *prefix, const char *leaf, float def) {
  return info->GetFloat(ObjectKey(prefix, leaf).c_str(), def);
}

void SetF(QInfo *info, const char *prefix, const char *leaf, float value) {
  info->SetFloat(ObjectKey(prefix, leaf).c_str(), value);
}

void SetI(QInfo *info, const char *prefix, const char *leaf, int value) {
  info->SetInt(ObjectKey(prefix, leaf).c_str(), value);
}

DVector3 GetVector(QInfo *info, const char *prefix, const char *leaf, float def) {
  const std::string k = ObjectKey(prefix, leaf);
  return DVector3(info->GetFloat((k + ".x").c_str(), def), info->GetFloat((k + ".y").c_str(), def),
                  info->GetFloat((k + ".z").c_str(), def));
}

void SetVector(QInfo *info, const char *prefix, const char *leaf, const DVector3 &v) {
  const std::string k = ObjectKey(prefix, leaf);
  info->SetFloat((k + ".x").c_str(), v.x);
  info->SetFloat((k + ".y").c_str(), v.y);
  info->SetFloat((k + ".z").c_str(), v.z);
}

void SetQuaternion(QInfo *info, const char *prefix, const char *leaf, const DQuaternion &q) {
  const std::string k = ObjectKey(prefix, leaf);
  info->SetFloat((k + ".x").c_str(), q.x);
  info->SetFloat((k + ".y").c_str(), q.y);
  info->SetFloat((k + ".z").c_str(), q.z);
  info->SetFloat((k + ".w").c_str(), q.w);
}

std::string Trimmed(const char *text) {
  std::string s = text ? text : "";
  const char *blanks = " \t\r\n";
  // Text of blanks only gives npos here, which erases the whole string; on the next line npos + 1
  // wraps to 0, which is a valid position in the empty string.
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// 0 stands for no model or a model without a shader.
int MaterialGroupOf(const RModel *model) {
  const DShader *shader = model ? model->GetFirstShader() : nullptr;
  return shader ? shader->materialId : 0;
}

// The body at m, which it keeps as its pose to go back to.
void PlaceHome(PRigidBody *body, const DVector3 &position, const DQuaternion &rotation) {
  body->SetPosition(position);
  body->SetRotation(rotation);
  body->homePosition = position;
  body->homeRotation = rotation;
}

// Puts the bones into their bind pose. LoadBoneBodies reads worldMatrix to place its bodies, so
// this must run before its loop, or the bodies would take their home from whatever pose the
// skeleton was last in.
void RestPose(DSkeleton *skeleton) {
  for (DBone *bone : skeleton->GetBones()) {
    bone->animMatrix.SetIdentity();
    bone->worldMatrix = bone->bindMatrix;
  }
}

// Makes a body for each entry prefix.bone0, prefix.bone1 and so on, and places it at its bone
// rather than at a position from the file. Having no bones is a success, even without a skeleton.
// On failure the bodies added so far stay with the object, which the caller then deletes.
bool LoadBoneBodies(RAnimatedAniPhyBone *object, const char *prefix, QInfo *info) {
  const int count = info->GetInt(ObjectKey(prefix, "bonecount").c_str(), 0);
  if (count <= 0) return true;
  if (!object->skeleton) return false;
  RestPose(object->skeleton);
  const DMatrix4 *node = object->GetModelMatrix();
  for (int i = 0; i < count; i++) {
    const std::string bonePrefix = std::string(prefix) + ".bone" + std::to_string(i);
    // The numbering must have no gaps: with bonecount 5 but no bone3, bones 0 to 2 are loaded and
    // the result is still true.
    if (!info->PathExists(bonePrefix.c_str())) break;
    // No geometry is passed, so a bone's hull becomes a box of size_phys; an entry without
    // size_phys.x gives null and fails the whole object.
    PRigidBody *body = RTrackMovables::LoadRigidBody(bonePrefix.c_str(), nullptr, info);
    if (!body) return false;
    const std::string boneName =
        Trimmed(info->GetStringTemp((bonePrefix + ".bonename").c_str(), ""));
    DBone *bone = boneName.empty() ? nullptr : object->skeleton->FindBone(boneName.c_str());
    if (!bone) {
      // Until AddRigidBody accepts it, the body belongs to this function and must be deleted on
      // each way out.
      delete body;
      return false;
    }
    DMatrix4 m;
    // The bone's matrix is relative to the model, so the model's matrix is put in front where
    // there is one. Elements 12 to 14 of the product are the position.
    if (node)
      m.SetProduct(*node, bone->worldMatrix);
    else
      m = bone->worldMatrix;
    DQuaternion q;
    m.ToQuaternion(q);
    PlaceHome(body, DVector3(m.m[12], m.m[13], m.m[14]), q);
    body->SetMaterialGroup(MaterialGroupOf(object->model));
    if (!object->AddRigidBody(body, boneName.c_str())) {
      delete body;
      return false;
    }
  }
  return true;
}

// The skinned parts a bone object takes from its model: the skeleton always
// (bones ride on it), the clips and the skin where it animates.
bool TakeSkin(RAnimatedAniPhyBone *object) {
  RModel *model = object->model;
  object->skeleton = model->skeleton;
  object->skin = model->skin;
  object->animations = model->animation;
  // MAPPED_BODIES passes even without a skeleton; LoadBoneBodies refuses that later if the entry
  // lists bones. The other types need all three parts.
  if (object->type == RAnimated::MAPPED_BODIES) return true;
  return model->skeleton && model->skin && model->animation;
}

} // namespace

// Returns a new object for the caller to delete, or null for an unknown type or a failed load.
// Without info the type stays VOID and an empty object comes back.
RAnimated *LoadMovableBody(const char *prefix, QInfo *info, int idBase, void *owner) {
  RTrackMovables::idBase = idBase;
  RTrackMovables::owner = owner;
  // The cast from void* is unchecked, so owner must be null or a pointer that was an RCar* when it
  // was passed in, as LoadCarPart does.
  RCar *car = static_cast<RCar *>(owner);
  int type = RAnimated::VOID;
  // An entry without a type key counts as ONE_BODY.
  if (info) type = info->GetInt(ObjectKey(prefix, "type").c_str(), RAnimated::ONE_BODY);
  // Type 0 has a body in the game; the editor shows the model only.
  if (type == RAnimated::VOID && info && RCTX->applicationKind == 0) type = RAnimated::ONE_BODY;

  RAnimated *object = nullptr;
  const char *failure = "LoadMovableBodyPhy failed for %s";
  switch (type) {
    case RAnimated::VOID:
      object = new RAnimatedVoid("");
      failure = "LoadMovableBodyVoid failed for %s";
      break;
    case RAnimated::ONE_BODY:
      object = new RAnimatedPhy("");
      break;
    case RAnimated::MAPPED_BODIES:
    case RAnimated::MAPPED_BODIES_2:
      object = new RAnimatedAniPhyBone(type, "");
      break;
    case RAnimated::ANIMATION_ONLY:
      object = new RAnimatedAniPhyBone(type, "");
      failure = "LoadMovableBodyAniBone failed for %s";
      break;
    default:
      return nullptr;
  }
  if (!info) return object;

  object->name = Trimmed(info->GetStringTemp(ObjectKey(prefix, "file").c_str(), "")).c_str();
  object->group = info->GetInt(ObjectKey(prefix, "group").c_str(), 0);
  const std::string full = prefix;
  // Load takes the parent path and the last part separately: "objects.tree3" gives "objects" and
  // "tree3", while "tree3" alone gives an empty parent path.
  const size_t dot = full.rfind('.');
  const std::string before = dot == std::string::npos ? "" : full.substr(0, dot);
  const std::string leaf = dot == std::string::npos ? full : full.substr(dot + 1);
  // The model's name is joined to folders: it must stay inside them.
  bool ok = vkCheckDataName(object->name.GetCString(), "LoadMovableBody") &&
            object->Load(info, before.c_str(), leaf.c_str(), car);

  if (ok && type == RAnimated::ONE_BODY) {
    auto *phy = static_cast<RAnimatedPhy *>(object);
    // This comes after Load because the hull is made from the model's geometry and the home pose
    // from the object's offset and rotation.
    phy->body = RTrackMovables::LoadRigidBody(prefix, object->model->geode, info);
    ok = phy->body != nullptr;
    if (ok) {
      PlaceHome(phy->body, object->offset, object->rotation);
      phy->body->SetMaterialGroup(MaterialGroupOf(object->model));
    }
  } else if (ok && type >= RAnimated::MAPPED_BODIES) {
    auto *bones = static_cast<RAnimatedAniPhyBone *>(object);
    // TakeSkin sets the skeleton in which LoadBoneBodies looks up its bones, so the order matters.
    // ANIMATION_ONLY stops after the skin and gets no bodies.
    ok = TakeSkin(bones);
    if (ok && type != RAnimated::ANIMATION_ONLY) ok = LoadBoneBodies(bones, prefix, info);
  }
  if (!ok) {
    qwarn(failure, prefix);
    delete object;
    return nullptr;
  }
  return object;
}

RMovablePart *RTrackMovables::LoadCarPart(const char *path, QInfo *info, int idBase, RCar *car) {
  return LoadMovableBody(path, info, idBase, car);
}

// Makes a body from the entry's keys; the caller owns it. Null means no info, SHAPE_NONE, or a
// shape that could not be made, and the loaders here treat each of these as a failure.
PRigidBody *RTrackMovables::LoadRigidBody(const char *prefix, const DGeode *geometry, QInfo *info) {
  if (!info) return nullptr;
  int shape = info->GetInt(ObjectKey(prefix, "shape").c_str(), PRigidBody::SHAPE_HULL);
  if (shape == PRigidBody::SHAPE_NONE) return nullptr;
  // A hull without geometry falls back to a box, but the size test below turns it into a hull
  // again if size_phys.x is missing, and then there is nothing to build from. A box or sphere
  // without a size becomes a hull when geometry is given.
  if (shape == PRigidBody::SHAPE_HULL && !geometry) shape = PRigidBody::SHAPE_BOX;
  // Without a size only a hull can be made, and a hull needs the geometry.
  if (!info->PathExists(ObjectKey(prefix, "size_phys.x").c_str())) shape = PRigidBody::SHAPE_HULL;
  if (shape == PRigidBody::SHAPE_HULL && !geometry) return nullptr;

  auto *body = new PRigidBody(RCTX->newtonWorld, prefix);
  DQuaternion q;
  // The x key alone decides whether the rotation is read; once it is there, a missing w counts as
  // 1 and a missing y or z as 0. The constructor takes w first.
  if (info->PathExists(ObjectKey(prefix, "rot_phys.x").c_str()))
    q = DQuaternion(GetF(info, prefix, "rot_phys.w", 1), GetF(info, prefix, "rot_phys.x", 0),
                    GetF(info, prefix, "rot_phys.y", 0), GetF(info, prefix, "rot_phys.z", 0));
  DMatrix4 transform;
  transform.FromQuaternion(q);
  // Clears the fourth element of each axis and sets the corner to 1, so that with the offset in 12
  // to 14 this is a complete rigid transform.
  transform.m[3] = transform.m[7] = transform.m[11] = 0;
  transform.m[15] = 1;
  const DVector3 offsetPhys = GetVector(info, prefix, "offset_phys", 0);
  transform.m[12] = offsetPhys.x;
  transform.m[13] = offsetPhys.y;
  transform.m[14] = offsetPhys.z;
  const DVector3 size = GetVector(info, prefix, "size_phys", 0);
  bool made = false;
  switch (shape) {
    case PRigidBody::SHAPE_BOX:
      made = body->CreateBox(size, transform.m);
      break;
    case PRigidBody::SHAPE_SPHERE:
      made = body->CreateSphere(size, transform.m);
      break;
    default:
      made = body->CreateConvexHull(geometry, transform.m);
      break;
  }
  if (!made) {
    delete body;
    return nullptr;
  }
  const DVector3 inertia = GetVector(info, prefix, "inertia", 0.8f);
  body->SetMass(GetF(info, prefix, "mass", 10), inertia.x, inertia.y, inertia.z);
  info->GetInt(ObjectKey(prefix, "freeze").c_str(), 1); // every body starts awake
  body->freeze = 0;
  if (body->newtonBody) body->newtonBody->SetFreezeState(0);

  // A missing or negative uniqueid leaves the body with the id it already has.
  const int uniqueId = info->GetInt(ObjectKey(prefix, "uniqueid").c_str(), -1);
  if (uniqueId >= 0) {
    // An id past the int range is as good as taken.
    const long long wanted = (long long)idBase + uniqueId;
    // The sum is made in 64 bits so that it can't overflow: base 2147483000 plus 1000 is past
    // INT_MAX, becomes -1 here and so gets a free id below. An id already held by this same body
    // is no clash.
    int id = wanted > INT_MAX ? -1 : int(wanted);
    if (id < 0 || (PRigidBody::FindByID(id) != body && !PRigidBody::IsIDFree(id))) {
      qwarn("RTrackMovables::LoadRigidBody id %lld already in use! Creating new id for entry %s",
            wanted, prefix);
      id = PRigidBody::GetFreeID();
    }
    body->SetID(id);
  }
  if (info->PathExists(ObjectKey(prefix, "joint").c_str())) {
    body->jointPivot = GetVector(info, prefix, "joint.pivot", 0);
    const int parent = info->GetInt(ObjectKey(prefix, "joint.parentid").c_str(), -1);
    // -1 hangs the body on the world, whatever the base.
    const long long parentId = (long long)idBase + parent;
    body->parentId =
        parent < 0 || parentId > INT_MAX ? int(PRigidBody::PARENT_WORLD) : int(parentId);
    body->maxConeAngle = GetF(info, prefix, "joint.limitx", PI);
    body->maxTwistAngle = GetF(info, prefix, "joint.limity", PI);
    body->ApplyConeLimits();
    float dir[3] = {0, 1, 0};
    info->GetFloats(ObjectKey(prefix, "joint.dir").c_str(), 3, dir, dir);
    DVector3 pin(dir[0], dir[1], dir[2]);
    const float length = pin.Length();
    // Scales the pin to length 1, so (0, 3, 4) becomes (0, 0.6, 0.8). A zero vector is left alone,
    // since it would divide by zero.
    if (length > 0) pin = pin * (1 / length);
    body->jointPin = pin;
  }
  return body;
}

// Writes the keys LoadRigidBody reads. The ids go out as the body holds them, without taking
// idBase off, while a load adds the base in force at that time.
void RTrackMovables::SaveRigidBody(const char *prefix, const PRigidBody *body, QInfo *info) {
  SetI(info, prefix, "shape", body->shapeType);
  SetVector(info, prefix, "size_phys", body->shapeSize);
  SetVector(info, prefix, "offset_phys", body->shapeOffsetPosition);
  SetQuaternion(info, prefix, "rot_phys", body->shapeOffsetRotation);
  SetF(info, prefix, "mass", body->mass);
  SetVector(info, prefix, "inertia", body->inertia);
  SetI(info, prefix, "freeze", body->freeze);
  SetI(info, prefix, "uniqueid", body->GetID());
  // The load looks for the joint path to decide whether there is a joint, so no joint key may be
  // written for a body without one.
  if (!body->joint) return;
  SetVector(info, prefix, "joint.pivot", body->jointPivot);
  SetI(info, prefix, "joint.parentid", body->parentId);
  SetF(info, prefix, "joint.limitx", body->maxConeAngle);
  SetF(info, prefix, "joint.limity", body->maxTwistAngle);
  const float dir[3] = {body->jointPin.x, body->jointPin.y, body->jointPin.z};
  info->SetFloats(ObjectKey(prefix, "joint.dir").c_str(), 3, dir);
}

void RTrackMovables::SaveObject(const char *prefix, RAnimated *object, QInfo *info) {
  info->SetString(ObjectKey(prefix, "file").c_str(),
                  object->model ? object->model->fileName : object->name);
  SetI(info, prefix, "type", object->GetType());
  // For a centred object the offset already includes the centre, so it is taken off before saving:
  // offset 12 with centre 2 is written as 10, and the load makes it 12 again. Writing 12 would
  // move the object by 2 with each save and load.
  const bool centred = (object->flags & RAnimated::CENTRED) != 0;
  SetI(info, prefix, "trans_movable_to_zero", centred ? 1 : 0);
  SetQuaternion(info, prefix, "rot_dyn", object->rotation);
  // The load adds the centre again.
  SetVector(info, prefix, "offset_dyn", centred ? object->offset - object->centre : object->offset);
  SetI(info, prefix, "group", object->group);
  const int type = object->GetType();
  if (type == RAnimated::ONE_BODY) {
    if (const PRigidBody *body = static_cast<RAnimatedPhy *>(object)->body)
      SaveRigidBody(prefix, body, info);
  } else if (type == RAnimated::MAPPED_BODIES || type == RAnimated::MAPPED_BODIES_2) {
    const auto *bones = static_cast<RAnimatedAniPhyBone *>(object);
    int n = 0;
    for (const RAnimatedAniPhyBone::Binding *binding : bones->bindings) {
      if (!binding) continue;
      // n grows only for bindings that exist, which keeps the bone numbers free of gaps, as
      // LoadBoneBodies stops at the first missing one. Bindings a, null, b are written as bone0
      // and bone1, with bonecount 2.
      const std::string bonePrefix = std::string(prefix) + ".bone" + std::to_string(n++);
      info->SetString((bonePrefix + ".bonename").c_str(), binding->bone->GetNameText());
      SaveRigidBody(bonePrefix.c_str(), binding->body, info);
    }
    SetI(info, prefix, "bonecount", n);
  }
}
