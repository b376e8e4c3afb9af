// The TV director's cameras and the helicopter camera, both owned by the
// scene (rscenecameras.cpp makes them).
//
// An RDirectorCamera films the focus car from the track side in one of
// eight ways (its variation): chasing it along the spline from in front,
// beside or behind (0..4), circling it (5..7). The scene's good-shot
// director asks HasGoodShot every step and cuts to another camera when the
// shot is over; Switch starts a new shot with fresh random bits that pick
// the sub-variant (height, side, zoom). Eye and target ride on springs that
// sit on their points (maximum distance 0) unless a variation lets them lag.
//
// DCamera_Heli floats above the focus car and back from it on the scene's
// helicopter spring and looks at it (RScene::UpdateHeliCamera).
#pragma once

#include "engine/car/rcamera.h"
#include "kzm/camera/dcamera.h"
#include "kzm/math/dvector3.h"
#include "vaska/toolkit/pvalues.h"

#include <cstdint>

class RCar;

// The camera shake scale of a car: squared speed / 196 below 14 m/s, else
// 1; 1 without a car.
float vkSpeedFactor(RCar *car);

class RDirectorCamera : public RCamera {
public:
  enum { VARIATIONS = 8 };

  explicit RDirectorCamera(int variation);
  ~RDirectorCamera() override = default;

  void Integrate(float dt) override; // the shot's eye, target and zoom, once a step
  void Switch() override;            // a new shot (or, now and then, the track cameras)
  bool HasGoodShot() override;

  // Without a car: the focus car, else the local car. With one: the switch
  // position follows the car body.
  void PickCar();
  void SetVariation(int v); // only 5 is supported
  bool IsChaseVariation() const { return variation >= 0 && variation <= 4; }
  // The scene removed this car: forget it and pick again at the next step.
  void ForgetCar(RCar *gone);

  // ---- fields, in their order after RCamera's ----
  int32_t variation;
  int32_t randomBits = 0; // QRandom() & 0x7FFF of the last switch
  int32_t reserved = 0;
  bool resetSprings = true;   // until the first step after a switch
  PPiecewiseLinear timeCurve; // shot time -> progress time
  float switchDistance = 0;   // the car's track distance at the switch
  DVector3 switchPosition;    // the car body's position at the switch
  DVector3 targetPoint, eyePoint;

private:
  // Eye, target, field of view, shake and up vector for the variation;
  // false for an unknown one (the camera keeps its last points).
  bool ComputeShot();

  bool unknownReported_ = false; // an unknown variation warns once, not every step
};

// The helicopter's view: its step moves the scene's helicopter spring, its
// position update aims the camera (RScene::UpdateHeliCamera).
class DCamera_Heli : public DCameraAnimated {
public:
  DCamera_Heli() = default;
  ~DCamera_Heli() override = default;
  void UpdatePosition() override;
  void Step(float dt) override;
};
