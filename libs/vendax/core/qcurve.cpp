/*
 * Keeps a curve's points in one growable array ordered by x, and edits, evaluates and stores them.
 * FindIndex carries the ordering: AddPoint inserts at the index it returns, and GetValue
 * interpolates between the records on either side of that index. The first count_ records of
 * points_ are in use and the rest up to capacity_ are spare, so count_ must not exceed capacity_.
 * After a failed allocation points_ is null and both numbers are 0, and loops over the points then
 * do nothing. Load and Save build their keys through the same two helpers, so a changed key must
 * change in both.
 */
#include "vendax/core/qcurve.h"

#include "vendax/core/curvekeys.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"

#include <climits>
#include <cstring>

namespace {

constexpr int GROWTH = 50; // spare records after a load or a full array

} // namespace

QCurve::QCurve()
    : xname("X-axis"), yname("Y-axis"), xsteps(20), ysteps(20), xmin(0), ymin(0), xmax(100.0f),
      ymax(100.0f), points_(nullptr), count_(0), capacity_(0), source_("<not-loaded>") {
  AllocPoints(GROWTH);
}

QCurve::~QCurve() { qfree(points_); }

// Logs before the reset, since the message shows count_. Clearing the pointer and both numbers
// together keeps later calls from indexing the freed array.
void QCurve::OutOfMemory() {
  qerr("QCurve: out of memory for point array (%d pts)\n", count_);
  qfree(points_);
  points_ = nullptr;
  count_ = capacity_ = 0;
}

void QCurve::AllocPoints(int n) {
  if (n < 0) {
    OutOfMemory();
    return;
  }
  QCurvePoint *p = nullptr;
  if (n > 0) {
    p = static_cast<QCurvePoint *>(qcalloc(sizeof(QCurvePoint) * size_t(n)));
    if (!p) {
      OutOfMemory();
      return;
    }
    // Copies what both arrays can hold: shrinking from 100 to 20 keeps records 0..19. Without an
    // old array capacity_ is 0, so memcpy isn't called with a null source.
    int keep = n < capacity_ ? n : capacity_;
    if (keep > 0) memcpy(p, points_, sizeof(QCurvePoint) * size_t(keep));
  }
  qfree(points_);
  points_ = p;
  capacity_ = n;
  if (count_ > n) count_ = n;
}

void QCurve::Clear() { count_ = 0; }

QCurvePoint *QCurve::GetPoint(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  return &points_[i];
}

// Equal x values are passed over: with points at 0, 10, 10, 20, looking up 10 gives 3. The linear
// scan depends on the ascending order.
int QCurve::FindIndex(float x) const {
  int i = 0;
  while (i < count_ && !(points_[i].x > x)) i++;
  return i;
}

int QCurve::AddPoint(float x, float y, int type) {
  if (capacity_ < count_ + 1) {
    qmsg("allocpts addpoint\n");
    // Compared this way round so that the addition below can't overflow int.
    if (count_ > INT_MAX - GROWTH) {
      OutOfMemory();
      return -1;
    }
    AllocPoints(count_ + GROWTH);
    if (capacity_ < count_ + 1) return -1;
  }
  int i = FindIndex(x);
  // Opens a gap of one record. The ranges overlap, hence memmove, and the capacity check above
  // guarantees room for the record that lands at index count_.
  memmove(&points_[i + 1], &points_[i], sizeof(QCurvePoint) * size_t(count_ - i));
  points_[i] = QCurvePoint{x, y, 0, int16_t(type), 0};
  count_++;
  return i;
}

void QCurve::MovePoint(int i, float x, float y) {
  if (i < 0 || i >= count_) return;
  // Written so that a NaN x is refused too: it would break the order.
  if (i > 0 && !(x >= points_[i - 1].x)) return;
  // Equality is allowed: between neighbours at 10 and 20 both 10 and 20 are accepted, while 21
  // leaves the point as it was.
  if (i < count_ - 1 && !(x <= points_[i + 1].x)) return;
  points_[i].x = x;
  points_[i].y = y;
}

void QCurve::RemovePoint(int i) {
  if (i < 0 || i >= count_) return;
  memmove(&points_[i], &points_[i + 1], sizeof(QCurvePoint) * size_t(count_ - i - 1));
  count_--;
}

void QCurve::SetPointType(int i, int type) {
  if (i >= 0 && i < count_) points_[i].type = int16_t(type);
}

int QCurve::GetPointType(int i) const { return i >= 0 && i < count_ ? points_[i].type : 0; }

void QCurve::Scale(float fx, float fy) {
  for (int i = 0; i < count_; i++) {
    points_[i].x *= fx;
    points_[i].y *= fy;
  }
}

void QCurve::Offset(float dx, float dy) {
  for (int i = 0; i < count_; i++) {
    points_[i].x += dx;
    points_[i].y += dy;
  }
}

// The extremes start from the first point, so that values beyond the
// sentinels still count.
float QCurve::GetMaxY(float *x) const {
  // These values survive only when the curve is empty.
  float best = -9999999.0f, at = -9999999.0f;
  for (int i = 0; i < count_; i++) {
    if (i == 0 || points_[i].y > best) {
      best = points_[i].y;
      at = points_[i].x;
    }
  }
  if (x) *x = at;
  return best;
}

float QCurve::GetMinY(float *x) const {
  float best = 9999999.0f, at = 9999999.0f;
  for (int i = 0; i < count_; i++) {
    if (i == 0 || points_[i].y < best) {
      best = points_[i].y;
      at = points_[i].x;
    }
  }
  if (x) *x = at;
  return best;
}

