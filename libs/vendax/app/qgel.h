// Gels: sprite-like drawables kept in depth order and repainted only where
// they changed, through the canvas's blit queue. A gel marked dirty twice is
// painted in two passes, once for each buffer of a double-buffered window.
#pragma once

#include "vendax/core/qobject.h"
#include "vendax/image/qrect.h"

class QCanvas;
class QGelList;

// Position, size, flags and group of a drawable, without any list membership or depth.
class QBasicGel : public QObject {
public:
  // DIRTY asks for a repaint. DIRTY_AGAIN beside it asks for one more, since each Repaint pass
  // clears just one of the two. Without SNAPSHOT, SavePosition does nothing.
  enum { SNAPSHOT = 0x01, HIDDEN = 0x02, DIRTY = 0x08, DIRTY_AGAIN = 0x10 };

  explicit QBasicGel(int flags = 0);
  const char *ClassName() const override { return "QBasicGel"; }
  // Sets no dirty flag, unlike QGel::SetCoord, so a move made this way needs its own Invalidate.
  virtual void SetXYZ(int x, int y, int z) { x_ = x, y_ = y, z_ = z; }
  virtual int GetWidth() { return width_; }
  virtual int GetHeight() { return height_; }
  virtual int Query() { return 0; }
  virtual void Paint() { GetWidth(), GetHeight(); }
  virtual void Paint2() { Paint(); }

  int GetX() const { return x_; }
  int GetY() const { return y_; }
  int GetZ() const { return z_; }
  void SetSize(int w, int h) { width_ = w, height_ = h; }
  void SetFlags(int bits) { flags_ |= bits; }
  void ClearFlags(int bits) { flags_ &= ~bits; }
  int GetFlags() const { return flags_; }
  void SetGroup(int g) { group_ = g; }
  int GetGroup() const { return group_; }
  void SetCanvas(QCanvas *c) { canvas_ = c; }
  QCanvas *GetCanvas() const { return canvas_; }
  // Uses the virtual size getters, so a subclass that computes its size gets a matching rectangle.
  void GetRect(QRect *r) { *r = QRect(x_, y_, GetWidth(), GetHeight()); }
  // True once a hidden gel has been through its last repaint pass; until then it still has to be
  // erased.
  bool IsGone() const { return (flags_ & HIDDEN) && !(flags_ & DIRTY); }

protected:
  int x_ = 0, y_ = 0, z_ = 0, width_ = 0, height_ = 0;
  int flags_;
  int group_;
  QCanvas *canvas_ = nullptr;
};

void QBasicGelSetDefaultGroup(int group);

// A gel that can belong to one QGelList at a time and leaves it on destruction.
class QGel : public QBasicGel {
public:
  explicit QGel(int flags = 0);
  ~QGel() override;
  const char *ClassName() const override { return "QGel"; }
  void Paint() override {}
  // Axis 0 is x and 1 is y; other axes are ignored. An unchanged value causes no repaint.
  virtual void SetCoord(int axis, int value);
  virtual int GetCoord(int axis) const { return axis == 0 ? x_ : axis == 1 ? y_ : z_; }
  virtual void AfterPaint() {}
  // Redraws the part r of this gel (relative to its position).
  virtual void PaintPart(const QRect &r);

  // Changes the stacking order without marking the gel dirty.
  void SetDepth(int depth);
  int GetDepth() const { return depth_; }
  void Show();
  void Hide();
  void Invalidate() { flags_ |= DIRTY | DIRTY_AGAIN; }
  void SavePosition();
  void GetPrevRect(QRect *r) const { *r = prev_; }
  QGelList *GetList() const { return list_; }

private:
  friend class QGelList;
  int depth_ = 0;
  // Rectangles from the last two SavePosition calls, prev_ being the older.
  QRect cur_, prev_;
  // Set by Add, cleared by Remove and by the list's destructor.
  QGelList *list_ = nullptr;
  QGel *next_ = nullptr;
};

class QGelList : public QObject {
public:
  enum { SORTED = 0x1 };
  explicit QGelList(int flags = 0);
  ~QGelList() override;
  const char *ClassName() const override { return "QGelList"; }

  // Returns false, after logging an error, for a gel that is already in a list. The gel keeps its
  // own canvas; SetCanvas affects only gels present at the time.
  bool Add(QGel *gel);
  void Remove(QGel *gel);
  void SetCanvas(QCanvas *c);
  QCanvas *GetCanvas() const { return canvas_; }
  bool NeedsRepaint() const;
  void Invalidate();
  void HideAll();
  void HideGroup(int group);
  void ShowAll();
  void ShowGroup(int group);
  QGel *FindAt(int x, int y) const;
  // An empty list gives 0, which can't be told from a real depth of 0.
  int GetMaxDepth() const;
  int GetMinDepth() const;
  // Paints every gel whatever its flags and leaves those flags alone.
  void PaintAll();
  void SavePositions();
  void Sort();
  void Repaint();
  void ClearSorted() { flags_ &= ~SORTED; }
  QGel *GetHead() const { return head_; }

private:
  void RepairNeighbours(QGel *g);
  int flags_;
  QGel *head_ = nullptr;
  QCanvas *canvas_ = nullptr;
};

// The application's gel list and BC canvas: where new gels go.
void QAppSetGelList(QGelList *list);
QGelList *QAppGetGelList();
void QAppSetBCCanvas(QCanvas *canvas);
QCanvas *QAppGetBCCanvas();
