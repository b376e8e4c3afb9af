/*
 * Draws a grey double frame with a caption across its top edge. Both constructors end in Init,
 * which picks up the system font and creates the window. Paint works from the back forward:
 * texture, frame, a band that covers the frame behind the caption, then the text.
 */
#include "vendax/app/qgroup.h"

#include "kzm/gl/dtexture.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"

QGroup::QGroup(QWindow *parent, const QRect *rect, const char *caption)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height),
      captionColor_(new QColor(0, 0, 0, 255)), caption_(caption ? caption : "") {
  Init();
}

QGroup::QGroup(QWindow *parent, const QRect *rect, const qstring &caption)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height),
      captionColor_(new QColor(0, 0, 0, 255)), caption_(caption.GetCString()) {
  Init();
}

void QGroup::Init() {
  font_ = app ? app->GetSystemFont() : nullptr;
  Create();
}

// The group owns its two colours but not the font or the texture.
QGroup::~QGroup() {
  delete captionColor_;
  delete captionBackground_;
}

void QGroup::SetText(const char *caption) {
  caption_ = caption ? caption : "";
  Invalidate(nullptr);
}

void QGroup::SetCaptionBackground(const QColor *c) {
  delete captionBackground_;
  // Keeps a copy, so the caller's colour may go away; null brings back the window background.
  captionBackground_ = c ? new QColor(*c) : nullptr;
}

int QGroup::GetInset() const {
  if (caption_.IsEmpty() || !font_) return 0;
  // An ascent of 13 gives 6, which puts the top edge through the middle of the letters.
  return int(font_->GetAscent() * 0.5f);
}

void QGroup::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  int a = GetInset();
  if (background_) {
    QRect whole(0, 0, background_->GetWidth(), background_->GetHeight());
    PaintTexture(background_, &whole, &whole);
  }
  cv->SetColor(192, 192, 192);
  cv->Rectangle(0, a, width_, height_ - a);
  cv->Rectangle(1, a + 1, width_ - 2, height_ - a - 2);
  if (caption_.IsEmpty() || !font_) return;
  cv->SetFont(font_);
  // The band starts at 6 and the text at 10, so the 8 extra pixels leave a gap of 4 on either
  // side.
  QRect band(6, 0, int(font_->GetWidth(caption_)) + 8, int(font_->GetHeight()));
  if (captionBackground_) {
    cv->SetColor(captionBackground_);
    cv->Rectfill(band);
  } else if (QWindowManager *wm = QAppGetWindowManager()) {
    wm->PaintBackground(this, &band);
  }
  cv->SetColor(captionColor_);
  cv->Text(caption_, 10, 0);
}
