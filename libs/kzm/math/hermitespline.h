// A one-dimensional cubic Hermite curve through (time, value) points whose
// times need not be evenly spaced. Filled once in ascending time, then
// evaluated many times: with tangents computed once and cached
// (GetValueAt, GetValueInSegment) or computed per call (GetValueClamped,
// GetValueExtrapolated). Segment i runs from point i to point i + 1.
//
// A closed spline (the default) repeats its first point as its last, at
// time = period; the cached path treats point n - 1 as point 0 one period
// later.
#pragma once

class DNonUniformHermiteSpline {
public:
  enum {
    CLOSED = 1,         // flags: a loop
    TANGENTS_DIRTY = 2, // flags: the cached tangents need computing
  };
  // tangentMode: 0 time-weighted; any other value uniform (Catmull-Rom),
  // with TANGENT_LIMITED each tangent no larger than the chord after it.
  enum { TANGENT_NONUNIFORM = 0, TANGENT_LIMITED = 1, TANGENT_UNIFORM = 2 };

  int flags;       // a caller may set or clear CLOSED directly
  int tangentMode; // a caller that changes it sets TANGENTS_DIRTY too
  int count;
  int capacity;      // length of the five arrays
  float *values;     // per point
  int *types;        // per point; stored, read by no evaluation
  float *tangent;    // per segment: start tangent, scaled to the segment
  float *tangentOut; // per segment: end tangent
  float *times;      // per point, ascending
  float period;      // the largest time ever added

  DNonUniformHermiteSpline();
  ~DNonUniformHermiteSpline();
  DNonUniformHermiteSpline(const DNonUniformHermiteSpline &) = delete;
  DNonUniformHermiteSpline &operator=(const DNonUniformHermiteSpline &) = delete;

  // Grows the arrays (never shrinks); false, arrays kept, when memory runs out.
  bool Resize(int newCapacity);
  // index -1 appends; an index inside the curve replaces that point; at or
  // past the capacity the arrays grow to index + 50.
  void AddPoint(float time, float value, int index = -1);
  void RemovePoint(int i);
  void Reset(); // no points; arrays and period stay
  void SetFlags(int f) { flags = f; }
  int GetCount() const { return count; }

  float GetValue(int i) const;   // 0 out of range
  int GetPointType(int i) const; // 0 out of range
  int SetPointType(int i, int type);
  float GetEndGap() const; // |last - first| value

  void ComputeTangents();
  // d1 and d2 (may be null) receive the derivatives by the segment
  // parameter, not by time. An empty spline or t < 0 gives 0 and leaves
  // them unwritten; so does a segment index outside the points.
  float GetValueAt(float t, float *d1 = nullptr, float *d2 = nullptr);
  // No search: i given by a caller walking the curve. d2 only with d1.
  float GetValueInSegment(float t, float *d1, float *d2, int i);
  // The cubic of one segment at parameter s (0..1) from its end values p0,
  // p1 and their tangents m0, m1: what GetValueInSegment evaluates, for a
  // caller that keeps a segment's numbers itself. d1, d2 may be null.
  static float Hermite(float p0, float m0, float p1, float m1, float s, float *d1, float *d2) {
    float s2 = s * s, s3 = s2 * s;
    if (d1)
      *d1 = p0 * (6 * s2 - 6 * s) + m0 * (3 * s2 - 4 * s + 1) + p1 * (6 * s - 6 * s2) +
            m1 * (3 * s2 - 2 * s);
    if (d2) *d2 = p0 * (12 * s - 6) + m0 * (6 * s - 4) + p1 * (6 - 12 * s) + m1 * (6 * s - 2);
    return p0 * (2 * s3 - 3 * s2 + 1) + m0 * (s3 - 2 * s2 + s) + p1 * (3 * s2 - 2 * s3) +
           m1 * (s3 - s2);
  }
  // Tangents per call; open ends repeat the end points. i -1 searches.
  float GetValueClamped(float t, float *d1 = nullptr, float *d2 = nullptr, int i = -1) const;
  // As clamped, but open ends extend the curve by mirroring.
  float GetValueExtrapolated(float t, float *d1 = nullptr, float *d2 = nullptr, int i = -1) const;

private:
  int FindSegment(float t) const;
  float SegmentParam(float t, int i) const;
  float OnTheFly(float t, float *d1, float *d2, int i, bool extrapolate) const;
};
