// One geometry object of a model as a DOF file holds it: an indexed triangle
// mesh with positions and optional normals, texture coordinates, colours and
// tangents, cut into bursts that each draw a run of the index list with one
// material. The model library's DGeob adds drawing and buffer objects.
//
// Arrays are tightly packed floats (3 per position, normal and colour, 2 per
// texture coordinate, 4 per tangent); an empty array means the object has
// none. Bursts store start and count multiplied by their vertices per
// primitive, as the file does.
#pragma once

#include "kzm/math/dbox.h"
#include "kzm/math/dmatrix3.h"

#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

class DGeodeData;
class DMaterialData;
class DofReader;
class QFile;

// Vectors whose new elements are left uninitialised: the reader fills them
// straight from the file, so zeroing them first would be wasted work.
template <class T> struct DefaultInitAllocator : std::allocator<T> {
  template <class U> struct rebind { using other = DefaultInitAllocator<U>; };
  using std::allocator<T>::allocator;
  template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
  template <class U, class... A> void construct(U *p, A &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<A>(args)...);
  }
};
using DFloatArray = std::vector<float, DefaultInitAllocator<float>>;
using DIndexArray = std::vector<uint16_t, DefaultInitAllocator<uint16_t>>;

class DGeobData {
public:
  enum {
    TRANSPARENT_PASS = 0x1,
    HIDDEN = 0x2,
    MARKED = 0x4,
    HAS_VBO = 0x10,
    VBO_ADJACENCY = 0x20,
  };
  enum { MAX_BURST = 100 };
  enum { MAX_TANGENT_VERTICES = 65535 }; // 16-bit indices

  explicit DGeobData(DGeodeData *owner);
  virtual ~DGeobData() = default;
  DGeobData(const DGeobData &) = delete; // would share arrays without references
  DGeobData &operator=(const DGeobData &) = delete;

  bool ImportDOF(DofReader &in, long limit);
  bool ExportDOF(QFile *f) const;

  // Bad indices to 0, box, zero texture coordinates when missing, normals
  // or tangents.
  void Finish();

  // The material of a burst: the owner's material of this object, or its
  // sub-material burstMaterial when it has sub-materials (both clamped).
  DMaterialData *GetMaterial(int burstMaterial) const;
  int FindBurst(int value) const;
  void GetBoundingBox(DBox &box) const;
  const DBox &GetBox() const { return box_; }
  float GetRadius() const { return radius_; }
  const float *GetCenter() const { return center_; }

  bool CalcNormals();
  void CalcTangents();
  void EnsureNormals();
  void EnsureTangents();
  void RemoveNormals() { normals.clear(); }
  bool HasNormals() const { return !normals.empty(); }
  bool HasTangents() const { return !tangents.empty(); }
  bool HasTexCoords() const { return !texCoords.empty(); }
  bool HasColors() const { return !colors.empty(); }

  // Edits; each tells ArraysChanged. Angles in radians.
  void ScaleVertices(float x, float y, float z);
  void Translate(float x, float y, float z);
  void RotateY(float angle);
  void Rotate(float ax, float ay, float az); // about X, then Y, then Z
  void RotateNormals(const DMatrix3 &m);
  // Debugging: logs up to maximum vertices; writes every vertex and index
  // to a new text file; logs the vertices named at index positions 1200..1208.
  void DumpVertices(const char *label, int maximum) const;
  bool DumpText(const char *fileName) const;
  void dgDbg(const char *label) const;

  // Reverses the winding of every triangle of one burst (-1: not provided).
  void FlipFaces(int burst);
  int CheckDegenerate() const; // degenerate triangles, each warned
  bool CheckIndices() const;   // every out-of-range index reported

  void Hide() { flags |= HIDDEN; }
  void Show() { flags &= ~HIDDEN; }
  bool IsHidden() const { return flags & HIDDEN; }

  DGeodeData *GetOwner() const { return owner_; }
  void SetOwner(DGeodeData *g) { owner_ = g; }
  int GetVertexCount() const { return vertices; }
  int GetIndexCount() const { return int(indices.size()); }
  // Sets the vertex count, resizing every per-vertex array present.
  void SetVertexCount(int v);

  uint32_t flags = 0;
  int32_t spare = 0;
  DFloatArray positions;
  DIndexArray indices;
  DFloatArray normals;
  DFloatArray texCoords;
  DFloatArray colors;
  DFloatArray tangents;
  DFloatArray extraPositions; // written back, not interpreted
  int vertices = 0;
  int32_t burstStart[MAX_BURST] = {};
  int32_t burstCount[MAX_BURST] = {};
  int32_t burstMtlID[MAX_BURST] = {};
  int32_t burstVperP[MAX_BURST] = {};
  int bursts = 0;
  int materialIndex = 0;

protected:
  // An edit or a normal or tangent computation changed the arrays (the
  // drawing side rebuilds its buffer objects).
  virtual void ArraysChanged() {}
  const char *ownerName() const;

private:
  bool checkBursts() const;

  DBox box_;
  float radius_ = 0;
  float center_[3] = {0, 0, 0};
  DGeodeData *owner_;
};
