// A point or direction in 3-D: three floats x, y, z, y up. A plain value
// type, copied freely and embedded in records and file formats.
#pragma once

#include "kzm/math/numeric.h"

#include <cmath>

// A new vector is zero and so has no direction. Normalize, GetNormalized and SetLength differ in
// what they make of such a vector, so choose between them by the fallback the caller can live
// with.
class DVector3 {
public:
  float x, y, z;

  DVector3() : x(0), y(0), z(0) {}
  DVector3(float x, float y, float z) : x(x), y(y), z(z) {}
  // Explicit, so that a plain number is not silently turned into a vector with three equal
  // components.
  explicit DVector3(float s) : x(s), y(s), z(s) {}
  void Set(float nx, float ny, float nz);

  // Component-wise; division by zero is not guarded.
  DVector3 &operator+=(const DVector3 &v);
  DVector3 &operator-=(const DVector3 &v);
  DVector3 &operator*=(float s);
  DVector3 &operator/=(float s);
  DVector3 &operator*=(const DVector3 &v);
  DVector3 &operator/=(const DVector3 &v);
  DVector3 operator-() const;
  void Negate();
  DVector3 operator+(const DVector3 &v) const;
  DVector3 operator-(const DVector3 &v) const;
  DVector3 operator*(float s) const;
  DVector3 operator/(float s) const;

  void Cross(const DVector3 &a, const DVector3 &b); // this = a x b
  float Dot(const DVector3 &v) const;
  void Lerp(const DVector3 &a, const DVector3 &b, float t); // t 0 gives a
  void Lerp(const DVector3 &v, float t);                    // t 0 keeps this

  float LengthSquared() const;
  float Length() const;
  // Below a squared length of 0.00001 the vector becomes (0, 1, 0).
  void Normalize();
  // Below a length of 0.00001, out becomes (0, 0, 0).
  void GetNormalized(DVector3 &out) const;
  // Below a length of 0.00001 the vector becomes (0, 0, 0).
  void SetLength(float len);
  float DistanceTo(const DVector3 &v) const;
  // Saves the root when only comparing: test it against the square of the limit.
  float SquaredDistanceTo(const DVector3 &v) const;

  bool operator==(const DVector3 &v) const; // exact
  bool operator!=(const DVector3 &v) const;
  bool IsZero() const; // all exactly 0
  bool IsNaN() const;  // any NaN or infinity
  void Wrap(float m);  // each component into [0, m) for m > 0
  void CycleAxes();    // (x, y, z) -> (z, x, y)
  void DbgPrint(const char *label) const;
};

// The arguments are copies, so a caller may pass this vector's own components in another order, as
// CycleAxes does.
inline void DVector3::Set(float nx, float ny, float nz) {
  x = nx;
  y = ny;
  z = nz;
}

inline DVector3 &DVector3::operator+=(const DVector3 &v) {
  x += v.x;
  y += v.y;
  z += v.z;
  return *this;
}

inline DVector3 &DVector3::operator-=(const DVector3 &v) {
  x -= v.x;
  y -= v.y;
  z -= v.z;
  return *this;
}

inline DVector3 &DVector3::operator*=(float s) {
  x *= s;
  y *= s;
  z *= s;
  return *this;
}

inline DVector3 &DVector3::operator/=(float s) {
  x /= s;
  y /= s;
  z /= s;
  return *this;
}

inline DVector3 &DVector3::operator*=(const DVector3 &v) {
  x *= v.x;
  y *= v.y;
  z *= v.z;
  return *this;
}

inline DVector3 &DVector3::operator/=(const DVector3 &v) {
  x /= v.x;
  y /= v.y;
  z /= v.z;
  return *this;
}

inline DVector3 DVector3::operator-() const { return DVector3(-x, -y, -z); }

inline void DVector3::Negate() {
  x = -x;
  y = -y;
  z = -z;
}

inline DVector3 DVector3::operator+(const DVector3 &v) const {
  return DVector3(x + v.x, y + v.y, z + v.z);
}

inline DVector3 DVector3::operator-(const DVector3 &v) const {
  return DVector3(x - v.x, y - v.y, z - v.z);
}

inline DVector3 DVector3::operator*(float s) const { return DVector3(x * s, y * s, z * s); }
inline DVector3 DVector3::operator/(float s) const { return DVector3(x / s, y / s, z / s); }

inline void DVector3::Cross(const DVector3 &a, const DVector3 &b) {
  // All three results are computed before Set writes, so a or b may be this vector. The order of
  // operands fixes the sign: (1, 0, 0) x (0, 1, 0) gives (0, 0, 1), and swapping them gives (0, 0,
  // -1).
  float cx = a.y * b.z - a.z * b.y;
  float cy = a.z * b.x - a.x * b.z;
  float cz = a.x * b.y - a.y * b.x;
  Set(cx, cy, cz);
}

inline float DVector3::Dot(const DVector3 &v) const { return x * v.x + y * v.y + z * v.z; }

inline void DVector3::Lerp(const DVector3 &a, const DVector3 &b, float t) {
  // t is not clamped, so values outside 0 to 1 extrapolate: from 0 to 8, t = 0.25 gives 2 and t =
  // 2 gives 16. The two-argument form passes this vector as a, which works because Set receives
  // finished values.
  float s = 1 - t;
  Set(t * b.x + s * a.x, t * b.y + s * a.y, t * b.z + s * a.z);
}

inline void DVector3::Lerp(const DVector3 &v, float t) { Lerp(*this, v, t); }

inline float DVector3::LengthSquared() const { return x * x + y * y + z * z; }
inline float DVector3::Length() const { return std::sqrt(LengthSquared()); }

inline void DVector3::Normalize() {
  float l2 = LengthSquared();
  // The limit is on the squared length, so it acts below a length of about 0.0032, much earlier
  // than in GetNormalized. (0.001, 0, 0) becomes (0, 1, 0) here but (1, 0, 0) there.
  if (l2 < 0.00001f) {
    Set(0, 1, 0);
    return;
  }
  *this *= 1 / std::sqrt(l2);
}

inline void DVector3::GetNormalized(DVector3 &out) const {
  float l = Length();
  // A zero result lets the caller detect a missing direction, which the up vector from Normalize
  // would hide.
  if (l < 0.00001f) {
    out.Set(0, 0, 0);
    return;
  }
  // The product is a temporary, so out may be this vector.
  out = *this * (1 / l);
}

inline void DVector3::SetLength(float len) {
  // The vector is scaled by len / l: (3, 4, 0) set to 10 is doubled to (6, 8, 0). A negative len
  // reverses the direction.
  float l = Length();
  if (l < 0.00001f) {
    Set(0, 0, 0);
    return;
  }
  *this *= len / l;
}

inline float DVector3::DistanceTo(const DVector3 &v) const {
  return std::sqrt(SquaredDistanceTo(v));
}

inline float DVector3::SquaredDistanceTo(const DVector3 &v) const {
  return (*this - v).LengthSquared();
}

inline bool DVector3::operator==(const DVector3 &v) const {
  // No tolerance, so results of different calculations rarely match. 0 equals -0, and a vector
  // holding a NaN differs even from itself.
  return x == v.x && y == v.y && z == v.z;
}

inline bool DVector3::operator!=(const DVector3 &v) const { return !(*this == v); }
inline bool DVector3::IsZero() const { return x == 0 && y == 0 && z == 0; }
inline bool DVector3::IsNaN() const { return kzmIsNaN(x) || kzmIsNaN(y) || kzmIsNaN(z); }

// Applying this three times restores the vector.
inline void DVector3::CycleAxes() { Set(z, x, y); }
