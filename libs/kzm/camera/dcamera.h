// The one camera type: a projection (field of view or explicit frustum, with
// a sub-window for tiled output), a viewport, and a view built by one of
// seven methods. Apply installs it into OpenGL; the matrices stay behind for
// the renderer and the shadow mapper.
#pragma once

#include "kzm/camera/psinewave.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dvector3.h"

class DPipe;
class QInfo;

class DCamera {
public:
  enum {
    METHOD_LOOKAT = 0,
    METHOD_POLAR = 1,
    METHOD_MATRIX = 2,
    METHOD_EULER = 3,
    METHOD_YPR = 4,
    METHOD_YPR2 = 5,
    METHOD_YPR_LIMITED = 6,
  };
  enum { FLAG_MIRROR = 0x1, FLAG_FRUSTUM = 0x2, FLAG_NO_UPDATE_POSITION = 0x4 };
  enum { FAR_PROJECTION_PLANE = 100000 };

  DCamera();
  virtual ~DCamera() = default;
  // Called once a frame for the selected camera unless FLAG_NO_UPDATE_POSITION.
  virtual void UpdatePosition() {}
  // A director made this camera current.
  virtual void Activate() {}
  // The good-shot director cuts away from a camera that answers false.
  virtual bool HasGoodShot() { return true; }
  virtual void Step(float dt) { (void)dt; }

  void LoadSettings(QInfo *info, const char *prefix);
  void SetFrustum(float left, float right, float bottom, float top, float nearZ, float farZ);
  void CopyFrom(const DCamera &other);
  // Builds the view matrix; OpenGL's matrices are left as they were.
  void InstallState();
  // Projection, viewport and view into OpenGL.
  void Apply(DPipe *pipe);
  void GetFrom(DVector3 &out) const;
  void GetTo(DVector3 &out) const;
  void DbgPrint(const char *name) const;

  int method = METHOD_LOOKAT;
  int flags = 0;
  float left = 0, right = 0, bottom = 0, top = 0;
  DMatrix4 projection;
  DMatrix4 farProjection; // far plane at FAR_PROJECTION_PLANE, never mirrored
  DMatrix4 view;
  DMatrix4 prevViewProjection; // written by the scene after each frame
  float nearZ = 0.1f, farZ = 1000;
  float aspect = 0;                     // 0 draws as 1
  float fov = 60;                       // vertical, degrees
  float x0 = 0, x1 = 1, y0 = 0, y1 = 1; // the drawn part of the frustum
  float shearX = 0, shearY = 0;         // radians, METHOD_YPR
  int vx = 0, vy = 0, vwid = 100, vhgt = 100;
  DVector3 from{0, 0, 0}, to{0, 0, 0}, up{0, 1, 0};
  DVector3 angles2{0, 0, 0};                        // METHOD_YPR_LIMITED keeps x within -89..89
  float yaw = 0, pitch = 0, roll = 0, extraYaw = 0; // degrees
  float azimuth = 0, incidence = 0, twist = 0;      // degrees, METHOD_POLAR
  float distance = 1;
  DMatrix4 viewSource; // METHOD_MATRIX
  int focus = 0;       // shadow maps centre on 0 the eye, 1 the target
  int sm_profile = 0;

private:
  void InstallYPR(bool withShear);
  void LoadProjection(float farPlane, DPipe *pipe);
};

// Base of the engine's moving cameras.
class DCameraAnimated : public DCamera {
public:
  DCameraAnimated() = default;
  ~DCameraAnimated() override = default;

  int state = 0;
  PSineWave wave;
  float motion[6] = {0, 0, 0, 0, 0, 0};
};
