#include "vendax/gl/qxwindow.h"

#include "platform/gl/pgl.h"
#include "platform/window/pdisplay.h"
#include "platform/window/psystem.h"
#include "platform/window/pwindow.h"
#include "vendax/core/log.h"
#include "vendax/gl/qdisplaymode.h"
#include "vendax/gl/qglcontext.h"


namespace {

QDisplayMode defaultMode;
QDisplayMode *displayMode = &defaultMode;
const char *(*titleFunc)() = nullptr;

} // namespace

void QXWindowSetDisplayMode(QDisplayMode *mode) { displayMode = mode ? mode : &defaultMode; }
QDisplayMode *QXWindowGetDisplayMode() { return displayMode; }
void QXWindowSetTitleFunc(const char *(*title)()) { titleFunc = title; }

QXWindow::QXWindow(QXWindow *parent, int x, int y, int width, int height)
    : parent(parent), x(x), y(y), width(width), height(height) {}

QXWindow::~QXWindow() {
  delete glContext;
  if (flags & PREF_FULLSCREEN) PDisplayRestoreMode();
  delete window;
}

void QXWindow::PrefWM(bool on) {
  if (on) flags |= PREF_WM;
  else flags &= ~PREF_WM;
}

void QXWindow::PrefFullScreen() { flags |= PREF_FULLSCREEN; }

bool QXWindow::Create() {
  const QDisplayMode &mode = *displayMode;
  bool fullScreen = flags & PREF_FULLSCREEN;
  int clientHeight = height;
  if (fullScreen && (mode.flags & QDisplayMode::FLAG_SHORT_FULLSCREEN)) clientHeight = height - 1;
  if (fullScreen) GoFullScreen();

  PWindowDesc desc;
  desc.x = x, desc.y = y, desc.width = width, desc.height = clientHeight;
  desc.title = titleFunc ? titleFunc() : "";
  desc.alphaBits = mode.alphaBits, desc.depthBits = mode.depthBits;
  desc.stencilBits = mode.stencilBits;
  if (parent) {
    desc.style = PWS_CHILD;
    desc.parent = parent->window;
  } else if (fullScreen) {
    while (PCursorShow(true) < 0) {
    }
    desc.style = PWS_POPUP;
    desc.fullScreen = true;
  } else if (mode.flags & QDisplayMode::FLAG_TOPMOST_POPUP) {
    desc.style = PWS_TOPMOST;
  } else {
    desc.style = PWS_CAPTION;
  }
  if (parent && !parent->window) {
    qerr("QXWindow:Create(); parent window not created");
    return false;
  }
  window = PWindow::Create(desc);
  if (!window) {
    qerr("QXWindow:Create(); can't create window (%s)", PWindowLastError());
    return false;
  }
  height = clientHeight;

  glContext = new QGLContext(this, contextFlags, parent ? parent->glContext : nullptr, 0);

  // A first 3-D view, then the 2-D pixel set-up with a cleared front buffer.
  glContext->Select();
  window->Show();
  window->Raise();
  glContext->Viewport(0, 0, width, height);
  glContext->MatrixMode(GL_PROJECTION);
  glContext->LoadIdentity();
  gluPerspective(45, double(width) / (height ? height : 1), 0.1, 100);
  glContext->MatrixMode(GL_MODELVIEW);
  glContext->LoadIdentity();

  glContext->Select(this);
  glContext->Setup2D();
  glContext->DrawBuffer(GL_FRONT);
  glContext->Clear(GL_COLOR_BUFFER_BIT);
  glContext->DrawBuffer(GL_BACK);
  return true;
}

void QXWindow::Destroy() { qerr("QXWindow:Destroy NYI"); }

void QXWindow::Swap() {
  if (glContext) glContext->Swap();
}

void QXWindow::Move(int nx, int ny) {
  x = nx, y = ny;
  if (!window) return;
  window->Move(nx, ny);
  if (glContext && QGLContext::GetCurrent() == glContext) glContext->ApplyRegion();
}

void QXWindow::Size(int w, int h) {
  width = w, height = h;
  if (!window) return;
  window->Size(w, h);
  if (glContext && QGLContext::GetCurrent() == glContext) glContext->ApplyRegion();
}

void QXWindow::Raise() {
  if (window) window->Raise();
}

void QXWindow::HideCursor() {
  while (PCursorShow(false) >= 0) {
  }
}

void QXWindow::ShowCursor() {
  while (PCursorShow(true) < 0) {
  }
}

void QXWindow::GoFullScreen() {
  const QDisplayMode &mode = *displayMode;
  if (!PDisplaySetMode(mode.width, mode.height, mode.bits)) {
    qwarn("QXWindow: Can't set fullscreen mode %dx%dx%d", mode.width, mode.height, mode.bits);
    return;
  }
  // Before Create the window is made full screen; a live one switches now,
  // and puts the desktop's mode back when it goes.
  if (!window || parent) return;
  if (!window->GoFullScreen()) {
    qwarn("QXWindow: Can't set fullscreen mode %dx%dx%d", mode.width, mode.height, mode.bits);
    return;
  }
  flags |= PREF_FULLSCREEN;
  width = window->GetWidth(), height = window->GetHeight();
  if (glContext && QGLContext::GetCurrent() == glContext) glContext->ApplyRegion();
}

void QXWindow::SetTitle(const char *) { qerr("QXWindow::SetTitle() nyi on Win32/Mac"); }
void QXWindow::SetIconName(const char *) { qerr("QXWindow::SetIconName() nyi/win32/Mac"); }
void QXWindow::Lower() { qerr("QXWindow::Lower() nyi/win32"); }
void QXWindow::FocusKeys() { qerr("QXWindow::FocusKeys() nyi/win32"); }
void QXWindow::Map() { qerr("QXWindow::Map() nyi/win32"); }
void QXWindow::Unmap() { qerr("QXWindow::Unmap() nyi/win32"); }
