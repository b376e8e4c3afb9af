/*
 * Draws a push button and a text or picture label, and turns mouse and shortcut-key input into
 * queued events. A button press takes the focus and the mouse capture, motion switches state_
 * between inside and outside, and the release goes back to UP and queues an event only if it falls
 * inside. Paint chooses the look from state_ and the style bits, so the handlers repaint at once
 * after changing state_. The label keeps no press state and queues its click on the press itself.
 */
#include "vendax/app/qbutton.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/memory.h"
#include "vendax/core/qsleep.h"
#include "vendax/image/qimage.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// Null before the application object exists; a button made then has no font, and PaintCaption can
// draw only its glyphs.
QFont *SystemFont() { return app ? app->GetSystemFont() : nullptr; }

} // namespace

QButton::QButton(QWindow *parent, const QRect *r, const char *caption)
    : QWindow(parent, r->x, r->y, r->width, r->height), caption_(caption ? caption : "") {
  Init();
}

QButton::QButton(QWindow *parent, const QRect *r, const qstring &caption)
    : QWindow(parent, r->x, r->y, r->width, r->height), caption_(caption.GetCString()) {
  Init();
}

void QButton::Init() {
  font_ = SystemFont();
  SetTabOrder(-2);
  SetInputMask(11);
  SetFlag20();
  Create();
}

// The window manager must let go of the focus and capture here, or it would keep pointers to a
// deleted button. The source rectangles are the button's own copies; the textures are not deleted.
QButton::~QButton() {
  delete upSrc_;
  delete downSrc_;
  if (QWindowManager *wm = QAppGetWindowManager()) {
    if (wm->GetFocus() == this) wm->SetFocus(nullptr);
    if (wm->GetMouseCapture() == this) wm->ReleaseMouseCapture();
  }
}

void QButton::SetText(const char *text) {
  caption_ = text;
  Invalidate(nullptr);
}

void QButton::SetText(const qstring &text) { SetText(text.GetCString()); }

void QButton::SetText(const char16_t *text) { caption_ = text; }

void QButton::SetTextures(DTexture *up, const QRect *upSrc, DTexture *down, const QRect *downSrc) {
  upTexture_ = up;
  downTexture_ = down;
  delete upSrc_;
  delete downSrc_;
  // The rectangle is copied, so the caller's may go out of scope. Without a texture it is dropped.
  upSrc_ = up && upSrc ? new QRect(*upSrc) : nullptr;
  downSrc_ = down && downSrc ? new QRect(*downSrc) : nullptr;
}

// Splits the caption at newlines, keeps the first five lines and shortens each to fit. At width
// 100 a line may measure up to 95; a longer one loses characters from its end until it fits, then
// its last three become dots, so a remainder of "abcdef" turns into "abc...". A remainder of three
// characters or fewer gets no dots.
qstring QButton::FitCaption(const char *caption, QFont *font, int width) {
  std::vector<std::string> lines;
  std::string all = caption ? caption : "";
  size_t start = 0;
  while (lines.size() < 5) {
    size_t nl = all.find('\n', start);
    lines.push_back(all.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); i++) {
    std::string &l = lines[i];
    if (font && font->GetWidth(l.c_str()) > width - 5) {
      while (!l.empty() && font->GetWidth(l.c_str()) > width - 5) l.pop_back();
      if (l.size() > 3) l.replace(l.size() - 3, 3, "...");
    }
    if (i) out += '\n';
    out += l;
  }
  return qstring(out.c_str());
}

