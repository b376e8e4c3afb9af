// A stencil shadow volume of a model for one fixed light direction: the
// silhouette edges of the lit faces extruded along the light into side
// quads, the lit faces as front cap and the others, pushed out by the same
// length, as back cap. Built once, drawn through display lists made on the
// first paint. Needs the GL context's thread.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>
#include <vector>

class DGeode;
class DPipe;

struct DShadowVolumeEdge {
  int32_t a, b;
  float pa[3], pb[3];
};

class DShadowVolume {
public:
  DShadowVolume() = default;
  ~DShadowVolume();
  DShadowVolume(const DShadowVolume &) = delete;
  DShadowVolume &operator=(const DShadowVolume &) = delete;

  // L points from the light; h is the extrusion length.
  void Build(DGeode *model, const DVector3 &L, float h);
  // Every triangle edge extruded by 35 into the side vertices Build made.
  void BuildAllEdges(DGeode *model, const DVector3 &L);

  void AddEdge(int a, int b, const float *pa, const float *pb);
  int FindEdge(int a, int b) const;
  void RemoveEdge(int index);

  void Paint(DPipe *pipe);
  void PaintCaps(DPipe *pipe);
  void PaintSolid(DPipe *pipe);
  void PaintWire(DPipe *pipe);

  int GetEdgeCount() const { return edgeCount_; }
  const DShadowVolumeEdge &GetEdge(int i) const { return edges_[size_t(i)]; }
  int GetSideVertexCount() const { return sideUsed_; } // x, y, z, w each
  int GetSideVertexCapacity() const { return sideCapacity_; }
  const float *GetSideVertices() const { return side_.data(); }
  int GetFrontCapCount() const { return frontUsed_; }
  int GetBackCapCount() const { return backUsed_; }
  const uint16_t *GetFrontCapIndices() const { return frontIndices_.data(); }
  const uint16_t *GetBackCapIndices() const { return backIndices_.data(); }
  const float *GetBackCapVertices() const { return backVertices_.data(); }

private:
  void extrude(float h, const DVector3 &d);
  void addQuad(const float *p0, const float *p1, const float *p2, const float *p3);

  std::vector<float> side_;
  int sideCapacity_ = 0, sideUsed_ = 0;
  std::vector<DShadowVolumeEdge> edges_;
  int edgeCount_ = 0, edgeCapacity_ = 0;
  std::vector<uint16_t> frontIndices_;
  std::vector<float> frontVertices_;
  int frontCapacity_ = 0, frontUsed_ = 0;
  std::vector<uint16_t> backIndices_;
  std::vector<float> backVertices_;
  int backCapacity_ = 0, backUsed_ = 0;
  unsigned volumeList_ = 0, capsList_ = 0;
};
