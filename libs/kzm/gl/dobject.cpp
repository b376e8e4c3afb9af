#include "kzm/gl/dobject.h"

#include "platform/gl/pgl.h"

namespace {
DObjectCanvasFunc selectCanvas = nullptr;
DObjectCanvasFunc canvas3D = nullptr;
} // namespace

void DObjectSetCanvasHooks(DObjectCanvasFunc select, DObjectCanvasFunc set3D) {
  selectCanvas = select;
  canvas3D = set3D;
}

void DObject::Paint() {
  if (flags & HIDDEN) return;
  if (!(flags & NO_CANVAS) && selectCanvas) selectCanvas();
  if (flags & NO_TRANSFORM) {
    PaintObject();
    return;
  }
  if (!(flags & NO_CANVAS) && canvas3D) canvas3D();
  glPushMatrix();
  if (x != 0 || y != 0 || z != 0) glTranslatef(x, y, z);
  if (rx != 0) glRotatef(rx, 1, 0, 0);
  if (ry != 0) glRotatef(ry, 0, 1, 0);
  if (rz != 0) glRotatef(rz, 0, 0, 1);
  if (sx != 1 || sy != 1 || sz != 1) glScalef(sx, sy, sz);
  PaintObject();
  glPopMatrix();
}

void DObject::SetPosition(float px, float py, float pz) {
  x = px;
  y = py;
  z = pz;
}

void DObject::SetRotation(float ax, float ay, float az) {
  rx = ax;
  ry = ay;
  rz = az;
}

void DObject::SetScale(float px, float py, float pz) {
  sx = px;
  sy = py;
  sz = pz;
}

void DObject::SetTransform(const float v[9]) {
  SetPosition(v[0], v[1], v[2]);
  SetRotation(v[3], v[4], v[5]);
  SetScale(v[6], v[7], v[8]);
}
