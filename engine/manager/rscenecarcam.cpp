// The scene's reach into the cameras of a car and of the track. A car
// without a camera at an index (a car made but not initialised) skips the
// camera's part of a switch.
#include "engine/manager/rscenecarcam.h"

#include "engine/car/rcamera.h"
#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/core/raudioproducer.h"
#include "engine/core/rsmd.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/manager/rsun.h"
#include "engine/track/rtrackcam.h"
#include "kzm/math/dvector3.h"

namespace {

// A null car, an index out of range and an empty slot all come back as null, so callers need one
// test; the range check must precede the array read.
RCamera *CarCamera(RCar *car, int index) {
  return car && index >= 0 && index < RCar::MAX_CAMERAS ? car->camera[index] : nullptr;
}

} // namespace

void RSceneResetCarCamera(RCar *car, int index) {
  RCamera *cam = CarCamera(car, index);
  if (!cam) return;
  cam->Update();
  cam->ResetSprings();
}

void RSceneStartCarShot(RCar *car, int index, float shotLength) {
  RCamera *cam = CarCamera(car, index);
  if (!cam) return;
  // Restarts the clock even when this camera is already in a shot.
  cam->shotTime = 0;
  cam->shotLength = shotLength;
}

void RSceneCarCameraOrigin(RCar *car, int index, DVector3 &out) {
  if (RCamera *cam = CarCamera(car, index)) cam->GetOrigin(out);
}

float RSceneCarCameraFov(RCar *car, int index) {
  RCamera *cam = CarCamera(car, index);
  return cam ? cam->fov : 50;
}

int RSceneCarCameraFlags(RCar *car, int index) {
  RCamera *cam = CarCamera(car, index);
  // -1 has every bit set, so callers must check the sign before masking a flag.
  return cam ? int(cam->flags) : -1;
}

RSMD *RSceneTrackCamSpring(RTrackCam *cam, int which) {
  // Any value but 0 picks the target; the pointer reaches into the camera and lives no longer than
  // it.
  return which == 0 ? &cam->source : &cam->target;
}

bool RSceneTrackCamHasRange(const RTrackCam *cam) { return cam && cam->HasDistanceRange(); }

bool RSceneTrackCamInZone(const RTrackCam *cam, float x) { return cam->IsInDistanceRange(x); }

float RSceneCarTrackDistance(const RCar *car) {
  // Without telemetry the result equals that of a car at distance 0.
  return car->telemetry ? car->telemetry->longDistanceLap : 0;
}

// A missing first wheel counts as not flagged.
bool RSceneFirstWheelFlagged(const RCar *car) { return car->wheel[0] && car->wheel[0]->flags != 0; }

void RSceneResetSunFlare() {
  if (RMGR && RMGR->sun) RMGR->sun->ResetVisibility();
}

void RSceneSetHeliVolume(int volume) {
  RScene *scene = RMGR ? RMGR->scene : nullptr;
  // Maps 0..255 to 0..1 without clamping: 51 gives 0.2, 510 gives 2. Integer division would turn
  // 51 into silence.
  if (scene && scene->heliSound) scene->heliSound->SetVolume(float(volume) / 255.0f);
}
