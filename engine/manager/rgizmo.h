// A scene node that draws three axis lines from a point: x red, y green,
// z blue, each of the axis length. It paints itself through a shader of its
// own ("gizmo", drawn after the opaque geometry, no depth writes).
#pragma once

#include "kzm/math/dvector3.h"
#include "world/scene/worldnode.h"
#include "world/scene/worldrenderblock.h"

class DShader;

class RGizmo : public WorldGraphicsNode {
public:
  enum { SORT_KEY = 300 };

  RGizmo(WorldScene *scene, const char *name);
  ~RGizmo() override;
  RGizmo(const RGizmo &) = delete;
  RGizmo &operator=(const RGizmo &) = delete;

  const char *GetTypeName() override { return "RGizmo"; }
  int Enter(WorldTraversal *t) override;
  int Paint(WorldRenderer *r) override;

  DShader *GetShader() const { return shader_; }

  DVector3 position{0, 0, 0};
  DVector3 offset{0, 0, 0}; // added to the position
  float axisLength = 1;

private:
  DShader *shader_;
  WorldGeometry geometry_; // empty: the node draws itself
};

// A window point (y from the bottom, z the depth 0..1) into the world
// through the GL matrices and viewport now in force; (0, 0, 0) when the
// matrices can't be inverted.
DVector3 GizmoUnproject(const DVector3 &window);
