// Six planes of a view frustum, normals pointing in, for testing boxes and
// spheres against what a camera (or a projector) sees.
#pragma once

#include "kzm/math/dbox.h"
#include "kzm/math/dmatrix4.h"
#include "kzm/math/dplane3.h"
#include "kzm/math/dvector3.h"

class DFrustum {
public:
  enum { RIGHT, LEFT, BOTTOM, TOP, FAR, NEAR, PLANES };

  DFrustum() = default;

  // Planes of OpenGL's current matrices, viewed from the eye position.
  void Update();
  // Planes of combined = projection x view.
  void ExtractPlanes(const DMatrix4 &combined);

  int BoxTest(const DBox &box) const; // -1 outside, 0 crossing, 1 inside
  // Stops at the first plane that cuts the box: cheap, may keep a box that
  // another plane would reject.
  bool BoxVisible(const DBox &box) const;
  int SphereTest(const DVector3 &centre, float radius) const; // -1 outside, else 0
  // BoxTest with every plane but the far one turned round.
  int BoxTestReversed(const DBox &box) const;
  int ClassifyPoint(const DVector3 &p) const;
  void DrawGizmo() const;
  void DbgPrint(const char *title) const;
  void DbgPrintPlanes() const; // the six plane lines of DbgPrint

  DPlane3 plane[PLANES];
  DVector3 eye{0, 0, 0};
  DMatrix4 modelView, projection, combined;
  // Per plane, the box corner farthest along its normal; 7 - index is the nearest.
  int corner[PLANES] = {0, 0, 0, 0, 0, 0};
};
