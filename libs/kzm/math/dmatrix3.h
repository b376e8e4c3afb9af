// A 3x3 rotation, nine floats in row-major order: element (r, c) at 3r + c.
// Vectors are columns (v' = M v). The physics and car code hand body
// orientations over in this type.
#pragma once

#include "kzm/math/dvector3.h"

class DMatrix4;
class DQuaternion;

class DMatrix3 {
public:
  float m[9];

  DMatrix3() { SetIdentity(); }
  void SetIdentity();

  void FromQuaternion(const DQuaternion &q); // q of unit length
  // Any length: n is the caller's squared length of q.
  void FromQuaternionSquaredNorm(const DQuaternion &q, float n);
  void FromMatrix4(const DMatrix4 &m4);                     // the upper 3x3, same matrix
  void Transform(const DVector3 &src, DVector3 &dst) const; // dst = M src
  void PostMultiply(const DMatrix3 &b);                     // this = this x b

  // Heading about y, attitude about z, bank about x (radians) of
  // Ry(heading) Rz(attitude) Rx(bank). Near attitude +-90 degrees the turn
  // is reported in heading and bank, attitude 0.
  void ToEuler(float &heading, float &bank, float &attitude) const;
  float GetAttitude() const; // 0 near the poles

  // new (i, j) = old ((j + 1) mod 3, (i + 1) mod 3): to and from the
  // physics library's axis order.
  void TransposeCycleAxes();
  void TransposeCycleAxesBack();
  void DbgPrint(const char *label) const;
};

inline void DMatrix3::SetIdentity() {
  for (int i = 0; i < 9; i++) m[i] = (i % 4 == 0) ? 1.0f : 0.0f;
}

inline void DMatrix3::Transform(const DVector3 &s, DVector3 &dst) const {
  float x = m[0] * s.x + m[1] * s.y + m[2] * s.z;
  float y = m[3] * s.x + m[4] * s.y + m[5] * s.z;
  float z = m[6] * s.x + m[7] * s.y + m[8] * s.z;
  dst.Set(x, y, z);
}
