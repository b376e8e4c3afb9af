/*
 * Keeps up to three numbers and shows them as one colon-separated text in an edit field. The
 * numbers in fields_ are the master copy: button clicks change them through Increment and
 * Decrement, typed text comes in through ParseText, and both ways run ClampValue and then
 * UpdateText, which writes the text anew. The cursor position decides which number the buttons
 * change. With WRAP, ClampValue calls Increment or Decrement on the next field, which clamps that
 * one in turn.
 */
#include "vendax/app/qspinner.h"

#include "vendax/app/qapplinks.h"
#include "vendax/app/qbutton.h"
#include "vendax/app/qedit.h"
#include "vendax/app/qevent.h"
#include "vendax/app/qkeys.h"
#include "vendax/app/qwindowmanager.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::string Fixed(double v) {
  char buf[64];
  snprintf(buf, sizeof buf, "%f", v);
  return buf;
}

} // namespace

// Cuts decimals off without rounding: with step 1, "2.990000" becomes "2", the point going too.
// The number of decimals comes from the step printed with %f and stripped of its end zeros, so
// 0.25 keeps two. A text without a point stays as it is.
void QSpinnerFormatToStep(double step, std::string *text) {
  size_t p = text->find('.');
  if (p == std::string::npos) return;
  std::string s = Fixed(step);
  size_t dot = s.find('.');
  s = dot == std::string::npos ? "" : s.substr(dot + 1);
  while (!s.empty() && s.back() == '0') s.pop_back();
  size_t d = s.size();
  while (p + d < text->size() - 1) {
    text->pop_back();
    if (text->back() == '.') {
      text->pop_back();
      break;
    }
  }
}

QSpinner::QSpinner(QWindow *parent, const QRect *r)
    : QWindow(parent, r->x, r->y, r->width, r->height) {
  Create();
  QRect er{0, 0, r->width - 17, r->height};
  edit_ = new QEdit(this, &er, 80, nullptr,
                    QEdit::OVERWRITE | QEdit::KEEP_DOT | QEdit::KEEP_COLON | QEdit::NO_SELECTION);
  int half = edit_->GetHeight() / 2;
  QRect ur{r->width - 17, 0, 17, half};
  up_ = new QButton(this, &ur, "$UP");
  QRect dr{r->width - 17, half, 17, half};
  down_ = new QButton(this, &dr, "$DOWN");
  up_->NoTabOrder();
  down_->NoTabOrder();
  edit_->SetOwner(this);
  up_->SetOwner(this);
  down_->SetOwner(this);
  UpdateText();
}

QSpinner::~QSpinner() {
  delete up_;
  delete down_;
  delete edit_;
}

void QSpinner::Hide() {
  QWindow::Hide();
  edit_->Hide();
  up_->Hide();
  down_->Hide();
}

void QSpinner::Show() {
  QWindow::Show();
  edit_->Show();
  up_->Show();
  down_->Show();
}

void QSpinner::Paint(QRect *) {
  up_->Paint(nullptr);
  down_->Paint(nullptr);
  edit_->Paint(nullptr);
}

void QSpinner::Move(int x, int y) {
  QWindow::Move(x, y, true);
  edit_->Reposition(true);
  up_->Reposition(true);
  down_->Reposition(true);
}

void QSpinner::SetValue(int field, double value) {
  if (!Valid(field)) return;
  fields_[field].value = value;
  ClampValue(field);
  UpdateText();
}

void QSpinner::SetMax(int field, double max) {
  if (!Valid(field)) return;
  fields_[field].max = max;
  ClampValue(field);
}

void QSpinner::SetStep(int field, double step) {
  if (!Valid(field)) return;
  fields_[field].step = step;
  // Without SEPARATE_BIG_STEP the change per click follows the step, so that flag has to be set
  // before SetBigStep has an effect.
  if (!(flags_ & SEPARATE_BIG_STEP)) fields_[field].bigStep = step;
}

void QSpinner::SetBigStep(int field, double step) {
  if (Valid(field) && (flags_ & SEPARATE_BIG_STEP)) fields_[field].bigStep = step;
}

double QSpinner::GetStep(int field) const { return Valid(field) ? fields_[field].step : 0; }

