// The spline lines: reading and writing spline.ini, the derived triangle
// strip, distances and edge splines, and queries along the road.
#include "engine/track/rsplinerep.h"

#include "engine/core/vkscreen.h"
#include "engine/track/rtrackgl.h"
#include "engine/track/rtrackkeys.h"
#include "kzm/math/hermitespline.h"
#include "platform/gl/pgl.h"
#include "vaska/toolkit/pfilter.h"
#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qcolor.h"
#include "vendax/core/qinfo.h"
#include "vendax/image/qrect.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>

const char *RSplineRep::EXPORT_FILE = "data/dump/spline_export.ini";

namespace {

// Returns a raised copy, so the line's own points keep their height: the edge curves and distances
// are built from the unraised ones.
DVector3 Raised(const DVector3 &p, float elevation) { return DVector3(p.x, p.y + elevation, p.z); }

} // namespace

RSplineRep::RSplineRep() = default;

RSplineRep::~RSplineRep() { Free(); }

// Leaves an empty object that can be filled again. A second call does no harm, because the
// pointers are null and the counts 0 by then. Pointers handed out by GetLine, GetTriangles and
// GetEdgeSpline dangle afterwards.
void RSplineRep::Free() {
  delete[] lines_;
  delete[] triangles_;
  lines_ = nullptr;
  triangles_ = nullptr;
  count_ = capacity_ = triangleCount_ = triangleCapacity_ = 0;
  for (DNonUniformHermiteSpline *&e : edges_) {
    delete e;
    e = nullptr;
  }
  edgeSegments_ = {};
}

// Allocates anew for any positive n, even one that already fits, so pointers into the old lines
// and triangles dangle after the call.
bool RSplineRep::Reserve(int32_t n) {
  if (n <= 0) return true;
  RSplineLine *oldLines = lines_;
  DVector3 *oldTriangles = triangles_;
  int32_t oldCount = count_, oldTriangleCount = triangleCount_;
  // The counts stay 0 until the new arrays exist, so an array that could not be allocated is null
  // with a count and capacity of 0.
  count_ = triangleCount_ = 0;
  bool ok = true;
  lines_ = new (std::nothrow) RSplineLine[size_t(n)];
  capacity_ = lines_ ? n : 0;
  if (!lines_) {
    qerr("RSplineRep:Reserve() out of memory (line)");
    ok = false;
  }
  // Two triangles per line, three points each: 50 lines take 300 points.
  triangles_ = new (std::nothrow) DVector3[size_t(n) * 2 * 3];
  triangleCapacity_ = triangles_ ? 2 * n : 0;
  if (!triangles_) {
    qerr("RSplineRep:Reserve() out of memory (tri)");
    ok = false;
  }
  if (lines_) {
    if (n < oldCount) qwarn("RSplineRep:Reserve(); shrinking line array, quite unusual");
    count_ = oldCount < n ? oldCount : n;
    for (int32_t i = 0; i < count_; i++) lines_[i] = oldLines[i];
  }
  if (triangles_) {
    if (2 * n < oldTriangleCount) qwarn("RSplineRep:Reserve(); shrinking tri array, quite unusual");
    triangleCount_ = oldTriangleCount < 2 * n ? oldTriangleCount : 2 * n;
    for (int32_t i = 0; i < triangleCount_ * 3; i++) triangles_[i] = oldTriangles[i];
  }
  delete[] oldLines;
  delete[] oldTriangles;
  return ok;
}

// Distances, segments, triangles and edge curves do not follow until Rebuild, so add all lines
// first and rebuild once. When Reserve fails the new line is dropped without a further message.
void RSplineRep::AddLine(const RSplineLine &line) {
  if (count_ >= capacity_ && !Reserve(count_ + 50)) return;
  if (count_ >= capacity_) return;
  lines_[count_++] = line;
}

// The derived data still includes the removed line until Rebuild.
void RSplineRep::RemoveLastLine() {
  if (count_ > 0) count_--;
}

// --- spline.ini -----------------------------------------------------------------------

