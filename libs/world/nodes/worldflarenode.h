// The glow of a lamp: one textured quad at a point of a model, shown while
// the lamp faces the viewer, growing with distance within limits set by its
// intensity and shrinking steeply as the view leaves the lamp's axis.
#pragma once

#include "kzm/math/dmatrix4.h"
#include "kzm/math/dvector3.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

#include <cstdint>

class DShader;
class DTexture;
class QInfo;

class WorldFlareNode : public WorldGraphicsNode {
public:
  enum { FIXED_ORIENTATION = 0x1 }; // options

  // Reads the flare's keys: prefix + ".pos", ".normal", ".color", ...
  WorldFlareNode(WorldScene *scene, const char *name, QInfo *settings, const char *prefix);
  ~WorldFlareNode() override;
  const char *GetTypeName() override { return "flare"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;

  void SetNormal(const DVector3 &normal);
  void SetPosition(const DVector3 &p) {
    position_ = p;
    lastSize_ = 0; // the quad is built again at the new place
  }
  // The quad's half height for a lamp seen at cos angle c from distance:
  // c^5 x 0.5 x size factor x (distance x 0.1 within 0.75 .. 5 x intensity).
  float QuadSize(float c, float distance) const;

  DShader *GetShader() const { return shader_; }
  uint32_t GetOptions() const { return options_; }
  const DVector3 &GetNormal() const { return normal_; }
  const DVector3 &GetPosition() const { return position_; }
  const DVector3 &GetCorner(int i) const { return corners_[i]; }
  float GetLastSize() const { return lastSize_; }

  DTexture *texture = nullptr;

private:
  void BuildQuad(float size);
  void SetProgramParameters(WorldRenderer *r);

  DShader *shader_;
  WorldGeometry geometry_;
  uint32_t options_ = 0;
  DVector3 position_{0, 0, 0};
  DVector3 corners_[4];
  DVector3 localCorners_[4];
  DVector3 normal_{0, 0, 1};
  float sizeFactor_ = 1;
  float horizontalScale_ = 1;
  float intensity_ = 1;
  float depthOffset_[2] = {0, 0};
  DMatrix4 orientation_;
  float lastSize_ = 0;
  DMatrix4 objectMatrix_;
  DVector3 worldNormal_{0, 0, 0};
};
