/*
 * Edits the track's cameras: declares them at the view's position and sets their radius, group,
 * dolly end, cubes and view angles. The shared state is selectedCamera_, an index into the track's
 * list or -1 for none. Edits reach the camera through SelectedTrackCam, which tests that index
 * against the track's present count. After a camera is selected, MarkSelectedCamera has to run so
 * that the MARKED flags in the cameras agree with the index. Stepping between cameras also sets
 * the keyframe index back to the start.
 */
#include "placemodes.h"

#include "editorstate.h"
#include "editorask.h"
#include "editorhud.h"
#include "editormodes.h"
#include "editortrack.h"
#include "editorview.h"

#include "engine/track/rtrackcam.h"
#include "engine/track/rtrackgl.h"
#include "engine/track/rtrackvrml.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"

#include "platform/gl/pgl.h"

#include <cstdio>
#include <cstdlib>

namespace {

// In the order of Operation's cases, ended by nullptr; the three cube buttons must stay together,
// as their case computes the cube from the button.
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

// What "Declare as camera" gives a camera.
constexpr float NEW_RADIUS = 20, NEW_ZOOM_EDGE = 20, NEW_ZOOM_CLOSE = 30, NEW_ZOOM_FAR = 20;
constexpr float MIN_ANGLE = 1, MAX_ANGLE = 180;

} // namespace

// h is half the side, so the 1 that Paint passes gives a cube 2 units wide centred on p. Only the
// four upright sides are drawn, so it is open above and below.
void PaintCube(const DVector3 &p, float h) {
  RTrackSetGLState(DPipe::DEPTH_TEST, true);
  RTrackSetGLState(DPipe::LIGHTING, false);
  // Without culling the inner faces show as well, which matters because one can look into the open
  // cube.
  RTrackSetGLState(DPipe::CULL_FACE, false);
  RTrackSetGLState(DPipe::TEXTURE_2D, false);
  RTrackSetGLState(DPipe::BLEND, false);
  // Each side from one corner to the next (x, z), in its shade of pink.
  const float x0 = p.x - h, x1 = p.x + h, z0 = p.z - h, z1 = p.z + h;
  const struct {
    float ax, az, bx, bz, green;
  } sides[4] = {
      {x0, z1, x1, z1, 0.5f}, // front
      {x0, z0, x0, z1, 0.2f}, // left
      {x1, z1, x1, z0, 0.1f}, // right
      {x1, z0, x0, z0, 0.4f}, // back
  };
  glBegin(GL_QUADS);
  for (const auto &s : sides) {
    glColor3f(1, s.green, 1);
    glVertex3f(s.ax, p.y - h, s.az);
    glVertex3f(s.bx, p.y - h, s.bz);
    glVertex3f(s.bx, p.y + h, s.bz);
    glVertex3f(s.ax, p.y + h, s.az);
  }
  glEnd();
}

DVector3 TrackCamsMode::ViewPosition() {
  const EditorView *v = editor_.view;
  return v ? DVector3(v->x, v->y, v->z) : DVector3();
}

void TrackCamsMode::SelectCamera(int i) {
  selectedCamera_ = i;
  MarkSelectedCamera();
}

void TrackCamsMode::EditCameraRadius() {
  RTrackCam *cam = SelectedTrackCam();
  int value = 0;
  // The camera is tested first, so no dialog opens without one. The value is edited as a whole
  // number: a radius of 20.7 is offered as 20, and cancelling leaves the 20.7.
  if (cam && AskInt("Edit radius", "Enter camera pick-up radius", int(cam->radius), &value))
    cam->radius = float(value);
}

void TrackCamsMode::EditGroup() {
  RTrackCam *cam = SelectedTrackCam();
  int value = 0;
  if (cam && AskInt("Edit group", "Enter camera group number", cam->group, &value))
    cam->group = value;
}

void TrackCamsMode::DefineDollyEnd() {
  RTrackCam *cam = SelectedTrackCam();
  if (!cam) {
    QMessageBox("Error", "No camera selected", 1);
    return;
  }
  // The end point is where the view stands, not the pick point, so the view has to be moved there
  // first. The flag set with it is what marks the camera as a dolly.
  cam->posdolly = ViewPosition();
  cam->flags |= RTrackCam::DOLLY;
}

