// The toolkit's native window: one per window that asks for its own. A
// top-level window is a desktop window; a window with a parent is a region
// of its top-level window (see platform/window). Each owns its GL context,
// sharing textures with its parent's.
#pragma once

#include "vendax/core/qdrawable.h"

class PWindow;
class QGLContext;
class QDisplayMode;

class QXWindow : public QDrawable {
public:
  enum {
    PREF_WM = 0x1,         // decorations wanted (bit 0)
    PREF_FULLSCREEN = 0x8, // full screen in the application's display mode (bit 3)
  };

  QXWindow(QXWindow *parent, int x, int y, int width, int height);
  ~QXWindow() override; // context, full-screen mode, window

  const char *ClassName() const override { return "QXWindow"; }
  bool Create() override;  // false only when no window could be made
  void Destroy() override; // "QXWindow:Destroy NYI"
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  void Swap();

  void PrefWM(bool on);
  void PrefFullScreen();
  bool IsFullScreen() const { return flags_ & PREF_FULLSCREEN; }
  bool IsCreated() const { return window_ != nullptr; }

  void Move(int x, int y);
  void Size(int width, int height);
  // The desktop decides which boxes a window shows; these keep the wish only.
  void AddMinimizeBox() { style_ |= STYLE_MINIMIZE_BOX; }
  void RemoveMinimizeBox() { style_ &= ~STYLE_MINIMIZE_BOX; }
  void AddMaximizeBox() { style_ |= STYLE_MAXIMIZE_BOX; }
  void RemoveMaximizeBox() { style_ &= ~STYLE_MAXIMIZE_BOX; }
  bool HasMaximizeBox() const { return style_ & STYLE_MAXIMIZE_BOX; }
  void Raise();
  void HideCursor(); // until the display count is below 0
  void ShowCursor(); // until it is 0 or above
  void SetCursor(class QCursor *cursor) { (void)cursor; }
  void GoFullScreen(); // the display mode's size and depth, else a warning

  // Kept for other desktops; each reports itself and does nothing.
  void SetTitle(const char *title);
  void SetIconName(const char *name);
  void Lower();
  void FocusKeys();
  void Map();
  void Unmap();

  QXWindow *GetParent() const { return parent_; }
  QGLContext *GetGLContext() const { return glContext_; }
  PWindow *GetPWindow() const { return window_; }
  // The icon reference points to a word holding the window's icon, a
  // `PIcon *` here; a top-level window shows it from its creation on.
  void SetIcon(void *icon) { iconRef_ = icon; }

private:
  enum { STYLE_MINIMIZE_BOX = 0x1, STYLE_MAXIMIZE_BOX = 0x2 };

  int contextFlags_ = 0;
  PWindow *window_ = nullptr;
  QXWindow *parent_;
  QGLContext *glContext_ = nullptr;
  int flags_ = 4;
  int style_ = STYLE_MINIMIZE_BOX | STYLE_MAXIMIZE_BOX;
  void *iconRef_ = nullptr;
  int x_, y_, width_, height_;
};

// The application object hands down its display mode and its title when it
// starts; until then windows use a mode of defaults and an empty caption.
void QXWindowSetDisplayMode(QDisplayMode *mode);
QDisplayMode *QXWindowGetDisplayMode();
void QXWindowSetTitleFunc(const char *(*title)());
