/*
 * Keeps a vector of owned text items and shows visibleLines_ of them from top_ on, beside a scroll
 * bar child. Adding or removing items leads through Relayout to SetVisibleLines and
 * UpdateScrollBar, which bring the window height, the bar's range and top_ in line with the new
 * count. Event turns bar movement into a new top_, presses into selections and mouse motion into
 * the hover highlight. Selection and hover are bits in the items themselves, so they travel with
 * an item when the order changes.
 */
#include "vendax/app/qlistbox.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qfont.h"
#include "vendax/app/qprop.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/core/directory.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

enum { SCROLL_WIDTH = 17 };

int Channel(uint32_t rgba, int shift) { return int((rgba >> shift) & 0xff); }

// Halves or doubles each colour channel and makes the result opaque. Doubling stops at 255: 60
// becomes 120, 200 becomes 255.
QColor Scaled(const QColor &c, bool halve) {
  uint32_t v = c.GetRGBA();
  auto f = [&](int shift) {
    int x = Channel(v, shift);
    return halve ? x / 2 : std::min(255, x * 2);
  };
  return QColor(f(24), f(16), f(8), 255);
}

bool TextLess(const qstring &a, const qstring &b) {
  const char *x = a.GetCString(), *y = b.GetCString();
  return strcmp(x, y) < 0; // strcmp compares bytes as unsigned
}

} // namespace

// Lists each field by hand: one added to the struct must be added here too, or MoveItem loses its
// value.
QListBoxItem::QListBoxItem(const QListBoxItem &o)
    : text(o.text), state(o.state), indent(o.indent), spare{o.spare[0], o.spare[1]}, data(o.data),
      color(o.color) {}

QListBox::QListBox(QWindow *parent, const QRect *rect, int flags)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height), listFlags_(flags) {
  font_ = app ? app->GetSystemFont() : nullptr;
  int ih = ItemHeight();
  // Leaves 4 pixels above and below the items: height 100 with a 13 pixel font gives 92 / 13 = 7
  // lines. Without a font the count is 0, which SetVisibleLines raises to 1.
  visibleLines_ = ih ? (rect->height - 8) / ih : 0;
  Create();
  // 17 pixels wide and 19 from the right edge, which leaves 2 pixels for the sunken frame.
  QRect sb(rect->width - 19, 2, SCROLL_WIDTH, rect->height - 4);
  scrollBar_ = new QScrollBar(this, &sb, QScrollBar::VERTICAL);
  scrollBar_->SetOwner(this);
  // This also resizes the window to whole lines, so the height can differ from the one asked for:
  // 7 lines of 13 give 96, not 100.
  SetVisibleLines((listFlags_ & FIT_ITEMS) ? GetItemCount() : visibleLines_, true);
}

QListBox::~QListBox() {
  DeleteItems();
  // The window given to SetExtraChild is deleted along with the list.
  delete extra_;
  delete scrollBar_;
}

void QListBox::DeleteItems() {
  for (QListBoxItem *item : items_) delete item;
  items_.clear();
}

int QListBox::ItemHeight() { return font_ ? int(font_->GetHeight()) : 0; }

int QListBox::ScrollWidth() const {
  return scrollBar_ && scrollBar_->IsVisible() ? scrollBar_->GetWidth() : 0;
}

void QListBox::GetItemSize(int *width, int *height) {
  if (width) *width = width_ - ScrollWidth() - 8;
  if (height) *height = ItemHeight();
}

// The item at top_ starts at y 4. The index isn't checked, and items scrolled out get a rectangle
// outside the lines: with top_ 5 and height 13, item 7 is at y 30 and item 4 at y -9.
void QListBox::GetItemRect(int index, QRect *out) {
  int w, h;
  GetItemSize(&w, &h);
  *out = QRect(4, (index - top_) * h + 4, w, h);
}

// Items

bool QListBox::AddString(const char *text) {
  items_.push_back(new QListBoxItem(text ? text : ""));
  Relayout();
  return true;
}

// A position equal to the count appends. On failure the item still belongs to the caller.
bool QListBox::InsertItem(QListBoxItem *item, int position) {
  if (!item || position < 0 || position > GetItemCount()) {
    qerr("QListBox:InsertItem(pos %d) pos out of range 0..%d", position, GetItemCount());
    return false;
  }
  items_.insert(items_.begin() + position, item);
  Relayout();
  Invalidate(nullptr);
  return true;
}

