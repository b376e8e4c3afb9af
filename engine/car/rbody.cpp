/*
 * Builds a car's body from its settings as a Newton rigid body, computes the forces on it and
 * picks the models the current camera shows. CalcForces leaves its results in gravityForce,
 * aeroForce and hoverForce, and ApplyForces adds them to the sums that PreStep cleared, so the
 * three must run as PreStep, CalcForces, ApplyForces. Load drops the models of an earlier load
 * before it reads new ones. The body, interior and lamp nodes are borrowed from the models and go
 * stale with them, so DestroyModels clears both together.
 */
#include "engine/car/rbody.h"

#include "engine/car/rcar.h"
#include "engine/car/rcarblock.h"
#include "engine/car/rengine.h"
#include "engine/car/rmodel.h"
#include "engine/car/rmovablepart.h"
#include "engine/car/rpartialphysics.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "kzm/model/dgeode.h"
#include "platform/gl/pgl.h"
#include "platform/newton/newton.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/pdraftzone.h"
#include "vendax/core/log.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worldtransformationnode.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// "<prefix>.<name>" into a fixed buffer: keys are built at load only.
struct BodyKey {
  char text[128];
  // A key longer than 127 characters is cut off, not written past the buffer.
  BodyKey(const char *prefix, const char *name) {
    snprintf(text, sizeof text, "%s.%s", prefix, name);
  }
  // The pointer lives only as long as the key object: a temporary in a call ends with that full
  // expression, so the result must not be stored.
  operator const char *() const { return text; }
};

} // namespace

RBody::RBody(RCar *car_) : PRigidBody(RCTX->newtonWorld, "carBody"), car(nullptr) {
  SetTimeStep(0.001f);
  // The tyres, springs and drag are the car's only damping.
  NewtonBody *nb = GetNewtonBodyHandle();
  NewtonBodySetLinearDamping(nb, 0);
  const float noDamping[3] = {0, 0, 0};
  NewtonBodySetAngularDamping(nb, noDamping);
  box = new DBox();
  draftZone = new PDraftZone();
  if (car_ && car_->params) {
    // The system is handed the addresses of this body's own coefficients, so it must not outlive
    // the body; the destructor deletes it.
    aeroParams = RCarMakeSystem(car_, "body", car_->params);
    constexpr const char *help = "tutorial/aerodynamics.htm";
    aeroParams->AddParameterFloat(PSystem::STATIC_TEXTS, "cy", "", &cy, help);
    aeroParams->AddParameterFloat(PSystem::STATIC_TEXTS, "cz", "", &cz, help);
    aeroParams->AddParameterFloat(PSystem::STATIC_TEXTS, "cx", "", &cx, help);
    aeroParams->AddParameterFloat(PSystem::STATIC_TEXTS, "area", "m^2", &area, help);
  }
  ApplyDebugVelocity(); // without the car: only the cached velocities
  car = car_;
}

RBody::~RBody() {
  DestroyModels();
  delete box;
  delete draftZone;
  RCarDeleteSystem(car, aeroParams);
}

// Each pointer is nulled after its delete, so the method can run again, as it does when a loaded
// body is destroyed or loaded anew.
void RBody::DestroyModels() {
  RModel **named[] = {&modelBody,       &modelIncar,        &modelCollide,     &modelBraking[0],
                      &modelBraking[1], &modelLight[0],     &modelLight[1],    &modelReverse[0],
                      &modelReverse[1], &modelLightRoad[0], &modelLightRoad[1]};
  for (RModel **m : named) {
    delete *m;
    *m = nullptr;
  }
  for (LampNodes &n : lampNodes) n = LampNodes();
  bodyNode = incarNode = nullptr;
  for (RGenericModel *&m : genericModel) {
    delete m;
    m = nullptr;
  }
  genericLoaded = 0;
  for (int i = 0; i < movableCount; i++) {
    delete movable[i];
    movable[i] = nullptr;
  }
  movableCount = 0;
}

// Only the drawn body, cockpit and lamp models are scaled; the collision box and hull and the
// generic and movable parts keep their size.
void RBody::ScaleModels(float s) {
  RModel *named[] = {modelBody,         modelIncar,       modelBraking[0], modelBraking[1],
                     modelLight[0],     modelLight[1],    modelReverse[0], modelReverse[1],
                     modelLightRoad[0], modelLightRoad[1]};
  for (RModel *m : named)
    if (m) m->ScaleUniform(s);
}

