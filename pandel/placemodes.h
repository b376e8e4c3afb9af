// The placing modes' operations and keys: positions (grid and pit places,
// timelines, pit and trigger lines), track cameras and keyframed cameras,
// which share one camera selection; and the two previews of the camera
// modes, which run frame by frame so that the editor keeps taking events
// (Escape ends a preview).
#pragma once

#include "kzm/math/dvector3.h"

class QEvent;
class QWindow;
class RTrackCam;

// ---- positions (modepositions.cpp) ----
void PositionsOp(int op);
void DeclarePitline(unsigned index); // 0 pit in .. 3 pit out; others warned and ignored

// ---- track cameras (modetrackcams.cpp) ----
void TrackCamsOp(int op);
bool TrackCamsKey(int key, QWindow *target); // always false
RTrackCam *SelectedTrackCam();               // null when none is selected
// With ask, the index is asked (empty: a new camera), else a new camera.
// The camera stands at the view and looks at the pick start. A new camera
// the track has no room for is refused with an error and deleted.
void DeclareCamera(bool ask);
void DefineCube(int which); // 0 edge, 1 close, 2 far: the pick start, 1 up
void EditCamAngles();
void MarkSelectedCamera();
void SelectNextCamera();
void SelectPrevCamera();
// A box of four side faces around p, in four shades of pink.
void PaintCube(const DVector3 &p, float halfSize);

// ---- keyframed cameras (modekeyframes.cpp) ----
void KeyframeOp(int op);
bool KeyframeKey(int key, QWindow *target); // always false
int KeyframeIndex();                        // -1: none
void SetKeyframeIndex(int i);
bool CheckKeyframeEdit(); // the editing operations' precondition; says why not
void SetKeyframe();
void GotoKeyframe();
void GotoKeyframeIndex(int i);
// The view takes the keyframe's pose and field of view.
void ViewFromKeyframe(const float *key);
void KeyframeOnSplinePicked(); // the keyframe on the picked cross-section, if any
// The last cross-section (from the end) whose base time is not above the
// keyframe's time; -1 when none.
int SplineIndexAt(const float *keyframe);

// ---- the previews (camerapreview.cpp) ----
// The selected camera's cubes, edge to close to far, over 3 seconds.
void StartCubePreview();
// The selected camera's keyframes at 80 km/h along the track, with half a
// second's hold at each end; the view comes back afterwards. Nothing with a
// zero span.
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
