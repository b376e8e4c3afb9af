// Index:
//   construction and text
//   rows, cursor moves, Goto, ScrollTo
//   editing primitives and selection
//   clipboard and Find
//   painting
//   events and keys
//   free text helpers
#include "vendax/app/qedit.h"

#include "platform/window/pclipboard.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qdraw.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qprop.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/app/qwindowmanager.h"
#include "vendax/core/eval.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr int LINE_LIMIT = 999998;   // characters counted on one line
constexpr int LINES_LIMIT = 9999998; // lines counted in a text
constexpr int CLIPBOARD_SIZE = 4096;

QFont *SystemFont() { return app ? app->GetSystemFont() : nullptr; }

int CountNewlines(const char *from, const char *to) { return int(std::count(from, to, '\n')); }

} // namespace

// ---- construction and text

QEdit::QEdit(QWindow *parent, const QRect *r, int size, const char *text, int flags)
    : QWindow(parent, r->x, r->y, r->width, r->height), editFlags_(flags),
      size_(std::max(1, size)) {
  font_ = SystemFont();
  // A one-line field takes its height from the font and ignores r->height. A 16-pixel font gives
  // 24, which SetFont() turns back into (24 - 8) / 16 = 1 row.
  if (!(flags & MULTILINE))
    height_ = (font_ ? int(font_->GetHeight()) : 16) + 8;
  else if (flags & SCROLLBAR)
    width_ = r->width - 17;
  Create();
  // The buffer starts zeroed and strncpy() writes at most size_ - 1 bytes, so the last byte stays
  // zero and a text that is too long is cut but still terminated.
  text_ = static_cast<char *>(qcalloc(size_t(size_)));
  if (text) strncpy(text_, text, size_t(size_ - 1));
  // SetFont() recomputes the rows from view_ once text_ exists, so view_ has to be set before it.
  view_ = text_;
  SetFont(SystemFont());
  SetTabOrder(-2);
  SetInputMask(0);
  SetFlag20();
  RecomputeLines();
  if (flags & SCROLLBAR) MakeScrollBar(r, text_);
}

QEdit::~QEdit() {
  delete scrollBar_;
  qfree(text_);
  qfree(copyBuffer_);
}

char *QEdit::End() const { return text_ + strlen(text_); }

// The buffer is wiped before the copy, so text must not point into this field's own buffer. Null
// leaves the field empty. The MODIFIED bit is left as it was.
void QEdit::SetText(const char *text) {
  memset(text_, 0, size_t(size_));
  if (text) strncpy(text_, text, size_t(size_ - 1));
  // Keep everything inside the new text; the cursor column stays where it
  // was when the text is long enough (spinners retype their text under it).
  char *end = End();
  if (view_ > end) view_ = end;
  while (view_ > text_ && view_[-1] != '\n') view_--;
  RecomputeLines();
  // The count stops at rows_, so cy_ ends up on a row that holds a real line: with two lines from
  // view_ on, it is at most 1.
  int lines = QEditCountLines(view_, rows_);
  if (cy_ >= lines) cy_ = lines - 1;
  ClampCursorX();
  if (selStart_ && selStart_ > end) selStart_ = end;
  if (selEnd_ && selEnd_ > end) selEnd_ = end;
  // A selection that the clamping has emptied is dropped. Offsets 8 to 12 over a new text of 5
  // characters become 5 to 5 and are cleared.
  if (selStart_ && selEnd_ && selStart_ >= selEnd_) selStart_ = selEnd_ = nullptr, selDir_ = 0;
  MarkAllDirty();
  Paint(nullptr);
}

int QEdit::GetInt() const { return Eval(text_); }

void QEdit::SetFont(QFont *font) {
  font_ = font;
  int fh = font_ ? std::max(1, int(font_->GetHeight())) : 16;
  // Four pixels above and below the rows are margin, so a height of 200 with a 16-pixel font gives
  // 12 rows. The upper bound is the size of the row arrays.
  rows_ = std::clamp((height_ - 8) / fh, 1, int(MAX_ROWS));
  if (!text_) return;
  if (cy_ >= rows_) cy_ = rows_ - 1;
  RecomputeLines();
  ClampCursorX();
}

int QEdit::GetCursorLine() const { return CountNewlines(text_, GetCursorPointer()); }

int QEdit::GetTopLine() const { return CountNewlines(text_, view_); }

// ---- rows, cursor moves, Goto, ScrollTo

void QEdit::RecomputeLines() {
  // Rebuilds the row table from view_. The cursor, painting and hit testing read this table, so it
  // must be rebuilt after the text or view_ changes. rowLen_ leaves out the newline. Rows below
  // the text point at the terminator and have length 0, so they can be read like real ones.
  char *p = view_;
  for (int i = 0; i < rows_; i++) {
    rowStart_[i] = p;
    int n = 0;
    while (p[n] && p[n] != '\n' && n < LINE_LIMIT) n++;
    rowLen_[i] = n;
    p += n;
    if (*p == '\n') p++;
  }
}