// A point equal to the same point of the line before makes the line
// degenerate; one equal to line 0's before the last file line hints at a
// count that runs past one lap.
RSplineRep::Check RSplineRep::CheckPoint(const DVector3 &p, int which, int fileLine, int k,
                                         int n) const {
  // The first kept line has nothing before it to be compared with.
  if (k == 0) return LINE_OK;
  const RSplineLine &previous = lines_[k - 1], &first = lines_[0];
  // The comparison is exact and made with the last line kept, which need not be the previous one
  // in the file. One equal side is enough to drop the line.
  if (p == (which == 0 ? previous.cp0 : previous.cp1)) {
    qwarn("RSplineRep: degenerate spline detected at line %d; skipped", fileLine);
    return LINE_DEGENERATE;
  }
  if (fileLine < n - 1 && p == (which == 0 ? first.cp0 : first.cp1))
    qwarn("RSplineRep: spline %d seems to overlap itself for more than 1 lap; fix spline.ini "
          "count to %d and paint_end to %d?",
          fileLine, k + 1, k);
  return LINE_OK;
}

void RSplineRep::Load(QInfo *info) {
  int n = info->GetInt("lines.count", 0);
  if (n < 0) n = 0;
  // Every line is a tree of its own in the file: a count beyond what the
  // file holds would only make zero lines (and an allocation a hostile file
  // chooses).
  int held = info->CountChildren(nullptr);
  if (n > held) {
    qwarn("RSplineRep: lines.count (%d) is more than spline.ini holds; using %d", n, held);
    n = held;
  }
  // With the counts at 0, Reserve neither copies the old lines nor warns about shrinking.
  count_ = triangleCount_ = 0;
  if (!Reserve(n)) n = 0;
  if (info->GetBool("lines.use_mesh_hits", false)) flags |= USE_MESH_HITS;
  // The painters walk the lines from start to end modulo the count: a start
  // outside the lines would read before them, and an end near the int
  // limit would overflow when shifted by the count.
  paintStart_ = info->GetInt("lines.paint_start", 0);
  if (paintStart_ < 0 || (n > 0 && paintStart_ >= n)) {
    qwarn("RSplineRep: lines.paint_start (%d) is not a line of the %d; using 0", paintStart_, n);
    paintStart_ = 0;
  }
  // Held in 64 bits so that adding n below can't overflow.
  int64_t end = info->GetInt("lines.paint_end", n - 1);
  // An end before the start lies on the next lap: start 90 and end 10 of 100 lines become 90 to
  // 110.
  if (end < paintStart_) end += n;
  // Without lines the end is -1, the same count - 1 that Save takes as the default.
  if (n == 0) {
    end = -1;
  } else if (end < paintStart_ || end > int64_t(paintStart_) + n) {
    qwarn("RSplineRep: lines.paint_end (%lld) is not a line of the %d; using %d",
          static_cast<long long>(end), n, n - 1);
    // The start is below n by now, so this end is never before it.
    end = n - 1;
  }
  paintEnd_ = int32_t(end);

  int k = 0;
  char path[64];
  for (int fileLine = 0; fileLine < n; fileLine++) {
    RSplineLine &line = lines_[k];
    // The slot may hold an older line, or half of one just dropped.
    line = RSplineLine();
    snprintf(path, sizeof path, "line%d.cp0", fileLine);
    line.cp0 = RTrackReadVector(info, path);
    if (CheckPoint(line.cp0, 0, fileLine, k, n) == LINE_DEGENERATE) continue;
    snprintf(path, sizeof path, "line%d.cp1", fileLine);
    line.cp1 = RTrackReadVector(info, path);
    if (CheckPoint(line.cp1, 1, fileLine, k, n) == LINE_DEGENERATE) continue;
    snprintf(path, sizeof path, "line%d.long_grip", fileLine);
    line.long_grip = info->GetFloat(path, 1.0f);
    snprintf(path, sizeof path, "line%d.elevation", fileLine);
    line.elevation = info->GetFloat(path, 0);
    snprintf(path, sizeof path, "line%d.flags", fileLine);
    line.flags = info->GetInt(path, 0);
    k++;
  }
  // Set only once the number of kept lines is known, since Rebuild works on count_ lines.
  count_ = k;
  Rebuild();
}

