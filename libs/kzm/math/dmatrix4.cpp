/*
 * Builds, inverts and converts 4x4 transforms stored by column, with element (r, c) at 4c + r and
 * the translation in m[12] to m[14]. Rotation setters start from identity and so discard what the
 * matrix held, while Scale and the transposes change it in place. LookAt and FromEuler compose
 * several matrices, where the order of multiplication decides the result. The two shadow builders
 * differ only in the light vector and factor they hand to a shared helper.
 */
#include "kzm/math/dmatrix4.h"

#include "kzm/math/dmatrix3.h"
#include "kzm/math/dplane3.h"
#include "kzm/math/dquaternion.h"
#include "kzm/math/eulerangles.h"
#include "vendax/core/log.h"

#include <cmath>
#include <utility>

namespace {

// Element (r, c).
inline float &At(DMatrix4 &a, int r, int c) { return a.m[4 * c + r]; }
inline float At(const DMatrix4 &a, int r, int c) { return a.m[4 * c + r]; }

} // namespace

void DMatrix4::Transpose() {
  // Starting c at r + 1 visits each pair once; visiting both halves would swap everything back.
  for (int r = 0; r < 4; r++)
    for (int c = r + 1; c < 4; c++) std::swap(m[4 * c + r], m[4 * r + c]);
}

void DMatrix4::GetTranspose(DMatrix4 &out) const {
  out = *this;
  out.Transpose();
}

void DMatrix4::Transpose3x3() {
  std::swap(m[1], m[4]);
  std::swap(m[2], m[8]);
  std::swap(m[6], m[9]);
}

void DMatrix4::TransposeNegateTranslation() {
  Transpose();
  m[12] = -m[12];
  m[13] = -m[13];
  m[14] = -m[14];
}

// Valid only for a rotation plus translation, since the transpose inverts the 3x3 only when it has
// no scale or shear. A 90 degree turn about z with translation (1, 0, 0) gives the new translation
// (0, 1, 0).
void DMatrix4::InvertRigid() {
  Transpose3x3();
  float tx = m[12], ty = m[13], tz = m[14];
  // The 3x3 is now R transposed: t' = -(R^T t).
  m[12] = -(m[0] * tx + m[4] * ty + m[8] * tz);
  m[13] = -(m[1] * tx + m[5] * ty + m[9] * tz);
  m[14] = -(m[2] * tx + m[6] * ty + m[10] * tz);
  m[3] = m[7] = m[11] = 0;
  m[15] = 1;
}

void DMatrix4::GetRigidInverse(DMatrix4 &out) const {
  out = *this;
  out.InvertRigid();
}

void DMatrix4::FromMatrix3(const DMatrix3 &m3, bool full) {
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m[4 * c + r] = m3.m[3 * r + c];
  // Without full, the existing translation and bottom row stay, so only the orientation is
  // replaced.
  if (full) {
    m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0;
    m[15] = 1;
  }
}

void DMatrix4::FromQuaternion(const DQuaternion &q) {
  float w = q.w, x = q.x, y = q.y, z = q.z;
  float ww = w * w, xx = x * x, yy = y * y, zz = z * z;
  At(*this, 0, 0) = ww + xx - yy - zz;
  At(*this, 0, 1) = 2 * (x * y - w * z);
  At(*this, 0, 2) = 2 * (x * z + w * y);
  At(*this, 1, 0) = 2 * (x * y + w * z);
  At(*this, 1, 1) = ww - xx + yy - zz;
  At(*this, 1, 2) = 2 * (y * z - w * x);
  At(*this, 2, 0) = 2 * (x * z - w * y);
  At(*this, 2, 1) = 2 * (y * z + w * x);
  At(*this, 2, 2) = ww - xx - yy + zz;
  m[3] = m[7] = m[11] = m[12] = m[13] = m[14] = 0;
  // q is not normalised: its squared length scales the 3x3 and lands here too, so dividing by w
  // cancels it. A q of length 2 scales both by 4.
  m[15] = ww + xx + yy + zz;
}

void DMatrix4::FromQuaternionTransposed(const DQuaternion &q) {
  FromQuaternion(q);
  Transpose3x3();
}

