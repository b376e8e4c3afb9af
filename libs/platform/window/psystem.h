// Desktop services beside the windows: the counted mouse cursor, the
// program's own path and message boxes.
#pragma once

#include <string>

// The cursor shows while the display count is 0 or above. Each call moves the
// count by one and returns the new count.
int PCursorShow(bool show);
int PCursorGetCount();

// Keeps the screen saver and display power saving off while the program
// runs. False without a display.
bool PKeepDisplayAwake();
bool PDisplayKeptAwake();

// The running program's file, "" when it can't be found.
std::string PExecutablePath();

enum PMessageBoxType { PMB_OK, PMB_OKCANCEL, PMB_YESNO, PMB_YESNOCANCEL };
enum PMessageBoxAnswer { PMB_IDOK = 1, PMB_IDCANCEL = 2, PMB_IDYES = 6, PMB_IDNO = 7 };
// Asks the person at the display. When nobody may be asked (PIsHeadless) the
// text goes to standard error and the preset answer comes back at once.
// Otherwise the asker of the layer above shows it in the program's window;
// without one, or when it can't, the desktop's own box does, and where even
// that can't show (no dialog program, no core fonts) the text goes to
// standard error and the box's default answer comes back.
int PMessageBox(const char *text, const char *caption, int type);
// Asks in the program's own window: the answer, or 0 when it can't ask
// there now (no window yet, another thread, a box already open).
typedef int (*PMessageBoxAsker)(const char *text, const char *caption, int type);
// Returns the one it replaces; null removes it.
PMessageBoxAsker PMessageBoxSetAsker(PMessageBoxAsker asker);
// The answer given without asking (PMB_IDOK at start); returns the old one.
int PMessageBoxSetHeadlessAnswer(int answer);
int PMessageBoxGetHeadlessAnswer();
