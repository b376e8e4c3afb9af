/*
 * Keeps a curve of values over time as parallel arrays and evaluates it with cubic Hermite
 * segments. Edits only mark the tangents dirty; GetValueAt and GetValueInSegment rebuild them when
 * next needed, so these two change the object. GetValueClamped and GetValueExtrapolated are const
 * and work out the tangents of one segment per call, leaving the stored ones alone. The two routes
 * choose neighbours differently at the ends of a closed spline. Points must be added in ascending
 * time, since the segment lookup is a binary search and nothing sorts them.
 */
#include "kzm/math/hermitespline.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace {

constexpr int START_CAPACITY = 4;
constexpr int GROWTH = 50;

struct Knot {
  float value, time;
};

// The start and end tangents of the segment P1..P2, scaled to it.
void Tangents(int mode, Knot p0, Knot p1, Knot p2, Knot p3, float &m0, float &m1) {
  if (mode == DNonUniformHermiteSpline::TANGENT_NONUNIFORM) {
    // Each tangent averages the slopes on both sides of its point and is multiplied by the span,
    // because the segment parameter runs from 0 to 1. Values 0, 1, 5 at times 0, 1, 3 have slopes
    // 1 and 2, so m0 = 2 x 1.5 = 3. A side with no time difference counts as slope 0.
    float span = p2.time - p1.time;
    float a = p1.time != p0.time ? (p1.value - p0.value) / (p1.time - p0.time) / 2 : 0;
    float b = span != 0 ? (p2.value - p1.value) / span / 2 : 0;
    float c = p3.time != p2.time ? (p3.value - p2.value) / (p3.time - p2.time) / 2 : 0;
    m0 = span * (a + b);
    m1 = span * (b + c);
    return;
  }
  m0 = (p2.value - p0.value) / 2;
  m1 = (p3.value - p1.value) / 2;
  if (mode == DNonUniformHermiteSpline::TANGENT_LIMITED) {
    // A tangent at least as large as the step to the next point is replaced by that step: values
    // 0, 9, 10 give m0 = 5, cut to 1. Each point is held to the step after it, so the two segments
    // meeting there get the same tangent.
    float chord0 = p2.value - p1.value, chord1 = p3.value - p2.value;
    if (!(std::fabs(m0) < std::fabs(chord0))) m0 = chord0;
    if (!(std::fabs(m1) < std::fabs(chord1))) m1 = chord1;
  }
}

} // namespace

DNonUniformHermiteSpline::DNonUniformHermiteSpline()
    : flags(CLOSED), tangentMode(TANGENT_NONUNIFORM), count(0), capacity(0), values(nullptr),
      types(nullptr), tangent(nullptr), tangentOut(nullptr), times(nullptr), period(0) {
  // Needs the null arrays and zero capacity set above, so that nothing old is copied. If it fails,
  // capacity stays 0 and the first AddPoint tries again.
  Resize(START_CAPACITY);
}

DNonUniformHermiteSpline::~DNonUniformHermiteSpline() {
  qfree(values);
  qfree(types);
  qfree(tangent);
  qfree(tangentOut);
  qfree(times);
}

// Only ever grows. On failure the old arrays and capacity are untouched, so the spline stays
// usable.
bool DNonUniformHermiteSpline::Resize(int newCapacity) {
  if (newCapacity <= capacity) return true;
  // Allocate every array first: a half-grown set would leave arrays shorter
  // than the capacity says.
  float *nv = static_cast<float *>(qcalloc(size_t(newCapacity) * sizeof(float)));
  float *nt = static_cast<float *>(qcalloc(size_t(newCapacity) * sizeof(float)));
  int *ny = static_cast<int *>(qcalloc(size_t(newCapacity) * sizeof(int)));
  float *ni = static_cast<float *>(qcalloc(size_t(newCapacity) * sizeof(float)));
  float *no = static_cast<float *>(qcalloc(size_t(newCapacity) * sizeof(float)));
  if (!nv || !nt || !ny || !ni || !no) {
    if (!nv || !nt)
      qerr("DNonUniformHermiteSpline: out of memory for point array (%d pts)\n", count);
    if (!ny) qerr("DNonUniformHermiteSpline: out of memory for type array (%d pts)\n", count);
    if (!ni) qerr("DNonUniformHermiteSpline: out of memory for tangent array (%d pts)\n", count);
    if (!no) qerr("DNonUniformHermiteSpline: out of memory for tangentOut array (%d pts)\n", count);
    qfree(nv);
    qfree(nt);
    qfree(ny);
    qfree(ni);
    qfree(no);
    return false;
  }
  auto move = [&](auto *&array, auto *fresh) {
    if (array) memcpy(fresh, array, size_t(capacity) * sizeof(*array));
    qfree(array);
    array = fresh;
  };
  move(values, nv);
  move(times, nt);
  move(types, ny);
  move(tangent, ni);
  move(tangentOut, no);
  capacity = newCapacity;
  return true;
}

