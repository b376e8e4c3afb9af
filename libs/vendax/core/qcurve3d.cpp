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
    : xname("X-axis"), yname("Y-axis"), zname("Z-axis"), points(nullptr), nx(0), ny(0), capacity(0),
      source("<not-loaded>") {
  AllocPoints(50);
}

QCurve3D::~QCurve3D() { qfree(points); }

void QCurve3D::OutOfMemory(long long n) {
  qerr("QCurve3D: out of memory for point array (%d pts)\n", n > INT_MAX ? INT_MAX : int(n));
  qfree(points);
  points = nullptr;
  nx = ny = capacity = 0;
}

void QCurve3D::AllocPoints(int n) {
  QCurve3DPoint *p = nullptr;
  if (n > 0) p = static_cast<QCurve3DPoint *>(qcalloc(sizeof(QCurve3DPoint) * size_t(n)));
  if (n < 0 || (n > 0 && !p)) {
    OutOfMemory((long long)nx * ny);
    return;
  }
  qfree(points);
  points = p;
  capacity = n;
  if ((long long)nx * ny > n) nx = ny = 0;
}

void QCurve3D::SetSize(int sx, int sy) {
  if (sx < 0) sx = 0;
  if (sy < 0) sy = 0;
  long long n = (long long)sx * sy;
  nx = sx;
  ny = sy;
  if (n < capacity) return;
  if (2 * n > INT_MAX)
    OutOfMemory(n);
  else
    AllocPoints(int(2 * n)); // failing, it empties the grid
}

void QCurve3D::Clear() { nx = ny = 0; }

float QCurve3D::GetX(int ix) const {
  if (ix < 0 || ix >= nx || ny <= 0) return 0;
  return points[ix].x;
}

float QCurve3D::GetY(int iy) const {
  if (iy < 0 || iy >= ny || nx <= 0) return 0;
  return points[iy * nx].y;
}

void QCurve3D::SetX(int ix, float x) {
  if (ix < 0 || ix >= nx) return;
  for (int iy = 0; iy < ny; iy++) points[ix + iy * nx].x = x;
}

void QCurve3D::SetY(int iy, float y) {
  if (iy < 0 || iy >= ny) return;
  for (int ix = 0; ix < nx; ix++) points[ix + iy * nx].y = y;
}

float QCurve3D::GetPointZ(int ix, int iy) const {
  if (nx <= 0 || ny <= 0) return 0;
  ix = ix < 0 ? 0 : ix >= nx ? nx - 1 : ix;
  iy = iy < 0 ? 0 : iy >= ny ? ny - 1 : iy;
  return points[ix + iy * nx].z;
}

void QCurve3D::SetZ(int ix, int iy, float z) {
  long long i = ix + (long long)iy * nx;
  if (i >= 0 && i < (long long)nx * ny) points[i].z = z;
}

void QCurve3D::SetPointType(int ix, int iy, int type) {
  long long i = ix + (long long)iy * nx;
  if (i >= 0 && i < (long long)nx * ny) points[i].type = int16_t(type);
}

int QCurve3D::GetPointType(int ix, int iy) const {
  long long i = ix + (long long)iy * nx;
  return i >= 0 && i < (long long)nx * ny ? points[i].type : 0;
}

void QCurve3D::Scale(float fx, float fy, float fz) {
  for (int i = 0; i < nx * ny; i++) {
    points[i].x *= fx;
    points[i].y *= fy;
    points[i].z *= fz;
  }
}

// The extremes start from the first point, so that values beyond the
// sentinels still count.
float QCurve3D::GetMaxZ(int *ix, int *iy) const {
  float best = -9999999.0f;
  int at = -1;
  for (int i = 0; i < nx * ny; i++)
    if (i == 0 || points[i].z > best) best = points[at = i].z;
  if (ix) *ix = at < 0 ? -1 : at % nx;
  if (iy) *iy = at < 0 ? -1 : at / nx;
  return best;
}

float QCurve3D::GetMinZ(int *ix, int *iy) const {
  float best = 9999999.0f;
  int at = -1;
  for (int i = 0; i < nx * ny; i++)
    if (i == 0 || points[i].z < best) best = points[at = i].z;
  if (ix) *ix = at < 0 ? -1 : at % nx;
  if (iy) *iy = at < 0 ? -1 : at / nx;
  return best;
}

bool QCurve3D::NormalizeZ() {
  int n = nx * ny;
  if (n == 0) return false;
  float lo = points[0].z, hi = points[0].z;
  for (int i = 1; i < n; i++) {
    if (points[i].z < lo) lo = points[i].z;
    if (points[i].z > hi) hi = points[i].z;
  }
  if (!(hi - lo >= 0.1f)) return false;
  for (int i = 0; i < n; i++) points[i].z = (points[i].z - lo) / (hi - lo);
  return true;
}

