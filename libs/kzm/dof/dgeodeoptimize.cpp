#include "kzm/dof/dgeodeoptimize.h"

#include "kzm/dof/dgeobdata.h"
#include "kzm/dof/dgeodedata.h"
#include "kzm/dof/dmaterialdata.h"
#include "vendax/core/log.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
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

// A float's bits for hashing: -0 as +0, so values that compare equal hash
// alike.
uint32_t HashBits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return f == 0 ? 0 : b;
}

// Welds one object's vertices that are equal in position and, where present,
// texture coordinates (T) and normal (N). Equal floats compare equal under ==
// (-0 == +0), NaN never: a vertex with a NaN equals none, itself included,
// so it stays on its own.
template <int T, int N> class Welder {
public:
  explicit Welder(const DGeobData &g)
      : pos_(g.positions.data()), tex_(g.texCoords.data()), nor_(g.normals.data()) {}

  uint64_t Hash(int v) const {
    uint64_t h = 0;
    auto mix = [&h](float f) { h = (h ^ HashBits(f)) * 0x9e3779b97f4a7c15ull; };
    for (int c = 0; c < 3; c++) mix(pos_[3 * v + c]);
    for (int c = 0; c < 2 * T; c++) mix(tex_[2 * v + c]);
    for (int c = 0; c < 3 * N; c++) mix(nor_[3 * v + c]);
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdull;
    return h ^ (h >> 33);
  }
  bool Equal(int a, int b) const {
    bool eq = true;
    for (int c = 0; c < 3; c++) eq &= pos_[3 * a + c] == pos_[3 * b + c];
    for (int c = 0; c < 2 * T; c++) eq &= tex_[2 * a + c] == tex_[2 * b + c];
    for (int c = 0; c < 3 * N; c++) eq &= nor_[3 * a + c] == nor_[3 * b + c];
    return eq;
  }

private:
  const float *pos_, *tex_, *nor_;
};

// Sends every vertex equal to an earlier one to the first of them, in one
// pass over an open-addressing table of first vertices sized once; the number
// of equal pairs. While it runs, a first vertex's entry in to holds minus the
// size of its group so far, which the caller reads as the vertex itself.
template <int T, int N> long long Weld(const DGeobData &g, std::vector<int> &to) {
  const Welder<T, N> w(g);
  int bits = 4;
  while ((size_t(1) << bits) < 2 * size_t(g.vertices)) bits++;
  std::vector<int32_t> table(size_t(1) << bits, -1);
  const size_t mask = table.size() - 1;
  long long pairs = 0;
  for (int v = 0; v < g.vertices; v++) {
    for (size_t i = size_t(w.Hash(v) >> (64 - bits));; i = (i + 1) & mask) {
      const int32_t first = table[i];
      if (first < 0) {
        table[i] = v;
        to[size_t(v)] = -1;
        break;
      }
      if (w.Equal(first, v)) {
        // Every earlier equal vertex makes a pair with this one.
        pairs -= to[size_t(first)]--;
        to[size_t(v)] = first;
        break;
      }
    }
  }
  return pairs;
}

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
  if (g->vertices <= 0 || g->positions.size() < size_t(g->vertices) * 3 || !ArraysHold(g)) return 0;
  std::vector<int> to(size_t(g->vertices));
  const bool tex = g->HasTexCoords(), nor = g->HasNormals();
  const long long pairs = tex ? (nor ? Weld<1, 1>(*g, to) : Weld<1, 0>(*g, to))
                              : (nor ? Weld<0, 1>(*g, to) : Weld<0, 0>(*g, to));
  for (uint16_t &i : g->indices)
    if (i < g->vertices && to[i] >= 0) i = uint16_t(to[i]);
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

namespace {

// Packing leaves only used vertices, and reordering those puts them in the
// order of their first use; doing both at once moves each vertex only once.
int PackInFirstUseOrder(DGeobData *g) {
  auto oneByOne = [g] {
    const int packed = DGeobPackIndices(g);
    DGeobReorderVertices(g);
    return packed;
  };
  if (g->indices.empty() || !ArraysHold(g)) return oneByOne();
  std::vector<int> slot(size_t(std::max(g->vertices, 0)), -1), from;
  from.reserve(std::min(slot.size(), g->indices.size()));
  int m = 0;
  for (uint16_t i : g->indices) {
    if (i >= slot.size()) return oneByOne();
    if (slot[i] < 0) {
      slot[i] = int(from.size());
      from.push_back(i);
      m = std::max(m, int(i));
    }
  }
  if (!Permute(g, from)) {
    qerr("DGeobPackIndices() out of memory");
    return 0;
  }
  for (uint16_t &i : g->indices) i = uint16_t(slot[i]);
  // Only the unused vertices below the highest used one count as packed.
  return m + 1 - int(from.size());
}

} // namespace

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
  n.packed = SumGeobs(g, PackInFirstUseOrder);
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
