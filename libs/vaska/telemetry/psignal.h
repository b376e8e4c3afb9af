// One telemetry signal: raw float samples on two axes. The time view is what
// was recorded (one sample per interval seconds from start); the distance
// view, built from the run's "distance" signal, holds one sample per metre.
// Queries read the active view; shown values are sample x factor + offset of
// the signal's type definition.
//
// Storage is fixed when the signal is made: sampling never allocates.
#pragma once

#include "vaska/telemetry/psignaltypedef.h"

#include <memory>

struct PAxisView {
  float *samples = nullptr; // owned by the signal
  int count = 0;            // in use
  int capacity = 0;         // allocated
  float start = 0;          // position of sample 0
  float interval = 0;       // seconds or metres between samples
};

class PSignal {
public:
  enum { LIVE_WRITTEN = 1, OWNS_DEF = 2, WARNED_FULL = 4 }; // flags
  enum { AXIS_TIME = 0, AXIS_DISTANCE = 1 };

  // With OWNS_DEF in flags the signal deletes def; table keeps the table def
  // lives in alive (null for an owned one).
  PSignal(int capacity, PSignalTypeDef *def, int flags,
          std::shared_ptr<PSignalTypeDefs> table = nullptr);
  ~PSignal();
  PSignal(const PSignal &) = delete;
  PSignal &operator=(const PSignal &) = delete;

  // Recording
  void Sample(float value, int timeMs); // appends to the active view; dropped when full
  void WriteLive(float value, int index);
  void Clear(); // both views emptied; the axis stays

  // Axes
  void SetXAxis(int axis);
  int GetXAxis() const { return axis_; }
  float GetTimeInterval() const { return views_[AXIS_TIME].interval; }
  int GetTimeCapacity() const { return views_[AXIS_TIME].capacity; } // what live writes may reach
  float GetInterval() const { return View().interval; }
  void SetInterval(float interval) { View().interval = interval; }
  void GetAxisView(PAxisView *view) const { *view = View(); }
  // Places the active view: start, interval and count (up to the capacity).
  // The samples stay the signal's own.
  void SetAxisView(const PAxisView *view);
  // Builds the distance view from the distance signal sampled alongside and
  // leaves it active.
  bool Generatedistance(PSignal *distance);

  // Queries on the active view
  int GetCount() const { return View().count; }
  int GetCapacity() const { return View().capacity; }
  float *GetSamples() { return View().samples; }
  const float *GetSamples() const { return View().samples; }
  bool HasValueAt(float x) const;
  float GetValueAt(float x) const; // scaled, interpolated; 0 where there is none
  float GetXOfIndex(int i) const { return View().start + float(i) * View().interval; }
  float GetStartX() const { return View().start; }
  float GetEndX() const { return View().start + float(View().count) * View().interval; }
  void GetMinMax(float *min, float *max) const; // raw; the definition's range when empty
  void GetDefRange(float *min, float *max) const;
  int FindFirstAtOrAbove(float value) const; // raw; -1 when none
  // Where a run of samples equal to value starts and ends.
  bool FindValueRange(float value, float *from, float *to) const;

  PSignalTypeDef *GetDef() const { return def_; }
  const qstring &GetKey() const { return def_->GetKey(); }
  int GetFlags() const { return flags_; }
  float GetLastValue() const { return lastValue_; }

private:
  PAxisView &View() { return views_[axis_]; }
  const PAxisView &View() const { return views_[axis_]; }
  bool PositionIndex(float x, int *i, float *frac) const;

  int flags_;
  int axis_ = AXIS_TIME;
  PAxisView views_[2]; // time, distance
  PSignalTypeDef *def_;
  std::shared_ptr<PSignalTypeDefs> table_;
  float lastValue_ = 0;
  int lastLiveIndex_ = 0;
};
