// The editor's input map: what neither a keyboard handler nor the widget
// toolkit took. The window's close box, clicks on the menu, mode and
// operation buttons and the object-mode box, then, once a track object
// exists, the mouse (fly, drag, orbit, Shift+click picks the pick line), the
// current mode's keys and the global keys. Quitting, reloading and choosing
// another track ask first when the track has edits that are not saved.
#include "editor.h"

#include "editormodeltools.h"
#include "editormodes.h"
#include "editorpick.h"
#include "editortrack.h"
#include "editorview.h"
#include "modes.h"
#include "placemodes.h"
#include "splinemode.h"

#include "engine/manager/rmanager.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qradio.h"
#include "vendax/core/log.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int KEY_F1 = 0x70, KEY_F9 = 0x78, KEY_M = 'M';
constexpr int KEY_PAD_7 = 0x67, KEY_PAD_8 = 0x68, KEY_PAD_9 = 0x69;
constexpr int KEY_PAD_PLUS = 0x6B, KEY_PAD_MINUS = 0x6D;
// Modifier bits are combined with the key code, so the case for SHIFT | 'L' does not match a plain
// L.
constexpr int SHIFT = QApp::MOD_SHIFT, CTRL = QApp::MOD_CTRL;
// Button n is held as bit n - 1: button 1 is 0x1 and button 3 is 0x4.
constexpr int BUTTON_LEFT = 0x1, BUTTON_RIGHT = 0x4; // button bits
// Mouse distance to degrees and units: a window's width or height of drag.
constexpr float DRAG_X = 200.0f / 720, DRAG_Y = 200.0f / 576, TURN_X = 300.0f / 720;
constexpr float LIFT = 400.0f / 576;

// True ends the handling of the click in WidgetClicked, also when the user answers the question
// about unsaved edits by keeping the track.
bool MenuCommand(int i) {
  switch (i) {
    case 0:
      if (AskToKeepEdits("choosing another track")) ChooseTrack("");
      return true;
    case 1:
      if (AskToKeepEdits("reloading")) LoadTrack();
      return true;
    case 2:
      if (editor.track) SaveTrack();
      return true;
    default:
      return ModelToolMenuCommand(i);
  }
}

// True when the click was the object-mode box switching on.
bool WidgetClicked(QWindow *widget) {
  EditorWidgets &w = editor.widgets;
  if (widget && widget == w.objectMode && IsObjectMode()) {
    StartObjectMode();
    return true;
  }
  for (int i = 0; i < MENU_BUTTONS; i++)
    if (widget == w.menu[i] && MenuCommand(i)) return false;
  // The panels get the click before the mode buttons are tested, so a click that changes the mode
  // still reaches the panel of the mode being left.
  if (editor.mode == MODE_ROAD_SPLINES) editor.Splines().SplinePanelClick(widget);
  if (editor.mode == MODE_ANIMATED_OBJECTS) editor.Anim().AnimEditorOnWidget(widget);
  for (int i = 0; i < MODE_COUNT; i++)
    if (widget == w.modes[i]) SetMode(i);
  for (int i = 0; i < OP_BUTTONS; i++)
    if (widget == w.ops[i]) editor.CurrentMode().Operation(i);
  return false;
}

// The step grows with the square root of the orbit radius: a delta of 120 at radius 100 changes
// the factor by 0.24, or 0.024 with Ctrl. The floor of 0.01 keeps the factor above zero.
void Wheel(int delta) {
  if (!IsObjectMode()) return;
  EditorView *v = editor.view;
  float d = float(delta) / 5000 * std::sqrt(std::max(v->orbitRadius, 0.0f));
  if (app->GetModifiers() & CTRL) d *= 0.1f;
  v->orbitFactor = std::max(v->orbitFactor - d, 0.01f);
  OrbitView(0, 0);
}

// Window y counts down from the top and the picker's y is flipped: in an output 768 high, y 10
// becomes 758.
void PickAt(int x, int y, DVector3 *out) {
  const EditorView &v = *editor.view;
  // The scene fills the output, so the window position is the view's.
  PickFromScreen(x, editor.outputHeight - y, DVector3(v.x, v.y, v.z), out);
}

void ButtonDown(const QEvent *e) {
  // Also keeps the shift below within the three button bits.
  if (e->key < 1 || e->key > 3) return;
  editor.mouse.buttons |= 1 << (e->key - 1);
  // Motion measures from this position, so a drag starts with no jump.
  editor.mouse.x = e->x, editor.mouse.y = e->y;
  // The modifiers of the press are kept because Shift decides for the whole drag: letting go of it
  // midway does not turn a pick line into a move of the view.
  editor.mouse.pressModifiers = app->GetModifiers();
  if (e->key == 1 && (editor.mouse.pressModifiers & SHIFT)) {
    editor.ModelProps().ClearSelection();
    PickAt(e->x, e->y, &editor.pickStart);
    // The line starts with no length; Motion then moves its end only.
    editor.pickEnd = editor.pickStart;
  }
  editor.Splines().SplineStrokePress(editor.mouse.pressModifiers & CTRL);
}

