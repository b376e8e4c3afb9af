/*
 * Binds each vertex of a mesh to up to four bones and gets that data to and from a file, to the
 * GPU arrays and to a CPU blend. Vertices come from Import or Allocate, and PrepareArrays then
 * flattens their slots into the two float arrays, which need calling again after weights or bone
 * indices change. SkinVertices bypasses those arrays and reads the bones' matrices directly. Bones
 * belong to the skeleton, so nothing here deletes them.
 */
#include "kzm/anim/dskin.h"

#include "kzm/anim/animchunk.h"
#include "kzm/anim/dskeleton.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qfile.h"

// Weights 1 and 3 in two used slots become 0.25 and 0.75. Empty slots are left out of the sum and
// keep their value.
void DSkinVertex::NormalizeWeights() {
  float sum = 0;
  for (int k = 0; k < 4; k++)
    if (bones[k]) sum += weights[k];
  if (sum == 0) return; // nothing to scale; dividing would make NaNs
  for (int k = 0; k < 4; k++)
    if (bones[k]) weights[k] /= sum;
}

// Weights are normalised only once the vertex is full, so callers that fill fewer slots need
// NormalizeAll afterwards. With weights 1, 1, 1, 0.5 and a new w of 1, slot 3 is replaced and each
// slot ends at 0.25.
bool DSkinVertex::AddBone(DBone *bone, float w) {
  for (int k = 0; k < 4; k++)
    if (!bones[k]) {
      bones[k] = bone;
      weights[k] = w;
      return true;
    }
  int lightest = 0;
  for (int k = 1; k < 4; k++)
    if (weights[k] < weights[lightest]) lightest = k;
  // A bone no heavier than the lightest is dropped, and the result is still true.
  if (w > weights[lightest]) {
    bones[lightest] = bone;
    weights[lightest] = w;
  }
  NormalizeWeights();
  return true;
}

void DSkin::Clear() {
  qfree(vertices_);
  qfree(weightArray_);
  qfree(boneOffsetArray_);
  vertices_ = nullptr;
  weightArray_ = boneOffsetArray_ = nullptr;
  vertexCount_ = 0;
}

// The zeroed memory is what makes all bone slots start empty, since no constructor runs.
void DSkin::Allocate(int n) {
  Clear();
  if (n <= 0) return;
  vertices_ = static_cast<DSkinVertex *>(qcalloc(size_t(n) * sizeof(DSkinVertex)));
  vertexCount_ = n;
}

void DSkin::PrepareArrays() {
  if (vertexCount_ == 0) return;
  qfree(weightArray_);
  qfree(boneOffsetArray_);
  weightArray_ = static_cast<float *>(qcalloc(size_t(vertexCount_) * 4 * sizeof(float)));
  boneOffsetArray_ = static_cast<float *>(qcalloc(size_t(vertexCount_) * 4 * sizeof(float)));
  for (int i = 0; i < vertexCount_; i++)
    for (int k = 0; k < 4; k++) {
      const DBone *b = vertices_[i].bones[k];
      // Empty slots get weight 0, so their offset of 0, which is also bone 0's, adds nothing.
      weightArray_[4 * i + k] = b ? vertices_[i].weights[k] : 0;
      // The offset counts float4 rows, three per bone: index 5 gives 15.
      boneOffsetArray_[4 * i + k] = b ? float(b->GetIndex() * 3) : 0;
    }
}

void DSkin::NormalizeAll() {
  for (int i = 0; i < vertexCount_; i++) vertices_[i].NormalizeWeights();
}

// world x bind^-1 x p, with bind^-1 applied as the transposed rotation to
// p - bind translation.
void DSkin::SkinVertices(float *out) const {
  for (int i = 0; i < vertexCount_; i++) {
    const DSkinVertex &v = vertices_[i];
    float sum = 0, r[3] = {0, 0, 0};
    // Stops at the first empty slot, so a bone after a gap has no effect here.
    for (int k = 0; k < 4 && v.bones[k]; k++) {
      const float *b = v.bones[k]->bindMatrix.m, *w = v.bones[k]->worldMatrix.m;
      float px = v.x - b[12], py = v.y - b[13], pz = v.z - b[14];
      float lx = b[0] * px + b[1] * py + b[2] * pz;
      float ly = b[4] * px + b[5] * py + b[6] * pz;
      float lz = b[8] * px + b[9] * py + b[10] * pz;
      float wk = v.weights[k];
      r[0] += wk * (w[0] * lx + w[4] * ly + w[8] * lz + w[12]);
      r[1] += wk * (w[1] * lx + w[5] * ly + w[9] * lz + w[13]);
      r[2] += wk * (w[2] * lx + w[6] * ly + w[10] * lz + w[14]);
      sum += wk;
    }
    float *o = out + 3 * i;
    // The blend is not divided by sum, so weights are expected to add up to 1 already.
    if (sum <= 0) {
      o[0] = v.x, o[1] = v.y, o[2] = v.z;
    } else {
      o[0] = r[0], o[1] = r[1], o[2] = r[2];
    }
  }
}

