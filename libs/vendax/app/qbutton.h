// The two simplest widgets: a push button (text caption, a built-in picture
// for "$" captions, textures, shortcut key, a configurable click event) and a
// label (static text or a picture from an image file, click event on press).
#pragma once

#include "vendax/app/qevent.h"
#include "vendax/app/qwindow.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

class DTexture;
class QBitMap;
class QFont;
class QImage;

class QButton : public QWindow {
public:
  enum {
    FLAT = 0x02,
    KEY_PASS_THROUGH = 0x04,
    NO_SHADOW = 0x08,
    CLICKABLE = 0x10,
    TAB_LOOK = 0x20,
    FIT_CAPTION = 0x40,
    FILLED = 0x80,
    POINTER_INSIDE = 0x200,
  };
  enum { UP = 0, PRESSED_INSIDE = 1, PRESSED_OUTSIDE = 2 }; // press states

  QButton(QWindow *parent, const QRect *r, const char *caption);
  QButton(QWindow *parent, const QRect *r, const qstring &caption);
  ~QButton() override;
  const char *ClassName() const override { return "QButton"; }

  void SetText(const char *text);
  void SetText(const qstring &text);
  void SetText(const char16_t *text); // no repaint
  const qstring &GetText() const { return caption_; }
  void SetTextColor(const QColor &c) { textColor_.Set(c); }
  void SetPressedTextColor(const QColor &c) { pressedTextColor_.Set(c); }
  void SetFillColor(const QColor &c) { fillColor_.Set(c); } // the filled style's
  void SetFont(QFont *font) { font_ = font; }
  void SetAlignment(int a) { alignment_ = a; }
  void SetFlat() { style_ |= FLAT; }
  void SetShadow() { style_ &= ~NO_SHADOW; }
  void SetNoShadow() { style_ |= NO_SHADOW; }
  void EnableClicks() { style_ |= CLICKABLE; }
  void DisableClicks() { style_ &= ~CLICKABLE; }
  void SetTabLook() { style_ |= TAB_LOOK; }
  void ClearTabLook() { style_ &= ~TAB_LOOK; }
  void SetFitCaption() { style_ |= FIT_CAPTION; }
  void ClearFitCaption() { style_ &= ~FIT_CAPTION; }
  void SetFilled() { style_ |= FILLED; }
  void ClearFilled() { style_ &= ~FILLED; }
  void SetKeyPassThrough(bool on) { on ? style_ |= KEY_PASS_THROUGH : style_ &= ~KEY_PASS_THROUGH; }
  int GetStyle() const { return style_; }
  void SetShortcut(int key, int extra) { shortcut_ = key, shortcutExtra_ = extra; }
  int GetShortcut(int *extra = nullptr) const {
    if (extra) *extra = shortcutExtra_;
    return shortcut_;
  }
  void SetEventType(int type) { eventType_ = type ? type : QEVENT_CLICK; }
  int GetEventType() const { return eventType_; }
  void SetTextures(DTexture *up, const QRect *upSrc, DTexture *down, const QRect *downSrc);
  int GetPressState() const { return state_; }

  // The caption as drawn with the fit style: at most five lines, each cut
  // to width - 5 and ended with "..." when it was too wide.
  static qstring FitCaption(const char *caption, QFont *font, int width);

  void Paint(QRect *area) override;
  bool ButtonPress(int button, int x, int y) override;
  bool ButtonRelease(int button, int x, int y) override;
  bool KeyPress(int key, int x, int y) override;
  bool Motion(int x, int y) override;
  bool Enter() override;
  bool Leave() override;

private:
  void Init();
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  bool PaintGlyph(const QRect &r, int a);
  void PaintCaption(const QRect &r, int a);

  QColor shadow_{40, 40, 40, 255};
  QColor shadow2_{70, 70, 70, 255};
  QColor textColor_{0, 0, 0, 255};
  QColor pressedTextColor_{0, 0, 0, 255};
  QColor fillColor_{0, 0, 0, 255};
  int state_ = UP;
  int alignment_ = 0;
  int style_ = NO_SHADOW | CLICKABLE;
  qstring caption_;
  QFont *font_ = nullptr;
  int shortcut_ = 0;
  int shortcutExtra_ = 0;
  int eventType_ = QEVENT_CLICK;
  DTexture *upTexture_ = nullptr, *downTexture_ = nullptr;
  QRect *upSrc_ = nullptr, *downSrc_ = nullptr;
};

class QLabel : public QWindow {
public:
  enum { PICTURE = 1 };      // constructor flag: the text names an image file
  enum { STYLE_BOLD = 0x1 }; // the text drawn a second time one pixel left

  QLabel(QWindow *parent, const QRect *r, const char *text, int flags = 0);
  ~QLabel() override;
  const char *ClassName() const override { return "QLabel"; }
  void SetText(const char *text);
  const char *GetText() const { return text_; }
  void SetFont(QFont *font);
  void SetTextColor(const QColor &c) { textColor_.Set(c); }
  QBitMap *GetPicture() const { return picture_; }
  int style = 0;

  void Paint(QRect *area) override;
  bool ButtonPress(int button, int x, int y) override;

private:
  void FitToText(bool allLines);

  QColor textColor_{0, 0, 0, 255};
  char *text_ = nullptr;
  QBitMap *picture_ = nullptr;
  QImage *image_ = nullptr;
  QBitMap *blank_ = nullptr;
  QFont *font_ = nullptr;
};
