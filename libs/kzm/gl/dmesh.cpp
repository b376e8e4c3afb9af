/*
 * Draws flat polygons and a wire box with immediate-mode OpenGL. A DMesh allocates its polygons up
 * front; AddRect and AddRectPair take the next free ones and define their corners, GetPoly lets
 * callers place, texture or fade them, and PaintObject paints those in use in the order they were
 * added. DPoly::Paint sets its own blend, texture environment and culling state, and one switch
 * shared by all polygons decides whether it draws once or twice.
 */
#include "kzm/gl/dmesh.h"

#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <algorithm>
#include <utility>

namespace {
bool destinationAlpha = true;
}

void DPolySetDestinationAlpha(bool on) { destinationAlpha = on; }

DPoly::~DPoly() { qfree(vertices_); }

// Old vertices are dropped first and count_ stays 0 until the new block exists, so a failed or
// non-positive request leaves an empty polygon that the other methods pass over.
void DPoly::Define(int n) {
  qfree(vertices_);
  vertices_ = nullptr;
  count_ = 0;
  if (n <= 0) return;
  vertices_ = (DPolyVertex *)qcalloc(sizeof(DPolyVertex) * size_t(n));
  if (!vertices_) {
    qwarn("DPoly::Define(); out of memory");
    return;
  }
  count_ = n;
}

void DPoly::SetVertex(int i, const DPolyVertex &v) {
  if (i >= 0 && i < count_) vertices_[i] = v;
}

const DPolyVertex *DPoly::GetVertex(int i) const {
  return i >= 0 && i < count_ ? &vertices_[i] : nullptr;
}

// Changes the vertices themselves, whereas SetPosition only stores an offset that Paint applies.
void DPoly::Translate(float dx, float dy, float dz) {
  for (int i = 0; i < count_; i++) {
    vertices_[i].x += dx;
    vertices_[i].y += dy;
    vertices_[i].z += dz;
  }
}

float DPoly::GetWidth() const {
  if (!count_) return 0;
  auto [lo, hi] =
      std::minmax_element(vertices_, vertices_ + count_,
                          [](const DPolyVertex &a, const DPolyVertex &b) { return a.x < b.x; });
  return hi->x - lo->x;
}

float DPoly::GetHeight() const {
  if (!count_) return 0;
  auto [lo, hi] =
      std::minmax_element(vertices_, vertices_ + count_,
                          [](const DPolyVertex &a, const DPolyVertex &b) { return a.y < b.y; });
  return hi->y - lo->y;
}

// Every vertex right of the leftmost one lands on the new right edge: x values 10, 30, 30, 10 with
// w 5 become 10, 15, 15, 10. A vertex in between would land there too.
void DPoly::SetWidth(float w) {
  if (!count_) return;
  float lo = vertices_[0].x;
  for (int i = 1; i < count_; i++) lo = std::min(lo, vertices_[i].x);
  for (int i = 0; i < count_; i++)
    if (vertices_[i].x > lo) vertices_[i].x = lo + w;
}

void DPoly::SetHeight(float h) {
  if (!count_) return;
  float lo = vertices_[0].y;
  for (int i = 1; i < count_; i++) lo = std::min(lo, vertices_[i].y);
  for (int i = 0; i < count_; i++)
    if (vertices_[i].y > lo) vertices_[i].y = lo + h;
}

void DPoly::Enable(int bits) {
  if (bits & FLAG_OBSOLETE_BLEND)
    qwarn("DPoly:Enable: obsolete attempt to set blend mode using Enable");
  flags_ |= bits;
}

void DPoly::SetPosition(float px, float py, float pz) {
  x_ = px;
  y_ = py;
  z_ = pz;
}

void DPoly::SetRotation(float ax, float ay, float az) {
  rx_ = ax;
  ry_ = ay;
  rz_ = az;
}

void DPoly::SetTextureRect(DTexture *t, const QRect &r, int index, int flip) {
  texture_ = t;
  if (!t || !count_ || t->GetWidth() <= 0 || t->GetHeight() <= 0) return;
  float W = float(t->GetWidth()), H = float(t->GetHeight());
  float left = r.x / W, right = (r.x + r.width) / W;
  float top = r.y / H, bottom = (r.y + r.height) / H;
  if (flip & 1) std::swap(left, right);
  if (flip & 2) std::swap(top, bottom);
  // Rows count from the top but v grows upwards, hence 1 - y. In a 256 x 128 texture, a rectangle
  // at x 64, y 32, 64 wide and 32 high gives u 0.25 to 0.5 and v 0.5 to 0.75.
  const float uv[4][2] = {
      {left, 1 - bottom}, {right, 1 - bottom}, {right, 1 - top}, {left, 1 - top}};
  int corners = count_ >= 4 ? 4 : std::min(count_, 3);
  // The second modulo brings negative indexes into range: -1 with 4 vertices gives (-1 + 4) % 4 =
  // 3.
  int start = ((index % count_) + count_) % count_;
  for (int k = 0; k < corners; k++) {
    DPolyVertex &v = vertices_[(start + k) % count_];
    v.u = uv[k][0];
    v.v = uv[k][1];
  }
}

