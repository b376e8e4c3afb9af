// One geometry object of a model: an indexed triangle mesh with positions
// and optional normals, texture coordinates, colours and tangents, cut into
// bursts that each draw a run of the index list with one material.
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

class DGeode;
class DMaterial;

// Vectors whose new elements are left uninitialised: the reader fills them
// straight from the file, so zeroing them first would be wasted work.
template <class T> struct DefaultInitAllocator : std::allocator<T> {
  template <class U> struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  using std::allocator<T>::allocator;
  template <class U> void construct(U *p) noexcept { ::new (static_cast<void *>(p)) U; }
  template <class U, class... A> void construct(U *p, A &&...args) {
    ::new (static_cast<void *>(p)) U(std::forward<A>(args)...);
  }
};
using DFloatArray = std::vector<float, DefaultInitAllocator<float>>;
using DIndexArray = std::vector<uint16_t, DefaultInitAllocator<uint16_t>>;
class DofReader;
class QFile;

// The element list of a GPU program that needs neighbours: the n indices as
// they are, then for every index its pair (index, the vertex opposite the
// edge from it to the next corner in the triangle across that edge, 0xFFFF
// when there is none): triangles with adjacency from position n on.
void kzmAdjacencyIndices(const uint16_t *indices, size_t n, DIndexArray &out);

class DGeob {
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

  explicit DGeob(DGeode *owner);
  ~DGeob();
  DGeob(const DGeob &) = delete; // would share arrays without references
  DGeob &operator=(const DGeob &) = delete;

  bool ImportDOF(DofReader &in, long limit);
  bool ExportDOF(QFile *f) const;

  // Bad indices to 0, box, zero texture coordinates when missing, normals
  // or tangents.
  void Finish();

  DMaterial *GetMaterial(int burstMaterial) const;
  int FindBurst(int value) const;
  void GetBoundingBox(DBox &box) const;
  const DBox &GetBox() const { return box; }
  float GetRadius() const { return radius; }
  const float *GetCenter() const { return center; }

  bool CalcNormals();
  void CalcTangents();
  void EnsureNormals();
  void EnsureTangents();
  void RemoveNormals() { normals.clear(); }
  bool HasNormals() const { return !normals.empty(); }
  bool HasTangents() const { return !tangents.empty(); }
  bool HasTexCoords() const { return !texCoords.empty(); }
  bool HasColors() const { return !colors.empty(); }

  // Edits; each rebuilds built buffer objects. Angles in radians.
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

  DGeode *GetOwner() const { return owner; }
  void SetOwner(DGeode *g) { owner = g; }
  int GetVertexCount() const { return vertices; }
  int GetIndexCount() const { return int(indices.size()); }
  // Sets the vertex count, resizing every per-vertex array present.
  void SetVertexCount(int v);

  // Drawing: every burst with its material, one burst without, or the whole
  // index list as triangles.
  void Paint();
  void PaintBurst(int burst);
  void PaintAll();

  // Buffer objects of the arrays present (GL context needed); edits that
  // change the arrays rebuild them.
  bool EnableVBO();
  void ReleaseVBO();
  void RebuildVBO();
  bool HasVBO() const { return flags & HAS_VBO; }
  // Buffer object ids (0: none). The index buffer holds the adjacency form
  // when flag VBO_ADJACENCY is set: the plain indices, then triangles with
  // adjacency from position GetIndexCount() on.
  enum { BUFFER_POSITIONS, BUFFER_INDICES, BUFFER_NORMALS, BUFFER_TEXCOORDS, BUFFER_COLORS, BUFFER_TANGENTS };
  unsigned GetBuffer(int which) const { return which >= 0 && which < 6 ? vbo[which] : 0; }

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

private:
  bool checkBursts() const;
  // positions, indices, normals, texture coordinates, colours, tangents
  unsigned vbo[6] = {};
  const char *ownerName() const;

  DBox box;
  float radius = 0;
  float center[3] = {0, 0, 0};
  DGeode *owner;
};
