// Billboards, single polygons and groups. A billboard is one textured quad
// that always faces the camera, optionally growing with distance (the names
// above cars); a single polygon is one dark see-through quad given by four
// world corners (a car's simple shadow); a group only groups its children and
// skips them while hidden.
#pragma once

#include "kzm/math/dvector3.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

#include <cstdint>

class DShader;
class DTexture;

class WorldBillBoardNode : public WorldGraphicsNode {
public:
  enum { GROW = 0x1, MIRROR = 0x2 }; // options

  WorldBillBoardNode(WorldScene *scene, const char *name);
  ~WorldBillBoardNode() override;
  const char *GetTypeName() override { return "billboard"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;

  void SetSize(float w, float h) { size_ = DVector3(w, h, w); }
  void SetTexture(DTexture *t) { texture_ = t; }
  DShader *GetShader() const { return shader_; }
  // The growth with distance: distance x fov / 50 x 0.1, within 1 .. 5.
  static float GrowFactor(float distance, float fov);

  DVector3 position{0, 0, 0};
  float alpha = 1;
  uint32_t options = 0;

private:
  DShader *shader_;
  WorldGeometry geometry_;
  DVector3 size_{1, 1, 1};
  DTexture *texture_ = nullptr;
  int vertexProgram_ = 0, fragmentProgram_ = 0;
};

class WorldSinglePolyNode : public WorldGraphicsNode {
public:
  WorldSinglePolyNode(WorldScene *scene, const char *name);
  ~WorldSinglePolyNode() override;
  const char *GetTypeName() override { return "singlepoly"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;

  void SetCorners(const float corners[12]);
  DShader *GetShader() const { return shader_; }

  DTexture *texture = nullptr;
  float alpha = 0.7f;

private:
  DShader *shader_;
  WorldGeometry geometry_;
  DVector3 corners_[4];
};

class WorldGroupNode : public WorldNode {
public:
  WorldGroupNode(WorldScene *scene, const char *name) : WorldNode(scene, name, "group") {}
  const char *GetTypeName() override { return "group"; }
  int Enter(WorldTraversal *t) override {
    (void)t;
    return IsVisible() ? 0 : 1;
  }
};
