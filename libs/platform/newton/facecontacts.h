// Whole contact polygons between boxes or hulls and tree faces.
#pragma once

#include <btBulletCollisionCommon.h>

// Makes the dispatcher use them for box-face and hull-face pairs.
void FaceContactsRegister(btCollisionDispatcher *dispatcher);
