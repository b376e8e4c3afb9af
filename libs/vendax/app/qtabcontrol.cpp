/*
 * Manages tab buttons and, for each tab, a list of borrowed windows that are visible while that
 * tab is current. Live tabs fill the first count_ slots of a vector sized once to MAX_TABS, so
 * adding and removing shift entries inside it. A click enters through Event, which lets SelectTab
 * switch the windows and call changeProc, then lets Layout place the buttons, then passes the
 * click on. Insert and SelectTab move no button, so a change of tabs or selection needs a Layout
 * after it.
 */
#include "vendax/app/qtabcontrol.h"

#include "vendax/app/qbutton.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qgroup.h"
#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

#include <algorithm>

namespace {
const QColor BLINK_COLOR(100, 100, 255, 255);
} // namespace

QTabControl::QTabControl(QWindow *parent, const QRect *rect)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height), tabs_(MAX_TABS) {
  // With a parent and an all-zero rect the control stays unusable: AddTab refuses and Paint draws
  // nothing until SetUsable(true).
  if (parent && (rect->x || rect->y || rect->width || rect->height)) controlFlags_ |= USABLE;
  // If creation fails client_ stays null, which is why later code tests it before use.
  if (!Create()) return;
  QRect r(0, 0, rect->width, rect->height - tabSize_.height);
  client_ = new QGroup(this, &r, "");
  client_->SetOwner(this);
  client_->Hide();
}

// Buttons, client group and timer belong to the control; the windows registered with tabs stay
// with their owners.
QTabControl::~QTabControl() {
  for (int i = 0; i < count_; i++) delete tabs_[i].button;
  delete client_;
  delete blinkTimer_;
}

void QTabControl::SetSize(int tabWidth, int tabHeight) {
  if (tabWidth) tabSize_.width = tabWidth;
  if (tabHeight) tabSize_.height = tabHeight;
  Layout();
}

void QTabControl::Layout() {
  controlRect_ = QRect(0, 0, width_, height_);
  int tw = tabSize_.width, th = tabSize_.height;
  if (client_) {
    // The group's top line overlaps the tab row's last line.
    client_->Move(0, th - 1, true);
    // With a control 200 high and tabs 30 high, the group starts at y 29 and is 170 high.
    client_->Size(width_, height_ - th);
    if (count_ > 0)
      client_->Show();
    else
      client_->Hide();
  }
  for (int i = 0; i < count_; i++) {
    QButton *b = tabs_[i].button;
    // The current tab is 3 taller and starts 3 higher, so its bottom edge stays level with the
    // others: -3 + 33 = 30 for 30-high tabs.
    if (i == current_) {
      b->SetTabLook();
      b->Size(tw, th + 3);
      b->Move(i * tw, -3, true);
    } else {
      b->ClearTabLook();
      b->Size(tw, th);
      b->Move(i * tw, 0, true);
    }
    b->ClearFitCaption();
  }
}

QButton *QTabControl::CreateTabButton(const QRect *rect, const qstring &caption) {
  return new QButton(this, rect, caption);
}

// Needs position within 0 to count_ and a free slot at the end. The shift runs backwards because
// source and target overlap.
void QTabControl::Insert(Tab &&tab, int position) {
  std::move_backward(tabs_.begin() + position, tabs_.begin() + count_, tabs_.begin() + count_ + 1);
  tabs_[position] = std::move(tab);
  count_++;
  // With tab 2 current, an insertion at 1 or 2 makes it 3. A current_ of -1 is below every
  // position and stays as it is.
  if (current_ >= position) current_++;
}

// A position of -1 appends. The refusals come before the button is made, so a false result leaves
// nothing behind.
bool QTabControl::AddTab(const qstring &caption, int userData, int tabValue, int position) {
  if (count_ >= MAX_TABS || !IsUsable() || position < -1 || position > count_) return false;
  QButton *b = CreateTabButton(&controlRect_, caption);
  b->SetNoShadow();
  b->SetFillColor(BLINK_COLOR);
  b->SetOwner(this);
  b->SetTag(userData);
  Tab tab;
  tab.button = b;
  tab.value = tabValue;
  Insert(std::move(tab), position < 0 ? count_ : position);
  // The first tab is selected at once, so changeProc can run before AddTab returns.
  if (count_ == 1) {
    StopBlink(0);
    SelectTab(0);
  }
  Layout();
  if (client_) client_->Show();
  return true;
}

