/*
 * Edits and draws the keyframes of the selected camera, tying their times to the track's
 * cross-sections: a keyframe set here gets the distance of its section as its time. BaseTime turns
 * a section into a time and SplineIndexAt turns a time back into a section. Edits go through
 * CheckKeyframeEdit, which makes sure of sections, a camera and a picked section before the code
 * relies on them. keyframe_ and the editor's selectedSpline work as a pair: going to a keyframe
 * moves the section, and picking a section moves to its keyframe when it has one.
 */
#include "placemodes.h"

#include "editorstate.h"
#include "editorhud.h"
#include "editormodes.h"
#include "editorview.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackcam.h"
#include "engine/track/rtrackgl.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/math/danimatedcamera.h"
#include "vendax/app/qtextdialog.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"

#include "platform/gl/pgl.h"

#include <cstdio>

namespace {

// The position of a caption is the number that Operation switches on.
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

void ErrorBox(const char *text) { QMessageBox("Error", text, 1); }

// A keyframe that would take a new slot on a full camera is refused aloud.
bool HasRoomFor(DAnimatedCamera *keys, float t) {
  // A time that already has a keyframe passes even on a full camera, since no slot is added: at
  // 100 of 100, a known time is accepted and a new one refused.
  if (keys->FindKeyFrame(t) >= 0 || keys->count < keys->GetCapacity()) return true;
  char text[80];
  snprintf(text, sizeof text, "Too many keyframes; a camera holds at most %d", keys->GetCapacity());
  ErrorBox(text);
  return false;
}

// ---- paint ----

void KeyVertex(const DVector3 &p) { glVertex3f(p.x, p.y, p.z); }

} // namespace

RSplineRep *KeyframesMode::SplineLines() {
  return editor_.track ? editor_.track->GetSplineRep() : nullptr;
}

int KeyframesMode::SplineLineCount() {
  RSplineRep *lines = SplineLines();
  return lines ? lines->GetLineCount() : 0;
}

// Does no checks of its own: the track must have sections and line must lie from 0 to
// SplineLineCount() - 1.
float KeyframesMode::BaseTime(int line) { return SplineLines()->GetLine(line)->distance; }

DAnimatedCamera *KeyframesMode::SelectedKeys() {
  RTrackCam *cam = editor_.TrackCams().SelectedTrackCam();
  return cam ? cam->GetKeyframes() : nullptr;
}

// The current keyframe; says so when there is none to work on.
float *KeyframesMode::CurrentKeyframe() {
  // The pointer leads into the camera's own keyframe data, so ShiftKeyframe edits the keyframe by
  // writing through it.
  float *key = SelectedKeys() ? SelectedKeys()->GetKeyFrame(keyframe_) : nullptr;
  if (!key) ErrorBox("No keyframe spline selected");
  return key;
}

void KeyframesMode::PreviousKeyframe() {
  if (keyframe_ > 0) keyframe_--;
  GotoKeyframe();
}

void KeyframesMode::NextKeyframe() {
  DAnimatedCamera *keys = SelectedKeys();
  // From -1, as Activate leaves it, this step selects keyframe 0; on the last keyframe the index
  // stays put.
  if (keys && keyframe_ < keys->count - 1) keyframe_++;
  GotoKeyframe();
}

void KeyframesMode::DeleteKeyframe() {
  if (!CheckKeyframeEdit()) return;
  DAnimatedCamera *keys = SelectedKeys();
  if (keys->count <= 1) {
    ErrorBox("No keyframes would be left; delete the camera instead.");
    return;
  }
  keys->RemoveKeyFrame(keyframe_);
  // Steps back so that removing the end of the list leaves a valid index: with three keyframes,
  // deleting index 2 gives 1.
  if (keyframe_ > 0) keyframe_--;
}