void DMatrix4::ToQuaternion(DQuaternion &out) const {
  const DMatrix4 &a = *this;
  float t = At(a, 0, 0) + At(a, 1, 1) + At(a, 2, 2);
  // Each branch takes the root for a component that is not small, which keeps the divisor away
  // from zero. A half turn about x has diagonal 1, -1, -1 and trace -1, so the next branch runs
  // with s = 4 and yields x = 1, w = 0.
  if (t > 0) {
    float s = 0.5f / std::sqrt(t + 1);
    out.w = 0.25f / s;
    out.x = s * (At(a, 2, 1) - At(a, 1, 2));
    out.y = s * (At(a, 0, 2) - At(a, 2, 0));
    out.z = s * (At(a, 1, 0) - At(a, 0, 1));
  } else if (At(a, 0, 0) > At(a, 1, 1) && At(a, 0, 0) > At(a, 2, 2)) {
    float s = 2 * std::sqrt(1 + At(a, 0, 0) - At(a, 1, 1) - At(a, 2, 2));
    out.w = (At(a, 2, 1) - At(a, 1, 2)) / s;
    out.x = s / 4;
    out.y = (At(a, 0, 1) + At(a, 1, 0)) / s;
    out.z = (At(a, 0, 2) + At(a, 2, 0)) / s;
  } else if (At(a, 1, 1) > At(a, 2, 2)) {
    float s = 2 * std::sqrt(1 + At(a, 1, 1) - At(a, 0, 0) - At(a, 2, 2));
    out.w = (At(a, 0, 2) - At(a, 2, 0)) / s;
    out.x = (At(a, 0, 1) + At(a, 1, 0)) / s;
    out.y = s / 4;
    out.z = (At(a, 1, 2) + At(a, 2, 1)) / s;
  } else {
    float s = 2 * std::sqrt(1 + At(a, 2, 2) - At(a, 0, 0) - At(a, 1, 1));
    out.w = (At(a, 1, 0) - At(a, 0, 1)) / s;
    out.x = (At(a, 0, 2) + At(a, 2, 0)) / s;
    out.y = (At(a, 1, 2) + At(a, 2, 1)) / s;
    out.z = s / 4;
  }
}

void DMatrix4::FromEuler(float a, float b, float c) {
  DMatrix4 rx, rz;
  // The angles apply to y, x and z in that order of parameters. Rotations do not commute, so
  // swapping the two PreMultiply calls changes the orientation.
  SetRotationY(a);
  rx.SetRotationX(b);
  rz.SetRotationZ(c);
  PreMultiply(rx);
  PreMultiply(rz);
}

void DMatrix4::SetRotationX(float t) {
  float c = std::cos(t), s = std::sin(t);
  SetIdentity();
  At(*this, 1, 1) = c;
  At(*this, 1, 2) = -s;
  At(*this, 2, 1) = s;
  At(*this, 2, 2) = c;
}

void DMatrix4::SetRotationY(float t) {
  float c = std::cos(t), s = std::sin(t);
  SetIdentity();
  At(*this, 0, 0) = c;
  At(*this, 0, 2) = s;
  At(*this, 2, 0) = -s;
  At(*this, 2, 2) = c;
}

void DMatrix4::SetRotationZ(float t) {
  float c = std::cos(t), s = std::sin(t);
  SetIdentity();
  At(*this, 0, 0) = c;
  At(*this, 0, 1) = -s;
  At(*this, 1, 0) = s;
  At(*this, 1, 1) = c;
}

// The axis must have unit length, or the result is no pure rotation. Axis (0, 0, 1) reduces to the
// matrix of SetRotationZ.
void DMatrix4::SetRotation(float angle, float x, float y, float z) {
  float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
  SetIdentity();
  At(*this, 0, 0) = k * x * x + c;
  At(*this, 0, 1) = k * x * y - s * z;
  At(*this, 0, 2) = k * x * z + s * y;
  At(*this, 1, 0) = k * x * y + s * z;
  At(*this, 1, 1) = k * y * y + c;
  At(*this, 1, 2) = k * y * z - s * x;
  At(*this, 2, 0) = k * x * z - s * y;
  At(*this, 2, 1) = k * y * z + s * x;
  At(*this, 2, 2) = k * z * z + c;
}

void DMatrix4::Scale(float sx, float sy, float sz) {
  // Scales the first three columns, so the scale acts on a vector before the rest of the transform
  // and the translation stays as it is.
  for (int r = 0; r < 4; r++) {
    m[r] *= sx;
    m[4 + r] *= sy;
    m[8 + r] *= sz;
  }
}

void DMatrix4::SetPerspective(float fovY, float aspect, float nearZ, float farZ) {
  // fovY is in degrees; 57.29578 converts to radians, and 90 degrees gives f = 1.
  float f = 1 / std::tan(fovY / 2 / 57.29578f);
  for (float &e : m) e = 0;
  At(*this, 0, 0) = f / aspect;
  At(*this, 1, 1) = f;
  // Depth maps to -1 at the near plane and 1 at the far one. Near 1 and far 3 give -2 here and -3
  // below: z = -3 yields 3, and division by w = 3 gives 1. The two distances must differ.
  At(*this, 2, 2) = (nearZ + farZ) / (nearZ - farZ);
  At(*this, 2, 3) = 2 * nearZ * farZ / (nearZ - farZ);
  At(*this, 3, 2) = -1;
}

