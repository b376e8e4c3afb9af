/*
 * Turns a car's state and one "cameraN" block of settings into the view a director reads from a
 * DCamera. Load fills the offsets, flags, projection and springs, and must come before the first
 * useful Update. From then on two calls arrive through the adapter: Integrate advances the time,
 * adjustments, springs and shaker, and Update writes the resulting eye, target or angles back into
 * the adapter. The presence of a "src" tree decides whether Update reads the two springs or builds
 * yaw, pitch and roll from the body's rotation matrix.
 */
#include "engine/car/rcamera.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rmodel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rsmd.h"
#include "engine/car/rscenelock.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worldtransformationnode.h"

#include <cmath>
#include <string>

namespace {

constexpr float RAD_TO_DEG = 57.29578f;

const float ZERO[3] = {0, 0, 0};

void AsFloats(const DVector3 &v, float out[3]) { out[0] = v.x, out[1] = v.y, out[2] = v.z; }

// Where the car is drawn: its body node's translation, else the body.
DVector3 DrawnPosition(const RCar *car) {
  // Reads car and body without a test, so the caller must have checked both, as Update does.
  const RModel *model = car->body->modelBody;
  if (model && model->transformNode) {
    const float *m = model->transformNode->local.m;
    return DVector3(m[12], m[13], m[14]);
  }
  return car->body->position;
}

} // namespace

// --- The adapter -------------------------------------------------------------------

void DCamera_RCamera::UpdatePosition() { camera->Update(); }
void DCamera_RCamera::Activate() { camera->Switch(); }
bool DCamera_RCamera::HasGoodShot() { return camera->HasGoodShot(); }
void DCamera_RCamera::Step(float dt) { camera->Integrate(dt); }

// --- The camera --------------------------------------------------------------------

RCamera::RCamera(RCar *car_)
    : car(car_), adapter(&ownAdapter_), springEye(&ownSpringEye_), springTarget(&ownSpringTarget_) {
  // The pointers set above take the addresses of members that are constructed after them; nothing
  // may be read through them before this body runs.
  name = "defaultCam";
}

// The adapter and springs are members and end with the camera, so the pointers to them must never
// be deleted.
RCamera::~RCamera() = default;

bool RCamera::Load(QInfo *info) {
  char prefix[16];
  snprintf(prefix, sizeof prefix, "camera%d", number);
  auto key = [&](const char *k) { return std::string(prefix) + "." + k; };
  auto getFloat = [&](const char *k, float def) { return info->GetFloat(key(k).c_str(), def); };
  auto getInt = [&](const char *k, int def) { return info->GetInt(key(k).c_str(), def); };

  // Starting from zero keeps the bits of an earlier Load from surviving into this one.
  flags = 0;
  offset.Set(getFloat("offset.x", 0), getFloat("offset.y", -1), getFloat("offset.z", -5));
  angle.Set(getFloat("angle.x", 0), getFloat("angle.y", 0), getFloat("angle.z", 0));
  if (getInt("follow.pitch", 0)) flags |= FOLLOW_PITCH;
  if (getInt("follow.yaw", 0)) flags |= FOLLOW_YAW;
  if (getInt("follow.roll", 0)) flags |= FOLLOW_ROLL;
  if (getInt("follow.velocity", 0)) flags |= FOLLOW_VELOCITY;

  float monitorDown = 0, monitorUp = 1, monitorFov = 0;
  RCTX->GetMonitorProjection(&monitorDown, &monitorUp, &monitorFov);
  projectLeft = getFloat("project_left", 0);
  projectRight = getFloat("project_right", 1);
  projectDown = getFloat("project_down", monitorDown);
  projectUp = getFloat("project_up", monitorUp);
  // A monitor setup with a positive field of view overrides the camera's own "fov" key; 60 applies
  // when neither gives one.
  fov = monitorFov > 0 ? monitorFov : getFloat("fov", 60);

  const int model = getInt("model", 0);
  if (model == 1)
    flags |= MODEL_INCAR;
  else if (model == 2)
    flags |= MODEL_NONE;
  else if (model != 0)
    qwarn("RCamera:Load(); model %d is unknown", model);
  if (getInt("wheels", 1) == 0) flags |= NO_WHEELS;
  info->GetString(key("name").c_str(), name, "");

  springCamera = info->PathExists(key("src").c_str()) ? 1 : 0;
  springEye->Load(info, key("src").c_str());
  springTarget->Load(info, key("dst").c_str());

  const DVector3 offsetTo(getFloat("offset_to.x", 0), getFloat("offset_to.y", 0),
                          getFloat("offset_to.z", 0));
  DVector3 d = offsetTo - offset;
  // The length is squared, so the warning starts below roughly 3 mm.
  if (d.LengthSquared() < 0.00001f)
    qwarn("RCamera: camera%d's offset and offset_to are too close - move them apart", number);
  d.Normalize();
  // Keeps only the direction to offset_to. With the default offset (0, -1, -5) and offset_to at
  // the origin, d is (0, 1, 5) of length 5.1, and target becomes about (0, -0.80, -4.02).
  target = offset + d;

  const bool modelCamera = flags & (MODEL_INCAR | MODEL_NONE);
  adapter->sm_profile = modelCamera ? 1 : 0;
  adapter->focus = modelCamera ? 0 : 1;
  adapter->LoadSettings(info, prefix);
  return true;
}

