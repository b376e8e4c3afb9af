// The editor in this process on the sample oval: the global keys (after the
// mode's own handler), the view's fly step, the mouse's drag, turn, lift and
// Shift+click picking, and object mode's orbit with its wheel.
#include "editortest.h"

#include "editormodes.h"
#include "editorpick.h"
#include "editorview.h"
#include "modes.h"

#include "engine/manager/rmanager.h"
#include "engine/track/rtrackvrml.h"
#include "kzm/dof/dgeobdata.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/render/dshadowvolume.h"
#include "kzm/render/dworld.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/core/tests/support.h"
#include "world/nodes/worldgeodenode.h"
#include "world/renderer/worldrenderer.h"
#include "world/scene/worldscene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int NAV_SHIFT = QApp::MOD_SHIFT, NAV_CTRL = QApp::MOD_CTRL;
// The codes of the Up and Down arrow keys, used as indices into editor.keyHeld.
constexpr int NAV_KEY_UP = 0x26, NAV_KEY_DOWN = 0x28;

// The tests build events by hand and pass them to the editor's own eventFunc, then read the view,
// the pick points or the renderer. Since the editor is shared, SetUp gives the view a fixed pose,
// and the expected numbers in the tests are worked out from it.
class EditorNavigation : public etest::EditorOnOvalSuite {
protected:
  void SetUp() override {
    EditorSuite::SetUp();
    if (IsSkipped()) return;
    ASSERT_NE(editor.track, nullptr);
    // A test that stopped in the middle of a drag would leave its button held, and the next motion
    // would move the view. The releases go first, so that nothing they cause outlasts the reset
    // below.
    for (int b = 1; b <= 3; b++) Send(QEVENT_BUTTON_RELEASE, b, 0, 0);
    app->SetModifiers(0);
    SetMode(MODE_POSITIONS);
    editor.widgets.objectMode->SetState(0);
    editor.ModelProps().ClearSelection();
    EditorView &v = *editor.view;
    v.StopMotion();
    v.x = 0, v.y = 20, v.z = 0;
    v.pitch = v.yaw = v.roll = 0;
    v.fov = 50;
    // In object mode the view stands orbitFactor times orbitRadius from the centre, so 2 gives the
    // distances of twice the radius that the tests expect.
    v.orbitFactor = 2;
    // A key still marked as held would speed up the view in the next step.
    for (bool &held : editor.keyHeld) held = false;
    editor.pickStart = editor.pickEnd = DVector3();
  }

  // The result is that of eventFunc: true if the event was consumed.
  static bool Send(int type, int key, int x, int y) {
    QEvent e;
    e.type = type;
    e.key = key;
    e.x = x, e.y = y;
    e.target = app->GetShell();
    return eventFunc(&e);
  }
  // The result is the press's alone. The release follows so that the key does not stay held for
  // the fly step.
  static bool Key(int key) {
    const bool taken = Send(QEVENT_KEY_PRESS, key, 0, 0);
    Send(QEVENT_KEY_RELEASE, key, 0, 0);
    return taken;
  }
  // Button b pressed at (x0, y0), moved to (x1, y1) and let go, with the
  // modifiers given held throughout.
  static void Drag(int b, int x0, int y0, int x1, int y1, int modifiers = 0) {
    // The editor asks the app for the modifiers, not the event, so they must be set before the
    // press and cleared only after the release.
    app->SetModifiers(modifiers);
    Send(QEVENT_BUTTON_PRESS, b, x0, y0);
    // One motion event carries the whole distance, so the expected turn or shift is that of a
    // single step.
    Send(QEVENT_MOTION, 0, x1, y1);
    Send(QEVENT_BUTTON_RELEASE, b, x1, y1);
    app->SetModifiers(0);
  }
  static DVector3 ViewPos() { return DVector3(editor.view->x, editor.view->y, editor.view->z); }
  // Where the view looks: ahead of it, against the axis the fly step moves
  // along backwards.
  static DVector3 LookDirection() {
    DVector3 forward, right;
    ViewAxes(editor.view->yaw, editor.view->pitch, &forward, &right);
    return forward * -1.0f;
  }
  // The distance may be off by a thousandth of itself, or by 0.001 for distances below 1. The
  // direction is checked through the dot product of two unit vectors; 1e-4 short of 1 is an angle
  // of about 0.8 degrees.
  static void ExpectLooksAt(const DVector3 &centre, float distance) {
    DVector3 to = centre - ViewPos();
    EXPECT_NEAR(to.Length(), distance, 1e-3f * std::max(1.0f, distance));
    to.Normalize();
    const DVector3 look = LookDirection();
    EXPECT_NEAR(to.Dot(look), 1, 1e-4) << "the view looks at the centre";
  }
  static WorldRenderer *Renderer() {
    // The cast gives null for any other kind of renderer. The two readers below then return 0 and
    // -1, and -1 matches no shadow mode the tests expect.
    return dynamic_cast<WorldRenderer *>(RMGR->worldScene->GetRenderer());
  }
  static unsigned RendererOptions() { return Renderer() ? Renderer()->GetOptions() : 0; }
  static int ShadowMode() { return Renderer() ? Renderer()->GetStencilShadowMode() : -1; }