float QCurve3D::GetValue(float x, float y) const {
  if (nx <= 0 || ny <= 0) return 0;
  float xa = points[0].x, xb = points[nx - 1].x;
  float ya = points[0].y, yb = points[nx * ny - 1].y;
  if (x < xa) x = xa;
  if (x > xb) x = xb;
  if (y < ya) y = ya;
  if (y > yb) y = yb;

  int m = 1;
  while (m < nx && !(points[m].x > x)) m++;
  int t = 1;
  while (t < ny && !(points[t * nx].y > y)) t++;

  // Past the last column (or row), and along a grid of one, the value comes
  // from that column (row) alone: its weight is 1 and the other's 0.
  int c0, c1, r0, r1;
  float wx0, wx1, dx, wy0, wy1, dy;
  if (m < nx) {
    c0 = m - 1;
    c1 = m;
    wx0 = points[c1].x - x;
    wx1 = x - points[c0].x;
    dx = points[c1].x - points[c0].x;
  } else {
    c0 = c1 = nx - 1;
    wx0 = dx = 1;
    wx1 = 0;
  }
  if (t < ny) {
    r0 = t - 1;
    r1 = t;
    wy0 = points[r1 * nx].y - y;
    wy1 = y - points[r0 * nx].y;
    dy = points[r1 * nx].y - points[r0 * nx].y;
  } else {
    r0 = r1 = ny - 1;
    wy0 = dy = 1;
    wy1 = 0;
  }
  float d = dx * dy;
  if (d == 0) return 0;
  float z00 = points[c0 + r0 * nx].z, z10 = points[c1 + r0 * nx].z;
  float z01 = points[c0 + r1 * nx].z, z11 = points[c1 + r1 * nx].z;
  return (wy0 * wx0 * z00 + wy0 * wx1 * z10 + wy1 * wx0 * z01 + wy1 * wx1 * z11) / d;
}

bool QCurve3D::Load(QInfo *info, const char *name) {
  if (!info) return false;
  source = info->GetFileName();
  info->GetString(CurveKey(name, ".xname").c_str(), xname, "");
  info->GetString(CurveKey(name, ".yname").c_str(), yname, "");
  int sx = info->GetInt(CurveKey(name, ".points").c_str(), 0);
  sx = info->GetInt(CurveKey(name, ".pointsx").c_str(), sx);
  int sy = info->GetInt(CurveKey(name, ".pointsy").c_str(), sx != 0 ? 1 : 0);
  nx = sx < 0 ? 0 : sx;
  ny = sy < 0 ? 0 : sy;
  long long n = (long long)nx * ny;
  if (n > 0 && !CurveCountHeld(info, n)) {
    qerr("QCurve3D: '%s' declares %dx%d points, more than it holds\n", source.GetCString(), nx,
         ny);
    nx = ny = 0;
    return false;
  }
  if (n > INT_MAX - SPARE) {
    OutOfMemory(n);
    return false;
  }
  AllocPoints(int(n) + SPARE);
  if (!points) return false;
  for (int k = 0; k < int(n); k++) {
    QCurve3DPoint &p = points[k];
    p.x = info->GetFloat(CurvePointKey(name, k, "x").c_str(), 0);
    p.y = info->GetFloat(CurvePointKey(name, k, "y").c_str(), 0);
    p.z = info->GetFloat(CurvePointKey(name, k, "z").c_str(), 0);
    p.type = int16_t(info->GetInt(CurvePointKey(name, k, "type").c_str(), 1));
  }
  return true;
}

bool QCurve3D::Save(QInfo *info, const char *name) {
  if (!info) return false;
  int n = nx * ny;
  bool ok = info->SetString(CurveKey(name, ".xname").c_str(), xname);
  ok &= info->SetString(CurveKey(name, ".yname").c_str(), yname);
  ok &= info->SetInt(CurveKey(name, ".points").c_str(), n);
  ok &= info->SetInt(CurveKey(name, ".pointsx").c_str(), nx);
  ok &= info->SetInt(CurveKey(name, ".pointsy").c_str(), ny);
  for (int k = 0; k < n; k++) {
    ok &= info->SetFloat(CurvePointKey(name, k, "x").c_str(), points[k].x);
    ok &= info->SetFloat(CurvePointKey(name, k, "y").c_str(), points[k].y);
    ok &= info->SetFloat(CurvePointKey(name, k, "z").c_str(), points[k].z);
    if (points[k].type != 1)
      ok &= info->SetInt(CurvePointKey(name, k, "type").c_str(), points[k].type);
    else
      CurveDropTypeKey(info, name, k);
  }
  CurveDropPointsFrom(info, name, n);
  return info->Write() && ok;
}