// Moves the current keyframe to the cross-section before (-1) or after
// (+1) its own, round the lap.
void KeyframesMode::ShiftKeyframe(int direction) {
  if (!CheckKeyframeEdit()) return;
  float *key = CurrentKeyframe();
  if (!key) return;
  const int count = SplineLineCount();
  int d = SplineIndexAt(key);
  if (direction < 0) {
    // Wraps backwards: of 50 sections, 0 becomes 50 and then 49. A time ahead of the first section
    // gives -1 and wraps alike.
    if (d <= 0) d = count;
    d = d - 1;
  } else {
    d = (d + 1) % count;
  }
  key[DAnimatedCamera::KF_T] = BaseTime(d);
  // Changing the time in place can break the time order, and PaintSpan takes the first and last
  // entries as the ends of the span.
  SelectedKeys()->SortKeyFrames();
  editor_.selectedSpline = d;
}

void KeyframesMode::CloneKeyframe() {
  if (!CheckKeyframeEdit()) return;
  const float *key = CurrentKeyframe();
  if (!key) return;
  const int d = (SplineIndexAt(key) + 1) % SplineLineCount();
  float copy[DAnimatedCamera::KF_SIZE];
  // A separate copy, because writing the new time through key would move the original keyframe.
  for (int k = 0; k < DAnimatedCamera::KF_SIZE; k++) copy[k] = key[k];
  copy[DAnimatedCamera::KF_T] = BaseTime(d);
  if (!HasRoomFor(SelectedKeys(), copy[DAnimatedCamera::KF_T])) return;
  SelectedKeys()->SetKeyFrame(copy);
  editor_.selectedSpline = d;
  // Looks up the keyframe at the new section, so the clone becomes the current one.
  OnSplinePicked();
}

DVector3 KeyframesMode::Middle(int line) {
  const RSplineLine *l = SplineLines()->GetLine(line);
  return (l->cp0 + l->cp1) * 0.5f;
}

// The cross-sections of a camera's keyframes as lines across the road, and
// the road between its first and last keyframe filled in its colour.
void KeyframesMode::PaintSpan(RTrackCam *cam, float r, float g, float b) {
  DAnimatedCamera *keys = cam ? cam->GetKeyframes() : nullptr;
  const int count = SplineLineCount();
  if (!keys || keys->count == 0 || count == 0) return;
  RSplineRep *lines = SplineLines();
  RTrackSetGLState(DPipe::BLEND, false);
  RTrackSetGLState(DPipe::DEPTH_TEST, false);
  RTrackSetGLState(DPipe::LIGHTING, false);
  RTrackSetGLState(DPipe::TEXTURE_2D, false);
  glBegin(GL_LINES);
  for (int k = 0; k < keys->count; k++) {
    const float t = keys->GetKeyFrame(k)[DAnimatedCamera::KF_T];
    for (int i = 0; i < count; i++) {
      const RSplineLine *l = lines->GetLine(i);
      // An exact float comparison works for times copied from a section's distance by BaseTime; a
      // keyframe at another time gets no line.
      if (l->distance != t) continue;
      if (i == editor_.selectedSpline)
        glColor3f(1, 1, 0);
      else
        glColor3f(1, 1, 1);
      KeyVertex(l->cp0);
      KeyVertex(l->cp1);
    }
  }
  glEnd();
  const int first = SplineIndexAt(keys->GetKeyFrame(0));
  const int last = SplineIndexAt(keys->GetKeyFrame(keys->count - 1));
  if (first < 0 || last < 0) return;
  RTrackSetGLState(DPipe::BLEND, true);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glColor4f(r, g, b, 0.2f);
  glBegin(GL_TRIANGLES);
  // First 3 and last 6 fill the strips that start at sections 3, 4 and 5; equal ends fill nothing.
  // The modulo keeps both indexes below count.
  for (int i = first; i != last; i = (i + 1) % count) {
    const RSplineLine *a = lines->GetLine(i), *n = lines->GetLine((i + 1) % count);
    KeyVertex(a->cp0);
    KeyVertex(a->cp1);
    KeyVertex(n->cp0);
    KeyVertex(n->cp1);
    KeyVertex(n->cp0);
    KeyVertex(a->cp1);
  }
  glEnd();
  RTrackSetGLState(DPipe::BLEND, false);
}

