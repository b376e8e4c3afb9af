// The ideal line drawn on the road: a 2 m wide translucent strip along the
// spline lines at the line's lateral place, green where the speed holds or
// rises and yellow to red where it falls (red at the hardest braking of the
// lap). Built once from a speed and a lateral place per spline line (the
// local car's AI lines or the playback ghost) and drawn as a window of
// lines around the car.
#pragma once

#include <cstdint>
#include <vector>

class RSplineRep;

class RBestLine {
public:
  enum : uint32_t { SHOW = 0x1, BLEND = 0x2, BUILD_FAILED = 0x4 };

  RBestLine() = default;
  ~RBestLine() = default;
  RBestLine(const RBestLine &) = delete;
  RBestLine &operator=(const RBestLine &) = delete;

  void Free(); // the next paint builds again
  // velocity and lateral hold one value per spline line (lateral: 0 at the
  // left edge point, 1 at the right). False, with nothing built, without
  // spline lines or values.
  bool CreateFromLines(const RSplineRep *spline, const float *velocity, const float *lateral);
  // The whole strip, or 50 lines ahead of the car's line and 24 behind.
  void Paint(int32_t carLine, bool wholeStrip);
  void SetShow(bool on) { flags = on ? (flags | SHOW) : (flags & ~SHOW); }

  int32_t GetLineCount() const { return lineCount; }
  int32_t GetVertexCount() const { return vertexCount; }

  // ---- fields, in their order ----
  uint32_t flags = SHOW | BLEND;
  std::vector<float> vertices;  // 3 per vertex, two vertices per line
  std::vector<float> colors;    // 4 per vertex
  std::vector<float> texCoords; // 2 per vertex
  int32_t lineCount = 0;
  int32_t vertexCount = 0;
};
