#include "world/renderer/worldblocksort.h"

#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "world/scene/worldnode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A NaN distance counts as the farthest, so it cannot break the sort.
float DistanceKey(const WorldRenderBlock &b) {
  float d = b.node ? b.node->GetDistance() : 0;
  return std::isnan(d) ? INFINITY : d;
}

unsigned PositionBuffer(const WorldRenderBlock &b) {
  return b.geometry ? b.geometry->positionBuffer : 0;
}

// True when shader a's blocks come before shader b's (both set, a != b).
// Shaders of equal order keep apart by address, so a run is never split.
bool ShaderBefore(const DShader *a, const DShader *b) {
  int c = a->Compare(b);
  if (c != 0) return c > 0;
  if (b->Compare(a) > 0) return false;
  return a < b;
}

// Float bits that order as unsigned integers the way the floats order.
uint32_t OrderedBits(float f) {
  f += 0.0f; // -0 and +0 are one distance
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return (u & 0x80000000u) ? ~u : u | 0x80000000u;
}

// A stable merge sort into a buffer of the caller's: safe with an order that
// is not strictly weak, as a shader's Compare may be.
template <typename T, typename Less> void MergeSort(T *a, T *scratch, int n, Less less) {
  T *from = a, *to = scratch;
  for (int width = 1; width < n; width *= 2) {
    for (int lo = 0; lo < n; lo += 2 * width) {
      int mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
    }
    std::swap(from, to);
  }
  if (from != a) std::copy(from, from + n, a);
}

} // namespace

bool WorldBlockSorter::DrawsBefore(const WorldRenderBlock &a, const WorldRenderBlock &b) {
  const DShader *sa = a.shader, *sb = b.shader;
  if (sa != sb) {
    if (!sa || !sb) return sa != nullptr;
    return ShaderBefore(sa, sb);
  }
  unsigned pa = PositionBuffer(a), pb = PositionBuffer(b);
  if (pa != pb) return pa > pb;
  float da = DistanceKey(a), db = DistanceKey(b);
  if (!sa || FirstLayerIsOne(sa)) return da > db;
  return da < db;
}

bool WorldBlockSorter::FirstLayerIsOne(const DShader *s) {
  return s->layerCount <= 0 || s->layers[0].blendSrc == GL_ONE;
}

uint32_t WorldBlockSorter::ShaderId(const DShader *shader) {
  uintptr_t h = reinterpret_cast<uintptr_t>(shader);
  uint32_t slot = uint32_t((h >> 4) * 0x9E3779B97F4A7C15ull >> 40) & (TABLE - 1);
  for (;; slot = (slot + 1) & (TABLE - 1)) {
    if (tableStamp_[slot] != stamp_) {
      tableStamp_[slot] = stamp_;
      tableShader_[slot] = shader;
      tableId_[slot] = uint32_t(shaderCount_);
      shaders_[shaderCount_] = shader;
      farFirst_[shaderCount_] = FirstLayerIsOne(shader);
      return uint32_t(shaderCount_++);
    }
    if (tableShader_[slot] == shader) return tableId_[slot];
  }
}

void WorldBlockSorter::RankShaders() {
  std::copy(shaders_, shaders_ + shaderCount_, order_);
  MergeSort(order_, merge_, shaderCount_, ShaderBefore);
  for (int r = 0; r < shaderCount_; r++) rank_[ShaderId(order_[r])] = uint32_t(r);
}

void WorldBlockSorter::Sort(WorldRenderBlock *blocks, int count) {
  if (count <= 1) return;
  if (count > CAPACITY) {
    std::stable_sort(blocks, blocks + count, DrawsBefore);
    return;
  }
  if (++stamp_ == 0) { // wrapped: every slot's stamp is stale again
    std::fill(tableStamp_, tableStamp_ + TABLE, 0u);
    stamp_ = 1;
  }
  shaderCount_ = 0;
  for (int i = 0; i < count; i++)
    if (blocks[i].shader) blockShader_[i] = ShaderId(blocks[i].shader);
  RankShaders();
  // Blocks without a shader go last, farther first.
  const uint64_t noShader = uint64_t(shaderCount_);
  for (int i = 0; i < count; i++) {
    const WorldRenderBlock &b = blocks[i];
    uint32_t id = b.shader ? blockShader_[i] : 0;
    uint64_t rank = b.shader ? rank_[id] : noShader;
    bool farFirst = b.shader ? farFirst_[id] : true;
    float d = DistanceKey(b);
    Key &k = keys_[i];
    k.major = rank << 32 | uint32_t(~PositionBuffer(b));
    k.distance = OrderedBits(farFirst ? -d : d);
    k.index = uint32_t(i);
  }
  // Every key differs in its index: a strict order, and the result is the
  // one a stable sort of the blocks gives.
  std::sort(keys_, keys_ + count, [](const Key &a, const Key &b) {
    if (a.major != b.major) return a.major < b.major;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
  });
  for (int i = 0; i < count; i++) sorted_[i] = blocks[keys_[i].index];
  std::copy(sorted_, sorted_ + count, blocks);
}