// Draws captions such as "$PLAY" as triangles. False means nothing was drawn, so an unknown name
// after the dollar sign is shown as ordinary text.
bool QButton::PaintGlyph(const QRect &r, int a) {
  const char *c = caption_.GetCString();
  if (c[0] != '$') return false;
  QCanvas *cv = GetCanvas();
  const QColor *tc = &textColor_;
  auto tri = [&](int x1, int y1, int x2, int y2, int x3, int y3) {
    cv->Triangle(x1, y1, x2, y2, x3, y3, tc, tc, tc);
  };
  int X = r.x, Y = r.y, W = r.width, H = r.height;
  // The glyph takes half of each side and is centred on the face without the shadow: W = 40 and a
  // = 4 give gw = 20 and x0 = X + 8.
  int gw = 2 * W / 4, gh = 2 * H / 4;
  int x0 = X + (W - gw - a) / 2, y0 = Y + (H - gh - a) / 2;
  if (!strcmp(c, "$PLAY"))
    tri(x0, y0, x0 + gw, y0 + gh / 2, x0, y0 + gh);
  else if (!strcmp(c, "$LEFT") || !strcmp(c, "$REVERSE"))
    tri(x0 + gw, y0, x0, y0 + gh / 2, x0 + gw, y0 + gh);
  else if (!strcmp(c, "$RIGHT"))
    tri(x0, y0, x0 + gw - 1, y0 + gh / 2, x0, y0 + gh - 1);
  else if (!strcmp(c, "$REWIND")) {
    tri(x0 + gw / 2, y0, x0 + gw / 2, y0 + gh, x0, y0 + gh / 2);
    tri(x0 + gw, y0, x0 + gw, y0 + gh, x0 + gw / 2, y0 + gh / 2);
  } else if (!strcmp(c, "$FORWARD")) {
    tri(x0, y0, x0 + gw / 2, y0 + gh / 2, x0, y0 + gh);
    tri(x0 + gw / 2, y0, x0 + gw, y0 + gh / 2, x0 + gw / 2, y0 + gh);
  } else if (!strcmp(c, "$UP") || !strcmp(c, "$DOWN")) {
    // These two arrows are flatter, a quarter of the height, so the origin has to be worked out
    // again from the new size.
    gw = (2 * W + 2) / 4, gh = H / 4;
    y0 = Y + (H - gh - a) / 2;
    x0 = X + (W - gw - a) / 2;
    if (c[1] == 'U') {
      x0 += 1;
      tri(x0, y0 + gh, x0 + gw - 1, y0 + gh, x0 + gw / 2 - 1, y0);
    } else {
      tri(x0, y0, x0 + gw, y0, x0 + gw / 2, y0 + gh);
    }
  } else {
    return false;
  }
  return true;
}

void QButton::PaintCaption(const QRect &r, int a) {
  if (caption_.IsEmpty()) return;
  QCanvas *cv = GetCanvas();
  QColor color;
  // A disabled or non-clickable button gets its text colour with bits flipped and the lowest byte
  // forced to 0xFF: 0x000000FF becomes 0x7D7D7DFF and 0xFFFFFFFF becomes 0x828282FF, both mid
  // grey.
  if ((style_ & CLICKABLE) && IsEnabled())
    color.Set(state_ == PRESSED_INSIDE ? pressedTextColor_ : textColor_);
  else
    color = QColor((textColor_.GetRGBA() ^ 0x7D7D7D00u) | 0xFFu);
  cv->SetColor(&color);
  if (PaintGlyph(r, a) || !font_) return;
  cv->SetFont(font_);
  qstring text =
      (style_ & FIT_CAPTION) ? FitCaption(caption_.GetCString(), font_, width_) : caption_;
  QRect t{alignment_ == 1 ? r.x + 4 : r.x, r.y, r.width - a, r.height - a};
  // With a shadow the face has already moved by one pixel, so the pressed text moves two in all.
  if (state_ == PRESSED_INSIDE) t.x++, t.y++;
  cv->TextML(text.GetCString(), &t, alignment_ == 0 ? 3 : 2);
}

