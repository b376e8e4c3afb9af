// A projector that the renderer's light pass applies: implemented by the
// light node above the renderer, reserved per walk through
// WorldScene::ReserveRenderLight.
#pragma once

class DFrustum;
class DMatrix4;
class DShader;

class WorldProjectedLight {
public:
  virtual ~WorldProjectedLight() = default;
  virtual void BeginLightPass() = 0;
  // Per block drawn: its transform (null in world space) and its shader.
  virtual void SetBlockParameters(const DMatrix4 *transform, const DShader *shader) = 0;
  virtual void EndLightPass() = 0;
  virtual const DFrustum *GetProjectorFrustum() const = 0;
};
