// The skeleton dialect of ASE: *BONE blocks with bind pose, per-vertex skin
// weights and keyframes build a skeleton, the skin of one geometry object
// and one animation clip.
#pragma once

#include "kzm/anim/danimation.h"
#include "kzm/math/dquaternion.h"
#include "vendax/core/qstring.h"

#include <memory>
#include <vector>

class DASEReader;
class DBone;
class DGeob;
class DSkeleton;
class DSkin;

enum { ASE_MAX_BONES = 75, ASE_MAX_SKIN_ENTRIES = 10000 };

struct DASEBone {
  struct SkinEntry {
    float weight;
    int vertex;
  };
  qstring name, parentName;
  float position[3] = {0, 0, 0};
  DQuaternion rotation;
  std::vector<SkinEntry> skin; // at most 10,000
  std::unique_ptr<DAnimTrack> track;
  float length = 0;
  DBone *bone = nullptr;
  bool built = false;
};

// With animation, skeleton and skin all given the file adds a clip to them;
// otherwise whatever is given is deleted and new ones are made (the object
// is the skinned geometry, boneVertexMap the ASE vertex of each of its
// vertices, as DGeodeImportASE gives it). On failure the error is shown in
// a dialog titled "Error", and after a first import all three are null.
bool kzmImportASEAnimation(DAnimation *&animation, DSkeleton *&skeleton, DGeob *object,
                           DSkin *&skin, const std::vector<int> &boneVertexMap,
                           const char *fileName);
bool kzmImportASEAnimation(DAnimation *&animation, DSkeleton *&skeleton, DGeob *object,
                           DSkin *&skin, const std::vector<int> &boneVertexMap, DASEReader &file);
