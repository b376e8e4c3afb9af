#include "world/nodes/worldgeobnode.h"

#include "kzm/gl/dbitmaptexture.h"
#include "kzm/model/dgeob.h"
#include "kzm/model/dmaterial.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/log.h"
#include "vendax/core/qcolor.h"
#include "vendax/image/qbitmap.h"
#include "world/scene/worldscene.h"

#include <algorithm>

namespace {

DTexture *MakeColourTexel(const float rgba[4]) {
  auto byte = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  QBitMap one(32, 1, 1);
  one.SetColorAt(0, 0, QColor(byte(rgba[0]), byte(rgba[1]), byte(rgba[2]), byte(rgba[3])));
  auto *t = new DBitMapTexture(&one, false);
  t->SetName("<material colour>");
  return t;
}

} // namespace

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
    DShaderMaterialSource source = m->GetShaderSource();
    // A material without a texture shows in its diffuse colour: the colour
    // becomes a one-texel texture and the layer's own colours white, so it
    // reads the same drawn lit or unlit and lighting applies it only once.
    DTexture *texel = source.texture ? nullptr : MakeColourTexel(m->diffuse);
    const float white[4] = {1, 1, 1, 1};
    if (texel) {
      source.texture = texel;
      source.ambient = source.diffuse = white;
    }
    ownShader->CreateFromMaterial(source);
    if (texel) texel->Detach(); // the shader's layer holds it now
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
