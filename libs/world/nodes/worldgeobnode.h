// Draws one geometry object of a model with the shader of its material: a
// render block per walk, with the walk's transform when a transformation
// node is above it.
#pragma once

#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

class DGeob;
class DShader;
class DSkin;
class DSkeleton;

class WorldGeobNode : public WorldGraphicsNode {
public:
  WorldGeobNode(WorldScene *scene, const char *name);
  ~WorldGeobNode() override;
  const char *GetTypeName() override { return "geob"; }
  int Enter(WorldTraversal *t) override;

  void UseGeob(DGeob *geob);
  void UpdateBoundingBox();
  DGeob *GetGeob() const { return geob_; }
  DShader *GetShader() const { return shader_; }

  DMatrix4 objectMatrix;
  DMatrix4 previousObjectMatrix;
  WorldGeometry geometry;
  DSkin *skin = nullptr; // set by the skinned model's owner
  DSkeleton *bones = nullptr;

private:
  DGeob *geob_ = nullptr;
  DShader *shader_ = nullptr;
  DShader *ownShader_ = nullptr;
};