void QEdit::MarkDirty(int row) {
  if (row >= 0 && row < rows_) dirty_[row] = 1;
}

void QEdit::MarkAllDirty() { memset(dirty_, 1, size_t(rows_)); }

bool QEdit::ScrollUp() {
  if (view_ <= text_) return false;
  char *p = view_;
  // Steps over the newline that ends the previous line; without this the search below would stop
  // at once and the view would stay where it is.
  if (p[-1] == '\n') p--;
  while (p > text_ && p[-1] != '\n') p--;
  view_ = p;
  MarkAllDirty();
  RecomputeLines();
  return true;
}

bool QEdit::ScrollDown() {
  if (!*view_) return false;
  char *nl = strchr(view_, '\n');
  // From a last line without a newline the view moves on to the terminator. The next call then
  // returns false, which is what ends the Ctrl+End loop in HandleKey().
  view_ = nl ? nl + 1 : End();
  MarkAllDirty();
  RecomputeLines();
  return true;
}

bool QEdit::CursorRight() {
  char c = GetCharAtCursor();
  if (!c) return false;
  // The row is marked before the move so that repainting wipes the old cursor bar, and again after
  // it so that the new one is drawn. CursorLeft(), CursorDown() and CursorUp() do the same.
  MarkDirty(cy_);
  if (c != '\n') {
    cx_++;
  } else {
    // On the bottom row the view moves instead of cy_, and the same row then holds the next line.
    if (cy_ < rows_ - 1)
      cy_++;
    else
      ScrollDown();
    cx_ = 0;
  }
  wantedX_ = cx_;
  MarkDirty(cy_);
  return true;
}

bool QEdit::CursorLeft() {
  MarkDirty(cy_);
  if (cx_ == 0) {
    if (GetCursorPointer() <= text_) return false;
    if (cy_ == 0)
      ScrollUp();
    else
      cy_--;
    // If ScrollUp() ran, it has rebuilt the table, so this is the length of the line just entered
    // and the cursor lands behind its last character.
    cx_ = rowLen_[cy_];
  } else {
    cx_--;
  }
  wantedX_ = cx_;
  MarkDirty(cy_);
  return true;
}

bool QEdit::CursorDown() {
  // With no newline from the cursor on, this is the last line of the text.
  if (!strchr(GetCursorPointer(), '\n')) return false;
  MarkDirty(cy_);
  if (cy_ < rows_ - 1)
    cy_++;
  else if ((editFlags_ & MAY_GROW) && QEditCountLines(text_, LINES_LIMIT) > rows_)
    ScrollDown();
  else
    return false;
  // wantedX_ keeps the column from before clamping, so a short line doesn't lose it. Going down
  // from column 10 through a line of 3 characters to one of 20, cx_ runs 10, 3, 10.
  cx_ = wantedX_ = std::max(cx_, wantedX_);
  ClampCursorX();
  MarkDirty(cy_);
  return true;
}

bool QEdit::CursorUp() {
  MarkDirty(cy_);
  if (cy_ == 0) {
    if (!ScrollUp()) return false;
  } else {
    cy_--;
  }
  cx_ = wantedX_ = std::max(cx_, wantedX_);
  ClampCursorX();
  MarkDirty(cy_);
  return true;
}

void QEdit::CursorHome() { wantedX_ = cx_ = 0; }

void QEdit::CursorEnd() {
  if (rowLen_[cy_] > cx_) cx_ = rowLen_[cy_];
  // A column far to the right, so that Up and Down after End stick to the ends of lines of up to
  // 99 characters.
  wantedX_ = 99;
}

void QEdit::ClampCursorX() {
  // Relies on an up-to-date rowLen_, so RecomputeLines() has to come first after an edit or a
  // scroll.
  if (cx_ > rowLen_[cy_]) cx_ = rowLen_[cy_];
}

void QEdit::FixCursorRow() {
  // Rows below the text start at the terminator; a cursor sent to the bottom row climbs out of
  // them here.
  char *end = End();
  while (cy_ > 0 && rowStart_[cy_] >= end) cy_--;
}

