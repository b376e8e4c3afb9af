// A 4x4 transform, sixteen floats in OpenGL's column-major order: element
// (r, c) at 4c + r, translation at 12, 13, 14. Vectors are columns
// (v' = M v); A x B applied to a vector applies B first.
#pragma once

#include "kzm/math/dvector3.h"

class DMatrix3;
class DPlane3;
class DQuaternion;

class DMatrix4 {
public:
  float m[16];

  DMatrix4() { SetIdentity(); }
  explicit DMatrix4(float fill);
  void SetIdentity();
  void Copy(const DMatrix4 &o);

  void PostMultiply(const DMatrix4 &b);                  // this = this x b
  void PreMultiply(const DMatrix4 &a);                   // this = a x this
  void SetProduct(const DMatrix4 &a, const DMatrix4 &b); // this = a x b
  // out = this x b; out may be either operand.
  DMatrix4 &Multiply(DMatrix4 &out, const DMatrix4 &b) const;

  void TransformVector(const DVector3 &v, DVector3 &out) const; // upper 3x3 only
  void TransformPoint(const DVector3 &p, DVector3 &out) const;  // projective, divides by w
  void AddTranslation(const DVector3 &v);

  void Transpose();
  void GetTranspose(DMatrix4 &out) const;
  void Transpose3x3();
  void TransposeNegateTranslation();
  void InvertRigid(); // rotation plus translation only
  void GetRigidInverse(DMatrix4 &out) const;

  // Upper 3x3 from m; with full also zero translation and bottom row (0, 0, 0, 1).
  void FromMatrix3(const DMatrix3 &m3, bool full);
  void FromQuaternion(const DQuaternion &q); // element 15 is q's squared length
  void FromQuaternionTransposed(const DQuaternion &q);
  void ToQuaternion(DQuaternion &out) const;
  // Radians: Rz(c) Rx(b) Ry(a), so a is about y and applied first.
  void FromEuler(float a, float b, float c);
  void SetRotationX(float t);
  void SetRotationY(float t);
  void SetRotationZ(float t);
  void SetRotation(float angle, float x, float y, float z); // unit axis
  void Scale(float sx, float sy, float sz);                 // this = this x diag(s, 1)

  void SetPerspective(float fovY, float aspect, float nearZ, float farZ); // fovY in degrees
  void LookAt(const DVector3 &eye, const DVector3 &target, const DVector3 &up);
  // Columns side, up, forward; false (unchanged) when forward and up are
  // too close.
  bool MakeBasis(const DVector3 &forward, const DVector3 &up);
  // Flatten onto a plane from a point light or along a light direction.
  void MakeShadowPoint(const DPlane3 &plane, const DVector3 &light);
  void MakeShadowDirectional(const DPlane3 &plane, const DVector3 &dir);

  // As DMatrix3::ToEuler.
  void ToEuler(float &heading, float &bank, float &attitude) const;
  void DbgPrint(const char *label) const;
};

// The matrix as a table through the message output, headed "| Matrix4x4
// 'label'", one row of the matrix a line (translation last).
void kzmDumpMatrix4(const DMatrix4 &matrix, const char *label);

inline DMatrix4::DMatrix4(float fill) {
  for (float &e : m) e = fill;
}

inline void DMatrix4::SetIdentity() {
  for (int i = 0; i < 16; i++) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

inline void DMatrix4::Copy(const DMatrix4 &o) { *this = o; }

inline DMatrix4 &DMatrix4::Multiply(DMatrix4 &out, const DMatrix4 &b) const {
  // Column j of the product is this times column j of b. Built in a local
  // so that the compiler need not fear out aliasing an operand.
  float r[16];
  for (int j = 0; j < 4; j++)
    for (int row = 0; row < 4; row++)
      r[4 * j + row] = m[row] * b.m[4 * j] + m[4 + row] * b.m[4 * j + 1] +
                       m[8 + row] * b.m[4 * j + 2] + m[12 + row] * b.m[4 * j + 3];
  for (int i = 0; i < 16; i++) out.m[i] = r[i];
  return out;
}

inline void DMatrix4::PostMultiply(const DMatrix4 &b) { Multiply(*this, b); }
inline void DMatrix4::PreMultiply(const DMatrix4 &a) { a.Multiply(*this, *this); }
inline void DMatrix4::SetProduct(const DMatrix4 &a, const DMatrix4 &b) { a.Multiply(*this, b); }

inline void DMatrix4::TransformVector(const DVector3 &v, DVector3 &out) const {
  float x = m[0] * v.x + m[4] * v.y + m[8] * v.z;
  float y = m[1] * v.x + m[5] * v.y + m[9] * v.z;
  float z = m[2] * v.x + m[6] * v.y + m[10] * v.z;
  out.Set(x, y, z);
}

inline void DMatrix4::TransformPoint(const DVector3 &p, DVector3 &out) const {
  float x = m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12];
  float y = m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13];
  float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
  float w = m[3] * p.x + m[7] * p.y + m[11] * p.z + m[15];
  out.Set(x / w, y / w, z / w);
}

inline void DMatrix4::AddTranslation(const DVector3 &v) {
  m[12] += v.x;
  m[13] += v.y;
  m[14] += v.z;
}
