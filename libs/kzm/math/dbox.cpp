/*
 * Computes axis-aligned bounds by working on the minimum and maximum corners separately. Both
 * oriented-box overloads feed one template through a small element accessor, which hides that
 * DMatrix4 is stored by column and DMatrix3 by row. Most results assume min does not exceed max on
 * any axis.
 */
#include "kzm/math/dbox.h"

#include "kzm/math/dmatrix3.h"
#include "kzm/math/dmatrix4.h"
#include "vendax/core/log.h"

#include <algorithm>

// An all-zero box pulls the origin into the result; start from DBOX_START_MIN and DBOX_START_MAX
// to accumulate.
void DBox::Union(const DBox &o) {
  min.Set(std::min(min.x, o.min.x), std::min(min.y, o.min.y), std::min(min.z, o.min.z));
  max.Set(std::max(max.x, o.max.x), std::max(max.y, o.max.y), std::max(max.z, o.max.z));
}

void DBox::GetCenter(DVector3 &out) const {
  out.Set((min.x + max.x) / 2, (min.y + max.y) / 2, (min.z + max.z) / 2);
}

void DBox::GetSize(DVector3 &out) const { out = max - min; }

float DBox::GetRadius() const { return (max - min).Length() / 2; }

void DBox::Scale(float s) {
  min *= s;
  max *= s;
}

void DBox::Grow(float e) {
  min -= DVector3(e);
  max += DVector3(e);
}

void DBox::SetFromSegment(const DVector3 &start, const DVector3 &dir, float len) {
  DVector3 end = start + dir * len;
  // Indexing from x relies on x, y and z being consecutive floats in DVector3.
  const float *s = &start.x, *e = &end.x, *dv = &dir.x;
  float *lo = &min.x, *hi = &max.x;
  for (int i = 0; i < 3; i++) {
    // Choosing by the sign of dir keeps lo below hi, provided len is not negative: start 5, dir
    // -1, len 3 gives 2 to 5.
    if (dv[i] < 0) {
      lo[i] = e[i];
      hi[i] = s[i];
    } else {
      lo[i] = s[i];
      hi[i] = e[i];
    }
  }
}

namespace {

// r(i, j) gives the rotation's element in row i, column j.
template <class R> void OrientedBox(DBox &box, const DVector3 &c, const DVector3 &h, R r) {
  // Absolute values add up each half size's largest reach along an axis. Half sizes of 1 turned 45
  // degrees about z reach 1.414 in x and y, and 1 in z.
  DVector3 ext;
  float *e = &ext.x;
  for (int i = 0; i < 3; i++)
    e[i] = std::fabs(r(i, 0)) * h.x + std::fabs(r(i, 1)) * h.y + std::fabs(r(i, 2)) * h.z;
  box.Set(c - ext, c + ext);
}

} // namespace

void DBox::SetFromOrientedBox(const DVector3 &centre, const DVector3 &halfSize,
                              const DMatrix4 &rotation) {
  OrientedBox(*this, centre, halfSize, [&](int i, int j) { return rotation.m[4 * j + i]; });
}

void DBox::SetFromOrientedBox(const DVector3 &centre, const DVector3 &halfSize,
                              const DMatrix3 &rotation) {
  OrientedBox(*this, centre, halfSize, [&](int i, int j) { return rotation.m[3 * i + j]; });
}

void DBox::DbgPrint(const char *label) const {
  qmsg("Box (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f) [%s]\n", min.x, min.y, min.z, max.x, max.y, max.z,
       label ? label : "");
}

void DBox::DbgPrintNamed(const char *label) const {
  qmsg("%s: (%.2f,%.2f,%.2f)-(%.2f,%.2f,%.2f)\n", label ? label : "", min.x, min.y, min.z, max.x,
       max.y, max.z);
}
