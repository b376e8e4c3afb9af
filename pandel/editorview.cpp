#include "editorview.h"

#include "editor.h"

#include "kzm/math/dmatrix4.h"
#include "vendax/app/qapp.h"
#include "vendax/core/qtimer.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int KEY_UP = 0x26, KEY_DOWN = 0x28;
constexpr float DEG_TO_RAD = 3.14159265358979f / 180.0f;

// -1..1 across a window side: 0 in the middle.
float Centred(int pos, int size) {
  const float half = float(size) / 2;
  if (half <= 0) return 0;
  return float(pos) < half ? float(pos) / half - 1 : (float(pos) - half) / half;
}

} // namespace

EditorView::EditorView() : timer(new QTimer()) { timer->Start(); }

EditorView::~EditorView() { delete timer; }

bool EditorView::IsMoving() const {
  return std::sqrt(sideSpeed * sideSpeed + liftSpeed * liftSpeed + speed * speed) > 0;
}

void EditorView::StopMotion() { sideSpeed = liftSpeed = speed = 0; }

const char *EditorView::GetModeName() const {
  static const char *const NAMES[MODES] = {"Drag", "Fly", "Spline"};
  return cameraMode >= 0 && cameraMode < MODES ? NAMES[cameraMode] : "?";
}

bool EditorView::HandleKey(int key) {
  if (key == 0x10043) cameraMode = (cameraMode + 1) % MODES;
  return false;
}

void EditorView::Step() {
  const int now = int(timer->GetMilliSeconds());
  // A long gap (a dialog, a load) moves the view as if 100 ms had passed.
  const float dt = float(std::min(now - lastTime, 100));
  lastTime = now;
  if (editor.keyHeld[KEY_UP])
    speed = std::max(speed - 0.0001f * dt, -0.03f);
  else if (speed < 0)
    speed = std::min(speed + 0.00005f * dt, 0.0f);
  if (editor.keyHeld[KEY_DOWN])
    speed = std::min(speed + 0.0001f * dt, 0.03f);
  else if (speed > 0)
    speed = std::max(speed - 0.00005f * dt, 0.0f);
  if (IsMoving() && app && app->GetShell()) {
    const float nx = Centred(app->GetMouseX(), editor.outputWidth);
    const float ny = Centred(app->GetMouseY(), editor.outputHeight);
    yaw += dt * nx * 0.1f;
    pitch += dt * ny * 0.05f;
  }
  DMatrix4 m;
  m.FromEuler(yaw * DEG_TO_RAD, pitch * DEG_TO_RAD, 0);
  DVector3 forward(m.m[2], m.m[6], m.m[10]);
  forward.Normalize();
  const DVector3 right(m.m[0], m.m[4], m.m[8]);
  x += forward.x * speed * dt + right.x * sideSpeed * dt;
  y += forward.y * speed * dt * 0.4f + right.y * sideSpeed * dt;
  z += forward.z * speed * dt + right.z * sideSpeed * dt;
}

void ResetView() {
  EditorView *v = editor.view;
  if (!v) return;
  v->x = 0, v->y = 10, v->z = 0;
  v->pitch = v->yaw = v->roll = 0;
}
