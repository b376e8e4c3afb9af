// A rotation as a quaternion, stored w, x, y, z (scalar first). A unit
// quaternion q rotates v by q v q*. The identity is (1, 0, 0, 0).
#pragma once

#include "kzm/math/dvector3.h"

class DMatrix3;

class DQuaternion {
public:
  float w, x, y, z;

  DQuaternion() : w(1), x(0), y(0), z(0) {}
  DQuaternion(float w, float x, float y, float z) : w(w), x(x), y(y), z(z) {}

  void SetProduct(const DQuaternion &a, const DQuaternion &b); // this = a (x) b; may alias
  DQuaternion &operator*=(const DQuaternion &q);               // this = this (x) q
  float Dot(const DQuaternion &q) const;                       // four components
  void GetConjugate(DQuaternion &out) const;
  void Divide(DQuaternion &out, float s) const;
  float Length() const;
  void GetInverse(DQuaternion &out) const; // conjugate / length: the inverse of a unit one

  void FromAxisAngle(const DVector3 &axis,
                     float angle); // radians; a zero axis gives (cos, 0, 0, 0)
  // Angle in degrees. Without a defined axis (no rotation) the axis is
  // (0, 1, 0).
  void ToAxisAngle(DVector3 &axisOut, float &angleOut) const;
  // Degrees: the rotation Rx(ax) Ry(ay) Rz(az).
  void FromEuler(float ax, float ay, float az);
  // Radians: heading in out.y, attitude in out.z, bank in out.x.
  void ToEuler(DVector3 &out) const;
  void FromMatrix(const DMatrix3 &m); // approximate roots: unit to about 0.2 %

  // From this (t 0) to q (t 1), the short way.
  void NLerp(const DQuaternion &q, float t, DQuaternion &out) const;
  void Slerp(const DQuaternion &q, float t, DQuaternion &out) const;
  void DbgPrint(const char *label) const;
};

inline void DQuaternion::SetProduct(const DQuaternion &a, const DQuaternion &b) {
  float nw = a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z;
  float nx = a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y;
  float ny = a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x;
  float nz = a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w;
  w = nw;
  x = nx;
  y = ny;
  z = nz;
}

inline DQuaternion &DQuaternion::operator*=(const DQuaternion &q) {
  SetProduct(*this, q);
  return *this;
}

inline float DQuaternion::Dot(const DQuaternion &q) const {
  return w * q.w + x * q.x + y * q.y + z * q.z;
}

inline void DQuaternion::GetConjugate(DQuaternion &out) const { out = DQuaternion(w, -x, -y, -z); }

inline void DQuaternion::Divide(DQuaternion &out, float s) const {
  out = DQuaternion(w / s, x / s, y / s, z / s);
}

inline float DQuaternion::Length() const { return std::sqrt(Dot(*this)); }

inline void DQuaternion::Slerp(const DQuaternion &q, float t, DQuaternion &out) const {
  float c = Dot(q);
  if (std::fabs(c) >= 1) {
    out = *this;
    return;
  }
  DQuaternion target = q;
  if (c < 0) {
    target = DQuaternion(-q.w, -q.x, -q.y, -q.z);
    c = -c;
  }
  float theta = std::acos(c);
  float s = std::sqrt(1 - c * c);
  float a, b;
  if (std::fabs(s) < 0.001f) {
    a = 0.5f;
    b = 0.5f;
  } else {
    a = std::sin((1 - t) * theta) / s;
    b = std::sin(t * theta) / s;
  }
  out = DQuaternion(a * w + b * target.w, a * x + b * target.x, a * y + b * target.y,
                    a * z + b * target.z);
}
