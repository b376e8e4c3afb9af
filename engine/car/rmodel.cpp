/*
 * Builds the scene nodes of one model from its settings and computes the matrix that stretches it
 * between two points. Load creates the geode node, reads scale, offset and end points, then either
 * changes the vertices or hands over to BindSkin when the model has a skeleton. Vertices are
 * shared by models of the same file, so Load changes them only for the first user. End points are
 * kept as pointers, some into the car's wheels and suspension, so each UpdatePlacement follows
 * their movement and the car has to outlive that use. The nodes only borrow skin and skeleton,
 * which FreeAnimation therefore unhooks before deleting them.
 */
#include "engine/car/rmodel.h"

#include "engine/car/rcar.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkapp.h"
#include "kzm/anim/danimation.h"
#include "kzm/anim/danimfile.h"
#include "kzm/anim/dskeleton.h"
#include "kzm/anim/dskin.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/model/dgeodemanager.h"
#include "kzm/model/dmaterial.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldgeobnode.h"
#include "world/nodes/worldgeodenode.h"
#include "world/nodes/worldlodnode.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// "<prefix>.<key>.<name>": keys are built while loading only.
std::string Key(const char *prefix, const char *key, const char *name) {
  return std::string(prefix) + "." + key + "." + name;
}

// The array starts at zero, so a path that GetFloats leaves unfilled reads as a zero vector.
// UpdatePlacement takes a zero align axis as a sign to choose its own.
DVector3 ReadVector(QInfo *info, const std::string &path) {
  float v[3] = {0, 0, 0};
  info->GetFloats(path.c_str(), 3, v);
  return DVector3(v[0], v[1], v[2]);
}

// Both LoadScaleAndOffset and ResolvePoint ask here, so offsets and fixed points are shifted under
// the same switch.
bool MovesCG() { return (RCTX->debugSwitches2 & RDBG2_MOVE_CG) != 0; }

} // namespace

// The two point pointers start at the model's own fields, so GetFromPoint and GetToPoint can
// follow them even when the settings name no point.
RModel::RModel(const char *name_, RCar *car_, int flags_)
    : flags(flags_), car(car_), fromPoint(&fixedPoint), toPoint(&fixedPoint2), name(name_) {
  placement.SetIdentity();
}

// Wraps existing nodes: NOT_OWNED keeps the destructor from deleting them. A null geode node
// leaves geode null, which ScaleUniform, GetFirstShader and Save test for.
RModel::RModel(WorldGeodeNode *geodeNode_, WorldTransformationNode *transformNode_)
    : flags(NOT_OWNED), car(nullptr), geodeNode(geodeNode_), transformNode(transformNode_),
      fromPoint(&fixedPoint), toPoint(&fixedPoint2) {
  placement.SetIdentity();
  geode = geodeNode ? geodeNode->GetGeode() : nullptr;
}

// FreeAnimation goes first because it walks the geode node's children to unhook the skin, which
// needs the node alive.
RModel::~RModel() {
  FreeAnimation();
  if (flags & NOT_OWNED) return;
  // The geode node hangs below the transformation node: it goes first.
  delete geodeNode;
  geodeNode = nullptr;
  delete transformNode;
  transformNode = nullptr;
}

// Returns false without a file name, when the model can't be loaded, or when BindSkin finds no
// node for the skin. In that last case the nodes stay and the destructor frees them.
bool RModel::Load(QInfo *info, const char *prefix, const char *key, int mode) {
  if (!key) key = "model";
  vkApplyTextureSettings();
  info->GetString(Key(prefix, key, "file").c_str(), fileName, "");
  if (fileName.IsEmpty()) return false;

  WorldScene *scene = RCTX->scene;
  geodeNode = new WorldGeodeNode(scene, key);
  float lods[MAX_LODS];
  for (int i = 0; i < MAX_LODS; i++) {
    char name_[24];
    snprintf(name_, sizeof name_, "lod%d_z", i);
    lods[i] = info->GetFloat(Key(prefix, key, name_).c_str(), 0);
  }

  const std::string path = FindModelFile();
  if (!geodeNode->Load(path.c_str(), lods, false) || !geodeNode->GetGeode()) {
    qwarn("RModel:Load(); can't load '%s'", path.c_str());
    delete geodeNode;
    geodeNode = nullptr;
    return false;
  }
  geode = geodeNode->GetGeode();
  // A count of 1 just after loading means this node is the geode's only user. A second car with
  // the same model gets 2 and must leave the vertices alone: a scale of 2 applied twice would make
  // 4.
  const bool first = kzmGetGeodeManager()->GetRefCount(geodeNode->GetModelRef(0)) == 1;

  const DVector3 scaleXYZ = LoadScaleAndOffset(info, prefix, key, mode);

  // A model for collisions only gets no transformation node and isn't added to the scene, so Hide
  // and Show have to allow for a null node.
  if (!(flags & COLLIDE_ONLY)) {
    transformNode = new WorldTransformationNode(scene, "tform");
    if (scene)
      scene->AddNode(transformNode, car ? reinterpret_cast<WorldNode *>(car->groupNode) : nullptr);
    if (first) transformNode->SetPosition(offset);
    if (scene) scene->AddNode(geodeNode, transformNode);
  }

  LoadFromTo(info, prefix, key);

  // A skinned model leaves here, so the vertex changes below are for rigid models; BindSkin moves
  // the skeleton's root by the offset instead.
  if (LoadAnimation(path.c_str(), &skeleton, &skin, &animation)) return BindSkin(first, scaleXYZ);

  if (first) {
    geode->Translate(offset.x, offset.y, offset.z);
    geode->ScaleVertices(scaleXYZ.x, scaleXYZ.y, scaleXYZ.z);
    if (!offset.IsZero() || scaleXYZ.x != 1 || scaleXYZ.y != 1 || scaleXYZ.z != 1)
      geodeNode->UpdateBoundingBox();
  }
  return true;
}

