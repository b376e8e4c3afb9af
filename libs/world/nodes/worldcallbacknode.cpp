#include "world/nodes/worldcallbacknode.h"

#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "world/renderer/worldrenderer.h"

WorldCallbackNode::WorldCallbackNode(WorldScene *s, const char *n, Function f, intptr_t u)
    : WorldGraphicsNode(s, n, "callBack"), function(f), user(u) {
  flags |= PAINTS_ITSELF;
  shader = new DShader();
  shader->name = GetName();
  shader->SetSortKey(1500);
  shader->layerCount = 1;
  shader->layers[0].layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  shader->layers[0].depthFunc = GL_LEQUAL;
}

WorldCallbackNode::~WorldCallbackNode() { delete shader; }

int WorldCallbackNode::Enter(WorldTraversal *t) {
  (void)t;
  WorldRenderBlock *b = ReserveRenderBlock();
  b->shader = shader;
  geometry = WorldGeometry();
  geometry.primitiveMode = GL_TRIANGLES;
  b->geometry = &geometry;
  return 0;
}

int WorldCallbackNode::Paint(WorldRenderer *r) {
  if (!function) return 0;
  r->PrepareNodePaint(shader);
  function(user);
  return 0;
}