void DPoly::Paint() {
  bool texturing = glIsEnabled(GL_TEXTURE_2D);
  if (texture_) {
    texture_->Select();
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  if (blendMode_ == 1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  if (alpha_ == 1) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor4f(1, 1, 1, alpha_);
  } else {
    // Fading needs GL_MODULATE, which multiplies the texture by the colour's alpha; lighting goes
    // off because it would replace the glColor value.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glColor4f(1, 1, 1, alpha_);
    glDisable(GL_LIGHTING);
  }
  if (flags_ & FLAG_CULL)
    glEnable(GL_CULL_FACE);
  else
    glDisable(GL_CULL_FACE);
  // Vertices are turned about z, then y, then x, and moved last, so the polygon rotates about its
  // own origin.
  glPushMatrix();
  glTranslatef(x_, y_, z_);
  if (rx_ != 0) glRotatef(rx_, 1, 0, 0);
  if (ry_ != 0) glRotatef(ry_, 0, 1, 0);
  if (rz_ != 0) glRotatef(rz_, 0, 0, 1);
  if (count_ == 4) {
    auto quad = [&]() {
      glBegin(GL_QUADS);
      for (int i = 0; i < 4; i++) {
        if (texture_) glTexCoord2f(vertices_[i].u, vertices_[i].v);
        glVertex3f(vertices_[i].x, vertices_[i].y, vertices_[i].z);
      }
      glEnd();
    };
    // With blending on, the first pass mixes colour and leaves destination alpha alone; the second
    // writes only alpha, adding the source alpha squared: 0.5 over 0 gives 0.25.
    if (destinationAlpha) {
      glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      quad();
      glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE);
      quad();
    } else {
      quad();
    }
  }
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glPopMatrix();
  if (texturing)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
}

DMesh::DMesh() {
  polys_ = (DPoly **)qcalloc(sizeof(DPoly *) * POOL_SIZE);
  if (!polys_) {
    // A pool size of 0 makes both Add methods refuse and the destructor's loop do nothing.
    poolSize_ = 0;
    return;
  }
  for (int i = 0; i < POOL_SIZE; i++) polys_[i] = new DPoly;
}

DMesh::~DMesh() {
  for (int i = 0; i < poolSize_; i++) delete polys_[i];
  qfree(polys_);
}

DPoly *DMesh::GetPoly(int i) const { return i >= 0 && i < count_ ? polys_[i] : nullptr; }

namespace {

void MakeRect(DPoly *p, int width, int height, int cx, int cy) {
  int hw = width / 2, hh = height / 2;
  p->Define(4);
  const float corners[4][4] = {{float(cx - hw), float(cy - hh), 0, 0},
                               {float(cx + hw), float(cy - hh), 1, 0},
                               {float(cx + hw), float(cy + hh), 1, 1},
                               {float(cx - hw), float(cy + hh), 0, 1}};
  for (int i = 0; i < 4; i++)
    p->SetVertex(
        i,
        DPolyVertex{corners[i][0], corners[i][1], 0, corners[i][2], corners[i][3], {0, 0, 0, 0}});
}

} // namespace

bool DMesh::AddRect(int width, int height, int cx, int cy) {
  if (count_ >= poolSize_) {
    qwarn("DMesh:AddRect(); all %d polygons are in use", poolSize_);
    return false;
  }
  MakeRect(polys_[count_++], width, height, cx, cy);
  return true;
}

// The second polygon takes the first one's corners in reverse order, so it faces the other way,
// with its own texture coordinates. Both are added or neither: with 5 of 6 in use, 5 + 2 exceeds 6
// and the call fails.
bool DMesh::AddRectPair(int width, int height, int cx, int cy) {
  if (count_ + 2 > poolSize_) {
    qwarn("DMesh:AddRectPair(); all %d polygons are in use", poolSize_);
    return false;
  }
  MakeRect(polys_[count_], width, height, cx, cy);
  DPoly *second = polys_[count_ + 1];
  second->Define(4);
  const float uv[4][2] = {{0, 0}, {0.5f, 0.1f}, {1, 1}, {0.5f, 0.5f}};
  for (int i = 0; i < 4; i++) {
    DPolyVertex v = *polys_[count_]->GetVertex(3 - i);
    v.u = uv[i][0];
    v.v = uv[i][1];
    second->SetVertex(i, v);
  }
  count_ += 2;
  return true;
}

void DMesh::PaintObject() {
  for (int i = 0; i < count_; i++) polys_[i]->Paint();
}

void DBoundingBox::PaintObject() {
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_BLEND);
  glColor3f(1, 1, 0);
  const DVector3 &a = box.min, &b = box.max;
  // Nine of the twelve edges fit in one strip: the face at min z, then across to max z, round
  // three sides there and back; the GL_LINES below add the other three.
  glBegin(GL_LINE_STRIP);
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(b.x, a.y, a.z);
  glVertex3f(b.x, b.y, a.z);
  glVertex3f(a.x, b.y, a.z);
  glVertex3f(a.x, a.y, a.z);
  glVertex3f(a.x, a.y, b.z);
  glVertex3f(a.x, b.y, b.z);
  glVertex3f(b.x, b.y, b.z);
  glVertex3f(b.x, a.y, b.z);
  glVertex3f(b.x, a.y, a.z);
  glEnd();
  glBegin(GL_LINES);
  glVertex3f(a.x, b.y, a.z);
  glVertex3f(a.x, b.y, b.z);
  glVertex3f(b.x, b.y, a.z);
  glVertex3f(b.x, b.y, b.z);
  glVertex3f(a.x, a.y, b.z);
  glVertex3f(b.x, a.y, b.z);
  glEnd();
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
}