void RCamera::GetOrigin(DVector3 &out) const {
  if (!car || !car->body) return;
  out = car->body->position + offset;
}

void RCamera::ResetSprings() {
  if (!car || !car->body) return;
  float p[3], v[3];
  AsFloats(car->body->position, p);
  AsFloats(car->body->velocity, v);
  springEye->Reset(p, v);
  springTarget->Reset(p, v);
}

void RCamera::Update() {
  if (!car || !car->body) return;
  // The springs step with the scene graph, maybe on the "Physics" thread.
  RSceneLock lock;
  const DVector3 P = DrawnPosition(car);
  const DMatrix3 &R = car->body->rotation;
  const float *m = R.m;
  DCamera_RCamera *cam = adapter;

  if (springCamera == 1) {
    // In other camera modes the springs keep their last targets, and the up vector below keeps its
    // last value.
    if (RCTX->GetCamMode() == 0) {
      float p[3], v[3];
      AsFloats(car->body->velocity, v);
      // Offsets are taken relative to the centre of gravity before the rotation. The X, Y and Z
      // adjustments move the eye alone; the look-at point below leaves them out.
      DVector3 local = offset - car->cg + DVector3(adjust[ADJ_X], adjust[ADJ_Y], adjust[ADJ_Z]),
               world;
      R.Transform(local, world);
      AsFloats(P + world, p);
      springEye->SetTarget(p, v);
      local = target - car->cg;
      R.Transform(local, world);
      AsFloats(P + world, p);
      springTarget->SetTarget(p, v);
    }
    // The same lift goes on eye and target, so the shake moves the view up and down without
    // tilting it.
    const float lift = cam->shaker.GetValue();
    cam->from = springEye->position;
    cam->to = springTarget->position;
    cam->from.y += lift;
    cam->to.y += lift;
    if (RCTX->GetCamMode() == 0) {
      DVector3 side;
      R.Transform(DVector3(1, 0, 0), side);
      // The order of the operands sets the sign: a view along +z with side +x gives up +y.
      cam->up.Cross(cam->to - cam->from, side);
    }
    cam->method = DCamera::METHOD_LOOKAT;
  } else if (springCamera == 0) {
    cam->method = DCamera::METHOD_YPR;
    cam->roll = adjust[ADJ_ROLL] + angle.z;
    // Normally m[3] and m[4] give the roll: -0.5 and 0.866 make 30 degrees, which is subtracted.
    // Both are zero when m[5] is 1 or -1, a pitch of 90 degrees, so the roll then comes from m[1]
    // and m[0].
    if (flags & FOLLOW_ROLL)
      cam->roll -= (m[3] == 0 && m[4] == 0 ? atan2f(m[1], m[0]) : atan2f(-m[3], m[4])) * RAD_TO_DEG;
    cam->pitch = adjust[ADJ_PITCH] + angle.x;
    // asinf needs m[5] within -1..1; 0.5 takes 30 degrees off the pitch.
    if (flags & FOLLOW_PITCH) cam->pitch -= asinf(m[5]) * RAD_TO_DEG;
    cam->yaw = adjust[ADJ_YAW] + angle.y;
    if (flags & FOLLOW_YAW) cam->yaw += atan2f(m[6], m[8]) * RAD_TO_DEG;
    cam->from = P;
    cam->to = target + DVector3(adjust[ADJ_X], adjust[ADJ_Y], adjust[ADJ_Z]);
    if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) {
      DVector3 cgWorld;
      car->ConvertBodyToWorldDir(car->cgShift, cgWorld);
      cam->from -= cgWorld;
      cam->to -= cgWorld;
    }
  } else {
    // Any other springCamera value leaves the adapter's view and projection as they were.
    return;
  }
  cam->fov = fov;
  // The extents pick the part of the view drawn (tiled output).
  cam->x0 = projectLeft;
  cam->x1 = projectRight;
  cam->y0 = projectDown;
  cam->y1 = projectUp;
  cam->aspect = RCTX->GetViewAspect();
}

void RCamera::Integrate(float dt) {
  shotTime += dt;
  for (int i = 0; i < ADJUSTMENTS; i++)
    if (adjustRate[i] != 0) adjust[i] += adjustRate[i] * dt;
  springEye->Update(dt);
  springTarget->Update(dt);
  // The shaker counts whole milliseconds, rounded to the nearest: 0.0106 s steps it by 11, where a
  // plain cast would give 10.
  adapter->shaker.Step(int(lrintf(dt * 1000)));
}