void QEdit::Goto(char *p) {
  if (p < text_) {
    qerr("QEdit:Goto() internal error; p<text\n");
    return;
  }
  char *end = End();
  if (p > end) p = end;
  MarkAllDirty();
  // A one-line field keeps its view at the start of the text, so the offset of p is also its
  // column.
  if (!IsMultiLine()) {
    view_ = text_;
    RecomputeLines();
    cy_ = 0;
    cx_ = wantedX_ = int(p - text_);
    ClampCursorX();
    return;
  }
  while (view_ > p && ScrollUp()) {}
  for (;;) {
    RecomputeLines();
    for (int i = 1; i < rows_; i++) {
      if (p < rowStart_[i]) {
        cy_ = i - 1;
        cx_ = wantedX_ = int(p - rowStart_[i - 1]);
        return;
      }
    }
    // A field of one row has no row below p to find: p on that row ends the
    // search, or the view would scroll on past p.
    int lines = QEditCountLines(view_, LINES_LIMIT);
    bool onLastRow = rows_ == 1 && p <= rowStart_[0] + rowLen_[0];
    if (lines <= rows_ || onLastRow || !ScrollDown()) {
      // The last real line holding p; rows past the end of the text don't
      // count, so the end of a text that ends in a newline stays on its
      // empty last line.
      int i = std::min(rows_, lines) - 1;
      while (i > 0 && rowStart_[i] > p) i--;
      cy_ = i;
      cx_ = std::max(0, int(p - rowStart_[i]));
      ClampCursorX();
      wantedX_ = cx_;
      return;
    }
  }
}

void QEdit::ScrollTo(int line) {
  char *p = text_;
  // A line number past the end stops at the terminator.
  for (int i = 0; i < line && *p; i++) {
    char *nl = strchr(p, '\n');
    p = nl ? nl + 1 : End();
  }
  view_ = p;
  MarkAllDirty();
  RecomputeLines();
  // The cursor keeps its row and column in the view, but never past the text.
  ClampCursorX();
}

// ---- editing primitives and selection

bool QEdit::InsertChar(char c) {
  if (IsReadOnly()) return false;
  size_t len = strlen(text_);
  // A full buffer takes nothing and changes nothing.
  if (len >= size_t(size_ - 1)) return false;
  // Without MAY_GROW the lines from view_ on may not outnumber the rows. The count stops at rows_,
  // so reaching it means no row is left; a one-row field therefore refuses a newline.
  if (c == '\n' && !(editFlags_ & MAY_GROW) && QEditCountLines(view_, rows_) >= rows_) return false;
  char *p = GetCursorPointer();
  // The length takes in the terminator: with the cursor at offset 2 of "abcd", three bytes move.
  memmove(p + 1, p, size_t(text_ + len + 1 - p));
  *p = c;
  state_ |= MODIFIED;
  RecomputeLines();
  if (c == '\n')
    MarkAllDirty();
  else
    MarkDirty(cy_);
  return true;
}

bool QEdit::InsertText(const char *text, bool advance) {
  if (!text || IsReadOnly()) return false;
  int len = int(strlen(text));
  // Only what fits goes in, from the front, so a paste into a nearly full
  // buffer keeps the start of the text in order.
  int room = size_ - 1 - int(strlen(text_));
  int n = std::min(len, std::max(0, room));
  int inserted = 0;
  // Each character goes in at the unmoved cursor and pushes the later ones right, hence the
  // backward order. "abc" with room for 2 inserts b, then a, which leaves "ab" and returns false.
  for (int i = n - 1; i >= 0; i--)
    if (InsertChar(text[i])) inserted++;
  if (advance) {
    RecomputeLines();
    // Moves by the number that went in, so refused newlines are not stepped over.
    for (int i = 0; i < inserted; i++) CursorRight();
  }
  return inserted == len;
}

bool QEdit::DeleteChar(int n) {
  if (IsReadOnly() || n <= 0) return false;
  char *p = GetCursorPointer();
  if (!*p) return false;
  int left = int(strlen(p));
  n = std::min(n, left);
  // Looked up before memmove() overwrites the range. Removing a newline moves the rows below, so
  // marking one row would not be enough.
  bool newline = memchr(p, '\n', size_t(n)) != nullptr;
  memmove(p, p + n, size_t(left - n + 1));
  // A selection kept across the deletion must not reach past the text.
  char *end = p + (left - n);
  if (selStart_ > end) selStart_ = end;
  if (selEnd_ > end) selEnd_ = end;
  state_ |= MODIFIED;
  RecomputeLines();
  if (newline)
    MarkAllDirty();
  else
    MarkDirty(cy_);
  return true;
}

bool QEdit::DeleteSelection() {
  if (!HasSelection()) return false;
  char *start = selStart_;
  int n = int(selEnd_ - selStart_);
  // DeleteChar() works at the cursor, so the cursor has to be at the start of the selection first.
  Goto(start);
  DeleteChar(n);
  ClearSelection();
  return true;
}

void QEdit::ClearSelection() {
  if (!selStart_) return;
  selStart_ = selEnd_ = nullptr;
  selDir_ = 0;
  MarkAllDirty();
}

void QEdit::StartSelection(char *p) {
  if (editFlags_ & NO_SELECTION) {
    ClearSelection();
    return;
  }
  selStart_ = p;
  // With a start but no end, HasSelection() is still false; ExtendSelection() supplies the other
  // end.
  selEnd_ = nullptr;
  selDir_ = 0;
}