bool QCurve::NormalizeY() {
  if (count_ == 0) return false;
  float lo = points_[0].y, hi = points_[0].y;
  for (int i = 1; i < count_; i++) {
    if (points_[i].y < lo) lo = points_[i].y;
    if (points_[i].y > hi) hi = points_[i].y;
  }
  // Phrased as "not at least 0.1" so that a NaN spread is refused too. Values 2, 4 and 6 become 0,
  // 0.5 and 1.
  if (!(hi - lo >= 0.1f)) return false;
  for (int i = 0; i < count_; i++) points_[i].y = (points_[i].y - lo) / (hi - lo);
  return true;
}

float QCurve::GetValue(float x) const {
  if (count_ <= 0) return 0;
  int i = FindIndex(x);
  // Every point has a greater x, so the first enabled point's value is held to the left; 0 when
  // all are disabled.
  if (i == 0) {
    for (int k = 0; k < count_; k++)
      if (!(points_[k].flags & QCurvePoint::DISABLED)) return points_[k].y;
    return 0;
  }
  if (i == count_) {
    for (int k = count_ - 1; k >= 0; k--)
      if (!(points_[k].flags & QCurvePoint::DISABLED)) return points_[k].y;
    return 0;
  }
  // Steps left over disabled points, so the segment may start several records before i.
  int j = i - 1;
  while (j >= 0 && (points_[j].flags & QCurvePoint::DISABLED)) j--;
  if (j < 0) return points_[i].y;
  const QCurvePoint &a = points_[j], &b = points_[i];
  // The search leaves a.x <= x < b.x, so the divisor is above zero. From (0, 0) to (10, 5), x = 4
  // gives 0 + 4 / 10 * 5 = 2.
  return a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y);
}

bool QCurve::Load(QInfo *info, const char *name) {
  if (!info) return false;
  source_ = info->GetFileName();
  info->GetString(CurveKey(name, ".xname").c_str(), xname, "");
  info->GetString(CurveKey(name, ".yname").c_str(), yname, "");
  xsteps = info->GetInt(CurveKey(name, ".xsteps").c_str(), 0);
  ysteps = info->GetInt(CurveKey(name, ".ysteps").c_str(), 0);
  xmin = info->GetFloat(CurveKey(name, ".xmin").c_str(), 0);
  ymin = info->GetFloat(CurveKey(name, ".ymin").c_str(), 0);
  xmax = info->GetFloat(CurveKey(name, ".xmax").c_str(), 0);
  ymax = info->GetFloat(CurveKey(name, ".ymax").c_str(), 0);

  int n = info->GetInt(CurveKey(name, ".points").c_str(), 0);
  // Tested before the count sizes an array. The axis fields have already been replaced when this
  // fails.
  if (n > 0 && !CurveCountHeld(info, n)) {
    qerr("QCurve: '%s' declares %d points, more than it holds\n", source_.GetCString(), n);
    count_ = 0;
    return false;
  }
  count_ = n < 0 ? 0 : n;
  if (count_ > INT_MAX - GROWTH) {
    OutOfMemory();
    return false;
  }
  // count_ already holds the new number; AllocPoints would cut it to the capacity, which the added
  // spare records rule out.
  AllocPoints(count_ + GROWTH);
  if (!points_) return false;
  for (int k = 0; k < count_; k++) {
    QCurvePoint &p = points_[k];
    p.x = info->GetFloat(CurvePointKey(name, k, "x").c_str(), 0);
    p.y = info->GetFloat(CurvePointKey(name, k, "y").c_str(), 0);
    p.type = int16_t(info->GetInt(CurvePointKey(name, k, "type").c_str(), 1));
    p.spare = 0;
    p.flags = 0;
  }
  return true;
}

bool QCurve::Save(QInfo *info, const char *name) {
  if (!info) return false;
  bool ok = info->SetString(CurveKey(name, ".xname").c_str(), xname);
  ok &= info->SetString(CurveKey(name, ".yname").c_str(), yname);
  ok &= info->SetInt(CurveKey(name, ".xsteps").c_str(), xsteps);
  ok &= info->SetInt(CurveKey(name, ".ysteps").c_str(), ysteps);
  ok &= info->SetFloat(CurveKey(name, ".xmin").c_str(), xmin);
  ok &= info->SetFloat(CurveKey(name, ".ymin").c_str(), ymin);
  ok &= info->SetFloat(CurveKey(name, ".xmax").c_str(), xmax);
  ok &= info->SetFloat(CurveKey(name, ".ymax").c_str(), ymax);
  ok &= info->SetInt(CurveKey(name, ".points").c_str(), count_);
  for (int k = 0; k < count_; k++) {
    ok &= info->SetFloat(CurvePointKey(name, k, "x").c_str(), points_[k].x);
    ok &= info->SetFloat(CurvePointKey(name, k, "y").c_str(), points_[k].y);
    // Load takes a missing type as 1, so 1 isn't written. A type key left by an earlier save has
    // to go, or Load would read that old type.
    if (points_[k].type != 1)
      ok &= info->SetInt(CurvePointKey(name, k, "type").c_str(), points_[k].type);
    else
      CurveDropTypeKey(info, name, k);
  }
  CurveDropPointsFrom(info, name, count_);
  // Write stands first so that the file is written even when setting a key failed; the result
  // still reports the failure.
  return info->Write() && ok;
}
