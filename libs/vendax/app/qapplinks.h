// What the events, windows and dialogs take from the application object: its
// window manager, its shell window, the modifier word and the pointer's
// screen position. The application object sets them when it starts; tests
// set them directly.
#pragma once

class QWindow;
class QWindowManager;

void QAppSetWindowManager(QWindowManager *wm);
QWindowManager *QAppGetWindowManager();
void QAppSetShell(QWindow *shell);
QWindow *QAppGetShell();

// Shift 0x10000, Ctrl 0x40000, Alt 0x80000 as the key events left them.
int QAppGetModifiers();
void QAppSetModifiers(int modifiers);

// The pointer in screen coordinates; the desktop's unless a source is set.
typedef void (*QCursorPosFunc)(int *x, int *y);
QCursorPosFunc QAppSetCursorPosSource(QCursorPosFunc f); // returns the previous one
void QAppGetCursorPos(int *x, int *y);
