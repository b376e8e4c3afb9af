// A geometry object of a model that draws itself: the DOF data (DGeobData,
// kzm/dof) with drawing through OpenGL client arrays and optional buffer
// objects. Its owner is a DGeode and its materials are DMaterials.
#pragma once

#include "kzm/dof/dgeobdata.h"

#include <cstddef>
#include <cstdint>

class DGeode;
class DMaterial;

// The element list of a GPU program that needs neighbours: the n indices as
// they are, then for every index its pair (index, the vertex opposite the
// edge from it to the next corner in the triangle across that edge, 0xFFFF
// when there is none): triangles with adjacency from position n on.
void kzmAdjacencyIndices(const uint16_t *indices, size_t n, DIndexArray &out);

class DGeob : public DGeobData {
public:
  explicit DGeob(DGeode *owner);
  ~DGeob() override;

  DMaterial *GetMaterial(int burstMaterial) const;
  DGeode *GetOwner() const;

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
  enum {
    BUFFER_POSITIONS,
    BUFFER_INDICES,
    BUFFER_NORMALS,
    BUFFER_TEXCOORDS,
    BUFFER_COLORS,
    BUFFER_TANGENTS
  };
  unsigned GetBuffer(int which) const { return which >= 0 && which < 6 ? vbo_[which] : 0; }

protected:
  void ArraysChanged() override { RebuildVBO(); }

private:
  // positions, indices, normals, texture coordinates, colours, tangents
  unsigned vbo_[6] = {};
};
