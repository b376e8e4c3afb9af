/*
 * Stores a grid of z values as one flat array, row after row, and edits, evaluates, loads and
 * saves it. Each record also carries its own x and y, so SetX and SetY must write a whole column
 * or row to keep the copies equal. The size in nx_ and ny_ and the array in points_ change
 * together: their product stays within capacity_, which is what lets the loops run over nx_ * ny_
 * records without further checks. GetValue expects x to rise along a row and y to rise from row to
 * row.
 */
#include "vendax/core/qcurve3d.h"

#include "vendax/core/curvekeys.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"

#include <climits>

namespace {

constexpr int SPARE = 50; // records after the grid of a loaded file

} // namespace

QCurve3D::QCurve3D()
    : xname("X-axis"), yname("Y-axis"), zname("Z-axis"), points_(nullptr), nx_(0), ny_(0),
      capacity_(0), source_("<not-loaded>") {
  AllocPoints(50);
}

QCurve3D::~QCurve3D() { qfree(points_); }

void QCurve3D::OutOfMemory(long long n) {
  qerr("QCurve3D: out of memory for point array (%d pts)\n", n > INT_MAX ? INT_MAX : int(n));
  qfree(points_);
  points_ = nullptr;
  nx_ = ny_ = capacity_ = 0;
}

// Nothing is copied from the old array. An n of 0 is legal and leaves a null array, while a
// negative n is handled like a failed allocation.
void QCurve3D::AllocPoints(int n) {
  QCurve3DPoint *p = nullptr;
  if (n > 0) p = static_cast<QCurve3DPoint *>(qcalloc(sizeof(QCurve3DPoint) * size_t(n)));
  if (n < 0 || (n > 0 && !p)) {
    OutOfMemory((long long)nx_ * ny_);
    return;
  }
  qfree(points_);
  points_ = p;
  capacity_ = n;
  // The product is taken in 64 bits because SetSize stores a new size before calling here. A grid
  // larger than n would index past the array.
  if ((long long)nx_ * ny_ > n) nx_ = ny_ = 0;
}

void QCurve3D::SetSize(int sx, int sy) {
  if (sx < 0) sx = 0;
  if (sy < 0) sy = 0;
  long long n = (long long)sx * sy;
  nx_ = sx;
  ny_ = sy;
  // A grid that exactly fills the array grows as well: 5 x 10 with a capacity of 50 gets 100
  // records. When the array is kept, records stay at their flat indices, so after a change of nx_
  // an old record belongs to another (ix, iy).
  if (n < capacity_) return;
  if (2 * n > INT_MAX)
    OutOfMemory(n);
  else
    AllocPoints(int(2 * n)); // failing, it empties the grid
}

void QCurve3D::Clear() { nx_ = ny_ = 0; }

float QCurve3D::GetX(int ix) const {
  // Reads row 0, which exists only when ny_ is above 0, so a 5 x 0 grid gives 0 here.
  if (ix < 0 || ix >= nx_ || ny_ <= 0) return 0;
  return points_[ix].x;
}

float QCurve3D::GetY(int iy) const {
  if (iy < 0 || iy >= ny_ || nx_ <= 0) return 0;
  return points_[iy * nx_].y;
}

void QCurve3D::SetX(int ix, float x) {
  if (ix < 0 || ix >= nx_) return;
  for (int iy = 0; iy < ny_; iy++) points_[ix + iy * nx_].x = x;
}

void QCurve3D::SetY(int iy, float y) {
  if (iy < 0 || iy >= ny_) return;
  for (int ix = 0; ix < nx_; ix++) points_[ix + iy * nx_].y = y;
}

float QCurve3D::GetPointZ(int ix, int iy) const {
  if (nx_ <= 0 || ny_ <= 0) return 0;
  ix = ix < 0 ? 0 : ix >= nx_ ? nx_ - 1 : ix;
  iy = iy < 0 ? 0 : iy >= ny_ ? ny_ - 1 : iy;
  return points_[ix + iy * nx_].z;
}

void QCurve3D::SetZ(int ix, int iy, float z) {
  // Computed in 64 bits so that the product can't overflow. With nx_ = 4, the pair (5, 0) gives 5,
  // the record of (1, 1).
  long long i = ix + (long long)iy * nx_;
  if (i >= 0 && i < (long long)nx_ * ny_) points_[i].z = z;
}

