/*
 * Draws a radio button from small filled rectangles and keeps one choice per group. Pressing arms
 * the button; releasing walks the window manager's list, clears each radio of the same group,
 * selects this one and queues its event. KeyPress runs the same pair of calls for the shortcut
 * key, so mouse and keyboard share one path. The label is a private copy, replaced by SetText and
 * freed by the destructor.
 */
#include "vendax/app/qradio.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/memory.h"
#include "vendax/core/qsleep.h"
#include "vendax/core/qstring.h"

#include <cstring>
#include <iterator>

namespace {

struct Span {
  int x, y, w, h; // y counted from the circle's top
};

void Fill(QCanvas *cv, const Span *spans, size_t n) {
  const int Y = 2;
  for (size_t i = 0; i < n; i++) cv->Rectfill(spans[i].x, Y + spans[i].y, spans[i].w, spans[i].h);
}

// The circle: its dark upper-left edge, black inner edge, white lower-right
// edge and face, and the dot.
const Span GREY_EDGE[] = {{4, 0, 4, 1},  {2, 1, 1, 3},  {1, 2, 3, 1},  {0, 4, 1, 4},
                          {1, 9, 1, 1},  {2, 10, 2, 1}, {4, 11, 5, 1}, {9, 1, 1, 1},
                          {10, 2, 1, 2}, {11, 4, 1, 5}, {9, 9, 1, 1},  {10, 9, 1, 1}};
const Span BLACK_EDGE[] = {{3, 1, 6, 1}, {2, 2, 1, 1}, {9, 2, 1, 1}, {1, 3, 1, 6}, {2, 9, 1, 1}};
const Span WHITE[] = {{4, 12, 5, 1}, {9, 11, 2, 1}, {11, 9, 1, 2}, {12, 4, 1, 5},
                      {4, 2, 5, 9},  {3, 3, 7, 7},  {2, 4, 9, 5}};
const Span DOT_EDGE[] = {{5, 3, 3, 7}, {3, 5, 7, 3}};
const Span DOT[] = {{4, 4, 5, 5}};

} // namespace

QRadio::QRadio(QWindow *parent, const QRect *rect, const char *text, int group)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height), group_(group) {
  Init(text);
}

QRadio::QRadio(QWindow *parent, const QRect *rect, const qstring &text, int group)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height), group_(group) {
  Init(text.GetCString());
}

void QRadio::Init(const char *text) {
  font_ = app ? app->GetSystemFont() : nullptr;
  text_ = text ? qstrdup(text) : nullptr;
  // The label's size replaces the rectangle's; 20 leaves room for the circle, which is 13 pixels
  // wide, and matches the x where Paint puts the text.
  if (text_ && font_) Size(int(font_->GetWidth(text_) + 20), int(font_->GetHeight()));
  Create();
  SetInputMask(11);
}

QRadio::~QRadio() { qfree(text_); }

void QRadio::SetText(const char *text) {
  qfree(text_);
  text_ = text ? qstrdup(text) : nullptr;
}

void QRadio::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  cv->SetColor(80, 80, 80);
  // The order of the layers matters because spans overlap: the pixel at 2, 2 is filled grey here
  // and then black by the next layer.
  Fill(cv, GREY_EDGE, std::size(GREY_EDGE));
  cv->SetColor(PX_BLACK);
  Fill(cv, BLACK_EDGE, std::size(BLACK_EDGE));
  cv->SetColor(PX_WHITE);
  Fill(cv, WHITE, std::size(WHITE));
  if (selected_) {
    cv->SetColor(80, 80, 80);
    Fill(cv, DOT_EDGE, std::size(DOT_EDGE));
    cv->SetColor(PX_BLACK);
    Fill(cv, DOT, std::size(DOT));
  }
  if (!text_ || !font_) return;
  cv->SetColor(&textColor_);
  cv->SetFont(font_);
  cv->Text(text_, 20, (height_ - int(font_->GetHeight())) / 2);
}

bool QRadio::ButtonPress(int, int, int) {
  pressed_ = true;
  Paint(nullptr);
  return true;
}

bool QRadio::ButtonRelease(int, int, int) {
  if (!pressed_) return false;
  pressed_ = false;
  if (QWindowManager *wm = QAppGetWindowManager()) {
    for (int i = 0; i < wm->GetWindowCount(); i++) {
      QWindow *w = wm->GetWindow(i);
      // The cast below relies on this exact name, so a subclass that returns another ClassName
      // would be left out of the group.
      if (strcmp(w->ClassName(), "QRadio")) continue;
      auto *r = static_cast<QRadio *>(w);
      if (r->group_ != group_) continue;
      r->selected_ = false;
      r->Paint(nullptr);
    }
  }
  // Set after the loop, which also clears this radio when it is in the list.
  selected_ = true;
  Paint(nullptr);
  QEvent e;
  e.type = eventType_;
  e.target = this;
  QEventPush(&e);
  return true;
}

bool QRadio::KeyPress(int key, int, int) {
  // Shortcut 0 means none, so a key code of 0 can't trigger it.
  if (!shortcut_ || key != shortcut_) return false;
  ButtonPress(1, 0, 0);
  QSleep(1);
  ButtonRelease(1, 0, 0);
  return true;
}
