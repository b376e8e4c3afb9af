// A 2-D curve: points sorted by x, evaluated by linear interpolation, with
// axis names, ranges and grid steps for display. Stored in a settings tree
// under a dotted prefix; a .crv file holds one under "curve":
//
//   curve
//   {
//     xname=rpm            yname, xsteps, ysteps, xmin, ymin, xmax, ymax alike
//     points=2
//     point0
//     {
//       x=0.000000
//       y=0.500000
//       type=2             only when not 1
//     }
//     ...
//   }
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class QInfo;

struct QCurvePoint {
  enum { DISABLED = 0x1 }; // flags: skipped when evaluating (never saved)

  float x, y;
  float spare;  // unused by the curve, never saved
  int16_t type; // 1 for points made by the editors
  int16_t flags;
};
static_assert(sizeof(QCurvePoint) == 16);

class QCurve {
public:
  QCurve(); // axes "X-axis" and "Y-axis", ranges 0..100, 20 steps, room for 50 points
  ~QCurve();
  QCurve(const QCurve &) = delete;
  QCurve &operator=(const QCurve &) = delete;

  // Reallocates to n records, keeping the first ones and zeroing the rest.
  // Out of memory leaves the curve empty with no array.
  void AllocPoints(int n);
  void Clear(); // no points; the array stays

  int GetCount() const { return count_; }
  int GetCapacity() const { return capacity_; }
  QCurvePoint *GetPoint(int i) const; // null outside 0..count-1
  int FindIndex(float x) const;       // first point with a greater x; count when none
  const char *GetSourceName() const { return source_.GetCString(); }

  // Editing. A point goes after every point with an x less than or equal to
  // its own; -1 when memory runs out. MovePoint changes nothing when x would
  // pass a neighbour's x. Invalid indices are ignored (types read as 0).
  int AddPoint(float x, float y, int type);
  void MovePoint(int i, float x, float y);
  void RemovePoint(int i);
  void SetPointType(int i, int type);
  int GetPointType(int i) const;
  void Scale(float fx, float fy);
  void Offset(float dx, float dy);

  // Extremes of y with the x of the first point that has it (x optional);
  // an empty curve gives -9999999 (GetMaxY) or 9999999 (GetMinY) for both.
  float GetMaxY(float *x = nullptr) const;
  float GetMinY(float *x = nullptr) const;
  // Maps y linearly onto 0..1; false and nothing changed when the spread of y
  // is under 0.1.
  bool NormalizeY();

  // The value at x; the ends are held outside, disabled points are skipped.
  // Allocates nothing and logs nothing.
  float GetValue(float x) const;

  // Load: missing keys give their defaults; false only when memory runs out.
  // Save removes the keys of an older curve there that this one doesn't use,
  // then writes the tree's file; false when a key can't be set or the file
  // can't be written.
  bool Load(QInfo *info, const char *name);
  bool Save(QInfo *info, const char *name);

  qstring xname, yname;
  int32_t xsteps, ysteps;
  float xmin, ymin, xmax, ymax;

private:
  void OutOfMemory(); // reports, then leaves the curve empty with no array

  QCurvePoint *points_;
  int count_;
  int capacity_;
  qstring source_;
};
