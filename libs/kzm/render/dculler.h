// The world's frustum test of its render entries: the planes of OpenGL's
// current matrices, as they are (no eye offset).
#pragma once

#include "kzm/render/dfrustum.h"

class DCuller {
public:
  DCuller() = default;
  virtual ~DCuller() = default;
  virtual void Nop() {}

  void Update();
  int BoxTest(const DBox &box) const { return frustum.BoxTest(box); }
  bool BoxVisible(const DBox &box) const { return frustum.BoxVisible(box); }
  int SphereTest(const DVector3 &centre, float radius) const {
    return frustum.SphereTest(centre, radius);
  }
  void DbgPrint(const char *title) const;

  // Planes, matrices and corner indices (the eye stays at the origin).
  DFrustum frustum;
};
