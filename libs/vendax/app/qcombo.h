// The combo box: a read-only field, a drop button and a hidden list that
// pops up below the field (or above it, or shorter until it fits) and runs
// a small modal loop until an entry is picked or the user clicks elsewhere.
// A pick puts the entry's text into the field; the drop button's click
// reaches the owner as the combo's own click.
#pragma once

#include "vendax/app/qwindow.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class QButton;
class QEdit;
class QListBox;

class QCombo : public QWindow {
public:
  enum { FIT_LIST = 0x2 }; // the list is as tall as its items

  QCombo(QWindow *parent, const QRect *rect, int textSize, int flags);
  ~QCombo() override;
  const char *ClassName() const override { return "QCombo"; }

  void Hide() override;
  void Show() override;
  void Paint(QRect *area) override;
  bool Event(QEvent *e) override;
  virtual void Select(int index);

  bool AddString(const char *text);
  void Clear();
  bool SelectByData(intptr_t data);
  bool SelectByText(const qstring &text);
  int GetSelectedItem() const;
  const char *GetText() const;
  void SetText(const char *text);
  void Sort();
  void SetListLines(int n);
  void Move(int x, int y);
  using QWindow::Move;

  QEdit *GetEdit() const { return edit_; }
  QButton *GetButton() const { return button_; }
  QListBox *GetList() const { return list_; }
  static bool IsPopupRunning();

private:
  void Popup();
  void PlaceList();
  static bool PopupProc(QEvent *e);

  QEdit *edit_ = nullptr;
  QButton *button_ = nullptr;
  QListBox *list_ = nullptr;
};
