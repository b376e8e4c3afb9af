// One of the editor's modes as the editor drives it: the editor owns one
// object a mode (Editor::Mode), calls Activate when the mode becomes the
// current one and, while it is, hands it the operation buttons' clicks and
// the keys, and asks it for its HUD lines and its 3-D paint every frame. A
// mode keeps its own state (its selection, its dialogs, its panel) in its
// object.
#pragma once

class QWindow;

enum {
  MODE_POSITIONS,
  MODE_TRACK_CAMERAS,
  MODE_KEYFRAMES,
  MODE_MODEL_PROPERTIES,
  MODE_ROAD_SPLINES,
  MODE_AMBIENT_SOUNDS,
  MODE_ANIMATED_OBJECTS,
  MODE_TRAFFIC,
  MODE_COUNT
};

class EditorMode {
public:
  virtual ~EditorMode() = default;
  virtual const char *Caption() const = 0; // the mode button's
  // The mode became the current one: its operation buttons' captions, its
  // panel shown, its marks in the track set again.
  virtual void Activate() = 0;
  // A click of operation button 0..OP_BUTTONS-1; a mode without operation
  // buttons leaves it.
  virtual void Operation(int button) { (void)button; }
  // A key down (with the widget it went to) before the global keys see it;
  // true when the mode used it.
  virtual bool Key(int key, QWindow *target) {
    (void)key, (void)target;
    return false;
  }
  // A key the mode used goes no further: no global key runs for it.
  virtual bool KeyMayConsume() const { return false; }
  // The mode's own lines after the common ones, through HUDLine.
  virtual void Hud() = 0;
  // Its 3-D paint in the HUD pass (flags as PaintHUD's), with a track.
  virtual void Paint(int flags) = 0;
};
