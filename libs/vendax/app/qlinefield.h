// A plain one-line text field over a fixed-size buffer: typing appends,
// Backspace removes the last character, Enter queues a click from the field.
// It stands where the combo box and the file dialog want the toolkit's text
// editor field and offers the same calls they use.
#pragma once

#include "vendax/app/qwindow.h"

#include <vector>

class QFont;

class QLineField : public QWindow {
public:
  enum { ENTER_CONSUMED = 0x0008, READ_ONLY = 0x0010 };

  // size: characters the field holds; the field is the font's height + 8 tall.
  QLineField(QWindow *parent, const QRect *r, int size, const char *text, int flags);
  ~QLineField() override;
  const char *ClassName() const override { return "QLineField"; }

  void SetText(const char *text); // cut to the field's size
  char *GetText() { return text_.data(); }
  int GetSize() const { return int(text_.size()) - 1; }
  void SetReadOnly() { editFlags_ |= READ_ONLY; }
  bool IsReadOnly() const { return editFlags_ & READ_ONLY; }

  void Paint(QRect *area) override;
  bool ButtonPress(int button, int x, int y) override;
  bool KeyPress(int key, int x, int y) override;

private:
  std::vector<char> text_;
  int editFlags_;
  QFont *font_ = nullptr;
};
