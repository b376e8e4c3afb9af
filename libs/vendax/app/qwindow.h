// The base of every element of the OpenGL-drawn toolkit. A window is either
// soft, drawn into the native window of its nearest ancestor that has one,
// or real, with a native window of its own. Windows form a tree through their
// parent, join a focus group (a dialog and what lies inside it), are known to
// the window manager while created and take events through the virtual
// handlers that Event picks by type.
//
// A soft window's canvas draws on an ancestor's surface at an offset; moving
// the window moves the offset, so compound widgets may re-place their parts
// after creation.
#pragma once

#include "vendax/core/qdrawable.h"
#include "vendax/image/qrect.h"

class DTexture;
class QEvent;
class QXWindow;

class QWindow : public QDrawable {
public:
  enum {
    HIDDEN = 0x001,
    DISABLED = 0x002,
    REAL_X = 0x004, // has its own native window
    CREATED = 0x008,
    MOTION_COALESCING = 0x010,
    FLAG_20 = 0x020,
    NO_BACKGROUND_PICTURE = 0x040,
    PREF_WM = 0x080,
    PREF_FULLSCREEN = 0x100,
    NO_BACKGROUND_CLEAR = 0x400,
    GROUP_ROOT = 0x800,
  };
  enum { INPUT_ALL_KEYS = 8 }; // input mask bit: offered every key press

  QWindow(QWindow *parent, int x, int y, int width, int height);
  ~QWindow() override;

  const char *ClassName() const override { return "QWindow"; }
  bool Create() override;
  void Destroy() override;
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  virtual void Hide();
  virtual void Show();
  virtual void Paint(QRect *area);
  virtual bool Event(QEvent *e);
  virtual bool ButtonPress(int button, int x, int y);
  virtual bool ButtonRelease(int button, int x, int y);
  virtual bool KeyPress(int key, int x, int y);
  virtual bool KeyRelease(int key, int x, int y);
  virtual bool Motion(int x, int y);
  virtual bool Expose(int x, int y, int width, int height);
  virtual bool Configure(int width, int height);
  virtual bool FocusIn();
  virtual bool FocusOut();
  virtual bool Enter();
  virtual bool Leave();

  // Before Create only; later calls warn and change nothing.
  void MakeRealX();
  void MakeSoftWindow();
  void PrefWM(bool on);
  void PrefFullScreen();
  void SetIcon(void *icon) { iconRef_ = icon; }
  void *GetIcon() const { return iconRef_; }

  // Geometry
  bool Move(int x, int y, bool repaint);
  void MoveBy(int dx, int dy, bool repaint);
  bool Reposition(bool repaint); // to the stored relative position; false without a parent
  bool Size(int width, int height);
  void GetRect(QRect *r) const;
  void GetRelativeRect(QRect *r) const;
  void GetScreenRect(QRect *r) const;
  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetRelativeX() const { return relX_; }
  int GetRelativeY() const { return relY_; }
  QXWindow *GetQXWindow() const; // own, or the nearest ancestor's
  QXWindow *GetOwnQXWindow() const { return xwindow_; }
  bool IsChildOf(const QWindow *w) const; // w is this window or an ancestor
  QWindow *GetParent() const { return parent_; }

  // State
  bool IsVisible() const { return !(flags_ & HIDDEN); }
  void Enable();
  void Disable();
  bool IsEnabled() const; // own flag, then the group root's
  void MakeGroupRoot();
  void SetGroup(QWindow *group) { group_ = group; }
  QWindow *GetGroup() const { return group_; }
  bool IsGroupRoot() const { return flags_ & GROUP_ROOT; }
  void SetOwner(QWindow *owner) { owner_ = owner; }
  QWindow *GetOwner() const { return owner_; }
  void SetInputMask(int mask) { inputMask_ = mask; }
  int GetInputMask() const { return inputMask_; }
  bool WantsInput(int mask) const;
  void SetMotionCoalescing() { flags_ |= MOTION_COALESCING; }
  void SetFlag20() { flags_ |= FLAG_20; }
  void SetBackgroundPicture(bool on);
  int GetFlags() const { return flags_; }
  void SetTabOrder(int n); // -2: one above the highest in the manager
  void NoTabOrder() { tabOrder_ = -1; }
  int GetTabOrder() const { return tabOrder_; }
  void SetFocus();
  bool HasFocus() const;
  void SetTag(int tag) { tag_ = tag; }
  int GetTag() const { return tag_; }
  void SetTextureGrid(DTexture *texture, const QRect *grid);
  DTexture *GetBackgroundTexture() const { return bgTexture_; }
  void SetTextureOffset(int x, int y) { texOffsetX_ = x, texOffsetY_ = y; }
  void SetTextureCell(int cell) { texCell_ = cell; }

  // The face colour, or the manager's background picture, over the window;
  // nothing for a window that keeps what lies under it.
  void PaintBackground();
  // A rectangle of a texture over the window (or over dst inside it), opaque.
  void PaintTexture(DTexture *t, const QRect *src, const QRect *dst);
  // The window's own background texture: cell texCell of a row of cells,
  // faded when the window is disabled.
  void PaintTextureGrid();
  // The window's pixels from the front buffer as a 32-bit TGA, alpha 255.
  bool SaveScreenshot(const char *path);

  // Events
  void Invalidate(const QRect *area);
  void PushEvent(QEvent *e);

protected:
  int x_ = 0, y_ = 0, width_ = 0, height_ = 0;
  int relX_ = 0, relY_ = 0;
  void *iconRef_ = nullptr;
  QXWindow *xwindow_ = nullptr;
  QWindow *parent_ = nullptr;
  QWindow *group_ = nullptr;
  QWindow *owner_ = nullptr;
  int flags_ = 0;
  int inputMask_ = 0;
  int tabOrder_ = -1;
  int tag_ = 0;
  DTexture *bgTexture_ = nullptr;
  QRect texGrid_;
  int texCell_ = 0;
  int texOffsetX_ = 0, texOffsetY_ = 0;

private:
  bool LateSetter(const char *name) const; // warns when already created
};

// The canvas a window draws with: a new one on its own native window's
// context, drawing into the back buffer; else a copy of its parent's at the
// window's position (a window without parent gets a new one on itself).
QCanvas *QWindowMakeCanvas(QWindow *w);