// Lines are numbered by their place in the array, so the file has no gaps where Load dropped some.
// A failed write does not stop the rest; it only turns the result into 0.
int32_t RSplineRep::Save(QInfo *info) const {
  // A key Load would read the same without it is not added.
  bool ok = info->SetIntUnlessDefault("lines.count", count_, 0);
  ok &= info->SetIntUnlessDefault("lines.paint_start", paintStart_, 0);
  ok &= info->SetIntUnlessDefault("lines.paint_end", paintEnd_, count_ - 1);
  char path[64];
  for (int32_t i = 0; i < count_; i++) {
    const RSplineLine &line = lines_[i];
    snprintf(path, sizeof path, "line%d.cp0", i);
    ok &= RTrackWriteVector(info, path, line.cp0);
    snprintf(path, sizeof path, "line%d.cp1", i);
    ok &= RTrackWriteVector(info, path, line.cp1);
    snprintf(path, sizeof path, "line%d.long_grip", i);
    ok &= info->SetFloatUnlessDefault(path, line.long_grip, 1);
    snprintf(path, sizeof path, "line%d.elevation", i);
    ok &= info->SetFloatUnlessDefault(path, line.elevation, 0);
    snprintf(path, sizeof path, "line%d.flags", i);
    ok &= info->SetIntUnlessDefault(path, line.flags, 0);
  }
  return ok ? 1 : 0;
}

// --- What the lines give ----------------------------------------------------------------

void RSplineRep::BuildTriangles() {
  triangleCount_ = 0;
  // Ends one line early, as no pair closes the lap: 10 lines give 18 triangles. Triangles 2i and
  // 2i + 1 belong to line i, and the surface query relies on this when it halves a triangle's
  // index to find its line.
  for (int32_t i = 0; i + 1 < count_ && triangleCount_ + 2 <= triangleCapacity_; i++) {
    const RSplineLine &a = lines_[i], &b = lines_[i + 1];
    DVector3 *t = triangles_ + triangleCount_ * 3;
    t[0] = Raised(a.cp0, a.elevation);
    t[1] = Raised(a.cp1, a.elevation);
    t[2] = Raised(b.cp0, b.elevation);
    // The second triangle starts at the opposite corner and runs back along both sides. This keeps
    // the winding of the first, and is why the surface query uses 1 - u and 1 - v for odd
    // triangles.
    t[3] = Raised(b.cp1, b.elevation);
    t[4] = Raised(b.cp0, b.elevation);
    t[5] = Raised(a.cp1, a.elevation);
    triangleCount_ += 2;
  }
}

// Reads the point-to-point flag, so the flag has to be right before this runs. The curves are
// replaced by new objects, so pointers from GetEdgeSpline do not outlive the call.
void RSplineRep::CheckClosure() {
  edgeSegments_ = {}; // packed from the curves about to go
  bool closed = !IsPointToPoint();
  for (DNonUniformHermiteSpline *&e : edges_) {
    delete e;
    e = new DNonUniformHermiteSpline();
    e->Resize(4);
    if (closed)
      e->flags |= DNonUniformHermiteSpline::CLOSED;
    else
      e->flags &= ~DNonUniformHermiteSpline::CLOSED;
  }
  float d = 0;
  for (int32_t i = 0; i < count_; i++) {
    RSplineLine &line = lines_[i];
    const RSplineLine &next = lines_[i + 1 < count_ ? i + 1 : 0];
    const float values[EDGE_SPLINES] = {line.cp0.x, line.cp0.y, line.cp0.z,
                                        line.cp1.x, line.cp1.y, line.cp1.z};
    // All six curves get their points at the same distances, which PackEdgeSegments needs to share
    // one start and span between them.
    for (int e = 0; e < EDGE_SPLINES; e++) edges_[e]->AddPoint(d, values[e]);
    line.distance = d;
    // The mean of the two edges' straight lengths: in a bend with 8 inside and 12 outside the
    // segment is 10 long.
    line.segment = (next.cp0.DistanceTo(line.cp0) + next.cp1.DistanceTo(line.cp1)) * 0.5f;
    d += line.segment;
  }
  if (!closed) return;
  static const char *const SIDE[2] = {"LEFT", "RIGHT"};
  // Each coordinate is checked by itself. The index splits into side and axis: 4 is side 1 and
  // axis 1, so RIGHT-Y.
  for (int e = 0; e < EDGE_SPLINES; e++) {
    if (edges_[e]->GetCount() < 2) continue;
    float gap = edges_[e]->GetEndGap();
    if (gap > 100)
      qwarn("Spline %s-%c would loop from last to first point with %.1f distance. Are you sure "
            "this is not a point_to_point track? (special.ini: timeline.point_to_point=1)",
            SIDE[e / 3], "XYZ"[e % 3], gap);
  }
}