void QEdit::ExtendSelection(char *p) {
  if (editFlags_ & NO_SELECTION) {
    ClearSelection();
    return;
  }
  if (!selStart_) {
    selStart_ = selEnd_ = p;
    selDir_ = 0;
  }
  // The fixed end is selStart_ while selDir_ is 1 and selEnd_ while it is -1. From a start at 5,
  // moving to 8 gives 5 to 8, then moving to 3 gives 3 to 5 with direction -1, and then moving to
  // 9 gives 5 to 9 with direction 1.
  char *end = selEnd_ ? selEnd_ : selStart_;
  if (p < selStart_) {
    if (!selEnd_ || selDir_ == 1) selEnd_ = selStart_;
    selStart_ = p;
    selDir_ = -1;
  } else if (p <= end) {
    if (selDir_ == -1) {
      selStart_ = p;
    } else {
      selEnd_ = p;
      selDir_ = 1;
    }
  } else {
    if (selDir_ == -1) selStart_ = end;
    selEnd_ = p;
    selDir_ = 1;
  }
  MarkAllDirty();
}

bool QEdit::SelectAll() {
  if (editFlags_ & NO_SELECTION) {
    ClearSelection();
  } else {
    selStart_ = text_;
    selEnd_ = nullptr;
    selDir_ = 0;
  }
  ExtendSelection(End());
  Goto(End());
  Invalidate(nullptr);
  // False for an empty text, where both ends are the same pointer.
  return HasSelection();
}

// ---- clipboard and Find

bool QEdit::Copy() {
  // A password never leaves the field.
  if (!HasSelection() || (editFlags_ & PASSWORD)) return false;
  int n = int(selEnd_ - selStart_);
  // The buffer is kept between copies and replaced only when too small, with one byte more than
  // the selection for the terminator.
  if (copyCapacity_ < n + 1) {
    qfree(copyBuffer_);
    copyBuffer_ = static_cast<char *>(qcalloc(size_t(n + 1)));
    copyCapacity_ = n + 1;
  }
  memcpy(copyBuffer_, selStart_, size_t(n));
  copyBuffer_[n] = 0;
  return QClipboardPut(this, copyBuffer_);
}

bool QEdit::Cut() {
  // Copying comes first, so nothing is deleted when Copy() refuses, as it does for a password.
  if (!HasSelection() || !Copy()) return false;
  return DeleteSelection();
}

bool QEdit::Paste() {
  if (HasSelection()) DeleteSelection();
  const char *t = QClipboardGet(this);
  bool all = InsertText(t, true);
  // Called even when part of the text was refused. t lies in the shared clipboard buffer, so it is
  // good only until the next QClipboardGet().
  if (pasteProc_) pasteProc_(this, t);
  return all;
}

bool QEdit::Find(const char *text, int flags) {
  int n = text ? int(strlen(text)) : 0;
  if (n >= FIND_MAX) {
    qwarn("QEdit:Find(); find string too big\n");
    return false;
  }
  if (n == 0) return false;
  if (flags & 1) {
    qwarn("QEdit: Find case dependent NYI\n");
    return false;
  }
  char up[FIND_MAX];
  // The cast keeps bytes above 127 from reaching toupper() as negative values, which it does not
  // accept.
  for (int i = 0; i < n; i++) up[i] = char(toupper((unsigned char)text[i]));
  long len = long(strlen(text_));
  long cur = long(GetCursorPointer() - text_);
  auto matches = [&](long at) {
    if (at + n > len) return false;
    for (int i = 0; i < n; i++)
      if (toupper((unsigned char)text_[at + i]) != (unsigned char)up[i]) return false;
    return true;
  };
  // The search starts one character away from the cursor, so repeating it moves on from the match
  // just found, and it does not wrap. In "ab ab" with the cursor at 0, a forward search for "ab"
  // finds offset 3.
  long found = -1;
  if (flags & 4) {
    for (long at = cur - 1; at >= 0 && found < 0; at--)
      if (matches(at)) found = at;
  } else {
    for (long at = cur + 1; at + n <= len && found < 0; at++)
      if (matches(at)) found = at;
  }
  if (found < 0) return false;
  Goto(text_ + found);
  RecomputeLines();
  MarkAllDirty();
  RepaintDirty();
  return true;
}

// ---- painting

void QEdit::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  int w = width_, h = height_;
  int fh = font_ ? int(font_->GetHeight()) : 16;
  cv->FillBackground(2, 2, w - 4, 2, false);
  cv->FillBackground(2, 2, 2, h - 4, false);
  cv->FillBackground(w - 4, 2, 2, h - 4, false);
  // Clears what is left below the last whole row. The rows are painted afterwards and cover any
  // overlap.
  cv->FillBackground(2, h - fh - 1, w - 4, fh, false);
  cv->OutlinePressed(0, 0, w, h);
  RecomputeLines();
  if (font_) cv->SetFont(font_);
  for (int i = 0; i < rows_; i++) {
    PaintLine(i);
    dirty_[i] = 0;
  }
  if (focus_ && IsEnabled() && !IsReadOnly()) DrawCursor();
}

