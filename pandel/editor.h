// The track editor's skeleton: its process-wide state, the start-up that
// builds the application, the engine and the editor's own objects, the three
// procedures it registers with the application (idle: one frame; event: the
// input map; exit: settings saved, everything deleted) and the frame paint.
//
// Index: start-up and the application hooks (editor.cpp), the frame
// (editorframe.cpp), shut-down (editorexit.cpp), input (editorevent.cpp),
// modes, menus and panels (editormodes.*), the HUD (editorhud.*), the small
// dialogs (editorask.*), the track object (editortrack.*), the view
// (editorview.*), one file a mode (mode*.cpp, modes.h).
#pragma once

#include "kzm/math/dvector3.h"
#include "vendax/image/qrect.h"

class DCameraAnimated;
class DDirector;
class DFPS;
class DRail;
class EditorView;
class QEvent;
class QFont;
class QInfo;
class QTitleBar;
class RCar;
class RTrackVRML;

// The program's title, and the title bar's text until a track is chosen.
constexpr const char *EDITOR_TITLE = "Velkor Pandel v6.3";
// The car folder of the car object the editor makes and never loads.
constexpr const char *EDITOR_DEFAULT_CAR = "default";
// The window's size when the settings name none: the editor's layout with
// the default view fits it.
constexpr int EDITOR_DEFAULT_WIDTH = 1024, EDITOR_DEFAULT_HEIGHT = 768;
// The developer's start-up switch dev.test_asecut_ms: this file of the
// working folder is cut apart by sub-material into this folder, and the
// program ends (0 when the cut succeeded, else 1) instead of opening.
constexpr const char *EDITOR_ASECUT_TEST_FILE = "test_asecut_ms.ase";
constexpr const char *EDITOR_ASECUT_TEST_FOLDER = "test_asecut_ms";

struct EditorState {
  QInfo *settings = nullptr;             // pandel.ini, also the application's settings
  QRect viewRect{15, 32, 512, 512};      // the 3-D view's place in the window
  int outputWidth = 0, outputHeight = 0; // the application's output
  EditorView *view = nullptr;
  DCameraAnimated *camera = nullptr; // through which the engine renders
  DRail *rail = nullptr;
  DDirector *director = nullptr;
  RCar *defaultCar = nullptr;
  RTrackVRML *track = nullptr; // null while none exists
  bool trackReady = false;     // a track loaded without failure
  DFPS *fps = nullptr;
  QFont *hudFont = nullptr;
  QTitleBar *titleBar = nullptr;
  int mode = 0;
  bool snapToVertex = false;
  DVector3 pickStart, pickEnd; // the pick line
  int selectedSpline = -1;
  float rolloff = 0;      // audio.rolloff_factor of the engine's settings
  bool keyHeld[256] = {}; // by the low 8 bits of a key's code
  // Pressed since the view's last step: a tap between two frames still
  // counts as held for one step.
  bool keyPressed[256] = {};
  bool hudTextVisible = true;
  int hudX = 0, hudY = 0; // where the next HUD line goes
};
extern EditorState editor;

// The program: settings, application and window, then EditorRun. Returns
// only when the application can't be made.
int PandelMain(int argc, char **argv);
// pandel.ini opened as the editor's settings, and the window they ask for:
// at least the smallest that holds the layout.
QRect EditorReadSettings();
// EditorInit, then the main loop (or the developer's one-shot cut); never
// returns.
void EditorRun();
void EditorInit();

void idleFunc();
bool eventFunc(QEvent *e);
void exitFunc();

void PaintFrame();
void SwapShell();
void SetProjection(int width, int height, float fov);
