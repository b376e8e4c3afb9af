/*
 * Models fuel use from engine power and drains the tank. Update sets the flow rate and the
 * consumption figure from the current engine state, and Integrate then applies that rate over dt,
 * so Update belongs before Integrate in a step.
 */
#include "vaska/toolkit/pfuelmodel.h"

#include "vendax/core/qaverage.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cstdio>

PFuelModel::PFuelModel(float initial)
    : capacity(initial), fuel(initial), sampler(new QAverage(1000)) {}

PFuelModel::~PFuelModel() { delete sampler; }

void PFuelModel::Load(QInfo *info, const char *prefix) {
  char key[256];
  auto get = [&](const char *name, float def) {
    snprintf(key, sizeof key, "%s%s", prefix, name);
    return info->GetFloat(key, def);
  };
  density = 700;
  a1 = 2.04f, b1 = -2.81f, c1 = 1.82f, a2 = 0.76f, b2 = 0.58f, c2 = 0;
  bsfc = get(".bsfc", 0);
  capacity = get(".max", 40) * density * 0.001f;
  a1 = get(".a1", a1);
  b1 = get(".b1", b1);
  c1 = get(".c1", c1);
  a2 = get(".a2", a2);
  b2 = get(".b2", b2);
  c2 = get(".c2", c2);
  density = get(".rof", 700);
  fuel = capacity;
}

// Litres become mass: 40 litres at density 700 give 28. The fuel on board is left alone until
// Refill.
void PFuelModel::SetCapacity(float litres) { capacity = density * litres * 0.001f; }

void PFuelModel::Update(float torque, float torqueRange, float rpm, float maxRpm, float speed) {
  float t0 = std::max(torque, 0.0f);
  // A zero range has no load fraction to speak of; no load is the safe reading.
  float t = torqueRange != 0 ? t0 / torqueRange : 0;
  float r = maxRpm != 0 ? rpm / maxRpm : 0;
  float e1 = c1 * t * t + b1 * t + a1;
  float e2 = c2 * r * r + b2 * r + a2;
  float power = t0 * (rpm / 60 * 2 * 3.14159265f);
  rate = double(e1) * bsfc * e2 * power;
  // This is litres per 100 km: a rate of 1.4 at density 700 is 0.002 litres a second, and at 20
  // m/s that makes 10. Close to standstill the quotient would run away, so it is 0.
  figure = speed < 0.1f ? 0 : float(rate / density / speed * 100000);
}

void PFuelModel::Integrate(float dt) {
  fuel -= dt * rate * 0.001;
  if (fuel < 0) fuel = 0;
  average = sampler->Add(figure);
}
