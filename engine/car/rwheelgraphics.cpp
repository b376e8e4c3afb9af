// The visible side of a wheel: its spin models (a faster one takes over
// above its speed), the brake model and its heat glow, their placement from
// the wheel's state, the skid-mark strips, the skid intensities that marks
// and tyre sounds use, and the smoke, dust, stones and spray it spawns.
// Nothing here changes the physics.
#include "engine/car/rbody.h"
#include "engine/car/rcar.h"
#include "engine/car/rmodel.h"
#include "engine/car/rsuspension.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "vendax/core/qinfo.h"
#include "world/nodes/worldparticleemitter.h"
#include "world/nodes/worldskidmarknode.h"
#include "world/scene/worldscene.h"
#include "world/scene/worldtransformationnode.h"
#include "world/scene/worldvarnode.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

// The car's particle systems by slot (RCar::CreateParticleSystems).
enum { GRAVEL = 0, GRAVEL_SMOKE = 1, SMOKE = 2, SPRAY = 4, GRASS = 5, GRASS_SMOKE = 6 };

float ClampFx(float x, float lo, float hi) { return x < lo ? lo : x > hi ? hi : x; }

// Turns the body's row-by-row 3x3 rotation into a column-by-column 4x4 matrix; without a body the
// result stays the identity.
void WheelBodyRotation(const RBody *body, DMatrix4 &out) {
  out.SetIdentity();
  if (!body) return;
  for (int row = 0; row < 3; row++)
    for (int col = 0; col < 3; col++) out.m[4 * col + row] = body->rotation.m[3 * row + col];
}

} // namespace

// Looks for "model", "model2" up to "model5" in the wheel's section and stops at the first that
// does not load, so a gap in the numbering drops the later ones.
void RWheel::LoadModels(QInfo *info, const char *prefix) {
  FreeModels();
  for (int i = 0; i < MAX_MODELS; i++) {
    const std::string suffix = i == 0 ? std::string() : std::string(1, char('1' + i));
    RModel *m = new RModel(("wheel" + suffix).c_str(), car, 0);
    // The wheel's centre already lies in the shifted body axes: the model
    // keeps its own offset only.
    if (!m->Load(info, prefix, ("model" + suffix).c_str(), 1)) {
      delete m;
      break;
    }
    model[i] = m;
    modelNode[i] = m->transformNode;
    if (i > 0) {
      m->Hide();
      // The default speed of 0 makes PostStep prefer this model even at standstill, so a faster
      // model needs its own ".velocity" entry.
      const std::string key = std::string(prefix) + ".model" + suffix + ".velocity";
      modelVelocity[i] = info->GetFloat(key.c_str(), 0);
    }
  }
  currentModel = 0;
  modelBrake = new RModel("brake", car, 0);
  // modelBrake stays allocated whatever Load returns; the frame works through brakeNode and checks
  // that for null.
  modelBrake->Load(info, prefix, "model_brake");
  brakeNode = modelBrake->transformNode;
  if (RCTX->scene && car->groupNode) {
    heatNode = new WorldVarNode(RCTX->scene, "heat");
    RCTX->scene->AddNode(heatNode, reinterpret_cast<WorldNode *>(car->groupNode));
  }
}

void RWheel::FreeModels() {
  // The node pointers are borrowed from the models, so they are cleared with them and not deleted;
  // cleared pointers also let this run twice.
  for (int i = 0; i < MAX_MODELS; i++) {
    delete model[i];
    model[i] = nullptr;
    modelNode[i] = nullptr;
    modelVelocity[i] = 0;
  }
  delete modelBrake;
  modelBrake = nullptr;
  brakeNode = nullptr;
  delete heatNode;
  heatNode = nullptr;
}

// Shows the slow and the fast spin models together; the next PostStep cuts them down to one.
void RWheel::ShowModels() {
  for (RModel *m : model)
    if (m) m->Show();
  if (modelBrake) modelBrake->Show();
}

void RWheel::HideModels() {
  for (RModel *m : model)
    if (m) m->Hide();
  if (modelBrake) modelBrake->Hide();
}

void RWheel::PostStep() {
  // Only moves or ends the strip, using the intensities of the previous CalcSkidIntensity; new
  // points come from EmitEffects.
  UpdateSkidMarks(false);
  if (car->TestFlags(RCAR_WHEELS_VISIBLE)) {
    int choice = 0;
    const float w = fabsf(rotV);
    // The speeds must rise with the index because the search stops at the first one above |rotV|.
    // With 20 and 60 for the second and third model, a spin of 30 hides the first and settles on
    // the second.
    for (int i = 1; i < MAX_MODELS && model[i] && modelVelocity[i] <= w; i++) {
      if (modelNode[choice]) modelNode[choice]->Hide();
      choice = i;
    }
    currentModel = choice;
    if (modelNode[choice]) modelNode[choice]->Show();
    for (int i = choice + 1; i < MAX_MODELS; i++)
      if (modelNode[i]) modelNode[i]->Hide();
    if (brakeNode) brakeNode->Show();
    if (heatNode) {
      const float ambient = RCTX->env.temperature;
      // Scales the glow from ambient to maximum: 60 degrees between 20 and 100 gives 0.5.
      heatNode->value = (brakeTemp - ambient) / (brakeMaxTemp - ambient);
    }
    UpdateModelMatrix();
  } else {
    HideModels();
  }
  if (!car->TestFlags(RCAR_GHOST | RCAR_NETWORK)) CalcSkidIntensity();
}

