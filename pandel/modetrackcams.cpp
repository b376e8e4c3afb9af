// Mode 1: the track's TV cameras. The selected camera carries the marked
// flag; mode 2 works on the same selection.
#include "modes.h"

#include "editor.h"
#include "editorhud.h"
#include "editormodes.h"

#include "engine/track/rtrackcam.h"
#include "engine/track/rtrackvrml.h"

namespace {

const char *const TRACK_CAMS_CAPTIONS[] = {
    "Goto line start",
    "Declare as camera",
    "Edit radius",
    "Edit group",
    "Define dolly endpt",
    "Place edge cube",
    "Place close cube",
    "Place far cube",
    "(P)review motion",
    "Goto camera start",
    "Edit camera angles",
    "Select Camera",
    nullptr,
};

int selectedCamera = -1;

void MarkSelectedCamera() {
  RTrack *t = editor.track;
  if (!t) return;
  for (int i = 0; i < t->GetTrackCamCount(); i++)
    if (RTrackCam *cam = t->GetTrackCam(i)) {
      if (i == selectedCamera)
        cam->flags |= RTrackCam::MARKED;
      else
        cam->flags &= ~RTrackCam::MARKED;
    }
}

} // namespace

int TrackCamsSelected() { return selectedCamera; }

void TrackCamsClearSelection() { selectedCamera = -1; }

void TrackCamsSelectNext() {
  RTrack *t = editor.track;
  const int count = t ? t->GetTrackCamCount() : 0;
  if (selectedCamera >= 0 && selectedCamera < count - 1)
    selectedCamera++;
  else if (selectedCamera < 0 && count > 0)
    selectedCamera = 0;
  MarkSelectedCamera();
}

void TrackCamsActivate() { SetOpCaptions(TRACK_CAMS_CAPTIONS); }

void TrackCamsHud() {
  if (selectedCamera >= 0)
    HUDLineF("Current camera: #%d", selectedCamera);
  else
    HUDLine("Current camera: NONE");
}

void TrackCamsPaint(int flags) {
  RTrack *t = editor.track;
  if (!t) return;
  t->PaintTrackCams();
  if ((flags & 2) && selectedCamera >= 0) t->PaintCamCubes(selectedCamera);
}
