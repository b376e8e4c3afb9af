// An axis-aligned box: minimum x, y, z then maximum x, y, z. Made without
// arguments all six values are 0. A box accumulated from points starts at
// DBOX_START_MIN / DBOX_START_MAX on every axis and keeps them when it sees
// no point.
#pragma once

#include "kzm/math/dvector3.h"

class DMatrix3;
class DMatrix4;

constexpr float DBOX_START_MIN = 99999.0f;
constexpr float DBOX_START_MAX = -99999.0f;

class DBox {
public:
  DVector3 min, max;

  DBox() {}
  DBox(const DVector3 &lo, const DVector3 &hi) : min(lo), max(hi) {}
  DBox &Set(const DVector3 &lo, const DVector3 &hi);
  void Clear(); // all six 0

  void Union(const DBox &other);
  // min <= p < max on every axis: the maximum faces are outside.
  bool Contains(float x, float y, float z) const;
  bool Contains(const DVector3 &p) const { return Contains(p.x, p.y, p.z); }
  // Strict on every axis: boxes that only touch do not overlap.
  bool Overlaps(const DBox &other) const;

  void GetCenter(DVector3 &out) const;
  void GetSize(DVector3 &out) const;
  float SizeX() const { return max.x - min.x; }
  float SizeY() const { return max.y - min.y; }
  float SizeZ() const { return max.z - min.z; }
  float Volume() const { return SizeX() * SizeY() * SizeZ(); }
  float GetRadius() const; // half the diagonal
  // Corner n: bit 0x1 takes max x, 0x2 max y, 0x4 max z; (0, 0, 0) outside 0..7.
  DVector3 GetCorner(int n) const {
    if (n < 0 || n > 7) return DVector3(0, 0, 0);
    return DVector3(n & 1 ? max.x : min.x, n & 2 ? max.y : min.y, n & 4 ? max.z : min.z);
  }
  void Scale(float s); // about the origin
  void Grow(float e);

  // The box of the segment start .. start + len * dir.
  void SetFromSegment(const DVector3 &start, const DVector3 &dir, float len);
  // The box around a box of the given half sizes, rotated and moved to centre.
  void SetFromOrientedBox(const DVector3 &centre, const DVector3 &halfSize,
                          const DMatrix4 &rotation);
  void SetFromOrientedBox(const DVector3 &centre, const DVector3 &halfSize,
                          const DMatrix3 &rotation);

  void DbgPrint(const char *label) const;
  void DbgPrintNamed(const char *label) const;
};

inline DBox &DBox::Set(const DVector3 &lo, const DVector3 &hi) {
  min = lo;
  max = hi;
  return *this;
}

inline void DBox::Clear() {
  min.Set(0, 0, 0);
  max.Set(0, 0, 0);
}

inline bool DBox::Contains(float x, float y, float z) const {
  return x >= min.x && x < max.x && y >= min.y && y < max.y && z >= min.z && z < max.z;
}

inline bool DBox::Overlaps(const DBox &o) const {
  return max.x > o.min.x && min.x < o.max.x && max.y > o.min.y && min.y < o.max.y &&
         max.z > o.min.z && min.z < o.max.z;
}
