// The road-spline mode's working parts: the cross-sections it adds, removes
// and rolls, its selection of lines, the stepping of the pick line from one
// pair of road-edge vertices to the next, and the free spline's geometry.
#pragma once

#include "editormode.h"
#include "splinepanel.h"

#include "kzm/math/dvector3.h"

#include <vector>

class DGeobData;
class Editor;
class QCheck;
class QSpinner;
struct QRect;
struct SpinnerSetup;
class QWindow;
struct RSplineLine;
class RSplineRep;
class RTrackVRML;

// Mode 4, road splines: the track's cross-sections, the search along the
// road's edges (splinesearch.cpp) and the panel (splinepanel.cpp), whose
// widgets live from start-up to exit and show only in this mode.
class SplinesMode final : public EditorMode {
public:
  explicit SplinesMode(Editor &editor) : editor_(editor) {}
  const char *Caption() const override { return "Road splines (F5)"; }
  void Activate() override;
  void Operation(int button) override;
  bool Key(int key, QWindow *) override; // always false: global keys still run
  void Hud() override;
  void Paint(int) override;

  // ---- the mode (modesplines.cpp) ----
  // The line of the selection in the order taken; entries may lie outside
  // the track's lines (skipped where a line is addressed).
  std::vector<int> &SplineSelection();
  void AddSplineLine(); // at the pick line
  void RemoveLastSplineLine();
  // With modifiers: Ctrl rolls 50 times n, else Shift 10 times.
  void RollSplines(int n, bool withModifiers);
  void ShiftSelectionBack();
  void ShiftSelectionForward();
  void ExtendSelection();
  void ShrinkSelection();
  // The stroke: a press (emptied unless Ctrl keeps it) and a drag from the
  // pick start to the pick end, taking every line it crosses.
  void SplineStrokePress(bool ctrl);
  void SplineStrokeMotion();
  int SplineAxisShown(); // 0 X, 1 Y, 2 Z, 3 none
  float SplineZoom();

  // ---- the search (splinesearch.cpp) ----
  // Moves the pick line to the next pair of edge vertices. With checks,
  // false when the search must stop: the road closed on the first line, a
  // jump of more than 20 m from the last line, or no vertex ahead.
  bool FindNextCrossSection(bool withChecks);
  bool IsSplineSemiAutoOn();
  void StartSplineSemiAuto();
  void StopSplineSemiAuto();
  void SplineSemiAutoStep(); // once a frame; nothing unless running
  void SplineFullAuto();

  // ---- the panel (splinepanel.cpp) ----
  SplinePanel &GetSplinePanel();
  void CreateSplinePanel(const QRect &rect);
  void ShowSplinePanel();
  void HideSplinePanel();
  bool IsSplinePanelVisible();
  bool IsSnapToVertexOn();
  bool IsGripSelectOn();
  bool IsSplineGripShown();                 // "Show grip level visually"
  bool IsSplinePreviewHidden();             // "Hide preview"
  const RSplineRep *SplinePreview();        // null before the panel exists
  void SetSplineGripInfo(const char *text); // the "Grip" tab's label
  QCheck *SplinePanelSnapBox();
  bool SplinePanelClick(QWindow *widget);
  void RegenerateFreeSpline();
  void ApplySplinePreview();
  void DestroySplinePanel();

private:
  RSplineRep *Rep();
  bool ViewKey(int key);
  void EditKey(int key);
  void ShiftSelection(int by);
  void AddFinalSplineLine();
  template <class W> W *Own(W *w);
  template <class W> W *OnTab(int tab, W *w);
  QSpinner *LabelledSpinner(const QRect &area, int *y, const SpinnerSetup &setup, int tab);
  void BuildFreeTab(const QRect &area, int y);
  void BuildGripTab(const QRect &area, int y);
  void BuildDecoratorTab(const QRect &area, int y);
  void ApplyGrip();
  void CloseLoop();

  static constexpr int AXIS_NONE = 3;

  Editor &editor_;
  int axis_ = AXIS_NONE;
  float zoom_ = 5.0f;
  int base_ = 0;
  float minimum_ = 0, maximum_ = 0;
  std::vector<int> selectedLines_;
  bool semiAuto_ = false;
  bool fullAuto_ = false; // its dialog's polling hands out events: no second run inside it
  SplinePanel panel_;
};

// ---- the search (splinesearch.cpp) ----
// The nearest vertex of the track's models ahead of p (ahead: the vertical
// crossed with t - p) lying between 60 and 120 degrees from the way back to
// t; false, out untouched, when none qualifies.
bool FindNextEdgeVertex(const RTrackVRML *track, const DVector3 &p, const DVector3 &t,
                        DVector3 *out);
// The index of the first reference in the geob's triangle list to a vertex
// exactly at p; -1 when none.
int FindVertexIndex(const DGeobData *geob, const DVector3 &p);
// The first geob of the first model that has one, and the index in it of a
// vertex exactly at p; false when that geob has no such vertex.
bool FindStartVertex(const RTrackVRML *track, const DVector3 &p, const DGeobData **geob,
                     int *index);

// ---- the free spline (splinefree.cpp) ----
// Out holds `last` and then count lines that continue it: straight (radius
// 0) over length, or along an arc of that radius (its sign the side of the
// centre), each width wide.
void BuildFreeSpline(const RSplineLine &last, float length, int count, float width, float radius,
                     RSplineRep *out);
