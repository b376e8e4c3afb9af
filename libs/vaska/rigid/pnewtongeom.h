// One collision shape made in the world: null, box, sphere, convex hull or a
// static triangle tree, which can be written to and read from a
// collision-tree file.
//
// Collision-tree file (little-endian):
//   0  "NTRE"
//   4  u32 major version 2
//   8  u32 minor version 34 (29 is read as well)
//   12 "DATA"
//   16 the tree's own stored form to the end of the file (with its own
//      magic, version, counts and check sum)
#pragma once

#include "kzm/math/dvector3.h"

class PNewtonWorld;
struct NewtonCollision;

class PNewtonGeom {
public:
  enum { TREE_COMPLETE = 1 }; // flag: the tree is finished or read from a file

  explicit PNewtonGeom(PNewtonWorld *world);
  ~PNewtonGeom();
  PNewtonGeom(const PNewtonGeom &) = delete;
  PNewtonGeom &operator=(const PNewtonGeom &) = delete;

  // Each replaces (and releases) the shape held before and returns the new one.
  NewtonCollision *CreateNull();
  NewtonCollision *CreateBox(float sx, float sy, float sz, const float *offsetMatrix);
  NewtonCollision *CreateSphere(float rx, float ry, float rz, const float *offsetMatrix);
  NewtonCollision *CreateConvexHull(int count, const float *vertices, int strideBytes,
                                    const float *offsetMatrix); // null when refused
  void CalcInertiaMatrix(DVector3 &inertia) const;              // unit mass

  NewtonCollision *CreateTree();
  void BeginTreeBuild();
  void AddFace(int vertexCount, const float *vertices, int strideBytes, int faceAttribute);
  void EndTreeBuild(bool optimize);
  bool LoadTree(const char *path);
  bool SaveTree(const char *path);

  NewtonCollision *GetCollision() const { return collision_; }
  int GetFlags() const { return flags_; }

private:
  NewtonCollision *Hold(NewtonCollision *collision);

  PNewtonWorld *world_;
  NewtonCollision *collision_ = nullptr;
  int flags_ = 0;
};
