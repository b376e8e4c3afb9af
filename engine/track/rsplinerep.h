// The track's own description of its road: a chain of lines drawn across it,
// each from the left edge point to the right edge point, from the start line
// along the lap (or to the finish of a point-to-point track). Track distance,
// the lateral position u (0 at the left edge, 1 at the right), the smooth
// road surface, the start line and the track length all come from here.
//
// Lines are the data; the triangle strip (two triangles per pair of
// consecutive lines, none closing the lap), the distances and segments and
// the six edge splines are rebuilt from them (Rebuild) after every change.
#pragma once

#include "kzm/math/dvector3.h"

#include <cstdint>
#include <vector>

class DNonUniformHermiteSpline;
class QColor;
class QInfo;
struct QRect;

struct RSplineLine {
  enum { PIT_ENTRY = 0x1 }; // flags: a car that asked for a pit stop enters the pit lane here

  int32_t flags = 0;
  DVector3 cp0;        // left edge point
  DVector3 cp1;        // right edge point
  float elevation = 0; // added to y of both points in the triangles only
  float distance = 0;  // from line 0; computed
  float segment = 0;   // to the next line (the last one's runs back to line 0); computed
  float long_grip = 1.0f;
};

class RSplineRep {
public:
  enum { POINT_TO_POINT = 0x1, USE_MESH_HITS = 0x2 }; // flags
  // The edge splines, each a coordinate of cp0 (left) or cp1 (right) by distance.
  enum { LEFT_X, LEFT_Y, LEFT_Z, RIGHT_X, RIGHT_Y, RIGHT_Z, EDGE_SPLINES };

  RSplineRep();
  ~RSplineRep(); // Free
  RSplineRep(const RSplineRep &) = delete;
  RSplineRep &operator=(const RSplineRep &) = delete;

  void Free();
  // Room for n lines (and 2n triangles), keeping what fits; false with an
  // error when memory runs out. n 0 does nothing.
  bool Reserve(int32_t n);
  void AddLine(const RSplineLine &line); // grows by 50 lines when full
  void RemoveLastLine();

  // spline.ini: reads the lines (dropping degenerate ones) and rebuilds.
  void Load(QInfo *info);
  int32_t Save(QInfo *info) const;

  void BuildTriangles();
  void CheckClosure(); // edge splines, distances, segments; warns of an open-looking loop
  void Rebuild();      // BuildTriangles, then CheckClosure
  // n > 0 moves the first line to the end n times, n < 0 the last to the front.
  void Rotate(int32_t n);
  void SmoothHeights(float unused);

  // Distance of the last line: the lap of a closed track (whose last line
  // repeats the first) or the run from start to finish of a point-to-point one.
  float GetLength() const;
  // The point at distance s and lateral u, and a point 1 m back along the
  // road; false (both zero) without lines. s at or beyond the end (the lap,
  // or the finish of a point-to-point road) gives line 0's start.
  bool GetPosition(float s, float u, DVector3 *position, DVector3 *back) const;

  // A copy of the lines for debugging, with a line between two whose left
  // points are more than maxGap apart. fclose's result; -1 when the file
  // can't be made.
  int32_t ExportDebug(float maxGap) const;
  static const char *EXPORT_FILE;
  // The lines as a flat map in a rectangle of the virtual screen (null: 0,
  // 0, 512, 512), white or the given colour.
  void PaintMap(const QRect *rect, const QColor *color) const;

  void SetPointToPoint() { flags |= POINT_TO_POINT; }
  void ClearPointToPoint() { flags &= ~uint32_t(POINT_TO_POINT); }
  bool IsPointToPoint() const { return flags & POINT_TO_POINT; }
  bool UsesMeshHits() const { return flags & USE_MESH_HITS; }

  int32_t GetLineCount() const { return count_; }
  RSplineLine *GetLine(int32_t i) { return &lines_[i]; } // no range check
  const RSplineLine *GetLine(int32_t i) const { return &lines_[i]; }
  int32_t GetTriangleCount() const { return triangleCount_; }
  // Three points per triangle, one after the other; the surface tree points into it.
  const DVector3 *GetTriangles() const { return triangles_; }
  DNonUniformHermiteSpline *GetEdgeSpline(int i) const { return edges_[i]; }

  // The six edge curves at distance g in segment k (the segment of line k),
  // as each curve's GetValueInSegment gives them: values and derivatives
  // by the segment's parameter (both 0 where it gives 0). Reads the packed
  // segments when they are there, else the curves themselves.
  void EvaluateEdges(int32_t k, float g, float *value, float *d1) const;
  // Computes the curves' tangents and packs each segment's numbers of all
  // six side by side, so that an evaluation reads one record instead of
  // four arrays of each curve; the surface tree's build calls it. Dropped
  // whenever the curves are rebuilt. False, nothing packed, when the
  // curves' points do not share their distances.
  bool PackEdgeSegments();
  // Starts fetching what EvaluateEdges reads of segment k.
  void PrefetchEdges(int32_t k) const;
  int32_t GetPaintStart() const { return paintStart_; }
  int32_t GetPaintEnd() const { return paintEnd_; }

  uint32_t flags = 0;

private:
  enum Check { LINE_OK, LINE_DEGENERATE };
  Check CheckPoint(const DVector3 &p, int which, int fileLine, int k, int n) const;

  RSplineLine *lines_ = nullptr;
  int32_t count_ = 0, capacity_ = 0;
  DVector3 *triangles_ = nullptr; // 3 per triangle
  int32_t triangleCount_ = 0, triangleCapacity_ = 0;
  DNonUniformHermiteSpline *edges_[EDGE_SPLINES] = {};
  struct EdgeSegment {
    float start, span; // the segment's first distance and its length (0: a point)
    float p0[EDGE_SPLINES], m0[EDGE_SPLINES], p1[EDGE_SPLINES], m1[EDGE_SPLINES];
  };
  std::vector<EdgeSegment> edgeSegments_; // empty: not packed
  int32_t paintStart_ = 0, paintEnd_ = 0;
};
