/*
 * Converts steering input in degrees to a limited steering-wheel angle in radians and shows that
 * angle on the 3-D wheel. Load reads geometry, lock and power steering curves, then derives the
 * lock ratio and a first angle from them. After that SetInput changes the angle, while
 * UpdateGraphics only reads it and places the model nodes found by Load. The lock ratio depends on
 * the car's wheels as well, so it is recomputed when a parameter changes.
 */
#include "engine/car/rsteer.h"

#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rcarblock.h"
#include "engine/car/rmodel.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/vkfiles.h"
#include "engine/core/vkformat.h"
#include "vaska/params/psystem.h"
#include "vaska/toolkit/plut.h"
#include "vendax/core/log.h"
#include "vendax/core/qcurve.h"
#include "vendax/core/qfile.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/osfiles.h"
#include "world/scene/worldtransformationnode.h"

#include <cmath>

namespace {

constexpr float STEER_DEG = 57.29578f;
constexpr int STEER_CURVE_ENTRIES = 200;
constexpr const char *STEER_DOC = "tutorial/steering.htm";
// Same order as RSteer::curve, since Load uses one index for both; each key is appended to the
// prefix.
const char *const CURVE_KEYS[RSteer::CURVES] = {
    "power_steering.assist_curve_vel",   "power_steering.assist_curve_steer",
    "power_steering.friction_curve_vel", "power_steering.friction_curve_steer",
    "power_steering.damping_curve_vel",  "power_steering.damping_curve_steer",
    "power_steering.spring_curve_vel",   "power_steering.spring_curve_steer",
};

// Starting input for Load and LoadState, in degrees; 0 without an info.
float MainSteer() { return RCTX->info ? float(RCTX->info->GetInt("dbg_controls.steer", 0)) : 0; }

} // namespace

RSteer::RSteer(RCar *car_) : car(car_) {
  // The parameters are bound to the members' addresses, so they must outlive params; the callback
  // refreshes what is derived from lock.
  params = RCarMakeSystem(car, "steer", car ? car->params : nullptr, &OnSystemParamChange, this);
  params->AddParameterFloat(PSystem::STATIC_TEXTS, "lock", "rad", &lock, STEER_DOC);
  params->AddParameterFloat(PSystem::STATIC_TEXTS, "xa", "deg", &xa, STEER_DOC);
  params->AddParameterFloat(PSystem::STATIC_TEXTS, "position_x", "m", &position.x, STEER_DOC);
  params->AddParameterFloat(PSystem::STATIC_TEXTS, "position_y", "m", &position.y, STEER_DOC);
  params->AddParameterFloat(PSystem::STATIC_TEXTS, "position_z", "m", &position.z, STEER_DOC);
  params->AddSignalFloat(PSystem::STATIC_TEXTS, "linearity", "", &linearity, STEER_DOC);
  params->AddSignalFloat(PSystem::STATIC_TEXTS, "angle", "rad", &angle, STEER_DOC);
  model = new RModel("steer", car, 0);
  modelLow = new RModel("steer_low", car, 0);
}

RSteer::~RSteer() {
  delete modelLow;
  delete model;
  FreeCurves();
  RCarDeleteSystem(car, params);
}

void RSteer::FreeCurves() {
  for (PLut *&c : curve) {
    delete c;
    c = nullptr;
  }
}

void RSteer::OnSystemParamChange(PSystemEvent *event) {
  if (event->type != PSystemEvent::PARAMETER_CHANGED) return;
  qmsg("steer system param change %s\n", event->parameter->name.GetCString());
  static_cast<RSteer *>(event->parameter->owner->GetUserData())->UpdateLockRatio();
}

