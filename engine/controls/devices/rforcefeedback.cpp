/*
 * Computes a force as the sum of wave effects. RForceFeedback holds the shared wave tables and
 * owns the effects added to it; each Update advances their phases to the given time and adds up
 * their outputs. An effect reaches the tables through its owner, so it must be added before a
 * table wave can sound.
 */
#include "engine/controls/devices/rforcefeedback.h"

#include "engine/core/vkreport.h"
#include "vendax/core/qrandom.h"

#include <cmath>
#include <numbers>

RForceFeedbackEffect::RForceFeedbackEffect(int waveType) : waveType_(waveType) {}

void RForceFeedbackEffect::Update(int time) {
  if (waveType_ == CONSTANT) {
    waveValue_ = 1;
    output_ = amplitude_;
    return;
  }
  // A clock that went back wraps the phase forwards.
  int advance = int(float(time - lastTime_) * frequency_);
  // The remainder keeps its sign, so the next line lifts a negative phase: -20 becomes
  // WAVE_SAMPLES - 20, a valid table index.
  phase_ = (phase_ + advance) % RForceFeedback::WAVE_SAMPLES;
  if (phase_ < 0) phase_ += RForceFeedback::WAVE_SAMPLES;
  lastTime_ = time;
  if (waveType_ == SQUARE) {
    waveValue_ = phase_ < RForceFeedback::WAVE_SAMPLES / 2 ? -1.0f : 1.0f;
  } else if (const float *table = owner_ ? owner_->GetWaveTable(waveType_) : nullptr) {
    waveValue_ = table[phase_];
  } else {
    // Without an owner or a table the effect is silent.
    waveValue_ = 0;
  }
  output_ = amplitude_ * waveValue_;
}

RForceFeedback::RForceFeedback() {
  const int half = WAVE_SAMPLES / 2;
  for (int i = 0; i < WAVE_SAMPLES; i++) {
    waves_[RForceFeedbackEffect::SINE][i] =
        float(std::sin(2 * std::numbers::pi * i / double(WAVE_SAMPLES)));
    // Rises from -1 at the start to 1 at the half, then falls back.
    waves_[RForceFeedbackEffect::TRIANGLE][i] =
        i < half ? 2.0f * float(i) / half - 1 : 1 - 2.0f * float(i - half) / half;
    waves_[RForceFeedbackEffect::SQUARE][i] = i < half ? 1.0f : -1.0f;
    // Drawn once, so the noise repeats with each cycle; a draw of 0 gives -1 and 16382 almost 1.
    waves_[RForceFeedbackEffect::NOISE][i] = float(QRandom() % 16383) / 16384 * 2 - 1;
  }
}

RForceFeedback::~RForceFeedback() {
  for (int i = 0; i < count_; i++) delete effects_[i];
  count_ = 0;
}

// Ownership passes only when this returns true; otherwise the caller keeps the effect.
bool RForceFeedback::AddEffect(RForceFeedbackEffect *effect) {
  if (count_ == MAX_EFFECT) {
    vkWarning("RForceFeedback:AddEffect(); out of effect space");
    return false;
  }
  if (effect->owner_) {
    vkWarning("RForceFeedback:AddEffect(); effect was already added somewhere");
    return false;
  }
  effect->owner_ = this;
  effects_[count_++] = effect;
  return true;
}

const float *RForceFeedback::GetWaveTable(int type) const {
  if (type < 0 || type >= WAVE_TYPES) {
    vkWarning("RForceFeedback:GetWaveTable(%d) out of range", type);
    return nullptr;
  }
  return waves_[type];
}

void RForceFeedback::Update(int time) {
  float sum = 0;
  for (int i = 0; i < count_; i++) {
    effects_[i]->Update(time);
    sum += effects_[i]->GetOutput();
  }
  total_ = sum;
}
