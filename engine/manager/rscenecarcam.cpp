// The scene's reach into the cameras of a car and of the track. The cars'
// ten cameras are not there yet (the car has empty slots): each call here
// finds no camera and does the "no such camera" part.
#include "engine/manager/rscenecarcam.h"

#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "kzm/math/dvector3.h"

void RSceneResetCarCamera(RCar *car, int index) {
  (void)car;
  (void)index;
}

void RSceneStartCarShot(RCar *car, int index, float shotLength) {
  (void)car;
  (void)index;
  (void)shotLength;
}

void RSceneCarCameraOrigin(RCar *car, int index, DVector3 &out) {
  (void)car;
  (void)index;
  (void)out;
}

float RSceneCarCameraFov(RCar *car, int index) {
  (void)car;
  (void)index;
  return 50;
}

int RSceneCarCameraFlags(RCar *car, int index) {
  (void)car;
  (void)index;
  return -1;
}

RSMD *RSceneTrackCamSpring(RTrackCam *cam, int which) {
  (void)cam;
  (void)which;
  return nullptr;
}

bool RSceneTrackCamHasRange(const RTrackCam *cam) {
  (void)cam;
  return false;
}

bool RSceneTrackCamInZone(const RTrackCam *cam, float x) {
  (void)cam;
  (void)x;
  return false;
}

float RSceneCarTrackDistance(const RCar *car) {
  return car->telemetry ? car->telemetry->longDistanceLap : 0;
}

bool RSceneFirstWheelFlagged(const RCar *car) { return car->wheel[0] && car->wheel[0]->flags != 0; }

void RSceneResetSunFlare() {}

void RSceneSetHeliVolume(int volume) { (void)volume; }
