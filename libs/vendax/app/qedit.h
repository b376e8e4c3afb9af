// The toolkit's text field: a one-line entry field or a multi-line editor
// with an optional scroll bar. It edits a fixed-size buffer in place, shows up
// to 100 rows of it, keeps a cursor and a selection, exchanges text with the
// desktop clipboard and has a few programmer's-editor touches for C-like text
// (indentation after Enter, "}" and "#" right after it). Only rows marked
// dirty are repainted. A one-line field queues a click on Enter.
#pragma once

#include "vendax/app/qwindow.h"
#include "vendax/core/qcolor.h"
#include "vendax/image/qrect.h"

class QFont;
class QScrollBar;

class QEdit : public QWindow {
public:
  enum { // construction flags
    MULTILINE = 0x0001,
    MAY_GROW = 0x0004,       // newlines beyond the visible rows; the view may scroll down
    ENTER_CONSUMED = 0x0008, // one-line: Enter is consumed after its click is queued
    READ_ONLY = 0x0010,
    SPARE = 0x0020,
    PASSWORD = 0x0040, // shown as "*"; never copied to the clipboard
    SCROLLBAR = 0x0080,
    OVERWRITE = 0x0100,
    KEEP_DOT = 0x0200,   // overwrite never replaces or is replaced by "."
    KEEP_COLON = 0x0400, // ... ":"
    KEEP_DASH = 0x0800,  // ... "-"
    NO_SELECTION = 0x1000,
  };
  enum { // state bits
    MODIFIED = 0x01,
    AUTO_INDENT = 0x02, // set by the owner
    AFTER_NEWLINE = 0x04,
    MOUSE_SELECTING = 0x08,
    TAB_SPACES = 0x10, // set by the owner
  };
  enum { MAX_ROWS = 100, FIND_MAX = 80 };
  typedef void (*PasteProc)(QEdit *edit, const char *text);

  QEdit(QWindow *parent, const QRect *r, int size, const char *text, int flags);
  ~QEdit() override;
  const char *ClassName() const override { return "QEdit"; }
  void Paint(QRect *area) override;
  bool Event(QEvent *e) override;
  virtual void RepaintDirty();
  virtual char *PositionFromPoint(int x, int y, int *column, int *row);

  // Text; SetText keeps cursor, view and selection inside the new text.
  void SetText(const char *text);
  char *GetText() const { return text_; }
  int GetInt() const;
  int GetSize() const { return size_; }
  void SetFont(QFont *font);
  QFont *GetFont() const { return font_; }
  void SetTextColor(const QColor &c) { textColor_.Set(c); }

  void SetReadOnly() { editFlags_ |= READ_ONLY; }
  void SetEnterConsumed() { editFlags_ |= ENTER_CONSUMED; }
  void SetPassword() { editFlags_ |= PASSWORD; }
  int GetFlags() const { return editFlags_; } // the edit's flags, not the window's
  bool IsMultiLine() const { return editFlags_ & MULTILINE; }
  bool IsReadOnly() const { return editFlags_ & READ_ONLY; }
  bool GetSpareFlag() const { return editFlags_ & SPARE; }
  bool IsModified() const { return state_ & MODIFIED; }
  void SetModified() { state_ |= MODIFIED; }
  void ClearModified() { state_ &= ~MODIFIED; }
  // The owner sets AUTO_INDENT and TAB_SPACES here.
  int GetState() const { return state_; }
  void SetState(int s) { state_ = s; }
  void SetPasteProc(PasteProc f) { pasteProc_ = f; }
  bool HasFocusFlag() const { return focus_ != 0; }

  // Cursor
  int GetCursorX() const { return cx_; }
  int GetCursorY() const { return cy_; }
  char *GetCursorPointer() const { return rowStart_[cy_ > 0 ? cy_ : 0] + cx_; }
  char GetCharAtCursor() const { return *GetCursorPointer(); }
  int GetCursorLine() const;
  int GetTopLine() const;
  int GetRows() const { return rows_; }
  char *GetView() const { return view_; }
  void Goto(char *p);
  void ScrollTo(int line);
  bool Find(const char *text, int flags); // flags: 1 case-sensitive (refused), 4 backward

  // Selection and clipboard
  bool SelectAll();
  bool Cut();
  bool Copy();
  bool Paste();
  bool DeleteSelection();
  void ClearSelection();
  bool HasSelection() const { return selStart_ && selEnd_ && selStart_ != selEnd_; }
  bool IsInSelection(const char *p) const {
    return selStart_ && selStart_ <= p && selEnd_ && p <= selEnd_;
  }
  void StartSelection(char *p);
  void ExtendSelection(char *p);
  char *GetSelectionStart() const { return selStart_; }
  char *GetSelectionEnd() const { return selEnd_; }

  // Editing primitives
  bool InsertChar(char c);                         // false when refused or the buffer is full
  bool InsertText(const char *text, bool advance); // false when not all of it went in
  bool DeleteChar(int n);
  bool Delete() { return DeleteChar(1); }

  // Cursor primitives
  bool CursorLeft();
  bool CursorRight();
  bool CursorUp();
  bool CursorDown();
  void CursorHome();
  void CursorEnd();
  void ClampCursorX();
  void FixCursorRow();
  bool ScrollUp();
  bool ScrollDown();

  // Painting
  void PaintLine(int row);
  void MarkDirty(int row);
  void MarkAllDirty();
  void RecomputeLines();
  bool IsDirty(int row) const { return row >= 0 && row < rows_ && dirty_[row]; }

  void UpdateScrollBar(const char *text);
  void MakeScrollBar(const QRect *r, const char *text);
  QScrollBar *GetScrollBar() const { return scrollBar_; }

private:
  bool HandleKey(int key);
  bool TypeChar(char c);
  void DrawCursor();
  void SetCursorRow(int row) { cy_ = row < 0 ? 0 : row >= rows_ ? rows_ - 1 : row; }
  char *End() const;
  void ScrollBarFollows();

  int focus_ = 0;
  int editFlags_;
  int state_ = 0;
  char *text_ = nullptr;
  int size_;
  QScrollBar *scrollBar_ = nullptr;
  QFont *font_ = nullptr;
  QColor textColor_{0, 0, 0, 255};
  char *rowStart_[MAX_ROWS] = {};
  int rowLen_[MAX_ROWS] = {};
  char *view_ = nullptr;
  int rows_ = 1;
  unsigned char dirty_[MAX_ROWS] = {};
  int cx_ = 0, cy_ = 0;
  int wantedX_ = 0;
  char *selStart_ = nullptr, *selEnd_ = nullptr;
  signed char selDir_ = 0;
  int spare_ = 0;
  char *copyBuffer_ = nullptr;
  int copyCapacity_ = 0;
  PasteProc pasteProc_ = nullptr;
};

// The desktop clipboard, text only. QClipboardGet's text lives in one buffer
// of 4096 bytes that the next call overwrites.
bool QClipboardPut(QWindow *w, const char *text);
const char *QClipboardGet(QWindow *w);

// Small text helpers of the editor.
const char *QEditExpandTabs(const char *line, int len, bool password, char *out); // out: 256 bytes
int QEditIndentOf(const char *line);
bool QEditIsIdentChar(int c);
bool QEditIsCodeLine(const char *line);
int QEditCountLines(const char *text, int limit); // 1 + newlines, at most limit
const char *QEditSkipLines(const char *text, int n);
const char *QEditLineStartBack(const char *text, const char *p);
int QEditCopyLine(const char *line, char *out, int outSize);
int QEditLineLength(const char *line);
