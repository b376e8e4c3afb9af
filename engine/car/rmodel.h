// One 3D model part of a car (or of an animated object): a DOF file in the
// scene graph under the car's group node, with its detail levels, offset and
// scale, an optional placement between two points of the car (a wheel
// centre, a suspension mount or a fixed point) and an optional skeleton
// animation from the ".anim" file beside it.
//
// A model file is shared by every part and car that loads it (the geode
// manager counts them); only its first user bakes its offset and scale into
// the vertices, so later users see the first one's.
#pragma once

#include "kzm/math/dmatrix4.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

#include <string>

class DAnimation;
class DGeode;
class DShader;
class DSkeleton;
class DSkin;
class QInfo;
class RCar;
class WorldGeodeNode;
class WorldTransformationNode;

class RModel {
public:
  enum {
    COLLIDE_ONLY = 0x1, // no transformation node, never shown
    GENERIC = 0x2,
    FROM_TO = 0x4,   // placed between a from and a to point
    NOT_OWNED = 0x8, // built on nodes someone else owns
    FIT = 0x10,      // stretched to the from-to distance
    FROM_ROTATE = 0x20,
    TO_ROTATE = 0x40,
  };
  enum { MAX_LODS = 10 };

  RModel(const char *name, RCar *car, int flags);
  RModel(WorldGeodeNode *geodeNode, WorldTransformationNode *transformNode);
  virtual ~RModel();
  RModel(const RModel &) = delete;
  RModel &operator=(const RModel &) = delete;

  // "<prefix>.<key>.*" (key null: "model"). mode 1 keeps the offset free of
  // the centre-of-gravity shift; 2 (generic parts) shifts only a part
  // without a from point.
  bool Load(QInfo *info, const char *prefix, const char *key = nullptr, int mode = 0);
  bool IsLoaded() const { return geode != nullptr; }
  void Hide();
  void Show();
  void ScaleUniform(float s);
  // "wheelpos<n>", "susppos<n>" or three numbers.
  DVector3 *ResolvePoint(const char *text);
  void GetFromPoint(DVector3 &out) const;
  void GetToPoint(DVector3 &out) const;
  void UpdatePlacement();
  DShader *GetFirstShader() const;
  // Every mesh as faint filled triangles, then their green edges (GL).
  void PaintDebug();
  bool Save();
  bool LoadAnimation(const char *modelPath, DSkeleton **skeletonOut, DSkin **skinOut,
                     DAnimation **animationOut);
  void FreeAnimation();
  static bool IsWheelPos(const char *text);
  const char *GetName() const { return name.GetCString(); }

  // What a frame reads of every model (shown or hidden, placed, its node's
  // matrix set) comes first, together; the names and the load's leftovers
  // after it.
  int flags;
  DGeode *geode = nullptr; // the geode manager's
  RCar *car;
  WorldGeodeNode *geodeNode = nullptr;
  WorldTransformationNode *transformNode = nullptr;
  DVector3 *fromPoint, *toPoint;
  float scale = 1;
  DVector3 fromOffset, toOffset;
  DVector3 alignAxis;
  DMatrix4 placement; // body axes
  DVector3 fixedPoint, fixedPoint2;
  DVector3 offset; // as loaded, after the centre-of-gravity shift
  qstring name;
  qstring fileName;
  DAnimation *animation = nullptr;
  DSkeleton *skeleton = nullptr;
  DSkin *skin = nullptr;
  qstring folder; // without a car: tried before the shared models (a track's folder)

private:
  // Load's steps; prefix and key name the model's section.
  std::string FindModelFile(); // the car's folder (its archive too), or a track's models
  DVector3 LoadScaleAndOffset(QInfo *info, const char *prefix, const char *key,
                              int mode); // per-axis scale; offset, shifted by the car's cg
  void LoadFromTo(QInfo *info, const char *prefix, const char *key); // the two points, fit
  DVector3 RotatedOffset(const DVector3 &offset, bool rotate) const;
  bool BindSkin(bool first, const DVector3 &scaleXYZ);
};

// A generic part of the car body; bit 0 of genericFlags: a script places it,
// the body does not.
class RGenericModel : public RModel {
public:
  enum { SCRIPT_PLACED = 0x1 };
  using RModel::RModel;
  int genericFlags = 0;
};
