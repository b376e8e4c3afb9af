// The spring-damper unit between the body and one wheel: the data the car
// reads (positions, length, roll centre). Its forces come with the
// suspension's own layer.
#pragma once

#include "kzm/math/dvector3.h"
#include "vendax/core/qinfo.h"

#include <cstdio>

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

// A suspension rod of two points, kept in the car's settings as
// "<path>.from" and "<path>.to", three numbers each.
struct RSuspensionRod {
  float from[3] = {0, 0, 0};
  float to[3] = {0, 0, 0};

  void Load(QInfo *info, const char *path) {
    char key[256];
    snprintf(key, sizeof key, "%s.from", path);
    info->GetFloats(key, 3, from);
    snprintf(key, sizeof key, "%s.to", path);
    info->GetFloats(key, 3, to);
  }
  void Save(QInfo *info, const char *path) const {
    char key[256], value[96];
    snprintf(key, sizeof key, "%s.from", path);
    snprintf(value, sizeof value, "%f %f %f", double(from[0]), double(from[1]), double(from[2]));
    info->SetString(key, value);
    snprintf(key, sizeof key, "%s.to", path);
    snprintf(value, sizeof value, "%f %f %f", double(to[0]), double(to[1]), double(to[2]));
    info->SetString(key, value);
  }
};
