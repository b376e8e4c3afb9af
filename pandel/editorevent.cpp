// The editor's input map: what neither a keyboard handler nor the widget
// toolkit took. Clicks on the menu, mode and operation buttons, then, once a
// track object exists, the current mode's keys and the global keys.
#include "editor.h"

#include "editormodeltools.h"
#include "editormodes.h"
#include "editortrack.h"
#include "editorview.h"
#include "modes.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qradio.h"

namespace {

constexpr int KEY_F1 = 0x70, KEY_M = 'M';
constexpr int SHIFT = QApp::MOD_SHIFT, CTRL = QApp::MOD_CTRL;

bool MenuCommand(int i) {
  switch (i) {
    case 0:
      ChooseTrack("");
      return true;
    case 1:
      LoadTrack();
      return true;
    default:
      return ModelToolMenuCommand(i);
  }
}

void WidgetClicked(QWindow *widget) {
  EditorWidgets &w = editorWidgets;
  for (int i = 0; i < MENU_BUTTONS; i++)
    if (widget == w.menu[i] && MenuCommand(i)) return;
  if (editor.mode == MODE_ROAD_SPLINES) SplinePanelClick(widget);
  for (int i = 0; i < MODE_COUNT; i++)
    if (widget == w.modes[i]) SetMode(i);
  for (int i = 0; i < OP_BUTTONS; i++)
    if (widget == w.ops[i] && EDITOR_MODES[editor.mode].op) EDITOR_MODES[editor.mode].op(i);
}

bool KeyDown(QEvent *e) {
  const EditorMode &mode = EDITOR_MODES[editor.mode];
  if (mode.key && mode.key(e->key, e->target) && mode.keyMayConsume) return true;
  const int key = e->key;
  if (key == (SHIFT | 'Q')) {
    app->Exit(0);
    return true;
  }
  if (key == KEY_M)
    SetMode((editor.mode + 1) % MODE_COUNT);
  else if (key >= KEY_F1 && key < KEY_F1 + MODE_COUNT)
    SetMode(key - KEY_F1);
  else if (key == (CTRL | 'V'))
    editor.hudTextVisible = !editor.hudTextVisible;
  else
    ModelToolKey(key);
  editor.view->HandleKey(key);
  return false;
}

} // namespace

bool eventFunc(QEvent *e) {
  if (e->type == QEVENT_KEY_PRESS)
    editor.keyHeld[e->key & 0xFF] = true;
  else if (e->type == QEVENT_KEY_RELEASE)
    editor.keyHeld[e->key & 0xFF] = false;
  if (e->type == QEVENT_CLICK) {
    WidgetClicked(e->target);
    return false;
  }
  if (!editor.track) return false;
  if (e->type == QEVENT_KEY_PRESS) return KeyDown(e);
  return false;
}