void RBody::UpdateGenericModels() {
  // Visits only the set bits, lowest first; left &= left - 1 drops the one just handled. A mask of
  // 0x12 places slots 1 and 4 and then stops.
  for (uint64_t left = genericLoaded; left; left &= left - 1) {
    RGenericModel *m = genericModel[std::countr_zero(left)];
    if (!(m->genericFlags & RGenericModel::SCRIPT_PLACED)) m->UpdatePlacement();
  }
}

void RBody::PostStep() {
  // A hidden car leaves before the upload too, so its dents stay listed until a frame in which it
  // is shown.
  if (car->IsHidden()) return;
  // The wheels draw only while the car camera looking at this car lets them.
  const int cameraFlags = RCTX->GetCarCameraFlags();
  if (car == RCTX->GetFocusCar() && RCTX->GetCamMode() == 0 && cameraFlags >= 0) {
    car->SetWheelsVisible(!(cameraFlags & RCAM_NO_WHEELS));
    // The interior flag is tested first and wins if the flag for no models is set as well.
    if (cameraFlags & RCAM_MODEL_INCAR) {
      car->ShowInteriorModels();
    } else if (cameraFlags & RCAM_MODEL_NONE) {
      car->HideAllModels();
    } else {
      car->ShowExteriorModels();
      car->SetWheelsVisible(true);
    }
  } else {
    car->ShowExteriorModels();
    car->SetWheelsVisible(true);
  }
  UpdateGenericModels();
  UploadDamagedTextures();
}

// The order of the steps matters: LoadShape creates modelBody, whose detail levels
// LoadTextureDamage checks. A model that fails to load does not fail the call.
bool RBody::Load(QInfo *info, const char *prefix) {
  const char *p = prefix ? prefix : "body";
  DestroyModels();
  SetPosition(DVector3(0, 0, 0));

  LoadMass(info, p);
  LoadAero(info);
  LoadShape(info, p);
  LoadPartModels(info, p);
  LoadMovables(info);

  if (info->PathExists(BodyKey(p, "restitution_coeff")))
    qwarn(
        "car.ini of '%s' has %s defined, which is obsolete. Use velkor.ini's collision.restitution "
        "instead",
        car->carName.GetCString(), BodyKey(p, "restitution_coeff").text);
  // ContactCallback is static and casts its user pointer back to an RBody, so the callback and
  // this pointer have to be set together.
  SetContactCallback(&ContactCallback);
  SetCallbackUser(this);
  LoadTextureDamage(info);
  return true;
}

void RBody::LoadMass(QInfo *info, const char *p) {
  float m = info->GetFloat(BodyKey(p, "mass"), 750);
  const float ix = info->GetFloat(BodyKey(p, "inertia.x"), 0);
  const float iy = info->GetFloat(BodyKey(p, "inertia.y"), 0);
  const float iz = info->GetFloat(BodyKey(p, "inertia.z"), 0);
  // Keeps the mass positive: a missing key gives 750, but a 0 in the settings becomes 0.1.
  if (m < 0.1f) m = 0.1f;
  mass = m;
  StoreMass(m);
  inertia.Set(ix, iy, iz);
}

// Without aero.body keys the area and coefficients are 0 and CalcForces yields no body drag. These
// keys do not follow the prefix given to Load.
void RBody::LoadAero(QInfo *info) {
  float center[3] = {0, 0, 0};
  info->GetFloats("aero.body.center", 3, center);
  aeroCenter.Set(center[0], center[1], center[2]);
  cy = info->GetFloat("aero.body.cy", 0);
  cz = info->GetFloat("aero.body.cz", 0);
  cx = info->GetFloat("aero.body.cx", 0);
  area = info->GetFloat("aero.body.area", 0);
  draftZone->Load(info, "aero.draft");
}