  etest::Transcript transcript_;
};

// In each row "before" changes the fixed pose, the key is sent, and "check" reads the result. Keys
// whose effect depends on the old value get one that shows the direction: a roll of 3 becomes 2, 0
// or 4.
TEST_F(EditorNavigation, TheGlobalKeys) {
  EditorView &v = *editor.view;
  struct Case {
    const char *name;
    int key;
    std::function<void()> before, check;
  } cases[] = {
      {"G: four units above the pick start", 'G', [] { editor.pickStart = DVector3(5, 1, -7); },
       [] { EXPECT_EQ(ViewPos(), DVector3(5, 5, -7)); }},
      {"pad +: one degree wider", 0x6B, nullptr, [&] { EXPECT_FLOAT_EQ(v.fov, 51); }},
      {"pad -: one degree narrower", 0x6D, nullptr, [&] { EXPECT_FLOAT_EQ(v.fov, 49); }},
      {"pad 7: roll left", 0x67, [&] { v.roll = 3; }, [&] { EXPECT_FLOAT_EQ(v.roll, 2); }},
      {"pad 8: level", 0x68, [&] { v.roll = 3; }, [&] { EXPECT_FLOAT_EQ(v.roll, 0); }},
      {"pad 9: roll right", 0x69, [&] { v.roll = 3; }, [&] { EXPECT_FLOAT_EQ(v.roll, 4); }},
      {"M: the next mode", 'M', [] { SetMode(MODE_TRAFFIC); },
       [] { EXPECT_EQ(editor.mode, MODE_POSITIONS); }},
      {"F4", 0x73, nullptr, [] { EXPECT_EQ(editor.mode, MODE_MODEL_PROPERTIES); }},
      {"F9 is no mode", 0x78, nullptr,
       [] {
         EXPECT_EQ(editor.mode, MODE_POSITIONS);
         EXPECT_EQ(ShadowMode(), 1) << "but the next stencil shadow mode";
         // SetUp does not touch the shadow mode, so it is put back here; the F9 test asserts that
         // it starts from 0.
         Renderer()->SetStencilShadowMode(0);
       }},
      {"Ctrl+V hides the HUD text", NAV_CTRL | 'V', [] { editor.hudTextVisible = true; },
       [] {
         EXPECT_FALSE(editor.hudTextVisible);
         editor.hudTextVisible = true;
       }},
      {"O: object mode on", 'O', nullptr,
       [&] {
         EXPECT_TRUE(IsObjectMode());
         // With nothing selected the radius is 20 and the centre is the place where the view
         // stood. The view backs off to 2 * 20 = 40 and looks at it.
         EXPECT_FLOAT_EQ(v.orbitRadius, 20);
         ExpectLooksAt(DVector3(0, 20, 0), 40);
       }},
      {"O again: off, the view stays", 'O', [] { Key('O'); },
       [&] {
         EXPECT_FALSE(IsObjectMode());
         // Leaving object mode must not jump back to the old position, so the view is still 40
         // away from the centre.
         ExpectLooksAt(DVector3(0, 20, 0), 40);
       }},
      {"plain V, Q, L and S are no keys", 'V', nullptr,
       [&] {
         for (int key : {'Q', 'L', 'S'}) Key(key);
         EXPECT_EQ(ViewPos(), DVector3(0, 20, 0));
         EXPECT_TRUE(editor.hudTextVisible);
         EXPECT_TRUE(editor.trackReady);
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // The framework calls SetUp once for the test, not once for a row, so it is called by hand to
    // keep one key's effect out of the next row.
    SetUp();
    transcript_.Take();
    if (c.before) c.before();
    EXPECT_FALSE(Key(c.key)) << "a global key ends the event unconsumed";
    c.check();
    EXPECT_TRUE(transcript_.TakeDialogs().empty());
  }
  SetUp();
  const unsigned options = RendererOptions();
  Key('Z');
  // The xor checks that just this one bit turned over, whichever way it stood before. The second
  // press has to bring back the same options.
  EXPECT_EQ(RendererOptions(), options ^ WorldRenderer::PAINT_WIREFRAME) << "Z: the wireframe";
  Key('Z');
  EXPECT_EQ(RendererOptions(), options);
}

// A mode that takes G, and may or may not consume what it takes.
class TakesG final : public EditorMode {
public:
  explicit TakesG(bool consumes) : consumes_(consumes) {}
  const char *Caption() const override { return "g"; }
  void Activate() override {}
  bool Key(int key, QWindow *) override { return key == 'G'; }
  // Taking a key and consuming it are separate answers: Key says that the handler acted, and this
  // says whether that ends the event.
  bool KeyMayConsume() const override { return consumes_; }
  void Hud() override {}
  void Paint(int) override {}

private:
  bool consumes_;
};

// The handler is passed to EditorKeyDown directly, so the mode the editor is in plays no part. G
// is used because its global effect is easy to see: the view jumps to four units above the pick
// start, from (1, 2, 3) to (1, 6, 3).
TEST_F(EditorNavigation, TheModesHandlerSeesTheKeyFirstAndMayConsumeIt) {
  TakesG consuming(true), notConsuming(false);
  editor.pickStart = DVector3(1, 2, 3);
  QEvent e;
  e.type = QEVENT_KEY_PRESS;
  e.key = 'G';
  EXPECT_TRUE(EditorKeyDown(consuming, &e));
  EXPECT_EQ(ViewPos(), DVector3(0, 20, 0)) << "the consumed key reached no global key";
  EXPECT_FALSE(EditorKeyDown(notConsuming, &e));
  EXPECT_EQ(ViewPos(), DVector3(1, 6, 3)) << "a mode that may not consume passes it on";
  e.key = 'M';
  EXPECT_FALSE(EditorKeyDown(consuming, &e));
  EXPECT_EQ(editor.mode, MODE_TRACK_CAMERAS) << "a key the handler leaves goes on";
}

// Ahead is a negative speed. A held key adds 0.0001 per millisecond up to 0.03, and without a key
// the speed falls by half that rate and stops at 0 without crossing it. So -0.0295 would reach
// -0.0305 after 10 ms and is held at -0.03, and -0.0002 ends at 0.
TEST_F(EditorNavigation, TheFlyStepRampsCapsAndClampsTheTime) {
  EditorView &v = *editor.view;
  struct Case {
    const char *name;
    bool up, down;
    float speed;
    int gap;
    float after;
  } cases[] = {
      {"Up ramps ahead", true, false, 0, 10, -0.001f},
      {"Up is capped", true, false, -0.0295f, 10, -0.03f},
      {"released, it slows", false, false, -0.01f, 10, -0.0095f},
      {"released, it stops at rest", false, false, -0.0002f, 10, 0},
      {"Down ramps back", false, true, 0, 10, 0.001f},
      {"Down is capped", false, true, 0.0299f, 10, 0.03f},
      {"released back, it slows", false, false, 0.01f, 10, 0.0095f},
      {"both held leave it", true, true, -0.01f, 10, -0.01f},
      {"a 200 ms gap counts 100", true, false, 0, 200, -0.01f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    v.StopMotion();
    // Without this step the gap would also count the time since the previous case. It has to come
    // before the speed is set, because a step may change the speed.
    v.Step(); // the step's clock now
    editor.keyHeld[NAV_KEY_UP] = c.up;
    editor.keyHeld[NAV_KEY_DOWN] = c.down;
    v.speed = c.speed;
    RTestHost::Advance(c.gap);
    v.Step();
    EXPECT_NEAR(v.speed, c.after, 1e-7);
  }
  // Ahead at a pitch: along the view, the height change at 0.4.
  editor.keyHeld[NAV_KEY_UP] = editor.keyHeld[NAV_KEY_DOWN] = true;
  // Both arrows are held so that the speed stays put: the move is then 0.01 * 10 ms = 0.1 along
  // the view. At a pitch of 30 degrees that is about 0.087 on the ground and 0.05 in height, of
  // which 0.4 counts, so 0.02.
  v.StopMotion();
  v.Step();
  // The cases above have moved the view, so the start is set again, after the step that reads the
  // clock.
  v.x = 0, v.y = 20, v.z = 0;
  v.pitch = 30;
  v.speed = -0.01f;
  RTestHost::Advance(10);
  v.Step();
  const float s = 0.1f * std::sin(30 * 3.14159265f / 180),
              c = 0.1f * std::cos(30 * 3.14159265f / 180);
  EXPECT_NEAR(v.x, 0, 1e-5);
  EXPECT_NEAR(std::fabs(v.z), c, 1e-5);
  EXPECT_NEAR(std::fabs(v.y - 20), 0.4f * s, 1e-5);
  const DVector3 look = LookDirection();
  // Equal signs give a positive product, which settles the direction that the absolute values
  // above leave open.
  EXPECT_GT(v.z * look.z, 0) << "ahead is where it looks";
  editor.keyHeld[NAV_KEY_UP] = editor.keyHeld[NAV_KEY_DOWN] = false;
  v.StopMotion();
}

// Most of the distances are 72 pixels across or 36 down, which give round results. The drags build
// on each other, so the expected x and z are running totals.
TEST_F(EditorNavigation, TheMouseDragsTurnsAndLiftsTheView) {
  EditorView &v = *editor.view;
  Drag(3, 500, 400, 572, 436);
  EXPECT_FLOAT_EQ(v.yaw, 30) << "right: 72 pixels turn 30 degrees";
  EXPECT_FLOAT_EQ(v.pitch, 12.5f);
  // Both angles go back to 0 so that the second drag can be read alone: with a speed set, the
  // pitch still turns by 12.5 but the yaw stays.
  v.yaw = v.pitch = 0;
  v.speed = -0.01f;
  Drag(3, 500, 400, 572, 436);
  EXPECT_FLOAT_EQ(v.yaw, 0) << "a moving view is steered by the step, not turned";
  EXPECT_FLOAT_EQ(v.pitch, 12.5f);
  v.StopMotion();
  // A drag that followed the view's direction would change the height at this pitch, which is what
  // the check on y rules out.
  v.pitch = 30;
  Drag(1, 500, 400, 572, 400);
  EXPECT_NEAR(v.x, -20, 1e-4) << "left: sideways";
  Drag(1, 500, 400, 500, 472);
  EXPECT_NEAR(v.z, -25, 1e-4) << "left: along the ground";
  EXPECT_FLOAT_EQ(v.y, 20) << "level whatever the pitch";
  Drag(1, 500, 400, 510, 400, NAV_CTRL);
  // Ten pixels are worth 10 * 200 / 720, about 2.78 units. Five times that is 13.89, on top of the
  // -20 from the first drag.
  EXPECT_NEAR(v.x, -20 - 5 * 10 * 200.0f / 720, 1e-3) << "five times with Ctrl";
  app->SetModifiers(0);
  // Drag holds only one button, so these events are sent singly. With both held, 36 pixels down
  // lower the view by 25, from 20 to -5.
  Send(QEVENT_BUTTON_PRESS, 1, 500, 400);
  Send(QEVENT_BUTTON_PRESS, 3, 500, 400);
  Send(QEVENT_MOTION, 0, 500, 436);
  EXPECT_FLOAT_EQ(v.y, -5) << "both: down by 25";
  Send(QEVENT_BUTTON_RELEASE, 1, 500, 436);
  Send(QEVENT_BUTTON_RELEASE, 3, 500, 436);
  const DVector3 at = ViewPos();
  EXPECT_TRUE(Send(QEVENT_MOTION, 0, 900, 100)) << "motion is taken";
  EXPECT_EQ(ViewPos(), at) << "no button, no change";
}

TEST_F(EditorNavigation, ShiftClickPicksTheTrackAndShiftDragTheLineEnd) {
  EditorView &v = *editor.view;
  // The view is raised, moved back and tilted down so that the track fills the lower part of the
  // window and the sky its top edge. The grass pixel below belongs to this pose and must be found
  // again if the pose changes.
  v.x = 0, v.y = 120, v.z = 260, v.pitch = 30;
  idleFunc(); // the scene's camera mode, after the first frame's paint
  idleFunc(); // the scene drawn through this view
  const int w = editor.outputWidth, h = editor.outputHeight;
  const DVector3 eye = ViewPos();
  const int GRASS_X = 260, GRASS_Y = 350; // the oval's grass in this view
  // Where a window position looks, from the matrices the scene drew with.
  auto ray = [&](int x, int y) {
    DVector3 p;
    // Window y runs down and GL's runs up, hence h - y. The depth of 0.1 is no special value:
    // points at other depths under the same pixel lie on the same line from the eye, and only the
    // direction is kept.
    Unproject(DVector3(float(x), float(h - y), 0.1f), &p);
    DVector3 d = p - eye;
    d.Normalize();
    return d;
  };
  auto expectOnRay = [&](const DVector3 &p, const DVector3 &d) {
    DVector3 to = p - eye;
    // A point at the eye itself has no direction to compare, so the length is checked before it is
    // normalized.
    EXPECT_GT(to.Length(), 1);
    to.Normalize();
    EXPECT_NEAR(to.Dot(d), 1, 1e-5);
    EXPECT_LT(p.y, eye.y);
  };
  // The press sets the pick start and the motion sets the pick end, so each is compared with the
  // ray of its own pixel.
  Drag(1, GRASS_X, GRASS_Y, GRASS_X + 60, GRASS_Y - 30, NAV_SHIFT);
  expectOnRay(editor.pickStart, ray(GRASS_X, GRASS_Y));
  expectOnRay(editor.pickEnd, ray(GRASS_X + 60, GRASS_Y - 30));
  const DVector3 start = editor.pickStart;
  Drag(1, w / 2, 2, w / 2, 2, NAV_SHIFT);
  EXPECT_EQ(editor.pickStart, start) << "the sky leaves the pick start";
  // Without Shift this is an ordinary view drag. Its length is zero, so the view does not move,
  // and eye and the rays stay valid for the picks that follow.
  Drag(1, w / 2, h / 2, w / 2, h / 2);
  EXPECT_EQ(editor.pickStart, start) << "no pick without Shift";

  SetMode(MODE_MODEL_PROPERTIES);
  Drag(1, GRASS_X, GRASS_Y, GRASS_X, GRASS_Y, NAV_SHIFT);
  ASSERT_EQ(editor.ModelProps().Selection().size(), 1u) << "the node picked is selected";
  const int node = editor.ModelProps().Selection()[0];
  // The same ray cast directly must hit the node that the click selected.
  EXPECT_EQ(PickRay(editor.track, eye, ray(GRASS_X, GRASS_Y), false).node, node);

  SetMode(MODE_KEYFRAMES);
  Drag(1, GRASS_X, GRASS_Y, GRASS_X, GRASS_Y, NAV_SHIFT);
  // This is the pixel of the first pick, so a different point can only come from the snapping.
  EXPECT_NE(editor.pickStart, start) << "snapped to a corner";
  bool corner = false;
  const DGeode *model = editor.track->GetNode(node)->model;
  for (int g = 0; g < model->GetGeobCount() && !corner; g++) {
    const DGeobData *geob = model->GetGeob(g);
    // Positions lie flat as x, y, z, so i goes up in threes and i + 2 must be inside the array.
    // The comparison is exact because the pick has to be a corner itself, not a point near one.
    for (size_t i = 0; i + 2 < geob->positions.size() && !corner; i += 3)
      corner = DVector3(geob->positions[i], geob->positions[i + 1], geob->positions[i + 2]) ==
               editor.pickStart;
  }
  EXPECT_TRUE(corner) << "the pick is a corner of the model";
  EXPECT_EQ(editor.selectedSpline, FindCrossSection(editor.track, editor.pickStart));
}

TEST_F(EditorNavigation, ObjectModeOrbitsTheSelectionAndTheWheelHasAFloor) {
  EditorView &v = *editor.view;
  Send(QEVENT_WHEEL, 0, 120, 120);
  EXPECT_FLOAT_EQ(v.orbitFactor, 2) << "the wheel does nothing outside object mode";
  EXPECT_EQ(ViewPos(), DVector3(0, 20, 0));

  SetMode(MODE_MODEL_PROPERTIES);
  editor.ModelProps().SelectNode(0);
  // The state is set before the click is sent, because the handler reads the box and does not turn
  // it over.
  editor.widgets.objectMode->SetState(1);
  QEvent click;
  click.type = QEVENT_CLICK;
  click.target = editor.widgets.objectMode;
  EXPECT_TRUE(eventFunc(&click)) << "the box switched on takes the click";
  const WorldGeodeNode *scene = editor.track->GetNode(0)->sceneNode;
  ASSERT_NE(scene, nullptr);
  DVector3 centre;
  scene->GetBox().GetCenter(centre);
  // The orbit radius is twice that of the node's box, so with the factor of 2 the view stands four
  // box radii away.
  const float radius = scene->GetBox().GetRadius() * 2;
  ASSERT_GT(radius, 0);
  EXPECT_FLOAT_EQ(v.orbitRadius, radius);
  EXPECT_EQ(v.orbitCentre, centre);
  ExpectLooksAt(centre, 2 * radius);

  Drag(3, 500, 400, 572, 400);
  // In orbit 72 pixels turn 20 degrees, not the 30 of the free view. With Ctrl the same drag adds
  // 0.8, a twenty-fifth of that.
  EXPECT_FLOAT_EQ(v.yaw, 20) << "right: round the centre";
  ExpectLooksAt(centre, 2 * radius);
  Drag(3, 500, 400, 572, 400, NAV_CTRL);
  EXPECT_FLOAT_EQ(v.yaw, 20.8f) << "slowly with Ctrl";

  // The wheel's step grows with the root of the radius, so larger models take larger steps. For a
  // radius of 100, one notch of 120 is 0.024 * 10 = 0.24, and the factor goes from 2 to 1.76.
  const float step = 120.0f / 5000 * std::sqrt(radius);
  Send(QEVENT_WHEEL, 0, 120, 120);
  EXPECT_FLOAT_EQ(v.orbitFactor, 2 - step);
  ExpectLooksAt(centre, (2 - step) * radius);
  app->SetModifiers(NAV_CTRL);
  Send(QEVENT_WHEEL, 0, -120, -120);
  EXPECT_FLOAT_EQ(v.orbitFactor, 2 - step + step * 0.1f) << "a tenth with Ctrl";
  app->SetModifiers(0);
  // This turn is far more than enough to take the factor below zero, so the result can only be the
  // floor.
  Send(QEVENT_WHEEL, 0, 1000000, 1000000);
  EXPECT_FLOAT_EQ(v.orbitFactor, 0.01f) << "the wheel's floor";
  for (int i = 0; i < 10; i++) Key(0x6B);
  // Each press multiplies the factor by 0.95, and the wheel's floor does not apply: ten presses
  // take 0.01 to about 0.006. Pad - multiplies by 1.05, so it does not quite undo a pad +.
  EXPECT_NEAR(v.orbitFactor, 0.01f * std::pow(0.95f, 10), 1e-6) << "pad + goes below it";
  Key(0x6D);
  EXPECT_NEAR(v.orbitFactor, 0.01f * std::pow(0.95f, 10) * 1.05f, 1e-6);
  EXPECT_FLOAT_EQ(v.fov, 50) << "in object mode the pad moves the view, not the lens";

  Drag(1, 500, 400, 500, 400 + 57);
  DVector3 moved = v.orbitCentre - centre;
  EXPECT_NEAR(moved.y, 0, 1e-4) << "left: the centre slides level";
  EXPECT_GT(moved.Length(), 0);
  // E brings back the centre that the drag moved and also the factor that the wheel and the pad
  // changed.
  Key('E');
  EXPECT_EQ(v.orbitCentre, centre) << "E: back on the selection";
  EXPECT_FLOAT_EQ(v.orbitFactor, 2);
  Key('O');
  EXPECT_FALSE(IsObjectMode());
}

// F9 steps the renderer's stencil shadow mode through 0..4 and says so;
// the editor's frames run the pass in each mode over a volume registered
// with the scene's world (the pictures: world_renderer's StencilShadows).
TEST_F(EditorNavigation, F9StepsTheStencilShadowModes) {
  DGeode box("box");
  auto *g = new DGeob(&box);
  g->vertices = 8;
  // The bits of the corner number are its coordinates: bit 0 is x, bit 1 is y, bit 2 is z. Corner
  // 5, binary 101, is (1, 0, 1).
  for (int i = 0; i < 8; i++)
    for (int k = 0; k < 3; k++) g->positions.push_back(float((i >> k) & 1));
  // Each row goes round one face of the cube counter-clockwise as seen from outside. The loop
  // below cuts it into the triangles 0-1-2 and 0-2-3, which keep that winding, for 36 indices in
  // all.
  const int quads[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4},
                           {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
  for (auto &q : quads)
    for (int i : {q[0], q[1], q[2], q[0], q[2], q[3]}) g->indices.push_back(uint16_t(i));
  box.AddGeob(g);
  DShadowVolume volume;
  {
    // This capture takes what Build prints and ends with the block, before the capture for the key
    // messages starts.
    vtest::MessageCapture quiet;
    volume.Build(&box, DVector3(0, -1, 0), 10);
  }
  DWorld *world = RMGR->worldScene->GetWorld();
  // The old count is also the index of the slot the new volume goes into, which the clean-up at
  // the end uses.
  const int before = world->shadowVolumeCount;
  world->AddShadowVolume(&volume);

  ASSERT_EQ(ShadowMode(), 0);
  vtest::MessageCapture messages;
  // The fifth press wraps from 4 to 0, so the test ends in the mode it started in.
  for (int mode : {1, 2, 3, 4, 0}) {
    SCOPED_TRACE(mode);
    // The old messages go first, so the text found below must come from this press.
    messages.clear();
    EXPECT_FALSE(Key(0x78)) << "a global key ends the event unconsumed";
    EXPECT_EQ(ShadowMode(), mode);
    EXPECT_TRUE(
        messages.contains("F9: new renderer stencil shadow mode: " + std::to_string(mode) + "\n"))
        << messages.all();
    idleFunc();
  }
  EXPECT_FALSE(messages.contains("no stencil buffer")) << messages.all();
  // The volume lives on this function's stack while the world keeps its pointer. Slot and count
  // are put back before the return, or the next frame would draw from a dead object.
  world->shadowVolumes[size_t(before)] = nullptr;
  world->shadowVolumeCount = before;
}

} // namespace
