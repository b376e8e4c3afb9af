// A TV-style camera placed along the track: it stands at its position,
// watches the focus car while the car is within its radius, may ride along a
// dolly line and zooms by where the car is; or it follows keyframes whose
// parameter is the car's distance along the lap. Here: its data, kept in the
// track's special.ini, and the camera objects the renderer and the track's
// director use. Which camera is live, and how it aims, belongs to the scene.
#pragma once

#include "kzm/camera/dcamera.h"
#include "kzm/camera/ddirector.h"
#include "kzm/math/dvector3.h"

#include <cstdint>

class DAnimatedCamera;
class QInfo;
class RTrackCam;

// The four values of the spring-mass-damper that a camera's eye (source) or
// target follows, under "<prefix>.k", ".mass", ".damping", ".maxdist". A
// spring constant or maximum distance of 0 switches the spring off.
struct RTrackCamFollower {
  float mass = 1, k = 0, damping = 0, maxDistance = 0;

  void Load(QInfo *info, const char *prefix); // a mass near 0 becomes 1 kg, with a warning
  void Save(QInfo *info, const char *prefix) const;
};

// The 3-D camera of a track camera, with the way back to it.
class DCamera_TCamera : public DCameraAnimated {
public:
  explicit DCamera_TCamera(RTrackCam *owner) : trackCam(owner) {}
  RTrackCam *trackCam;
};

// Drives the track's rail of track cameras.
class DDirector_Track : public DDirector {};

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

  int32_t flags = ZOOM_ALONG_LINE;
  DVector3 pos, pos2, posdolly; // position, second position (the camera line), dolly position
  DVector3 rot, rot2;           // stored
  int32_t group = 0;
  float radius = 1;
  float zoomEdge = 0, zoomClose = 0, zoomFar = 0;
  DVector3 cube[CUBES];
  RTrackCamFollower source, target;
  float positionAlongLine = 0; // -1..1
  float zoom = 0;
  DVector3 currentPosition;

private:
  DAnimatedCamera *keyframes_;
  DCamera_TCamera camera_;
};