void QEdit::PaintLine(int row) {
  QCanvas *cv = GetCanvas();
  if (!cv || row < 0 || row >= rows_) return;
  int fh = font_ ? int(font_->GetHeight()) : 16;
  int y = fh * row + 4;
  char *start = rowStart_[row];
  int len = std::min(rowLen_[row], 255);
  auto width = [&](const char *p, int n) {
    return n > 0 && font_ ? int(font_->GetWidth(p, n)) : 0;
  };
  bool enabled = IsEnabled();
  if (!HasSelection()) {
    cv->SetColor(enabled ? PX_WHITE : PX_FACE);
    cv->Rectfill(4, y, width_ - 8, fh);
  } else {
    cv->SetColor(PX_WHITE);
    cv->Rectfill(4, y, width_ - 8, fh);
    if (selStart_ <= start + rowLen_[row] && selEnd_ >= start) {
      // Counts the characters of this row in front of the selection. For a row at offset 10 and a
      // selection from 12 to 14, skip is 2 and the highlight covers the next two characters.
      int skip = std::max(0, int(selStart_ - start));
      int x = 4 + width(start, skip);
      int selW;
      // A selection that runs on past this row is filled to the right edge, so a selected newline
      // is visible too.
      if (selEnd_ > start + rowLen_[row])
        selW = width_ - 4 - x;
      else
        selW = width(start + skip, int(selEnd_ - start) - skip);
      cv->SetColor(126, 172, 220);
      cv->Rectfill(x, y, selW, fh);
    }
  }
  if (enabled)
    cv->SetColor(&textColor_);
  else
    cv->SetColor(128, 128, 128, 255);
  // QEditExpandTabs() writes at most 248 columns and a terminator, which fits. The text is drawn
  // after the highlight so that it stays on top.
  char shown[256];
  QEditExpandTabs(start, len, editFlags_ & PASSWORD, shown);
  if (font_) cv->Text(shown, 4, y);
}

void QEdit::DrawCursor() {
  QCanvas *cv = GetCanvas();
  if (!cv) return;
  int fh = font_ ? int(font_->GetHeight()) : 16;
  int x = 4 + (cx_ > 0 && font_ ? int(font_->GetWidth(rowStart_[cy_], cx_)) : 0);
  cv->SetColor(255, 80, 80);
  cv->Rectfill(x, fh * cy_ + 4, 2, fh);
}

void QEdit::RepaintDirty() {
  QCanvas *cv = GetCanvas();
  RecomputeLines();
  if (!IsVisible() || !cv) {
    // The marks can be dropped while nothing can be drawn, because Paint() draws its rows whether
    // they are marked or not.
    memset(dirty_, 0, sizeof dirty_);
    return;
  }
  if (font_) cv->SetFont(font_);
  bool painted = false;
  for (int i = 0; i < rows_; i++) {
    if (!dirty_[i]) continue;
    PaintLine(i);
    dirty_[i] = 0;
    painted = true;
  }
  if (painted && focus_ && IsEnabled() && !IsReadOnly()) DrawCursor();
}

char *QEdit::PositionFromPoint(int x, int y, int *column, int *row) {
  int fh = font_ ? std::max(1, int(font_->GetHeight())) : 16;
  RecomputeLines();
  int r = (y - 2) / fh;
  r = std::min(r, rows_ - 1);
  r = std::min(r, QEditCountLines(text_, LINES_LIMIT) - 1);
  // A point above the field gives a negative row, which becomes the first one.
  r = std::max(r, 0);
  int col = 0;
  float sum = 0;
  // A character is passed when its whole width lies left of x - 2. With 8-pixel characters and x =
  // 20, two of them reach 16 and a third would reach 24, past 18, so the column is 2.
  while (col < rowLen_[r] && font_) {
    float w = font_->GetCharWidth(rowStart_[r][col]);
    if (sum + w > float(x - 2)) break;
    sum += w;
    col++;
  }
  if (column) *column = col;
  if (row) *row = r;
  return rowStart_[r] + col;
}

void QEdit::UpdateScrollBar(const char *text) {
  if (!scrollBar_) return;
  int lines = QEditCountLines(text, LINES_LIMIT);
  if (lines < rows_) {
    scrollBar_->Hide();
    return;
  }
  scrollBar_->Show();
  QProp *prop = scrollBar_->GetProp();
  // The value is the line at the top of the view: 30 lines in 10 rows give 0 to 20, and at 20 the
  // last line is on the bottom row.
  prop->SetRange(0, lines - rows_);
  prop->SetKnobSize(rows_, lines);
}

void QEdit::MakeScrollBar(const QRect *r, const char *text) {
  delete scrollBar_;
  QRect place(r->width - 19, 0, 17, r->height - 4);
  scrollBar_ = new QScrollBar(this, &place, QScrollBar::VERTICAL);
  scrollBar_->SetOwner(this);
  UpdateScrollBar(text);
}