void QCurve3D::SetPointType(int ix, int iy, int type) {
  long long i = ix + (long long)iy * nx_;
  if (i >= 0 && i < (long long)nx_ * ny_) points_[i].type = int16_t(type);
}

int QCurve3D::GetPointType(int ix, int iy) const {
  long long i = ix + (long long)iy * nx_;
  return i >= 0 && i < (long long)nx_ * ny_ ? points_[i].type : 0;
}

void QCurve3D::Scale(float fx, float fy, float fz) {
  // The int product can't overflow, because the grid never has more points than capacity_.
  for (int i = 0; i < nx_ * ny_; i++) {
    points_[i].x *= fx;
    points_[i].y *= fy;
    points_[i].z *= fz;
  }
}

// The extremes start from the first point, so that values beyond the
// sentinels still count.
float QCurve3D::GetMaxZ(int *ix, int *iy) const {
  float best = -9999999.0f;
  // Flat index of the best point so far; -1 marks an empty grid and keeps the divisions below away
  // from an nx_ of 0. With nx_ = 3, index 7 becomes column 1, row 2.
  int at = -1;
  for (int i = 0; i < nx_ * ny_; i++)
    if (i == 0 || points_[i].z > best) best = points_[at = i].z;
  if (ix) *ix = at < 0 ? -1 : at % nx_;
  if (iy) *iy = at < 0 ? -1 : at / nx_;
  return best;
}

float QCurve3D::GetMinZ(int *ix, int *iy) const {
  float best = 9999999.0f;
  int at = -1;
  for (int i = 0; i < nx_ * ny_; i++)
    if (i == 0 || points_[i].z < best) best = points_[at = i].z;
  if (ix) *ix = at < 0 ? -1 : at % nx_;
  if (iy) *iy = at < 0 ? -1 : at / nx_;
  return best;
}

bool QCurve3D::NormalizeZ() {
  int n = nx_ * ny_;
  if (n == 0) return false;
  float lo = points_[0].z, hi = points_[0].z;
  for (int i = 1; i < n; i++) {
    if (points_[i].z < lo) lo = points_[i].z;
    if (points_[i].z > hi) hi = points_[i].z;
  }
  // Also refuses a NaN spread. Values 1, 3 and 5 become 0, 0.5 and 1.
  if (!(hi - lo >= 0.1f)) return false;
  for (int i = 0; i < n; i++) points_[i].z = (points_[i].z - lo) / (hi - lo);
  return true;
}

float QCurve3D::GetValue(float x, float y) const {
  if (nx_ <= 0 || ny_ <= 0) return 0;
  float xa = points_[0].x, xb = points_[nx_ - 1].x;
  float ya = points_[0].y, yb = points_[nx_ * ny_ - 1].y;
  // Clamping to the first and last positions holds the edge values outside the grid instead of
  // extrapolating.
  if (x < xa) x = xa;
  if (x > xb) x = xb;
  if (y < ya) y = ya;
  if (y > yb) y = yb;

  // Finds the first column right of x, starting at 1 so that column m - 1 exists. At the right
  // edge, and in a grid of one column, m ends as nx_.
  int m = 1;
  while (m < nx_ && !(points_[m].x > x)) m++;
  int t = 1;
  while (t < ny_ && !(points_[t * nx_].y > y)) t++;

  // Past the last column (or row), and along a grid of one, the value comes
  // from that column (row) alone: its weight is 1 and the other's 0.
  int c0, c1, r0, r1;
  // Each weight is the distance to the opposite side, so the nearer column or row counts more; dx
  // and dy are the cell's sides.
  float wx0, wx1, dx, wy0, wy1, dy;
  if (m < nx_) {
    c0 = m - 1;
    c1 = m;
    wx0 = points_[c1].x - x;
    wx1 = x - points_[c0].x;
    dx = points_[c1].x - points_[c0].x;
  } else {
    c0 = c1 = nx_ - 1;
    wx0 = dx = 1;
    wx1 = 0;
  }
  if (t < ny_) {
    r0 = t - 1;
    r1 = t;
    wy0 = points_[r1 * nx_].y - y;
    wy1 = y - points_[r0 * nx_].y;
    dy = points_[r1 * nx_].y - points_[r0 * nx_].y;
  } else {
    r0 = r1 = ny_ - 1;
    wy0 = dy = 1;
    wy1 = 0;
  }
  float d = dx * dy;
  // Guards the division below; the product of two tiny sides can round to zero.
  if (d == 0) return 0;
  float z00 = points_[c0 + r0 * nx_].z, z10 = points_[c1 + r0 * nx_].z;
  float z01 = points_[c0 + r1 * nx_].z, z11 = points_[c1 + r1 * nx_].z;
  // In a cell 10 by 10, x = 2.5 and y = 5 from its corner give wx0 = 7.5, wx1 = 2.5 and wy0 = wy1
  // = 5. With d = 100 the corners z00, z10, z01 and z11 weigh 0.375, 0.125, 0.375 and 0.125.
  return (wy0 * wx0 * z00 + wy0 * wx1 * z10 + wy1 * wx0 * z01 + wy1 * wx1 * z11) / d;
}

