// The ideal line drawn on the road: a 2 m wide translucent strip along the
// spline lines at the line's lateral place, green where the speed holds or
// rises and yellow to red where it falls (red at the hardest braking of the
// lap). Built once from a speed and a lateral place per spline line (the
// local car's AI lines or the playback ghost) and drawn as a window of
// lines around the car.
#pragma once

#include <cstdint>
#include <vector>

class DShader;
class RAILines;
class RGhost;
class RSplineRep;

class RBestLine {
public:
  enum : uint32_t { SHOW = 0x1, BLEND = 0x2, BUILD_FAILED = 0x4 };

  RBestLine() = default;
  ~RBestLine(); // the texture given back, the shader deleted
  RBestLine(const RBestLine &) = delete;
  RBestLine &operator=(const RBestLine &) = delete;

  void Free(); // the next paint builds again
  // From exactly one source: a car's AI lines (speed and racing line) or a
  // ghost lap (the key at each line's distance). False, with a warning and
  // nothing built, for both, neither, or a ghost without a key to start.
  bool CreateFromAIorGhost(const RSplineRep *spline, const RAILines *aiLines, const RGhost *ghost);
  bool CreateFromAI(const RSplineRep *spline, const RAILines *aiLines) {
    return CreateFromAIorGhost(spline, aiLines, nullptr);
  }
  bool CreateFromGhost(const RSplineRep *spline, const RGhost *ghost) {
    return CreateFromAIorGhost(spline, nullptr, ghost);
  }
  // velocity and lateral hold one value per spline line (lateral: 0 at the
  // left edge point, 1 at the right). False, with nothing built, without
  // spline lines or values.
  bool CreateFromLines(const RSplineRep *spline, const float *velocity, const float *lateral);
  // Built on first use from the source gfx.bestline.source names (0 the
  // local car's AI lines, 1 the playback ghost); a failed build is not tried
  // again until Free. Then drawn like the next one.
  void Paint(const RSplineRep *spline, const RAILines *aiLines, const RGhost *ghost,
             int32_t carLine, bool wholeStrip);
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
  DShader *shader = nullptr; // owned; made on the first draw (GL by then)
  int texture = 0;           // "data/images/bestline.tga" through the texture manager

private:
  void MakeLooks();
  bool looksMade_ = false;
};
