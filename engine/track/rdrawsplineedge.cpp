// The road edges' strips: built once, drawn as a window around the car.
#include "engine/track/rdrawsplineedge.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackgl.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/log.h"

namespace {

constexpr float EDGE_LIFT = 0.05f;      // above the road, so the road doesn't hide it
constexpr float EDGE_HALF_WIDTH = 0.1f; // metres either side of the edge

void PutLifted(float *out, const DVector3 &p) {
  out[0] = p.x;
  out[1] = p.y + EDGE_LIFT;
  out[2] = p.z;
}

} // namespace

RDrawSplineEdge::~RDrawSplineEdge() { delete shader; }

// The shader and shaderMade_ stay, as they don't depend on the track; SHOW and BLEND keep their
// state too.
void RDrawSplineEdge::Free() {
  left.clear();
  right.clear();
  lineCount = vertexCount = 0;
  flags &= ~BUILD_FAILED;
}

void RDrawSplineEdge::CreateFromSpline(const RSplineRep *spline) {
  Free();
  if (!spline) {
    qwarn("RDrawSplineEdge:CreateFromSpline(); Splineline not available");
    return;
  }
  const int32_t n = spline->GetLineCount();
  left.resize(size_t(n) * 6);
  right.resize(size_t(n) * 6);
  for (int32_t i = 0; i < n; i++) {
    const RSplineLine *line = spline->GetLine(i);
    const DVector3 across = line->cp1 - line->cp0;
    const float w = across.Length();
    // f is the half width as a share of the line's width: on a 10 m line it is 0.01, so the left
    // strip runs from -0.1 to 0.1 m and the right one from 9.9 to 10.1 m, measured from cp0.
    const float f = w > 0 ? EDGE_HALF_WIDTH / w : 0; // a line of no width draws nothing
    for (int e = 0; e < 2; e++) {
      float *out = (e ? right.data() : left.data()) + i * 6;
      PutLifted(out, line->cp0 + across * (float(e) - f));
      PutLifted(out + 3, line->cp0 + across * (float(e) + f));
    }
  }
  lineCount = n;
  vertexCount = 2 * n;
}

void RDrawSplineEdge::Paint(const RSplineRep *spline, int32_t carLine) {
  if (!(flags & SHOW) || !spline || spline->GetLineCount() == 0) return;
  if (vertexCount == 0) {
    if (flags & BUILD_FAILED) return;
    CreateFromSpline(spline);
    if (vertexCount == 0) {
      flags |= BUILD_FAILED;
      return;
    }
  }
  if (!shaderMade_) {
    // Set before the attempt, so the shader is asked for once and not again at each paint.
    shaderMade_ = true;
    shader = RTrackMakeStripShader("splineline", 300, false);
  }
  RTrackBeginRoadStrips((flags & BLEND) != 0);
  RTrackBeginStripShader(shader);
  glColor4f(1, 1, 1, 1);
  for (int e = 0; e < 2; e++) {
    glVertexPointer(3, GL_FLOAT, 0, GetStrip(e));
    RTrackDrawStripWindow(vertexCount, 2 * carLine, 100);
    RTrackDrawStripWindow(vertexCount, 2 * carLine - 48, 50);
  }
  RTrackEndStripShader(shader);
  RTrackEndRoadStrips();
}