void QListBox::RemoveItem(int index) {
  if (!Valid(index)) return;
  delete items_[index];
  items_.erase(items_.begin() + index);
  Relayout();
}

// RemoveItem deletes the original, so a copy goes back in and earlier pointers to the item become
// invalid. The target counts positions after the removal: moving 0 to 2 in A B C D gives B C A D.
// The copy is released only once the list has taken it.
void QListBox::MoveItem(int from, int to) {
  if (!Valid(from) || !Valid(to)) return;
  auto copy = std::make_unique<QListBoxItem>(*items_[from]);
  RemoveItem(from);
  if (InsertItem(copy.get(), to)) copy.release();
}

void QListBox::Clear() {
  DeleteItems();
  top_ = 0;
  if (scrollBar_) {
    QProp *p = scrollBar_->GetProp();
    p->SetRange(0, 0);
    p->SetKnobSize(0, 0);
    p->SetValue(0);
  }
  Relayout();
}

void QListBox::RemoveAll() {
  DeleteItems();
  Relayout();
}

bool QListBox::ReadDirectory(const char *path) {
  // The old items go even when the folder can't be opened.
  Clear();
  QDirectory dir(path ? path : "");
  if (!dir.IsOpen()) return false;
  char name[QDirectory::NAME_SIZE];
  // One layout for the whole folder rather than one per entry.
  std::vector<QListBoxItem *> found;
  // Only "." is left out; a ".." entry stays in the list.
  while (dir.ReadFile(name))
    if (strcmp(name, ".") != 0) found.push_back(new QListBoxItem(name));
  items_.insert(items_.end(), found.begin(), found.end());
  Relayout();
  Sort();
  return true;
}

void QListBox::Sort() {
  if (GetItemCount() < 2) return;
  // Before each round items 0..i-1 are in order; the swaps put item i in its place and carry the
  // larger ones up. From b c a the last round gives a c b, then a b c. The time grows with the
  // square of the count, and items with equal text may change their order.
  for (int i = 1; i < GetItemCount(); i++)
    for (int j = 0; j < i; j++)
      if (TextLess(items_[i]->text, items_[j]->text)) std::swap(items_[i], items_[j]);
  Invalidate(nullptr);
}

// Selection

void QListBox::Select(int index) {
  if (listFlags_ & NO_SELECT) return;
  if (!Valid(index)) {
    qwarn("QListBox:Select(%d) out of range 0..%d", index, GetItemCount() - 1);
    return;
  }
  QListBoxItem *item = items_[index];
  // An item already selected queues no second click; Event clears the bit first where it wants
  // one.
  if (item->state & QListBoxItem::SELECTED) return;
  if (!(listFlags_ & MULTI_SELECT)) DeselectAll();
  item->state |= QListBoxItem::SELECTED;
  QEvent e;
  e.type = QEVENT_CLICK;
  e.target = this;
  PushEvent(&e);
  Invalidate(nullptr);
}

void QListBox::DeselectAll() {
  for (QListBoxItem *item : items_) item->state &= ~QListBoxItem::SELECTED;
  Invalidate(nullptr);
}

// Gives the first selected item; with MULTI_SELECT the others have to be read from the items'
// state.
int QListBox::GetSelectedItem() const {
  for (int i = 0; i < GetItemCount(); i++)
    if (items_[i]->state & QListBoxItem::SELECTED) return i;
  return -1;
}

// True means that the text was found, not that the selection changed: with NO_SELECT, Select does
// nothing.
bool QListBox::SelectByText(const qstring &text) {
  for (int i = 0; i < GetItemCount(); i++) {
    if (items_[i]->text == text) {
      Select(i);
      return true;
    }
  }
  return false;
}

bool QListBox::SelectByData(intptr_t data) {
  int i = FindItem(data);
  if (i < 0) return false;
  Select(i);
  return true;
}

// Item access

const char *QListBox::GetItemText(int index) const {
  return Valid(index) ? items_[index]->text.GetCString() : "";
}

void QListBox::SetItemText(int index, const char *text) {
  if (!Valid(index)) return;
  items_[index]->text = text ? text : "";
  Invalidate(nullptr);
}

