/*
 * Runs a countdown machine in which each Step works on one counter: the flash first, then the gap,
 * then the pause. When all are spent, a new series is drawn.
 */
#include "vaska/toolkit/pthunder.h"

#include "vendax/core/qrandom.h"

PThunder::PThunder() : pauseCount(QRandom() % 10000 + 7000) {}

void PThunder::NewFlash() {
  flashCount = QRandom() % 200 + 80;
  gapCount = QRandom() % 200 + 100;
}

int PThunder::Step() {
  if (!IsEnabled()) return 0;
  if (flashCount > 0) {
    flashCount--;
    return 0;
  }
  if (gapCount > 0) {
    if (--gapCount == 0) {
      // The gap's last call ends the strike and, if others remain, starts the next flash.
      strikesLeft--;
      if (strikesLeft > 0) NewFlash();
    }
    return 0;
  }
  if (pauseCount > 0) {
    pauseCount--;
    return 0;
  }
  strikesLeft = QRandom() % 5 + 1;
  NewFlash();
  // Drawn now, but it only counts down once the flashes and gaps of this series are over.
  pauseCount = QRandom() % 10000 + 7000;
  return strength != 0 ? strikesLeft : 0;
}

int PThunder::Update(float units) {
  if (!IsEnabled()) return 0;
  int n = int(units * 1000) / 1000;
  int result = 0;
  for (int i = 0; i < n; i++) {
    int r = Step();
    if (r && !result) result = r;
  }
  return result;
}

float PThunder::GetFlashIntensity() const {
  if (forced >= 0) return forced;
  if (strength == 0 || flashCount <= 0) return 0;
  if (flashCount >= 200) return 1;
  // The flash fades as its counter runs out: 100 gives 0.5, and 200 meets the full brightness
  // above.
  return float(flashCount) * 0.005f;
}