// Needs geodeNode to exist, since a car's archive is set on it. Without a car, a file in the
// model's folder wins over the shared one, and if neither exists the bare name is returned for the
// load to try.
std::string RModel::FindModelFile() {
  std::string path;
  if (car) {
    path = std::string(car->GetCarDir()) + "/" + fileName.GetCString();
    geodeNode->SetArchive(car->archive);
  } else {
    // Animated objects of the track: the shared models, then the plain name.
    // Either found in any case, as the track's other models are.
    const std::string shared =
        QFileNameAnyCase((std::string("data/models/") + fileName.GetCString()).c_str());
    const std::string local =
        folder.IsEmpty()
            ? ""
            : QFileNameAnyCase(
                  (std::string(folder.GetCString()) + "/" + fileName.GetCString()).c_str());
    if (!local.empty() && QFileExists(local.c_str()))
      path = local;
    else
      path = QFileExists(shared.c_str()) ? shared : std::string(fileName.GetCString());
  }
  return path;
}

// With the switch on, a car's offset gives up cgShift, except in mode 1 and in mode 2 with a
// 'from' point. An offset.y of 0.5 and a cgShift.y of 0.1 leave 0.4.
DVector3 RModel::LoadScaleAndOffset(QInfo *info, const char *prefix, const char *key, int mode) {
  DVector3 scaleXYZ;
  const char *axes[3] = {"scale.x", "scale.y", "scale.z"};
  for (int i = 0; i < 3; i++) {
    const std::string k = Key(prefix, key, axes[i]);
    float s = info->GetFloat(k.c_str(), 1);
    // A zero is warned about but still used. The write below relies on x, y and z lying next to
    // each other in DVector3.
    if (s == 0) qwarn("%s is 0; scaling with zero means making the object invisible.", k.c_str());
    (&scaleXYZ.x)[i] = s;
  }
  offset.Set(info->GetFloat(Key(prefix, key, "offset.x").c_str(), 0),
             info->GetFloat(Key(prefix, key, "offset.y").c_str(), 0),
             info->GetFloat(Key(prefix, key, "offset.z").c_str(), 0));
  const bool hasFrom = info->PathExists(Key(prefix, key, "from").c_str());
  if (car && MovesCG() && mode != 1 && !(mode == 2 && hasFrom)) offset -= car->cgShift;
  return scaleXYZ;
}

// Naming either end sets FROM_TO, even without a car; UpdatePlacement then returns early and
// placement keeps its identity. The car is tested before ResolvePoint, which reads its wheels and
// suspension without a test of its own.
void RModel::LoadFromTo(QInfo *info, const char *prefix, const char *key) {
  qstring text;
  info->GetString(Key(prefix, key, "from").c_str(), text, "");
  if (text.IsNotEmpty()) {
    flags |= FROM_TO;
    if (!car)
      qerr("RModel: 'from' specified without car present");
    else
      fromPoint = ResolvePoint(text.GetCString());
  }
  fromOffset = ReadVector(info, Key(prefix, key, "from_offset"));
  if (info->GetBool(Key(prefix, key, "from_rotate").c_str(), false)) flags |= FROM_ROTATE;
  alignAxis = ReadVector(info, Key(prefix, key, "align_axis"));
  info->GetString(Key(prefix, key, "to").c_str(), text, "");
  if (text.IsNotEmpty()) {
    flags |= FROM_TO;
    if (!car)
      qerr("RModel: 'to' specified without car present");
    else
      toPoint = ResolvePoint(text.GetCString());
  }
  toOffset = ReadVector(info, Key(prefix, key, "to_offset"));
  if (info->GetBool(Key(prefix, key, "to_rotate").c_str(), false)) flags |= TO_ROTATE;
  if (info->GetBool(Key(prefix, key, "fit").c_str(), false)) flags |= FIT;
  // This scale stretches the placement along the from-to line; scale.x, scale.y and scale.z go
  // into the vertices instead.
  scale = info->GetFloat(Key(prefix, key, "scale").c_str(), 1);
}

