// A projector: casts a texture, tinted by a colour, onto the static geometry
// inside its frustum in an extra additive pass (a car's projected headlight).
// It reserves a render light on a walk only when it is visible, has its
// texture and both programs, and the renderer allows projected lights.
#pragma once

#include "world/scene/worldnode.h"
#include "world/scene/worldprojectedlight.h"

class DFrustum;
class DGPUShader;
class DShader;
class DTexture;
class QTimer;

class WorldLightNode : public WorldGraphicsNode, public WorldProjectedLight {
public:
  WorldLightNode(WorldScene *scene, const char *name, const char *shaderFolder);
  ~WorldLightNode() override;
  const char *GetTypeName() override { return "light"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override {
    (void)r;
    return 0;
  }

  void SetTexture(DTexture *t);
  bool HasPrograms() const { return vertexProgram_ && fragmentProgram_; }

  // WorldProjectedLight
  void BeginLightPass() override;
  void SetBlockParameters(const DMatrix4 *transform, const DShader *shader) override;
  void EndLightPass() override;
  const DFrustum *GetProjectorFrustum() const override { return projectorFrustum_; }

  DTexture *texture = nullptr; // not owned
  float fov = 20;
  float aspect = 5;
  float nearZ = 0.2f;
  float farZ = 1000;
  float colour[3] = {1, 1, 1};
  DMatrix4 lightMatrix;

private:
  DShader *shader_;
  DFrustum *projectorFrustum_;
  QTimer *timer_;
  int vertexRef_ = 0, fragmentRef_ = 0;
  DGPUShader *vertexProgram_ = nullptr, *fragmentProgram_ = nullptr;
};
