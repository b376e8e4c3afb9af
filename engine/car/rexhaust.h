// One exhaust outlet of a car with its two particle systems (owned by the
// particle service): the backfire flames, spawned in bursts when the driver
// lifts off the throttle at high engine speed, and the exhaust smoke.
#pragma once

#include "kzm/math/dvector3.h"

class RCar;
class WorldParticleEmitter;

class RExhaust {
public:
  RExhaust(int index, const DVector3 &pos, const DVector3 &normal, RCar *car);
  ~RExhaust() { RemoveSystems(); }
  RExhaust(const RExhaust &) = delete;
  RExhaust &operator=(const RExhaust &) = delete;

  // One backfire event: bursts of the car's backfire time, then a pause of
  // its timeout, measured from the last burst.
  void Update();
  void RemoveSystems();

  int index;
  DVector3 pos, normal; // body axes
  WorldParticleEmitter *backfire = nullptr, *smoke = nullptr;
  RCar *car;
  int elapsed = 0;
  int lastTime = 0; // simulated ms of the last burst; 0 never
  bool paused = false;
};
