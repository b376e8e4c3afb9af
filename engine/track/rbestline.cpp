// The best line's strip: colours from the speed's slope along the lap.
#include "engine/track/rbestline.h"

#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackgl.h"
#include "vendax/core/log.h"

#include <algorithm>

namespace {

constexpr float BEST_LINE_LIFT = 0.05f;

} // namespace

void RBestLine::Free() {
  vertices.clear();
  colors.clear();
  texCoords.clear();
  lineCount = vertexCount = 0;
  flags &= ~BUILD_FAILED;
}

bool RBestLine::CreateFromLines(const RSplineRep *spline, const float *velocity,
                                const float *lateral) {
  Free();
  if (!spline || !velocity || !lateral || spline->GetLineCount() == 0) return false;
  const int32_t n = spline->GetLineCount();

  // The speed's slope per metre along each segment; the steepest fall sets
  // the scale of the colours.
  std::vector<float> slope(size_t(n), 0.0f);
  float steepest = 0;
  for (int32_t i = 1; i < n; i++) {
    const RSplineLine *a = spline->GetLine(i), *b = spline->GetLine(i + 1 < n ? i + 1 : 0);
    const float length = 0.5f * ((b->cp0 - a->cp0).Length() + (b->cp1 - a->cp1).Length());
    // Two lines on top of each other have no slope between them.
    slope[size_t(i)] = length > 0 ? (velocity[i] - velocity[i - 1]) / length : 0;
    steepest = std::min(steepest, slope[size_t(i)]);
  }
  const float scale = std::max(-0.5f * steepest, 0.00001f);

  vertices.resize(size_t(n) * 6);
  colors.resize(size_t(n) * 8);
  texCoords.resize(size_t(n) * 4);
  for (int32_t i = 0; i < n; i++) {
    const RSplineLine *line = spline->GetLine(i);
    const DVector3 across = line->cp1 - line->cp0;
    const float w = across.Length();
    const float half = w > 0 ? 1 / w : 0; // one metre either side of the line
    float rgb[3] = {0, 1, 0};
    if (slope[size_t(i)] < 0) {
      const float k = std::clamp(-slope[size_t(i)] / scale, 0.0f, 1.0f);
      rgb[0] = std::min(2 * k, 1.0f);
      rgb[1] = 2 * k <= 1 ? 1 : 2 - 2 * k;
    }
    for (int side = 0; side < 2; side++) {
      const size_t v = size_t(i) * 2 + size_t(side);
      const DVector3 p = line->cp0 + across * (lateral[i] + (side ? half : -half));
      vertices[v * 3] = p.x;
      vertices[v * 3 + 1] = p.y + BEST_LINE_LIFT;
      vertices[v * 3 + 2] = p.z;
      colors[v * 4] = rgb[0];
      colors[v * 4 + 1] = rgb[1];
      colors[v * 4 + 2] = rgb[2];
      colors[v * 4 + 3] = 0.25f;
      texCoords[v * 2] = float(side);
      texCoords[v * 2 + 1] = 0.9f * float(i);
    }
  }
  lineCount = n;
  vertexCount = 2 * n;
  return true;
}

void RBestLine::Paint(int32_t carLine, bool wholeStrip) {
  if (!(flags & SHOW) || vertexCount == 0) return;
  RTrackBeginRoadStrips((flags & BLEND) != 0);
  glEnableClientState(GL_COLOR_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices.data());
  glColorPointer(4, GL_FLOAT, 0, colors.data());
  if (wholeStrip) {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexCount);
  } else {
    RTrackDrawStripWindow(vertexCount, 2 * carLine, 100);
    RTrackDrawStripWindow(vertexCount, 2 * carLine - 48, 50);
  }
  glDisableClientState(GL_COLOR_ARRAY);
  RTrackEndRoadStrips();
}
