/*
 * Creates the editor's mode objects, places the widgets around the view and switches between
 * modes. The layout is a chain of rectangles, each derived from the view or from the one before
 * it, so moving one shifts those that hang on it. CreateMenu builds the widgets from these
 * rectangles and keeps the pointers in editor.widgets, where SetMode and SetOpCaptions update
 * them; both skip null pointers and so also work without a menu. SetMode activates the chosen
 * mode, then brings the radio buttons and the two panels into line.
 */
#include "editormodes.h"

#include "editorstate.h"
#include "animeditor.h"
#include "placemodes.h"
#include "splinemode.h"
#include "modemodelprops.h"
#include "modeaudio.h"
#include "modetraffic.h"
#include "modes.h"
#include "placemodes.h"
#include "splinemode.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qradio.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <memory>

// The position is the button number: ModelToolMenuCommand counts on entries 3 to 12 being in this
// order.
const char *const MENU_CAPTIONS[MENU_BUTTONS] = {
    "Select track",
    "Reload track (Shift-L)",
    "Save track (Shift-S)",
    "Convert SCGT wrl's",
    "(I)mport DOF models",
    "Add lighting",
    "ASE->DOF batch",
    "Splitter",
    "Cut ASE apart",
    "Cut Multisub ASE",
    "Make track_template.shd",
    "Auto - Ase To Dof",
    "Optimize DOFs",
};

namespace {} // namespace

// Each slot must hold exactly the class that its accessor below casts to. The slots fill in order,
// so a mode's constructor must not reach for a later mode through the editor; the previews come
// after all of them.
Editor::Editor() {
  modes_[MODE_POSITIONS] = std::make_unique<PositionsMode>(*this);
  modes_[MODE_TRACK_CAMERAS] = std::make_unique<TrackCamsMode>(*this);
  modes_[MODE_KEYFRAMES] = std::make_unique<KeyframesMode>(*this);
  modes_[MODE_MODEL_PROPERTIES] = std::make_unique<ModelPropsMode>(*this);
  modes_[MODE_ROAD_SPLINES] = std::make_unique<SplinesMode>(*this);
  modes_[MODE_AMBIENT_SOUNDS] = std::make_unique<AudioMode>(*this);
  modes_[MODE_ANIMATED_OBJECTS] = std::make_unique<AnimMode>(*this);
  modes_[MODE_TRAFFIC] = std::make_unique<TrafficMode>(*this);
  previews_ = std::make_unique<CameraPreviews>(*this);
}

// Defined here, with the mode headers included, because a unique_ptr can delete its object only
// where the type is complete.
Editor::~Editor() = default;

// This cast and those below are unchecked; they hold because the constructor fixes the class in
// each slot.
AnimMode &Editor::Anim() { return static_cast<AnimMode &>(*modes_[MODE_ANIMATED_OBJECTS]); }

PositionsMode &Editor::Positions() { return static_cast<PositionsMode &>(*modes_[MODE_POSITIONS]); }

SplinesMode &Editor::Splines() { return static_cast<SplinesMode &>(*modes_[MODE_ROAD_SPLINES]); }

ModelPropsMode &Editor::ModelProps() {
  return static_cast<ModelPropsMode &>(*modes_[MODE_MODEL_PROPERTIES]);
}

KeyframesMode &Editor::Keyframes() { return static_cast<KeyframesMode &>(*modes_[MODE_KEYFRAMES]); }

TrackCamsMode &Editor::TrackCams() {
  return static_cast<TrackCamsMode &>(*modes_[MODE_TRACK_CAMERAS]);
}

AudioMode &Editor::Audio() { return static_cast<AudioMode &>(*modes_[MODE_AMBIENT_SOUNDS]); }

TrafficMode &Editor::Traffic() { return static_cast<TrafficMode &>(*modes_[MODE_TRAFFIC]); }

