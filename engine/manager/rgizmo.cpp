/*
 * Draws a three-axis marker as a scene node and, apart from that, turns window points into world
 * points. Enter reserves a render block with an empty geometry, because Paint issues the lines
 * itself in immediate-mode GL; both use the one shader that the constructor makes and the
 * destructor deletes. GizmoUnproject uses nothing of the node, just the GL matrices and viewport.
 */
#include "engine/manager/rgizmo.h"

#include "kzm/gl/dpipe.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "world/nodes/worldeffectshader.h"
#include "world/renderer/worldrenderer.h"

#include <cmath>

namespace {

constexpr int RENDER_KIND = 5; // the block's geometry record: a node that draws itself

} // namespace

RGizmo::RGizmo(WorldScene *scene, const char *name)
    : WorldGraphicsNode(scene, name, "gizmo"), shader_(WorldMakeEffectShader("gizmo", SORT_KEY)) {
  SetFlags(GetFlags() | PAINTS_ITSELF);
}

RGizmo::~RGizmo() { delete shader_; }

int RGizmo::Enter(WorldTraversal *) {
  if (shader_) WorldReserveEffectBlock(this, shader_, &geometry_, RENDER_KIND);
  return 0;
}

int RGizmo::Paint(WorldRenderer *r) {
  r->PrepareNodePaint(shader_);
  if (DPipe *pipe = r->GetPipe()) {
    // Lighting and texturing would alter the plain glColor axis colours, so both go off before the
    // lines.
    pipe->Disable(DPipe::LIGHTING);
    pipe->CurrentUnit().DisableTexture2D();
  }
  // With position (1, 2, 3), offset (0, 0, 1) and length 2, the red line runs from (1, 2, 4) to
  // (3, 2, 4).
  const DVector3 o = position + offset;
  const float l = axisLength;
  glLineWidth(2);
  glBegin(GL_LINES);
  glColor4f(1, 0, 0, 1);
  glVertex3f(o.x, o.y, o.z);
  glVertex3f(o.x + l, o.y, o.z);
  glColor4f(0, 1, 0, 1);
  glVertex3f(o.x, o.y, o.z);
  glVertex3f(o.x, o.y + l, o.z);
  glColor4f(0, 0, 1, 1);
  glVertex3f(o.x, o.y, o.z);
  glVertex3f(o.x, o.y, o.z + l);
  glEnd();
  glLineWidth(1);
  if (DPipe *pipe = r->GetPipe()) WorldRestoreEffectState(pipe);
  return 0;
}

DVector3 GizmoUnproject(const DVector3 &window) {
  double model[16], projection[16];
  GLint viewport[4];
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetIntegerv(GL_VIEWPORT, viewport);
  double x, y, z;
  if (!gluUnProject(window.x, window.y, window.z, model, projection, viewport, &x, &y, &z)) {
    qwarn("Unproject failed");
    return DVector3(0, 0, 0);
  }
  double wx, wy, wz;
  // A failure to project back just logs a warning; the world point already found is still
  // returned.
  if (!gluProject(x, y, z, model, projection, viewport, &wx, &wy, &wz)) qwarn("Project failed");
  return DVector3(float(x), float(y), float(z));
}
