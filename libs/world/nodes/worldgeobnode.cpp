/*
 * Puts a model's geometry into the render blocks. UseGeob picks the shader, either the material's
 * own or one built from the material's values, and Enter fills a block with it, the transforms and
 * the geometry. Only the built shader belongs to the node.
 */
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
  // Clamps before scaling and rounds to nearest: 0.5 becomes 128, and 1.7 becomes 255.
  auto byte = [](float v) { return int(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f); };
  QBitMap one(32, 1, 1);
  one.SetColorAt(0, 0, QColor(byte(rgba[0]), byte(rgba[1]), byte(rgba[2]), byte(rgba[3])));
  auto *t = new DBitMapTexture(&one, false);
  t->SetName("<material colour>");
  return t;
}

} // namespace

WorldGeobNode::WorldGeobNode(WorldScene *s, const char *n) : WorldGraphicsNode(s, n, "geob") {
  flags_ |= HAS_BOUNDS;
}

WorldGeobNode::~WorldGeobNode() { delete ownShader_; }

void WorldGeobNode::UseGeob(DGeob *g) {
  geob_ = g;
  // The first burst's material decides the shader for the whole geob. A null geob, one without
  // bursts or one without a material is refused, and Enter then reserves nothing.
  DMaterial *m = g && g->bursts > 0 ? g->GetMaterial(g->burstMtlID[0]) : nullptr;
  if (!m) {
    qwarn("WorldGeobNode:UseGeob(); no material for geob; refused.");
    geob_ = nullptr;
    return;
  }
  if (m->GetShader()) {
    shader_ = m->GetShader();
  } else {
    // Frees the shader built by an earlier call, so the node can be given another geob.
    delete ownShader_;
    ownShader_ = new DShader();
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
    ownShader_->CreateFromMaterial(source);
    if (texel) texel->Detach(); // the shader's layer holds it now
    shader_ = ownShader_;
  }
  UpdateBoundingBox();
}

void WorldGeobNode::UpdateBoundingBox() {
  if (geob_) geob_->GetBoundingBox(box_);
}

int WorldGeobNode::Enter(WorldTraversal *t) {
  if (!geob_ || !shader_ || geob_->IsHidden()) return 0;
  WorldRenderBlock *b = ReserveRenderBlock();
  b->shader = shader_;
  // Above depth 0 the matrices are copied into the node, because the block keeps pointers and the
  // walk's own values change as it goes on. At depth 0 null pointers stand for no transform.
  if (t->depth > 0) {
    objectMatrix = t->transform;
    previousObjectMatrix = t->previousTransform;
    b->transform = &objectMatrix;
    b->previousTransform = &previousObjectMatrix;
  } else {
    b->transform = nullptr;
    b->previousTransform = nullptr;
  }
  WorldGeometryFromGeob(geob_, geometry);
  b->geometry = &geometry;
  b->skin = skin;
  b->bones = bones;
  return 0;
}