// The first look that applies wins: tiled background, up texture, down texture, flat, then the
// drawn frame. FILLED selects the down texture even while the button is up.
void QButton::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  if (bgTexture_) {
    if (state_ == PRESSED_INSIDE) SetTextureOffset(1, 1);
    PaintTextureGrid();
    SetTextureOffset(0, 0);
    return;
  }
  QRect whole{0, 0, width_, height_};
  if (upTexture_ && state_ == UP && !(style_ & FILLED)) {
    PaintTexture(upTexture_, upSrc_, nullptr);
    PaintCaption(whole, 0);
    return;
  }
  // This relies on both pressed states being greater than UP. The down texture therefore stays
  // while the pointer is dragged outside, whereas the drawn frame springs back.
  if (downTexture_ && (state_ > UP || (style_ & FILLED))) {
    PaintTexture(downTexture_, downSrc_, nullptr);
    PaintCaption(whole, 0);
    return;
  }
  if (style_ & FILLED) {
    PaintBackground();
    cv->SetColor(0, 0, 0);
    cv->Rectfill(whole);
  }
  // The width of the shadow strip at the right and bottom; the face is w - a by h - a.
  int a = 0;
  if (!(style_ & NO_SHADOW)) {
    a = 4;
    PaintBackground();
  }
  if (style_ & FLAT) {
    if (style_ & FILLED) {
      cv->SetColor(PX_FACE);
      cv->Rectfill(whole);
    }
    PaintCaption(whole, 0);
    return;
  }
  bool pressed = state_ == PRESSED_INSIDE;
  QRect r = whole;
  if (pressed && !(style_ & NO_SHADOW)) r.x++, r.y++;
  int w = r.width, h = r.height;
  cv->FillBackground(r.x + 2, r.y + 4, w - a - 4, h - a - 6, true);
  if (pressed)
    cv->OutlinePressed(r.x, r.y, w - a, h - a);
  else
    cv->Outline(r.x, r.y, w - a, h - a);
  if (style_ & TAB_LOOK) {
    cv->SetColor(PX_FACE);
    cv->Rectfill(r.x + 2, r.y + 4, w - 4, h);
  }
  if (HasFocus()) cv->FocusRect(r.x + 4, r.y + 4, w - a - 8, h - a - 8);
  if (style_ & FILLED) {
    cv->SetColor(&fillColor_);
    cv->Rectfill(r.x + 4, r.y + 4, w - a - 8, h - a - 8);
  }
  if (!(style_ & NO_SHADOW)) {
    // The pressed face sits one pixel lower and further right, so the strips must shrink to stay
    // in the window: at height 30 the right one starts at 5 and ends at 29 instead of 31.
    int shorter = pressed ? 2 : 0;
    cv->SetColor(pressed ? &shadow2_ : &shadow_);
    cv->Rectfill(r.x + w - a, r.y + a, 2, h - a - shorter);
    cv->Rectfill(r.x + a, r.y + h - a, w - a - shorter, 2);
    if (!pressed) {
      cv->SetColor(&shadow2_);
      cv->Rectfill(r.x + w - 2, r.y + a, 2, h - a);
      cv->Rectfill(r.x + a, r.y + h - 2, w - a, 2);
    }
  }
  PaintCaption(QRect{r.x, r.y, w, h}, a);
}

bool QButton::ButtonPress(int button, int, int) {
  if (button != 1 || !(style_ & CLICKABLE)) return false;
  QWindowManager *wm = QAppGetWindowManager();
  if (wm) wm->SetFocus(this);
  state_ = PRESSED_INSIDE;
  Paint(nullptr);
  // The capture keeps motion and the release coming to this button when the pointer leaves it.
  if (wm) wm->SetMouseCapture(this);
  return true;
}

bool QButton::Motion(int x, int y) {
  if (state_ == UP) return false;
  int now = Inside(x, y) ? PRESSED_INSIDE : PRESSED_OUTSIDE;
  if (now != state_) {
    state_ = now;
    Paint(nullptr);
  }
  return false;
}

