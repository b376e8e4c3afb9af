// The mini-map: a small plan view of the track in a corner of the screen
// with a mark for every car. The track is drawn once, after it loaded, from
// its spline lines (a band of constant width along the road) into the back
// buffer, read back, keyed transparent where nothing was drawn and kept in a
// 512 x 512 texture; each frame paints that texture as one blended quad and
// the car marks over it.
//
//   RMiniMap map;                 // the track geometry owns the scene's one
//   map.alpha = 0.8f;             // minimap.alpha
//   map.Render();                 // between frames, GL context current
//   map.PaintAll();               // each frame: the scene's fifth overlay
//
// Map coordinates: world x along the map's x, world z along its y; world y
// only narrows the band where the road's edges differ in height.
#pragma once

#include "vendax/image/qrect.h"

#include <cstdint>

class DBitMapTexture;
class DTexture;
class DVector3;
class RSplineRep;

class RMiniMap {
public:
  enum { OUTLINE = 0x1, RENDERED = 0x2 };
  enum { SIZE = 512, BORDER = 11, FILL = 489 };

  RMiniMap();
  ~RMiniMap();
  RMiniMap(const RMiniMap &) = delete;
  RMiniMap &operator=(const RMiniMap &) = delete;

  void Render();
  // Window pixels, y upward, y the top edge.
  void Paint(float x, float y, float w, float h);
  void PaintAll();
  void PaintCars(float x, float y, float w, float h);
  // The position's place in a rectangle showing the whole 512 x 512 map.
  void WorldToMap(const DVector3 &p, const QRect &r, float *outX, float *outY) const;
  RSplineRep *GetSplines();

  DTexture *GetMapTexture() const { return mapTexture; }
  bool IsRendered() const { return flags & RENDERED; }

  uint32_t flags = OUTLINE;
  DTexture *mapTexture = nullptr;
  DBitMapTexture *indicatorTexture = nullptr;
  RSplineRep *splines = nullptr; // not owned
  QRect mapRect;
  float minX = 0, maxX = 0, minZ = 0, maxZ = 0, minY = 0, maxY = 0;
  float extentY = 0, extentX = 0, extentZ = 0;
  float scaleX = 0, scaleZ = 0;
  float alpha = 1.0f;

private:
  void DrawTrack(int height, int width); // into a drawing surface of that size
};