void TrackCamsMode::GotoCameraStart() {
  if (RTrackCam *cam = SelectedTrackCam()) SetViewPosition(cam->pos);
}

void TrackCamsMode::AskSelectCamera() {
  RTrack *t = editor_.track;
  // The track needs no test here because Operation has already returned without one.
  const int i = AskIndex("Select camera index", t->GetTrackCamCount(), -1);
  // An index at or past the count is ignored, and the old selection stays.
  if (i >= 0 && i < t->GetTrackCamCount()) SelectCamera(i);
}

RTrackCam *TrackCamsMode::SelectedTrackCam() {
  RTrack *t = editor_.track;
  return t && selectedCamera_ >= 0 && selectedCamera_ < t->GetTrackCamCount()
             ? t->GetTrackCam(selectedCamera_)
             : nullptr;
}

int TrackCamsMode::Selected() { return selectedCamera_; }

void TrackCamsMode::ClearSelection() {
  editor_.Previews().StopCameraPreviews();
  selectedCamera_ = -1;
}

void TrackCamsMode::SelectNext() { SelectNextCamera(); }

void TrackCamsMode::MarkSelectedCamera() {
  RTrack *t = editor_.track;
  if (!t) return;
  // Goes over all cameras rather than just the old and new one, so at most one keeps the mark
  // whatever was set before. With -1 selected every mark is cleared.
  for (int i = 0; i < t->GetTrackCamCount(); i++)
    if (RTrackCam *cam = t->GetTrackCam(i)) {
      if (i == selectedCamera_)
        cam->flags |= RTrackCam::MARKED;
      else
        cam->flags &= ~RTrackCam::MARKED;
    }
}

void TrackCamsMode::DeclareCamera(bool ask) {
  RTrack *t = editor_.track;
  if (!t) return;
  const int count = t->GetTrackCamCount();
  // Without asking, the index is the count, which means a new camera at the end. With 3 cameras,
  // an answer of 1 places camera 1 again, while 3 adds one.
  const int i = ask ? AskIndex("Select camera index", count, -1) : count;
  if (i < 0) {
    MarkSelectedCamera();
    return;
  }
  // A camera that exists is reused: its position, radius and zooms are overwritten below, while
  // its group, flags and cubes stay.
  RTrackCam *cam = i < count ? t->GetTrackCam(i) : nullptr;
  if (!cam) {
    cam = new RTrackCam(t->GetTrackLength());
    // The track keeps the camera only if this succeeds, so a refused one is deleted and the former
    // selection remains.
    if (!t->AddTrackCam(cam)) {
      // Selected and edited it would never reach the file.
      delete cam;
      char text[96];
      snprintf(text, sizeof text, "Too many track cameras; a track holds at most %d",
               int(RTrack::MAX_TRACKCAM));
      QMessageBox("Error", text, 1);
      MarkSelectedCamera();
      return;
    }
  }
  selectedCamera_ = i;
  // The camera stands where the view is, and its second point is the start of the pick line.
  cam->pos = ViewPosition();
  cam->pos2 = editor_.pickStart;
  cam->radius = NEW_RADIUS;
  cam->zoomEdge = NEW_ZOOM_EDGE;
  cam->zoomClose = NEW_ZOOM_CLOSE;
  cam->zoomFar = NEW_ZOOM_FAR;
  MarkSelectedCamera();
}

void TrackCamsMode::DefineCube(int which) {
  RTrackCam *cam = SelectedTrackCam();
  if (!cam || which < 0 || which >= RTrackCam::CUBES) return;
  qmsg("DefineCube(%d)\n", which);
  cam->cube[which] = editor_.pickStart;
  // Raised by 1 above the picked point: a pick at height 4 puts the cube's centre at 5.
  cam->cube[which].y += 1;
}

