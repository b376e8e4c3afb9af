/*
 * Moves a signed phase back and forth by the frame time and derives the current power from it.
 */
#include "kzm/math/worldwind.h"

WorldWind::WorldWind(const DVector3 &direction, int directionVariance, float directionChangeRate,
                     float power, float powerVariance, float powerChangeRate)
    : direction_(direction), directionVariance_(directionVariance),
      directionChangeRate_(directionChangeRate), power_(power), powerVariance_(powerVariance),
      powerChangeRate_(powerChangeRate), currentDirection_(direction), currentPower_(power),
      phase_(0), sign_(1) {}

void WorldWind::Update(float dt) {
  currentPower_ = power_;
  if (powerChangeRate_ > 0) currentPower_ = power_ + (phase_ / powerChangeRate_) * powerVariance_;
  // The power above used the old phase. The turn below also tests the sign, so a phase still
  // beyond the limit just after turning doesn't flip again.
  phase_ += sign_ * dt;
  // Without a swing there is nothing to turn at: the phase just runs on.
  if (powerChangeRate_ > 0 &&
      ((phase_ >= powerChangeRate_ && sign_ > 0) || (phase_ <= -powerChangeRate_ && sign_ < 0)))
    sign_ = int16_t(-sign_);
}
