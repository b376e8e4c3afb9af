// The track the engine uses: flat ground's tables plus a geometry of DOF
// models listed in geometry.ini, one node per listed object, and the
// surface lookup tree that answers the wheels' surface queries.
//
// Index: nodes (rtrackvrml.cpp), the surface query (rsurfacequery.cpp), the
// trees built from the models and the spline lines (rtrackcollision.cpp).
#pragma once

#include "engine/core/rplugin.h"
#include "engine/core/vkray.h"
#include "engine/track/rtrack.h"
#include "kzm/math/dbox.h"
#include "kzm/math/dmatrix4.h"

#include <string>
#include <vector>

class AABBTree;
class DGeob;
class DMaterial;
class PNewtonBody;
class QFile;
class PNewtonGeom;
class QInfo;
class RAnimated;
class WorldGeodeNode;
class WorldNode;
class WorldScene;

// The record handed to a node's motion plug-in on each call.
struct RMotionPluginState {
  RMotionRecordHead head{0, nullptr}; // a word the plug-in fills, the plug-in
  DGeode *model = nullptr;
};

// One object of geometry.ini.
struct RTrackNode {
  enum {
    SKY = 0x1,
    COLLIDE = 0x2, // into the collision tree and the surface lookup tree
    SURFACE = 0x4, // as COLLIDE
    RELATIVE_POS = 0x8,
    DECAL = 0x80,
    RECEIVE_SHADOW = 0x100,
    RECEIVE_LIGHT = 0x200,
    MOVABLE = 0x400,
  };

  void Reset() { *this = RTrackNode(); }

  int32_t flags = 0;
  qstring file; // as geometry.ini names it, its case kept
  qstring name;
  // The geometry.ini entry it was loaded from or last saved as (empty: made
  // since): a save writes it there, and an entry whose node went, goes.
  qstring entry;
  WorldGeodeNode *sceneNode = nullptr; // the scene graph's
  WorldNode *parentNode = nullptr;     // "tf_track", or the movable object's; else null
  RAnimated *movable = nullptr;
  DGeode *model = nullptr;
  DVector3 translate, rotation;
  DMatrix4 matrix;
  DVector3 centre;
  float radius = 0;
  RMotionPlugin *motionPlugin = nullptr;
  RMotionPluginState pluginState;
};

// A surface lookup triangle's payload: a model triangle's material and
// corner normals (null without normals), or a spline triangle's index.
struct RSurfacePayload {
  DMaterial *material;
  const float *normals[3];
  int32_t splineTriangle; // -1 for a model triangle
};

class RTrackVRML : public RTrack {
public:
  enum { MAX_NODE = 10000 };

  RTrackVRML();
  ~RTrackVRML() override; // its scene nodes leave the scene with it

  // The scene graph the models go into and the renderer's shader folder
  // (the shaders' textures are looked for there after the track folder);
  // given by the owner before Load.
  void SetScene(WorldScene *worldScene, const char *rendererShaderFolder);
  WorldScene *GetScene() const { return scene_; }
  // Flat ground's tables, the shader file, the models of geometry.ini
  // (rtrackvrmlload.cpp), the surface types and the trees. False when
  // flat ground fails, without a canvas or a scene, or for an unknown
  // surface type.
  bool Load() override;
  // "track.shd" from the skin folder or the track folder into the scene's
  // shader library; true (a track without one keeps its default shaders).
  bool LoadShaderFile();
  void CreateMiniMap(); // the scene's mini-map, drawn from the spline lines
  // Runs each node's motion plug-in on its model.
  void UpdateMotionNodes();
  // A shader's physics material name (null: none given) -> the material's
  // id, which the collision faces carry; null: every face gets 0.
  int (*materialLookup)(const char *name) = nullptr;

