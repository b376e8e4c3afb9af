// A numeric spinner: a one-line field in overwrite mode with up and down
// buttons, holding one to three numbers shown highest field first and
// separated by colons (hours:minutes:seconds). The fields share a minimum;
// each has an exclusive maximum, a step (the smallest change and the
// decimals shown) and a large step (the change per button click). With wrap
// a field that runs over carries into the next one. The spinner re-targets
// its buttons' clicks and its field's key releases to itself, so they travel
// on to its parents as the spinner's click.
#pragma once

#include "vendax/app/qwindow.h"
#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <string>

class QButton;
class QEdit;

class QSpinner : public QWindow {
public:
  enum { LEADING_ZEROS = 0x1, WRAP = 0x2, SEPARATE_BIG_STEP = 0x4 };
  enum { MAX_FIELDS = 3 };
  struct Field {
    double value = 0;
    double max = 100; // exclusive: without wrap the largest value is max - step
    double step = 1;
    double bigStep = 1;
  };

  QSpinner(QWindow *parent, const QRect *r);
  ~QSpinner() override;
  void Hide() override;
  void Show() override;
  void Paint(QRect *area) override;
  bool Event(QEvent *e) override;
  using QWindow::Move;
  void Move(int x, int y); // with its three children

  // Field indices outside 0..2 change nothing.
  void SetValue(int field, double value);
  void SetMax(int field, double max); // clamps; the text is not updated
  void SetStep(int field, double step);
  void SetBigStep(int field, double step); // only with SEPARATE_BIG_STEP
  double GetStep(int field) const;
  double GetValue(int field) const { return Valid(field) ? fields_[field].value : 0; }
  double GetMax(int field) const { return Valid(field) ? fields_[field].max : 0; }
  void SetMin(double min) { min_ = min; }
  double GetMin() const { return min_; }
  void SetFlags(int flags) { flags_ = flags; }
  int GetFlags() const { return flags_; } // the spinner's flags, not the window's
  void SetFieldCount(int n) { count_ = n; }
  int GetFieldCount() const { return count_; }

  void ClampValue(int field); // -1: every shown field
  void Increment(int field, double amount);
  void Decrement(int field, double amount);
  void UpdateText();
  void ParseText(const qstring &text);
  int GetActiveField() const; // the field under the field's cursor
  void MoveCursorToField(int field);

  QEdit *GetEdit() const { return edit_; }
  QButton *GetUpButton() const { return up_; }
  QButton *GetDownButton() const { return down_; }

private:
  static bool Valid(int field) { return field >= 0 && field < MAX_FIELDS; }

  double min_ = 0;
  int flags_ = 0;
  Field fields_[MAX_FIELDS];
  int count_ = 1;
  QButton *up_ = nullptr;
  QButton *down_ = nullptr;
  QEdit *edit_ = nullptr;
};

// text trimmed to the decimals of step ("2.500000" with step 0.1: "2.5").
void QSpinnerFormatToStep(double step, std::string *text);
