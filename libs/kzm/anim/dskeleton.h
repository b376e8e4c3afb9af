// A bone tree and the bone matrix array that skinning reads: for bone i,
// floats 12i..12i+11 hold rows 0..2 of world x bind^-1, four floats a row
// (three rotation-scale elements, then translation).
#pragma once

#include "kzm/anim/dbone.h"

#include <vector>

class DAnimation;
class DAnimController;
class QFile;

class DSkeleton {
public:
  // Bone indices are 16-bit; a file with more bones is cut off here.
  enum { MAX_BONES = 65536 };

  DSkeleton() = default;
  ~DSkeleton() { Clear(); }
  DSkeleton(const DSkeleton &) = delete;
  DSkeleton &operator=(const DSkeleton &) = delete;

  void Clear();
  // Takes the bone; with a root already present only warns (the bone is
  // not taken).
  void SetRoot(DBone *bone);
  DBone *GetRoot() const { return root_; }
  DBone *FindBone(const char *name) { return root_ ? root_->Find(name) : nullptr; }

  // Numbers the bones in pre-order and makes the bone matrix array.
  void Prepare();
  void UpdateBoneMatrices();
  void UpdateBoneCenters();
  void Animate(DAnimation *animation, const DAnimController *controller);
  void PreMultiplyRoot(const DMatrix4 &m);
  void TranslateRoot(const DVector3 &v);
  void Draw(const DMatrix4 *model, const uint8_t *rgb = nullptr);

  // The skeleton section of the .anim file.
  bool Import(QFile *f);
  void Export(QFile *f) const;

  const float *GetBoneMatrixArray() const { return boneMatrixArray_; }
  int GetBoneCount() const { return boneCount_; }
  // The bones in index order (after Prepare).
  const std::vector<DBone *> &GetBones() const { return order_; }

  // Set once a draw has clamped the bone count, so that it warns only once.
  bool warnedClamp = false;

private:
  bool readBone(QFile *f, int &bones);

  DBone *root_ = nullptr;
  float *boneMatrixArray_ = nullptr;
  int boneCount_ = 0;
  std::vector<DBone *> order_;
  std::vector<DBone::Clip> clips_; // kept between poses: no allocation per frame
};
