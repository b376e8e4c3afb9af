/*
 * Collects quads as vertices and triangle indices and draws them with one call. AddQuad clips a
 * rectangle, slants and rotates it, and passes it to Tessellate, which with jitter splits it
 * recursively and scatters the pieces. Scale, Translate, SetColor and FadeEdges then rewrite the
 * vertices already stored, so their order relative to AddQuad matters. The arrays are allocated
 * once and never grow.
 */
#include "kzm/gl/dquadbatch.h"

#include "platform/gl/pgl.h"
#include "vendax/core/qrandom.h"

#include <cmath>

namespace {

// Turns the points about their average position, so n must be above 0.
void Rotate(DQuadVertex *v, int n, float angle) {
  float cx = 0, cy = 0;
  for (int i = 0; i < n; i++) {
    cx += v[i].x;
    cy += v[i].y;
  }
  cx /= n;
  cy /= n;
  float c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < n; i++) {
    float dx = v[i].x - cx, dy = v[i].y - cy;
    v[i].x = cx + c * dx - s * dy;
    v[i].y = cy + s * dx + c * dy;
  }
}

// Walks the struct as nine consecutive floats, x through v, so colour and texture coordinates are
// interpolated too. A new field in DQuadVertex must keep this count right.
DQuadVertex Lerp(const DQuadVertex &a, const DQuadVertex &b, float f) {
  const float *pa = &a.x, *pb = &b.x;
  DQuadVertex out;
  float *po = &out.x;
  for (int i = 0; i < 9; i++) po[i] = pa[i] + (pb[i] - pa[i]) * f;
  return out;
}

// Remainders 0 to 99 give 0.25 to 0.745, which keeps a cut away from the corners.
float RandomFraction() { return float(QRandom() % 100) * 0.005f + 0.25f; }

} // namespace

DQuadBatch::DQuadBatch(int vCap, int tCap, float jitter, int maxDepth)
    : jitter_(jitter), maxDepth_(maxDepth) {
  // Shattering multiplies the output: each level doubles the pieces, so a maxDepth of 3 turns one
  // quad into up to 8, and the arrays then get 24 times the requested room.
  if (jitter > 0 && maxDepth > 0) {
    vCap *= maxDepth * 8;
    tCap *= maxDepth * 8;
  }
  vertexCapacity_ = vCap > 0 ? vCap : 0;
  triangleCapacity_ = tCap > 0 ? tCap : 0;
  vertices_ = new DQuadVertex[vertexCapacity_];
  triangles_ = new uint32_t[size_t(triangleCapacity_) * 3];
}

DQuadBatch::~DQuadBatch() {
  delete[] vertices_;
  delete[] triangles_;
}

void DQuadBatch::SetClip(float minX, float maxY, float maxX, float minY) {
  clipMinX_ = minX;
  clipMaxY_ = maxY;
  clipMaxX_ = maxX;
  clipMinY_ = minY;
}

bool DQuadBatch::AddQuad(float x, float y, float w, float h, float r, float g, float b, float a,
                         float uStart, float vStart, float du, float dv, float slant, float angle) {
  if (x > clipMaxX_ || x + w < clipMinX_ || y < clipMinY_ || y - h > clipMaxY_) return false;
  if (x + w > clipMaxX_ && w > 0) {
    float nw = clipMaxX_ - x;
    du *= nw / w;
    w = nw;
  }
  if (y - h < clipMinY_ && h > 0) {
    float nh = y - clipMinY_;
    dv *= nh / h;
    h = nh;
  }
  // The right edge is already cut, so du matches the current w. With x 0, w 10, u 0..1 and a clip
  // of 2..8, the right cut leaves w 8 and du 0.8; this one gives uStart 0.2, du 0.6 and w 6.
  if (x < clipMinX_ && w > 0) {
    float cut = clipMinX_ - x;
    uStart += du * cut / w;
    du *= (w - cut) / w;
    w -= cut;
    x = clipMinX_;
  }
  if (y > clipMaxY_ && h > 0) {
    float cut = y - clipMaxY_;
    vStart += dv * cut / h;
    dv *= (h - cut) / h;
    h -= cut;
    y = clipMaxY_;
  }
  if (w < 0 || h < 0) return false;
  DQuadVertex q[4] = {
      {x + slant, y, 0, r, g, b, a, uStart, vStart},
      {x + w + slant, y, 0, r, g, b, a, uStart + du, vStart},
      {x + w, y - h, 0, r, g, b, a, uStart + du, vStart + dv},
      {x, y - h, 0, r, g, b, a, uStart, vStart + dv},
  };
  // Slant and rotation come after clipping, so the final corners may lie outside the clip
  // rectangle.
  if (angle != 0) Rotate(q, 4, angle);
  return Tessellate(q, 4, 0);
}