// An index of -1 appends and one below count overwrites that point; count rises only when index
// equals it.
void DNonUniformHermiteSpline::AddPoint(float time, float value, int index) {
  flags |= TANGENTS_DIRTY;
  if (index == -1) index = count;
  if (index < 0) return;
  // The INT_MAX test comes first so that index + GROWTH cannot overflow.
  if (index >= capacity && (index > INT_MAX - GROWTH || !Resize(index + GROWTH))) return;
  values[index] = value;
  times[index] = time;
  // The largest time added is the shift ComputeTangents applies when it wraps a closed spline.
  if (time > period) period = time;
  if (index == count) count++;
}

void DNonUniformHermiteSpline::RemovePoint(int i) {
  if (i < 0 || i >= count) return;
  // The tangents are not moved along, since the dirty flag has them rebuilt.
  for (int k = i; k < count - 1; k++) {
    values[k] = values[k + 1];
    times[k] = times[k + 1];
    types[k] = types[k + 1];
  }
  count--;
  flags |= TANGENTS_DIRTY;
}

void DNonUniformHermiteSpline::Reset() {
  count = 0;
  flags |= TANGENTS_DIRTY;
}

float DNonUniformHermiteSpline::GetValue(int i) const {
  return i >= 0 && i < count ? values[i] : 0;
}

int DNonUniformHermiteSpline::GetPointType(int i) const {
  return i >= 0 && i < count ? types[i] : 0;
}

int DNonUniformHermiteSpline::SetPointType(int i, int type) {
  if (i >= 0 && i < count) {
    types[i] = type;
    flags |= TANGENTS_DIRTY;
  }
  return i;
}

float DNonUniformHermiteSpline::GetEndGap() const {
  return count < 2 ? 0 : std::fabs(values[count - 1] - values[0]);
}

void DNonUniformHermiteSpline::ComputeTangents() {
  int n = count;
  bool closed = flags & CLOSED;
  auto at = [&](int k, float shift = 0) { return Knot{values[k], times[k] + shift}; };
  for (int i = 0; i < n; i++) {
    if (n == 1) { // no neighbours: a constant
      tangent[i] = tangentOut[i] = 0;
      continue;
    }
    Knot p1 = at(i);
    // In a closed spline the last point stands for the first again, so the point before the first
    // is n - 2, one period earlier. With times 0, 1, 2, 3 and period 3 that is point 2 at time -1.
    // An open spline repeats its end point instead.
    Knot p0 = i > 0 ? at(i - 1) : closed ? at(n - 2, -period) : at(0);
    Knot p2 = i < n - 1 ? at(i + 1) : closed ? at(1, period) : at(n - 1);
    Knot p3 = i + 2 < n ? at(i + 2)
              : closed  ? at(i + 3 - n, period)
                        : at(i == n - 1 ? n - 1 : i + 1);
    // Both arrays are indexed by segment: tangent[i] is the slope at the start of segment i and
    // tangentOut[i] the slope at its end.
    Tangents(tangentMode, p0, p1, p2, p3, tangent[i], tangentOut[i]);
  }
  flags &= ~TANGENTS_DIRTY;
}

