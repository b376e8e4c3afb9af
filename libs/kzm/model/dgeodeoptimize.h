// Optimisers that shrink a model in place without changing how it looks:
// merging bursts of one material, welding equal vertices, packing and
// reordering vertex arrays, dropping unused materials. Each returns how much
// it removed, for the caller's report. Extra positions and buffer objects are
// left alone: rebuild buffer objects after optimising.
#pragma once

class DGeob;
class DGeode;

int DGeobOptimizeBursts(DGeob *g);
int DGeodeOptimizeBursts(DGeode *g);
// Equal vertex pairs found (position, texture coordinates, normal bit for
// bit; NaN never equal, -0 equal to +0). Arrays are not shortened here.
int DGeobMergeVertices(DGeob *g);
int DGeodeMergeVertices(DGeode *g);
int DGeobPackIndices(DGeob *g);
int DGeodePackIndices(DGeode *g);
void DGeobReorderVertices(DGeob *g);
void DGeodeReorderVertices(DGeode *g);
int DGeodeFlattenMaterials(DGeode *g);
int DGeodeOptMaterials(DGeode *g);
// All of the above in order; the result of DGeodeOptMaterials.
int DGeodeOptimize(DGeode *g);

void DGeobTriangulate(DGeob *g); // not provided: reports an error
void DGeodeTriangulate(DGeode *g);
void DGeodeCalcNormals(DGeode *g);
// Row-major 3x3 matrix applied to every normal.
void DGeodeRotateNormals(DGeode *g, const float m[9]);
