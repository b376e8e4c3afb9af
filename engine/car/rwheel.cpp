#include "engine/car/rwheel.h"

#include "engine/car/rcar.h"
#include "engine/car/rsuspension.h"

RWheel::RWheel(RCar *car_, int index_) : car(car_), index(index_) { SetName("wheel"); }

void RWheel::Reset() {
  rotV = rotA = 0;
  rotationV = rotationA = 0;
  load = 0;
  wheelTorque = rollingTorque = 0;
  force = DVector3();
}

bool RWheel::IsFront() const { return suspension && suspension->position.z - car->cg.z > 0; }