int DNonUniformHermiteSpline::FindSegment(float t) const {
  int lo = 0, hi = count;
  while (lo != hi) {
    int mid = (lo + hi) / 2;
    // Finds the first point later than t, then steps back one. For times 0, 2, 5, t = 2 gives
    // segment 1, t = 7 gives 2, and a t before the first time gives 0. Among equal times the last
    // point wins.
    if (t < times[mid])
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo > 0 ? lo - 1 : 0;
}

float DNonUniformHermiteSpline::SegmentParam(float t, int i) const {
  float u = t - times[i];
  // Only the lower end is clamped. The last point has no segment of its own and borrows the
  // previous span: with times 0, 2, 5, t = 7 gives 2 / 3, and later times go past 1.
  if (u < 0) u = 0;
  float span;
  if (i + 1 < count)
    span = times[i + 1] - times[i];
  else if (i == 0)
    span = 1;
  else
    span = times[i] - times[i - 1];
  // Repeated times would divide by zero; the segment is then a single point.
  return span != 0 ? u / span : 0;
}

float DNonUniformHermiteSpline::GetValueAt(float t, float *d1, float *d2) {
  if (count == 0 || t < 0) return 0;
  return GetValueInSegment(t, d1, d2, FindSegment(t));
}

float DNonUniformHermiteSpline::GetValueInSegment(float t, float *d1, float *d2, int i) {
  // Early returns such as this leave d1 and d2 unwritten.
  if (count == 0 || t < 0 || i < 0 || i >= count) return 0;
  if (flags & TANGENTS_DIRTY) ComputeTangents();
  float s = SegmentParam(t, i);
  float p0 = values[i];
  float p1 = i + 1 < count ? values[i + 1] : (flags & CLOSED) ? values[0] : p0;
  // d2 is passed on only when d1 is wanted too.
  return Hermite(p0, tangent[i], p1, tangentOut[i], s, d1, d1 ? d2 : nullptr);
}

float DNonUniformHermiteSpline::GetValueClamped(float t, float *d1, float *d2, int i) const {
  return OnTheFly(t, d1, d2, i, false);
}

float DNonUniformHermiteSpline::GetValueExtrapolated(float t, float *d1, float *d2, int i) const {
  return OnTheFly(t, d1, d2, i, true);
}

float DNonUniformHermiteSpline::OnTheFly(float t, float *d1, float *d2, int i,
                                         bool extrapolate) const {
  int n = count;
  if (n == 0 || t < 0) return 0;
  if (i == -1) i = FindSegment(t);
  if (i < 0 || i >= n) return 0;
  float s = SegmentParam(t, i);
  // Has to precede the neighbour lookup, where a single point would make at(1) and at(n - 2) index
  // outside the points.
  if (n == 1) // no neighbours: a constant
    return Hermite(values[0], 0, values[0], 0, s, d1, d2);

  auto at = [&](int k) { return Knot{values[k], times[k]}; };
  // Reflects k through an end point, so the curve carries on with the slope of its end segment:
  // value 3 at time 3 about value 5 at time 4 gives value 7 at time 5.
  auto mirror = [](Knot about, Knot k) {
    return Knot{2 * about.value - k.value, 2 * about.time - k.time};
  };
  Knot p0, p1 = at(i), p2, p3;
  if (flags & CLOSED) {
    p0 = i > 0 ? at(i - 1) : at(n - 1);
    p2 = i < n - 1 ? at(i + 1) : at(0);
    p3 = i + 2 < n ? at(i + 2) : at(i + 2 - n);
  } else if (!extrapolate) {
    p0 = i > 0 ? at(i - 1) : at(0);
    p2 = i < n - 1 ? at(i + 1) : at(n - 1);
    p3 = i + 2 < n ? at(i + 2) : at(i == n - 1 ? n - 1 : i + 1);
  } else {
    p0 = i > 0 ? at(i - 1) : mirror(at(0), at(1));
    p2 = i < n - 1 ? at(i + 1) : mirror(at(n - 1), at(n - 2));
    // Uses p2, so it must come after it; in the last segment p2 is itself a reflected point.
    p3 = i + 2 < n ? at(i + 2) : mirror(p2, p1);
  }
  float m0, m1;
  Tangents(tangentMode, p0, p1, p2, p3, m0, m1);
  return Hermite(p1.value, m0, p2.value, m1, s, d1, d2);
}
