/*
 * Rotates points about a line, inverts a quadrilateral's bilinear map, and builds adjacency data
 * from a triangle list. The rotation and the quad solver work on their arguments alone.
 * kzmBuildAdjacency calls kzmFindOppositeVertex once per index of a whole triangle, and each call
 * may scan the whole list, so its time grows with the square of the count.
 */
#include "kzm/math/geometry.h"

#include "vendax/core/memory.h"

#include <cmath>

void kzmRotateAboutAxis(const DVector3 &point, float angle, const DVector3 &a, const DVector3 &b,
                        DVector3 &out) {
  DVector3 d = b - a;
  // When a and b nearly coincide this yields (0, 1, 0), so the point turns about a vertical line
  // through a.
  d.Normalize();
  float l = std::sqrt(d.y * d.y + d.z * d.z);
  DVector3 q = point - a;
  // An axis along x has no yz part to divide by; it already lies in the xz-plane, so that turn and
  // its undo are both skipped.
  bool alongX = l <= 0.00001f;
  float t;
  // Turn d into the xz-plane, then onto +z, rotate about z, and undo.
  if (!alongX) {
    t = (d.z * q.y - d.y * q.z) / l;
    q.z = (d.y * q.y + d.z * q.z) / l;
    q.y = t;
  }
  t = l * q.x - d.x * q.z;
  q.z = d.x * q.x + l * q.z;
  q.x = t;
  float c = std::cos(angle), s = std::sin(angle);
  t = c * q.x - s * q.y;
  q.y = s * q.x + c * q.y;
  q.x = t;
  t = l * q.x + d.x * q.z;
  q.z = l * q.z - d.x * q.x;
  q.x = t;
  if (!alongX) {
    t = (d.z * q.y + d.y * q.z) / l;
    q.z = (d.z * q.z - d.y * q.y) / l;
    q.y = t;
  }
  out = q + a;
}

bool kzmQuadParamsXZ(const DVector3 &p, const DVector3 &k0, const DVector3 &k1, const DVector3 &k2,
                     const DVector3 &k3, float &u, float &v) {
  // g is how far k3 lies from the corner that would complete a parallelogram, and is zero for one.
  DVector3 e = k1 - k0, f = k2 - k0, g = k0 - k1 - k2 + k3, q = p - k0;
  float c = e.x * f.z - e.z * f.x;
  float h = g.z * q.x - g.x * q.z;
  float r = 2 * (g.x * e.z - e.x * g.z);
  // r is twice the leading coefficient of the quadratic in u. It also vanishes when only k0-k1 and
  // k2-k3 are parallel, so such trapezoids are refused; r2 does the same for the other pair of
  // sides.
  if (std::fabs(r) < 0.01f) return false;
  // The quadratics in u and v share this discriminant, so one root serves both.
  float disc = 4 * (e.x * q.z - e.z * q.x) * (g.x * f.z - g.z * f.x) + (h + c) * (h + c);
  if (disc < 0) return false; // no real root: the point lies outside the quad
  float root = std::sqrt(disc);
  float uu = (root - h + c) / r;
  if (uu < 0 || uu > 1) return false;
  float r2 = 2 * (g.z * f.x - g.x * f.z);
  if (std::fabs(r2) < 0.01f) return false;
  float vv = (root + h + c) / r2;
  if (vv < 0 || vv > 1) return false;
  u = uu;
  v = vv;
  return true;
}

int kzmFindOppositeVertex(int excluded, int a, int b, const uint16_t *indices, int count) {
  if (a == b || a == excluded || b == excluded) return -1;
  for (int t = 0; t + 2 < count; t += 3) {
    const uint16_t *tri = indices + t;
    bool hasA = false, hasB = false, hasEx = false;
    int other = -1;
    for (int k = 0; k < 3; k++) {
      int v = tri[k];
      if (v == a)
        hasA = true;
      else if (v == b)
        hasB = true;
      else {
        if (v == excluded) hasEx = true;
        other = v;
      }
    }
    // A degenerate triangle such as (a, a, b) sets both flags but leaves other at -1, so it is
    // passed over.
    if (hasA && hasB && !hasEx && other >= 0) return other;
  }
  return -1;
}

uint16_t *kzmBuildAdjacency(const uint16_t *indices, int count) {
  if (count <= 0) return nullptr;
  auto *out = static_cast<uint16_t *>(qcalloc(size_t(count) * 3 * sizeof(uint16_t)));
  if (!out) return nullptr;
  int full = count - count % 3; // a trailing partial triangle has no edges
  for (int i = 0; i < count; i++) {
    out[i] = indices[i];
    out[count + 2 * i] = indices[i];
    int opposite = -1;
    if (i < full) {
      int t = 3 * (i / 3);
      int a = indices[i], b = indices[t + (i + 1) % 3], c = indices[t + (i + 2) % 3];
      // Excluding c keeps the search from finding the index's own triangle. For triangles 0 1 2
      // and 2 1 3, i = 1 is the edge 1-2 with c = 0; the second triangle gives 3, stored at out[6
      // + 2 + 1].
      opposite = kzmFindOppositeVertex(c, a, b, indices, full);
    }
    out[count + 2 * i + 1] = uint16_t(opposite);
  }
  return out;
}
