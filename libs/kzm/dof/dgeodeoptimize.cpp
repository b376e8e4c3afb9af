#include "kzm/dof/dgeodeoptimize.h"

#include "kzm/dof/dgeobdata.h"
#include "kzm/dof/dgeodedata.h"
#include "kzm/dof/dmaterialdata.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

namespace {

template <class F> int SumGeobs(DGeodeData *g, F f) {
  long long sum = 0;
  for (int i = 0; i < g->GetGeobCount(); i++)
    if (DGeobData *o = g->GetGeob(i)) sum += f(o);
  return int(std::min<long long>(sum, INT_MAX));
}

// The per-vertex arrays present with their floats per vertex. Tangents move
// with their vertices too, or they would end up on the wrong ones.
std::vector<std::pair<DFloatArray *, int>> VertexArrays(DGeobData *g) {
  std::vector<std::pair<DFloatArray *, int>> v;
  for (auto [a, n] : {std::pair{&g->positions, 3},
                      {&g->normals, 3},
                      {&g->texCoords, 2},
                      {&g->colors, 3},
                      {&g->tangents, 4}})
    if (!a->empty()) v.push_back({a, n});
  return v;
}

// Every present array holds vertices entries and every index names one.
bool IndicesInRange(const DGeobData *g) {
  for (uint16_t i : g->indices)
    if (i >= g->vertices) return false;
  return true;
}

bool ArraysHold(DGeobData *g) {
  for (auto [a, n] : VertexArrays(g))
    if (a->size() < size_t(g->vertices) * size_t(n)) return false;
  return true;
}

// Slot s of the new arrays gets old vertex from[s].
bool Permute(DGeobData *g, const std::vector<int> &from) {
  for (auto [a, n] : VertexArrays(g)) {
    DFloatArray out;
    try {
      out.resize(from.size() * size_t(n));
    } catch (const std::bad_alloc &) {
      return false;
    }
    for (size_t s = 0; s < from.size(); s++)
      std::copy_n(a->data() + size_t(from[s]) * n, n, out.data() + s * n);
    a->swap(out);
  }
  g->vertices = int(from.size());
  return true;
}

// Bit pattern of a float for equality: -0 as +0; false for NaN.
bool Bits(float f, uint32_t *out) {
  if (std::isnan(f)) return false;
  if (f == 0) f = 0;
  std::memcpy(out, &f, 4);
  return true;
}

using VertexKey = std::array<uint32_t, 8>;
struct KeyHash {
  size_t operator()(const VertexKey &k) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : k) h = (h ^ v) * 1099511628211ull;
    return size_t(h ^ (h >> 29));
  }
};

} // namespace

int DGeobOptimizeBursts(DGeobData *g) {
  if (g->indices.empty() || g->bursts <= 1) return 0;
  int n = int(g->indices.size());
  // The merge counts in triangles: bursts of other primitives, outside the
  // list or overlapping would be copied wrongly or past its end.
  long total = 0;
  for (int b = 0; b < g->bursts; b++) {
    if (g->burstVperP[b] != 3 || g->burstStart[b] < 0 || g->burstCount[b] < 0 ||
        g->burstStart[b] / 3 + g->burstCount[b] / 3 > n)
      return 0;
    total += g->burstCount[b] / 3;
  }
  if (total > n) return 0;
  for (int i = 0; i < g->bursts; i++)
    for (int j = i + 1; j < g->bursts; j++)
      if (g->GetMaterial(g->burstMtlID[i]) == g->GetMaterial(g->burstMtlID[j]))
        g->burstMtlID[j] = g->burstMtlID[i];
  DIndexArray out;
  try {
    out.assign(size_t(n), 0);
  } catch (const std::bad_alloc &) {
    qwarn("DGeobOptimizeBursts: out of memory");
    return 0;
  }
  qdbg("Indices=%d", n);
  bool absorbed[DGeobData::MAX_BURST] = {};
  int32_t start[DGeobData::MAX_BURST], count[DGeobData::MAX_BURST], mtl[DGeobData::MAX_BURST];
  int made = 0, placed = 0;
  for (int j = 0; j < g->bursts; j++) {
    if (absorbed[j]) continue;
    for (int k = j; k < g->bursts; k++) {
      if (g->burstMtlID[k] != g->burstMtlID[j] || absorbed[k]) continue;
      if (k == j) {
        qdbg("New burst (%d) for b%d and b%d (mtlID %d)", made + 1, j, k, g->burstMtlID[j]);
        start[made] = 3 * placed;
        count[made] = 0;
        mtl[made] = g->burstMtlID[j];
        made++;
      } else {
        absorbed[k] = true;
      }
      int take = g->burstCount[k] / 3;
      qdbg("  adding %d indices", take);
      std::copy_n(g->indices.begin() + g->burstStart[k] / 3, take, out.begin() + placed);
      placed += take;
      count[made - 1] += g->burstCount[k];
    }
  }
  qdbg("  at end: newStart=%d", placed);
  g->indices.swap(out);
  int removed = g->bursts - made;
  std::copy_n(start, made, g->burstStart);
  std::copy_n(count, made, g->burstCount);
  std::copy_n(mtl, made, g->burstMtlID);
  g->bursts = made;
  return removed;
}