bool RSplineRep::PackEdgeSegments() {
  // Cleared first, so that any early return leaves nothing packed and EvaluateEdges goes to the
  // curves.
  edgeSegments_ = {};
  const DNonUniformHermiteSpline *first = edges_[0];
  if (!first || first->count <= 0) return false;
  const int n = first->count;
  for (DNonUniformHermiteSpline *e : edges_) {
    // The distances must match bit for bit, as one record serves all six curves.
    if (!e || e->count != n || std::memcmp(e->times, first->times, sizeof(float) * size_t(n)) != 0)
      return false;
    e->ComputeTangents();
  }
  edgeSegments_.resize(size_t(n));
  for (int i = 0; i < n; i++) {
    EdgeSegment &seg = edgeSegments_[size_t(i)];
    // As each curve finds its segment's parameter.
    const float *t = first->times;
    seg.start = t[i];
    // The last point has no successor and borrows the span before it, or 1 if it is the only
    // point: points at 0, 10 and 25 get spans 10, 15 and 15.
    seg.span = i + 1 < n ? t[i + 1] - t[i] : i == 0 ? 1 : t[i] - t[i - 1];
    for (int e = 0; e < EDGE_SPLINES; e++) {
      const DNonUniformHermiteSpline &c = *edges_[e];
      seg.p0[e] = c.values[i];
      // Past the last point a closed curve runs to its first value, while an open one stays at its
      // last.
      seg.p1[e] = i + 1 < n                                      ? c.values[i + 1]
                  : (c.flags & DNonUniformHermiteSpline::CLOSED) ? c.values[0]
                                                                 : seg.p0[e];
      seg.m0[e] = c.tangent[i];
      seg.m1[e] = c.tangentOut[i];
    }
  }
  return true;
}

void RSplineRep::EvaluateEdges(int32_t k, float g, float *value, float *d1) const {
  // Taken when nothing is packed or k is out of range. d1 is zeroed first, so it is defined
  // whatever the curve writes.
  if (k < 0 || size_t(k) >= edgeSegments_.size()) {
    for (int e = 0; e < EDGE_SPLINES; e++) {
      d1[e] = 0;
      value[e] = edges_[e] ? edges_[e]->GetValueInSegment(g, &d1[e], nullptr, k) : 0;
    }
    return;
  }
  const EdgeSegment &seg = edgeSegments_[size_t(k)];
  if (g < 0) {
    for (int e = 0; e < EDGE_SPLINES; e++) value[e] = d1[e] = 0;
    return;
  }
  float u = g - seg.start;
  // A distance before the segment counts as its start. There is no upper limit: beyond the end the
  // cubic is simply continued.
  if (u < 0) u = 0;
  // A segment without length gives s = 0, hence the start value and start tangent instead of a
  // division by zero.
  const float s = seg.span != 0 ? u / seg.span : 0;
  // DNonUniformHermiteSpline::Hermite's sums, term for term, with the
  // weights of s taken out: the edges then go side by side in vector lanes.
  const float s2 = s * s, s3 = s2 * s;
  // Weights of start value, start tangent, end value and end tangent. At s = 0.5 they are 0.5,
  // 0.125, 0.5 and -0.125.
  const float w0 = 2 * s3 - 3 * s2 + 1, w1 = s3 - 2 * s2 + s, w2 = 3 * s2 - 2 * s3, w3 = s3 - s2;
  // The derivatives of those weights by s, not by distance: d1 is per segment, not per metre.
  const float g0 = 6 * s2 - 6 * s, g1 = 3 * s2 - 4 * s + 1, g2 = 6 * s - 6 * s2,
              g3 = 3 * s2 - 2 * s;
  float v[EDGE_SPLINES], d[EDGE_SPLINES];
  for (int e = 0; e < EDGE_SPLINES; e++) {
    d[e] = seg.p0[e] * g0 + seg.m0[e] * g1 + seg.p1[e] * g2 + seg.m1[e] * g3;
    v[e] = seg.p0[e] * w0 + seg.m0[e] * w1 + seg.p1[e] * w2 + seg.m1[e] * w3;
  }
  std::memcpy(value, v, sizeof v);
  std::memcpy(d1, d, sizeof d);
}

