/*
 * Turns an error signal into a clamped control value: Load sets gains and limits, Update
 * accumulates the error's history, and GetOutput weighs that state.
 */
#include "engine/car/rpidcontroller.h"

#include "engine/core/rcontext.h"
#include "vendax/core/qinfo.h"

#include <string>

void RPIDController::Load(QInfo *info, const char *prefix) {
  if (!info) return;
  const std::string p(prefix);
  proportional = info->GetFloat((p + ".proportional").c_str(), 1.0f);
  integral = info->GetFloat((p + ".integral").c_str(), 0);
  derivative = info->GetFloat((p + ".derivative").c_str(), 0);
  outputMin = info->GetFloat((p + ".min").c_str(), -999999);
  outputMax = info->GetFloat((p + ".max").c_str(), 999999);
}

void RPIDController::Update(float error, float dt) {
  // While held, the sum, slope and last error stay frozen, so GetOutput keeps giving the same
  // value for unchanged gains and limits.
  if (flags & HOLD) return;
  integralSum += error * dt;
  // A zero step has no slope.
  derivativeValue = dt > 0 ? (lastError - error) / dt : 0;
  lastError = error;
}

float RPIDController::GetOutput() {
  // lastError is the newest error once Update has run. Gains 2, 0.5 and 0 with error 3 and sum 4
  // give 6 + 2 = 8.
  float o = integral * integralSum + proportional * lastError + derivative * derivativeValue;
  if (o < outputMin) o = outputMin;
  if (o > outputMax) o = outputMax;
  // Kept for Print, which shows the last computed output and does not recompute it.
  output = o;
  return o;
}

void RPIDController::Print(const char *name) const {
  RCTX->ConsolePrint("%s: derivative=%.3f integral=%.3f (err=%.2f)\n", name, derivativeValue,
                     integralSum, lastError);
  RCTX->ConsolePrint("  => output %.3f\n", output);
}
