// Per-vertex bone weights of one skinned geometry object (in its vertex
// order), and the weight and bone-offset arrays (4 floats a vertex each)
// that a skinning vertex program reads from texture units 6 and 7. Bones
// are held by pointer: a skin must not outlive its skeleton.
#pragma once

class DBone;
class DSkeleton;
class QFile;

struct DSkinVertex {
  float x, y, z;
  DBone *bones[4]; // used slots fill from slot 0; null = empty
  float weights[4];

  bool IsFull() const { return bones[3] != nullptr; }
  // Used weights divided by their sum; a sum of 0 leaves them 0.
  void NormalizeWeights();
  // A free slot takes the bone; on a full vertex the lightest slot is
  // replaced when w is heavier, and the weights are normalised.
  bool AddBone(DBone *bone, float w);
};

class DSkin {
public:
  // The skinned geometry indexes its vertices with 16 bits.
  enum { MAX_VERTICES = 65536 };

  DSkin() = default;
  ~DSkin() { Clear(); }
  DSkin(const DSkin &) = delete;
  DSkin &operator=(const DSkin &) = delete;

  void Clear();
  void Allocate(int n); // n zeroed records
  DSkinVertex *GetVertex(int i) { return vertices_ + i; }
  const DSkinVertex *GetVertex(int i) const { return vertices_ + i; }
  int GetVertexCount() const { return vertexCount_; }

  // The skin section of the .anim file; bones are found by name in the
  // skeleton. A failure leaves the skin empty.
  bool Import(QFile *f, DSkeleton *skeleton);
  void Export(QFile *f) const;

  // Needs the skeleton's indices (DSkeleton::Prepare).
  void PrepareArrays();
  void NormalizeAll();
  // 3 floats a vertex: the blend of world x bind^-1 over the used slots. A
  // vertex without weight stays where it is, as the vertex program leaves it.
  void SkinVertices(float *out) const;
  void Dump() const;

  const float *GetWeightArray() const { return weightArray_; }
  const float *GetBoneOffsetArray() const { return boneOffsetArray_; }

  void *owner = nullptr; // the geometry object, set by the model code
  // Set once a draw has refused the skin, so that it warns only once.
  bool warnedMismatch = false;

private:
  bool importVertices(QFile *f, DSkeleton *skeleton);

  DSkinVertex *vertices_ = nullptr;
  int vertexCount_ = 0;
  float *weightArray_ = nullptr;
  float *boneOffsetArray_ = nullptr;
};