void RSplineRep::PrefetchEdges(int32_t k) const {
  if (k < 0 || size_t(k) >= edgeSegments_.size()) return;
  const char *seg = reinterpret_cast<const char *>(&edgeSegments_[size_t(k)]);
  __builtin_prefetch(seg);
  // A record is 26 floats, 104 bytes, more than a usual 64-byte cache line, so its last byte is
  // asked for as well.
  __builtin_prefetch(seg + sizeof(EdgeSegment) - 1);
}

// This also drops the packed segments. EvaluateEdges still works, from the curves, until
// PackEdgeSegments is called again.
void RSplineRep::Rebuild() {
  BuildTriangles();
  CheckClosure();
}

// Lines A B C become B C A for n = 1 and C A B for n = -1. Every step shifts the whole array, and
// n is not reduced by the count, so large values cost time.
void RSplineRep::Rotate(int32_t n) {
  if (count_ < 2 || n == 0) return;
  for (; n > 0; n--) {
    RSplineLine first = lines_[0];
    for (int32_t i = 0; i + 1 < count_; i++) lines_[i] = lines_[i + 1];
    lines_[count_ - 1] = first;
  }
  for (; n < 0; n++) {
    RSplineLine last = lines_[count_ - 1];
    for (int32_t i = count_ - 1; i > 0; i--) lines_[i] = lines_[i - 1];
    lines_[0] = last;
  }
  Rebuild();
}

void RSplineRep::SmoothHeights(float) {
  PFilterMovingAverage left(5), right(5);
  int corrected = 0;
  double total = 0;
  auto smooth = [&](float *y, float to) {
    if (*y != to) {
      corrected++;
      total += std::fabs(*y - to);
    }
    *y = to;
  };
  for (int32_t i = 0; i < count_; i++) {
    const RSplineLine &next = lines_[i + 1 < count_ ? i + 1 : 0];
    left.AddSample(next.cp0.y);
    right.AddSample(next.cp1.y);
    smooth(&lines_[i].cp0.y, left.GetAverage());
    smooth(&lines_[i].cp1.y, right.GetAverage());
  }
  qmsg("Corrected %d spline points, avg %.2fm/vertex.\n", corrected,
       corrected ? total / corrected : 0.0);
  // Distances are measured in three dimensions, so new heights change them along with the
  // triangles and curves.
  Rebuild();
}

float RSplineRep::GetLength() const { return count_ ? lines_[count_ - 1].distance : 0; }

// Needs distances and segments from Rebuild. u is not limited to 0..1; values outside lie beyond
// the edges.
bool RSplineRep::GetPosition(float s, float u, DVector3 *position, DVector3 *back) const {
  if (count_ == 0) {
    *position = *back = DVector3(0, 0, 0);
    return false;
  }
  // The first line whose segment ends beyond s; the ends only grow along
  // the lines, so a binary search finds it. A point-to-point road ends at its
  // last line: the way from there back to the start is no road.
  int32_t last = IsPointToPoint() ? count_ - 1 : count_;
  int32_t i = 0, end = last;
  while (i < end) {
    int32_t mid = (i + end) / 2;
    if (lines_[mid].distance + lines_[mid].segment > s)
      end = mid;
    else
      i = mid + 1;
  }
  if (i == last) {
    i = 0;
    s = 0;
  }
  const RSplineLine &a = lines_[i], &b = lines_[i + 1 < count_ ? i + 1 : 0];
  // The share of the segment covered: 12 in a segment from 10 to 25 gives 2 / 15. A negative s
  // gives a negative share, which extends the first segment backwards.
  float h = a.segment > 0 ? (s - a.distance) / a.segment : 0;
  DVector3 left = a.cp0 + (b.cp0 - a.cp0) * h;
  DVector3 right = a.cp1 + (b.cp1 - a.cp1) * h;
  *position = left * (1 - u) + right * u;
  // The sum of both edges' directions follows the middle of the road; normalised, it puts the back
  // point one unit behind.
  DVector3 direction = (b.cp0 - a.cp0) + (b.cp1 - a.cp1);
  direction.Normalize();
  *back = *position - direction;
  return true;
}

