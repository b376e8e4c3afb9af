// The editor's camera pose and its fly motion: position and angles in
// degrees, the field of view, the speeds along the view and sideways, and
// the camera-mode index the HUD names. The idle frame steps it once; the
// arrow keys ramp the speed up and down, and while it moves the mouse
// steers.
#pragma once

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
};

// The view of a newly chosen track: at (0, 10, 0), level, facing along z.
void ResetView();