  void GetSurfaceInfo(const DVector3 &position, const DVector3 &direction,
                      RSurfaceInfo *info) override;
  bool CollisionOBB(void *a, void *b, void *c) override;
  // special.ini and spline.ini, then geometry.ini from the nodes (detail
  // levels as distances of their base object; a taken name gets a number).
  // False, with the old geometry.ini kept, when a file can't be written.
  bool Save() override;
  // geometry.ini as a save leaves it: the file's own keys and entries stay;
  // each node sets its file and flags (and a movable object its keys) in its
  // entry, and the entries of the nodes removed since go.
  void SaveFiles(RTrackFiles *files) override;
  // The old geometry.ini copied away first; no copy, nothing written.
  bool WriteFiles(RTrackFiles *files) override;

  // A node for the template's model (its first detail level); false, with
  // a warning, when the table is full.
  bool AddNodes(const RTrackNode &tmpl);
  bool RemoveNode(int32_t i);
  int32_t GetNodeCount() const override { return nodeCount_; }
  RTrackNode *GetNode(int32_t i) const { return nodes_[i]; } // no range check
  DGeode *GetNodeModel(int32_t i) const override { return nodes_[i]->model; }
  static const char *GetFlagName(int32_t flag);
  // Debug painters (rtrackvrmlpaint.cpp): node i's model once, in the GL
  // state as it stands; every vertex of every node's model as a green point.
  // The editor's debug lines: timelines, trigger lines, pit lines, grid and pit places.
  void Paint() override;
  void PaintNode(int32_t i);
  void PaintNodeVertices();

  // The first triangle of the model hit with t in 0..9999: the point, and
  // in info the part and triangle, u and v, material and surface.
  bool IntersectModel(const DVector3 &origin, const DVector3 &direction, DGeode *model,
                      RSurfaceInfo *info, DVector3 *point);

  // The collision tree of the colliding nodes' triangles (from the cache
  // file "cache/trackcollision.bin" when it reads, else built and cached),
  // the track's static body on it, and the surface lookup tree of the
  // spline triangles and the same nodes' triangles (rtrackcollision.cpp).
  // Outside the editor a track with nothing to collide ends the program.
  void CreateAABBTree();
  // The surface lookup tree alone, made again: after the spline lines moved
  // (their triangles and edge curves rebuilt), so that the wheels find the
  // road where it is now. The step queries it: the caller holds the step lock.
  void CreateSurfaceTree();
  void AddGeodeFaces(AABBTree *tree, DGeode *model, int32_t nodeFlags);
  void AddGeobFaces(AABBTree *tree, DGeob *geob, int32_t nodeFlags);
  AABBTree *GetSurfaceTree() const { return surfaceTree_; }
  // The template shader file: the header, then one entry per material name
  // of the nodes' models; the number of entries.
  int32_t GenerateShaderFile(QFile *file);
  static DMaterial *GeobMaterial(const DGeob *geob); // the material of its first burst
  const DBox &GetTrackBox() const { return trackBox_; }
  PNewtonBody *GetTrackBody() const { return trackBody_; }

protected:
  void LoadGeometry();
  bool LoadObject(QInfo *geometry, const std::string &key, const std::string &name,
                  const std::string &file, const float *globalLod);
  RMotionPlugin *LoadMotionPlugin(QInfo *geometry, const std::string &key);
  bool LoadMovableObject(QInfo *geometry, const std::string &key, const std::string &file,
                         RTrackNode &tmpl);
  void DeleteNode(RTrackNode *node);
  void CreateCollisionTree(const char *cacheFile);
  void FinishCollisionTree(const char *cacheFile);

  RTrackNode *nodes_[MAX_NODE] = {};
  int32_t nodeCount_ = 0;
  PNewtonGeom *collisionGeom_ = nullptr; // only while CreateAABBTree runs
  bool buildingCollision_ = false;       // faces go into collisionGeom
  PNewtonBody *trackBody_ = nullptr;
  AABBTree *surfaceTree_ = nullptr;
  DBox trackBox_;
  bool useSurfaceTree_ = true; // dbg_car.use_aabb_tree, read when the tree is built
  WorldScene *scene_ = nullptr;
  qstring shaderFolder_;
  std::vector<std::string> removedEntries_; // of nodes removed since the load or save
  std::vector<std::string> savedEntries_;   // each node's entry in the last SaveFiles
};

void AddSplineTriangles(AABBTree *tree, const RSplineRep *splines);
