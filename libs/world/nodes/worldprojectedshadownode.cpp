/*
 * Paints a geode squashed onto a plane as a black, alpha-blended shape. Enter reserves a render
 * block for the shader; Paint works in the colour pass only and does nothing until SetGeode has
 * supplied a model. It sets its own matrix, stencil and depth state, draws each geob from
 * positions alone, then switches stencil test, polygon offset and depth writes back for whatever
 * is painted next.
 */
#include "world/nodes/worldprojectedshadownode.h"

#include "kzm/gl/dpipe.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dgeode.h"
#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "world/nodes/worldeffectshader.h"
#include "world/renderer/worldrenderer.h"

WorldProjectedShadowNode::WorldProjectedShadowNode(WorldScene *s, const char *n)
    : WorldGraphicsNode(s, n, "singlepoly") {
  flags_ |= PAINTS_ITSELF;
  shader_ = WorldMakeEffectShader(GetName(), 900);
}

WorldProjectedShadowNode::~WorldProjectedShadowNode() { delete shader_; }

int WorldProjectedShadowNode::Enter(WorldTraversal *t) {
  (void)t;
  if (shader_) WorldReserveEffectBlock(this, shader_, &geometry_, GL_TRIANGLES);
  return 0;
}

int WorldProjectedShadowNode::Paint(WorldRenderer *r) {
  if (!geode_ || r->GetPassMode() != WorldRenderer::PASS_COLOUR) return 0;
  r->PrepareNodePaint(shader_);
  DPipe *pipe = r->GetPipe();
  pipe->SetTexUnit(0);
  pipe->SetMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  DMatrix4 flatten;
  // GL applies the last multiplied matrix first: a vertex is turned, moved to its position and
  // only then flattened onto the plane.
  flatten.MakeShadowDirectional(plane, lightDirection);
  glMultMatrixf(flatten.m);
  glTranslatef(position.x, position.y, position.z);
  glMultMatrixf(orientation.m);

  pipe->CurrentUnit().DisableTexture2D();
  // Darken a pixel only while its stencil is 0, then mark it: overlapping
  // parts of the flattened model darken once.
  glStencilFunc(GL_GREATER, 1, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
  glEnable(GL_STENCIL_TEST);

  pipe->Disable(DPipe::LIGHTING);
  pipe->SetTexEnvMode(GL_MODULATE);
  pipe->Disable(DPipe::FOG);
  glColor4f(0, 0, 0, alpha);
  pipe->Enable(DPipe::BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // The negative offset pulls the flat shape towards the viewer, so it passes GL_LESS against a
  // surface lying in the same plane.
  glPolygonOffset(-30, -10);
  pipe->Enable(DPipe::POLYGON_OFFSET_FILL);
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->SetDepthFunc(GL_LESS);
  pipe->Disable(DPipe::DEPTH_WRITE);
  pipe->Enable(DPipe::CULL_FACE);

  for (int i = 0; i < geode_->GetGeobCount(); i++) {
    pipe->EnableClientState(DPipe::VERTEX_ARRAY);
    pipe->DisableClientState(DPipe::NORMAL_ARRAY);
    // With a colour array on, the vertices would bring their own colours and the black set by
    // glColor4f would be ignored.
    pipe->DisableClientState(DPipe::COLOR_ARRAY);
    pipe->DisableClientState(DPipe::TANGENT_ARRAY);
    pipe->CurrentUnit().DisableTexCoordArray();
    geode_->GetGeob(i)->PaintAll();
    // The object's paint turns its arrays off behind the cache's back.
    pipe->DisableClientState(DPipe::VERTEX_ARRAY);
  }

  pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  glDisable(GL_STENCIL_TEST);
  pipe->Enable(DPipe::DEPTH_WRITE);
  glStencilFunc(GL_ALWAYS, 0, ~0u);
  glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
  glPopMatrix();
  return 0;
}