// Where on the road the preview is: between the middles of the
// cross-section at its time and the next one.
void KeyframesMode::PaintPreviewPoint(DAnimatedCamera *keys) {
  const int count = SplineLineCount();
  if (count == 0) return;
  // The preview time is added to the start time, and a sum past the lap's end is taken back by one
  // lap: on a lap of 1000, 990 + 30 gives 20.
  float t = keys->GetStartTime() + editor_.Previews().KeyframePreviewTime();
  const float length = editor_.track->GetTrackLength();
  if (length > 0 && t >= length) t -= length;
  // SplineIndexAt reads just the time, and this initializer relies on KF_T being index 0.
  float at[DAnimatedCamera::KF_SIZE] = {t};
  int current = SplineIndexAt(at);
  if (current < 0) current = 0;
  const int next = (current + 1) % count;
  const float tCur = BaseTime(current);
  float tNext = BaseTime(next);
  if (next == 0) tNext += length; // round the lap
  // The share of the way to the next section: with sections at 990 and 0 on a lap of 1000, t = 995
  // gives (995 - 990) / (1000 - 990) = 0.5. Equal times give 0 instead of a division by zero.
  const float inter = tNext == tCur ? 0 : (t - tCur) / (tNext - tCur);
  qmsg("tCur=%.2f, tNext=%.2f => inter=%.2f\n", tCur, tNext, inter);
  const DVector3 a = Middle(current), b = Middle(next);
  PaintCube(a + (b - a) * inter, 1);
}

int KeyframesMode::Index() { return keyframe_; }

void KeyframesMode::SetIndex(int i) { keyframe_ = i; }

int KeyframesMode::SplineIndexAt(const float *key) {
  // Searching from the end finds the last section at or before the time, given distances that rise
  // with the index: with 0, 10 and 20, a time of 15 gives 1. A time before section 0, or no
  // sections, gives -1.
  for (int i = SplineLineCount() - 1; i >= 0; i--)
    if (BaseTime(i) <= key[DAnimatedCamera::KF_T]) return i;
  return -1;
}

// Reports the first condition that fails. Callers count on it for a non-zero section count in
// their modulo and for a valid selectedSpline in SetKeyframe's BaseTime call.
bool KeyframesMode::CheckKeyframeEdit() {
  const char *why = nullptr;
  if (SplineLineCount() == 0)
    why = "Track must have splines for keyframed cameras";
  else if (!editor_.TrackCams().SelectedTrackCam())
    why = "No camera selected";
  else if (editor_.selectedSpline < 0 || editor_.selectedSpline >= SplineLineCount())
    why = "Please select a spline first";
  if (why) ErrorBox(why);
  return !why;
}

void KeyframesMode::SetKeyframe() {
  if (!CheckKeyframeEdit()) return;
  const EditorView *v = editor_.view;
  // The values are placed by position, so their order must match the KF_ indexes that
  // ViewFromKeyframe reads.
  const float key[DAnimatedCamera::KF_SIZE] = {
      BaseTime(editor_.selectedSpline), v->x, v->y, v->z, v->yaw, v->pitch, v->roll, v->fov};
  if (HasRoomFor(SelectedKeys(), key[DAnimatedCamera::KF_T])) SelectedKeys()->SetKeyFrame(key);
}

void KeyframesMode::GotoKeyframe() {
  if (!editor_.TrackCams().SelectedTrackCam()) return;
  if (keyframe_ == -1) {
    ErrorBox("No keyframe spline selected");
    return;
  }
  GotoKeyframeIndex(keyframe_);
}

void KeyframesMode::GotoKeyframeIndex(int i) {
  keyframe_ = i;
  DAnimatedCamera *keys = SelectedKeys();
  const float *key = keys ? keys->GetKeyFrame(i) : nullptr;
  if (!key) return;
  ViewFromKeyframe(key);
  editor_.selectedSpline = SplineIndexAt(key);
}

void KeyframesMode::ViewFromKeyframe(const float *key) {
  EditorView *v = editor_.view;
  v->x = key[DAnimatedCamera::KF_X];
  v->y = key[DAnimatedCamera::KF_Y];
  v->z = key[DAnimatedCamera::KF_Z];
  v->pitch = key[DAnimatedCamera::KF_PITCH];
  v->yaw = key[DAnimatedCamera::KF_YAW];
  v->roll = key[DAnimatedCamera::KF_ROLL];
  v->fov = key[DAnimatedCamera::KF_FOV];
}

