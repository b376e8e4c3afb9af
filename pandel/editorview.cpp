/*
 * Moves and places the editor's camera. Step turns the arrow keys into a speed and, while the view
 * moves, the mouse's distance from the window's middle into yaw and pitch, then advances the
 * position along the axes ViewAxes gives. The functions that set the pose from outside write the
 * same fields in editor.view and do nothing while it is null. In object mode FocusSelection sets
 * the orbit's centre and radius, and OrbitView works out the position from them, so the focus
 * comes first.
 */
#include "editorview.h"

#include "editorstate.h"
#include "editormodes.h"
#include "modes.h"

#include "engine/car/rmodel.h"
#include "engine/track/ranimated.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/math/dbox.h"
#include "kzm/model/dgeode.h"
#include "vendax/app/qcheck.h"
#include "world/nodes/worldgeodenode.h"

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
  // For a size of 800, position 0 gives -1, 400 gives 0 and 600 gives 0.5. A size of 0 gives 0
  // instead of a division by zero.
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
  // A tap released before this frame moves the view one step too.
  const bool up = editor.keyHeld[KEY_UP] || editor.keyPressed[KEY_UP];
  const bool down = editor.keyHeld[KEY_DOWN] || editor.keyPressed[KEY_DOWN];
  editor.keyPressed[KEY_UP] = editor.keyPressed[KEY_DOWN] = false;
  // Holding a key reaches the limit of 0.03 from rest in 300 ms; letting go takes 600 ms to stop,
  // and the clamp at 0 keeps the coasting from turning into motion the other way. A key held
  // against the motion brakes with both rates together.
  if (up)
    speed = std::max(speed - 0.0001f * dt, -0.03f);
  else if (speed < 0)
    speed = std::min(speed + 0.00005f * dt, 0.0f);
  if (down)
    speed = std::min(speed + 0.0001f * dt, 0.03f);
  else if (speed > 0)
    speed = std::max(speed - 0.00005f * dt, 0.0f);
  // The mouse steers only in motion, so at rest it can be used without turning the view. At the
  // right edge nx is 1, which turns the yaw by 100 degrees a second.
  if (IsMoving() && app && app->GetShell()) {
    const float nx = Centred(app->GetMouseX(), editor.outputWidth);
    const float ny = Centred(app->GetMouseY(), editor.outputHeight);
    yaw += dt * nx * 0.1f;
    pitch += dt * ny * 0.05f;
  }
  DVector3 forward, right;
  ViewAxes(yaw, pitch, &forward, &right);
  x += forward.x * speed * dt + right.x * sideSpeed * dt;
  y += forward.y * speed * dt * 0.4f + right.y * sideSpeed * dt;
  z += forward.z * speed * dt + right.z * sideSpeed * dt;
}

void ViewAxes(float yaw, float pitch, DVector3 *forward, DVector3 *right) {
  DMatrix4 m;
  m.FromEuler(yaw * DEG_TO_RAD, pitch * DEG_TO_RAD, 0);
  // The translation sits in elements 12 to 14, so 2, 6, 10 and 0, 4, 8 are rows of the rotation:
  // the view's own axes in world coordinates.
  forward->Set(m.m[2], m.m[6], m.m[10]);
  forward->Normalize();
  right->Set(m.m[0], m.m[4], m.m[8]);
}

void ResetView() {
  EditorView *v = editor.view;
  if (!v) return;
  v->x = 0, v->y = 10, v->z = 0;
  v->pitch = v->yaw = v->roll = 0;
}

void SetViewPosition(const DVector3 &p) {
  EditorView *v = editor.view;
  if (!v) return;
  v->x = p.x, v->y = p.y, v->z = p.z;
}

void GotoPickStart() {
  DVector3 p = editor.pickStart;
  p.y += 4;
  SetViewPosition(p);
}

void WindowToView(int &x, int &y) {
  const QRect &view = editor.viewRect;
  // Whole-number division: an output 1024 wide over a view of 512 gives 2, so x = 300 becomes 150
  // before the view's offset is added, while an output of 1000 gives 1.
  const int sx = view.width > 0 ? editor.outputWidth / view.width : 0;
  const int sy = view.height > 0 ? editor.outputHeight / view.height : 0;
  // An output smaller than the view leaves the position unscaled.
  if (sx > 0) x /= sx;
  if (sy > 0) y /= sy;
  x += view.x;
  y += view.y;
}

bool IsObjectMode() {
  const QCheck *box = editor.widgets.objectMode;
  return box && box->GetState();
}

void StartObjectMode() {
  EditorView *v = editor.view;
  if (!v) return;
  // These values stand when FocusSelection finds nothing to focus on; OrbitView then places the
  // view 2 x 20 = 40 units from where it was.
  v->orbitRadius = 20;
  v->orbitCentre.Set(v->x, v->y, v->z);
  FocusSelection();
  OrbitView(0, 0);
}

void FocusSelection() {
  EditorView *v = editor.view;
  if (!v) return;
  v->orbitFactor = 2;
  RTrackVRML *t = editor.track;
  const std::vector<int> &nodes = editor.ModelProps().Selection();
  if (editor.mode == MODE_MODEL_PROPERTIES && t && !nodes.empty()) {
    float radius = 0;
    DVector3 sum;
    int n = 0;
    for (int i : nodes) {
      // Skipped nodes are not counted in n, so the centre is the mean of the boxes really used.
      if (i < 0 || i >= t->GetNodeCount() || !t->GetNode(i)->sceneNode) continue;
      const DBox &box = t->GetNode(i)->sceneNode->GetBox();
      DVector3 c;
      box.GetCenter(c);
      sum += c;
      radius = std::max(radius, box.GetRadius());
      n++;
    }
    // With no usable node the former centre and radius stay; only the factor has been reset.
    if (n == 0) return;
    v->orbitRadius = radius * v->orbitFactor;
    v->orbitCentre = sum * (1.0f / float(n));
  } else if (editor.mode == MODE_ANIMATED_OBJECTS) {
    RAnimated *object = editor.Anim().AnimEditorCurrent();
    if (!object || !object->model || !object->model->geode) return;
    DBox box;
    object->model->geode->GetBoundingBox(box);
    DVector3 c;
    box.GetCenter(c);
    v->orbitRadius = box.GetRadius() * v->orbitFactor;
    // The geode's box is in the model's own space, so the object's offset moves its centre into
    // the world.
    v->orbitCentre = c + object->GetOffset();
  }
}

void OrbitView(float dyaw, float dpitch) {
  EditorView *v = editor.view;
  if (!v) return;
  // fmod keeps the sign: 350 + 20 becomes 10, and -350 - 20 becomes -10.
  v->yaw = std::fmod(v->yaw + dyaw, 360.0f);
  v->pitch = std::fmod(v->pitch + dpitch, 360.0f);
  v->roll = 0;
  // Behind the view's looking direction, so that it looks at the centre.
  DVector3 forward, right;
  ViewAxes(v->yaw, v->pitch, &forward, &right);
  SetViewPosition(v->orbitCentre + forward * (v->orbitFactor * v->orbitRadius));
}
