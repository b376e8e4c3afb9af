// skids.bin: the skid marks of a track kept from one run to the next.
// Little-endian, no gaps: strip count (100), the buffer size three times,
// 100 last positions, 100 spare words, 100 point counts, 100 open flags,
// then for each strip in order with count c > 0, c mark points of 7 floats
// (the last one is not drawn and is written as zeros).
#pragma once

#include <cstdint>
#include <vector>

struct WorldSkidsFile {
  enum { STRIPS = 100, HEADER_BYTES = 2116 };
  struct Point {
    float left[3], right[3];
    float intensity;
  };

  uint32_t bufferSize = 0;
  float lastPositions[STRIPS][3] = {};
  uint32_t spareWords[STRIPS] = {};
  int32_t pointCounts[STRIPS] = {};
  uint8_t openFlags[STRIPS] = {};
  std::vector<Point> records; // the strips' records one after the other

  // False when the file can't be opened, holds another strip count or
  // buffer size, or is damaged (a count outside 0..buffer size, too short,
  // bytes after the records; warned). Nothing is kept on false.
  bool Read(const char *path, int32_t expectedBufferSize);
  // False when the file can't be created or a write fails (warned).
  bool Write(const char *path) const;
};
