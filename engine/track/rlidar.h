// A laser-scanned point cloud of a track's surroundings, in blocks, read and
// written as ".rld" files, converted from the scans' text blocks
// ("xyz/block%06d.xyz" in the track folder), recentred, and drawn as
// coloured points from a vertex buffer.
//
// ".rld" (little-endian): "RLD0" "HEAD" int32 n "DATA" n x (float x, y, z)
// ["BLKI" int32 b, b int32 starts, b int32 sizes]. The block part is
// optional. A file whose counts or blocks don't fit in it is refused before
// anything is allocated.
//
// A name without '/' is taken in the track folder's "xyz" folder; one with
// '/' as it is.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>
#include <string>

class RLidar {
public:
  enum { MAX_BLOCK = 500 };

  explicit RLidar(const char *trackFolder = "");
  ~RLidar();
  RLidar(const RLidar &) = delete;
  RLidar &operator=(const RLidar &) = delete;

  void SetTrackFolder(const char *trackFolder) { folder_ = trackFolder ? trackFolder : ""; }
  bool Allocate(int32_t n); // false, with an error, without memory
  void Free();              // no points, no buffers
  void FreeBuffers();
  bool RelocateRLD(const char *name); // load; false leaves no points
  bool SaveRLD(const char *name);
  bool ConvertXYZ();     // the text blocks into "points.rld"
  bool RelocatePoints(); // "points.rld" about its centre into "points_relocated.rld"
  bool LoadRelocated();  // "points_relocated.rld", its bounds printed
  void SwapAxes();       // Z-up to Y-up: (x, y, z) -> (x, z, -y)
  void Move(float dx, float dy, float dz);
  void Print(const char *name) const; // the first ten points
  void OnLoaded() {}
  void Paint(); // a GL context must be current

  int32_t GetPointCount() const { return pointCount_; }
  const float *GetPoint(int32_t i) const { return points_ + 3 * i; } // no range check
  int32_t GetBlockCount() const { return blockCount_; }
  int32_t GetBlockStart(int32_t i) const { return blockStart_[i]; }
  int32_t GetBlockSize(int32_t i) const { return blockSize_[i]; }
  uint32_t GetVertexBuffer() const { return vertexBuffer_; }

private:
  std::string PathOf(const char *name) const;
  void Bounds(int progressEvery, float *min, float *max) const;

  float *points_ = nullptr; // x, y, z a point
  int32_t pointCount_ = 0;
  int32_t blockCount_ = 0;
  int32_t blockStart_[MAX_BLOCK] = {};
  int32_t blockSize_[MAX_BLOCK] = {};
  uint32_t vertexBuffer_ = 0;
  int32_t vertexCount_ = 0;
  float *vertices_ = nullptr;
  uint32_t secondBuffer_ = 0;
  std::string folder_;
};
