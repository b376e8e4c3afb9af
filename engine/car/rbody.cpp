#include "engine/car/rbody.h"

#include "engine/core/rcontext.h"

RBody::RBody(RCar *car_) : PRigidBody(RCTX->newtonWorld, "body"), car(car_) {}
