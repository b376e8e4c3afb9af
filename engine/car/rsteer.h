// The car's steering wheel: maps the driver's steering input (degrees) onto
// the car's steering-wheel angle, with a partly cubic curve when the game
// controller turns less far than the car's wheel, and keeps the steering
// ratio the road wheels use for their aligning torque. RFilter is the first
// order lag that smooths the steering torque for force feedback.
//
// The 3-D steering wheel (models "steer" and "steer_low") turns by the angle
// in front of the driver, placed with the body once a frame.
#pragma once

#include "kzm/math/dvector3.h"

class PLut;
class PSystem;
class QFile;
class QInfo;
class RCar;
class RModel;
class WorldTransformationNode;
struct PSystemEvent;

class RSteer {
public:
  enum { CURVES = 8 }; // power steering: assist, friction, damping, spring; vel and steer each
  static constexpr float DEFAULT_CONTROLLER_LOCK = 240; // degrees, with no controller on slot 0

  explicit RSteer(RCar *car);
  ~RSteer();
  RSteer(const RSteer &) = delete;
  RSteer &operator=(const RSteer &) = delete;

  bool Load(QInfo *info, const char *prefix = "steer"); // always true
  void SetInput(float degrees);
  void UpdateLockRatio();
  void Step() {}
  // Both models at the wheel's place in the body, tilted by xa and turned
  // by the angle.
  void UpdateGraphics();
  bool SaveState(QFile *f);
  bool LoadState(QFile *f);

  RCar *car;
  PSystem *params = nullptr;
  float lock = 5; // steering-wheel lock, lock to lock, rad
  DVector3 position;
  float radius = 0.2f;
  float xa = 0;        // tilt about the body's x axis, degrees
  float linearity = 1; // controller lock / car lock of the last mapping
  // In key order: assist, friction, damping, spring; each by velocity, then by steer.
  PLut *curve[CURVES] = {};
  float lockRatio = 0;        // lock / the first steered wheel's lock
  float angle = 0;            // rad, positive to the left
  RModel *model = nullptr;    // "steer"
  RModel *modelLow = nullptr; // "steer_low"
  // Their transformation nodes (null: not loaded), which the frame shows
  // and places without reading the models.
  WorldTransformationNode *node = nullptr, *nodeLow = nullptr;

private:
  void FreeCurves();
  static void OnSystemParamChange(PSystemEvent *event);
};

class RFilter {
public:
  explicit RFilter(float damping);
  void SetDamping(float damping);
  void Update(float x) { value += (x - value) * invDamping * 0.001f; }

  int active = 1;
  float value = 0;
  float damping = 1; // seconds
  float invDamping = 1;
};
