/*
 * Holds the steps that self-painting effect nodes share, from making the shader and reserving the
 * block to drawing the quad and resetting the state. A node makes its shader once, reserves a
 * block on each walk, and in its paint draws first and restores afterwards.
 */
#include "world/nodes/worldeffectshader.h"

#include "kzm/gl/dpipe.h"
#include "kzm/shader/dgpushader.h"
#include "kzm/shader/dgpushadermanager.h"
#include "kzm/shader/dgpuuniform.h"
#include "kzm/shader/dshader.h"
#include "kzm/math/dvector3.h"
#include "platform/gl/pgl.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"
#include "world/scene/worldscene.h"

// The caller owns the returned shader and must delete it.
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

// The block stores the geometry pointer, so the record must outlive the block; callers pass a
// member of the node.
WorldRenderBlock *WorldReserveEffectBlock(WorldGraphicsNode *node, DShader *shader,
                                          WorldGeometry *geometry, int mode) {
  WorldRenderBlock *b = node->ReserveRenderBlock();
  b->shader = shader;
  *geometry = WorldGeometry();
  geometry->primitiveMode = mode;
  b->geometry = geometry;
  return b;
}

void WorldSetEffectViewProjection(DShader *shader, WorldScene *scene) {
  // Without a vertex program, or if it has no such uniform, nothing is sent.
  if (!shader->vertexShader) return;
  if (DGPUShader *v = kzmGetGPUShaderManager()->GetGPUShader(shader->vertexShader))
    if (DGPUUniform *u = v->GetUniform(DGPUShader::MODEL_VIEW_PROJ))
      u->SetMatrix(scene->GetViewProjection().m);
}

void WorldRestoreEffectState(DPipe *pipe) {
  pipe->Enable(DPipe::DEPTH_TEST);
  pipe->CurrentUnit().EnableTexture2D();
  glPolygonOffset(0, 0);
  pipe->Disable(DPipe::POLYGON_OFFSET_FILL);
  pipe->Enable(DPipe::DEPTH_WRITE);
}

void WorldDrawEffectQuad(const DVector3 corners[4]) {
  static const float uv[4][2] = {{1, 0}, {0, 0}, {0, 1}, {1, 1}};
  glBegin(GL_QUADS);
  for (int i = 0; i < 4; i++) {
    glTexCoord2fv(uv[i]);
    glVertex3f(corners[i].x, corners[i].y, corners[i].z);
  }
  glEnd();
}