bool QCurve3D::Load(QInfo *info, const char *name) {
  if (!info) return false;
  source_ = info->GetFileName();
  info->GetString(CurveKey(name, ".xname").c_str(), xname, "");
  info->GetString(CurveKey(name, ".yname").c_str(), yname, "");
  // The total serves as the default width and the height then defaults to 1, so a file with only
  // points=4 loads as 4 x 1.
  int sx = info->GetInt(CurveKey(name, ".points").c_str(), 0);
  sx = info->GetInt(CurveKey(name, ".pointsx").c_str(), sx);
  int sy = info->GetInt(CurveKey(name, ".pointsy").c_str(), sx != 0 ? 1 : 0);
  nx_ = sx < 0 ? 0 : sx;
  ny_ = sy < 0 ? 0 : sy;
  long long n = (long long)nx_ * ny_;
  // Refuses a size the tree doesn't hold before any memory is requested for it.
  if (n > 0 && !CurveCountHeld(info, n)) {
    qerr("QCurve3D: '%s' declares %dx%d points, more than it holds\n", source_.GetCString(), nx_,
         ny_);
    nx_ = ny_ = 0;
    return false;
  }
  if (n > INT_MAX - SPARE) {
    OutOfMemory(n);
    return false;
  }
  AllocPoints(int(n) + SPARE);
  if (!points_) return false;
  // Point numbers are flat indices: in a grid 3 wide, point4 is column 1, row 1.
  for (int k = 0; k < int(n); k++) {
    QCurve3DPoint &p = points_[k];
    p.x = info->GetFloat(CurvePointKey(name, k, "x").c_str(), 0);
    p.y = info->GetFloat(CurvePointKey(name, k, "y").c_str(), 0);
    p.z = info->GetFloat(CurvePointKey(name, k, "z").c_str(), 0);
    p.type = int16_t(info->GetInt(CurvePointKey(name, k, "type").c_str(), 1));
  }
  return true;
}

bool QCurve3D::Save(QInfo *info, const char *name) {
  if (!info) return false;
  int n = nx_ * ny_;
  bool ok = info->SetString(CurveKey(name, ".xname").c_str(), xname);
  ok &= info->SetString(CurveKey(name, ".yname").c_str(), yname);
  ok &= info->SetInt(CurveKey(name, ".points").c_str(), n);
  ok &= info->SetInt(CurveKey(name, ".pointsx").c_str(), nx_);
  ok &= info->SetInt(CurveKey(name, ".pointsy").c_str(), ny_);
  for (int k = 0; k < n; k++) {
    ok &= info->SetFloat(CurvePointKey(name, k, "x").c_str(), points_[k].x);
    ok &= info->SetFloat(CurvePointKey(name, k, "y").c_str(), points_[k].y);
    ok &= info->SetFloat(CurvePointKey(name, k, "z").c_str(), points_[k].z);
    // Load's default type is 1, so that value is stored as an absent key, and an older key must be
    // removed.
    if (points_[k].type != 1)
      ok &= info->SetInt(CurvePointKey(name, k, "type").c_str(), points_[k].type);
    else
      CurveDropTypeKey(info, name, k);
  }
  // A smaller grid than the one saved before would otherwise leave surplus points in the tree.
  CurveDropPointsFrom(info, name, n);
  return info->Write() && ok;
}
