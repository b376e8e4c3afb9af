// What the track says about the ground under a wheel: the surface types the
// track loads from special.ini, and the record a surface query fills. The
// track fills the record; the car owns it (one per wheel) and reads it.
#pragma once

#include "engine/car/rperlin2d.h"
#include "kzm/math/aabbtree.h"
#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class DMaterial;

// The road-noise generator's settings (four octaves at most).
struct RRoadNoise {
  enum { MAX_OCTAVES = 4 };
  int32_t octaves = MAX_OCTAVES;
  float frequency[MAX_OCTAVES] = {};
  float amplitude[MAX_OCTAVES] = {};
  float threshold[MAX_OCTAVES] = {};
  RPerlin2D generator{1}; // what the wheels evaluate; set from the values above by Apply
  void Apply();
};

class RSurfaceType {
public:
  enum { ROAD, GRASS, GRAVEL, STONE, WATER, KERB, ICE, SNOW, MUD, SAND, TYPES };
  enum { NO_SKID_SOUND = 0x1, NO_SKID_MARKS = 0x2, FORBIDDEN = 0x8 }; // flags

  // "road" .. "sand"; "unknownsurf", with a warning, for any other number.
  static const char *SurfaceTypeName(int32_t type);

  uint8_t type = ROAD;
  uint8_t subtype = 0;
  uint8_t flags = 0;
  uint8_t index = 0; // in the track's table
  float gripFactor = 1;
  float rollingResistanceFactor = 1;
  float gripDeclineDriveline = 0;
  float viscosity = 0;
  float roadNoise = 0;
  float steerNoise = 0;
  float dustColor[3] = {1, 1, 1};
  RRoadNoise noise;
  qstring name;
};

struct RSurfaceInfo {
  enum { SPLINE_HIT = 0x1, POSITION_SET = 0x2 }; // flags

  void Reset() { *this = RSurfaceInfo(); }

  AABBNode *startNode = nullptr; // where the next query starts; null: the tree's root
  DVector3 position;             // the hit point
  float contact = 10;            // the caller's; 1 after a query that found no surface
  float callerValue = 0;
  int32_t flags = 0;
  DVector3 contactPoint; // the caller's
  DVector3 normal;
  DVector3 across; // right edge - left edge of the spline surface at the hit
  DVector3 along;  // the left edge's derivative along the track
  float callerValue2 = 0;
  float t = 0; // along the ray, in units of the direction's length
  // Across (0 left edge, 1 right) and along the spline segment for a spline
  // hit; barycentric for a model hit.
  float u = 0, v = 0;
  float longGrip = 1;
  DMaterial *material = nullptr;
  RSurfaceType *surface = nullptr;
  int32_t nodeIndex = -1, partIndex = -1;
  int32_t triangleIndex = -1; // a spline hit's triangle: two per spline line
  AABBPoly *splineLeaf = nullptr, *modelLeaf = nullptr;
  // The track's leaves around the last query, for the next one from nearby.
  AABBTree::QueryCache nearLeaves;
};
