// One car's 1 ms step, the part after the world's update, and the frame's
// work. The order inside the step is fixed: parts later in it read what the
// earlier ones wrote this step. Nothing here allocates, writes files, logs or
// locks.
#include "engine/car/rcar.h"

#include "engine/car/carpilotcontroller.h"
#include "engine/car/rbody.h"
#include "engine/car/rmovablepart.h"
#include "engine/car/rcardamage.h"
#include "engine/car/rcarlight.h"
#include "engine/car/rdriveline.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rinternalphysics.h"
#include "engine/car/rpartialphysics.h"
#include "engine/car/rroutebase.h"
#include "engine/car/rmodel.h"
#include "engine/car/rnetcarpredictor.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/car/rnetphysics.h"
#include "engine/core/rcontext.h"
#include "engine/core/rflags.h"
#include "engine/core/rtime.h"
#include "engine/core/vkapp.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vaska/toolkit/pvalues.h"
#include "world/nodes/worldflarenode.h"
#include "world/scene/worldtransformationnode.h"

#include <cmath>

namespace {

// Advances one car by a millisecond and then does its slower work per frame. Step picks one way to
// move the car: prediction for a network car, the physics bridge, a plug-in, or its own chain from
// forces to integration. PrepareStep, run before the physics, settles where the car is on the
// track and feeds the partial-physics library; PostIntegrate takes up the new position and stores
// the wheel position the next PrepareStep reads. PostStep handles the reset place, wrong-way
// check, lights, sound and shift requests. A timer stopped here keeps its start time.
void StopWatch(RSimStopwatch &w) {
  if (!(w.flags & RSimStopwatch::RUNNING)) return;
  w.stopTime = RSimNow();
  w.flags &= ~RSimStopwatch::RUNNING;
}

// No ground under the wheel at or beyond this distance.
constexpr float NO_GROUND = 0.99f;

} // namespace

void RCar::Step() {
  // A passive run still updates wheels, timers and track position, but computes no forces and
  // sends nothing.
  if (vkIsPassive && vkIsPassive()) {
    PrepareStep();
    return;
  }
  flasher->Update(1);

  if (IsNetworkCar()) {
    // A multiview slave's cars stand where its master's stream put them: no
    // prediction from multiplayer states, which never come to them.
    if (netState && !RCTX->multiviewSlave) netState->Update(this);
    // Network cars leave before the steering, the physics and the sending; their wheels still
    // turn.
    for (int i = 0; i < wheelCount; i++) wheel[i]->Integrate();
    StepRemoteTail();
    return;
  }

  ApplySteering();
  PrepareStep();
  StepKerbWave();

  // The first match wins: the bridge goes before a plug-in, and a plug-in before the car's own
  // physics.
  if (physicsType == PHYSICS_NETWORK) {
    if (RCTX->physicsBridge) RCTX->physicsBridge->StepCar(this);
  } else if (physicsPlugin) {
    StepPhysicsPlugin();
  } else if (body) {
    engine->CalcForces();
    // The library's aerodynamics replace the car's own wing forces, so the two are not both
    // computed.
    if (partialPhysics && (partialPhysics->flags & RPartialPhysics::AERO)) {
      // The library's input record is not the host's to fill.
      uint8_t aeroInput[64] = {};
      partialPhysics->AeroStep(aeroInput, &partialPhysics->aeroOutput);
    } else {
      CalcWingForces();
    }
    // Suspension, wheels, driveline and body follow one another so that each can use the forces
    // found just before it.
    CalcSuspensionForces();
    for (int i = 0; i < wheelCount; i++) wheel[i]->CalcForces();
    driveLine->CalcForces();
    body->CalcForces();
    driveLine->CalcAccelerations();
    if (fuel) {
      // Engine speed is in radians per second: 628.3 gives about 6000 rpm.
      const float rpm = engine->rotationV / 6.283185307179586f * 60;
      fuel->Update(engine->torque, engine->GetPeakTorque() - engine->GetBrakingTorque(rpm), rpm,
                   engine->maxRPM, telemetry->speed);
    }
    PreIntegrateWheels();
    body->ApplyForces();
    if (fuel) fuel->Integrate(0.001f);
    body->EndStep();
    // After EndStep, so the correction measures this step's new velocities, and before the wheels
    // integrate.
    if ((flags & RCAR_COLLISION_PENDING) && collisionDueTime < RSimNow())
      ApplyCollisionCorrection();
    for (int i = 0; i < wheelCount; i++) wheel[i]->Integrate();
    driveLine->Integrate();
    driveLine->SyncGearBoxVelocity();
  }
  if (views) RCTX->StepCarViews(views, 0.001f);
  if (damage) damage->Update();

  if (netState && RSimNow() >= netState->nextSendTime) {
    if (!(RCTX->flags & RMF_AUDIENCE)) RCTX->SendCarState(this);
    // Moves on even when an audience machine sends nothing. A reset sets the time to 0, so the
    // next step sends at once.
    netState->nextSendTime = RSimNow() + RCTX->rules.multiplayerTimePerUpdate;
  }
}

