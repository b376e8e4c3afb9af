// Optimisers that shrink a model in place without changing how it looks:
// merging bursts of one material, welding equal vertices, packing and
// reordering vertex arrays, dropping unused materials. Each returns how much
// it removed, for the caller's report. Extra positions and buffer objects are
// left alone: rebuild buffer objects after optimising.
#pragma once

class DGeobData;
class DGeodeData;

int DGeobOptimizeBursts(DGeobData *g);
int DGeodeOptimizeBursts(DGeodeData *g);
// Equal vertex pairs found (position, texture coordinates, normal bit for
// bit; NaN never equal, -0 equal to +0). Arrays are not shortened here.
int DGeobMergeVertices(DGeobData *g);
int DGeodeMergeVertices(DGeodeData *g);
int DGeobPackIndices(DGeobData *g);
int DGeodePackIndices(DGeodeData *g);
void DGeobReorderVertices(DGeobData *g);
void DGeodeReorderVertices(DGeodeData *g);
int DGeodeFlattenMaterials(DGeodeData *g);
int DGeodeOptMaterials(DGeodeData *g);
// All of the above in order; the result of DGeodeOptMaterials.
int DGeodeOptimize(DGeodeData *g);
// The same passes, with what each removed: bursts, equal vertex pairs,
// vertices packed away and materials.
struct DGeodeOptimizeCounts {
  int bursts = 0, merged = 0, packed = 0, materials = 0;
  bool Any() const { return bursts || merged || packed || materials; }
};
DGeodeOptimizeCounts DGeodeOptimizeCounted(DGeodeData *g);

void DGeobTriangulate(DGeobData *g); // not provided: reports an error
void DGeodeTriangulate(DGeodeData *g);
void DGeodeCalcNormals(DGeodeData *g);
// Row-major 3x3 matrix applied to every normal.
void DGeodeRotateNormals(DGeodeData *g, const float m[9]);
