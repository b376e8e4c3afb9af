#include "kzm/anim/dskeleton.h"

#include "kzm/anim/animchunk.h"
#include "kzm/anim/danimcontroller.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qfile.h"

#include <cstring>

namespace {
constexpr size_t PREFETCH_AHEAD = 4; // bones
}

void DSkeleton::Clear() {
  delete root_;
  root_ = nullptr;
  qfree(boneMatrixArray_);
  boneMatrixArray_ = nullptr;
  boneCount_ = 0;
  order_.clear();
}

void DSkeleton::SetRoot(DBone *bone) {
  if (root_) {
    qwarn("Rootbone already exists");
    return;
  }
  root_ = bone;
}

void DSkeleton::Prepare() {
  if (!root_) return;
  order_.clear();
  root_->ForEachPreOrder([this](DBone *b) {
    b->SetIndex(uint16_t(order_.size()));
    order_.push_back(b);
  });
  boneCount_ = int(order_.size());
  qfree(boneMatrixArray_);
  boneMatrixArray_ = static_cast<float *>(qcalloc(size_t(boneCount_) * 12 * sizeof(float)));
  UpdateBoneMatrices();
}

namespace {

typedef float Lanes __attribute__((vector_size(16)));

} // namespace

// Only rows 0..2 of world x bind^-1 are stored, so only they are computed.
// bind^-1 is the transposed rotation with translation -(R^T t) and bottom
// row (0, 0, 0, 1); element (r, c) of a matrix is at 4c + r. Column c of
// the product is worked out for the three rows at once (lane r, each sum
// in the order of the element-wise formula, so the bits are the same),
// then the columns are turned into the stored rows.
void DSkeleton::UpdateBoneMatrices() {
  if (!boneMatrixArray_) return;
  for (size_t i = 0; i < order_.size(); i++) {
    const DBone *b = order_[i];
    if (i + PREFETCH_AHEAD < order_.size())
      __builtin_prefetch(&order_[i + PREFETCH_AHEAD]->bindMatrix);
    const float *m = b->bindMatrix.m;
    const float inv[12] = {m[0],
                           m[4],
                           m[8],
                           m[1],
                           m[5],
                           m[9],
                           m[2],
                           m[6],
                           m[10],
                           -(m[0] * m[12] + m[1] * m[13] + m[2] * m[14]),
                           -(m[4] * m[12] + m[5] * m[13] + m[6] * m[14]),
                           -(m[8] * m[12] + m[9] * m[13] + m[10] * m[14])};
    Lanes w[4];
    std::memcpy(w, b->worldMatrix.m, sizeof w);
    Lanes c[4];
    for (int k = 0; k < 3; k++)
      c[k] = w[0] * inv[3 * k] + w[1] * inv[3 * k + 1] + w[2] * inv[3 * k + 2];
    c[3] = w[0] * inv[9] + w[1] * inv[10] + w[2] * inv[11] + w[3];
    // Lane r of column k is element (r, k): row r gathers lane r of each.
    const Lanes low01 = __builtin_shufflevector(c[0], c[1], 0, 4, 1, 5);
    const Lanes low23 = __builtin_shufflevector(c[2], c[3], 0, 4, 1, 5);
    const Lanes high01 = __builtin_shufflevector(c[0], c[1], 2, 6, 3, 7);
    const Lanes high23 = __builtin_shufflevector(c[2], c[3], 2, 6, 3, 7);
    const Lanes rows[3] = {__builtin_shufflevector(low01, low23, 0, 1, 4, 5),
                           __builtin_shufflevector(low01, low23, 2, 3, 6, 7),
                           __builtin_shufflevector(high01, high23, 0, 1, 4, 5)};
    std::memcpy(boneMatrixArray_ + 12 * b->GetIndex(), rows, sizeof rows);
  }
}

void DSkeleton::UpdateBoneCenters() {
  if (!root_) return;
  DMatrix4 t;
  root_->ForEachPreOrder([&t](DBone *b) {
    t.SetIdentity();
    t.m[12] = b->GetLength() * 0.5f;
    b->centerMatrix.SetProduct(b->worldMatrix, t);
  });
}