void RBody::LoadShape(QInfo *info, const char *p) {
  restitution = info->GetFloat(BodyKey(p, "restitution_coeff"), 0.1f);
  boxSize[0] = info->GetFloat(BodyKey(p, "width"), 1);
  boxSize[1] = info->GetFloat(BodyKey(p, "height"), 0.4f);
  boxSize[2] = info->GetFloat(BodyKey(p, "length"), 3);

  modelBody = new RModel("body", car, 0);
  // If the body model does not load, bodyNode stays null and the car gets no collision shape or
  // material group here.
  if (modelBody->Load(info, p, "model")) {
    bodyNode = modelBody->transformNode;
    DBox bounds;
    modelBody->geode->GetBoundingBox(bounds);
    float offset[3] = {0, 0, 0};
    info->GetFloats(BodyKey(p, "box_offset"), 3, offset);
    const DVector3 boxOffset(offset[0], offset[1], offset[2]);
    shapeOffsetPosition = boxOffset;
    *box = bounds;
    // A manual box keeps the configured size around the model's centre: width 2 with the centre at
    // x = 0.1 spans -0.9 to 1.1, and a box_offset of 0.5 moves that to -0.4 to 1.6. Otherwise the
    // model's bounds replace the configured size.
    if (info->GetInt(BodyKey(p, "manual_box"), 0) != 0) {
      DVector3 c;
      bounds.GetCenter(c);
      const DVector3 half(boxSize[0] * 0.5f, boxSize[1] * 0.5f, boxSize[2] * 0.5f);
      box->Set(c - half, c + half);
    } else {
      boxSize[0] = bounds.SizeX();
      boxSize[1] = bounds.SizeY();
      boxSize[2] = bounds.SizeZ();
    }
    box->min += boxOffset;
    box->max += boxOffset;

    if (!car->IsGhost() && !(RCTX->flags & RMF_AUDIENCE)) {
      modelCollide = new RModel("collide", car, RModel::COLLIDE_ONLY);
      // The hull is tried only once its model has loaded; if either fails, a plain box takes its
      // place and modelCollide goes back to null.
      if (!modelCollide->Load(info, p, "model_collide") ||
          !CreateConvexHull(modelCollide->geode, nullptr)) {
        delete modelCollide;
        modelCollide = nullptr;
        DVector3 c;
        box->GetCenter(c);
        // The last row is the translation: it puts the box shape at the centre of the box, which
        // already includes box_offset.
        const float offsetMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, c.x, c.y, c.z, 1};
        CreateBox(DVector3(boxSize[0], boxSize[1], boxSize[2]), offsetMatrix);
      }
      LoadMaterialGroup(info, p);
    }
  }
}

void RBody::LoadPartModels(QInfo *info, const char *p) {
  const struct {
    RModel **slot;
    const char *name, *key;
  } parts[] = {
      {&modelIncar, "incar", "model_incar"},
      {&modelBraking[0], "braking0", "model_braking_l"},
      {&modelBraking[1], "braking1", "model_braking_r"},
      {&modelLight[0], "light0", "model_light_l"},
      {&modelLight[1], "light1", "model_light_r"},
      {&modelReverse[0], "reverselight0", "model_reverse_l"},
      {&modelReverse[1], "reverselight1", "model_reverse_r"},
      {&modelLightRoad[0], "lightroad0", "model_lightroad_l"},
      {&modelLightRoad[1], "lightroad1", "model_lightroad_r"},
  };
  for (const auto &part : parts) {
    *part.slot = new RModel(part.name, car, 0);
    (*part.slot)->Load(info, p, part.key);
  }
  // The model objects exist even when their load failed, so they can be read without a null check;
  // a missing model shows as a null node.
  incarNode = modelIncar->transformNode;
  for (int side = 0; side < 2; side++)
    lampNodes[side] = {modelBraking[side]->transformNode, modelLight[side]->transformNode,
                       modelReverse[side]->transformNode, modelLightRoad[side]->transformNode};
  for (int i = 0; i < MAX_GENERIC; i++) {
    char name[24], key[24];
    snprintf(name, sizeof name, "generic%d", i);
    snprintf(key, sizeof key, "model%d", i);
    genericModel[i] = new RGenericModel(name, car, RModel::GENERIC);
    genericModel[i]->Load(info, "graphics.generic", key, 2);
    // The one is widened before the shift because slots from 32 up would not fit a 32-bit int.
    if (genericModel[i]->IsLoaded()) genericLoaded |= uint64_t(1) << i;
  }
}

void RBody::ApplyDebugVelocity() {
  QInfo *info = RCTX->info;
  if (info) {
    omega.Set(info->GetFloat("dbg_car.av_pitch", 0), info->GetFloat("dbg_car.av_yaw", 0),
              info->GetFloat("dbg_car.av_roll", 0));
    velocity.Set(info->GetFloat("dbg_car.vx", 0), info->GetFloat("dbg_car.vy", 0),
                 info->GetFloat("dbg_car.vz", 0));
  } else {
    omega.Set(0, 0, 0);
    velocity.Set(0, 0, 0);
  }
  if (!car) return;
  const DVector3 v = velocity, w = omega;
  car->SetVelocity(v);
  car->SetRotationalVelocity(w);
}

