/*
 * Advances both lag filters by explicit Euler steps.
 */
#include "vaska/tyres/plag.h"

#include <cmath>

void PFirstOrderLag::Init(float r) {
  rate = r;
  value = 0;
}

// With rate 10 and dt 0.01 a step closes a tenth of the gap; dt * rate above 1 overshoots x.
void PFirstOrderLag::Step(float x, float dt) { value += (x - value) * dt * rate; }

PSecondOrderLag::PSecondOrderLag(double f) {
  frequency = f;
  if (f > 0) SetFrequency(f);
}

void PSecondOrderLag::SetFrequency(double f) {
  frequency = f;
  if (f <= 0) return;
  // 3 pi: the filter's corner sits at 1.5 times the given frequency.
  omega = 9.424778 / (1 / f);
  omega2 = omega * omega;
  omega = std::sqrt(omega2);
}

void PSecondOrderLag::Step(double x, double dt) {
  if (frequency == 0) {
    acceleration = 0;
    prevVelocity = 0;
    prevValue = x;
    return;
  }
  // The factor 2 * omega is critical damping.
  acceleration = (x - value) * omega2 - 2 * omega * velocity;
  prevVelocity = velocity;
  velocity += acceleration * dt;
  prevValue = value;
  value += prevVelocity * dt;
}
