// The best line's strip: colours from the speed's slope along the lap.
#include "engine/track/rbestline.h"

#include "engine/core/rcontext.h"
#include "engine/track/railines.h"
#include "engine/track/replay/rghost.h"
#include "engine/track/rsplinerep.h"
#include "engine/track/rtrackgl.h"
#include "kzm/gl/dglobal.h"
#include "kzm/gl/drendererlink.h"
#include "kzm/gl/drawhelpers.h"
#include "kzm/gl/dtexture.h"
#include "kzm/gl/dtexturemanager.h"
#include "kzm/shader/dshader.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <algorithm>

namespace {

// Height added to the strip's y so that it doesn't coincide with the road surface and flicker
// against it.
constexpr float BEST_LINE_LIFT = 0.05f;

} // namespace

// The texture goes back through the manager that handed it out, so it is released only while that
// manager still exists.
RBestLine::~RBestLine() {
  delete shader;
  if (texture && kzmGetDGlobal() && kzmGetDGlobal()->textureManager)
    kzmGetDGlobal()->textureManager->Release(&texture);
}

// Runs at the first paint rather than at construction. The flag is set before anything can fail,
// so a failed attempt isn't repeated every frame.
void RBestLine::MakeLooks() {
  looksMade_ = true;
  if (!kzmGetDGlobal() || !kzmGetDGlobal()->textureManager) return;
  texture = kzmAttachTexture("data/images/bestline.tga");
  DTexture *t = kzmGetTexture(texture);
  if (t) {
    // The coordinate along the strip grows well past 1, so the image has to repeat.
    t->SetWrap(GL_REPEAT, GL_REPEAT, GL_REPEAT, GL_REPEAT);
    t->SetLOD(-1000, 1000, -3);
  }
  shader = RTrackMakeStripShader("bestline", 600, true);
}

// Takes exactly one source and reduces it to a speed and a lateral position per spline line, which
// CreateFromLines turns into the strip. The old strip is freed first, so any refusal leaves none.
bool RBestLine::CreateFromAIorGhost(const RSplineRep *spline, const RAILines *aiLines,
                                    const RGhost *ghost) {
  Free();
  if (aiLines && ghost) {
    qwarn("RBestLine:CreateFromAIorGhost(); one of aiLines or ghost must be 0");
    return false;
  }
  if (!aiLines && !ghost) {
    qwarn("RBestLine:CreateFromAIorGhost(); one of aiLines or ghost must be non-zero");
    return false;
  }
  const int32_t n = spline ? spline->GetLineCount() : 0;
  if (n == 0) return false;
  // A table of another track's size has nothing to say about these lines.
  if (aiLines && aiLines->GetCount() != n) return false;
  std::vector<float> speed(static_cast<size_t>(n)), lateral(static_cast<size_t>(n));
  // The last ghost key found, carried over to lines that have none: lookups of 4, -1, 7 use keys
  // 4, 4, 7. Only a miss before the first hit fails, as there is nothing to carry yet.
  int key = -1;
  for (int32_t i = 0; i < n; i++) {
    if (aiLines) {
      speed[size_t(i)] = aiLines->GetLine(i)->velocity;
      lateral[size_t(i)] = aiLines->GetLine(i)->u_racingline;
      continue;
    }
    const int found = ghost->FindKeyByDistance(spline->GetLine(i)->distance);
    if (found >= 0) key = found;
    if (key < 0) {
      qwarn("RBestLine:CreateFromAIorGhost; can't find first distance in ghost playback - failed "
            "to create "
            "bestline");
      return false;
    }
    speed[size_t(i)] = ghost->GetKey(key).speed;
    lateral[size_t(i)] = ghost->GetKey(key).lateral;
  }
  return CreateFromLines(spline, speed.data(), lateral.data());
}

// Builds the strip at the first paint that finds it empty, then draws it. Later changes of the
// source setting have no effect until Free empties the strip.
void RBestLine::Paint(const RSplineRep *spline, const RAILines *aiLines, const RGhost *ghost,
                      int32_t carLine, bool wholeStrip) {
  if (!(flags & SHOW) || !spline || spline->GetLineCount() == 0) return;
  if (vertexCount == 0) {
    if (flags & BUILD_FAILED) return;
    const int source = RCTX->info ? RCTX->info->GetInt("gfx.bestline.source", 0) : 0;
    bool built = false;
    if (source == 0)
      built = CreateFromAIorGhost(spline, aiLines, nullptr);
    else if (source == 1)
      built = CreateFromAIorGhost(spline, nullptr, ghost);
    else
      qwarn("Bestline source must be 0 (AI) or 1 (ghost) - it now is %d", source);
    if (!built) {
      // Stops the build and its warnings from recurring each frame. It must be set after the
      // attempt, because the builders call Free, which clears it.
      flags |= BUILD_FAILED;
      return;
    }
  }
  Paint(carLine, wholeStrip);
}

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
  // Half the steepest fall already counts as full braking colour. The lower bound keeps the
  // division below valid when the speed never falls.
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
      // From green through yellow to red. With a steepest slope of -0.4 the scale is 0.2: a slope
      // of -0.05 gives k 0.25 and (0.5, 1, 0), -0.1 gives yellow, and -0.2 or steeper gives red.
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
  // A non-zero count is what tells both Paint methods that a strip exists.
  vertexCount = 2 * n;
  return true;
}

void RBestLine::Paint(int32_t carLine, bool wholeStrip) {
  if (!(flags & SHOW) || vertexCount == 0) return;
  if (!looksMade_) MakeLooks();
  RTrackBeginRoadStrips((flags & BLEND) != 0);
  DTexture *t = texture ? kzmGetTexture(texture) : nullptr;
  if (t) {
    // Unit 0 has to be active before the texture is selected and its environment set, since both
    // apply to the active unit.
    if (DPipe *pipe = kzmGetActivePipe())
      pipe->SetTexUnit(0);
    else
      glActiveTexture(GL_TEXTURE0);
    RTrackSetGLState(DPipe::TEXTURE_2D, true);
    t->Select();
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
  // Seen through: what lies under it stays in the depth buffer.
  glDepthMask(GL_FALSE);
  RTrackBeginStripShader(shader);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, vertices.data());
  glColorPointer(4, GL_FLOAT, 0, colors.data());
  glTexCoordPointer(2, GL_FLOAT, 0, texCoords.data());
  if (wholeStrip) {
    glDrawArrays(GL_TRIANGLE_STRIP, 0, vertexCount);
  } else {
    // Two vertices a line, so the second window starts 24 lines behind the car's, and its 50
    // vertices reach the pair where the first begins. Near the start of the lap its first vertex
    // is negative: carLine 10 gives -28.
    RTrackDrawStripWindow(vertexCount, 2 * carLine, 100);
    RTrackDrawStripWindow(vertexCount, 2 * carLine - 48, 50);
  }
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  RTrackEndStripShader(shader);
  // Depth writes must come back on, or whatever is drawn next would leave no depth.
  glDepthMask(GL_TRUE);
  if (t) RTrackSetGLState(DPipe::TEXTURE_2D, false);
  RTrackEndRoadStrips();
}
