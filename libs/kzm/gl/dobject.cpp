/*
 * Places and paints drawables. The setters only store nine floats; Paint turns them into matrix
 * calls around the derived class's PaintObject. The two canvas hooks are shared by all objects and
 * do nothing while null.
 */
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
  if (flags_ & HIDDEN) return;
  if (!(flags_ & NO_CANVAS) && selectCanvas) selectCanvas();
  if (flags_ & NO_TRANSFORM) {
    PaintObject();
    return;
  }
  // The untransformed path has already returned without calling this hook.
  if (!(flags_ & NO_CANVAS) && canvas3D) canvas3D();
  // OpenGL applies the last matrix call first, so the contents are scaled, rotated about z, y and
  // x, then moved.
  glPushMatrix();
  if (x_ != 0 || y_ != 0 || z_ != 0) glTranslatef(x_, y_, z_);
  if (rx_ != 0) glRotatef(rx_, 1, 0, 0);
  if (ry_ != 0) glRotatef(ry_, 0, 1, 0);
  if (rz_ != 0) glRotatef(rz_, 0, 0, 1);
  if (sx_ != 1 || sy_ != 1 || sz_ != 1) glScalef(sx_, sy_, sz_);
  PaintObject();
  glPopMatrix();
}

void DObject::SetPosition(float px, float py, float pz) {
  x_ = px;
  y_ = py;
  z_ = pz;
}

void DObject::SetRotation(float ax, float ay, float az) {
  rx_ = ax;
  ry_ = ay;
  rz_ = az;
}

void DObject::SetScale(float px, float py, float pz) {
  sx_ = px;
  sy_ = py;
  sz_ = pz;
}

void DObject::SetTransform(const float v[9]) {
  SetPosition(v[0], v[1], v[2]);
  SetRotation(v[3], v[4], v[5]);
  SetScale(v[6], v[7], v[8]);
}
