// Road noise: a sum of up to four octaves of 2-D noise with dead zones,
// evaluated at a wheel's contact point to give the road its small bumps.
// Each surface type owns one, set from its road_noise_* keys. Simplex noise
// (mode non-zero) is what the surfaces use; value noise (mode 0) is the
// cheaper lattice noise.
//
// No allocation: the permutation table is shared and filled once.
#pragma once

#include <cstdint>

class RPerlin2D {
public:
  enum { MAX_OCTAVES = 4 };

  explicit RPerlin2D(int32_t mode = 1);

  void SetFrequency(int32_t octave, float f); // warns outside 0..count-1
  void SetAmplitude(int32_t octave, float a); // warns outside 0..count-1
  void SetThreshold(int32_t octave, float t);
  void SetOctaves(int32_t n); // 0..4; others ignored
  int32_t GetOctaves() const { return octaveCount; }
  void SetBaseFrequency(float f);    // frequency i = f * (1 / divisor)^i
  void SetFrequencyDivisor(float d); // frequencies again from the base
  void SetPersistence(float p);      // powers p^0..p^3
  float GetFrequency(int32_t octave) const { return frequency[octave]; }

  float Evaluate(float x, float z) const;
  static float Noise(float x, float y);      // 2-D simplex noise
  static float ValueNoise(float x, float y); // smoothed lattice noise
  static const uint8_t *Permutation();       // 512 entries: the 256 twice

  // ---- fields, in their order ----
  int32_t mode;
  float frequency[MAX_OCTAVES];
  float persistencePower[MAX_OCTAVES];
  float baseFrequency = 1;
  float persistence = 0.5f;
  float frequencyDivisor = 0.5f;
  float amplitude[MAX_OCTAVES] = {1, 1, 1, 1};
  float threshold[MAX_OCTAVES] = {0, 0, 0, 0};
  int32_t octaveCount = MAX_OCTAVES;
  float reserved[2] = {0, 0};

private:
  void UpdateFrequencies();
};