void RWheel::UpdateModelMatrix() {
  WorldTransformationNode *node = modelNode[currentModel];
  if (!model[currentModel] || !suspension) return;
  // Swaps the vertical share of the suspension length for one along travelDir; with travelDir (0,
  // 1, 0) the two cancel and p is the wheel's centre.
  const float L = suspension->length;
  // The model's offset is in its vertices already.
  const DVector3 p = centre - DVector3(0, L, 0) + travelDir * L;
  // The level direction at right angles to the axle: an axle of (1, 0, 0) gives (0, 0, 1),
  // straight ahead.
  DVector3 world = p, f(-axis.z, 0, axis.x);
  f.Normalize();
  if (car->body) {
    world = car->body->ConvertBodyToWorldPos(p);
    f = car->body->ConvertBodyToWorldDir(f);
  }
  DVector3 up;
  up.Cross(f, axisWorld);
  // The model's axes: x along the axle, y up, z forward.
  DMatrix4 M;
  M.SetIdentity();
  const DVector3 cols[3] = {axisWorld, up, f};
  for (int c = 0; c < 3; c++)
    M.m[4 * c] = cols[c].x, M.m[4 * c + 1] = cols[c].y, M.m[4 * c + 2] = cols[c].z;
  M.m[12] = world.x, M.m[13] = world.y, M.m[14] = world.z;
  // The brake takes the matrix before the spin goes in, so it steers and travels with the wheel
  // but does not turn.
  if (brakeNode) brakeNode->local = M;
  DMatrix4 spin;
  spin.SetRotationX(rotation);
  // Multiplied on the right, so the spin acts about the model's own axle and not about a world
  // axis.
  M.PostMultiply(spin);
  if (node) node->local = M;
}

void RWheel::UpdateSkidMarks(bool add) {
  DVector3 lo, hi;
  if (RCTX->GetTrackEndlessBox(&lo, &hi)) return;
  WorldSkidmarkNode *marks = RCTX->skidmarks;
  const float i = fabsf(skidLong) + fabsf(skidLat);
  const RSurfaceType *s = surfaceInfo.surface;
  // A strip grows above 0.1 and ends below 0.02. In between, at 0.05 say, it is left alone, so an
  // intensity wavering about one limit does not chop the mark into pieces.
  if (i > 0.1f && s && !(s->flags & RSurfaceType::NO_SKID_MARKS)) {
    if (!marks) return;
    DVector3 p = contactPointWorld;
    if (add) {
      // Remembers the strip already reported to the replay, so that a switch inside AddMarkPoint
      // can be told from the strip taken here.
      int taken = skidStrip;
      if (skidStrip == -1) {
        skidStrip = taken = marks->GetFreeStrip();
        if (taken >= 0) RCTX->RecordSkidTake(taken);
      }
      skidStrip = marks->AddMarkPoint(skidStrip, p, i, width);
      // A full strip goes on in a new one: the replay takes that one too.
      if (skidStrip >= 0 && skidStrip != taken) RCTX->RecordSkidTake(skidStrip);
      if (skidStrip >= 0) RCTX->RecordSkidPoint(skidStrip, p, i);
    } else if (skidStrip != -1) {
      // Between added points the last one follows the contact point, keeping the mark up to the
      // tyre without using more points.
      marks->MoveLastMarkPoint(skidStrip, p, i, width);
    }
    return;
  }
  if (i < 0.02f && skidStrip != -1) {
    if (marks) marks->EndMarkStrip(skidStrip);
    RCTX->RecordSkidEnd(skidStrip);
    skidStrip = -1;
  }
}

void RWheel::CalcSkidIntensity() {
  if (car->HasPhysicsPlugin()) return;
  // Cleared before the early returns, so a wheel in the air or on a surface without skid sound
  // ends with no intensity.
  skidLat = skidLong = 0;
  if (!IsInContact()) return;
  if (surfaceInfo.surface && (surfaceInfo.surface->flags & RSurfaceType::NO_SKID_SOUND)) return;
  const bool network = car->IsNetworkPhysics();
  // Local physics scales by 0.1, so a normalised slip of 2 becomes 0.2. BeginEvaluateTire
  // refreshes these slips only for friction methods 3, 4 and 6.
  skidLat = network ? normSlipAngle : normSlipAngle * 0.1f;
  skidLong = network ? normSlipRatio : normSlipRatio * 0.1f;
  if (!network) {
    // Slow wheels squeal less.
    const float v2 = contactVelocity.LengthSquared();
    if (v2 < 10 && rotV < 10) {
      // At rotV 4 and a squared speed of 2 the factor is 3 * 0.066, about 0.2.
      const float f = ((rotV + v2) * 0.5f) * 0.066f;
      skidLat *= f;
      skidLong *= f;
    }
  }
}

