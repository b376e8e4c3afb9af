// The scene's wind: a fixed direction and a power that swings evenly
// between power - variance and power + variance, a triangle wave of period
// 4 x the change rate. Stepped once a frame; the particles read the current
// direction and power.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>

class WorldWind {
public:
  WorldWind(const DVector3 &direction, int directionVariance, float directionChangeRate,
            float power, float powerVariance, float powerChangeRate);

  void Update(float dt); // seconds

  const DVector3 &GetDirection() const { return direction_; }
  int GetDirectionVariance() const { return directionVariance_; }
  float GetDirectionChangeRate() const { return directionChangeRate_; }
  float GetPower() const { return power_; }
  float GetPowerVariance() const { return powerVariance_; }
  float GetPowerChangeRate() const { return powerChangeRate_; }
  const DVector3 &GetCurrentDirection() const { return currentDirection_; }
  float GetCurrentPower() const { return currentPower_; }
  float GetPhase() const { return phase_; }

private:
  DVector3 direction_;
  int directionVariance_;     // carried for the consumers
  float directionChangeRate_; // carried for the consumers
  float power_;
  float powerVariance_;
  float powerChangeRate_; // half period of the swing; 0 or less: constant power
  DVector3 currentDirection_;
  float currentPower_;
  float phase_; // -change rate .. +change rate
  int16_t sign_;
};
