// Mode 2: keyframed track cameras, on mode 1's camera selection.
#include "modes.h"

#include "editor.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackcam.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/math/danimatedcamera.h"

namespace {

const char *const KEYFRAME_CAPTIONS[] = {
    "Add new KF camera",
    "Set keyframe (Shift-ENTER)",
    "(P)review motion",
    "Goto keyframe (Home)",
    "Previous keyframe (Shift-Left)",
    "Next keyframe (Shift-Right)",
    "Delete keyframe (Del)",
    "Shift keyframe to previous spline",
    "Shift keyframe to next spline",
    "Clone keyframe (Shift-D)",
    nullptr,
};

int keyframe = -1;

RTrackCam *SelectedCamera() {
  RTrack *t = editor.track;
  const int i = TrackCamsSelected();
  return t && i >= 0 && i < t->GetTrackCamCount() ? t->GetTrackCam(i) : nullptr;
}

} // namespace

void KeyframeActivate() {
  SetOpCaptions(KEYFRAME_CAPTIONS);
  keyframe = -1;
  if (TrackCamsSelected() < 0) {
    TrackCamsSelectNext();
    if (TrackCamsSelected() >= 0) keyframe = 0;
  }
}

void KeyframeHud() {
  RTrack *t = editor.track;
  RTrackCam *cam = SelectedCamera();
  if (!cam) {
    HUDLine("Current camera: NONE");
    return;
  }
  HUDLineF("Current camera: %d (out of %d)", TrackCamsSelected(), t->GetTrackCamCount());
  // A cross-section's base time is its distance along the lap, the
  // parameter of the keyframes.
  RSplineRep *lines = t->GetSplineRep();
  const int s = editor.selectedSpline;
  const float base = s >= 0 && s < lines->GetLineCount() ? lines->GetLine(s)->distance : 0.0f;
  HUDLineF("Selected spline: %d (baseT=%.2f)", s, base);
  const DAnimatedCamera *keys = cam->GetKeyframes();
  HUDLineF("Selected keyframe: %d (out of %d)", keyframe, keys ? keys->count : 0);
}

void KeyframePaint(int) {
  if (RTrack *t = editor.track) t->PaintTrackCams();
}