// Each call checks room for its own polygon only, so a split can return false with some pieces
// already stored.
bool DQuadBatch::Tessellate(const DQuadVertex *poly, int n, int depth) {
  if (n <= 0 || vertexCount_ + n > vertexCapacity_ || triangleCount_ + n - 2 > triangleCapacity_)
    return false;
  if (jitter_ > 0 && depth < maxDepth_ && n == 4) {
    float f1 = RandomFraction(), f2 = RandomFraction();
    DQuadVertex a[4], b[4];
    // Even depths cut across the left and right edges, odd depths across top and bottom. Both
    // halves keep the corner order, so the next level can split them the same way.
    if (depth % 2 == 0) {
      DQuadVertex p = Lerp(poly[0], poly[3], f1), q = Lerp(poly[1], poly[2], f2);
      a[0] = poly[0], a[1] = poly[1], a[2] = q, a[3] = p;
      b[0] = p, b[1] = q, b[2] = poly[2], b[3] = poly[3];
    } else {
      DQuadVertex p = Lerp(poly[2], poly[3], f1), q = Lerp(poly[0], poly[1], f2);
      a[0] = poly[0], a[1] = q, a[2] = p, a[3] = poly[3];
      b[0] = q, b[1] = poly[1], b[2] = poly[2], b[3] = p;
    }
    bool ok = Tessellate(a, 4, depth + 1);
    // The second half is tessellated before `ok` is tested, so a failure in the first does not
    // skip it.
    return Tessellate(b, 4, depth + 1) && ok;
  }
  int first = vertexCount_;
  DQuadVertex *out = vertices_ + vertexCount_;
  for (int i = 0; i < n; i++) out[i] = poly[i];
  if (jitter_ > 0) {
    // The angle spans -pi to just under pi, and the offsets below -50 to 49.99, all scaled by
    // jitter.
    float angle = (float(QRandom() % 100) * 6.2831855f * 0.01f - 3.1415927f) * jitter_;
    float ox = (float(QRandom() % 10000) / 100 - 50) * jitter_;
    float oy = (float(QRandom() % 10000) / 100 - 50) * jitter_;
    Rotate(out, n, angle);
    for (int i = 0; i < n; i++) {
      out[i].x += ox;
      out[i].y += oy;
    }
  }
  vertexCount_ += n;
  // Builds a fan of n - 2 triangles: with first = 8 and n = 4 they are 8, 9, 10 and 8, 10, 11.
  for (int k = first + 2; k <= first + n - 1; k++) {
    uint32_t *t = triangles_ + size_t(triangleCount_) * 3;
    t[0] = uint32_t(first);
    t[1] = uint32_t(k - 1);
    t[2] = uint32_t(k);
    triangleCount_++;
  }
  return true;
}

void DQuadBatch::Scale(float sx, float sy) {
  for (int i = 0; i < vertexCount_; i++) {
    vertices_[i].x *= sx;
    vertices_[i].y *= sy;
  }
}

void DQuadBatch::Translate(float dx, float dy) {
  for (int i = 0; i < vertexCount_; i++) {
    vertices_[i].x += dx;
    vertices_[i].y += dy;
  }
}

void DQuadBatch::SetColor(float r, float g, float b) {
  for (int i = 0; i < vertexCount_; i++) {
    vertices_[i].r = r;
    vertices_[i].g = g;
    vertices_[i].b = b;
  }
}

// Top and bottom are ignored. Alpha is multiplied per vertex by its distance from the clip edge: 5
// units inside a left fade of 20 leaves a quarter. Vertices outside the clip are untouched.
void DQuadBatch::FadeEdges(float left, float, float right, float) {
  if (left == 0 && right == 0) return;
  for (int i = 0; i < vertexCount_; i++) {
    DQuadVertex &v = vertices_[i];
    float d = v.x - clipMinX_;
    if (left > 0 && d >= 0 && d < left) v.a *= d / left;
    d = clipMaxX_ - v.x;
    if (right > 0 && d >= 0 && d < right) v.a *= d / right;
  }
}

// The pointers are client memory, so no buffer object may be bound, or OpenGL would take them as
// offsets.
void DQuadBatch::Draw() {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glVertexPointer(3, GL_FLOAT, sizeof(DQuadVertex), &vertices_[0].x);
  glColorPointer(4, GL_FLOAT, sizeof(DQuadVertex), &vertices_[0].r);
  glTexCoordPointer(2, GL_FLOAT, sizeof(DQuadVertex), &vertices_[0].u);
  glDrawElements(GL_TRIANGLES, triangleCount_ * 3, GL_UNSIGNED_INT, triangles_);
}