int DGeodeOptimizeBursts(DGeodeData *g) { return SumGeobs(g, DGeobOptimizeBursts); }

int DGeobMergeVertices(DGeobData *g) {
  if (!ArraysHold(g)) return 0;
  bool tex = g->HasTexCoords(), nor = g->HasNormals();
  std::unordered_map<VertexKey, std::pair<int, int>, KeyHash> first; // first index, group size
  first.reserve(size_t(g->vertices));
  std::vector<int> to(size_t(g->vertices));
  long long pairs = 0;
  for (int v = 0; v < g->vertices; v++) {
    to[v] = v;
    VertexKey k{};
    bool ok = true;
    for (int c = 0; c < 3 && ok; c++) ok = Bits(g->positions[3 * v + c], &k[c]);
    for (int c = 0; c < 2 && ok && tex; c++) ok = Bits(g->texCoords[2 * v + c], &k[3 + c]);
    for (int c = 0; c < 3 && ok && nor; c++) ok = Bits(g->normals[3 * v + c], &k[5 + c]);
    if (!ok) continue;
    auto [it, added] = first.try_emplace(k, v, 0);
    // Every earlier equal vertex makes a pair with this one.
    pairs += it->second.second++;
    if (!added) to[v] = it->second.first;
  }
  for (uint16_t &i : g->indices)
    if (i < g->vertices) i = uint16_t(to[i]);
  return int(std::min<long long>(pairs, INT_MAX));
}

int DGeodeMergeVertices(DGeodeData *g) { return SumGeobs(g, DGeobMergeVertices); }

int DGeobPackIndices(DGeobData *g) {
  if (!IndicesInRange(g) || !ArraysHold(g)) return 0;
  int m = -1;
  std::vector<char> used(size_t(g->vertices), 0);
  for (uint16_t i : g->indices) {
    used[i] = 1;
    m = std::max(m, int(i));
  }
  int u = 0;
  for (int v = 0; v < m; v++) u += !used[v];
  int c = m - u + 1;
  if (c <= 0) return 0;
  std::vector<int> from(static_cast<size_t>(c)), to(static_cast<size_t>(g->vertices));
  for (int v = 0; v < g->vertices; v++) to[v] = v;
  int top = m; // highest vertex number still in use
  for (int i = 0; i < c; i++) {
    if (used[i]) {
      from[i] = i;
      continue;
    }
    while (!used[top]) top--;
    used[top] = 0;
    used[i] = 1;
    to[top] = i;
    from[i] = top;
  }
  if (!Permute(g, from)) {
    qerr("DGeobPackIndices() out of memory");
    return 0;
  }
  for (uint16_t &i : g->indices) i = uint16_t(to[i]);
  return u;
}

int DGeodePackIndices(DGeodeData *g) { return SumGeobs(g, DGeobPackIndices); }

void DGeobReorderVertices(DGeobData *g) {
  if (!IndicesInRange(g) || !ArraysHold(g)) return;
  // Swaps are kept as a permutation and applied once at the end.
  std::vector<int> slot(size_t(g->vertices)), at(size_t(g->vertices));
  for (int v = 0; v < g->vertices; v++) slot[v] = at[v] = v;
  int n = 0;
  for (uint16_t i : g->indices) {
    int v = slot[i];
    if (v > n) {
      int a = at[v], b = at[n];
      std::swap(at[v], at[n]);
      slot[a] = n;
      slot[b] = v;
      n++;
    } else if (v == n) {
      n++;
    }
  }
  if (!Permute(g, at)) {
    qerr("DGeobReorderVertices() out of memory");
    return;
  }
  for (uint16_t &i : g->indices) i = uint16_t(slot[i]);
}

void DGeodeReorderVertices(DGeodeData *g) {
  for (int i = 0; i < g->GetGeobCount(); i++)
    if (DGeobData *o = g->GetGeob(i)) DGeobReorderVertices(o);
}

