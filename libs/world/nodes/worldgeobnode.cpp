#include "world/nodes/worldgeobnode.h"

#include "kzm/model/dgeob.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/log.h"
#include "world/scene/worldscene.h"

WorldGeobNode::WorldGeobNode(WorldScene *s, const char *n) : WorldGraphicsNode(s, n, "geob") {
  flags |= HAS_BOUNDS;
}

WorldGeobNode::~WorldGeobNode() { delete ownShader; }

void WorldGeobNode::UseGeob(DGeob *g) {
  geob = g;
  DMaterial *m = g && g->bursts > 0 ? g->GetMaterial(g->burstMtlID[0]) : nullptr;
  if (!m) {
    qwarn("WorldGeobNode:UseGeob(); no material for geob; refused.");
    geob = nullptr;
    return;
  }
  if (m->GetShader()) {
    shader = m->GetShader();
  } else {
    delete ownShader;
    ownShader = new DShader();
    if (m->GetTexture(0)) ownShader->CreateFromMaterial(m->GetShaderSource());
    shader = ownShader;
  }
  UpdateBoundingBox();
}

void WorldGeobNode::UpdateBoundingBox() {
  if (geob) geob->GetBoundingBox(box);
}

int WorldGeobNode::Enter(WorldTraversal *t) {
  if (!geob || !shader || geob->IsHidden()) return 0;
  WorldRenderBlock *b = ReserveRenderBlock();
  b->shader = shader;
  if (t->depth > 0) {
    objectMatrix = t->transform;
    previousObjectMatrix = t->previousTransform;
    b->transform = &objectMatrix;
    b->previousTransform = &previousObjectMatrix;
  } else {
    b->transform = nullptr;
    b->previousTransform = nullptr;
  }
  WorldGeometry &g = geometry;
  g.primitiveMode = (geob->flags & DGeob::VBO_ADJACENCY) ? GL_TRIANGLES_ADJACENCY_EXT : GL_TRIANGLES;
  g.indexCount = geob->GetIndexCount();
  g.indices = geob->indices.empty() ? nullptr : geob->indices.data();
  g.vertexCount = geob->GetVertexCount();
  auto data = [](const DFloatArray &a) { return a.empty() ? nullptr : a.data(); };
  g.positions = data(geob->positions);
  g.normals = data(geob->normals);
  g.texCoords = data(geob->texCoords);
  g.colors = data(geob->colors);
  g.tangents = data(geob->tangents);
  g.positionBuffer = geob->GetBuffer(0);
  g.indexBuffer = geob->GetBuffer(1);
  g.normalBuffer = geob->GetBuffer(2);
  g.texCoordBuffer = geob->GetBuffer(3);
  g.colorBuffer = geob->GetBuffer(4);
  g.tangentBuffer = geob->GetBuffer(5);
  b->geometry = &g;
  b->skin = skin;
  b->bones = bones;
  return 0;
}