void KeyframesMode::OnSplinePicked() {
  DAnimatedCamera *keys = SelectedKeys();
  const int s = editor_.selectedSpline;
  if (!keys || s < 0 || s >= SplineLineCount()) return;
  const int k = keys->FindKeyFrame(BaseTime(s));
  // A section without a keyframe leaves the current one unchanged.
  if (k >= 0) keyframe_ = k;
}

void KeyframesMode::Activate() {
  SetOpCaptions(KEYFRAME_CAPTIONS);
  keyframe_ = -1;
  if (editor_.TrackCams().Selected() < 0) editor_.TrackCams().SelectNextCamera();
}

void KeyframesMode::Operation(int op) {
  if (!editor_.track) return;
  switch (op) {
    case 0:
      editor_.TrackCams().DeclareCamera(false);
      break;
    case 1:
      SetKeyframe();
      break;
    case 2:
      editor_.Previews().StartKeyframePreview();
      break;
    case 3:
      GotoKeyframe();
      break;
    case 4:
      PreviousKeyframe();
      break;
    case 5:
      NextKeyframe();
      break;
    case 6:
      DeleteKeyframe();
      break;
    case 7:
      ShiftKeyframe(-1);
      break;
    case 8:
      ShiftKeyframe(+1);
      break;
    case 9:
      CloneKeyframe();
      break;
    default:
      break;
  }
}

bool KeyframesMode::Key(int key, QWindow *) {
  if (!editor_.track) return false;
  switch (key) {
    case QKEY_SHIFT | QK_ENTER:
    case QKEY_SHIFT | QK_ENTER_ALT:
      SetKeyframe();
      break;
    case 'P':
      editor_.Previews().StartKeyframePreview();
      break;
    case QK_HOME:
      GotoKeyframe();
      break;
    case QKEY_SHIFT | QK_LEFT:
      PreviousKeyframe();
      break;
    case QKEY_SHIFT | QK_RIGHT:
      NextKeyframe();
      break;
    case QKEY_SHIFT | 'D':
      CloneKeyframe();
      break;
    case QK_PAGE_UP:
      editor_.TrackCams().SelectPrevCamera();
      break;
    case QK_PAGE_DOWN:
      editor_.TrackCams().SelectNextCamera();
      break;
    default:
      break;
  }
  return false;
}

void KeyframesMode::Hud() {
  RTrack *t = editor_.track;
  RTrackCam *cam = editor_.TrackCams().SelectedTrackCam();
  if (!cam) {
    HUDLine("Current camera: NONE");
    return;
  }
  HUDLineF("Current camera: %d (out of %d)", editor_.TrackCams().Selected(), t->GetTrackCamCount());
  const int s = editor_.selectedSpline;
  const float base = s >= 0 && s < SplineLineCount() ? BaseTime(s) : 0.0f;
  HUDLineF("Selected spline: %d (baseT=%.2f)", s, base);
  HUDLineF("Selected keyframe: %d (out of %d)", keyframe_, cam->GetKeyframes()->count);
}

void KeyframesMode::Paint(int) {
  RTrack *t = editor_.track;
  if (!t) return;
  t->PaintSplineCorners();
  const int cams = t->GetTrackCamCount(), selected = editor_.TrackCams().Selected();
  RTrackCam *cam = editor_.TrackCams().SelectedTrackCam();
  if (cam && cams > 1) {
    // The neighbours go first, so that the selected camera's span is painted over them with depth
    // testing off. Adding cams before the modulo keeps the index from going negative: of 4
    // cameras, 0 gives 3.
    PaintSpan(t->GetTrackCam((selected + cams - 1) % cams), 0.5f, 0, 0);
    PaintSpan(t->GetTrackCam((selected + 1) % cams), 0.5f, 0, 0);
  }
  PaintSpan(cam, 1, 1, 0);
  const int s = editor_.selectedSpline;
  if (s >= 0 && s < SplineLineCount()) PaintCube(Middle(s), 1.5f);
  if (cam && editor_.Previews().IsKeyframePreviewRunning()) PaintPreviewPoint(cam->GetKeyframes());
}
