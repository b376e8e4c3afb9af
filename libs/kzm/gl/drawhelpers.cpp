/*
 * Draws simple shapes and textured rectangles in immediate mode, and looks textures up through the
 * global texture manager. The shape functions only emit vertices, so colour, matrices and most
 * other state come from the caller. The textured quad functions do set state: the ref version
 * resolves its number and passes on to kzmPaintTexturedQuad, which prepares texturing, blending
 * and culling before kzmDrawScreenQuad emits the corners.
 */
#include "kzm/gl/drawhelpers.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturemanager.h"
#include "platform/gl/pgl.h"

#include <cmath>
#include <cstdlib>

// Returns 0 without a name or a manager, the value that kzmPaintTexturedQuadRef treats as no
// texture.
int kzmAttachTexture(const char *fileName) {
  DTextureManager *m = kzmGetDGlobal()->textureManager;
  if (!fileName || !m) return 0;
  return m->Attach(fileName);
}

DTexture *kzmGetTexture(int ref) {
  DTextureManager *m = kzmGetDGlobal()->textureManager;
  return m ? m->GetTexture(ref) : nullptr;
}

namespace {

// Stacks n / 2 strips from the bottom pole upward, each covering 360 / n degrees of latitude: n =
// 8 gives four strips of 45 degrees, from -90 to 90.
void Ellipsoid(float cx, float cy, float cz, float rx, float ry, float rz, int n) {
  const float TWO_PI = 6.2831855f, HALF_PI = 1.5707964f;
  for (int i = 0; i < n / 2; i++) {
    float phi1 = (i + 1) * TWO_PI / n - HALF_PI, phi0 = i * TWO_PI / n - HALF_PI;
    glBegin(GL_TRIANGLE_STRIP);
    // The inclusive bound repeats the first column at the end, which closes the ring while the
    // texture coordinate runs on to -1.
    for (int j = 0; j <= n; j++) {
      float lambda = j * TWO_PI / n;
      for (int k = 0; k < 2; k++) {
        float phi = k == 0 ? phi1 : phi0;
        float nx = std::cos(lambda) * std::cos(phi), ny = std::sin(phi),
              nz = std::sin(lambda) * std::cos(phi);
        glNormal3f(nx, ny, nz);
        glTexCoord2f(-float(j) / n, float(2 * i + (k == 0 ? 2 : 0)) / n);
        glVertex3f(cx + rx * nx, cy + ry * ny, cz + rz * nz);
      }
    }
    glEnd();
  }
}

// Signs of the box faces, four corners each.
constexpr int FACES[6][4][3] = {
    {{-1, 1, 1}, {-1, -1, 1}, {1, -1, 1}, {1, 1, 1}},
    {{1, 1, 1}, {1, -1, 1}, {1, -1, -1}, {1, 1, -1}},
    {{-1, 1, -1}, {-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}},
    {{1, 1, -1}, {1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}},
    {{1, 1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}},
    {{1, -1, 1}, {-1, -1, 1}, {-1, -1, -1}, {1, -1, -1}},
};

void Corner(const DVector3 &c, const DVector3 &h, const int s[3]) {
  glVertex3f(c.x + s[0] * h.x, c.y + s[1] * h.y, c.z + s[2] * h.z);
}

} // namespace

void kzmDrawSphere(float x, float y, float z, float radius, int slices) {
  float r = std::fabs(radius);
  int n = std::abs(slices);
  // Too few slices for a solid, or no radius, leaves a single point, so the position still shows.
  if (n <= 3 || r == 0) {
    glBegin(GL_POINTS);
    glVertex3f(x, y, z);
    glEnd();
    return;
  }
  Ellipsoid(x, y, z, r, r, r, n);
}

void kzmDrawEllipsoid(const DVector3 &c, const DVector3 &r, int slices) {
  int n = std::abs(slices);
  if (n == 0) return;
  Ellipsoid(c.x, c.y, c.z, r.x, r.y, r.z, n);
}

// With positive half-sizes h, the corners of each face run counter-clockwise seen from outside,
// OpenGL's default front side. No normals are sent.
void kzmDrawBox(const DVector3 &c, const DVector3 &h) {
  glBegin(GL_QUADS);
  for (const auto &face : FACES)
    for (const auto &s : face) Corner(c, h, s);
  glEnd();
}

void kzmDrawBoxOutline(const DVector3 &c, const DVector3 &h) {
  for (const auto &face : FACES) {
    glBegin(GL_LINE_LOOP);
    for (const auto &s : face) Corner(c, h, s);
    glEnd();
  }
}

void kzmDrawBoxCorners(const DVector3 &c, const DVector3 &h) {
  glBegin(GL_POINTS);
  for (int i = 0; i < 8; i++) {
    // The bits of i choose the signs: i = 5 is binary 101, so x and z are positive and y is
    // negative.
    const int s[3] = {(i & 4) ? 1 : -1, (i & 2) ? 1 : -1, (i & 1) ? 1 : -1};
    Corner(c, h, s);
  }
  glEnd();
}

void kzmPaintDebugPrimitives(int kind, const DVector3 *p, const float *colours, int count,
                             float size) {
  static const GLenum MODES[] = {GL_POINTS, GL_LINES, GL_TRIANGLES};
  // `kind` also indexes MODES, so the range test must come first. `count` counts vertices, not
  // primitives, and `colours` needs four floats for each.
  if (kind < KZM_DEBUG_POINTS || kind > KZM_DEBUG_TRIANGLES || !p || !colours || count <= 0) return;
  // glPointSize is not allowed between glBegin and glEnd, so the size is set before and put back
  // to 1 after.
  if (kind == KZM_DEBUG_POINTS) glPointSize(size);
  glBegin(MODES[kind]);
  for (int i = 0; i < count; i++) {
    const float *c = colours + 4 * i;
    glColor4f(c[0], c[1], c[2], c[3]);
    glVertex3f(p[i].x, p[i].y, p[i].z);
  }
  glEnd();
  if (kind == KZM_DEBUG_POINTS) glPointSize(1);
}

// Mode 1 blends by source alpha; other modes draw opaque. None of this state is restored on
// return.
void kzmPaintTexturedQuad(DTexture *texture, const QRect &r, int mode) {
  if (texture) {
    texture->Select();
    glEnable(GL_TEXTURE_2D);
  } else {
    glDisable(GL_TEXTURE_2D);
  }
  if (mode == 1) {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    glDisable(GL_BLEND);
  }
  // The quad is then visible whichever way the projection makes it wind.
  glDisable(GL_CULL_FACE);
  kzmDrawScreenQuad(r);
}

void kzmDrawScreenQuad(const QRect &r) {
  float cx = float(r.x + r.width / 2), cy = float(r.y + r.height / 2);
  float hw = r.width * 0.5f, hh = r.height * 0.5f;
  glBegin(GL_QUADS);
  glTexCoord2f(1, 0);
  glVertex3f(cx + hw, cy - hh, 0);
  glTexCoord2f(0, 0);
  glVertex3f(cx - hw, cy - hh, 0);
  glTexCoord2f(0, 1);
  glVertex3f(cx - hw, cy + hh, 0);
  glTexCoord2f(1, 1);
  glVertex3f(cx + hw, cy + hh, 0);
  glEnd();
}

// Ref 0 skips the lookup, and a null texture draws the rectangle untextured in the current colour.
void kzmPaintTexturedQuadRef(int ref, const QRect &rect, int mode) {
  kzmPaintTexturedQuad(ref ? kzmGetTexture(ref) : nullptr, rect, mode);
}
