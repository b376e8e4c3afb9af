// The editor's eight modes and the widgets around them: 13 menu buttons in
// two rows under the view, and beside it the object-mode check box, the 8
// mode buttons, the "Operations" label, 12 operation buttons whose captions
// change with the mode, and the two panels of the road-spline and
// animated-objects modes. Each mode is an object of the editor behind one
// interface (editormode.h): activation, operation buttons, keys, HUD lines
// and its 3-D paint in the HUD pass.
#pragma once

#include "editormode.h"

#include "vendax/image/qrect.h"

class QButton;
class QEvent;
class QCheck;
class QLabel;
class QRadio;
class QWindow;

enum { MENU_BUTTONS = 13, OP_BUTTONS = 12 };
enum { MODE_BUTTON_GROUP = 1000 };

extern const char *const MENU_CAPTIONS[MENU_BUTTONS];

struct EditorWidgets {
  QButton *menu[MENU_BUTTONS] = {};
  QCheck *objectMode = nullptr;
  QRadio *modes[MODE_COUNT] = {};
  QLabel *operations = nullptr;
  QButton *ops[OP_BUTTONS] = {};
};

// A key down as the event procedure takes it: the mode's handler first (a
// key it consumes ends there), then the global keys. True: consumed.
bool EditorKeyDown(EditorMode &mode, QEvent *e);

void CreateMenu();
void DeleteMenu(); // the buttons, the check box and the label
void SetMode(int mode);
// Shows and captions operation buttons 0..n-1 from a null-terminated table
// and hides the rest.
void SetOpCaptions(const char *const *table);

// Where the layout puts things, from the view rectangle.
QRect MenuButtonRect(const QRect &view, int i);
QRect ModeButtonRect(const QRect &view, int i);
QRect OpButtonRect(const QRect &view, int i);
QRect AnimPanelRect(const QRect &view);
QRect SplinePanelRect(const QRect &view);
// The smallest window (width, height) that holds the whole layout.
QRect EditorLayoutExtent(const QRect &view);