// The fill is cleared here because Paint skips tabs that don't blink and would leave a lit button
// filled. The index must be valid.
void QTabControl::StopBlink(int index) {
  tabs_[index].blink = 0;
  tabs_[index].button->ClearFilled();
}

void QTabControl::ShowWindows(int index, bool show) {
  // Slots past count_ are kept empty, so an index there shows nothing; -1, meaning no selection,
  // returns here.
  if (index < 0 || index >= MAX_TABS) return;
  // Showing or hiding may call back into the control: walk a copy.
  std::vector<QWindow *> windows = tabs_[index].windows;
  for (QWindow *w : windows) show ? w->Show() : w->Hide();
}

// During changeProc current_ still holds the old index. Selecting the current tab again shows its
// windows and calls changeProc with two equal indexes.
int QTabControl::SelectTab(int index) {
  if (!Valid(index)) return 0;
  ShowWindows(index, true);
  if (current_ >= 0 && current_ != index) ShowWindows(current_, false);
  int result = changeProc ? changeProc(current_, index, this) : 0;
  current_ = index;
  return result;
}

int QTabControl::SetCurrentTab(int index) {
  if (index < 0) return 0;
  // An index past the end selects nothing: with three tabs, 7 returns 2 and the selection stays.
  if (index >= count_) return count_ - 1;
  StopBlink(index);
  SelectTab(index);
  Layout();
  return 0;
}

bool QTabControl::RemoveTab(int index) {
  if (!Valid(index)) return false;
  delete tabs_[index].button;
  std::move(tabs_.begin() + index + 1, tabs_.begin() + count_, tabs_.begin() + index);
  // The shift copies button pointers, so the vacated last slot still holds one that is in use next
  // door or already deleted. Resetting it keeps one entry per button.
  tabs_[count_ - 1] = Tab();
  count_--;
  if (count_ > 0) {
    // Tab 0 after the shift takes over from a removed current tab. The old index passed to
    // changeProc refers to the order before the removal.
    if (index == current_) {
      // The removed tab's windows are left as they are.
      int old = current_;
      StopBlink(0);
      ShowWindows(0, true);
      if (changeProc) changeProc(old, 0, this);
      current_ = 0;
    } else if (index < current_) {
      // The selected tab has slid down one place. With tab 3 of four current, removing tab 1
      // selects slot 2 and hides the windows of slot 3, now empty.
      SetCurrentTab(current_ - 1);
    }
  }
  Layout();
  return true;
}

// The target index counts after the tab is taken out: MoveTab(0, 2) turns A B C D into B C A D. No
// window is shown or hidden and changeProc isn't called.
void QTabControl::MoveTab(int from, int to) {
  if (!Valid(from) || !Valid(to)) return;
  bool wasCurrent = from == current_;
  Tab tab = std::move(tabs_[from]);
  std::move(tabs_.begin() + from + 1, tabs_.begin() + count_, tabs_.begin() + from);
  tabs_[count_ - 1] = Tab();
  count_--;
  if (wasCurrent)
    current_ = -1;
  else if (current_ > from)
    current_--;
  Insert(std::move(tab), to);
  // The selected tab keeps its selection wherever it goes.
  if (wasCurrent) current_ = to;
  Layout();
}

void QTabControl::AddToTab(int index, QWindow *window) {
  if (!Valid(index) || !window) return;
  tabs_[index].windows.push_back(window);
  if (index == current_)
    window->Show();
  else
    window->Hide();
}

// Drops every entry for the window, even if it was added twice, and leaves its visibility alone.
void QTabControl::RemoveFromTab(int index, QWindow *window) {
  if (!Valid(index)) return;
  std::vector<QWindow *> &w = tabs_[index].windows;
  w.erase(std::remove(w.begin(), w.end(), window), w.end());
}