void Motion(const QEvent *e) {
  EditorView *v = editor.view;
  const float dx = float(e->x - editor.mouse.x), dy = float(e->y - editor.mouse.y);
  const bool orbit = IsObjectMode(), ctrl = app->GetModifiers() & CTRL;
  const float r = v->orbitRadius;
  // Both buttons must be tested first, since the branches for a single button would match as well.
  if ((editor.mouse.buttons & (BUTTON_LEFT | BUTTON_RIGHT)) == (BUTTON_LEFT | BUTTON_RIGHT)) {
    if (orbit) {
      // A drag of 30 pixels at radius 10 moves the centre by 30 * 400 / 576 * 10 / 30, about 6.9
      // units. A radius of 0 counts as 1, so that the drag still has an effect.
      v->orbitCentre.y -= dy * LIFT * (r != 0 ? r : 1) / 30 * (ctrl ? 0.1f : 1);
      OrbitView(0, 0);
    } else {
      v->y -= dy * LIFT;
    }
  } else if ((editor.mouse.buttons & BUTTON_LEFT) && (editor.mouse.pressModifiers & SHIFT)) {
    PickAt(e->x, e->y, &editor.pickEnd);
    editor.Splines().SplineStrokeMotion();
  } else if (editor.mouse.buttons & BUTTON_LEFT) {
    const float a = dx * DRAG_X, b = dy * DRAG_Y;
    DVector3 axis, right, forward;
    ViewAxes(v->yaw, v->pitch, &axis, &right);
    // Level: dragging slides the view over the ground, never into it.
    forward.Cross(right, DVector3(0, 1, 0));
    forward.Normalize();
    if (orbit) {
      // Scales the slide with the radius: 2 at radius 40, and 0.2 with Ctrl.
      const float scale = (r != 0 ? r * 0.05f : 1) * (ctrl ? 0.1f : 1);
      v->orbitCentre += (forward * -b + right * -a) * scale;
      OrbitView(0, 0);
    } else {
      DVector3 along = forward * -b;
      along.y = 0;
      // Ctrl speeds up the free view five times, whereas in object mode it slows the drag down.
      const DVector3 move = (along + right * -a) * (ctrl ? 5.0f : 1);
      SetViewPosition(DVector3(v->x, v->y, v->z) + move);
    }
  } else if (editor.mouse.buttons & BUTTON_RIGHT) {
    if (orbit) {
      // A drag of 100 pixels across turns by about 27.8 degrees, with Ctrl by about 1.1.
      const float slow = ctrl ? 1.0f / 25 : 1;
      OrbitView(dx * DRAG_X * slow, dy * DRAG_Y * slow);
    } else {
      v->pitch += dy * DRAG_Y;
      // While the view is moving the drag changes its pitch only.
      if (!v->IsMoving()) v->yaw += dx * TURN_X;
    }
  }
  // Stored on each motion, with or without a button down, so the next difference covers one event
  // only.
  editor.mouse.x = e->x, editor.mouse.y = e->y;
}

// Null without an engine or a scene, or when the scene's renderer is of another type; callers must
// test for it.
WorldRenderer *Renderer() {
  WorldScene *scene = RMGR ? RMGR->worldScene : nullptr;
  return scene ? dynamic_cast<WorldRenderer *>(scene->GetRenderer()) : nullptr;
}

void ToggleWireframe() {
  WorldRenderer *renderer = Renderer();
  if (renderer) renderer->SetOptions(renderer->GetOptions() ^ WorldRenderer::PAINT_WIREFRAME);
}

void NextStencilShadowMode() {
  WorldRenderer *renderer = Renderer();
  if (!renderer) return;
  // The remainder wraps the last mode round to 0.
  renderer->SetStencilShadowMode((renderer->GetStencilShadowMode() + 1) %
                                 WorldRenderer::STENCIL_SHADOW_MODES);
  qmsg("F9: new renderer stencil shadow mode: %d\n", renderer->GetStencilShadowMode());
}

// Switching on ends in StartObjectMode, as a click on the box does in WidgetClicked; switching off
// only clears the box.
void ToggleObjectMode() {
  QCheck *box = editor.widgets.objectMode;
  if (!box) return;
  if (IsObjectMode()) {
    box->SetState(0);
    return;
  }
  box->SetState(1);
  StartObjectMode();
}

