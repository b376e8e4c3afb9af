// The two road edges drawn as thin strips 0.2 m wide along the spline lines,
// a little above the road. Built from the track's spline lines on the first
// paint after Free (or a new track); only a window of lines around the local
// car is drawn.
#pragma once

#include <cstdint>
#include <vector>

class DShader;
class RSplineRep;

class RDrawSplineEdge {
public:
  enum : uint32_t { SHOW = 0x1, BLEND = 0x2, BUILD_FAILED = 0x4 };

  RDrawSplineEdge() = default;
  ~RDrawSplineEdge(); // the shader deleted
  RDrawSplineEdge(const RDrawSplineEdge &) = delete;
  RDrawSplineEdge &operator=(const RDrawSplineEdge &) = delete;

  void Free(); // the next paint builds again
  void CreateFromSpline(const RSplineRep *spline);
  // Around the local car: 50 lines ahead of its spline line, 24 behind.
  void Paint(const RSplineRep *spline, int32_t carLine);
  void SetShow(bool on) { flags = on ? (flags | SHOW) : (flags & ~SHOW); }

  int32_t GetLineCount() const { return lineCount; }
  int32_t GetVertexCount() const { return vertexCount; }
  // Edge 0 left, 1 right: 3 floats per vertex, two vertices per line.
  const float *GetStrip(int edge) const { return edge ? right.data() : left.data(); }

  // ---- fields, in their order ----
  uint32_t flags = SHOW;
  std::vector<float> left, right;
  int32_t lineCount = 0;
  int32_t vertexCount = 0;
  DShader *shader = nullptr; // owned; made on the first draw (GL by then)

private:
  bool shaderMade_ = false;
};