// A network car skips the force chain but still needs its body step closed and a pending collision
// settled.
void RCar::StepRemoteTail() {
  if (body) body->EndStep();
  if ((flags & RCAR_COLLISION_PENDING) && collisionDueTime < RSimNow()) ApplyCollisionCorrection();
}

void RCar::StepKerbWave() {
  // One period is a thousand samples; a step of 1 ms advances the phase by
  // the frequency in Hz: half the speed, at most 20.
  constexpr float SAMPLES = 1000, HALF = SAMPLES / 2;
  float frequency = GetSpeed() * 0.5f;
  // At a speed of 30 the frequency is 15 and a period lasts about 67 steps. The cap also means
  // that one subtraction is enough to wrap the phase.
  if (frequency > 20) frequency = 20;
  if (frequency >= 0.01f) {
    kerbPhase += frequency;
    if (kerbPhase >= SAMPLES) kerbPhase -= SAMPLES;
  }
  // A triangle from -1 to 1: phase 0 gives -1, 250 gives 0, 500 gives 1 and 750 gives 0 again.
  kerbLevel = kerbPhase < HALF ? 2 * kerbPhase / HALF - 1 : 1 - 2 * (kerbPhase - HALF) / HALF;
}

void RCar::PrepareStep() {
  if (body) body->PreStep();
  PrepareWheels();

  // Compares the square, so standing still means a speed below 1.
  if (body && body->velocity.LengthSquared() < 1.0f) {
    stationaryTimer.Start();
  } else {
    StopWatch(stationaryTimer);
    // Cleared as well as stopped, so that the timer measures only the current standstill.
    stationaryTimer.startTime = stationaryTimer.stopTime = 0;
  }

  if (wheelCount > 0) {
    // The front-left wheel stands for the car on the track.
    const RSurfaceInfo &s = wheel[0]->surfaceInfo;
    const float distance = GetWheelSurfaceDistance(0);
    if (s.flags & RSurfaceInfo::SPLINE_HIT) {
      // Triangles 6 and 7 both belong to node 3. A spline hit counts as on the track whatever the
      // wheel's distance to the ground.
      trackNode = s.triangleIndex / 2; // two triangles per spline line
      StopWatch(offTrackTimer);
    } else if (!s.surface || (s.surface->flags & RSurfaceType::FORBIDDEN) ||
               distance >= NO_GROUND) {
      offTrackTimer.Start();
    } else {
      StopWatch(offTrackTimer);
    }
    UpdatePitStop();
    if (distance >= NO_GROUND)
      airborneTimer.Start();
    else
      StopWatch(airborneTimer);
    // Zero is the mark left by ResetRaceState. Otherwise the last wheelPos is saved here before
    // PostIntegrate replaces it.
    if (prevWheelPos.LengthSquared() == 0)
      ConvertBodyToWorldPos(GetWheelCentre(0), prevWheelPos);
    else
      prevWheelPos = wheelPos;
  } else {
    UpdatePitStop();
  }

  if (partialPhysics && partialPhysics->IsOn()) {
    RPartialStep step;
    step.time = RSimNow();
    const DVector3 centre = body ? body->position : DVector3(0, 0, 0);
    const float c[3] = {centre.x, centre.y, centre.z};
    for (int a = 0; a < 3; a++) {
      // The box follows the world axes around the body's position: centre 10 and size 4 give 8 and
      // 12.
      step.box[a] = c[a] - 0.5f * boundSize[a];
      step.box[3 + a] = c[a] + 0.5f * boundSize[a];
    }
    partialPhysics->StepSetState(&step);
    FillPartialPhysicsState(&partialPhysics->carState);
    partialPhysics->CarSetState(&partialPhysics->carState);
  }
}

