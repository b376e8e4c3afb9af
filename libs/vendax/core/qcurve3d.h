// A value z over a rectangular grid in x and y, evaluated bilinearly. Stored
// in a settings tree under a dotted prefix with the keys of the 2-D curve
// (xname, yname, point<n>.x/.y/.type) plus point<n>.z and the grid size:
// points (nx * ny), pointsx, pointsy. A file with only "points" loads as one
// row. Point (ix, iy) is record ix + iy * nx; columns share their x (read
// from row 0) and rows their y (read from column 0).
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class QInfo;

struct QCurve3DPoint {
  float x, y, z;
  int16_t type; // 1 is the ordinary type
  int16_t spare;
};
static_assert(sizeof(QCurve3DPoint) == 16);

class QCurve3D {
public:
  QCurve3D(); // axes "X-axis", "Y-axis", "Z-axis", grid 0 x 0, room for 50 points
  ~QCurve3D();
  QCurve3D(const QCurve3D &) = delete;
  QCurve3D &operator=(const QCurve3D &) = delete;

  // Replaces the array by n zeroed records; a grid that no longer fits
  // becomes 0 x 0. Out of memory leaves the grid empty with no array.
  void AllocPoints(int n);
  // Grows the array (to twice the points, all zeroed) when nx * ny reaches
  // its capacity. Negative sizes count as 0.
  void SetSize(int nx, int ny);
  void Clear(); // grid 0 x 0
  int GetSizeX() const { return nx_; }
  int GetSizeY() const { return ny_; }
  int GetCapacity() const { return capacity_; }

  // Column and row positions; 0 outside the grid. Setters out of range do nothing.
  float GetX(int ix) const;
  float GetY(int iy) const;
  void SetX(int ix, float x); // every point of the column
  void SetY(int iy, float y); // every point of the row
  // Both indices clamped into the grid; 0 for an empty grid.
  float GetPointZ(int ix, int iy) const;
  // Only the flat index ix + iy * nx is checked against the grid.
  void SetZ(int ix, int iy, float z);
  void SetPointType(int ix, int iy, int type);
  int GetPointType(int ix, int iy) const; // 0 outside
  void Scale(float fx, float fy, float fz);

  // Extremes of z with the position of the first point that has it (both
  // optional); an empty grid gives -9999999 (GetMaxZ) or 9999999 (GetMinZ)
  // and position -1, -1.
  float GetMaxZ(int *ix = nullptr, int *iy = nullptr) const;
  float GetMinZ(int *ix = nullptr, int *iy = nullptr) const;
  // Maps z linearly onto 0..1; false and nothing changed when the spread of z
  // is under 0.1.
  bool NormalizeZ();

  // Bilinear value, x and y held inside the grid; a grid of one row or one
  // column interpolates along the axis it has. 0 for an empty grid.
  float GetValue(float x, float y) const;

  // As QCurve::Load and QCurve::Save; the z name is neither loaded nor saved.
  bool Load(QInfo *info, const char *name);
  bool Save(QInfo *info, const char *name);

  qstring xname, yname, zname;

private:
  void OutOfMemory(long long points); // reports, then leaves the grid empty with no array

  QCurve3DPoint *points_;
  int nx_, ny_;
  int capacity_;
  qstring source_;
};
