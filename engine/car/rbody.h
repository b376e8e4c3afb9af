// The car's body: the sprung mass as a rigid body of the physics world. Its
// aerodynamics, models and force gathering come with the body's own layer;
// what is here is what the car reads: mass, pose, velocity, force sum.
#pragma once

#include "vaska/rigid/prigidbody.h"

class RCar;

class RBody : public PRigidBody {
public:
  explicit RBody(RCar *car); // needs the engine's physics world
  bool Predicate1(void *) override { return true; }
  bool Predicate2(void *) override { return true; }

  RCar *car;
  float mass = 750; // from car.ini; the rigid body's mass is the car's total
};
