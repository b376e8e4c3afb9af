// Putting a car somewhere from outside its step: warps to a place of the
// track with the reset of every moving part, velocities and orientation, the
// endless box, the correction that keeps two colliding cars from gaining
// momentum, and points of the car's model in the world.
#include "engine/car/rcar.h"

#include "engine/car/rbody.h"
#include "engine/car/rcardamage.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rmodel.h"
#include "engine/car/rnetcarpredictor.h"
#include "engine/car/rrobotbase.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rplugin.h"
#include "engine/core/rtime.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "world/scene/worldtransformationnode.h"

#include <cmath>
#include <cstring>

// Sets a car's state directly instead of letting forces produce it. Warp builds an orientation and
// a position from two track points, keeps them as the start a plug-in can be given, then clears
// the race state and the moving parts; the grid and pit functions look up the two points and call
// it. Collisions take two calls: MarkCollision stores both cars' velocities and a due time, and
// ApplyCollisionCorrection, called from the step after that time, scales the new velocities down
// to the stored total.
void RCar::Warp(const RCarPlace &place, bool withPlugin) {
  if (!body) return;
  // Facing from `to` towards `from`, upright.
  DVector3 d = place.from - place.to, right, up(0, 1, 0), newUp;
  // With up as (0, 1, 0) right becomes (d.z, 0, -d.x), level on any slope; d = (0, 0, 1) gives
  // right (1, 0, 0) and newUp (0, 1, 0). The two points must differ in x or z, or right is a zero
  // vector.
  right.Cross(up, d);
  newUp.Cross(d, right);
  // d must have unit length for the matrix and for the step back by half the car's length below.
  d.Normalize();
  right.Normalize();
  newUp.Normalize();
  DMatrix3 m;
  const DVector3 *columns[3] = {&right, &newUp, &d};
  for (int col = 0; col < 3; col++) {
    m.m[col] = columns[col]->x;
    m.m[3 + col] = columns[col]->y;
    m.m[6 + col] = columns[col]->z;
  }
  DQuaternion q;
  q.FromMatrix(m);
  body->orientation = q;
  body->CalcRotationMatrix();
  SetRotation(q);

  // The front at `from`, the wheels on the ground.
  DVector3 pos = place.from - d * (0.5f * body->boxSize[2]);
  pos.y += GetWarpHeight();
  body->SetPosition(pos);
  // PostIntegrate adds the distance from lastPos to the odometer, so without this the jump would
  // count as driven.
  lastPos = pos;

  // Where a reset puts the car back.
  resetPosition = place.from;
  resetOffset = place.to;
  resetTrackInfo[0] = 0;
  resetTrackInfo[1] = 1;
  // Read back from the body, so this has to follow the rotation and SetPosition above.
  initialCond.position = body->position;
  initialCond.orientation = body->orientation;
  initialCond.rotation3.FromQuaternionSquaredNorm(body->orientation,
                                                  body->orientation.Dot(body->orientation));
  initialCond.rotation4.FromMatrix3(initialCond.rotation3, true);

  // What a physics plug-in starts from: its axes are (z, x, y).
  if (withPlugin) {
    // Velocity, gear and rpm are not filled in below, so the plug-in gets them as zero.
    memset(&pluginInitialCond, 0, sizeof pluginInitialCond);
    pluginInitialCond.position[0] = initialCond.position.z;
    pluginInitialCond.position[1] = initialCond.position.x;
    pluginInitialCond.position[2] = initialCond.position.y;
    float heading, bank, attitude;
    initialCond.rotation3.ToEuler(heading, bank, attitude);
    RCTX->ConsolePrint("Warp: yaw %.2f, pitch %.2f, roll %.2f (degrees)\n",
                       double(heading * 57.2958f), double(attitude * 57.2958f),
                       double(bank * 57.2958f));
    // Converted on a copy, so that initialCond keeps the car's own axis order.
    DMatrix3 r = initialCond.rotation3;
    r.TransposeCycleAxesBack();
    memcpy(pluginInitialCond.rotation, r.m, sizeof pluginInitialCond.rotation);
    if (physicsPlugin) {
      RCTX->Pause(true);
      qdbg("RCar:Warp: initialCond vel %.3f, gear %d, rpm %.3f\n",
           double(pluginInitialCond.velocity[0]), pluginInitialCond.gear,
           double(pluginInitialCond.rpm));
      physicsPlugin->IOCtl(RPhysicsPlugin::IOCTL_INITIAL_CONDITIONS, &pluginInitialCond);
      physicsPlugin->Restart();
      char error[260] = {};
      // The message text starts at the fifth byte; in the zeroed buffer error[4] stays 0 if
      // nothing was written.
      if (physicsPlugin->GetError(error) && error[4]) {
        qwarn("Dynaxo/DLL plugin '%s' error: %s\n", physicsPlugin->GetName(), error + 4);
        RCTX->ConsolePrint("Dynaxo/DLL plugin '%s' error: %s\n", physicsPlugin->GetName(),
                           error + 4);
      }
      RCTX->Pause(false);
    }
  }

  // Every moving part from rest; the motion platforms fade their cues in.
  RCTX->ResetMotionTimers();
  ResetRaceState();
  body->ApplyDebugVelocity();
  for (int i = 0; i < wheelCount; i++) wheel[i]->Reset();
  engine->Reset();
  driveLine->Reset();
  gearbox->Reset();

  // Chosen after the gearbox reset, so that it holds whatever gear the reset leaves. Gear 1 is the
  // one UpdateLights shows as reverse.
  gearbox->SetGear(TestFlags(RCAR_AUTO_CLUTCH) ? 2 : RGearBox::NEUTRAL);

  // A network car follows its states from here.
  if (netState) netState->Reset(this);
}

