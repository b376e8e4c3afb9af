// The camera modes' previews, stepped once a frame by the idle procedure so
// that events keep flowing while one runs: the cube preview moves a cube
// from the selected camera's edge cube through its close cube to its far
// cube; the keyframe preview flies the view along the camera's keyframes at
// 80 km/h of track distance. Times come from the editor's clock, so a test
// drives a preview frame by frame on the host's manual clock.
#include "placemodes.h"

#include "editorstate.h"
#include "editorview.h"

#include "engine/track/rtrackcam.h"
#include "kzm/math/danimatedcamera.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

namespace {

constexpr int CUBE_PREVIEW_MS = 3000;
constexpr float PREVIEW_SPEED = 22.222223f; // m/s: 80 km/h
constexpr int HOLD_MS = 500;                // at the first keyframe, and at the end

struct ViewPose {
  float x, y, z, pitch, yaw, roll, fov;
};

ViewPose SavePose() {
  const EditorView *v = editor.view;
  return {v->x, v->y, v->z, v->pitch, v->yaw, v->roll, v->fov};
}

void RestorePose(const ViewPose &p) {
  EditorView *v = editor.view;
  v->x = p.x, v->y = p.y, v->z = p.z;
  v->pitch = p.pitch, v->yaw = p.yaw, v->roll = p.roll, v->fov = p.fov;
}

struct CubePreview {
  bool running = false;
  QTimer timer;
  DVector3 point;
};

struct KeyframePreview {
  enum Phase { FIRST, HOLD_START, RUN, HOLD_END };
  bool running = false;
  Phase phase = FIRST;
  QTimer timer;
  float duration = 0; // ms
  float rate = 0;     // ms a metre
  float time = 0;     // metres from the first keyframe
  ViewPose saved{};
};

// Made on first use: a timer reads the clock when it is made.
CubePreview &CubeState() {
  static CubePreview preview;
  return preview;
}

KeyframePreview &KeyframeState() {
  static KeyframePreview preview;
  return preview;
}

void StopKeyframePreview() {
  if (!KeyframeState().running) return;
  KeyframeState().running = false;
  if (editor.view) RestorePose(KeyframeState().saved);
}

void StepCubePreview() {
  const RTrackCam *cam = editor.TrackCams().SelectedTrackCam();
  const int elapsed = CubeState().timer.GetMilliSeconds();
  if (!cam || elapsed >= CUBE_PREVIEW_MS) {
    CubeState().running = false;
    return;
  }
  const float s = float(elapsed) / CUBE_PREVIEW_MS;
  const DVector3 &edge = cam->cube[RTrackCam::CUBE_EDGE], &close = cam->cube[RTrackCam::CUBE_CLOSE],
                 &far = cam->cube[RTrackCam::CUBE_FAR];
  CubeState().point =
      s <= 0.5f ? edge + (close - edge) * (2 * s) : close + (far - close) * (2 * (s - 0.5f));
}

void ShowKeyframeAt(DAnimatedCamera *path, float time) {
  KeyframeState().time = time;
  float key[DAnimatedCamera::KF_SIZE] = {};
  path->GetKeyFrameAt(time, key);
  editor.Keyframes().ViewFromKeyframe(key);
}

void StepKeyframePreview() {
  RTrackCam *cam = editor.TrackCams().SelectedTrackCam();
  if (!cam || !editor.view) {
    StopKeyframePreview();
    return;
  }
  DAnimatedCamera *path = cam->GetKeyframes();
  const int elapsed = KeyframeState().timer.GetMilliSeconds();
  switch (KeyframeState().phase) {
    case KeyframePreview::FIRST:
      ShowKeyframeAt(path, 0);
      KeyframeState().phase = KeyframePreview::HOLD_START;
      KeyframeState().timer.Restart();
      break;
    case KeyframePreview::HOLD_START:
      if (elapsed < HOLD_MS) break;
      KeyframeState().phase = KeyframePreview::RUN;
      KeyframeState().timer.Restart();
      ShowKeyframeAt(path, 0);
      break;
    case KeyframePreview::RUN:
      if (float(elapsed) >= KeyframeState().duration) {
        ShowKeyframeAt(path, KeyframeState().duration / KeyframeState().rate); // the last keyframe
        KeyframeState().phase = KeyframePreview::HOLD_END;
        KeyframeState().timer.Restart();
        break;
      }
      ShowKeyframeAt(path, float(elapsed) / KeyframeState().rate);
      break;
    case KeyframePreview::HOLD_END:
      if (elapsed >= HOLD_MS) StopKeyframePreview();
      break;
  }
}

} // namespace

void StartCubePreview() {
  if (!editor.TrackCams().SelectedTrackCam() || KeyframeState().running) return;
  CubeState().running = true;
  CubeState().timer.Restart();
  StepCubePreview();
}

void StartKeyframePreview() {
  RTrackCam *cam = editor.TrackCams().SelectedTrackCam();
  if (!cam || !editor.view || CubeState().running || KeyframeState().running) return;
  DAnimatedCamera *path = cam->GetKeyframes();
  const float start = path->GetStartTime(), span = path->GetDuration();
  // A single keyframe has nowhere to go.
  if (!(span > 0)) return;
  KeyframeState().duration = span / PREVIEW_SPEED * 1000;
  qmsg("min=%.2f, range=%.2f -> time=%.2f ms\n", double(start), double(span),
       double(KeyframeState().duration));
  KeyframeState().saved = SavePose();
  KeyframeState().rate = KeyframeState().duration / span;
  KeyframeState().phase = KeyframePreview::FIRST;
  KeyframeState().time = 0;
  KeyframeState().running = true;
  KeyframeState().timer.Restart();
  StepKeyframePreview();
}

bool IsCubePreviewRunning() { return CubeState().running; }
bool IsKeyframePreviewRunning() { return KeyframeState().running; }
const DVector3 &CubePreviewPoint() { return CubeState().point; }
float KeyframePreviewTime() { return KeyframeState().time; }

void StopCameraPreviews() {
  CubeState().running = false;
  StopKeyframePreview();
}

void StepCameraPreviews() {
  if (CubeState().running) StepCubePreview();
  if (KeyframeState().running) StepKeyframePreview();
}

bool CameraPreviewEvent(QEvent *e) {
  if (!CubeState().running && !KeyframeState().running) return false;
  switch (e->type) {
    case QEVENT_KEY_PRESS:
      if ((e->key & ~QKEY_MODIFIERS) == QK_ESCAPE) StopCameraPreviews();
      return true;
    case QEVENT_KEY_RELEASE:
    case QEVENT_BUTTON_PRESS:
    case QEVENT_BUTTON_RELEASE:
    case QEVENT_MOTION:
    case QEVENT_WHEEL:
    case QEVENT_CLICK:
      return true;
    default:
      return false;
  }
}
