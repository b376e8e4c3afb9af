// The spring-damper unit between the body and one wheel: the data the car
// reads (positions, length, roll centre). Its forces come with the
// suspension's own layer.
#pragma once

#include "kzm/math/dvector3.h"

class RCar;
class RWheel;

class RSuspension {
public:
  RSuspension(RCar *car_, int index_) : car(car_), index(index_) {}
  RSuspension(const RSuspension &) = delete;
  RSuspension &operator=(const RSuspension &) = delete;

  RCar *car;
  RWheel *wheel = nullptr;
  int index;
  DVector3 position;     // body space; y follows the steering
  DVector3 basePosition; // as loaded
  float restLength = 0, minLength = 0, maxLength = 0, warpLength = 0;
  float length = 0;
  DVector3 rollCentre, rollCentreLoaded;
};

// A suspension rod of two points, kept in the car's settings.
struct RSuspensionRod {
  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};
};
