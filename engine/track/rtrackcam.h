// A TV-style camera placed along the track: it stands at its position,
// watches the focus car while the car is within its radius, aims at it
// through two springs (eye and target followers), may ride along a dolly
// line and zooms by where the car is; or it follows keyframes whose
// parameter is the car's distance along the lap. Its data is kept in the
// track's special.ini. Which camera is live belongs to the scene, which asks
// the cameras whether the car is in range; the track's director hands its
// step to the scene for that choice.
//
//   per frame (the live camera, through DCamera_TCamera::UpdatePosition):
//     UpdateTarget -> UpdatePosition(car) -> UpdateZoom, followers' targets,
//     the 3-D camera from the eye follower to the target follower
//   per 1 ms step (DCamera_TCamera::Step): StepSMD
#pragma once

#include "engine/core/rsmd.h"
#include "kzm/camera/dcamera.h"
#include "kzm/camera/ddirector.h"
#include "kzm/math/dvector3.h"

#include <cstdint>

class DAnimatedCamera;
class QInfo;
class RTrackCam;

// The 3-D camera of a track camera, with the way back to it.
class DCamera_TCamera : public DCameraAnimated {
public:
  explicit DCamera_TCamera(RTrackCam *owner) : trackCam(owner) {}
  void UpdatePosition() override; // RTrackCam::UpdateTarget
  void Step(float dt) override;   // RTrackCam::StepSMD
  RTrackCam *trackCam;
};

// Drives the track's rail of track cameras: in camera modes other than 0, 2
// and 3 its step lets the scene pick the live camera by the focus car's
// place (RCTX->DetectTrackCamera).
class DDirector_Track : public DDirector {
public:
  void Step(float dt) override;
};

class RTrackCam {
public:
  enum {
    ZOOM_ALONG_LINE = 0x1, // zoom by the car's place along the camera line
    FIXED_ZOOM = 0x2,      // always the close zoom
    MARKED = 0x4,          // the editor's selection; never loaded
    DOLLY = 0x8,           // rides from its position towards the dolly position
  };
  enum { KEYFRAMES = 10 };
  enum { CUBE_EDGE, CUBE_CLOSE, CUBE_FAR, CUBES };
  static const char *const CUBE_NAME[CUBES]; // "edge", "close", "far"

  // The keyframe path's parameter wraps with the lap (trackLength metres).
  explicit RTrackCam(float trackLength = 0);
  ~RTrackCam();
  RTrackCam(const RTrackCam &) = delete;
  RTrackCam &operator=(const RTrackCam &) = delete;

  // The camera's keys under prefix ("tcam.cam3"), with the corrections of a
  // radius or zoom of 0; the keyframes and the 3-D camera's settings too.
  void Load(QInfo *info, const char *prefix);
  void Save(QInfo *info, const char *prefix) const;
  bool LoadKeyframes(QInfo *info, const char *prefix);
  bool SaveKeyframes(QInfo *info, const char *prefix) const;

  DAnimatedCamera *GetKeyframes() const { return keyframes_; }
  DCamera_TCamera *GetCamera() { return &camera_; }
  bool HasKeyframes() const;

  // Behaviour; the focus car is the scene's (RCTX->GetFocusCar()).
  // Aims at the focus car, or without one at grid position 0's front point.
  void UpdateTarget();
  void UpdatePosition(const DVector3 &targetPoint);
  void UpdateZoom(); // nothing with keyframes
  void StepSMD();    // both followers by 1 ms, whatever the director's dt
  // The focus car's distance along the camera line from pos (0 without a car).
  float GetCarAlongLine() const;
  bool IsCarInRange() const; // closer than the radius
  bool IsCarFarOut() const;  // beyond sqrt(2) radius and beyond 10 m
  // A camera with keyframes covers the lap distances of its keys; the scene
  // picks such cameras by the car's distance instead of by radius.
  bool HasDistanceRange() const { return HasKeyframes(); }
  bool IsInDistanceRange(float distance) const;

  // Which of a track's count cameras (in their order along the track) shows
  // the focus car, current being live: the next one once the car is in its
  // radius; else current while the car is in its radius, or the previous
  // one when the car is in that one's; else, once the car is far out of
  // current's, the nearest. Returns current to keep it.
  static int ChooseByRadius(RTrackCam *const *cams, int count, int current);

  int32_t flags = ZOOM_ALONG_LINE;
  DVector3 pos, pos2, posdolly; // position, second position (the camera line), dolly position
  DVector3 rot, rot2;           // stored
  int32_t group = 0;
  float radius = 1;
  float zoomEdge = 0, zoomClose = 0, zoomFar = 0;
  DVector3 cube[CUBES];
  RSMD source{1, 0, 0}, target{1, 0, 0}; // eye and target followers (maximum distance 0: on target)
  float positionAlongLine = 0;           // -1..1
  float zoom = 0;
  DVector3 currentPosition;

private:
  DAnimatedCamera *keyframes_;
  DCamera_TCamera camera_;
};
