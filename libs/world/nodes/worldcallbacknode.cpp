/*
 * Lets application code draw from within the renderer's block order. Enter reserves a block that
 * carries only the sort key and an empty geometry record, and Paint prepares the state before it
 * hands over to the function.
 */
#include "world/nodes/worldcallbacknode.h"

#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "world/renderer/worldrenderer.h"

WorldCallbackNode::WorldCallbackNode(WorldScene *s, const char *n, Function f, intptr_t u)
    : WorldGraphicsNode(s, n, "callBack"), function_(f), user_(u) {
  flags_ |= PAINTS_ITSELF;
  shader_ = new DShader();
  shader_->name = GetName();
  shader_->SetSortKey(1500);
  shader_->layerCount = 1;
  shader_->layers[0].layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  shader_->layers[0].depthFunc = GL_LEQUAL;
}

WorldCallbackNode::~WorldCallbackNode() { delete shader_; }

int WorldCallbackNode::Enter(WorldTraversal *t) {
  (void)t;
  WorldRenderBlock *b = ReserveRenderBlock();
  b->shader = shader_;
  // The block keeps a pointer to this record, so it is a member and not a local.
  geometry_ = WorldGeometry();
  geometry_.primitiveMode = GL_TRIANGLES;
  b->geometry = &geometry_;
  return 0;
}

int WorldCallbackNode::Paint(WorldRenderer *r) {
  // A null function is allowed and paints nothing.
  if (!function_) return 0;
  r->PrepareNodePaint(shader_);
  function_(user_);
  return 0;
}
