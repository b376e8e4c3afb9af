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

} // namespace

CameraPreviews::ViewPose CameraPreviews::SavePose() {
  const EditorView *v = editor_.view;
  return {v->x, v->y, v->z, v->pitch, v->yaw, v->roll, v->fov};
}

void CameraPreviews::RestorePose(const ViewPose &p) {
  EditorView *v = editor_.view;
  v->x = p.x, v->y = p.y, v->z = p.z;
  v->pitch = p.pitch, v->yaw = p.yaw, v->roll = p.roll, v->fov = p.fov;
}

void CameraPreviews::StopKeyframePreview() {
  if (!keyframes_.running) return;
  keyframes_.running = false;
  if (editor_.view) RestorePose(keyframes_.saved);
}

void CameraPreviews::StepCubePreview() {
  const RTrackCam *cam = editor_.TrackCams().SelectedTrackCam();
  const int elapsed = cube_.timer.GetMilliSeconds();
  if (!cam || elapsed >= CUBE_PREVIEW_MS) {
    cube_.running = false;
    return;
  }
  const float s = float(elapsed) / CUBE_PREVIEW_MS;
  const DVector3 &edge = cam->cube[RTrackCam::CUBE_EDGE], &close = cam->cube[RTrackCam::CUBE_CLOSE],
                 &far = cam->cube[RTrackCam::CUBE_FAR];
  cube_.point =
      s <= 0.5f ? edge + (close - edge) * (2 * s) : close + (far - close) * (2 * (s - 0.5f));
}

void CameraPreviews::ShowKeyframeAt(DAnimatedCamera *path, float time) {
  keyframes_.time = time;
  float key[DAnimatedCamera::KF_SIZE] = {};
  path->GetKeyFrameAt(time, key);
  editor_.Keyframes().ViewFromKeyframe(key);
}

void CameraPreviews::StepKeyframePreview() {
  RTrackCam *cam = editor_.TrackCams().SelectedTrackCam();
  if (!cam || !editor_.view) {
    StopKeyframePreview();
    return;
  }
  DAnimatedCamera *path = cam->GetKeyframes();
  const int elapsed = keyframes_.timer.GetMilliSeconds();
  switch (keyframes_.phase) {
    case KeyframePreview::FIRST:
      ShowKeyframeAt(path, 0);
      keyframes_.phase = KeyframePreview::HOLD_START;
      keyframes_.timer.Restart();
      break;
    case KeyframePreview::HOLD_START:
      if (elapsed < HOLD_MS) break;
      keyframes_.phase = KeyframePreview::RUN;
      keyframes_.timer.Restart();
      ShowKeyframeAt(path, 0);
      break;
    case KeyframePreview::RUN:
      if (float(elapsed) >= keyframes_.duration) {
        ShowKeyframeAt(path, keyframes_.duration / keyframes_.rate); // the last keyframe
        keyframes_.phase = KeyframePreview::HOLD_END;
        keyframes_.timer.Restart();
        break;
      }
      ShowKeyframeAt(path, float(elapsed) / keyframes_.rate);
      break;
    case KeyframePreview::HOLD_END:
      if (elapsed >= HOLD_MS) StopKeyframePreview();
      break;
  }
}

void CameraPreviews::StartCubePreview() {
  if (!editor_.TrackCams().SelectedTrackCam() || keyframes_.running) return;
  cube_.running = true;
  cube_.timer.Restart();
  StepCubePreview();
}

void CameraPreviews::StartKeyframePreview() {
  RTrackCam *cam = editor_.TrackCams().SelectedTrackCam();
  if (!cam || !editor_.view || cube_.running || keyframes_.running) return;
  DAnimatedCamera *path = cam->GetKeyframes();
  const float start = path->GetStartTime(), span = path->GetDuration();
  // A single keyframe has nowhere to go.
  if (!(span > 0)) return;
  keyframes_.duration = span / PREVIEW_SPEED * 1000;
  qmsg("min=%.2f, range=%.2f -> time=%.2f ms\n", double(start), double(span),
       double(keyframes_.duration));
  keyframes_.saved = SavePose();
  keyframes_.rate = keyframes_.duration / span;
  keyframes_.phase = KeyframePreview::FIRST;
  keyframes_.time = 0;
  keyframes_.running = true;
  keyframes_.timer.Restart();
  StepKeyframePreview();
}

bool CameraPreviews::IsCubePreviewRunning() { return cube_.running; }

bool CameraPreviews::IsKeyframePreviewRunning() { return keyframes_.running; }

const DVector3 &CameraPreviews::CubePreviewPoint() { return cube_.point; }

float CameraPreviews::KeyframePreviewTime() { return keyframes_.time; }

void CameraPreviews::StopCameraPreviews() {
  cube_.running = false;
  StopKeyframePreview();
}

void CameraPreviews::StepCameraPreviews() {
  if (cube_.running) StepCubePreview();
  if (keyframes_.running) StepKeyframePreview();
}

bool CameraPreviews::CameraPreviewEvent(QEvent *e) {
  if (!cube_.running && !keyframes_.running) return false;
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