void QEdit::ScrollBarFollows() {
  if (scrollBar_) scrollBar_->GetProp()->SetValue(GetTopLine());
}

// ---- events and keys

bool QEdit::Event(QEvent *e) {
  if (scrollBar_ && e->target == scrollBar_ &&
      (e->type == QEVENT_VALUE_DRAG || e->type == QEVENT_CLICK)) {
    focus_ = 1;
    ScrollTo(scrollBar_->GetProp()->GetValue());
    Invalidate(nullptr);
    return true;
  }
  if (e->target != this) return QWindow::Event(e);
  QWindowManager *wm = QAppGetWindowManager();
  switch (e->type) {
    case QEVENT_KEY_PRESS: {
      bool taken = HandleKey(e->key);
      // The key may have scrolled the view, so the scroll bar is set to the new top line.
      if (taken) ScrollBarFollows();
      return taken;
    }
    case QEVENT_BUTTON_PRESS:
      if (e->key == 1) {
        if (wm) wm->SetFocus(this);
        Goto(PositionFromPoint(e->x, e->y, nullptr, nullptr));
        ClearSelection();
        state_ |= MOUSE_SELECTING;
        RepaintDirty();
        if (wm) wm->SetMouseCapture(this);
      }
      return QWindow::Event(e);
    case QEVENT_MOTION:
      if (state_ & MOUSE_SELECTING) {
        // The lookup must not move the cursor: the selection starts there.
        int cx = cx_, cy = cy_;
        char *p = PositionFromPoint(e->x, e->y, nullptr, nullptr);
        // This class's PositionFromPoint() leaves the cursor alone, but the method is virtual and
        // an override might not.
        cx_ = cx, cy_ = cy;
        // The first motion anchors the selection where the button press put the cursor. Goto()
        // below then moves the cursor along with the pointer, while the anchor stays.
        if (!selStart_) StartSelection(GetCursorPointer());
        ExtendSelection(p);
        Goto(p);
        Invalidate(nullptr);
        return true;
      }
      return QWindow::Event(e);
    case QEVENT_BUTTON_RELEASE:
      state_ &= ~MOUSE_SELECTING;
      if (wm && wm->GetMouseCapture() == this) wm->ReleaseMouseCapture();
      return QWindow::Event(e);
    case QEVENT_FOCUS_IN:
      focus_ = 1;
      Paint(nullptr);
      if (!IsMultiLine() && !(editFlags_ & NO_SELECTION)) {
        // With the whole content selected, the next typed character replaces it, since TypeChar()
        // deletes the selection first.
        SelectAll();
        RepaintDirty();
      }
      return true;
    case QEVENT_FOCUS_OUT:
      focus_ = 0;
      ClearSelection();
      Invalidate(nullptr);
      return QWindow::Event(e);
    case QEVENT_EXPOSE:
      if (scrollBar_) {
        scrollBar_->GetFirstButton()->Paint(nullptr);
        scrollBar_->GetProp()->Paint(nullptr);
        scrollBar_->GetSecondButton()->Paint(nullptr);
      }
      return QWindow::Event(e);
    default:
      return QWindow::Event(e);
  }
}

bool QEdit::TypeChar(char c) {
  bool readOnly = IsReadOnly();
  // Right after Enter, "}" takes back two columns of indentation and "#" takes back all of it.
  // After a line "  {" with AUTO_INDENT the new line has 4 spaces, and typing "}" leaves 2 in
  // front of it.
  if ((state_ & AFTER_NEWLINE) && !readOnly) {
    if (c == '}' && cx_ >= 2) {
      CursorLeft();
      CursorLeft();
      DeleteChar(2);
    } else if (c == '#') {
      while (cx_ > 0 && CursorLeft() && DeleteChar(1)) {}
    }
  }
  if (HasSelection()) DeleteSelection();
  int indent = 0;
  // Measured before the newline goes in, while cy_ is still on the line being left.
  if (c == '\n' && (state_ & AUTO_INDENT)) indent = QEditIndentOf(rowStart_[cy_]);
  if (editFlags_ & OVERWRITE) {
    char under = GetCharAtCursor();
    // A kept separator turns overwriting into inserting: with KEEP_DOT and the cursor on the dot
    // of "12.50", typing 3 gives "123.50".
    bool keep = ((editFlags_ & KEEP_DOT) && (under == '.' || c == '.')) ||
                ((editFlags_ & KEEP_COLON) && (under == ':' || c == ':')) ||
                ((editFlags_ & KEEP_DASH) && (under == '-' || c == '-'));
    if (!keep) DeleteChar(1);
  }
  bool inserted = InsertChar(c);
  if (inserted) CursorRight();
  // A refused newline takes its indentation with it.
  if (indent && inserted) {
    RecomputeLines();
    for (int i = 0; i < indent; i++)
      if (InsertChar(' ')) CursorRight();
  }
  if (c == '\n') {
    MarkAllDirty();
    UpdateScrollBar(text_);
  }
  return inserted;
}