intptr_t QListBox::GetItemData(int index) const { return Valid(index) ? items_[index]->data : 0; }

void QListBox::SetItemData(int index, intptr_t data) {
  if (Valid(index)) items_[index]->data = data;
}

// Items start with data -1, so a search for -1 finds the first item that was given no value.
int QListBox::FindItem(intptr_t data) const {
  for (int i = 0; i < GetItemCount(); i++)
    if (items_[i]->data == data) return i;
  return -1;
}

void QListBox::SetItemColor(int index, const QColor &c) {
  if (!Valid(index)) return;
  items_[index]->color.Set(c);
  Invalidate(nullptr);
}

QColor QListBox::GetItemColor(int index) const {
  return Valid(index) ? QColor(items_[index]->color) : QColor(255, 255, 255, 255);
}

void QListBox::SetItemIndent(int index, int indent) {
  if (Valid(index)) items_[index]->indent = indent;
}

bool QListBox::IsItemVisible(int index) const {
  return Valid(index) && index >= top_ && index < top_ + visibleLines_;
}

// Layout

bool QListBox::SetVisibleLines(int n, bool relayout) {
  if (!scrollBar_) return false;
  // At least one line, so an empty FIT_ITEMS list keeps some height.
  n = std::max(1, n);
  int ih = ItemHeight();
  // A bar of the new height; the same bar when its height doesn't change
  // (a new one per added item would rebuild its four windows every time).
  if (scrollBar_->GetHeight() != n * ih) {
    QRect r;
    scrollBar_->GetRelativeRect(&r);
    QProp *old = scrollBar_->GetProp();
    int value = old->GetValue();
    QRect nr(r.x, r.y, r.width, n * ih);
    QScrollBar *bar = new QScrollBar(this, &nr, QScrollBar::VERTICAL);
    bar->SetOwner(this);
    // Range and value move to the new bar because UpdateScrollBar reads top_ back from it;
    // otherwise the list would jump to the top.
    bar->GetProp()->SetRange(old->GetMin(), old->GetMax());
    bar->GetProp()->SetValue(value);
    // Pointers obtained earlier from GetScrollBar are invalid from here on.
    delete scrollBar_;
    scrollBar_ = bar;
  }
  // The bar stays hidden until UpdateScrollBar finds that it is needed; with relayout false that
  // call is left to the caller.
  scrollBar_->Hide();
  visibleLines_ = n;
  Size(width_, n * ih + 5);
  if (relayout) UpdateScrollBar();
  return true;
}

void QListBox::Relayout() {
  SetVisibleLines((listFlags_ & FIT_ITEMS) ? GetItemCount() : visibleLines_, true);
}

void QListBox::UpdateScrollBar() {
  if (!scrollBar_ || !scrollBar_->GetProp()) return;
  QProp *p = scrollBar_->GetProp();
  int count = GetItemCount();
  // The value is the index of the first line shown: 20 items on 7 lines scroll over 0..13.
  p->SetRange(0, std::max(0, count - visibleLines_));
  p->SetKnobSize(visibleLines_, count);
  if (count > visibleLines_) {
    // After removals the old position may lie past the end: with 10 items left on 7 lines, 13
    // becomes 3.
    if (p->GetValue() > count - visibleLines_) p->SetValue(count - visibleLines_);
    top_ = p->GetValue();
    scrollBar_->Show();
    // Remembered apart from the bar's own visibility, which Hide clears, so that Show can bring
    // the bar back only if needed.
    scrollShown_ = true;
  } else {
    scrollBar_->Hide();
    top_ = 0;
    scrollShown_ = false;
  }
}

void QListBox::Hide() {
  QWindow::Hide();
  if (scrollBar_) scrollBar_->Hide();
  if (extra_) extra_->Hide();
}

void QListBox::Show() {
  QWindow::Show();
  if (scrollBar_ && scrollShown_) scrollBar_->Show();
  if (extra_) extra_->Show();
}

QWindow *QListBox::GetScrollWindow() const { return extra_ ? extra_ : scrollBar_; }

// Painting