void QTabControl::ClearTab(int index) {
  if (Valid(index)) tabs_[index].windows.clear();
}

void QTabControl::SetTabText(int index, const char *text) {
  if (Valid(index)) tabs_[index].button->SetText(text);
}

void QTabControl::GetTabText(qstring *out, int index) const {
  *out = Valid(index) ? tabs_[index].button->GetText().GetCString() : "";
}

void QTabControl::SetTabUserData(int index, int data) {
  if (!Valid(index)) {
    qerr("QTabControl:SetTabUserData(%d) out of range - ignored", index);
    return;
  }
  // The user data lives in the button's tag, the same place AddTab stores it and FindTab searches.
  tabs_[index].button->SetTag(data);
}

int QTabControl::GetTabUserData(int index) const {
  if (!Valid(index)) {
    qerr("QTabControl:GetTabUserData(%d) out of range - null", index);
    return 0;
  }
  return tabs_[index].button->GetTag();
}

int QTabControl::FindTab(int data) const {
  for (int i = 0; i < count_; i++)
    if (tabs_[i].button->GetTag() == data) return i;
  return -1;
}

int QTabControl::GetTabValue(int index) const { return Valid(index) ? tabs_[index].value : -1; }

void QTabControl::SetTabValue(int index, int value) {
  if (Valid(index)) tabs_[index].value = value;
}

// Gives the leftmost match. Tabs added without a value hold -1, so searching for -1 finds the
// first of those.
int QTabControl::FindTabByValue(int value) const {
  for (int i = 0; i < count_; i++)
    if (tabs_[i].value == value) return i;
  return -1;
}

QButton *QTabControl::GetTabButton(int index) const {
  return Valid(index) ? tabs_[index].button : nullptr;
}

// One timer serves all blinking tabs, so they flash in step; Paint does the switching.
void QTabControl::SetTabBlink(int index) {
  if (!Valid(index)) return;
  tabs_[index].blink = 1;
  if (!blinkTimer_) {
    blinkTimer_ = new QTimer;
    blinkTimer_->Restart();
  }
}

void QTabControl::GetClientRect(QRect *out) const {
  if (!client_) {
    *out = QRect(0, 0, 0, 0);
    return;
  }
  *out = QRect(0, tabSize_.height, client_->GetWidth(), client_->GetHeight());
}

void QTabControl::Hide() {
  QWindow::Hide();
  if (client_) client_->Hide();
  ShowWindows(current_, false);
  for (int i = 0; i < count_; i++) tabs_[i].button->Hide();
}

void QTabControl::Show() {
  // An empty control stays hidden.
  if (count_ == 0) return;
  QWindow::Show();
  if (client_) client_->Show();
  ShowWindows(current_, true);
  for (int i = 0; i < count_; i++) tabs_[i].button->Show();
}

void QTabControl::Paint(QRect *) {
  if (!IsUsable() || !IsVisible()) return;
  if (client_) client_->Paint(nullptr);
  if (!blinkTimer_) return;
  // With a period of 500 ms the button is plain up to 250, filled from 251 to 500, then the timer
  // starts over. The phase moves on only when Paint is called.
  if (blinkTimer_->GetMilliSeconds() > BLINK_PERIOD) blinkTimer_->Restart();
  bool lit = blinkTimer_->GetMilliSeconds() > BLINK_PERIOD / 2;
  for (int i = 0; i < count_; i++) {
    if (!tabs_[i].blink) continue;
    if (lit)
      tabs_[i].button->SetFilled();
    else
      tabs_[i].button->ClearFilled();
  }
}

bool QTabControl::Event(QEvent *e) {
  if (e->type != QEVENT_CLICK) return false;
  for (int i = 0; i < count_; i++) {
    if (e->target != tabs_[i].button) continue;
    StopBlink(i);
    SelectTab(i);
    Layout();
    // The selection is complete before the click is passed on, so an owner that handles it reads
    // the new index from GetCurrentTab.
    e->target = this;
    PushEvent(e);
    return true;
  }
  return false;
}