namespace {

constexpr int MENU_W = 126, MENU_H = 35, MENU_GAP_X = 10, MENU_GAP_Y = 5, MENU_PER_ROW = 7;
constexpr int COLUMN_W = 170, ROW_H = 20;
// OP_STEP is the button height of 30 plus a gap of 6.
constexpr int OP_W = 165, OP_H = 30, OP_STEP = 36, OPS_PER_COLUMN = 6;
constexpr int ANIM_PANEL_W = 340, ANIM_PANEL_H = 310;
constexpr int SPLINE_PANEL_W = 300, SPLINE_PANEL_H = 310;
constexpr int MARGIN = 15;

int ColumnX(const QRect &view) { return view.x + view.width + 10; }
QRect CheckRect(const QRect &view) { return QRect(ColumnX(view), view.y + 2, COLUMN_W, ROW_H); }
// Hangs under the last mode button, so another mode pushes down the label, the panels and the
// operation buttons. For a view of 800 x 600 at the origin, the last mode button is at y 162 and
// the label at 162 + 20 + 5 = 187.
QRect LabelRect(const QRect &view) {
  const QRect last = ModeButtonRect(view, MODE_COUNT - 1);
  return QRect(last.x, last.y + last.height + 5, COLUMN_W, ROW_H);
}

} // namespace

// Filled row by row. For a view of 800 x 600 at the origin, button 12 is in row 1, column 5: x =
// -2 + 5 * 136 = 678, y = 610 + 40 = 650.
QRect MenuButtonRect(const QRect &view, int i) {
  const int row = i / MENU_PER_ROW, column = i % MENU_PER_ROW;
  return QRect(view.x - 2 + column * (MENU_W + MENU_GAP_X),
               view.y + view.height + 10 + row * (MENU_H + MENU_GAP_Y), MENU_W, MENU_H);
}

QRect ModeButtonRect(const QRect &view, int i) {
  const QRect check = CheckRect(view);
  // The + 1 leaves the first row to the check box.
  return QRect(check.x, check.y + ROW_H * (i + 1), COLUMN_W, ROW_H);
}

QRect AnimPanelRect(const QRect &view) {
  const QRect label = LabelRect(view);
  return QRect(label.x, label.y + 20, ANIM_PANEL_W, ANIM_PANEL_H);
}

// Filled column by column, from the same corner as the animation panel: button 7 is in column 1,
// row 1, so 170 to the right and 36 down.
QRect OpButtonRect(const QRect &view, int i) {
  const QRect top = AnimPanelRect(view);
  const int column = i / OPS_PER_COLUMN, row = i % OPS_PER_COLUMN;
  return QRect(top.x + column * (OP_W + 5), top.y + row * OP_STEP, OP_W, OP_H);
}

// Beside the first column of operation buttons, where the second column
// stands (the road-spline mode has six buttons): below the first column it
// would cover the menu rows.
QRect SplinePanelRect(const QRect &view) {
  const QRect second = OpButtonRect(view, OPS_PER_COLUMN);
  return QRect(second.x, second.y, SPLINE_PANEL_W, SPLINE_PANEL_H);
}

QRect EditorLayoutExtent(const QRect &view) {
  // The last button gives the lowest row, but not the right edge: 13 buttons at 7 a row end in
  // column 5, so the width comes from the last button of the full row.
  const QRect menu = MenuButtonRect(view, MENU_BUTTONS - 1);
  const QRect menuRowEnd = MenuButtonRect(view, MENU_PER_ROW - 1);
  const QRect anim = AnimPanelRect(view), spline = SplinePanelRect(view);
  const QRect ops = OpButtonRect(view, OP_BUTTONS - 1);
  const int right = std::max({menuRowEnd.x + menuRowEnd.width, anim.x + anim.width,
                              spline.x + spline.width, ops.x + ops.width});
  // The operation buttons cannot decide the bottom: six rows end 5 * 36 + 30 = 210 below the
  // corner they share with the 310 high animation panel.
  const int bottom =
      std::max({menu.y + menu.height, anim.y + anim.height, spline.y + spline.height});
  return QRect(0, 0, right + MARGIN, bottom + MARGIN);
}

