/*
 * Translates between the car and a plug-in that moves the whole body: controls, ground and reset
 * place go out in the plug-in's axis order, and its results come back checked, turned into the
 * system's axes and with the gear renumbered for the gearbox. MakeTestOutput takes its time from
 * the member input block, so FillInput has to have filled that one. ApplyOutput converts in place
 * and may run only once on each output, since a second run would turn the axes and the gear again.
 * The debug flags are stored here but don't start the dumps by themselves.
 */
#include "engine/car/rinternalphysics.h"

#include "engine/car/rcar.h"
#include "engine/car/rsurfaceinfo.h"
#include "engine/car/rwheel.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "kzm/math/dmatrix4.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

const char *const LOG_FILE = "dynaxo2_log_input.txt";

// System (x, y, z) into plug-in order (z, x, y).
void ToPlugin(const DVector3 &v, float out[3]) {
  // For example, system (1, 2, 3) goes out as (3, 1, 2).
  out[0] = v.z;
  out[1] = v.x;
  out[2] = v.y;
}

// Refused are NaN and, as bad for the body, infinities.
bool Bad(float f) { return !std::isfinite(f); }

// The field is declared as an integer, so its bits are copied into a float and tested there;
// memcpy does this without breaking the aliasing rules. An integer -1 has all bits set, which
// reads as NaN, while 0 passes.
bool BadInt(int32_t i) {
  float f;
  memcpy(&f, &i, sizeof f);
  return std::isnan(f);
}

bool AnyBad(const float *v, int n) {
  for (int i = 0; i < n; i++)
    if (Bad(v[i])) return true;
  return false;
}

} // namespace

// For example, -3 gives 1, 1 gives 2 and 8 gives 9; 12 is first cut to 8 and gives 9 too. The cap
// keeps the result inside the gearbox's ten slots.
int vkPluginGearToIndex(int gear) {
  if (gear < 0) return 1;
  if (gear > RInternalPhysics::MAX_PLUGIN_GEAR) gear = RInternalPhysics::MAX_PLUGIN_GEAR;
  return gear == 0 ? 0 : gear + 1;
}

// The blocks are cleared too: what the host never writes reaches the
// plug-in as zeros, not as old memory.
RInternalPhysics::RInternalPhysics(RCar *c) : car(c) {
  memset(&input, 0, sizeof input);
  memset(&output, 0, sizeof output);
}

// Flags are only added: a key that is absent or 0 leaves its flag as it was, so a second call
// can't switch off what an earlier one switched on.
void RInternalPhysics::LoadSettings(QInfo *info) {
  if (!info) return;
  const struct {
    const char *key;
    uint32_t flag;
  } keys[] = {{"motrel.enable", ENABLED},
              {"motrel.debug_input", DEBUG_INPUT},
              {"motrel.debug_output", DEBUG_OUTPUT},
              {"motrel.debug_output_post", DEBUG_OUTPUT_POST},
              {"motrel.test_output", TEST_OUTPUT}};
  for (const auto &k : keys)
    if (info->GetInt(k.key, 0) != 0) flags |= k.flag;
}

// The index is unsigned, so a negative argument arrives as a huge number and fails the same single
// test; the cast in the warning prints it as negative again. A refused call changes no spare.
void RInternalPhysics::SetSpare(unsigned index, float value) {
  if (index >= SPARES) {
    qwarn("RInternalPhysics:SetSpare(%d) out of range 0..%d", int(index), SPARES - 1);
    return;
  }
  spare[index] = value;
}

// An index out of range reads as 0, which only the warning tells apart from a stored 0.
float RInternalPhysics::GetSpare(unsigned index) const {
  if (index >= SPARES) {
    qwarn("RInternalPhysics:GetSpare(%d) out of range 0..%d", int(index), SPARES - 1);
    return 0;
  }
  return spare[index];
}

