// Mode 7, traffic: the track's traffic waypoint graph. Waypoints are dropped
// at the pick start and linked forward, left and right; the Ctrl keys do
// what the buttons do and go no further.
#pragma once

#include "editormode.h"

class Editor;
class RTrafficGrid;
struct RTrafficWayPoint;

class TrafficMode final : public EditorMode {
public:
  explicit TrafficMode(Editor &editor) : editor_(editor) {}
  const char *Caption() const override { return "Traffic (F8)"; }
  void Activate() override;
  void Operation(int i) override;
  bool Key(int key, QWindow *) override;
  bool KeyMayConsume() const override { return true; }
  void Hud() override;
  void Paint(int) override;

  void ClearSelection();
  int Selected(); // -1: none
  float DefaultVelocity();

private:
  RTrafficGrid *TrafficGrid();
  int WayPointCount();
  RTrafficWayPoint *SelectedWayPoint();
  bool AskWayPointIndex(int *out, bool allowNone);
  void NewWayPoint();
  void AddLinkedWayPoint(int side);
  void MoveWayPoint();
  void RemoveWayPoint();
  void SelectWayPoint();
  void SetLink(int side);
  void EditVelocity();
  void SetDefaultVelocity();
  void NextWayPoint();
  void PreviousWayPoint();

  Editor &editor_;
  int selectedWayPoint_ = -1;
  float defaultVelocity_ = 10;
};