void RWheel::EmitEffects() {
  if (car->IsHidden()) return;
  UpdateSkidMarks(true);
  const float distance = surfaceInfo.contact;
  // A positive distance means the tyre is above the ground; the marks were handled before this
  // return so that a strip can still end.
  if (distance > 0) return;
  const RSurfaceType *s = surfaceInfo.surface;
  const int type = s ? int(s->type) : int(RSurfaceType::ROAD);
  const DVector3 dust =
      s ? DVector3(s->dustColor[0], s->dustColor[1], s->dustColor[2]) : DVector3(1, 1, 1);
  const DVector3 white(1, 1, 1);
  const float q = sqrtf(skidLat * skidLat + skidLong * skidLong);
  const float w = fabsf(rotV);
  const float rain = RCTX->env.rain;
  // Tread speed over ground speed: positive for a spinning wheel, negative for a locked one.
  const float vLongSlip = rotV * effectiveRadius - contactVelocityTire.z;
  const DVector3 at = contactPointWorld;
  DMatrix4 rotationM;
  WheelBodyRotation(car->body, rotationM);
  auto Emit = [&](int slot, const DVector3 &from, const DVector3 &direction, float intensity,
                  bool floor, const DVector3 &colour) {
    WorldParticleEmitter *e = car->particles[slot];
    if (!e) return;
    // The emitters belong to the car and serve all its wheels, so orientation and intensity are
    // set again before each Spawn.
    e->orientation = rotationM;
    e->lifeScale = intensity;
    if (floor) e->floor = at.y - 1;
    e->Spawn(from, &colour, &direction, -1);
  };
  auto ToWorld = [&](const DVector3 &v) {
    return car->body ? car->body->ConvertBodyToWorldDir(v) : v;
  };

  if (q > 0.2f && w > 1 && distance < 0 && type == RSurfaceType::ROAD && rain == 0) {
    DVector3 d = slipVelocity * -1.0f;
    d.Normalize();
    const float qc = ClampFx(q, 0, 1);
    const DVector3 direction = ToWorld(d * (0.01f * qc));
    Emit(SMOKE, at, direction, qc, false, dust);
    if (car->particles[SMOKE]) RCTX->RecordSmoke(car, at, direction);
  }
  if (rain <= 0 &&
      (type == RSurfaceType::GRASS || type == RSurfaceType::GRAVEL || type == RSurfaceType::SAND)) {
    const bool grass = type == RSurfaceType::GRASS;
    // Grass reacts at a twentieth of the slip length that gravel and sand need, and at a fifth of
    // the spin.
    if (slipLength > (grass ? 0.01f : 0.2f) && w > (grass ? 0.1f : 0.5f))
      Emit(grass ? GRASS_SMOKE : GRAVEL_SMOKE, at, ToWorld(slipVelocity * -0.02f),
           ClampFx(slipLength, 0, 1), true, dust);
  }
  if ((type == RSurfaceType::GRAVEL || type == RSurfaceType::GRASS) && fabsf(vLongSlip) > 0.15f) {
    // Caps the throw of a spinning wheel: a slip speed of 5 counts as 3. Grass gets 0.1 more lift
    // under the same cap, so a slip of 1 rises with 1.1.
    const float k = vLongSlip < 3 ? vLongSlip : 3;
    const float up =
        type == RSurfaceType::GRASS ? (vLongSlip + 0.1f < 3 ? vLongSlip + 0.1f : 3) : k;
    Emit(type == RSurfaceType::GRAVEL ? GRAVEL : GRASS, at,
         DVector3(forwardGround.x * -k, up, forwardGround.z * -k), 1, true, dust);
  }
  if (IsRear() && rain > 0) {
    // Reaches 1 at a forward speed of 20. At 10 it is 0.5, giving an upward speed of 1.5 and an
    // intensity of 0.5; speeds up to 1 spray nothing.
    const float sp = contactVelocityTire.z * 0.05f;
    if (fabsf(sp) > 0.05f) {
      WorldParticleEmitter *e = car->particles[SPRAY];
      const float intensity = e ? e->lifeScale : 1;
      DVector3 d(0, 3, 0);
      float i = intensity;
      if (sp < 1) d.y = 3 * sp, i = sp;
      Emit(SPRAY, at + DVector3(0, 0.5f, 0), d, i, true, white);
    }
  }
}
