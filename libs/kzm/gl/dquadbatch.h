// Coloured, textured quads collected into arrays and drawn with one indexed
// call: clipping to a rectangle, italic slant, rotation, and with jitter above
// 0 a random shatter tessellation (from the program's random source, QRandom).
#pragma once

#include <cstdint>

struct DQuadVertex {
  float x, y, z, r, g, b, a, u, v;
};

class DQuadBatch {
public:
  DQuadBatch(int vertexCapacity, int triangleCapacity, float jitter = 0, int maxDepth = 0);
  ~DQuadBatch();
  DQuadBatch(const DQuadBatch &) = delete;
  DQuadBatch &operator=(const DQuadBatch &) = delete;

  void Clear() { vertexCount = triangleCount = 0; }
  // The quad covers x .. x + w and y - h .. y; false when clipped away or full.
  bool AddQuad(float x, float y, float w, float h, float r, float g, float b, float a,
               float uStart, float vStart, float du, float dv, float slant, float angle);
  void Scale(float sx, float sy);
  void Translate(float dx, float dy);
  void SetColor(float r, float g, float b);
  void FadeEdges(float left, float top, float right, float bottom);
  void SetClip(float minX, float maxY, float maxX, float minY);
  void Draw(); // the caller enables the three client arrays and binds the texture

  int GetVertexCount() const { return vertexCount; }
  int GetTriangleCount() const { return triangleCount; }
  const DQuadVertex *GetVertices() const { return vertices; }
  const uint32_t *GetTriangles() const { return triangles; }

private:
  bool Tessellate(const DQuadVertex *poly, int n, int depth);

  int vertexCount = 0, vertexCapacity;
  int triangleCount = 0, triangleCapacity;
  DQuadVertex *vertices;
  uint32_t *triangles; // three indices each
  float jitter;
  int maxDepth;
  float clipMinX = -10000, clipMaxY = 10000, clipMaxX = 10000, clipMinY = -10000;
};