// Looks for the node that can carry the skin: a geob directly below the geode node, or the one in
// level 0 of a lod node. Without one it returns false and Load fails.
bool RModel::BindSkin(bool first, const DVector3 &scaleXYZ) {
  WorldNode *child = geodeNode->GetFirstChild();
  WorldGeobNode *target = nullptr;
  if (child && strcmp(child->GetTypeName(), "geob") == 0) {
    target = static_cast<WorldGeobNode *>(child);
  } else if (child && strcmp(child->GetTypeName(), "lod") == 0) {
    auto *lod = static_cast<WorldLODNode *>(child);
    WorldGeodeNode *level0 = lod->GetDetailNode(0);
    WorldNode *g = level0 ? level0->GetFirstChild() : nullptr;
    if (g && strcmp(g->GetTypeName(), "geob") == 0) {
      auto *geob = static_cast<WorldGeobNode *>(g);
      // A skin holds data for each vertex, so a level 0 with another vertex count can't take it.
      if (geob->GetGeob() && geob->GetGeob()->GetVertexCount() == skin->GetVertexCount())
        target = geob;
    }
    // The coarser levels get no skin, so the offset and scale go into their vertices. They are
    // shared as well, hence only for the first user.
    if (target && first) {
      for (int i = 1; i < lod->GetDetailCount(); i++) {
        DGeode *level = lod->GetDetailNode(i)->GetGeode();
        if (!level) continue;
        level->Translate(offset.x, offset.y, offset.z);
        level->ScaleVertices(scaleXYZ.x, scaleXYZ.y, scaleXYZ.z);
      }
    }
  }
  if (!target) return false;
  // The node borrows both pointers; the model goes on owning them and deletes them in
  // FreeAnimation.
  target->skin = skin;
  target->bones = skeleton;
  skeleton->TranslateRoot(offset);
  return true;
}

void RModel::Hide() {
  if (transformNode) transformNode->Hide();
}

void RModel::Show() {
  if (transformNode) transformNode->Show();
}

// Works on top of earlier scaling: 2 applied twice makes 4. Other users of a shared geode change
// with it, and the detail levels are scaled too so that the size doesn't jump between them.
void RModel::ScaleUniform(float s) {
  if (!geode) return;
  geode->ScaleVertices(s, s, s);
  for (DGeode *level : geode->lod)
    if (level) level->ScaleVertices(s, s, s);
}

bool RModel::IsWheelPos(const char *text) { return strncmp(text, "wheelpos", 8) == 0; }

// Returns a pointer and not a value, so "wheelpos2" keeps following the centre of wheel 2 without
// the text being read again.
DVector3 *RModel::ResolvePoint(const char *text) {
  const bool wheel = strncmp(text, "wheelpos", 8) == 0;
  const bool susp = strncmp(text, "susppos", 7) == 0;
  if (wheel || susp) {
    const char c = text[wheel ? 8 : 7];
    int n = c - '0';
    // A bare "wheelpos" has its terminating zero here and fails like a letter or an 8; each falls
    // back to index 0 after the warning.
    if (c < '0' || c > '7') {
      qwarn("RModel: from or to '%s' out of range 0..%d", text, 8);
      n = 0;
    }
    return wheel ? &car->wheel[n]->centre : &car->susp[n]->position;
  }
  // Numbers that sscanf doesn't find stay 0: "1 2" gives (1, 2, 0).
  float v[3] = {0, 0, 0};
  sscanf(text, "%f %f %f", &v[0], &v[1], &v[2]);
  fixedPoint.Set(v[0], v[1], v[2]);
  if (car && MovesCG()) fixedPoint -= car->cgShift;
  return &fixedPoint;
}