void DMatrix4::LookAt(const DVector3 &eye, const DVector3 &target, const DVector3 &up) {
  DVector3 f = target - eye;
  f.Normalize();
  DVector3 s, u;
  // up need not be perpendicular to the view, as u is recomputed, but it must not be parallel to
  // it, or s has no length.
  s.Cross(f, up);
  s.Normalize();
  u.Cross(s, f);
  SetIdentity();
  const DVector3 rows[3] = {s, u, -f};
  for (int r = 0; r < 3; r++) {
    At(*this, r, 0) = rows[r].x;
    At(*this, r, 1) = rows[r].y;
    At(*this, r, 2) = rows[r].z;
  }
  DMatrix4 t;
  t.m[12] = -eye.x;
  t.m[13] = -eye.y;
  t.m[14] = -eye.z;
  // Moving the eye to the origin has to act before the rotation, hence the multiplication on the
  // right.
  PostMultiply(t);
}

bool DMatrix4::MakeBasis(const DVector3 &forward, const DVector3 &up) {
  // The dot product measures the angle only for unit vectors; the limit is then about 0.26
  // degrees. On failure the matrix is left unchanged.
  if (forward.Dot(up) > 0.99999f) {
    qwarn("DMatrix4:MakeBasis(); forward and up are too close to eachother; need more difference");
    return false;
  }
  DVector3 side, newUp, f;
  side.Cross(forward, up);
  side.Normalize();
  newUp.Cross(side, forward);
  newUp.Normalize();
  forward.GetNormalized(f);
  // The third column is plus forward, whereas LookAt uses minus forward.
  const DVector3 cols[3] = {side, newUp, f};
  for (int c = 0; c < 3; c++) {
    m[4 * c] = cols[c].x;
    m[4 * c + 1] = cols[c].y;
    m[4 * c + 2] = cols[c].z;
    m[4 * c + 3] = 0;
  }
  m[12] = m[13] = m[14] = 0;
  m[15] = 1;
  return true;
}

namespace {

// Element (r, c) = k delta(r, c) - L(r) P(c) with P the plane (n, d).
void Shadow(DMatrix4 &out, const DPlane3 &plane, const float light[4], float k) {
  const float p[4] = {plane.n.x, plane.n.y, plane.n.z, plane.d};
  // For a point on the plane the L P term vanishes and leaves k times the point, so after division
  // by w it stays where it was.
  for (int r = 0; r < 4; r++)
    for (int c = 0; c < 4; c++) out.m[4 * c + r] = (r == c ? k : 0) - light[r] * p[c];
}

} // namespace

void DMatrix4::MakeShadowPoint(const DPlane3 &plane, const DVector3 &light) {
  // With the plane y = 0 and a light at (0, 10, 0), k is 10 and the point (1, 5, 0) becomes (10,
  // 0, 0) with w = 5, which is (2, 0, 0).
  const float l[4] = {light.x, light.y, light.z, 1};
  Shadow(*this, plane, l, plane.n.Dot(light) + plane.d);
}

void DMatrix4::MakeShadowDirectional(const DPlane3 &plane, const DVector3 &dir) {
  // A w of 0 makes the light a direction. Reversing dir negates the whole matrix, which the
  // division by w cancels; a dir parallel to the plane makes k zero.
  const float l[4] = {dir.x, dir.y, dir.z, 0};
  Shadow(*this, plane, l, plane.n.Dot(dir));
}

void DMatrix4::ToEuler(float &heading, float &bank, float &attitude) const {
  kzmEulerFromMatrix([this](int r, int c) { return m[4 * c + r]; }, heading, bank, attitude);
}

void DMatrix4::DbgPrint(const char *label) const {
  qmsg("| Matrix4x4 '%s'\n", label ? label : "");
  qmsg("|       X         Y          Z        T   |\n");
  // Steps of 4 across the column-major array print it row by row, with the translation last.
  for (int r = 0; r < 4; r++)
    qmsg("%s %8.3f  %8.3f  %8.3f  %8.3f%s\n", r == 3 ? "|_" : "| ", m[r], m[r + 4], m[r + 8],
         m[r + 12], r == 3 ? "_|" : " |");
}

void kzmDumpMatrix4(const DMatrix4 &matrix, const char *label) { matrix.DbgPrint(label); }