// The global keys; false for a key that is none of them.
bool GlobalKey(int key) {
  EditorView *v = editor.view;
  const bool orbit = IsObjectMode();
  switch (key) {
    case 'G':
      GotoPickStart();
      return true;
    case KEY_M:
      SetMode((editor.mode + 1) % MODE_COUNT);
      return true;
    case SHIFT | 'L':
      if (editor.track && AskToKeepEdits("reloading")) LoadTrack();
      return true;
    case SHIFT | 'S':
      SaveTrack();
      return true;
    case KEY_PAD_PLUS:
    case KEY_PAD_MINUS:
      if (orbit) {
        // Each press scales the factor, so two presses of plus take 1 to 0.9025 and it stays
        // positive without a floor.
        v->orbitFactor *= key == KEY_PAD_PLUS ? 0.95f : 1.05f;
        OrbitView(0, 0);
      } else {
        v->fov += key == KEY_PAD_PLUS ? 1 : -1;
      }
      return true;
    case KEY_PAD_7:
      v->roll -= 1;
      return true;
    case KEY_PAD_8:
      v->roll = 0;
      return true;
    case KEY_PAD_9:
      v->roll += 1;
      return true;
    case 'Z':
      ToggleWireframe();
      return true;
    case KEY_F9:
      NextStencilShadowMode();
      return true;
    case CTRL | 'V':
      editor.hudTextVisible = !editor.hudTextVisible;
      return true;
    case 'E':
      FocusSelection();
      OrbitView(0, 0);
      return true;
    case 'O':
      ToggleObjectMode();
      return true;
    default:
      // F1 selects mode 0, F2 mode 1 and so on. F9 never gets here, as its own case above takes
      // it.
      if (key >= KEY_F1 && key < KEY_F1 + MODE_COUNT) {
        SetMode(key - KEY_F1);
        return true;
      }
      return false;
  }
}

} // namespace

bool EditorKeyDown(EditorMode &mode, QEvent *e) {
  // The mode sees the key first, but keeps it from the global keys only if both calls return true.
  if (mode.Key(e->key, e->target) && mode.KeyMayConsume()) return true;
  if (e->key == (SHIFT | 'Q')) {
    if (AskToKeepEdits("quitting")) app->Exit(0);
    return true;
  }
  // The model tools get only keys that GlobalKey refused. The view's handler gets each key that
  // comes this far, used or not.
  if (!GlobalKey(e->key)) ModelToolKey(e->key);
  editor.view->HandleKey(e->key);
  return false;
}

// The order of the steps matters: closing, key state, running previews, the model properties
// filter, clicks, and last the input that needs a track.
bool eventFunc(QEvent *e) {
  // The window's close box, as Shift+Q. The exit is made here: the dialogs
  // of a save run the event loop, which leaves the application's own event
  // record another one.
  if (e->type == QEVENT_CLOSE && e->target == app->GetShell()) {
    if (AskToKeepEdits("quitting")) app->Exit(0);
    return true;
  }
  // Key state is recorded before anything can swallow the event, so a key released during a
  // preview does not stay held. The mask keeps the index within 0..255.
  if (e->type == QEVENT_KEY_PRESS)
    editor.keyHeld[e->key & 0xFF] = editor.keyPressed[e->key & 0xFF] = true;
  else if (e->type == QEVENT_KEY_RELEASE)
    editor.keyHeld[e->key & 0xFF] = false;
  if (editor.Previews().CameraPreviewEvent(e)) return true;
  if (editor.mode == MODE_MODEL_PROPERTIES && editor.ModelProps().Filter(e)) return true;
  // Clicks are handled before the test for a track, so the menu can choose the first one.
  if (e->type == QEVENT_CLICK) return WidgetClicked(e->target);
  if (!editor.track || !editor.view) return false;
  switch (e->type) {
    case QEVENT_WHEEL:
      Wheel(e->x);
      return false;
    case QEVENT_BUTTON_PRESS:
      // Only a press on the window itself starts a drag, not one on a widget. A release counts
      // wherever it lands, so a drag that ends over a widget still clears its button.
      if (e->target == app->GetShell()) ButtonDown(e);
      return false;
    case QEVENT_BUTTON_RELEASE:
      if (e->key >= 1 && e->key <= 3) editor.mouse.buttons &= ~(1 << (e->key - 1));
      return false;
    case QEVENT_MOTION:
      Motion(e);
      return true;
    case QEVENT_KEY_PRESS:
      return EditorKeyDown(editor.CurrentMode(), e);
    default:
      return false;
  }
}
