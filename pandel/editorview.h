// The editor's camera pose and its fly motion: position and angles in
// degrees, the field of view, the speeds along the view and sideways, and
// the camera-mode index the HUD names. The idle frame steps it once; the
// arrow keys ramp the speed up and down, and while it moves the mouse
// steers.
#pragma once

#include "kzm/math/dvector3.h"

class QTimer;

class EditorView {
public:
  enum { DRAG, FLY, SPLINE, MODES };

  EditorView();
  ~EditorView();
  EditorView(const EditorView &) = delete;
  EditorView &operator=(const EditorView &) = delete;

  void Step();
  bool IsMoving() const;
  void StopMotion();
  const char *GetModeName() const; // "Drag", "Fly" or "Spline"
  bool HandleKey(int key);         // Shift+C steps the camera mode; always false

  QTimer *timer;
  float sideSpeed = 0, liftSpeed = 0;
  float speed = 0; // units a millisecond along the view; negative is forward
  int cameraMode = FLY;
  float fov = 50; // degrees
  int lastTime = 0;
  float x = 0, y = 0, z = 0;
  float pitch = 0, yaw = 0, roll = 0; // degrees

  // Object mode: the view circles orbitCentre at orbitFactor x orbitRadius.
  DVector3 orbitCentre;
  float orbitRadius = 0;
  float orbitFactor = 2.0f;
};

// The unit vectors of a yaw and pitch (degrees, no roll): forward points
// behind the view (a negative speed flies ahead), right to its right side.
void ViewAxes(float yaw, float pitch, DVector3 *forward, DVector3 *right);

// The view of a newly chosen track: at (0, 10, 0), level, facing along z.
void ResetView();
void SetViewPosition(const DVector3 &p);
void GotoPickStart(); // four units above the pick start
// A mouse position in the window to the view rectangle's pixels.
void WindowToView(int &x, int &y);
bool IsObjectMode(); // the "Object mode (camera)" box is ticked
// Object mode switched on: the centre where the view is, then the selection.
void StartObjectMode();
// The orbit factor back to 2; the radius and centre from the selected
// models (model properties) or the selected animated object, when any.
void FocusSelection();
// Turns the view about the orbit centre and places it there, looking at it.
void OrbitView(float dyaw, float dpitch);