void RBody::SyncMovables() {
  // The cached matrix follows the world's; the movable parts follow it.
  bodyMatrix.SetIdentity();
  // Transposes the row-major 3x3 rotation into the column-major 4x4 matrix: row 0, column 2 goes
  // from rotation.m[2] to bodyMatrix.m[8]. SetIdentity has already filled the elements this loop
  // and the position leave alone.
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) bodyMatrix.m[4 * col + row] = rotation.m[3 * row + col];
  bodyMatrix.m[12] = position.x;
  bodyMatrix.m[13] = position.y;
  bodyMatrix.m[14] = position.z;
  for (int i = 0; i < movableCount; i++) movable[i]->PlaceModel(bodyMatrix);
}

void RBody::LoadMovables(QInfo *info) {
  movableCount = 0;
  for (int i = 0; i < MAX_MOVABLE; i++) {
    char path[40];
    snprintf(path, sizeof path, "graphics.movable.model%d", i);
    if (!info->PathExists(path)) break;
    // Each part's body ids count from a free id of its own, so the same
    // part on two cars never shares one.
    RMovablePart *part = RCTX->HasCarMakers()
                             ? RCTX->LoadMovablePart(path, info, PRigidBody::GetFreeID(), car)
                             : nullptr;
    if (!part) {
      qwarn("Failed to load animated %s of car %s.", path, car ? car->carName.GetCString() : "");
      break;
    }
    if (RModel *model = part->GetPartModel()) model->flags = 0; // a plain model part
    movable[movableCount++] = part;
  }
  // Joints are made in a second pass, when all the parts that loaded are in the list. A part that
  // failed ended the loading, but those before it are kept and jointed.
  for (int i = 0; i < movableCount; i++) movable[i]->CreateJoints();
}

// Without the clearing, forces would pile up from step to step. The zone is moved here because the
// neighbours' CalcForces queries it.
void RBody::PreStep() {
  ClearForces();
  draftZone->Set(position, velocity);
}

void RBody::CalcForces() {
  const float g = RCTX->env.gravity, rho = RCTX->env.airDensity;
  gravityForce.Set(0, -car->GetBodyAndEngineMass() * g, 0);

  // The slipstream of the cars on either side along the track; unclamped,
  // so being in a wake and in front of another car can turn the drag.
  float f = 0;
  if (car->carAhead && car->carAhead->body)
    f += car->carAhead->body->draftZone->GetFactor(position);
  if (car->carFollowing && car->carFollowing->body)
    f += car->carFollowing->body->draftZone->GetFactor(position);

  const float v = velocityBody.z;
  // v * fabsf(v) keeps the sign, so the drag also opposes reversing. With rho 1.2, area 2, v 50
  // and f 0.2 it is -3000 * 0.8 = -2400, and a cx of 0.3 makes that -720 along z.
  const float drag = -0.5f * rho * area * v * fabsf(v) * (1 - f);
  aeroForce.Set(cy * drag, cz * drag, cx * drag);
  if (car->flags & RCAR_HOVER) CalcHoverForces(g);
}

// A debug mode that floats the car half a metre over the ground: a height
// follower per wheel lifts it, the throttle and brakes push it along, the
// steering pushes the axles apart, and a heavy damping holds it still.
void RBody::CalcHoverForces(float g) {
  const float mass = car->GetTotalMass();
  const RCarControls &c = car->controls;
  float push = 1000 * c.throttle;
  // Brakes count only above about 0.45 m/s, so they do not push a standing car backwards.
  if (velocity.LengthSquared() > 0.2f) push -= 1000 * c.brakes;
  const float fz = 5 * push * mass * 0.001f;

  const float turn = float(int(1000 * c.steer)) * 0.5f;
  DVector3 u = ConvertWorldToBodyDir(velocity);
  // Near standstill there is no direction to normalize; the up vector stands in and leaves u.x at
  // 0.
  if (u.LengthSquared() < 0.00001f)
    u.Set(0, 1, 0);
  else
    u.Normalize();
  // The front wheels get fx and the others -fx, which turns the body; the omega.y term opposes the
  // turn.
  const float fx = mass * 0.001f * (turn - 100 * omega.y + 50 * u.x);

  const int n = car->wheelCount < MAX_HOVER_WHEELS ? car->wheelCount : MAX_HOVER_WHEELS;
  const float base = car->wheelBase > 0.00001f ? car->wheelBase : 0.00001f;
  for (int i = 0; i < n; i++) {
    const RWheel *w = car->wheel[i];
    RPIDController &pid = car->hoverPID[i];
    pid.Update(2 * (0.5f - w->surfaceInfo.contact), 0.001f);
    const bool front = w->IsFront();
    // Each axle carries weight by the other's distance: with the front axle at 1.2, the rear at
    // 1.8 and a base of 3, a front wheel's share is 0.6 and a rear one's 0.4.
    const float share = (front ? car->rearAxleDistance : car->frontAxleDistance) / base;
    const float lift = pid.GetOutput() * 3 * mass * g * share / float(car->wheelCount);
    hoverForce[i].Set(front ? fx : -fx, lift, fz);
  }
  hoverExtraForce.Set(0, 0, 0);
  // This damping goes straight into the sums instead of waiting for ApplyForces, so PreStep has to
  // have cleared them already.
  AddWorldForce(velocity * -500.0f);
}

