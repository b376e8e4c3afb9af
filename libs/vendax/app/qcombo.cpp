/*
 * Joins a read-only field, a drop button and a list, all owned by the combo. A click on the button
 * reaches Event, which calls Popup; that places and shows the list, puts PopupProc in place of the
 * application's event proc and steps a nested loop until popupDone is set. The file-level
 * popupCombo tells PopupProc, a static method, which combo it serves.
 */
#include "vendax/app/qcombo.h"

#include "vendax/app/qapp.h"
#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qcanvas.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qlistbox.h"
#include "vendax/app/qmodal.h"
#include "vendax/app/qprop.h"
#include "vendax/app/qscrollbar.h"
#include "vendax/app/qwindowmanager.h"

namespace {

// The one running pop-up.
QCombo *popupCombo = nullptr;
// Ends the loop in Popup, which clears it before the first step because the last pop-up left it
// set.
bool popupDone = false;

// The scroll bar's buttons and prop are windows of their own, so they are compared one by one;
// left out, a press on them would count as a click elsewhere and close the list.
bool InsidePopup(const QWindow *w) {
  QCombo *c = popupCombo;
  if (!w || !c) return false;
  if (w == c || w == c->GetList() || w == c->GetEdit() || w == c->GetButton()) return true;
  QScrollBar *bar = c->GetList()->GetScrollBar();
  return bar && (w == bar || w == bar->GetFirstButton() || w == bar->GetSecondButton() ||
                 w == bar->GetProp());
}

} // namespace

QCombo::QCombo(QWindow *parent, const QRect *rect, int textSize, int flags)
    : QWindow(parent, rect->x, rect->y, rect->width, rect->height) {
  Create();
  int w = rect->width, h = rect->height;
  QRect er(0, 0, w - 20, h);
  edit_ = new QEdit(this, &er, textSize, nullptr, QEdit::ENTER_CONSUMED);
  edit_->SetReadOnly();
  // The button takes the height the field really got, not h, and the combo is sized to the button
  // at the end. In a rect 120 wide the field is given 100 and the button starts at x = 100.
  QRect br(w - 20, 0, 20, edit_->GetHeight());
  button_ = new QButton(this, &br, "$DOWN");
  button_->SetNoShadow();
  button_->NoTabOrder();
  QRect lr(edit_->GetRelativeX(), edit_->GetRelativeY() + edit_->GetHeight(),
           edit_->GetWidth() + button_->GetWidth(), 200);
  list_ = new QListBox(this, &lr, (flags & FIT_LIST) ? QListBox::FIT_ITEMS : 0);
  list_->Hide();
  edit_->SetOwner(this);
  button_->SetOwner(this);
  list_->SetOwner(this);
  Size(w, button_->GetHeight());
}

QCombo::~QCombo() {
  if (popupCombo == this) popupDone = true;
  delete list_;
  delete button_;
  delete edit_;
}

bool QCombo::IsPopupRunning() { return popupCombo != nullptr; }

bool QCombo::AddString(const char *text) {
  if (!list_->AddString(text)) return false;
  // Filling the list outside this combo's own pop-up leaves it hidden.
  if (popupCombo != this) list_->Hide();
  return true;
}

void QCombo::Clear() {
  list_->Clear();
  edit_->SetText("");
}

void QCombo::Select(int index) {
  // An index out of range changes neither the list's selection nor the field.
  if (index < 0 || index >= list_->GetItemCount()) return;
  list_->Select(index);
  edit_->SetText(list_->GetItemText(index));
}

bool QCombo::SelectByData(intptr_t data) {
  if (!list_->SelectByData(data)) return false;
  edit_->SetText(list_->GetItemText(list_->GetSelectedItem()));
  return true;
}

bool QCombo::SelectByText(const qstring &text) {
  if (!list_->SelectByText(text)) return false;
  edit_->SetText(text.GetCString());
  return true;
}

int QCombo::GetSelectedItem() const { return list_->GetSelectedItem(); }
const char *QCombo::GetText() const { return edit_->GetText(); }
void QCombo::SetText(const char *text) { edit_->SetText(text); }
void QCombo::Sort() { list_->Sort(); }

void QCombo::SetListLines(int n) {
  if (list_) list_->SetVisibleLines(n, true);
}

void QCombo::Move(int x, int y) {
  QWindow::Move(x, y, true);
  edit_->Reposition(true);
  button_->Reposition(true);
  list_->Reposition(true);
}

