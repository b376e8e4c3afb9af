// What a frame is built of: geometry arrays to draw, the render blocks that
// bind them to a shader and a node, and the projected lights of the frame.
#pragma once

#include "kzm/math/dmatrix4.h"

#include <cstdint>

class DGeob;
class DShader;
class DSkin;
class DSkeleton;
class WorldGraphicsNode;
class WorldProjectedLight;

struct WorldGeometry {
  int primitiveMode = 0;
  int indexCount = 0;
  int vertexCount = 0;
  const uint16_t *indices = nullptr;
  const float *positions = nullptr; // 3 a vertex
  const float *normals = nullptr;   // 3
  const float *texCoords = nullptr; // 2
  const float *colors = nullptr;    // 3
  const float *tangents = nullptr;  // 4
  unsigned positionBuffer = 0, indexBuffer = 0, normalBuffer = 0, texCoordBuffer = 0,
           colorBuffer = 0, tangentBuffer = 0;
};

// A geometry object's arrays and buffer objects as a block draws them:
// triangles, with adjacency when its buffers carry it.
void WorldGeometryFromGeob(const DGeob *geob, WorldGeometry &out);

struct WorldRenderBlock {
  DShader *shader = nullptr;
  WorldGraphicsNode *node = nullptr;
  DMatrix4 *transform = nullptr;
  DMatrix4 *previousTransform = nullptr;
  WorldGeometry *geometry = nullptr;
  DSkin *skin = nullptr;
  DSkeleton *bones = nullptr;
};

struct WorldRenderLight {
  WorldProjectedLight *node = nullptr;
  DMatrix4 matrix;
};