bool QEdit::HandleKey(int key) {
  int code = key & 0xFFFF;
  // A modifier pressed on its own leaves here, before AFTER_NEWLINE is cleared below, so holding
  // Shift to type "}" after Enter doesn't cancel its special treatment.
  if (!focus_ || code == QK_SHIFT || code == QK_CTRL || code == QK_ALT)
    return QWindow::KeyPress(key, 0, 0);
  bool shift = key & QKEY_SHIFT, ctrl = key & QKEY_CTRL, alt = key & QKEY_ALT;
  bool multi = IsMultiLine();
  if (!multi && (code == QK_PAGE_UP || code == QK_PAGE_DOWN)) return false;
  bool nav = code == QK_LEFT || code == QK_RIGHT || code == QK_UP || code == QK_DOWN ||
             code == QK_HOME || code == QK_END || code == QK_PAGE_UP || code == QK_PAGE_DOWN;
  bool newline = false;
  if (nav) {
    if (shift) {
      // The anchor is set before the key moves the cursor; ExtendSelection() near the end of this
      // method brings the other end to the new position.
      if (!selStart_) StartSelection(GetCursorPointer());
    } else {
      ClearSelection();
    }
  }
  if ((code == QK_ENTER || code == QK_ENTER_ALT) && !ctrl && !alt) {
    if (multi) {
      TypeChar('\n');
      newline = true;
    } else {
      QEvent click;
      click.type = QEVENT_CLICK;
      click.key = key;
      click.target = this;
      PushEvent(&click);
      if (!(editFlags_ & ENTER_CONSUMED)) return QWindow::KeyPress(key, 0, 0);
    }
  } else if (code == QK_END && ctrl) {
    // Runs the view to the terminator, then back by rows_ - 1 lines, so the end of the text is in
    // view. FixCursorRow() then takes the cursor off rows below the text.
    while (ScrollDown()) {}
    for (int i = 0; i < rows_ - 1; i++) ScrollUp();
    cy_ = rows_ - 1;
    cx_ = 0;
    FixCursorRow();
  } else if (code == QK_HOME && ctrl) {
    while (ScrollUp()) {}
    cx_ = cy_ = 0;
  } else if (key == QK_TAB) {
    if (!(state_ & TAB_SPACES)) return QWindow::KeyPress(key, 0, 0);
    for (int i = 0; i < 2; i++)
      if (InsertChar(' ')) CursorRight();
  } else if (code == QK_UP || code == QK_DOWN) {
    auto step = [&] { return code == QK_UP ? CursorUp() : CursorDown(); };
    bool moved = step();
    // With Ctrl the move goes on to the next line that QEditIsCodeLine() accepts. At either end of
    // the text moved turns false and ends the loop.
    if (ctrl) {
      while (moved && !QEditIsCodeLine(rowStart_[cy_])) moved = step();
      if (QEditIsCodeLine(rowStart_[cy_])) cx_ = wantedX_ = 0;
    }
  } else if (code == QK_HOME) {
    CursorHome();
  } else if (code == QK_END) {
    CursorEnd();
  } else if (code == QK_LEFT && ctrl) {
    // To the start of the previous word; at the start of the text, stay.
    bool atStart = false;
    // The first loop goes left onto a word, the second goes just past its start, and the final
    // CursorRight() steps back onto it. In "foo bar" with the cursor at the end, it stops at 6,
    // then at 3, and ends at 4.
    while (!atStart) {
      if (!CursorLeft())
        atStart = true;
      else if (QEditIsIdentChar(GetCharAtCursor()))
        break;
    }
    while (!atStart) {
      if (!CursorLeft())
        atStart = true;
      else if (!QEditIsIdentChar(GetCharAtCursor()))
        break;
    }
    if (!atStart) CursorRight();
  } else if (code == QK_RIGHT && ctrl) {
    // Leaves the current word, then skips the separators, to stop at the next word or at the end
    // of the text.
    while (QEditIsIdentChar(GetCharAtCursor()) && CursorRight()) {}
    while (GetCharAtCursor() && !QEditIsIdentChar(GetCharAtCursor()) && CursorRight()) {}
  } else if (code == QK_LEFT) {
    CursorLeft();
  } else if (code == QK_RIGHT) {
    CursorRight();
  } else if (code == QK_PAGE_DOWN) {
    if (cy_ == rows_ - 1) {
      // Two lines short of a full page, so some context stays visible: with 10 rows the view moves
      // by at most 8 lines.
      for (int i = 0; i < rows_ - 2; i++) CursorDown();
    } else {
      MarkDirty(cy_);
      cy_ = rows_ - 1;
      FixCursorRow();
      ClampCursorX();
    }
    MarkAllDirty();
  } else if (code == QK_PAGE_UP) {
    if (cy_ == 0) {
      for (int i = 0; i < rows_ - 2; i++) CursorUp();
    } else {
      cy_ = 0;
      ClampCursorX();
    }
    MarkAllDirty();
  } else if (key == QK_BACKSPACE) {
    // At the start of the text CursorLeft() returns false, so Backspace deletes nothing there.
    if (HasSelection())
      DeleteSelection();
    else if (CursorLeft())
      DeleteChar(1);
    MarkAllDirty();
  } else if (key == QK_DELETE) {
    if (HasSelection())
      DeleteSelection();
    else
      DeleteChar(1);
    MarkAllDirty();
  } else if (key == (QKEY_CTRL | 'X')) {
    Cut();
  } else if (key == (QKEY_CTRL | 'C')) {
    Copy();
  } else if (key == (QKEY_CTRL | 'V')) {
    Paste();
    MarkAllDirty();
  } else {
    // Unsigned, so that characters above 127 aren't taken for control codes by the test below.
    unsigned char c = (unsigned char)QKeyToASCII(key);
    if (c < 32) return QWindow::KeyPress(key, 0, 0);
    TypeChar(char(c));
  }
  if (nav && shift) {
    ExtendSelection(GetCursorPointer());
    if (code == QK_PAGE_UP || code == QK_PAGE_DOWN) MarkAllDirty();
  }
  // Other handled keys clear the bit, so it holds just for the key that follows Enter.
  if (newline)
    state_ |= AFTER_NEWLINE;
  else
    state_ &= ~AFTER_NEWLINE;
  RepaintDirty();
  return true;
}