int DGeodeFlattenMaterials(DGeodeData *g) {
  qdbg("FlattenMaterials");
  for (int i = 0; i < g->GetMaterialCount(); i++) {
    DMaterialData *m = g->GetMaterial(i);
    if (!m) continue;
    m->flags &= ~DMaterialData::USED; // a mark read from a file says nothing
    for (int s = 0; s < m->GetSubMaterialCount(); s++)
      if (DMaterialData *sub = m->GetSubMaterial(s)) sub->flags &= ~DMaterialData::USED;
  }
  for (int o = 0; o < g->GetGeobCount(); o++) {
    DGeobData *geob = g->GetGeob(o);
    for (int b = 0; geob && b < geob->bursts; b++)
      if (DMaterialData *m = geob->GetMaterial(geob->burstMtlID[b]))
        m->flags |= DMaterialData::USED;
  }
  int removed = 0;
  for (int i = 0; i < g->GetMaterialCount(); i++) {
    DMaterialData *m = g->GetMaterial(i);
    if (!m || (m->flags & DMaterialData::USED)) continue;
    qdbg("Mat %d is unused - subs used? (%s)", i, m->GetName());
    int usedSubs = 0, keep = -1;
    for (int s = 0; s < m->GetSubMaterialCount(); s++) {
      DMaterialData *sub = m->GetSubMaterial(s);
      if (sub && (sub->flags & DMaterialData::USED)) {
        usedSubs++;
        keep = s;
      }
    }
    if (usedSubs != 1) continue;
    qdbg("Just 1 submat! Flatten submats into main");
    removed += m->GetSubMaterialCount() - 1;
    DMaterialData *sub = m->TakeSubMaterial(keep);
    m->ClearSubMaterials();
    g->SetMaterial(i, sub);
    delete m;
    for (int o = 0; o < g->GetGeobCount(); o++) {
      DGeobData *geob = g->GetGeob(o);
      if (!geob || std::clamp(geob->materialIndex, 0, g->GetMaterialCount() - 1) != i) continue;
      for (int b = 0; b < geob->bursts; b++) geob->burstMtlID[b] = 0;
    }
  }
  return removed;
}

int DGeodeOptMaterials(DGeodeData *g) {
  int flattened = DGeodeFlattenMaterials(g);
  int old = g->GetMaterialCount();
  if (old < 1) return flattened;
  // An object's index out of range means the material it is drawn with.
  auto usedIndex = [&](const DGeobData *o) { return std::clamp(o->materialIndex, 0, old - 1); };
  std::vector<int> renumber(DGeodeData::MAX_MATERIAL, -1);
  for (int o = 0; o < g->GetGeobCount(); o++)
    if (DGeobData *geob = g->GetGeob(o)) renumber[usedIndex(geob)] = 0;
  int count = 0;
  for (int i = 0; i < old; i++)
    if (renumber[i] >= 0) renumber[i] = count++;
  qdbg("DGeodeOptMaterials: %d materials really used (was %d).", count, old);
  for (int i = 0; i < old; i++) {
    DMaterialData *m = g->GetMaterial(i);
    g->SetMaterial(i, nullptr);
    if (renumber[i] < 0)
      delete m;
    else
      g->SetMaterial(renumber[i], m);
  }
  g->SetMaterialCount(count);
  for (int o = 0; o < g->GetGeobCount(); o++)
    if (DGeobData *geob = g->GetGeob(o)) geob->materialIndex = renumber[usedIndex(geob)];
  return old - count + flattened;
}

int DGeodeOptimize(DGeodeData *g) { return DGeodeOptimizeCounted(g).materials; }

DGeodeOptimizeCounts DGeodeOptimizeCounted(DGeodeData *g) {
  DGeodeOptimizeCounts n;
  n.bursts = DGeodeOptimizeBursts(g);
  n.merged = DGeodeMergeVertices(g);
  n.packed = DGeodePackIndices(g);
  DGeodeReorderVertices(g);
  n.materials = DGeodeOptMaterials(g);
  return n;
}

void DGeobTriangulate(DGeobData *) { qerr("DGeobTriangulate() NYI"); }

void DGeodeTriangulate(DGeodeData *g) {
  for (int i = 0; i < g->GetGeobCount(); i++)
    if (DGeobData *o = g->GetGeob(i)) DGeobTriangulate(o);
}

void DGeodeCalcNormals(DGeodeData *g) {
  for (int i = 0; i < g->GetGeobCount(); i++)
    if (DGeobData *o = g->GetGeob(i)) o->CalcNormals();
}

void DGeodeRotateNormals(DGeodeData *g, const float m[9]) {
  for (int i = 0; i < g->GetGeobCount(); i++) {
    DGeobData *o = g->GetGeob(i);
    if (!o) continue;
    for (size_t v = 0; v + 2 < o->normals.size(); v += 3) {
      float x = o->normals[v], y = o->normals[v + 1], z = o->normals[v + 2];
      for (int r = 0; r < 3; r++)
        o->normals[v + r] = m[3 * r] * x + m[3 * r + 1] * y + m[3 * r + 2] * z;
    }
  }
}
