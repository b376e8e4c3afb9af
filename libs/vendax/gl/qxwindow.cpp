/*
 * Opens a desktop or child window through the platform layer and pairs it with a GL context, using
 * a display mode and title callback shared by the windows of the process. The constructor only
 * records geometry; Create builds the native window, then the context, then leaves a 2-D view
 * ready for drawing to the back buffer. A parent must be created before its child, which needs the
 * parent's native window and context. Later moves and resizes update the recorded geometry even
 * when no native window exists yet.
 */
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

// Null brings back the built-in mode, so displayMode can be dereferenced without a check. The
// pointer is kept, not a copy, so a mode passed here must outlive its use by the windows.
void QXWindowSetDisplayMode(QDisplayMode *mode) { displayMode = mode ? mode : &defaultMode; }
QDisplayMode *QXWindowGetDisplayMode() { return displayMode; }
void QXWindowSetTitleFunc(const char *(*title)()) { titleFunc = title; }

QXWindow::QXWindow(QXWindow *parent, int x, int y, int width, int height)
    : parent_(parent), x_(x), y_(y), width_(width), height_(height) {}

QXWindow::~QXWindow() {
  // The context is deleted while the window it draws to still exists. Both pointers are null if
  // Create was not called, and deleting null does nothing.
  delete glContext_;
  if (flags_ & PREF_FULLSCREEN) PDisplayRestoreMode();
  delete window_;
}

void QXWindow::PrefWM(bool on) {
  if (on)
    flags_ |= PREF_WM;
  else
    flags_ &= ~PREF_WM;
}

void QXWindow::PrefFullScreen() { flags_ |= PREF_FULLSCREEN; }

bool QXWindow::Create() {
  const QDisplayMode &mode = *displayMode;
  bool fullScreen = flags_ & PREF_FULLSCREEN;
  int clientHeight = height_;
  // The short form gives up one row, so a height of 600 asks for 599. height_ itself changes only
  // after the window has been made.
  if (fullScreen && (mode.flags & QDisplayMode::FLAG_SHORT_FULLSCREEN)) clientHeight = height_ - 1;
  // window_ is still null here, so this call only switches the display mode. If that fails it
  // warns, and creation goes on in the mode that is already set.
  if (fullScreen) GoFullScreen();

  PWindowDesc desc;
  desc.x = x_, desc.y = y_, desc.width = width_, desc.height = clientHeight;
  desc.title = titleFunc ? titleFunc() : "";
  desc.alphaBits = mode.alphaBits, desc.depthBits = mode.depthBits;
  desc.stencilBits = mode.stencilBits;
  if (parent_) {
    desc.style = PWS_CHILD;
    desc.parent = parent_->window_;
  } else if (fullScreen) {
    while (PCursorShow(true) < 0) {}
    desc.style = PWS_POPUP;
    desc.fullScreen = true;
  } else if (mode.flags & QDisplayMode::FLAG_TOPMOST_POPUP) {
    desc.style = PWS_TOPMOST;
  } else {
    desc.style = PWS_CAPTION;
  }
  if (parent_ && !parent_->window_) {
    qerr("QXWindow:Create(); parent window not created");
    return false;
  }
  window_ = PWindow::Create(desc);
  if (!window_) {
    qerr("QXWindow:Create(); can't create window (%s)", PWindowLastError());
    return false;
  }
  height_ = clientHeight;
  // iconRef_ is the address of an icon pointer, so the icon is looked up now and not when SetIcon
  // was called. The word it points to may hold null.
  if (iconRef_ && !parent_) {
    if (const PIcon *icon = *static_cast<const PIcon *const *>(iconRef_)) window_->SetIcon(*icon);
  }

  glContext_ = new QGLContext(this, contextFlags_, parent_ ? parent_->glContext_ : nullptr, 0);

  // A first 3-D view, then the 2-D pixel set-up with a cleared front buffer.
  glContext_->Select();
  window_->Show();
  window_->Raise();
  glContext_->Viewport(0, 0, width_, height_);
  glContext_->MatrixMode(GL_PROJECTION);
  glContext_->LoadIdentity();
  // A height of 0 counts as 1 to avoid dividing by zero; 640 x 480 gives an aspect of about 1.33.
  gluPerspective(45, double(width_) / (height_ ? height_ : 1), 0.1, 100);
  glContext_->MatrixMode(GL_MODELVIEW);
  glContext_->LoadIdentity();

  glContext_->Select(this);
  glContext_->Setup2D();
  // Clearing the front buffer blanks the visible window without a swap. Drawing then returns to
  // the back buffer, which Swap presents.
  glContext_->DrawBuffer(GL_FRONT);
  glContext_->Clear(GL_COLOR_BUFFER_BIT);
  glContext_->DrawBuffer(GL_BACK);
  return true;
}

void QXWindow::Destroy() { qerr("QXWindow:Destroy NYI"); }

void QXWindow::Swap() {
  if (glContext_) glContext_->Swap();
}

void QXWindow::Move(int nx, int ny) {
  x_ = nx, y_ = ny;
  if (!window_) return;
  window_->Move(nx, ny);
  // The region is reapplied only for the current context, so moving a window does not switch
  // contexts.
  if (glContext_ && QGLContext::GetCurrent() == glContext_) glContext_->ApplyRegion();
}

void QXWindow::Size(int w, int h) {
  width_ = w, height_ = h;
  if (!window_) return;
  window_->Size(w, h);
  if (glContext_ && QGLContext::GetCurrent() == glContext_) glContext_->ApplyRegion();
}

void QXWindow::Raise() {
  if (window_) window_->Raise();
}

void QXWindow::HideCursor() {
  while (PCursorShow(false) >= 0) {}
}

void QXWindow::ShowCursor() {
  while (PCursorShow(true) < 0) {}
}

void QXWindow::GoFullScreen() {
  const QDisplayMode &mode = *displayMode;
  if (!PDisplaySetMode(mode.width, mode.height, mode.bits)) {
    qwarn("QXWindow: Can't set fullscreen mode %dx%dx%d", mode.width, mode.height, mode.bits);
    return;
  }
  // Before Create the window is made full screen; a live one switches now,
  // and puts the desktop's mode back when it goes.
  if (!window_ || parent_) return;
  if (!window_->GoFullScreen()) {
    qwarn("QXWindow: Can't set fullscreen mode %dx%dx%d", mode.width, mode.height, mode.bits);
    return;
  }
  // Setting the flag makes the destructor restore the desktop's mode. The size is then read back
  // from the window, as it may differ from the one recorded before.
  flags_ |= PREF_FULLSCREEN;
  width_ = window_->GetWidth(), height_ = window_->GetHeight();
  if (glContext_ && QGLContext::GetCurrent() == glContext_) glContext_->ApplyRegion();
}

void QXWindow::SetTitle(const char *) { qerr("QXWindow::SetTitle() nyi on Win32/Mac"); }
void QXWindow::SetIconName(const char *) { qerr("QXWindow::SetIconName() nyi/win32/Mac"); }
void QXWindow::Lower() { qerr("QXWindow::Lower() nyi/win32"); }
void QXWindow::FocusKeys() { qerr("QXWindow::FocusKeys() nyi/win32"); }
void QXWindow::Map() { qerr("QXWindow::Map() nyi/win32"); }
void QXWindow::Unmap() { qerr("QXWindow::Unmap() nyi/win32"); }
