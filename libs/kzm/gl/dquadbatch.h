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

  void Clear() { vertexCount_ = triangleCount_ = 0; }
  // The quad covers x .. x + w and y - h .. y; false when clipped away or full.
  bool AddQuad(float x, float y, float w, float h, float r, float g, float b, float a, float uStart,
               float vStart, float du, float dv, float slant, float angle);
  void Scale(float sx, float sy);
  void Translate(float dx, float dy);
  void SetColor(float r, float g, float b);
  void FadeEdges(float left, float top, float right, float bottom);
  void SetClip(float minX, float maxY, float maxX, float minY);
  void Draw(); // the caller enables the three client arrays and binds the texture

  int GetVertexCount() const { return vertexCount_; }
  int GetTriangleCount() const { return triangleCount_; }
  const DQuadVertex *GetVertices() const { return vertices_; }
  const uint32_t *GetTriangles() const { return triangles_; }

private:
  bool Tessellate(const DQuadVertex *poly, int n, int depth);

  int vertexCount_ = 0, vertexCapacity_;
  int triangleCount_ = 0, triangleCapacity_;
  DQuadVertex *vertices_;
  uint32_t *triangles_; // three indices each
  float jitter_;
  int maxDepth_;
  float clipMinX_ = -10000, clipMaxY_ = 10000, clipMaxX_ = 10000, clipMinY_ = -10000;
};