// Fields not written here, such as gearSelect and customAxes, keep what the block held before; in
// the member block those are the constructor's zeros.
void RInternalPhysics::FillInput(RPhysicsInput *in) {
  const float *c = RCTX->controls.value;
  // The controls, straight from the controller engine.
  in->dt = 0.001f;
  in->time = RSimNow();
  in->throttle = c[RCTL_THROTTLE];
  in->brakes = c[RCTL_BRAKES];
  in->clutch = c[RCTL_CLUTCH];
  in->parkingBrake = c[RCTL_HANDBRAKE];
  // 57.29578 is degrees per radian: a left value of 90 with no right goes out as about 1.57, and
  // right counts negative.
  in->steerAngle = (c[RCTL_STEERLEFT] - c[RCTL_STEERRIGHT]) / 57.29578f;
  // Spreads 0..1 over -1..1, so a control at 0.5 means no side load.
  in->sideLoad = c[RCTL_SIDELOAD] * 2 - 1;
  in->shiftDown = c[RCTL_SHIFTDOWN] > 0.5f ? 1 : 0;
  in->shiftUp = c[RCTL_SHIFTUP] > 0.5f ? 1 : 0;
  // Clears from the third button on. That button is set further down, so this has to stay ahead of
  // it.
  memset(in->customButton + 2, 0, sizeof in->customButton - 2);

  // The ground under the first four wheels, in the reset place's frame.
  const int wheels = car->wheelCount;
  // The block has a fixed number of wheel entries: further wheels aren't sent, and entries a
  // smaller car doesn't use stay as they were.
  const int sent = wheels < RPhysicsInput::WHEELS ? wheels : RPhysicsInput::WHEELS;
  for (int w = 0; w < sent; w++) {
    const RSurfaceInfo &s = car->wheel[w]->surfaceInfo;
    RPhysicsInputWheel &out = in->wheel[w];
    out.surfaceID = s.surface ? s.surface->type : 0;
    DVector3 n;
    car->initialCond.rotation4.TransformVector(s.normal, n);
    ToPlugin(n, out.normal);
    out.deflection = s.contact;
  }

  // The reset place.
  ToPlugin(car->initialCond.position, in->initialPos);
  // The orientation quaternion travels in fields named for other things: w, x and y in initialVel,
  // z in the first element of initialRotMat.
  const DQuaternion &q = car->initialCond.orientation;
  in->initialVel[0] = q.w;
  in->initialVel[1] = q.x;
  in->initialVel[2] = q.y;
  in->initialRotMat[0] = q.z;

  // The spares, then what the platform (or the brakes) overwrite.
  memcpy(in->spare, spare, sizeof in->spare);
  // With four wheels the writes below cover spares 0 to 7: two platform or brake values, four
  // grips, two more platform values. A value from SetSpare therefore reaches the plug-in only from
  // index 4 + wheels up.
  float feedback[4];
  const int feedbackIndex[4] = {2, 4, 5, 6};
  // All four platform values are needed. The first one missing ends the loop and none is used, so
  // platform and brake values are never mixed.
  bool platform = true;
  for (int i = 0; i < 4 && platform; i++)
    platform = RCTX->GetMotionFeedback(feedbackIndex[i], &feedback[i]);
  if (platform) {
    in->spare[0] = feedback[0];
    in->spare[1] = feedback[1];
  } else {
    in->spare[0] = c[RCTL_BRAKES];
    in->spare[1] = c[RCTL_BRAKE_REAR];
  }

  // Custom buttons.
  in->customButton[0] = c[RCTL_SPEEDLIMITER] >= 1 ? 1 : 0;
  // These buttons need the full value of 1, where the shift buttons trip above 0.5: a control at
  // 0.7 shifts but doesn't press one of these.
  in->customButton[1] = c[RCTL_GENERIC1] >= 1 ? 1 : 0;
  in->customButton[2] = c[RCTL_GENERIC1 + 1] >= 1 ? 1 : 0;

  // Each wheel's grip, then two more platform values.
  for (int i = 0; i < wheels; i++) {
    const RSurfaceInfo &s = car->wheel[i]->surfaceInfo;
    // The three factors multiply: 1.0, 0.9 and 0.5 send 0.45. A wheel with no surface under it
    // sends 0.
    in->spare[2 + i] = s.surface ? s.surface->gripFactor * s.longGrip * car->gripFactorPlayer : 0;
  }
  in->spare[2 + wheels] = platform ? feedback[2] : 0;
  in->spare[3 + wheels] = platform ? feedback[3] : 0;
}

void RInternalPhysics::DumpInput(const RPhysicsInput *in) const {
  RCTX->ConsolePrint("Motr in: t=%d, thr=%.2f, brk=%.2f, hbrk=%.2f, cltch=%.2f, str=%.2f\n",
                     in->time, double(in->throttle), double(in->brakes), double(in->parkingBrake),
                     double(in->clutch), double(in->steerAngle));
  RCTX->ConsolePrint(" tirePen: %.3f %.3f %.3f %.3f\n", double(in->wheel[0].deflection),
                     double(in->wheel[1].deflection), double(in->wheel[2].deflection),
                     double(in->wheel[3].deflection));
  RCTX->ConsolePrint(" sideLoad=%.2f, shiftDown=%d, shiftUp=%d\n", double(in->sideLoad),
                     in->shiftDown, in->shiftUp);
  RCTX->ConsolePrint(" spares %.2f %.2f %.2f %.2f %.2f %.2f...\n", double(in->spare[0]),
                     double(in->spare[1]), double(in->spare[2]), double(in->spare[3]),
                     double(in->spare[4]), double(in->spare[5]));
  RCTX->ConsolePrint(" customBut %d %d %d %d %d\n", in->customButton[0], in->customButton[1],
                     in->customButton[2], in->customButton[3], in->customButton[4]);
}

