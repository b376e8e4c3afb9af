/*
 * Produces shake offsets from sine waves, advanced by Step in milliseconds while time is kept in
 * seconds.
 */
#include "vaska/toolkit/pshaker.h"

#include "vendax/core/log.h"
#include "vendax/core/qrandom.h"

#include <cmath>

namespace {
constexpr float TWO_PI = 6.28318530718f;
}

void PShaker::Step(int ms) {
  if (time >= duration) return;
  // The last factor shrinks linearly to 0 at the end of the burst. With the default settings, time
  // 0.025 is a sine peak and gives 1000 * 0.95 = 950.
  value = amplitude * std::sin(TWO_PI * frequency * time) * (duration - time) / duration;
  time += float(ms) * 0.001f;
}

void PShaker::DbgPrint() const { qmsg("PShaker\n"); }

void PRandomShaker::Step(int ms) {
  if (amplitude <= 0 && maxAmplitude <= 0) return;
  time += float(ms) * 0.001f;
  if (time > period) {
    amplitude = maxAmplitude * float(QRandom() & 16383) / 16383.0f;
    // The sine is 0 at time 0, so the new amplitude comes in without a jump.
    time = 0;
  }
}

float PRandomShaker::GetValue() const {
  if (period < 0.0001f) return 0;
  return amplitude * std::sin(TWO_PI * time / period);
}

void PRandomShaker::DbgPrint() const { qmsg("PRandomShaker\n"); }