// --- Debugging ----------------------------------------------------------------------

int32_t RSplineRep::ExportDebug(float maxGap) const {
  QMkDir("data/dump");
  FILE *f = fopen(EXPORT_FILE, "wb");
  if (!f) return -1;
  int written = 0;
  // The number counts inserted lines too, so the names in the file run on without gaps.
  auto line = [&](const DVector3 &p0, const DVector3 &p1) {
    fprintf(f, "line%d\n{\n", written++);
    fprintf(f, "  cp%d=%f %f %f\n", 0, p0.x, p0.y, p0.z);
    fprintf(f, "  cp%d=%f %f %f\n", 1, p1.x, p1.y, p1.z);
    fprintf(f, "}\n");
  };
  for (int32_t i = 0; i < count_; i++) {
    const RSplineLine &a = lines_[i], &b = lines_[i + 1 < count_ ? i + 1 : 0];
    line(a.cp0, a.cp1);
    if (a.cp0.DistanceTo(b.cp0) > maxGap) line((a.cp0 + b.cp0) * 0.5f, (a.cp1 + b.cp1) * 0.5f);
  }
  // Written last, as the total is known only after the inserted lines.
  fprintf(f, "lines\n{\n  count=%d\n}\n", written);
  return fclose(f);
}

void RSplineRep::PaintMap(const QRect *rect, const QColor *color) const {
  // The limits start reversed so that the first point sets them all. Coordinates are expected to
  // lie within 99999 of the origin.
  float minX = 99999, minZ = 99999, maxX = -99999, maxZ = -99999;
  for (int32_t i = 0; i < count_; i++) {
    for (const DVector3 *p : {&lines_[i].cp0, &lines_[i].cp1}) {
      minX = fminf(minX, p->x);
      maxX = fmaxf(maxX, p->x);
      minZ = fminf(minZ, p->z);
      maxZ = fmaxf(maxZ, p->z);
    }
  }
  QRect area;
  vkScaleRect(rect ? *rect : QRect(0, 0, 512, 512), &area);
  RTrackSetGLState(DPipe::LIGHTING, false);
  RTrackSetGLState(DPipe::BLEND, false);
  RTrackSetGLState(DPipe::FOG, false);
  RTrackSetGLState(DPipe::TEXTURE_2D, false);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glPointSize(vkScaleY(5));
  uint32_t rgba = color ? color->GetRGBA() : 0xFFFFFFFFu;
  // Red is in the top byte and alpha in the lowest: 0xFF8000FF gives 255, 128, 0, 255.
  glColor4ub(GLubyte(rgba >> 24), GLubyte(rgba >> 16), GLubyte(rgba >> 8), GLubyte(rgba));
  // Each axis is stretched by itself to fill the rectangle, so proportions are not kept. Without
  // lines, or with no extent on an axis, the scale is 0 instead of a division by zero.
  float sx = maxX > minX ? area.width / (maxX - minX) : 0;
  float sz = maxZ > minZ ? area.height / (maxZ - minZ) : 0;
  auto vertex = [&](const DVector3 &p) {
    glVertex2f(area.x + (p.x - minX) * sx, area.y + (p.z - minZ) * sz);
  };
  glBegin(GL_QUADS);
  for (int32_t i = 0; i + 1 < count_; i++) {
    // The corners go round the quad, left, right, next right, next left; taking the next line's
    // left point first would cross the sides.
    vertex(lines_[i].cp0);
    vertex(lines_[i].cp1);
    vertex(lines_[i + 1].cp1);
    vertex(lines_[i + 1].cp0);
  }
  glEnd();
  // Puts the point size back to OpenGL's default; the other states set above stay as they are.
  glPointSize(1);
}