void DSkeleton::Animate(DAnimation *animation, const DAnimController *controller) {
  if (!root_) return;
  if (order_.empty() || order_[0] != root_) {
    root_->Animate(animation, controller);
    return;
  }
  DBone::GatherClips(controller, clips_);
  // Sampling first, for every bone independently (their key reads overlap),
  // then the world matrices; pre-order puts every parent before its children.
  // The bones lie apart in memory: the first pass asks for what posing
  // touches of a bone a few bones ahead, so that the misses overlap.
  size_t n = order_.size();
  if (!clips_.empty()) {
    // Time-major clips are read in order; others have their keys asked for.
    bool keysApart = false;
    for (const DBone::Clip &c : clips_) keysApart |= c.pair.prev < 0;
    for (size_t i = 0; i < n; i++) {
      if (i + 2 * PREFETCH_AHEAD < n) order_[i + 2 * PREFETCH_AHEAD]->PrefetchPose();
      if (keysApart && i + PREFETCH_AHEAD < n)
        order_[i + PREFETCH_AHEAD]->PrefetchKeys(clips_.data(), int(clips_.size()));
      order_[i]->Sample(clips_.data(), int(clips_.size()));
    }
    for (DBone *b : order_) b->UpdateWorld();
  } else {
    for (size_t i = 0; i < n; i++) {
      if (i + PREFETCH_AHEAD < n) order_[i + PREFETCH_AHEAD]->PrefetchPose();
      order_[i]->UpdateWorld();
    }
  }
}

void DSkeleton::PreMultiplyRoot(const DMatrix4 &m) {
  if (root_) root_->bindMatrix.PreMultiply(m);
}

void DSkeleton::TranslateRoot(const DVector3 &v) {
  if (root_) root_->Translate(v.x, v.y, v.z);
}

void DSkeleton::Draw(const DMatrix4 *model, const uint8_t *rgb) {
  if (!root_) return;
  DMatrix4 identity;
  root_->Draw(model ? *model : identity, rgb);
}

void DSkeleton::Export(QFile *f) const {
  kzmWriteAnimHeader(f, "BONS");
  if (root_) {
    const_cast<DBone *>(root_)->ForEachPreOrder([f](DBone *b) {
      kzmWriteAnimHeader(f, "BONE");
      kzmWriteAnimString(f, b->GetName());
      kzmWriteAnimString(f, b->GetParent() ? b->GetParent()->GetName() : qstring("NULL"));
      kzmWriteAnimInt(f, b->GetTrack());
      kzmWriteAnimFloats(f, b->bindMatrix.m, 16);
      kzmWriteAnimFloats(f, b->relativeMatrix.m, 16);
      float length = b->GetLength();
      kzmWriteAnimFloats(f, &length, 1);
      kzmWriteAnimHeader(f, "BOEE");
    });
  }
  kzmWriteAnimHeader(f, "BOES");
}

bool DSkeleton::Import(QFile *f) {
  DAnimChunkId h;
  if (!f || !kzmReadAnimHeader(f, h) || !h.Is("BONS")) return false;
  Clear();
  int bones = 0;
  while (kzmReadAnimHeader(f, h) && !h.Is("EDOF")) {
    if (h.Is("BONE")) {
      if (!readBone(f, bones)) break;
    } else if (h.Is("BOES")) {
      break;
    } else if (h.IsZero()) {
      f->Seek(0, 1);
    }
  }
  return true;
}

// One bone record. A record that can't join the tree (no parent, a full
// parent, a second root, too many bones) is read and dropped. False when
// the file ends inside the record.
bool DSkeleton::readBone(QFile *f, int &bones) {
  qstring name, parentName;
  int32_t track;
  float bind[16], relative[16], length;
  bool complete = kzmReadAnimString(f, name) && kzmReadAnimString(f, parentName) &&
                  kzmReadAnimInt(f, track) && kzmReadAnimFloats(f, bind, 16) &&
                  kzmReadAnimFloats(f, relative, 16) && kzmReadAnimFloats(f, &length, 1);
  if (!complete) {
    qwarn("DSkeleton:Import(); file ends inside bone %s", name.GetCString());
    return false;
  }
  DBone *bone = nullptr;
  if (bones >= MAX_BONES) {
    qwarn("Bone %s failed to initialize (too many bones?)", name.GetCString());
  } else if (parentName == "NULL") {
    // A second root would orphan every bone read so far.
    if (root_)
      qwarn("Rootbone already exists");
    else
      root_ = bone = new DBone(name.GetCString(), nullptr);
  } else {
    DBone *parent = FindBone(parentName.GetCString());
    if (!parent && root_) qwarn("Bone %s has no parent, skipping", name.GetCString());
    if (parent) bone = parent->AddChild(name.GetCString());
    if (!bone) qwarn("Bone %s failed to initialize (too many bones?)", name.GetCString());
  }
  if (bone) {
    bones++;
    bone->SetTrack(track);
    for (int i = 0; i < 16; i++) bone->bindMatrix.m[i] = bind[i];
    bone->worldMatrix = bone->bindMatrix;
    for (int i = 0; i < 16; i++) bone->relativeMatrix.m[i] = relative[i];
    bone->SetLength(length);
  }
  DAnimChunkId h;
  if (!kzmReadAnimHeader(f, h)) return false;
  if (bone && !h.Is("BOEE")) qwarn("Error importing bones (version mismatch?)");
  return true;
}