// With WRAP, minimum 0, maximum 60 and step 1, a value going from 59 to 60 becomes 0 and adds one
// big step to the next field; going down, -1 becomes 59 and the next field loses one. The
// recursion ends at index 3 at the latest, which Valid refuses.
void QSpinner::ClampValue(int field) {
  if (field == -1) {
    for (int i = 0; i < count_ && i < MAX_FIELDS; i++) ClampValue(i);
    return;
  }
  if (!Valid(field)) return;
  Field &f = fields_[field];
  bool wrap = flags_ & WRAP;
  // The carry goes to the next field even when it is not shown; past the
  // third it is dropped (Increment ignores the index).
  if (f.value < min_) {
    if (wrap) {
      f.value = f.max - f.step;
      Decrement(field + 1, 1);
    } else {
      f.value = min_;
    }
  } else if (f.value >= f.max) {
    if (wrap) {
      f.value = min_;
      Increment(field + 1, 1);
    } else {
      f.value = f.max - f.step;
    }
  }
}

void QSpinner::Increment(int field, double amount) {
  if (!Valid(field)) return;
  fields_[field].value += std::fabs(amount) * fields_[field].bigStep;
  ClampValue(field);
  UpdateText();
}

void QSpinner::Decrement(int field, double amount) {
  if (!Valid(field)) return;
  fields_[field].value -= std::fabs(amount) * fields_[field].bigStep;
  ClampValue(field);
  UpdateText();
}

void QSpinner::UpdateText() {
  std::string text;
  for (int i = std::min(count_, int(MAX_FIELDS)) - 1; i >= 0; i--) {
    const Field &f = fields_[i];
    // Each value is trimmed on its own, so a field with decimals never cuts
    // the fields after it.
    std::string value = Fixed(f.value);
    QSpinnerFormatToStep(f.step, &value);
    if (flags_ & LEADING_ZEROS) {
      // The width comes from the maximum less 1: 60 gives "59", so 5 is shown as "05".
      std::string widest = Fixed(std::fabs(f.max - 1));
      QSpinnerFormatToStep(f.step, &widest);
      if (value.size() < widest.size()) text.append(widest.size() - value.size(), '0');
    }
    text += value;
    if (i) text += ':';
  }
  if (edit_) edit_->SetText(text.c_str());
}

// The highest field is read first, so a carry from a lower one lands on a value already read: with
// WRAP, minimum 0 and maximum 60, "1:75" ends as 2 and 0. Absent parts count as 0; a Unicode or
// null text puts -1 in each shown field before clamping.
void QSpinner::ParseText(const qstring &text) {
  std::string rest = text.IsUnicode() || !text.GetCString() ? "" : text.GetCString();
  bool missing = text.IsUnicode() || !text.GetCString();
  for (int i = std::min(count_, int(MAX_FIELDS)) - 1; i >= 0; i--) {
    size_t colon = rest.find(':');
    std::string part = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    fields_[i].value = missing ? -1 : atof(part.c_str());
    ClampValue(i);
    UpdateText();
  }
  UpdateText();
}

// Counts the colons from the cursor to the end: in "1:05:09" a cursor on the 5 has one after it,
// so field 1 is active.
int QSpinner::GetActiveField() const {
  const char *t = edit_->GetText();
  int from = std::min(edit_->GetCursorX(), int(strlen(t)));
  int n = 0;
  for (const char *p = t + from; *p; p++) n += *p == ':';
  return n;
}

void QSpinner::MoveCursorToField(int field) {
  if (field < 0 || field >= count_) return;
  // Moving left raises the field number, since the highest field stands first.
  while (GetActiveField() < field && edit_->CursorLeft()) {}
  while (GetActiveField() > field && edit_->CursorRight()) {}
}

bool QSpinner::Event(QEvent *e) {
  if (e->target == down_ || e->target == up_) {
    if (e->type != QEVENT_CLICK) return false;
    if (e->target == down_)
      Decrement(GetActiveField(), 1);
    else
      Increment(GetActiveField(), 1);
  } else if (e->target == edit_) {
    if (e->type != QEVENT_KEY_RELEASE) return false;
    // Parsing follows each key release, so the numbers are clamped and the text rewritten while
    // the user types.
    ParseText(qstring(edit_->GetText()));
    if ((e->key & 0xFFFF) == QK_ENTER) {
      if (QWindowManager *wm = QAppGetWindowManager()) wm->FocusNext();
    }
    e->type = QEVENT_CLICK;
  } else {
    return false;
  }
  e->target = this;
  return QWindow::Event(e);
}
