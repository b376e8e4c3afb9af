/*
 * Draws a progress bar with text on top. SetProgress stores a scaled-down pair of numbers,
 * GetBarLength turns them into pixels, and Paint draws frame, bar and text in that order, so the
 * text stays readable over the bar.
 */
#include "vendax/app/qprogress.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/core/memory.h"

#include <algorithm>
#include <cstdint>

QProgress::QProgress(QWindow *parent, const QRect *rect, const char *text)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height),
      text_(text ? qstrdup(text) : nullptr) {
  font_ = app ? app->GetSystemFont() : nullptr;
  SetInputMask(0);
  SetFlag20();
  Create();
}

QProgress::~QProgress() { qfree(text_); }

// For example, 5000 of 20000 becomes 500 of 2000 and then 50 of 200. The divisions drop
// remainders, so 5 of 20000 ends as 0 of 200.
void QProgress::SetProgress(int current, int total, bool repaint) {
  // Keeps width x current inside 32 bits.
  while (current > 1000 || total > 1000) current /= 10, total /= 10;
  current_ = current;
  total_ = total;
  if (repaint) Paint(nullptr);
}

const char *QProgress::SetText(const char *text) {
  qfree(text_);
  text_ = qstrdup(text ? text : "");
  // The copy belongs to this object and is valid until the next SetText.
  return text_;
}

int QProgress::GetBarLength() const {
  // Leaves 4 pixels on either side: at width 208, 1 of 4 gives 200 * 1 / 4 = 50. A total of 0
  // counts as full.
  int room = width_ - 8;
  if (total_ == 0) return std::max(room, 0);
  int64_t length = int64_t(room) * current_ / total_;
  return int(std::clamp<int64_t>(length, 0, std::max(room, 0)));
}

void QProgress::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  PaintBackground();
  int w = width_, h = height_;
  cv->OutlinePressed(0, 0, w, h);
  cv->SetColor(140, 140, 140);
  cv->Rectfill(2, 2, w - 4, h - 4);
  int length = GetBarLength();
  if (length > 0) {
    cv->SetColor(PX_WHITE);
    cv->Rectfill(4, 4, length, h - 8);
  }
  if (!text_) return;
  cv->SetColor(&textColor_);
  if (!font_) return;
  cv->SetFont(font_);
  int offset = 0, flags = 0;
  switch (alignment_) {
    case CENTRED:
      flags = 3;
      break;
    case LEFT:
      offset = 6, flags = 2;
      break;
    case LEFT_FLUSH:
      flags = 2;
      break;
    default:
      break;
  }
  QRect r{offset, 0, w, h};
  cv->TextML(text_, &r, flags);
}