// Prints the block as it stands, so the same call shows the plug-in's axes and gear before
// ApplyOutput and the converted ones after it. The matrix m isn't converted there and changes only
// with the test output.
void RInternalPhysics::DumpOutput(const RPhysicsOutput *o) const {
  RCTX->ConsolePrint("Motr out: acc=%.2f %.2f %.2f, rotAcc=%.2f %.2f %.2f\n", double(o->acc[0]),
                     double(o->acc[1]), double(o->acc[2]), double(o->rotAcc[0]),
                     double(o->rotAcc[1]), double(o->rotAcc[2]));
  RCTX->ConsolePrint("  out posX=%.2f %.2f %.2f, engineRotVel=%.2f\n", double(o->pos[0]),
                     double(o->pos[1]), double(o->pos[2]), double(o->engineRotVel));
  RCTX->ConsolePrint("  vel=%.2f %.2f %.2f, steerPos=%.2f, gear=%d\n", double(o->vel[0]),
                     double(o->vel[1]), double(o->vel[2]), double(o->steerPos), o->gear);
  RCTX->ConsolePrint("  m: x=%.2f %.2f %.2f, y=%.2f %.2f %.2f, z=%.2f %.2f %.2f\n", double(o->m[0]),
                     double(o->m[1]), double(o->m[2]), double(o->m[3]), double(o->m[4]),
                     double(o->m[5]), double(o->m[6]), double(o->m[7]), double(o->m[8]));
  RCTX->ConsolePrint("  susp: [ %.4f %.4f %.4f %.4f ]\n", double(o->wheel[0].susp),
                     double(o->wheel[1].susp), double(o->wheel[2].susp), double(o->wheel[3].susp));
  RCTX->ConsolePrint("  skid0 %f, rotVel0 %f\n", double(o->wheel[0].skid),
                     double(o->wheel[0].rotVel));
}

// Reserved words count too, and one bad value refuses the whole block. The gear isn't tested,
// because vkPluginGearToIndex gives a valid slot for any integer.
bool RInternalPhysics::CheckOutput(const RPhysicsOutput *o) const {
  bool bad = AnyBad(o->pos, 3) || AnyBad(o->vel, 3) || AnyBad(o->acc, 3) || AnyBad(o->rotAcc, 3) ||
             AnyBad(o->m, 9) || Bad(o->engineRotVel) || Bad(o->steerTorque) || Bad(o->reserved92) ||
             Bad(o->steerPos) || BadInt(o->reserved100);
  for (int w = 0; w < RPhysicsOutput::WHEELS && !bad; w++) {
    const RPhysicsOutputWheel &wh = o->wheel[w];
    bad = Bad(wh.reserved0) || Bad(wh.rotVel) || Bad(wh.susp) || Bad(wh.skid) || Bad(wh.reserved1);
  }
  if (!bad) bad = AnyBad(o->spare, RPhysicsOutput::SPARES);
  if (!bad) return true;
  qerr("Dynaxo/DLL: DLL produces NaN output");
  RCTX->ConsolePrint("Dynaxo/DLL: DLL produces NaN output\n");
  return false;
}

// The check comes first, so a refused block stays as the plug-in wrote it and no wheel's steering
// torque changes.
bool RInternalPhysics::ApplyOutput(RPhysicsOutput *o) {
  if (!CheckOutput(o)) return false;
  vkCycleAxes(o->pos[0], o->pos[1], o->pos[2]);
  vkCycleAxes(o->vel[0], o->vel[1], o->vel[2]);
  vkCycleAxes(o->acc[0], o->acc[1], o->acc[2]);
  vkCycleAxes(o->rotAcc[0], o->rotAcc[1], o->rotAcc[2]);
  const float *r = car->initialCond.rotation3.m;
  // The product is written back into vel, so it needs a copy: without it the second row would
  // already use the new first component.
  const float v[3] = {o->vel[0], o->vel[1], o->vel[2]};
  for (int i = 0; i < 3; i++)
    o->vel[i] = r[3 * i] * v[0] + r[3 * i + 1] * v[1] + r[3 * i + 2] * v[2];
  // The test output stands for a converted one, so its gear is mapped too.
  if (flags & TEST_OUTPUT) MakeTestOutput(o);
  o->gear = vkPluginGearToIndex(o->gear);
  // The torque is shared evenly: 30 over two steered wheels gives 15 each. The count comes first,
  // so a car without steered wheels never divides by zero.
  int steering = 0;
  for (int i = 0; i < car->wheelCount; i++)
    if (car->wheel[i]->flags & RWheel::STEERING) steering++;
  if (steering > 0) {
    const float share = o->steerTorque / float(steering);
    for (int i = 0; i < car->wheelCount; i++)
      if (car->wheel[i]->flags & RWheel::STEERING) car->wheel[i]->steerTorque = share;
  }
  return true;
}

