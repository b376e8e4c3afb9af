// Paints by calling an application function during the block pass, in the
// order its shader's sort value gives, with the renderer's state prepared.
#pragma once

#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

#include <cstdint>

class DShader;

class WorldCallbackNode : public WorldGraphicsNode {
public:
  typedef void (*Function)(intptr_t user);

  WorldCallbackNode(WorldScene *scene, const char *name, Function function, intptr_t user);
  ~WorldCallbackNode() override;
  const char *GetTypeName() override { return "callback"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;
  DShader *GetShader() const { return shader_; }

private:
  Function function_;
  intptr_t user_;
  DShader *shader_;
  WorldGeometry geometry_;
};
