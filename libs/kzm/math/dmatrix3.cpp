/*
 * Converts rotations between quaternion, 4x4, Euler and cycled-axis forms, all on row-major
 * storage. Methods that read elements of the matrix while replacing them work through a local
 * copy.
 */
#include "kzm/math/dmatrix3.h"

#include "kzm/math/dmatrix4.h"
#include "kzm/math/dquaternion.h"
#include "kzm/math/eulerangles.h"
#include "vendax/core/log.h"

#include <cmath>

void DMatrix3::FromQuaternion(const DQuaternion &q) { FromQuaternionSquaredNorm(q, 1); }

void DMatrix3::FromQuaternionSquaredNorm(const DQuaternion &q, float n) {
  // Dividing by the squared length cancels the scale of q, so n must not be zero.
  float s = 2 / n;
  float x = q.x, y = q.y, z = q.z, w = q.w;
  m[0] = 1 - s * (y * y + z * z);
  m[1] = s * (x * y - z * w);
  m[2] = s * (x * z + y * w);
  m[3] = s * (x * y + z * w);
  m[4] = 1 - s * (x * x + z * z);
  m[5] = s * (y * z - x * w);
  m[6] = s * (x * z - y * w);
  m[7] = s * (y * z + x * w);
  m[8] = 1 - s * (x * x + y * y);
}

void DMatrix3::FromMatrix4(const DMatrix4 &m4) {
  // The indices differ because the layouts do; each element keeps its row and column, so this is
  // no transpose.
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++) m[3 * r + c] = m4.m[4 * c + r];
}

void DMatrix3::PostMultiply(const DMatrix3 &b) {
  // Collecting the product in t first lets b be this same matrix.
  float t[9];
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      t[3 * r + c] = m[3 * r] * b.m[c] + m[3 * r + 1] * b.m[3 + c] + m[3 * r + 2] * b.m[6 + c];
  for (int i = 0; i < 9; i++) m[i] = t[i];
}

void DMatrix3::ToEuler(float &heading, float &bank, float &attitude) const {
  kzmEulerFromMatrix([this](int r, int c) { return m[3 * r + c]; }, heading, bank, attitude);
}

float DMatrix3::GetAttitude() const {
  // Element (1, 0) of Ry Rz Rx is the sine of the attitude. The 0.998 limit is reached at about
  // 86.4 degrees.
  float v = m[3];
  if (v > 0.998f || v < -0.998f) return 0;
  return std::asin(v);
}

void DMatrix3::TransposeCycleAxes() {
  float o[9];
  for (int i = 0; i < 9; i++) o[i] = m[i];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[3 * i + j] = o[3 * ((j + 1) % 3) + (i + 1) % 3];
}

// Undoes TransposeCycleAxes: that puts old m[7] into m[1], and this puts m[1] back into m[7].
void DMatrix3::TransposeCycleAxesBack() {
  float o[9];
  for (int i = 0; i < 9; i++) o[i] = m[i];
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++) m[3 * i + j] = o[3 * ((j + 2) % 3) + (i + 2) % 3];
}

void DMatrix3::DbgPrint(const char *label) const {
  qmsg("| DMatrix3 '%s'\n", label ? label : "");
  qmsg("|       X         Y          Z  |\n");
  for (int r = 0; r < 3; r++)
    qmsg("%s %8.3f  %8.3f  %8.3f%s\n", r == 2 ? "|_" : "| ", m[3 * r], m[3 * r + 1], m[3 * r + 2],
         r == 2 ? "_|" : " |");
}