// Writes slow sine motions directly in the system's axes, which is why it runs after the axis
// cycling. At time 0 the velocity is 0, engineRotVel is 550 and the gear is 2, which ApplyOutput
// then maps to index 3. Fields it doesn't set, such as the wheels, keep the plug-in's values.
void RInternalPhysics::MakeTestOutput(RPhysicsOutput *o) const {
  const float t = float(input.time) * 0.001f, s = sinf(t);
  const float pos[3] = {0, 0.2f, 0}, vel[3] = {5 * s, 3 * s, 7 * s};
  memcpy(o->pos, pos, sizeof pos);
  memcpy(o->vel, vel, sizeof vel);
  memset(o->acc, 0, sizeof o->acc);
  memset(o->rotAcc, 0, sizeof o->rotAcc);
  o->steerTorque = 4 * s;
  o->steerPos = 20 * s;
  o->engineRotVel = 500 * s + 550;
  // The cast cuts towards zero: s = -0.5 gives 0.5 and so neutral, and reverse comes only at s =
  // -1.
  o->gear = int(3 * s + 2);
  DMatrix4 m4;
  m4.SetRotationX(0.5f * sinf(0.5f * t));
  DMatrix3 m3;
  m3.FromMatrix4(m4);
  memcpy(o->m, m3.m, sizeof o->m);
}

// The first successful call only creates the file with its heading, replacing an older one;
// records begin with the next call. If creating fails, LOG_STARTED stays clear and the next call
// tries again. Closing the file after each record keeps what was written even if the program then
// crashes.
void RInternalPhysics::LogInput(const RPhysicsInput *in) {
  if (!(flags & LOG_STARTED)) {
    FILE *f = fopen(LOG_FILE, "wb");
    if (!f) {
      qwarn("RInternalPhysics:LogInput(); can't create '%s'", LOG_FILE);
      return;
    }
    fprintf(f, "Dynaxo/DLL input (%s)\n", LOG_FILE);
    fclose(f);
    flags |= LOG_STARTED;
    return;
  }
  FILE *f = fopen(LOG_FILE, "ab");
  if (!f) {
    qwarn("RInternalPhysics:LogInput(); can't append to '%s'", LOG_FILE);
    return;
  }
  const float *r = in->initialRotMat;
  fprintf(f, "-----------\n");
  fprintf(f,
          "dt %f time %d initialPos %f %f %f initialVel %f %f %f initialRotMat %f %f %f - %f %f %f "
          "- %f %f "
          "%f\n",
          double(in->dt), in->time, double(in->initialPos[0]), double(in->initialPos[1]),
          double(in->initialPos[2]), double(in->initialVel[0]), double(in->initialVel[1]),
          double(in->initialVel[2]), double(r[0]), double(r[1]), double(r[2]), double(r[3]),
          double(r[4]), double(r[5]), double(r[6]), double(r[7]), double(r[8]));
  const uint8_t *g = in->gearSelect;
  fprintf(f,
          "steerAngle %f throttle %f brakes %f clutch %f parkingBrake %f shiftDown %d shiftUp %d "
          "gear1-7/R %d %d "
          "%d %d %d %d %d %d\n",
          double(in->steerAngle), double(in->throttle), double(in->brakes), double(in->clutch),
          double(in->parkingBrake), in->shiftDown, in->shiftUp, g[0], g[1], g[2], g[3], g[4], g[5],
          g[6], g[7]);
  fprintf(f, "custombutton");
  for (uint8_t b : in->customButton) fprintf(f, " %d", b);
  fprintf(f, "\ncustomaxes");
  for (int i = 0; i < 10; i++) {
    // customAxes is addressed in bytes, four to a float, so each value is copied out before
    // printing.
    float a;
    memcpy(&a, in->customAxes + 4 * i, sizeof a);
    fprintf(f, " %f", double(a));
  }
  fprintf(f, "\nsideLoad %f\n", double(in->sideLoad));
  for (const RPhysicsInputWheel &w : in->wheel)
    fprintf(f, "surfaceID %d normal %f %f %f deflection %f\n", w.surfaceID, double(w.normal[0]),
            double(w.normal[1]), double(w.normal[2]), double(w.deflection));
  for (int i = 0; i < RPhysicsInput::SPARES; i++)
    fprintf(f, "spare%d %f\n", i, double(in->spare[i]));
  fclose(f);
}
