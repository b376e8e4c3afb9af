// What the scene's camera choice asks of a car's own cameras and of a track
// camera: one place for it, so the camera modes read the same whether a car
// has its ten cameras yet or not (a car without a camera at an index skips
// the camera's part of a switch).
#pragma once

class DVector3;
class RCar;
class RSMD;
class RTrackCam;

// A switch to car camera index: the camera brought up to date and both its
// springs put on the car body, moving with it.
void RSceneResetCarCamera(RCar *car, int index);
// A shot starts on car camera index: shot time 0, the given length.
void RSceneStartCarShot(RCar *car, int index, float shotLength);
// The car camera's origin; out unchanged when the car has no such camera.
void RSceneCarCameraOrigin(RCar *car, int index, DVector3 &out);
float RSceneCarCameraFov(RCar *car, int index); // 50 without the camera
int RSceneCarCameraFlags(RCar *car, int index); // -1 without the camera

// A track camera's two springs (0 the eye, 1 the target); null without them.
RSMD *RSceneTrackCamSpring(RTrackCam *cam, int which);
// Whether a track camera works by zones of track distance, and whether x
// lies in its zone.
bool RSceneTrackCamHasRange(const RTrackCam *cam);
bool RSceneTrackCamInZone(const RTrackCam *cam, float x);

float RSceneCarTrackDistance(const RCar *car); // m along the lap
bool RSceneFirstWheelFlagged(const RCar *car);
void RSceneResetSunFlare();
void RSceneSetHeliVolume(int volume);