void QCombo::Hide() {
  QWindow::Hide();
  edit_->Hide();
  button_->Hide();
  list_->Hide();
}

void QCombo::Show() {
  QWindow::Show();
  edit_->Show();
  button_->Show();
}

void QCombo::Paint(QRect *) {
  QCanvas *cv = GetCanvas();
  if (!IsVisible() || !cv) return;
  cv->SetColor(255, 0, 0);
  cv->Rectfill(0, 0, width_, height_);
}

bool QCombo::Event(QEvent *e) {
  if (e->type != QEVENT_CLICK || e->target != button_) return false;
  if (popupCombo) {
    PopupProc(e);
    return true;
  }
  // The nested loop reuses the application's event record.
  QEvent click = *e;
  // Popup returns after the user is done, by which time *e may hold a later event, so the click is
  // put back. Returning false with the combo as target lets it go on as the combo's click.
  Popup();
  *e = click;
  e->target = this;
  return false;
}

// Tries below the field first. Take a list at y 520, 200 high, a field 20 high and a shell 600
// high: 720 passes the limit, but 520 - 20 - 200 = 300 is above 0, so the list goes over the
// field. With no room there either, it loses a line a turn and is tested again, down to one line.
void QCombo::PlaceList() {
  int ex = edit_->GetRelativeY(), eh = edit_->GetHeight();
  list_->Move(list_->GetRelativeX(), ex + eh, false);
  QWindow *shell = QAppGetShell();
  int limit = shell ? shell->GetHeight() : 0;
  while (shell && list_->GetY() + list_->GetHeight() > limit) {
    if (list_->GetY() - eh - list_->GetHeight() > 0) {
      list_->Move(list_->GetRelativeX(), ex - list_->GetHeight(), false);
      break;
    }
    if (list_->GetVisibleLines() <= 1) break;
    list_->SetVisibleLines(list_->GetVisibleLines() - 1, true);
  }
}

void QCombo::Popup() {
  PlaceList();
  QWindowManager *wm = QAppGetWindowManager();
  if (wm) wm->MoveChildren(list_, true);
  list_->Show();
  list_->Invalidate(nullptr);
  QScrollBar *bar = list_->GetScrollBar();
  if (wm) {
    for (QWindow *w : {static_cast<QWindow *>(this), static_cast<QWindow *>(list_),
                       static_cast<QWindow *>(edit_), static_cast<QWindow *>(button_)})
      wm->RaiseWindow(w);
    // Raised after the list, which would otherwise end up above them.
    if (bar) {
      wm->RaiseWindow(bar->GetFirstButton());
      wm->RaiseWindow(bar->GetProp());
      wm->RaiseWindow(bar->GetSecondButton());
    }
  }
  QApp::EventProc saved = app ? app->GetEventProc() : nullptr;
  if (app) app->SetEventProc(PopupProc);
  popupCombo = this;
  popupDone = false;
  while (!popupDone && QModalStep()) {}
  popupCombo = nullptr;
  // The proc that ran before the pop-up comes back, whether the loop ended by popupDone or by
  // QModalStep returning false.
  if (app) app->SetEventProc(saved);
  list_->Hide();
  if (parent_) {
    // The list's rect is relative to the combo, the parent needs its own coordinates: a list at y
    // 20 in a combo at y 100 is invalidated at 120.
    QRect r;
    list_->GetRelativeRect(&r);
    r.x += GetRelativeX(), r.y += GetRelativeY();
    parent_->Invalidate(&r);
  }
}

// Returns true for all events while a pop-up runs. A pick sets the field's text and queues a click
// on the field before it ends the loop; a second click on the drop button closes the list with the
// text unchanged.
bool QCombo::PopupProc(QEvent *e) {
  QCombo *c = popupCombo;
  if (!c) return false;
  if (InsidePopup(e->target)) {
    if (e->type == QEVENT_FOCUS_OUT) {
      popupDone = true;
    } else if (e->type == QEVENT_CLICK && e->target == c->list_) {
      c->edit_->SetText(c->list_->GetItemText(c->list_->GetSelectedItem()));
      QEvent click;
      click.type = QEVENT_CLICK;
      click.target = c->edit_;
      QEventPush(&click);
      popupDone = true;
    } else if (e->type == QEVENT_CLICK && e->target == c->button_) {
      popupDone = true;
    }
  } else if (e->type == QEVENT_BUTTON_PRESS) {
    popupDone = true;
  }
  return true;
}
