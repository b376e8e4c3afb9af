/*
 * Holds small helpers that share nothing with each other. Each keeps its settings and state in its
 * own fields, and its update or evaluation call works from those.
 */
#include "vaska/toolkit/pvalues.h"

PPiecewiseLinear::PPiecewiseLinear() { Set(0.3f, 0.3f, 0.7f, 0.7f, 5); }

void PPiecewiseLinear::SetDefault() {
  x1 = y1 = 0.2f;
  x2 = y2 = 0.7f;
  slope1 = slope2 = slope3 = 1;
  offset2 = offset3 = 0;
}

void PPiecewiseLinear::Set(float x1_, float y1_, float x2_, float y2_, float range_) {
  x1 = x1_, y1 = y1_, x2 = x2_, y2 = y2_, range = range_;
  slope1 = y1 / x1;
  slope2 = (y2 - y1) / (x2 - x1);
  // The offsets make the segments meet at both points, and the third ends at (1, 1). Points (0.2,
  // 0.4) and (0.6, 0.8) give slopes 2, 1, 0.5 and offsets 0.2 and 0.5. x1 must not be 0, x2 must
  // not be 1, and the two must differ.
  offset2 = y1 - x1 * slope2;
  slope3 = (1 - y2) / (1 - x2);
  offset3 = y2 - x2 * slope3;
}

float PPiecewiseLinear::Apply(float x) const {
  float u = x / range;
  if (u < x1) return range * u * slope1;
  if (u < x2) return range * (u * slope2 + offset2);
  if (u > 1) return range * u;
  return range * (u * slope3 + offset3);
}

void PBlinker::Tick() {
  if (!enabled) return;
  if (++counter > onCount + offCount) counter = 0;
}

void PBlinker::Update(float units) {
  if (!enabled || onCount == 0) return;
  int n = int(units * 1000) / 1000;
  for (int i = 0; i < n; i++) Tick();
}

int PTimeFunction::Evaluate(float t) {
  lastTime = t;
  switch (mode) {
    case CONSTANT:
      output = value;
      return 0;
    case LINEAR:
      output = value + t * slope;
      return 0;
    default:
      return mode - 1;
  }
}

void PGearLever::Input(int code) {
  switch (code) {
    case 0:
      if (state == STATE_UP || state == STATE_DOWN) state = STATE_D;
      latch = false;
      break;
    case 1:
      state = STATE_DOWN;
      break;
    case 4:
      state = STATE_UP;
      break;
    case 8:
      // Code 9 contains the bit of code 8, so letting go of the other button first leaves 8. The
      // latch keeps reverse from turning into neutral until all buttons are released.
      if (!latch) state = STATE_N;
      break;
    case 9:
      state = STATE_R;
      latch = true;
      break;
    default:
      break;
  }
  lastInput = code;
}

const char *PGearLever::GetStateName() const {
  static const char *const names[] = {"D", "R", "N", "+", "-"};
  return state >= 0 && state <= STATE_DOWN ? names[state] : "<?stateOut?>";
}

void PBoostModel::Reset() { inputTorque = inputRpm = pressure = outputTorque = 0; }

void PBoostModel::Update(float dt) {
  if (!(flags & ENABLED)) return;
  // Pressure climbs above 5000 rpm and drops below it: at 6000 rpm with the default constant, 0.01
  // s adds 50.
  pressure += ((inputRpm - 5000) / timeConstant) * dt;
  if (pressure < 0) pressure = 0;
  if (pressure > maxPressure) pressure = maxPressure;
  outputTorque = pressure * 0.3f;
}