// At 90 degrees an offset of (0, 0, 1) becomes (1, 0, 0). It reads wheel 1, so a car with fewer
// than two wheels gets its offset back unturned.
DVector3 RModel::RotatedOffset(const DVector3 &o, bool rotate) const {
  if (!rotate || !car || car->wheelCount < 2) return o;
  // The steering angle of wheel 1 turns the offset about the body's y axis.
  const float a = car->wheel[1]->steerAngle;
  const float c = cosf(a), s = sinf(a);
  return DVector3(o.x * c + o.z * s, o.y, o.z * c - o.x * s);
}

void RModel::GetFromPoint(DVector3 &out) const {
  out = *fromPoint + RotatedOffset(fromOffset, flags & FROM_ROTATE);
}

void RModel::GetToPoint(DVector3 &out) const {
  out = *toPoint + RotatedOffset(toOffset, flags & TO_ROTATE);
}

// Builds a matrix whose origin is the 'from' point and whose y axis, d, points from 'to' back
// towards 'from', so the model reaches along its negative y. With 'from' at (0, 1, 0) and 'to' at
// the origin, d is (0, 1, 0).
void RModel::UpdatePlacement() {
  if (!(flags & FROM_TO)) {
    placement.SetIdentity();
    return;
  }
  if (!car) return;
  DVector3 f, t;
  GetFromPoint(f);
  GetToPoint(t);
  DVector3 d;
  (t - f).GetNormalized(d);
  d = d * -1.0f;
  DVector3 u = alignAxis;
  // Without an align axis, u is taken at right angles to both the z axis and d.
  if (u.IsZero()) u.Cross(DVector3(0, 0, 1), d);
  DVector3 r;
  r.Cross(d, u);
  r.Normalize();
  d.Normalize();
  u.Normalize();
  // The length has to be set after d is normalized, or it would be lost. With the ends 2 apart and
  // scale 1, d has length 2 and the model's point (0, -1, 0) lands on 'to'.
  if (flags & FIT) d = d * (f - t).Length();
  d = d * scale;
  float *m = placement.m;
  m[0] = r.x, m[1] = r.y, m[2] = r.z, m[3] = 0;
  m[4] = d.x, m[5] = d.y, m[6] = d.z, m[7] = 0;
  m[8] = u.x, m[9] = u.y, m[10] = u.z, m[11] = 0;
  m[12] = f.x, m[13] = f.y, m[14] = f.z, m[15] = 1;
}

// Materials without a shader are passed over; null means that none has one or that there is no
// geode.
DShader *RModel::GetFirstShader() const {
  if (!geode) return nullptr;
  for (int i = 0; i < geode->GetMaterialCount(); i++) {
    DMaterial *m = geode->GetMaterial(i);
    if (m && m->GetShader()) return m->GetShader();
  }
  return nullptr;
}

// False stands for no geode, a file that can't be opened, or a failed export; only the first gives
// a warning here.
bool RModel::Save() {
  if (!geode) {
    qwarn("RModel:Save() called without Load() first");
    return false;
  }
  QFile f(fileName.GetCString(), QFile::WRITE);
  return f.IsOpen() && geode->ExportDOF(&f);
}

bool RModel::LoadAnimation(const char *modelPath, DSkeleton **skeletonOut, DSkin **skinOut,
                           DAnimation **animationOut) {
  return kzmLoadModelAnimation(modelPath, skeletonOut, skinOut, animationOut);
}

// Clears the nodes' pointers before deleting, or they would go on pointing at freed memory. Nodes
// that carry another skin are left alone, and a second call finds only null pointers and does
// nothing.
void RModel::FreeAnimation() {
  if (geodeNode && skin) {
    for (WorldNode *c = geodeNode->GetFirstChild(); c; c = c->GetNext()) {
      if (strcmp(c->GetTypeName(), "geob") != 0) continue;
      auto *g = static_cast<WorldGeobNode *>(c);
      if (g->skin == skin) g->skin = nullptr, g->bones = nullptr;
    }
    // BindSkin may have put the skin in level 0 of a lod node, which the loop over direct children
    // doesn't reach.
    if (WorldLODNode *lod = geodeNode->GetLODNode()) {
      WorldGeodeNode *level0 = lod->GetDetailNode(0);
      WorldNode *g = level0 ? level0->GetFirstChild() : nullptr;
      if (g && strcmp(g->GetTypeName(), "geob") == 0) {
        auto *geob = static_cast<WorldGeobNode *>(g);
        if (geob->skin == skin) geob->skin = nullptr, geob->bones = nullptr;
      }
    }
  }
  delete skin;
  skin = nullptr;
  delete skeleton;
  skeleton = nullptr;
  delete animation;
  animation = nullptr;
}
