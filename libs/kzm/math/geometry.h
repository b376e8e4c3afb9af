// Free geometry functions: rotation about a line, the inverse of a
// quadrilateral's bilinear map, and triangle adjacency for geometry shaders.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>

// out = point rotated by angle (radians) about the line through a and b,
// counter-clockwise seen from b towards a.
void kzmRotateAboutAxis(const DVector3 &point, float angle, const DVector3 &a, const DVector3 &b,
                        DVector3 &out);

// Finds u, v in [0, 1] with p = k0 + u (k1 - k0) + v (k2 - k0)
// + u v (k0 - k1 - k2 + k3), in the xz-plane. False (u, v untouched) when
// there is no such pair or the quad is too close to a parallelogram.
bool kzmQuadParamsXZ(const DVector3 &p, const DVector3 &k0, const DVector3 &k1, const DVector3 &k2,
                     const DVector3 &k3, float &u, float &v);

// A new array (qcalloc, freed with qfree by the caller) of 3 * count values:
// the count indices, then per index the index and the vertex opposite the
// edge from it to the next vertex of its triangle (0xFFFF for none). Null
// when count is not positive or memory runs out.
uint16_t *kzmBuildAdjacency(const uint16_t *indices, int count);
// The vertex that is neither a nor b of the first triangle holding a and b
// but not excluded; -1 when none, or when two of the three given are equal.
int kzmFindOppositeVertex(int excluded, int a, int b, const uint16_t *indices, int count);