void TrackCamsMode::EditCamAngles() {
  RTrackCam *cam = SelectedTrackCam();
  if (!cam) return;
  // The order has to match CUBE_NAME, since the same i picks both the label and the angle.
  float *angles[RTrackCam::CUBES] = {&cam->zoomEdge, &cam->zoomClose, &cam->zoomFar};
  for (int i = 0; i < RTrackCam::CUBES; i++) {
    char label[96], initial[64], answer[256];
    snprintf(label, sizeof label, "Enter camera view angle for '%s'", RTrackCam::CUBE_NAME[i]);
    snprintf(initial, sizeof initial, "%f", double(*angles[i]));
    // Cancelling ends the whole round, but angles already entered stay, as each is stored and the
    // track marked changed before the next is asked for.
    if (!AskString("Camera FOV angles", label, initial, answer)) return;
    // Text that is no number becomes 0 and is then raised to MIN_ANGLE; 200 would be lowered to
    // MAX_ANGLE.
    float angle = float(atof(answer));
    if (angle < MIN_ANGLE) angle = MIN_ANGLE;
    if (angle > MAX_ANGLE) angle = MAX_ANGLE;
    *angles[i] = angle;
    MarkTrackChanged();
  }
}

void TrackCamsMode::SelectNextCamera() {
  RTrack *t = editor_.track;
  const int count = t ? t->GetTrackCamCount() : 0;
  // At the last camera nothing moves and the keyframe index is kept, but the view still goes to
  // the current keyframe below. With none selected, the first camera is taken.
  if (selectedCamera_ >= 0 && selectedCamera_ < count - 1) {
    selectedCamera_++;
    editor_.Keyframes().SetIndex(0);
  } else if (selectedCamera_ < 0 && count > 0) {
    selectedCamera_ = 0;
    editor_.Keyframes().SetIndex(0);
  }
  editor_.Keyframes().GotoKeyframe();
  MarkSelectedCamera();
}

void TrackCamsMode::SelectPrevCamera() {
  // With none selected both directions begin at camera 0. At camera 0 itself there is no wrap to
  // the end.
  if (selectedCamera_ < 0) {
    SelectNextCamera();
    return;
  }
  if (selectedCamera_ > 0) {
    selectedCamera_--;
    editor_.Keyframes().SetIndex(0);
  }
  editor_.Keyframes().GotoKeyframe();
  MarkSelectedCamera();
}

void TrackCamsMode::Activate() { SetOpCaptions(TRACK_CAMS_CAPTIONS); }

void TrackCamsMode::Operation(int op) {
  if (!editor_.track) return;
  switch (op) {
    case 0:
      GotoPickStart();
      break;
    case 1:
      DeclareCamera(true);
      break;
    case 2:
      EditCameraRadius();
      break;
    case 3:
      EditGroup();
      break;
    case 4:
      DefineDollyEnd();
      break;
    case 5:
    case 6:
    case 7:
      // Buttons 5, 6 and 7 give cubes 0, 1 and 2: edge, close and far.
      DefineCube(op - 5);
      break;
    case 8:
      editor_.Previews().StartCubePreview();
      break;
    case 9:
      GotoCameraStart();
      break;
    case 10:
      EditCamAngles();
      break;
    case 11:
      AskSelectCamera();
      break;
    default:
      break;
  }
}

bool TrackCamsMode::Key(int key, QWindow *) {
  if (!editor_.track) return false;
  if (key == QK_PAGE_UP)
    SelectPrevCamera();
  else if (key == QK_PAGE_DOWN)
    SelectNextCamera();
  else if (key == 'P')
    editor_.Previews().StartCubePreview();
  // False even for the keys acted on above, unlike TrafficMode::Key.
  return false;
}

void TrackCamsMode::Hud() {
  if (selectedCamera_ >= 0)
    HUDLineF("Current camera: #%d", selectedCamera_);
  else
    HUDLine("Current camera: NONE");
}

void TrackCamsMode::Paint(int flags) {
  RTrack *t = editor_.track;
  if (!t) return;
  t->PaintTrackCams();
  if (SelectedTrackCam()) t->PaintCamCubes(selectedCamera_);
  // Bit 2 of the flags shows the preview point even when no preview is running.
  if ((flags & 2) || editor_.Previews().IsCubePreviewRunning())
    PaintCube(editor_.Previews().CubePreviewPoint(), 1);
}
