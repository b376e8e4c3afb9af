/*
 * Derives six planes from projection times model-view and tests boxes and spheres against them.
 * Update reads the matrices from OpenGL, shifted by the eye, and passes their product to
 * ExtractPlanes, which also picks the box corner to test for each plane. The tests use the planes
 * of the last extraction, so a moved camera or eye needs another Update.
 */
#include "kzm/render/dfrustum.h"

#include "platform/gl/pgl.h"
#include "vendax/core/log.h"

#include <cmath>

void DFrustum::Update() {
  // The push and pop keep the eye shift out of the caller's matrix. The model-view stack must be
  // the selected one, as glTranslatef acts on the current stack.
  glPushMatrix();
  glTranslatef(-eye.x, -eye.y, -eye.z);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelView.m);
  glPopMatrix();
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  combined.SetProduct(projection, modelView);
  ExtractPlanes(combined);
}

void DFrustum::ExtractPlanes(const DMatrix4 &m) {
  // Update passes combined itself, which needs no copy.
  if (&m != &combined) combined = m;
  const float *e = combined.m;
  // Row r of the column-major matrix is e[r], e[4 + r], e[8 + r], e[12 + r].
  auto row = [e](int r, float out[4]) {
    for (int c = 0; c < 4; c++) out[c] = e[4 * c + r];
  };
  float r0[4], r1[4], r2[4], r3[4];
  row(0, r0);
  row(1, r1);
  row(2, r2);
  row(3, r3);
  // A point is inside when -w <= x <= w, and likewise for y and z. So RIGHT is r3 - r0 and LEFT is
  // r3 + r0; both arrays follow the enum's order.
  const float *other[PLANES] = {r0, r0, r1, r1, r2, r2};
  const float sign[PLANES] = {-1, 1, 1, -1, -1, 1};
  for (int i = 0; i < PLANES; i++) {
    float p[4];
    for (int c = 0; c < 4; c++) p[c] = r3[c] + sign[i] * other[i][c];
    float len = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    float inv = len > 0 ? 1 / len : 0;
    plane[i].n.Set(p[0] * inv, p[1] * inv, p[2] * inv);
    plane[i].d = p[3] * inv;
    // Bits 1, 2 and 4 choose the positive side in x, y and z. A normal of (0.7, 0, -0.7) gives
    // corner 1, and 7 - 1 = 6 is the opposite one.
    corner[i] =
        (plane[i].n.x > 0 ? 1 : 0) | (plane[i].n.y > 0 ? 2 : 0) | (plane[i].n.z > 0 ? 4 : 0);
  }
}

int DFrustum::BoxTest(const DBox &box) const {
  bool crossing = false;
  for (int i = 0; i < PLANES; i++) {
    // If even the corner farthest along the normal is behind the plane, the whole box is.
    if (plane[i].Distance(box.GetCorner(corner[i])) < 0) return -1;
    if (plane[i].Distance(box.GetCorner(7 - corner[i])) < 0) crossing = true;
  }
  return crossing ? 0 : 1;
}

bool DFrustum::BoxVisible(const DBox &box) const {
  for (int i = 0; i < PLANES; i++) {
    float minusD = -plane[i].d;
    if (minusD > plane[i].n.Dot(box.GetCorner(corner[i]))) return false;
    if (minusD > plane[i].n.Dot(box.GetCorner(7 - corner[i]))) return true;
  }
  return true;
}

int DFrustum::SphereTest(const DVector3 &centre, float radius) const {
  for (const DPlane3 &p : plane)
    if (p.Distance(centre) <= -radius) return -1;
  return 0;
}

int DFrustum::BoxTestReversed(const DBox &box) const {
  bool crossing = false;
  for (int i = 0; i < PLANES; i++) {
    float s = i == FAR ? 1.0f : -1.0f;
    if (s * plane[i].Distance(box.GetCorner(corner[i])) < 0) return -1;
    if (s * plane[i].Distance(box.GetCorner(7 - corner[i])) < 0) crossing = true;
  }
  return crossing ? 0 : 1;
}

int DFrustum::ClassifyPoint(const DVector3 &) const {
  qwarn("DFrustum:ClassifyPoint() nyi");
  return 1;
}

void DFrustum::DrawGizmo() const {
  const float tanW = std::tan(40 * float(M_PI) / 180), tanH = std::tan(8 * float(M_PI) / 180);
  DVector3 p[8];
  const float depth[2] = {0.1f, 10.0f};
  // At depth 10 the half-width is about 8.4 and the half-height 1.4. Corners 0 to 3 are near, 4 to
  // 7 far.
  for (int k = 0; k < 2; k++) {
    float w = depth[k] * tanW, h = depth[k] * tanH, z = depth[k];
    combined.TransformPoint(DVector3(-w, -h, z), p[4 * k + 0]);
    combined.TransformPoint(DVector3(w, -h, z), p[4 * k + 1]);
    combined.TransformPoint(DVector3(w, h, z), p[4 * k + 2]);
    combined.TransformPoint(DVector3(-w, h, z), p[4 * k + 3]);
  }
  glBegin(GL_LINES);
  for (int i = 0; i < 4; i++) {
    int j = (i + 1) % 4;
    glVertex3f(p[i].x, p[i].y, p[i].z); // near
    glVertex3f(p[j].x, p[j].y, p[j].z);
    glVertex3f(p[i].x, p[i].y, p[i].z); // side
    glVertex3f(p[i + 4].x, p[i + 4].y, p[i + 4].z);
    glVertex3f(p[i + 4].x, p[i + 4].y, p[i + 4].z); // far
    glVertex3f(p[j + 4].x, p[j + 4].y, p[j + 4].z);
  }
  glEnd();
}

void DFrustum::DbgPrint(const char *title) const {
  qmsg("DFrustum: [%s]\n", title ? title : "");
  DbgPrintPlanes();
}

void DFrustum::DbgPrintPlanes() const {
  static const int order[PLANES] = {RIGHT, LEFT, TOP, BOTTOM, FAR, NEAR};
  static const char *const label[PLANES] = {"right", "left", "top", "bottom", "far", "near"};
  for (int i = 0; i < PLANES; i++) {
    qmsg("  ");
    plane[order[i]].DbgPrint(label[i]);
  }
}