void RBody::ApplyForces() {
  // The switch stops the whole method, tyre and aerodynamic forces included, not just the weight.
  if (RCTX->debugSwitches & RDBG_NO_BODY_GRAVITY) return;
  car->ApplyWheelForcesToBody();
  AddWorldForce(gravityForce);
  if (car->engine && car->engine->torqueReaction > 0)
    AddBodyTorque(DVector3(0, 0, car->engine->torque * car->engine->torqueReaction));
  const RPartialPhysics *partial = car->partialPhysics;
  if (partial && (partial->flags & RPartialPhysics::AERO)) {
    // The library's forces stand for the body's drag and the wings; each
    // comes in its axis order (z, x, y).
    const RPartialAero &aero = partial->aeroOutput;
    for (int k = 0; k < aero.n && k < RPartialAero::MAX_ENTRIES; k++) {
      float p[3], f[3];
      // vkCycleAxes changes its arguments in place, so it works on copies and the library's output
      // stays as it was.
      memcpy(p, aero.entry[k].point, sizeof p);
      memcpy(f, aero.entry[k].force, sizeof f);
      vkCycleAxes(p[0], p[1], p[2]);
      vkCycleAxes(f[0], f[1], f[2]);
      AddBodyForceAtBodyPos(DVector3(f[0], f[1], f[2]), DVector3(p[0], p[1], p[2]));
    }
  } else {
    // Only without the library's aerodynamics: adding both would count the drag and wings twice.
    AddBodyForceAtBodyPos(aeroForce, aeroCenter);
    car->ApplyWingForcesToBody();
  }
  if (car->robot && car->IsAI()) car->robot->ApplyForces();
  if (car->flags & RCAR_HOVER) {
    AddBodyForce(hoverExtraForce);
    // The same limit as in CalcHoverForces, so only entries that it filled are applied.
    const int n = car->wheelCount < MAX_HOVER_WHEELS ? car->wheelCount : MAX_HOVER_WHEELS;
    for (int i = 0; i < n; i++) AddBodyForceAtBodyPos(hoverForce[i], car->susp[i]->position);
  }
  // Comes after the last force so that it judges the complete sums.
  WakeIfForcesChanged();
}

void RBody::PaintSetup() {
  if (!modelBody || !modelBody->transformNode) {
    qerr("RBody:PaintSetup(); no model matrix - body has a 3D model attached?");
    return;
  }
  // The matrix is multiplied without being pushed, so the caller has to save and restore it.
  glMultMatrixf(modelBody->transformNode->local.m);
}

void RBody::EndStep() { car->collisionPending = 0; }

void vkPaintBox(float width, float height, float length, bool wire) {
  const float x = width * 0.5f, y = height * 0.5f;
  // Each face: its normal, then its corners counter-clockwise seen from
  // outside.
  const float faces[6][5][3] = {
      {{0, 0, -1}, {-x, -y, 0}, {-x, y, 0}, {x, y, 0}, {x, -y, 0}},
      {{0, 0, 1}, {-x, -y, length}, {x, -y, length}, {x, y, length}, {-x, y, length}},
      {{-1, 0, 0}, {-x, -y, 0}, {-x, -y, length}, {-x, y, length}, {-x, y, 0}},
      {{1, 0, 0}, {x, -y, 0}, {x, y, 0}, {x, y, length}, {x, -y, length}},
      {{0, -1, 0}, {-x, -y, 0}, {x, -y, 0}, {x, -y, length}, {-x, -y, length}},
      {{0, 1, 0}, {-x, y, 0}, {-x, y, length}, {x, y, length}, {x, y, 0}},
  };
  if (wire) glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glBegin(GL_QUADS);
  for (const auto &f : faces) {
    // GL gives each vertex the normal current at that moment, so the normal, entry 0 of a face,
    // goes before its four corners.
    glNormal3fv(f[0]);
    for (int corner = 1; corner < 5; corner++) glVertex3fv(f[corner]);
  }
  glEnd();
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}
