/*
 * Converts rotations between quaternion, axis-angle, Euler and matrix form, and blends two of
 * them. Conversions to a quaternion overwrite this; those from it write to out arguments.
 * FromEuler composes turns in the order x, y, z while ToEuler splits them as y, z, x, so one does
 * not undo the other.
 */
#include "kzm/math/dquaternion.h"

#include "kzm/math/dmatrix3.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <cmath>

void DQuaternion::GetInverse(DQuaternion &out) const {
  DQuaternion c;
  GetConjugate(c);
  c.Divide(out, Length());
}

void DQuaternion::FromAxisAngle(const DVector3 &axis, float angle) {
  DVector3 a;
  axis.GetNormalized(a);
  float s = std::sin(angle / 2);
  w = std::cos(angle / 2);
  x = s * a.x;
  y = s * a.y;
  z = s * a.z;
}

void DQuaternion::ToAxisAngle(DVector3 &axisOut, float &angleOut) const {
  // Rounding can push w of a unit quaternion just past 1, where acos fails.
  float cw = std::clamp(w, -1.0f, 1.0f);
  float angle = 2 * std::acos(cw);
  float s = std::sin(angle / 2);
  // When w rounds to 1 the vector part can still be about 0.0002 long, enough to give a direction
  // although s is 0.
  if (std::fabs(s) < 0.00001f) {
    DVector3 v(x, y, z);
    if (v.Length() < 0.00001f)
      axisOut.Set(0, 1, 0);
    else
      v.GetNormalized(axisOut);
  } else {
    axisOut.Set(x / s, y / s, z / s);
  }
  angleOut = angle * 180 / 3.141592653589793f;
}

void DQuaternion::FromEuler(float ax, float ay, float az) {
  // Converts degrees to radians and halves in one factor: 90 gives pi / 4.
  const float half = 3.141592653589793f / 360;
  DQuaternion qx(std::cos(ax * half), std::sin(ax * half), 0, 0);
  DQuaternion qy(std::cos(ay * half), 0, std::sin(ay * half), 0);
  DQuaternion qz(std::cos(az * half), 0, 0, std::sin(az * half));
  SetProduct(qx, qy);
  *this *= qz;
}

void DQuaternion::ToEuler(DVector3 &out) const {
  float sw = w * w, sx = x * x, sy = y * y, sz = z * z;
  float unit = sx + sy + sz + sw;
  float test = x * y + z * w;
  // test / unit is half the sine of the attitude. Past about 86.4 degrees heading and bank turn
  // about nearly the same axis, so bank becomes 0 and heading takes the whole turn.
  if (test > 0.499f * unit) {
    out.Set(0, 2 * std::atan2(x, w), 1.5707964f);
    return;
  }
  if (test < -0.499f * unit) {
    out.Set(0, -2 * std::atan2(x, w), -1.5707964f);
    return;
  }
  float heading = std::atan2(2 * y * w - 2 * x * z, sx - sy - sz + sw);
  float attitude = std::asin(2 * test / unit);
  float bank = std::atan2(2 * x * w - 2 * y * z, -sx + sy - sz + sw);
  out.Set(bank, heading, attitude);
}

void DQuaternion::FromMatrix(const DMatrix3 &mat) {
  auto r = [&](int row, int col) { return mat.m[3 * row + col]; };
  float t = r(0, 0) + r(1, 1) + r(2, 2);
  if (t > 0) {
    // h is four times w squared: the identity has t = 3, h = 4, s = 0.25 and w = 1. The other
    // branches solve for the largest of x, y and z instead, which for a rotation keeps h at 1 or
    // more.
    float h = t + 1, s = 0.5f * kzmFastInvSqrt(h);
    w = s * h;
    x = s * (r(2, 1) - r(1, 2));
    y = s * (r(0, 2) - r(2, 0));
    z = s * (r(1, 0) - r(0, 1));
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    float h = r(0, 0) - r(1, 1) - r(2, 2) + 1, s = 0.5f * kzmFastInvSqrt(h);
    x = s * h;
    y = s * (r(1, 0) + r(0, 1));
    z = s * (r(2, 0) + r(0, 2));
    w = s * (r(2, 1) - r(1, 2));
  } else if (r(1, 1) > r(2, 2)) {
    float h = r(1, 1) - r(0, 0) - r(2, 2) + 1, s = 0.5f * kzmFastInvSqrt(h);
    y = s * h;
    x = s * (r(1, 0) + r(0, 1));
    w = s * (r(0, 2) - r(2, 0));
    z = s * (r(2, 1) + r(1, 2));
  } else {
    float h = r(2, 2) - r(0, 0) - r(1, 1) + 1, s = 0.5f * kzmFastInvSqrt(h);
    z = s * h;
    w = s * (r(1, 0) - r(0, 1));
    x = s * (r(2, 0) + r(0, 2));
    y = s * (r(2, 1) + r(1, 2));
  }
}

void DQuaternion::NLerp(const DQuaternion &q, float t, DQuaternion &out) const {
  // q and -q are the same rotation; a negative dot means q is the far one, so its weight changes
  // sign.
  float a = 1 - t, b = Dot(q) < 0 ? -t : t;
  DQuaternion r(a * w + b * q.w, a * x + b * q.x, a * y + b * q.y, a * z + b * q.z);
  float k = kzmFastInvSqrt(r.Dot(r));
  out = DQuaternion(r.w * k, r.x * k, r.y * k, r.z * k);
}

void DQuaternion::DbgPrint(const char *label) const {
  qmsg("%s: (%.3f, %.3f, %.3f, w=%.3f)\n", label ? label : "", x, y, z, w);
}