// Kind 0 is the grid and 1 the pits; other kinds do nothing. A missing place gives a warning and
// leaves the car where it is.
void RCar::WarpToGridOrPit(int kind, int n) {
  RCarPlace place;
  if (kind == 0) {
    if (RCTX->GetTrackPlace(0, n, &place.from, &place.to)) {
      Warp(place, true);
      if (body) body->SyncMovables();
    } else {
      qwarn("Missing grid pos #%d", n);
    }
  } else if (kind == 1) {
    if (RCTX->GetTrackPlace(1, n, &place.from, &place.to))
      Warp(place, true);
    else
      qwarn("Missing pit pos #%d", n);
  }
}

void RCar::WarpToRacePositionGrid() {
  int pos = RCTX->GetGridPosition(this);
  RCTX->ConsolePrint("Car %d: pos %d\n", index, pos);
  // Without a grid position the car's index picks the place, and in racing class 1 each car goes
  // to place 0.
  if (pos == -1) pos = index;
  if (RCTX->GetTrackRacingClass() == 1) pos = 0;
  RCarPlace place;
  if (RCTX->GetTrackPlace(0, pos, &place.from, &place.to)) {
    Warp(place, true);
    if (body) body->SyncMovables();
  } else {
    qwarn("Missing grid pos #%d", pos);
  }
  // From here on the work is done even if no grid place was found.
  if (fuel) fuel->Refill();
  if (damage) damage->Reset();
  if (telemetry) telemetry->Reset();
  flags &= ~RCAR_FINISHED;
  raceFlags = 0;
  if (flags & RCAR_PACECAR) flags |= RCAR_PACECAR_LEADING;
}

void RCar::SetRotationalVelocity(const DVector3 &w) {
  if (!body) return;
  body->omega = w;
  body->SetOmega(w);
}

void RCar::SetRotation(const DQuaternion &q) {
  if (!body) return;
  body->orientation = q;
  body->CalcRotationMatrix();
  body->SetRotation(q);
  body->SetPosition(body->position);
}