// Needs the shell and editor.viewRect beforehand, since positions are computed here once.
void CreateMenu() {
  QWindow *shell = app->GetShell();
  const QRect &view = editor.viewRect;
  EditorWidgets &w = editor.widgets;
  for (int i = 0; i < MENU_BUTTONS; i++) {
    const QRect r = MenuButtonRect(view, i);
    w.menu[i] = new QButton(shell, &r, MENU_CAPTIONS[i]);
  }
  const QRect check = CheckRect(view);
  w.objectMode = new QCheck(shell, &check, "Object mode (camera)");
  for (int i = 0; i < MODE_COUNT; i++) {
    const QRect r = ModeButtonRect(view, i);
    w.modes[i] = new QRadio(shell, &r, editor.Mode(i).Caption(), MODE_BUTTON_GROUP);
    w.modes[i]->SetState(i == 0);
  }
  const QRect label = LabelRect(view);
  w.operations = new QLabel(shell, &label, "Operations");
  editor.Anim().AnimEditorCreatePanel(AnimPanelRect(view));
  for (int i = 0; i < OP_BUTTONS; i++) {
    const QRect r = OpButtonRect(view, i);
    // A placeholder until SetOpCaptions gives the button its text or hides it.
    w.ops[i] = new QButton(shell, &r, "--op--");
  }
  editor.Splines().CreateSplinePanel(SplinePanelRect(view));
  shell->Invalidate(nullptr);
}

// Pointers are cleared after the delete, so SetMode and SetOpCaptions skip these buttons and a
// second call deletes nothing twice.
void DeleteMenu() {
  EditorWidgets &w = editor.widgets;
  for (QButton *&b : w.menu) {
    delete b;
    b = nullptr;
  }
  for (QButton *&b : w.ops) {
    delete b;
    b = nullptr;
  }
  for (QRadio *&b : w.modes) {
    delete b;
    b = nullptr;
  }
  delete w.objectMode;
  w.objectMode = nullptr;
}

void SetMode(int mode) {
  // A mode number from the settings file outside the table would reach no
  // routine: the first mode stands in.
  if (mode < 0 || mode >= MODE_COUNT) {
    qwarn("SetMode(%d): no such mode; using mode 0", mode);
    mode = 0;
  }
  // Cleared at each switch so that the spline mode's snapping does not carry over to another mode;
  // that mode's own setting is put back after its activation.
  editor.snapToVertex = false;
  // Stored before the calls below, so code they reach that reads editor.mode sees the new mode.
  editor.mode = mode;
  editor.ModelProps().ShowSelection();
  editor.Mode(mode).Activate();
  if (mode == MODE_ROAD_SPLINES) editor.snapToVertex = editor.Splines().IsSnapToVertexOn();
  for (int i = 0; i < MODE_COUNT; i++) {
    if (QRadio *b = editor.widgets.modes[i]) {
      // Set from here as well as by clicks, so the radio buttons also follow a mode chosen in
      // code.
      b->SetState(i == mode);
      b->Invalidate(nullptr);
    }
  }
  if (mode != MODE_ANIMATED_OBJECTS) editor.Anim().AnimEditorHide();
  if (mode != MODE_ROAD_SPLINES) editor.Splines().HideSplinePanel();
}

// Three captions show buttons 0 to 2 and hide 3 to 11; a null table hides them all, and captions
// past the twelfth are ignored. The closing null is needed even after twelve captions, because
// table[i] is read before i is compared with OP_BUTTONS.
void SetOpCaptions(const char *const *table) {
  int i = 0;
  for (; table && table[i] && i < OP_BUTTONS; i++) {
    if (QButton *b = editor.widgets.ops[i]) {
      b->Show();
      b->SetText(table[i]);
    }
  }
  // Goes on from the index where the captions ended.
  for (; i < OP_BUTTONS; i++) {
    if (QButton *b = editor.widgets.ops[i]) {
      b->Hide();
      b->Invalidate(nullptr);
    }
  }
}
