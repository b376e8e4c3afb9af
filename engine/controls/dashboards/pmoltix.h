// An in-game editor for a set of 2-D curves drawn over the 3-D view; the
// simulator opens one on its thirteen time-of-day curves ("edit tod"). It
// is a signal graph's panel with a curve on it instead of a signal: 24 hours
// across, the curve's y range (divided by the zoom) up.
//
//   AddGhostCurve x n, SetCurve       the set and the curve shown
//   Paint once a frame                 over the scene, in window pixels
//   HandleKey for every input event    mouse editing and the editor's keys
//
// Mouse: a point within 10 pixels of the pointer is selected; a press drags
// it (or adds a point there, inside the graph, and drags that); a drag moves
// only y, clamped to the curve's range; dragged out of the graph the point
// is switched off, and released there it is removed. Every edit sets
// CHANGED, which the curves' owner clears once it has caught up.
//
// The curves belong to their owner; the editor only points at them.
#pragma once

#include "engine/controls/dashboards/rsignalgraph.h"

#include <cstdint>

class QComm;
class QCurve;
class QEvent;

class PMoltix : public RSignalGraph {
public:
  enum { MAX_CURVES = 100 };
  enum { OPAQUE = 4, CHANGED = 8 }; // flags: background drawn; a curve changed
  enum { PICK_DISTANCE = 10 };      // pixels

  PMoltix(); // at (40, 40), the main window's size less 80 each way
  ~PMoltix();
  PMoltix(const PMoltix &) = delete;
  PMoltix &operator=(const PMoltix &) = delete;

  bool AddGhostCurve(QCurve *curve); // false when all slots are used
  void SetCurve(QCurve *curve);
  int FindGhost(const QCurve *curve) const; // first slot, or -1
  void Paint();
  bool HandleKey(QEvent *e); // true when the event was used up
  // Where the editor's lines go; the editor deletes the channel. Null: none.
  void SetComm(QComm *channel);

  int GetFlags() const { return flags_; }
  bool IsChanged() const { return (flags_ & CHANGED) != 0; }
  void SetChanged() { flags_ |= CHANGED; }
  void ClearChanged() { flags_ &= ~CHANGED; }
  int GetSelectedPoint() const { return selectedPoint_; }
  int GetDraggedPoint() const { return draggedPoint_; }
  bool IsDraggedOutside() const { return draggedOutside_ != 0; }
  void SetTimeCursor(float hours) { timeCursor_ = hours; }
  float GetTimeCursor() const { return timeCursor_; }
  float GetZoom() const { return zoom_; }
  QCurve *GetCurve() const { return curve_; }
  QCurve *GetGhost(int slot) const {
    return slot >= 0 && slot < MAX_CURVES ? curves_[slot] : nullptr;
  }
  int GetCurveCount() const { return curveCount_; }
  int GetCurrentIndex() const { return currentIndex_; }
  QComm *GetComm() const { return comm_; }

  // Between the current curve and window pixels (y down), through the
  // graph rectangle of the last Paint (the panel's until then).
  float ToScreenX(float x) const;
  float ToScreenY(float y) const;
  float FromScreenX(float sx) const;
  float FromScreenY(float sy) const;
  bool IsInsideGraph(float sy) const; // only the rows count
  int GetGraphX() const { return gx_; }
  int GetGraphY() const { return gy_; }
  int GetGraphWidth() const { return gw_; }
  int GetGraphHeight() const { return gh_; }

private:
  void Say(const char *text) const;
  void PickPoint(int mx, int my);
  void Drag(int my); // only y moves
  void PaintTexts();
  void PaintGrid();
  void PaintCurve();
  void SelectSlot(int slot);
  void Reload();
  void Save(QCurve *curve) const;
  float SpanX() const;
  float SpanY() const;

  int32_t selectedPoint_ = -1;
  int32_t draggedPoint_ = -1;
  int32_t draggedOutside_ = 0;
  float timeCursor_ = 0;
  float zoom_ = 1;
  QCurve *curve_ = nullptr;
  QCurve *curves_[MAX_CURVES] = {};
  int32_t curveCount_ = 0;
  int32_t currentIndex_ = -1;
  QComm *comm_ = nullptr;
  int gx_, gy_, gw_, gh_; // the graph rectangle
};