bool QButton::ButtonRelease(int button, int x, int y) {
  if (button != 1 || state_ == UP) return false;
  state_ = UP;
  Paint(nullptr);
  if (QWindowManager *wm = QAppGetWindowManager()) wm->ReleaseMouseCapture();
  if (Inside(x, y)) {
    QEvent e;
    e.target = this;
    e.type = eventType_;
    // A button set to send key presses sends its shortcut, marked synthetic so that KeyPress
    // ignores it; with no shortcut to send it falls back to a click.
    if (eventType_ == QEVENT_KEY_PRESS) {
      if (shortcut_) {
        e.key = shortcut_;
        e.spare = QEVENT_SPARE_SYNTHETIC;
      } else {
        e.type = QEVENT_CLICK;
      }
    }
    PushEvent(&e);
  }
  return true;
}

bool QButton::KeyPress(int key, int x, int y) {
  // A button never clicks itself again from the key it queued.
  if (app && app->GetCurrentEvent()->spare == QEVENT_SPARE_SYNTHETIC) return false;
  if (shortcut_ && key == shortcut_) {
    ButtonPress(1, x, y);
    QUSleep(1);
    // The release gets 0, 0 instead of the pointer position, so queuing the event does not depend
    // on where the pointer is.
    ButtonRelease(1, 0, 0);
    return !(style_ & KEY_PASS_THROUGH);
  }
  return QWindow::KeyPress(key, x, y);
}

bool QButton::Enter() {
  style_ |= POINTER_INSIDE;
  return QWindow::Enter();
}

bool QButton::Leave() {
  style_ &= ~POINTER_INSIDE;
  return QWindow::Leave();
}

QLabel::QLabel(QWindow *parent, const QRect *r, const char *text, int flags)
    : QWindow(parent, r->x, r->y, r->width, r->height), text_(text ? qstrdup(text) : nullptr) {
  font_ = SystemFont();
  if (flags & PICTURE) {
    // With PICTURE the text is the image's name. If loading fails a small blank bitmap takes its
    // place, so picture_ is never null when Size reads it. picture_ only borrows; image_ and
    // blank_ are what the destructor deletes.
    image_ = new QImage(text ? text : "");
    if (image_->IsOK())
      picture_ = image_;
    else
      picture_ = blank_ = new QBitMap(32, 10, 10);
    Size(picture_->GetWidth(), picture_->GetHeight());
  } else if (text_) {
    FitToText(true);
  }
  Create();
  SetInputMask(1);
}

QLabel::~QLabel() {
  qfree(text_);
  delete image_;
  delete blank_;
}

// Without text or font the size stays as it is. With allLines each newline adds one font height:
// "a\nb" in a font 12 high gives 24.
void QLabel::FitToText(bool allLines) {
  if (!text_ || !font_) return;
  int lines = 1;
  if (allLines)
    for (const char *p = text_; *p; p++) lines += *p == '\n';
  Size(int(font_->GetWidth(text_)), int(font_->GetHeight()) * lines);
}

void QLabel::SetText(const char *text) {
  qfree(text_);
  text_ = text ? qstrdup(text) : nullptr;
  FitToText(false);
}

void QLabel::SetFont(QFont *font) {
  font_ = font;
  FitToText(false);
}

void QLabel::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  if (bgTexture_) {
    PaintTextureGrid();
    return;
  }
  if (picture_) {
    cv->Blend(true);
    cv->Blit(picture_, 0, 0, -1, -1);
    return;
  }
  if (!text_ || !font_) return;
  cv->SetColor(&textColor_);
  cv->SetFont(font_);
  QRect r{0, 0, width_, height_};
  cv->TextML(text_, &r, 0);
  // Bold is made by drawing the text a second time one pixel to the left, which thickens the
  // strokes.
  if (style & STYLE_BOLD) {
    r.x = -1;
    cv->TextML(text_, &r, 0);
  }
}

// Any mouse button counts as a click, and no release is awaited. Without a window manager the
// event is not sent, but the press is still claimed.
bool QLabel::ButtonPress(int, int, int) {
  QEvent e;
  e.type = QEVENT_CLICK;
  e.target = this;
  if (QWindowManager *wm = QAppGetWindowManager()) wm->PushEvent(&e);
  return true;
}
