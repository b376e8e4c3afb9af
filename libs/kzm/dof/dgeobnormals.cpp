// Vertex normals and tangents of a geometry object.
#include "kzm/dof/dgeobdata.h"

#include "vendax/core/log.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace {
struct V3 {
  float x, y, z;
};
V3 at(const float *a, int i) { return {a[3 * i], a[3 * i + 1], a[3 * i + 2]}; }
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 scale(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
void add(float *a, V3 v) {
  a[0] += v.x;
  a[1] += v.y;
  a[2] += v.z;
}
// A vector shorter than 0.00001 comes back as it is, to avoid dividing by almost zero, so the
// result can be a zero vector.
V3 unit(V3 a) {
  float len = std::sqrt(dot(a, a));
  return len < 0.00001f ? a : scale(a, 1.0f / len);
}
} // namespace

bool DGeobData::CalcNormals() {
  if (vertices == 0 || positions.empty()) return true;
  normals.assign(size_t(vertices) * 3, 0.0f);
  const float *p = positions.data();
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    int a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a >= vertices || b >= vertices || c >= vertices) continue;
    // Each face normal is brought to length 1 before it is added, so small and large triangles
    // count alike. Corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1). A vertex that meets faces
    // (0,0,1) and (1,0,0) ends near (0.707, 0, 0.707).
    V3 n = unit(cross(sub(at(p, b), at(p, a)), sub(at(p, c), at(p, a))));
    add(&normals[3 * a], n);
    add(&normals[3 * b], n);
    add(&normals[3 * c], n);
  }
  for (int i = 0; i < vertices; i++) {
    V3 n = unit(at(normals.data(), i));
    normals[3 * i] = n.x;
    normals[3 * i + 1] = n.y;
    normals[3 * i + 2] = n.z;
  }
  ArraysChanged();
  return true;
}

// Sums each triangle's tangent and bitangent at its corners, then makes one tangent per vertex. A
// vertex used by triangles of both texture orientations is split, so the call may raise vertices,
// lengthen the arrays and rewrite indices.
void DGeobData::CalcTangents() {
  if (vertices == 0 || normals.empty()) return;
  if (texCoords.size() < size_t(vertices) * 2) texCoords.resize(size_t(vertices) * 2, 0.0f);
  // Split copies are appended as they are made.
  std::vector<float> tanSum(size_t(vertices) * 3), bitSum(size_t(vertices) * 3);
  std::vector<int8_t> hand(size_t(vertices), 0);
  std::vector<int> copyOf(size_t(vertices), -1); // the split copy of a vertex
  std::vector<int> origin;                       // the vertex each copy came from
  int count = vertices;
  bool warned = false;
  const float *tc = texCoords.data();
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    int v[3] = {indices[t], indices[t + 1], indices[t + 2]};
    if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices) continue;
    V3 pa = at(positions.data(), v[0]), pb = at(positions.data(), v[1]),
       pc = at(positions.data(), v[2]);
    float sa = tc[2 * v[0]], ta = tc[2 * v[0] + 1];
    float sb = tc[2 * v[1]], tb = tc[2 * v[1] + 1];
    float sc = tc[2 * v[2]], tcc = tc[2 * v[2] + 1];
    float d = (tcc - ta) * (sb - sa) - (tb - ta) * (sc - sa);
    // Keeps the divisor away from zero. When all texture coordinates are 0, T and B come out as 0,
    // s is 1 throughout and nothing is split.
    if (std::fabs(d) < 1e-6f) d = d < 0 ? -1e-6f : 1e-6f;
    float r = 1.0f / d;
    V3 e1 = sub(pb, pa), e2 = sub(pc, pa);
    // With texture corners (0,0), (1,0), (0,1), d is 1, T is e1 and B is e2. With (-1,0) as the
    // second corner, d is -1 and T becomes -e1, which reverses TxB.
    V3 T = scale(sub(scale(e1, tcc - ta), scale(e2, tb - ta)), r);
    V3 B = scale(sub(scale(e2, sb - sa), scale(e1, sc - sa)), r);
    V3 TxB = cross(T, B);
    for (int k = 0; k < 3; k++) {
      int vi = v[k];
      int8_t s = dot(TxB, at(normals.data(), vi)) < 0 ? -1 : 1;
      // The first triangle at a vertex fixes its hand; one of the other hand moves to the copy,
      // and one copy is enough for two hands. vertices keeps its old value during this loop, so
      // the lookups by vi start from the originals.
      if (hand[size_t(vi)] == 0) {
        hand[size_t(vi)] = s;
      } else if (hand[size_t(vi)] != s) {
        if (copyOf[size_t(vi)] < 0) {
          // Once the limit is reached, the triangle keeps the shared vertex and adds its sums
          // there.
          if (count >= MAX_TANGENT_VERTICES) {
            if (!warned)
              qwarn("Geode %s: tangents shared beyond %d vertices", ownerName(),
                    int(MAX_TANGENT_VERTICES));
            warned = true;
          } else {
            copyOf[size_t(vi)] = count;
            hand.push_back(s);
            tanSum.insert(tanSum.end(), 3, 0.0f);
            bitSum.insert(bitSum.end(), 3, 0.0f);
            origin.push_back(vi);
            count++;
          }
        }
        if (copyOf[size_t(vi)] >= 0) {
          vi = copyOf[size_t(vi)];
          indices[t + size_t(k)] = uint16_t(vi);
        }
      }
      add(&tanSum[3 * size_t(vi)], T);
      add(&bitSum[3 * size_t(vi)], B);
    }
  }
  if (count > vertices) {
    int old = vertices;
    // Lengthens the arrays with zeros; the lambda below then fills the copies from origin. If
    // vertex 2 of 4 is the first one split, its copy is 4 and origin[0] is 2. The resize may move
    // texCoords, so tc must not be used from here on.
    SetVertexCount(count);
    tangents.clear();
    auto copy = [&](DFloatArray &a, int per) {
      if (a.empty()) return;
      for (int i = old; i < count; i++)
        for (int c = 0; c < per; c++)
          a[size_t(i) * per + c] = a[size_t(origin[size_t(i - old)]) * per + c];
    };
    copy(positions, 3);
    copy(texCoords, 2);
    copy(normals, 3);
    copy(colors, 3);
  }
  tangents.resize(size_t(vertices) * 4);
  for (int i = 0; i < vertices; i++) {
    V3 n = at(normals.data(), i);
    V3 ts = at(tanSum.data(), i);
    // Removes the part along the normal, so the tangent stands at a right angle to it. w tells
    // whether n x tangent must be negated to follow the bitangent: n (0,0,1), tangent (-1,0,0) and
    // bitangent (0,1,0) give -1.
    V3 tan = unit(sub(ts, scale(n, dot(n, ts))));
    float w = dot(cross(n, ts), at(bitSum.data(), i)) < 0 ? -1.0f : 1.0f;
    float *o = &tangents[size_t(i) * 4];
    o[0] = tan.x;
    o[1] = tan.y;
    o[2] = tan.z;
    o[3] = w;
  }
  ArraysChanged();
}
