/*
 * Edits and draws one line of text held in a zero-terminated buffer whose size is fixed at
 * construction. SetText and KeyPress change the buffer and invalidate the window; Paint draws what
 * it then holds. ButtonPress takes the focus that key input depends on.
 */
#include "vendax/app/qlinefield.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qkeys.h"

#include <algorithm>
#include <cstring>

QLineField::QLineField(QWindow *parent, const QRect *r, int size, const char *text, int flags)
    : QWindow(parent, r->x, r->y, r->width, r->height), text_(size_t(std::max(0, size)) + 1, 0),
      editFlags_(flags) {
  font_ = app ? app->GetSystemFont() : nullptr;
  SetTabOrder(-2);
  SetInputMask(3); // keys only while it has the focus
  Create();
  SetText(text);
  if (font_) Size(r->width, int(font_->GetHeight()) + 8);
}

QLineField::~QLineField() = default;

void QLineField::SetText(const char *text) {
  size_t n = text ? std::min(strlen(text), text_.size() - 1) : 0;
  // Zeroing the whole buffer keeps any shorter text terminated, which KeyPress relies on when it
  // appends.
  std::fill(text_.begin(), text_.end(), 0);
  if (n) memcpy(text_.data(), text, n);
  Invalidate(nullptr);
}

void QLineField::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  cv->SetColor(PX_WHITE);
  cv->Rectfill(0, 0, width_, height_);
  cv->OutlinePressed(0, 0, width_, height_);
  if (!font_) return;
  cv->SetFont(font_);
  cv->SetColor(IsEnabled() ? PX_BLACK : PX_GRAY);
  cv->Text(text_.data(), 4, 4);
}

bool QLineField::ButtonPress(int, int, int) {
  SetFocus();
  return true;
}

bool QLineField::KeyPress(int key, int, int) {
  // Shift is ignored for Enter and Backspace, while Ctrl or Alt still make them different keys.
  int plain = key & ~QKEY_SHIFT;
  if (plain == QK_ENTER) {
    QEvent e;
    e.type = QEVENT_CLICK;
    e.target = this;
    PushEvent(&e);
    return editFlags_ & ENTER_CONSUMED;
  }
  // Tested after Enter, so a read-only field still sends its click.
  if (IsReadOnly()) return false;
  size_t len = strlen(text_.data());
  if (plain == QK_BACKSPACE) {
    if (len) text_[len - 1] = 0;
    Invalidate(nullptr);
    return true;
  }
  if (key & (QKEY_CTRL | QKEY_ALT)) return false;
  char c = QKeyToASCII(key);
  // Latin-1 codes from 0x80 up are negative where char is signed, so only 0..31 are refused.
  if (c < ' ' && c >= 0) return false;
  // In a full field the character is dropped, yet the key counts as handled.
  if (len + 1 < text_.size()) text_[len] = c;
  Invalidate(nullptr);
  return true;
}