// ---- free text helpers

bool QClipboardPut(QWindow *, const char *text) { return PClipboardPut(text); }

const char *QClipboardGet(QWindow *) {
  static char buffer[CLIPBOARD_SIZE];
  std::string t;
  PClipboardGet(&t);
  // Longer clipboard text is cut to 4095 bytes to leave room for the terminator.
  size_t n = std::min(t.size(), size_t(CLIPBOARD_SIZE - 1));
  memcpy(buffer, t.data(), n);
  buffer[n] = 0;
  return buffer;
}

const char *QEditExpandTabs(const char *line, int len, bool password, char *out) {
  constexpr int MAX_COLUMNS = 248;
  int col = 0;
  for (int i = 0; i < len && line[i] && line[i] != '\n' && col < MAX_COLUMNS; i++) {
    if (line[i] == '\t') {
      // Writes at least one blank and stops at the next multiple of 8: a tab at column 3 becomes
      // five blanks.
      do out[col++] = ' ';
      while (col % 8 && col < MAX_COLUMNS);
    } else {
      out[col++] = password ? '*' : line[i];
    }
  }
  out[col] = 0;
  return out;
}

int QEditIndentOf(const char *line) {
  int n = 0;
  while (line[n] == ' ') n++;
  // A line whose first character after the blanks is "{" or "#" indents the next one by two more:
  // "  {" gives 4.
  if (line[n] == '{' || line[n] == '#') n += 2;
  return n;
}

bool QEditIsIdentChar(int c) {
  // The first range starts at "@", which therefore counts as part of a word along with letters,
  // digits and the underscore.
  return (c >= 64 && c <= 90) || c == 95 || (c >= 97 && c <= 122) || (c >= 48 && c <= 57);
}

bool QEditIsCodeLine(const char *line) {
  // strchr() also finds the terminator, so the second test is needed to let an empty string
  // through. An empty last line thus counts as a code line and stops the Ctrl+Down loop.
  if (strchr("\n #*/{}", line[0]) && line[0]) return false;
  return strncmp(line, "qdbg", 4) != 0 && strncmp(line, "DEBUG_", 6) != 0;
}

int QEditCountLines(const char *text, int limit) {
  int lines = 1;
  // Stopping at the limit spares callers that only ask whether rows_ lines are there from scanning
  // a long text to its end.
  for (const char *p = text; *p && lines < limit; p++)
    if (*p == '\n') lines++;
  return lines;
}

const char *QEditSkipLines(const char *text, int n) {
  // With fewer than n lines left, the result points at the terminator, not at null.
  for (; n > 0 && *text; n--) {
    const char *nl = strchr(text, '\n');
    text = nl ? nl + 1 : text + strlen(text);
  }
  return text;
}

const char *QEditLineStartBack(const char *text, const char *p) {
  while (p > text && p[-1] != '\n') p--;
  return p;
}

int QEditLineLength(const char *line) {
  int n = 0;
  while (line[n] && line[n] != '\n' && n < LINE_LIMIT) n++;
  return n;
}

int QEditCopyLine(const char *line, char *out, int outSize) {
  if (outSize <= 0) return 0;
  // A line that is too long is cut: "abcdef" with outSize 4 gives "abc" and returns 3.
  int n = std::min(QEditLineLength(line), outSize - 1);
  memcpy(out, line, size_t(n));
  out[n] = 0;
  return n;
}
