// A car camera: one of the ten views a car carries ("camera0" .. "camera9"
// in its settings: bumper, cockpit, chase and the like). It sits at an
// offset in the car's frame and looks towards a point of that frame; it may
// turn with the car's yaw, pitch and roll, or trail the car on two springs
// (eye and target) when its settings have a "src" tree.
//
// Directors and rails only know DCamera, so every RCamera owns an adapter,
// DCamera_RCamera, that forwards the director's calls back to it. Once a
// frame Update writes eye, target, up, angles and projection into the
// adapter; Integrate steps the shot time, the view adjustments, the springs
// and the adapter's shaker.
//
//   RCamera cam(car);          // the car makes ten, numbers them, rails them
//   cam.SetNumber(2);
//   cam.Load(carSettings);     // "camera2.*"
//   cam.Update();              // per frame, through the adapter
//   cam.Integrate(dt);         // per step, through the adapter
//
// The TV director's cameras (RDirectorCamera, engine/manager) derive from it.
#pragma once

#include "engine/core/rsmd.h"
#include "kzm/camera/dcamera.h"
#include "kzm/math/dvector3.h"
#include "vaska/toolkit/pshaker.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class QInfo;
class RCar;
class RCamera;

// The DCamera a director sees for an RCamera; it belongs to its camera.
class DCamera_RCamera : public DCameraAnimated {
public:
  explicit DCamera_RCamera(RCamera *owner) : camera(owner) {}
  ~DCamera_RCamera() override = default;
  void UpdatePosition() override; // RCamera::Update
  void Activate() override;       // RCamera::Switch
  bool HasGoodShot() override;    // RCamera::HasGoodShot
  void Step(float dt) override;   // RCamera::Integrate

  RCamera *camera;      // not owned: the owner
  PRandomShaker shaker; // raises eye and target of a spring camera
};

class RCamera {
public:
  // flags
  enum : uint32_t {
    FOLLOW_YAW = 0x1,
    FOLLOW_PITCH = 0x2,
    FOLLOW_ROLL = 0x4,
    MODEL_INCAR = 0x40,        // "model" 1: the car shows its interior
    MODEL_NONE = 0x80,         // "model" 2: the car shows none of its models
    NO_WHEELS = 0x100,         // "wheels" 0
    FOLLOW_VELOCITY = 0x200,   // stored; nothing reads it
    SPRINGS_ON_POINTS = 0x400, // director cameras: springs put on their points each step
  };
  // The six view adjustments (and their rates): angles in degrees, then
  // an offset in metres.
  enum { ADJ_PITCH, ADJ_YAW, ADJ_ROLL, ADJ_X, ADJ_Y, ADJ_Z, ADJUSTMENTS };
  enum { CAMERAS_PER_CAR = 10 };

  explicit RCamera(RCar *car); // car may be null (a director camera)
  virtual ~RCamera();
  RCamera(const RCamera &) = delete;
  RCamera &operator=(const RCamera &) = delete;

  virtual void Integrate(float dt); // shot time, adjustments, springs, shaker
  virtual void Switch() {}          // the director made this camera current
  virtual bool HasGoodShot() { return true; }
  virtual void Update(); // the adapter's view from the car, once a frame

  void SetNumber(int n) { number = n; }
  // The keys under "camera%d" of the car's settings; always true.
  bool Load(QInfo *info);
  // The car body's position plus the offset, in world axes without rotation;
  // unchanged without a car.
  void GetOrigin(DVector3 &out) const;
  DCamera_RCamera *GetAdapter() const { return adapter; }
  // Both springs onto the car body, moving with it (a switch starts without lag).
  void ResetSprings();

  // ---- fields, in their order ----
  RCar *car;                // not owned
  DCamera_RCamera *adapter; // owned
  int32_t springCamera = 0; // 1: eye and target ride on the springs
  DVector3 offset;          // eye in the car's frame (m)
  DVector3 target;          // offset + unit vector towards offset_to
  DVector3 angle;           // x pitch, y yaw, z roll (degrees)
  float fov = 60;
  float projectLeft = 0, projectRight = 1, projectDown = 0, projectUp = 1;
  uint32_t flags = 0;
  qstring name;
  int32_t number = 0;
  float shotTime = 0;             // s since switched to
  float shotLength = 0;           // s
  RSMD *springEye, *springTarget; // owned
  float adjust[ADJUSTMENTS] = {};
  float adjustRate[ADJUSTMENTS] = {}; // per second

private:
  // What adapter, springEye and springTarget point at: inside the camera,
  // as a car makes ten cameras each time it is made.
  DCamera_RCamera ownAdapter_{this};
  RSMD ownSpringEye_{1, 0, 0}, ownSpringTarget_{1, 0, 0};
};
