// The toolkit's list of text items: a sunken white box, one line per item,
// a vertical scroll bar shown only when the items outnumber the lines, single
// or multiple selection, a hover highlight, per-item colours, user data and
// indents. Choosing an item queues a click from the list; the owner then asks
// which item is selected.
#pragma once

#include "vendax/app/qwindow.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <vector>

class QFont;
class QScrollBar;

struct QListBoxItem {
  enum { SELECTED = 0x1, HOVER = 0x2 };

  qstring text;
  int state = 0;
  int indent = 0; // pixels added to the text's x
  int spare[2] = {0, 0};
  intptr_t data = -1;               // the owner's value, often a pointer
  QColor color{255, 255, 255, 255}; // white: the standard colours

  QListBoxItem() = default;
  explicit QListBoxItem(const char *t) : text(t) {}
  QListBoxItem(const QListBoxItem &o);
  QListBoxItem &operator=(const QListBoxItem &) = delete;
};

class QListBox : public QWindow {
public:
  enum {
    MULTI_SELECT = 0x01,
    FIT_ITEMS = 0x04, // as tall as the item count
    NO_SELECT = 0x08,
    NO_HOVER = 0x10,
  };

  QListBox(QWindow *parent, const QRect *rect, int flags);
  ~QListBox() override;
  const char *ClassName() const override { return "QListBox"; }

  void Hide() override;
  void Show() override;
  void Paint(QRect *area) override;
  bool Event(QEvent *e) override;
  virtual void GetItemSize(int *width, int *height);
  virtual void PaintItem(int index);

  // Items
  bool AddString(const char *text);
  bool InsertItem(QListBoxItem *item, int position); // the list owns it on success
  void RemoveItem(int index);
  void MoveItem(int from, int to);
  void Clear();     // also back to the top
  void RemoveAll(); // keeps the top
  bool ReadDirectory(const char *path);
  void Sort(); // by text, bytes unsigned, ascending
  int GetItemCount() const { return int(items_.size()); }
  QListBoxItem *GetItem(int index) const { return Valid(index) ? items_[index] : nullptr; }

  // Selection
  void Select(int index);
  void DeselectAll();
  int GetSelectedItem() const;
  bool SelectByText(const qstring &text);
  bool SelectByData(intptr_t data);

  // Item access; bad indices are ignored or give the default.
  const char *GetItemText(int index) const;
  void SetItemText(int index, const char *text);
  intptr_t GetItemData(int index) const;
  void SetItemData(int index, intptr_t data);
  int FindItem(intptr_t data) const;
  void SetItemColor(int index, const QColor &c);
  QColor GetItemColor(int index) const;
  bool IsItemVisible(int index) const;
  void SetItemIndent(int index, int indent);
  void GetItemRect(int index, QRect *out);

  // Layout
  bool SetVisibleLines(int n, bool relayout);
  void Relayout();
  void UpdateScrollBar();
  int GetVisibleLines() const { return visibleLines_; }
  int GetTop() const { return top_; }
  bool IsScrollBarShown() const { return scrollShown_; }
  QScrollBar *GetScrollBar() const { return scrollBar_; }

  int GetFlags() const { return listFlags_; }
  QWindow *GetScrollWindow() const;
  void SetExtraChild(QWindow *w) { extra_ = w; }
  QWindow *GetExtraChild() const { return extra_; }

private:
  bool Valid(int index) const { return index >= 0 && index < GetItemCount(); }
  int ItemHeight();
  int ScrollWidth() const; // when the bar is visible, else 0
  void DeleteItems();

  QWindow *extra_ = nullptr;
  QScrollBar *scrollBar_ = nullptr;
  int listFlags_;
  int top_ = 0;
  int visibleLines_ = 0;
  bool scrollShown_ = false;
  std::vector<QListBoxItem *> items_;
  QFont *font_ = nullptr;
};