bool RCar::WrapIntoEndlessBox() {
  DVector3 lo, hi;
  // A box with no extent in x counts as no box.
  if (!body || !RCTX->GetTrackEndlessBox(&lo, &hi) || fabsf(hi.x - lo.x) <= 0.00001f) return false;
  DVector3 p = body->position;
  bool moved = false;
  float *axes[3] = {&p.x, &p.y, &p.z};
  const float mins[3] = {lo.x, lo.y, lo.z}, maxs[3] = {hi.x, hi.y, hi.z};
  for (int a = 0; a < 3; a++) {
    // Shifts by one box size per call: between -1000 and 1000, x = 1003 becomes -997.
    const float size = maxs[a] - mins[a];
    if (*axes[a] < mins[a]) {
      *axes[a] += size;
      moved = true;
    } else if (*axes[a] > maxs[a]) {
      *axes[a] -= size;
      moved = true;
    }
  }
  if (moved) body->SetPosition(p);
  return moved;
}

void RCar::MarkCollision(RCar *other) {
  collisionPending = 1;
  // A further contact while one is pending keeps the first partner, velocities and due time.
  if (flags & RCAR_COLLISION_PENDING) return;
  // Set before the other car is marked, since that call checks this flag; otherwise the two would
  // mark each other without end.
  flags |= RCAR_COLLISION_PENDING;
  if (other && !(other->flags & RCAR_COLLISION_PENDING)) other->MarkCollision(this);
  collisionPartner = other;
  // Step compares with a strict less-than, so even with no delay the correction waits until the
  // clock has moved on.
  collisionDueTime = RSimNow() + (RCTX->info ? RCTX->info->GetInt("dbg_car.collide_time", 0) : 0);
  if (body) {
    collisionVelocity = body->velocity;
    collisionAngVelocity = body->omega;
  }
}

void RCar::ApplyCollisionCorrection() {
  if (!(flags & RCAR_COLLISION_PENDING)) return;
  flags &= ~RCAR_COLLISION_PENDING;
  if (!(RCTX->debugSwitches & RDBG_CONSERVE_MOMENTUM) || !body) return;
  // A partner without a body is left out, and this car is then measured alone.
  RCar *other = collisionPartner && collisionPartner->body ? collisionPartner : nullptr;
  const float m1 = GetTotalMass(), m2 = other ? other->GetTotalMass() : 0;

  // Sums mass times speed, without direction. Two cars of 1000 at 20 and 0 before, 15 and 10 now,
  // give r = 20000 / 25000 = 0.8 and end at 12 and 8. Only r below 1 is applied, so speed lost in
  // the impact is not given back.
  float now = m1 * body->velocity.Length() + (other ? m2 * other->body->velocity.Length() : 0);
  float before =
      m1 * collisionVelocity.Length() + (other ? m2 * other->collisionVelocity.Length() : 0);
  if (now < 0.00001f) return;
  float r = before / now;
  if (r < 1) {
    SetVelocity(body->velocity * r);
    if (other) other->SetVelocity(other->body->velocity * r);
  }

  now = m1 * body->omega.Length() + (other ? m2 * other->body->omega.Length() : 0);
  before =
      m1 * collisionAngVelocity.Length() + (other ? m2 * other->collisionAngVelocity.Length() : 0);
  if (now < 0.00001f) return;
  r = before / now;
  if (r < 1) {
    SetRotationalVelocity(body->omega * r);
    if (other) other->SetRotationalVelocity(other->body->omega * r);
  }
}

// Has to run before MarkCollision for the pair, because the pending flag set there stops the
// sending.
void RCar::SendCollisionVelocities(RCar *a, RCar *b) {
  if (!a || !b || (a->flags & RCAR_COLLISION_PENDING) || (b->flags & RCAR_COLLISION_PENDING))
    return;
  RCTX->SendCollisionVelocities(a, b);
}

// Without a model node the point comes back unchanged, still in model coordinates.
void RCar::ModelToWorld(const DVector3 &in, DVector3 &out) const {
  const WorldTransformationNode *node =
      body && body->modelBody ? body->modelBody->transformNode : nullptr;
  if (node)
    node->local.TransformPoint(in, out);
  else
    out = in;
}
