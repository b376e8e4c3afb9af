// A progress bar with an optional text over it.
#pragma once

#include "vendax/app/qwindow.h"
#include "vendax/core/qcolor.h"

class QFont;

class QProgress : public QWindow {
public:
  enum { CENTRED = 0, LEFT = 1, LEFT_FLUSH = 2 }; // alignments of the text

  QProgress(QWindow *parent, const QRect *rect, const char *text);
  ~QProgress() override;
  const char *ClassName() const override { return "QProgress"; }

  // Both are scaled down together until neither is above 1000.
  void SetProgress(int current, int total, bool repaint);
  int GetCurrent() const { return current_; }
  int GetTotal() const { return total_; }
  const char *SetText(const char *text); // null: an empty text
  const char *GetText() const { return text_; }
  void SetAlignment(int a) { alignment_ = a; }
  void SetTextColor(const QColor *c) { textColor_.Set(*c); }
  int GetBarLength() const; // the white part's width in pixels

  void Paint(QRect *area) override;

private:
  QColor textColor_{0, 0, 0, 255};
  char *text_ = nullptr;
  QFont *font_ = nullptr;
  int alignment_ = CENTRED;
  int current_ = 0;
  int total_ = 1;
};