void QListBox::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  int w = width_, h = height_, s = ScrollWidth(), ih = ItemHeight();
  cv->OutlinePressed(0, 0, w, h);
  cv->SetColor(PX_WHITE);
  // The full background is filled only when items leave lines empty; otherwise each item paints
  // its own and just the margins around them are needed.
  if (GetItemCount() < top_ + visibleLines_) cv->Rectfill(2, 2, w - s - 4, h - 4);
  cv->Rectfill(2, 2, w - s - 4, 2);
  cv->Rectfill(2, 2, 2, h - 4);
  cv->Rectfill(w - s - 4, 2, 2, h - 4);
  // Covers what remains below the last line. It may overlap that line, so the items have to be
  // painted afterwards.
  cv->Rectfill(2, h - ih - 2, w - s - 4, ih);
  for (int i = top_; i < top_ + visibleLines_ && i < GetItemCount(); i++) PaintItem(i);
}

void QListBox::PaintItem(int index) {
  QCanvas *cv = GetCanvas();
  if (!Valid(index) || !cv) return;
  const QListBoxItem *item = items_[index];
  bool selected = item->state & QListBoxItem::SELECTED, hover = item->state & QListBoxItem::HOVER;
  QColor bg(255, 255, 255, 255);
  // White stands for the standard colours, so an item can't ask for white as a colour of its own.
  if (item->color == QColor(255, 255, 255, 255)) {
    if (selected && hover)
      bg = QColor(58, 128, 186);
    else if (selected)
      bg = QColor(0, 0, 128);
    else if (hover)
      bg = QColor(229, 239, 247);
  } else {
    // Selection wins over hover: (200, 100, 40) becomes (100, 50, 20) when selected and (255, 200,
    // 80) when only hovered.
    bg = selected || hover ? Scaled(item->color, selected) : QColor(item->color);
    bg.SetAlpha(255);
  }
  QRect r;
  GetItemRect(index, &r);
  cv->SetColor(&bg);
  cv->Rectfill(r);
  if (!font_) return;
  cv->SetColor(selected ? PX_WHITE : PX_BLACK);
  cv->SetFont(font_);
  const qstring &text = item->text;
  // The text ends inside the item, clear of the frame and the scroll bar.
  int room = r.x + r.width - (4 + item->indent);
  float textWidth = font_->GetWidth(text);
  int n = -1;
  if (textWidth > float(room)) {
    // A first guess from the average character width, then shortened until it fits: 40 characters
    // 200 pixels wide in a room of 100 start at 20. The guess is never raised, and n stays -1 for
    // a text that fits whole.
    n = std::max(0, int(float(text.GetLength()) * float(room) / textWidth));
    while (n >= 2 && font_->GetWidth(text, n) > float(room)) n--;
  }
  cv->Text(text, 4 + item->indent, r.y, n);
}

// Input

bool QListBox::Event(QEvent *e) {
  if (scrollBar_ && e->target == scrollBar_) {
    if (e->type != QEVENT_VALUE_DRAG && e->type != QEVENT_CLICK) return false;
    // The bar's value is the new first line; nothing else needs a new layout.
    top_ = scrollBar_->GetProp()->GetValue();
    Invalidate(nullptr);
    return true;
  }
  if (e->target == this && e->type == QEVENT_BUTTON_PRESS) {
    for (int i = top_; i < top_ + visibleLines_ && i < GetItemCount(); i++) {
      QRect r;
      GetItemRect(i, &r);
      if (!r.Contains(e->x, e->y)) continue;
      // Select ignores an item that is already selected, so the bit is cleared to let a repeated
      // press queue a click again.
      items_[i]->state &= ~QListBoxItem::SELECTED;
      Select(i);
      break;
    }
    return false;
  }
  if (e->target == this && e->type == QEVENT_MOTION) {
    if (listFlags_ & NO_HOVER) return false;
    int old = -1, now = -1;
    for (int i = top_; i < top_ + visibleLines_ && i < GetItemCount(); i++) {
      if (items_[i]->state & QListBoxItem::HOVER) old = i;
      items_[i]->state &= ~QListBoxItem::HOVER;
      QRect r;
      GetItemRect(i, &r);
      if (now < 0 && r.Contains(e->x, e->y)) now = i;
    }
    if (now >= 0) items_[now]->state |= QListBoxItem::HOVER;
    // Only the two items that changed are painted, not the whole list. Either index may be -1,
    // which PaintItem ignores.
    if (old != now) {
      PaintItem(old);
      PaintItem(now);
    }
    return false;
  }
  return QWindow::Event(e);
}