void DSkin::Dump() const {
  for (int i = 0; i < vertexCount_; i++) {
    const DSkinVertex &v = vertices_[i];
    qstring s("v: ");
    s += i;
    s += " ";
    s += "wghts:";
    float total = 0;
    for (int k = 0; k < 4; k++) {
      if (k) s += ", ";
      s += v.weights[k];
      total += v.weights[k];
    }
    s += "   ";
    s += "twght:";
    s += total;
    s += "pos: ";
    s += v.x;
    s += " ";
    s += v.y;
    s += " ";
    s += v.z;
    qwarn("%s", s.GetCString());
  }
}

void DSkin::Export(QFile *f) const {
  kzmWriteAnimHeader(f, "SKIN");
  kzmWriteAnimInt(f, vertexCount_);
  for (int i = 0; i < vertexCount_; i++) {
    const DSkinVertex &v = vertices_[i];
    kzmWriteAnimHeader(f, "WEVR");
    const float p[3] = {v.x, v.y, v.z};
    kzmWriteAnimFloats(f, p, 3);
    for (int k = 0; k < 4; k++) {
      // Empty slots are not written, so on import the used ones close up from slot 0.
      if (!v.bones[k]) continue;
      kzmWriteAnimHeader(f, "DACH");
      // Bones are stored by name because pointers mean nothing in a file; the skeleton must be
      // loaded before the skin.
      kzmWriteAnimString(f, v.bones[k]->GetName());
      kzmWriteAnimFloats(f, &v.weights[k], 1);
      kzmWriteAnimHeader(f, "DACE");
    }
    kzmWriteAnimHeader(f, "WEVE");
  }
  kzmWriteAnimHeader(f, "SKIE");
}

bool DSkin::Import(QFile *f, DSkeleton *skeleton) {
  // importVertices may stop half way with some vertices filled, so every failure is cleared here.
  if (!f || !skeleton || !importVertices(f, skeleton)) {
    Clear();
    return false;
  }
  return true;
}

bool DSkin::importVertices(QFile *f, DSkeleton *skeleton) {
  DAnimChunkId h;
  if (!kzmReadAnimHeader(f, h) || !h.Is("SKIN")) return false;
  Clear();
  int32_t count;
  if (!kzmReadAnimInt(f, count)) return false;
  // Checked before allocating, so a damaged count cannot ask for a huge or negative size.
  if (count < 0 || count > MAX_VERTICES) {
    qwarn("DSkin:Import(); vertex count %d out of range (0..%d)", int(count), int(MAX_VERTICES));
    return false;
  }
  Allocate(count);
  for (int i = 0; i < count; i++) {
    if (!kzmReadAnimHeader(f, h)) return false;
    if (h.Is("SKIE")) return true; // the remaining vertices stay empty
    if (!h.Is("WEVR")) return false;
    DSkinVertex &v = vertices_[i];
    float p[3];
    if (!kzmReadAnimFloats(f, p, 3) || !kzmReadAnimHeader(f, h)) return false;
    v.x = p[0], v.y = p[1], v.z = p[2];
    // On entry h is the header after the position; each pass leaves h at the one after the slot's
    // end mark. For a vertex written by Export the last one read is its WEVE, so the next vertex
    // starts at WEVR.
    for (int k = 0; k < 4 && h.Is("DACH"); k++) {
      qstring name;
      if (!kzmReadAnimString(f, name)) return false;
      DBone *bone = skeleton->FindBone(name.GetCString());
      if (!bone) return false;
      v.bones[k] = bone;
      if (!kzmReadAnimFloats(f, &v.weights[k], 1) || !kzmReadAnimHeader(f, h) || !h.Is("DACE") ||
          !kzmReadAnimHeader(f, h))
        return false;
    }
  }
  return kzmReadAnimHeader(f, h) && h.Is("SKIE");
}
