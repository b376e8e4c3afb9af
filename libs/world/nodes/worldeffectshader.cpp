#include "world/nodes/worldeffectshader.h"

#include "kzm/shader/dshader.h"
#include "platform/gl/pgl.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

DShader *WorldMakeEffectShader(const char *name, int sortValue) {
  auto *s = new DShader();
  s->name = name;
  s->SetSortKey(sortValue);
  s->layerCount = 1;
  s->layers[0].layerFlags &= ~uint32_t(DShaderLayer::DEPTH_WRITE);
  s->layers[0].depthFunc = GL_LEQUAL;
  s->layers[0].texEnvMode = GL_MODULATE;
  return s;
}

void WorldReserveEffectBlock(WorldGraphicsNode *node, DShader *shader, WorldGeometry *geometry, int mode) {
  WorldRenderBlock *b = node->ReserveRenderBlock();
  b->shader = shader;
  *geometry = WorldGeometry();
  geometry->primitiveMode = mode;
  b->geometry = geometry;
}