bool RSteer::Load(QInfo *info, const char *prefix) {
  if (!prefix) prefix = "steer";
  char key[256];
  // Every call rewrites the one buffer, so a returned key holds only until the next call.
  auto Key = [&](const char *name) {
    snprintf(key, sizeof key, "%s.%s", prefix, name);
    return key;
  };
  position.Set(info->GetFloat(Key("x"), 0), info->GetFloat(Key("y"), 0),
               info->GetFloat(Key("z"), 0));
  if (RCTX->debugSwitches2 & RDBG2_MOVE_CG) position -= car->cgShift;
  radius = info->GetFloat(Key("radius"), 0.2f);
  xa = info->GetFloat(Key("xa"), 20);
  // The file gives degrees and lock is kept in radians, whereas xa stays in degrees until
  // UpdateGraphics.
  lock = info->GetFloat(Key("lock"), 2) / STEER_DEG;
  linearity = info->GetFloat(Key("linearity"), 1);
  model->Load(info, prefix, "model", 1);
  modelLow->Load(info, prefix, "model_low", 1);
  node = model->transformNode;
  nodeLow = modelLow->transformNode;

  // A repeated Load must drop the old tables first; a curve that is unnamed or whose file is
  // missing then stays null.
  FreeCurves();
  for (int i = 0; i < CURVES; i++) {
    qstring name;
    info->GetString(Key(CURVE_KEYS[i]), name, "");
    if (name.IsEmpty()) continue;
    qmsg("Loading power steering curve %s: %s\n", CURVE_KEYS[i], name.GetCString());
    const char *path = vkFindDataFile(name.GetCString(), car->GetCarDir());
    if (!*path || !QFileExists(path)) {
      qwarn("RSteer: power steering curve '%s' does not exist", path);
      continue;
    }
    QInfo file(path);
    QCurve c;
    c.Load(&file, "curve");
    curve[i] = new PLut(STEER_CURVE_ENTRIES);
    curve[i]->CreateFromCurve(&c);
  }
  // Both calls need the lock read above, and the ratio also reads the car's wheels as they stand
  // now.
  UpdateLockRatio();
  SetInput(MainSteer());
  return true;
}

// The first steered wheel alone decides. A lock of 12 rad over a wheel lock of 0.6 gives 20; with
// no steered wheel, or a wheel lock near zero, the ratio stays 1.
void RSteer::UpdateLockRatio() {
  lockRatio = 1;
  for (int i = 0; i < car->wheelCount; i++) {
    const RWheel *w = car->wheel[i];
    if (!w || !(w->flags & RWheel::STEERING)) continue;
    if (w->lock > 0.00001f) lockRatio = lock / w->lock;
    return;
  }
}

void RSteer::SetInput(float degrees) {
  const float x = degrees / STEER_DEG;
  if (car->IsAI()) {
    angle = x;
  } else {
    const float l =
        RCTX->controls.steerLock > 0 ? RCTX->controls.steerLock : DEFAULT_CONTROLLER_LOCK;
    const float lr = l / STEER_DEG;
    // The controller turns less far than the car's wheel, so input is scaled to half the
    // controller's lock, shaped, then stretched to half the car's. With 240 against 720 degrees,
    // linearity is 1/3, and an input of 60 degrees enters the curve as 0.5, whose result is
    // multiplied by 360 degrees.
    if (lock > lr) {
      linearity = lr / lock;
      angle = vkApplyLinearity(x / (lr / 2), linearity) * lock / 2;
    } else {
      angle = x;
      linearity = 1;
    }
  }
  // The lock spans both directions, so each side gets half: 12 rad allows -6 to 6.
  const float half = lock / 2;
  angle = angle > half ? half : angle < -half ? -half : angle;
}

bool RSteer::SaveState(QFile *f) {
  f->Write(&angle, sizeof angle);
  return true;
}

bool RSteer::LoadState(QFile *f) {
  // The saved angle is read only to move the file past it; the angle is then set anew from the
  // current setting.
  float dropped;
  f->Read(&dropped, sizeof dropped);
  SetInput(MainSteer());
  return true;
}

RFilter::RFilter(float d) { SetDamping(d); }

void RFilter::SetDamping(float d) {
  // A damping near zero would make the inverse blow up, so it becomes 1. Update closes 0.001 /
  // damping of the gap per call: 1% at 0.1.
  if (fabsf(d) < 0.00001f) {
    qwarn("RFilter; can't use 0 damping; forcing to 1");
    d = 1;
  }
  damping = d;
  invDamping = 1 / d;
}

void RSteer::UpdateGraphics() {
  if (!car || !car->body || !car->body->bodyNode) return;
  if (!node && !nodeLow) return;
  RBody *b = car->body;
  DMatrix4 m = b->bodyNode->local;
  DVector3 at;
  b->rotation.Transform(position, at);
  // The copied body matrix supplies the orientation; its translation is replaced by the body
  // position plus the mounting offset rotated into the body's attitude.
  m.m[12] = b->position.x + at.x, m.m[13] = b->position.y + at.y, m.m[14] = b->position.z + at.z;
  DMatrix4 tilt, turn;
  tilt.SetRotationX(xa / STEER_DEG);
  turn.SetRotationZ(-angle);
  // Tilt comes before turn so that the wheel spins about its tilted axis rather than the body's.
  m.PostMultiply(tilt);
  m.PostMultiply(turn);
  for (WorldTransformationNode *n : {node, nodeLow})
    if (n) n->local = m;
}
