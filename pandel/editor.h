// The track editor's skeleton: the start-up that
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

#include "editorstate.h"

class QEvent;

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
