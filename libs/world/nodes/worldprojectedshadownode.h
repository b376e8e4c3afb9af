// A model's shadow flattened onto a plane along a light direction and blended
// dark over what lies below, once per pixel (the stencil marks darkened
// pixels). The owner sets the plane, light, pose and darkness each frame.
#pragma once

#include "kzm/math/dmatrix4.h"
#include "kzm/math/dplane3.h"
#include "kzm/math/dvector3.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

class DGeode;
class DShader;

class WorldProjectedShadowNode : public WorldGraphicsNode {
public:
  WorldProjectedShadowNode(WorldScene *scene, const char *name);
  ~WorldProjectedShadowNode() override;
  const char *GetTypeName() override { return "worldProjectedShadow"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;

  void SetGeode(DGeode *g) { geode_ = g; }
  DShader *GetShader() const { return shader_; }

  DVector3 lightDirection{0, 1, 0}; // towards the light
  DVector3 position{0, 0, 0};
  DMatrix4 orientation;
  DPlane3 plane;
  float alpha = 1;

private:
  DShader *shader_;
  WorldGeometry geometry_;
  DGeode *geode_ = nullptr;
};