void RCar::PostIntegrate() {
  if (!body) return;
  // Wrapped first, so that the body update, the telemetry and the wheel position use the place
  // inside the box.
  WrapIntoEndlessBox();
  body->Update(0.001f);
  const float dx = body->position.x - lastPos.x, dz = body->position.z - lastPos.z;
  // Counts movement over the ground plane only; climbing adds nothing.
  odometer += sqrtf(dx * dx + dz * dz);
  lastPos.x = body->position.x;
  lastPos.z = body->position.z;
  UpdateTelemetry();
  if (wheelCount > 0) ConvertBodyToWorldPos(GetWheelCentre(0), wheelPos);
  if (partialPhysics) partialPhysics->PrintDebugStrings();
}

void RCar::PostStep() {
  const int now = RSimNow();
  // Inside the car only when the focus car's car camera is an inside one.
  const int cameraFlags = RCTX->GetCarCameraFlags();
  // Negative flags are ruled out before the mask test, since -1 has all bits set and would pass as
  // an inside camera.
  const bool inside = this == RCTX->GetFocusCar() && RCTX->GetCamMode() == 0 && cameraFlags >= 0 &&
                      (cameraFlags & (RCAM_MODEL_INCAR | RCAM_MODEL_NONE));
  SetFlag(RCAR_OUTSIDE_VIEW, !inside);
  FireGenericEvents();
  if (!IsNetworkCar() && wheelCount > 0) {
    const RSurfaceInfo &s = wheel[0]->surfaceInfo;
    // Remembers a reset place only with the wheel in the middle part of the road, away from both
    // edges.
    if ((s.flags & RSurfaceInfo::SPLINE_HIT) && s.u > 0.1f && s.u < 0.9f && body) {
      resetPosition = body->position;
      resetOffset = resetPosition - s.position;
    }
    if (RCTX->stepPhase & RPHASE_16MS) {
      const float lon = telemetry->longDistance;
      if (lastLonDistance != 0 && lon < lastLonDistance && GetSpeed() > 1.0f) {
        // The flag comes with the 51st falling sample in a row; one sample that does not fall, or
        // a low speed, starts the count again.
        if (++wrongWayCount > 50) SetRaceFlag(RACEFLAG_WRONG_DIRECTION);
      } else {
        ClearRaceFlag(RACEFLAG_WRONG_DIRECTION);
        wrongWayCount = 0;
      }
      lastLonDistance = lon;
    }
  }
  UpdateLights();
  if (body) body->PostStep();
  UpdateAudio();
  UpdateGraphics();
  for (int i = 0; i < wheelCount; i++) wheel[i]->PostStep();
  if (!IsNetworkCar()) {
    engine->ToggleSpeedLimiter();
    gearbox->ProcessShiftRequests();
  }
  // The first call has no earlier time to measure from and passes 0.
  int elapsed = lastPostStepTime ? now - lastPostStepTime : 0;
  if (pilot) pilot->Update(elapsed);
  if (body)
    for (int i = 0; i < body->movableCount; i++) body->movable[i]->Step(&elapsed);
  lastPostStepTime = now;
  if (route) route->Update();
}

void RCar::UpdateLights() {
  if (!TestFlags(RCAR_AI | RCAR_NETWORK) && RCTX->controls.value[RCTL_LIGHTS] != 0) {
    // The key must be let go before it counts again, or holding it would switch the lights on
    // every call.
    RCTX->RequireRelease(RCTL_LIGHTS);
    lightsOn = lightsOn ? 0 : 1;
  }
  if (!body) return;
  const bool flash = !IsHidden() && flasher->GetValue() == 1;
  const bool brake = !IsHidden() && AreBrakeLightsOn();
  const bool reverse = gearbox && gearbox->curGear == 1;
  const bool lit = lightsOn == 1 && !IsHidden();
  for (const RBody::LampNodes &lamp : body->lampNodes) {
    const struct {
      WorldTransformationNode *node;
      bool on;
    } lights[] = {{lamp.lightRoad, lit},
                  {lamp.light, lit && flash},
                  {lamp.braking, brake},
                  {lamp.reverse, reverse}};
    for (const auto &l : lights)
      if (l.node) l.node->SetVisible(l.on);
  }
  if (carLights) {
    if (lit)
      carLights->Show();
    else
      carLights->Hide();
  }
  // Flares up to the first empty slot, each by its rule.
  for (int i = 0; i < MAX_FLARES && flare[i]; i++) {
    bool on = false;
    if (!IsHidden()) {
      switch (flareRule[i]) {
        case FLARE_BRAKE:
          on = brake;
          break;
        case FLARE_REAR:
          on = lightsOn == 1 && flash;
          break;
        default:
          on = lightsOn == 1;
          break;
      }
    }
    if (on)
      flare[i]->Show();
    else
      flare[i]->Hide();
  }
}
