// The placing modes' operations and keys: positions (grid and pit places,
// timelines, pit and trigger lines), track cameras and keyframed cameras,
// which share one camera selection; and the two previews of the camera
// modes, which run frame by frame so that the editor keeps taking events
// (Escape ends a preview).
#pragma once

#include "editormode.h"

#include "kzm/math/dvector3.h"
#include "vendax/core/qtimer.h"

class DAnimatedCamera;
class Editor;
class QEvent;
class RSplineRep;
class RTrack;
struct RTrackPosition;
class QWindow;
class RTrackCam;

// ---- positions (modepositions.cpp) ----
// Mode 0: the track's race positions (grid and pit places, timelines, pit
// and trigger lines), placed from the pick line.
class PositionsMode final : public EditorMode {
public:
  explicit PositionsMode(Editor &editor) : editor_(editor) {}
  const char *Caption() const override { return "Positions (F1)"; }
  void Activate() override;
  void Operation(int op) override;
  void Hud() override;
  void Paint(int) override;

  void DeclarePitline(unsigned index); // 0 pit in .. 3 pit out; others warned and ignored

private:
  RTrackPosition PickLine();
  bool PickLineHasDirection();
  void DeclareTriggerLine(RTrack *t);

  Editor &editor_;
};

// ---- track cameras (modetrackcams.cpp) ----
// Mode 1: the track's TV cameras. A camera stands where the view is and
// looks at the pick start; its three cubes mark where its zoom changes. The
// selected camera carries the marked flag; mode 2 works on the same
// selection.
class TrackCamsMode final : public EditorMode {
public:
  explicit TrackCamsMode(Editor &editor) : editor_(editor) {}
  const char *Caption() const override { return "Track cameras (F2)"; }
  void Activate() override;
  void Operation(int op) override;
  bool Key(int key, QWindow *) override; // always false
  void Hud() override;
  void Paint(int flags) override;

  int Selected(); // -1: none
  void ClearSelection();
  void SelectNext();             // the next camera, or the first with none selected
  RTrackCam *SelectedTrackCam(); // null when none is selected
  // With ask, the index is asked (empty: a new camera), else a new camera.
  // The camera stands at the view and looks at the pick start. A new camera
  // the track has no room for is refused with an error and deleted.
  void DeclareCamera(bool ask);
  void DefineCube(int which); // 0 edge, 1 close, 2 far: the pick start, 1 up
  void EditCamAngles();
  void MarkSelectedCamera();
  void SelectNextCamera();
  void SelectPrevCamera();

private:
  DVector3 ViewPosition();
  void SelectCamera(int i);
  void EditCameraRadius();
  void EditGroup();
  void DefineDollyEnd();
  void GotoCameraStart();
  void AskSelectCamera();

  Editor &editor_;
  int selectedCamera_ = -1;
};
// A box of four side faces around p, in four shades of pink.
void PaintCube(const DVector3 &p, float halfSize);

// ---- keyframed cameras (modekeyframes.cpp) ----
// Mode 2: keyframed track cameras, on mode 1's camera selection. A
// keyframe is tied to a spline cross-section: its time is the
// cross-section's base time (its distance along the lap) and its pose is
// the view's when it was set. Shift+click on the road selects the
// cross-section through the corner it snaps to.
class KeyframesMode final : public EditorMode {
public:
  explicit KeyframesMode(Editor &editor) : editor_(editor) {}
  const char *Caption() const override { return "Track keyframe cameras (F3)"; }
  void Activate() override;
  void Operation(int op) override;
  bool Key(int key, QWindow *) override; // always false
  void Hud() override;
  void Paint(int) override;

  int Index(); // -1: none
  void SetIndex(int i);
  bool CheckKeyframeEdit(); // the editing operations' precondition; says why not
  void SetKeyframe();
  void GotoKeyframe();
  void GotoKeyframeIndex(int i);
  // The view takes the keyframe's pose and field of view.
  void ViewFromKeyframe(const float *key);
  void OnSplinePicked(); // the keyframe on the picked cross-section, if any
  // The last cross-section (from the end) whose base time is not above the
  // keyframe's time; -1 when none.
  int SplineIndexAt(const float *key);

private:
  RSplineRep *SplineLines();
  int SplineLineCount();
  float BaseTime(int line);
  DAnimatedCamera *SelectedKeys();
  float *CurrentKeyframe();
  void PreviousKeyframe();
  void NextKeyframe();
  void DeleteKeyframe();
  void ShiftKeyframe(int direction);
  void CloneKeyframe();
  DVector3 Middle(int line);
  void PaintSpan(RTrackCam *cam, float r, float g, float b);
  void PaintPreviewPoint(DAnimatedCamera *keys);

  Editor &editor_;
  int keyframe_ = -1;
};

// ---- the previews (camerapreview.cpp) ----
// The two camera modes' previews, one object of the editor.
class CameraPreviews {
public:
  explicit CameraPreviews(Editor &editor) : editor_(editor) {}
  // The selected camera's cubes, edge to close to far, over 3 seconds.
  void StartCubePreview();
  // The selected camera's keyframes at 80 km/h along the track, with half a
  // second's hold at each end; the view comes back afterwards. Nothing with
  // a zero span.
  void StartKeyframePreview();
  bool IsCubePreviewRunning();
  bool IsKeyframePreviewRunning();
  const DVector3 &CubePreviewPoint();
  float KeyframePreviewTime(); // from the first keyframe along the track
  void StopCameraPreviews();   // as Escape: the view comes back
  // Once a frame, before the paint.
  void StepCameraPreviews();
  // While a preview runs it takes the input: Escape stops it, the rest is
  // swallowed. False when no preview runs.
  bool CameraPreviewEvent(QEvent *e);

private:
  struct ViewPose {
    float x, y, z, pitch, yaw, roll, fov;
  };
  struct CubePreview {
    bool running = false;
    QTimer timer; // restarted at each start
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

  ViewPose SavePose();
  void RestorePose(const ViewPose &p);
  void StopKeyframePreview();
  void StepCubePreview();
  void ShowKeyframeAt(DAnimatedCamera *path, float time);
  void StepKeyframePreview();

  Editor &editor_;
  CubePreview cube_;
  KeyframePreview keyframes_;
};
