// What the track says about the ground under a wheel: the surface record a
// track query fills (the track fills it; the car only reads it), and the
// surface type it points to.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>

class DCell;

struct RSurfaceType {
  enum { ROAD, GRASS, GRAVEL, STONE, WATER, KERB, ICE, SNOW, MUD, SAND, TYPES };
  enum { NO_SKID_SOUND = 1, NO_SKID_MARKS = 2, FORBIDDEN = 8 };

  uint8_t type = ROAD;
  int flags = 0;
  float gripFactor = 1;
  float rollingResistanceFactor = 1;
  float gripDeclineDriveline = 0;
  float viscosity = 0;
  float roadNoise = 0;
  float dustColor[3] = {0, 0, 0};
  float noiseFrequency = 0, noiseAmplitude = 0, noiseThreshold = 0;
};

struct RSurfaceInfo {
  enum { CONTACT = 1 }; // flags: the wheel is over a track node

  DCell *startCell;
  DVector3 hitPoint; // world
  float distance;    // from the wheel down to the ground; 10 after Reset
  float bumpOffset;
  DVector3 midPoint;
  int flags;
  DVector3 normal;
  float gripWeight; // 1 after Reset
  float u;          // lateral across the track, 0..1
  float v;          // fraction along the spline segment, 0..1
  int node;         // spline node index, two a line; -1 off the spline mesh
  int geob, triangle;
  float beta, gamma; // barycentric weights of a model hit
  void *material;
  RSurfaceType *surfaceType;

  RSurfaceInfo() { Reset(); }
  void Reset();
};
