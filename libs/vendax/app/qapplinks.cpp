/*
 * Holds file-level pointers and the modifier word behind get and set functions, so code using them
 * needs no application class; nothing here owns or frees what they point to, and the setters
 * simply replace the previous value.
 */
#include "vendax/app/qapplinks.h"

#include "platform/window/pmessage.h"

namespace {
QWindowManager *windowManager = nullptr;
QWindow *shell = nullptr;
int modifiers = 0;
QCursorPosFunc cursorSource = nullptr;
} // namespace

void QAppSetWindowManager(QWindowManager *wm) { windowManager = wm; }
QWindowManager *QAppGetWindowManager() { return windowManager; }
void QAppSetShell(QWindow *w) { shell = w; }
QWindow *QAppGetShell() { return shell; }
int QAppGetModifiers() { return modifiers; }
void QAppSetModifiers(int m) { modifiers = m; }

QCursorPosFunc QAppSetCursorPosSource(QCursorPosFunc f) {
  QCursorPosFunc old = cursorSource;
  cursorSource = f;
  return old;
}

void QAppGetCursorPos(int *x, int *y) {
  if (cursorSource) {
    cursorSource(x, y);
    return;
  }
  PGetCursorPos(x, y);
}
