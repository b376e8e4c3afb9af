// The force a wheel feels, as the sum of a few effects: each an amplitude
// times a wave read from a table at a phase that advances with simulation
// time. The object talks to no device; the game controller scales its sum.
#pragma once

#include <cstdint>

class RForceFeedback;

class RForceFeedbackEffect {
public:
  enum { SINE, TRIANGLE, SQUARE, NOISE, CONSTANT }; // wave types

  explicit RForceFeedbackEffect(int waveType);

  void Update(int time); // simulation ms
  void SetAmplitude(float a) { amplitude_ = a; }
  void SetFrequency(float f) { frequency_ = f; } // periods per second
  float GetAmplitude() const { return amplitude_; }
  float GetFrequency() const { return frequency_; }
  float GetOutput() const { return output_; }
  float GetWaveValue() const { return waveValue_; }
  int GetPhase() const { return phase_; }
  void SetPhase(int phase) { phase_ = phase; }
  RForceFeedback *GetOwner() const { return owner_; }

private:
  friend class RForceFeedback;
  int32_t waveType_;
  float amplitude_ = 1.0f;
  float frequency_ = 1.0f;
  int32_t lastTime_ = 0;
  int32_t phase_ = 0; // 0..999, the sample index
  RForceFeedback *owner_ = nullptr;
  float output_ = 0;
  float waveValue_ = 0;
};

class RForceFeedback {
public:
  enum { MAX_EFFECT = 10, WAVE_TYPES = 5, WAVE_SAMPLES = 1000 };

  RForceFeedback();
  ~RForceFeedback();
  RForceFeedback(const RForceFeedback &) = delete;
  RForceFeedback &operator=(const RForceFeedback &) = delete;

  // Owned from here on; false (and still the caller's) when refused.
  bool AddEffect(RForceFeedbackEffect *effect);
  const float *GetWaveTable(int type) const; // null outside 0..4
  void Update(int time);                     // simulation ms
  float GetTotal() const { return total_; }
  int GetEffectCount() const { return count_; }
  RForceFeedbackEffect *GetEffect(int i) const {
    return i >= 0 && i < count_ ? effects_[i] : nullptr;
  }

private:
  RForceFeedbackEffect *effects_[MAX_EFFECT] = {};
  int32_t count_ = 0;
  float waves_[WAVE_TYPES][WAVE_SAMPLES] = {};
  float total_ = 0;
};
