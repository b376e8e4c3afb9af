// Where the car meets its drive line.
#include "engine/car/rcar.h"

float RCar::GetEngineMass() const { return 0; }

void RCar::SetMaxTorqueFactor(float) {}
