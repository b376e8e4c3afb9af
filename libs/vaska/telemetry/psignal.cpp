/*
 * Records a signal's samples, resamples them from time to distance and answers queries about them.
 * Most methods go through View(), so the active axis decides which samples they see; WriteLive
 * uses the time view whatever the axis. Generatedistance reads the time views of both signals and,
 * on success, leaves this one on its new distance view. Searches and limits compare raw samples,
 * while GetValueAt applies the definition's factor and offset.
 */
#include "vaska/telemetry/psignal.h"

#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <algorithm>
#include <cstring>

namespace {

// Beyond this a distance range is damage, not a drive: 100000 km.
constexpr double MAX_DISTANCE_SAMPLES = 1e8;

// Below this a distance sample means "no position".
constexpr float NO_POSITION = -9998;

float *AllocSamples(int n) {
  return n > 0 ? static_cast<float *>(qcalloc(size_t(n) * sizeof(float))) : nullptr;
}

// Resets count and interval along with the pointer, so a freed view reads as empty and
// PositionIndex refuses it.
void FreeView(PAxisView &v) {
  qfree(v.samples);
  v = PAxisView();
}

} // namespace

PSignal::PSignal(int capacity, PSignalTypeDef *def, int flags,
                 std::shared_ptr<PSignalTypeDefs> table)
    : flags_(flags), def_(def), table_(std::move(table)) {
  if (!def_) {
    qerr("PSignal ctor; def may not be 0");
    def_ = new PSignalTypeDef;
    def_->SetUnit("?");
    flags_ |= OWNS_DEF;
  }
  PAxisView &v = views_[AXIS_TIME];
  v.samples = AllocSamples(capacity);
  if (!v.samples && capacity > 0) qerr("PSignal ctor; no memory for %d samples", capacity);
  // After a failed allocation the capacity is 0, so Sample drops values instead of writing through
  // a null pointer.
  v.capacity = v.samples ? capacity : 0;
}

PSignal::~PSignal() {
  FreeView(views_[AXIS_TIME]);
  FreeView(views_[AXIS_DISTANCE]);
  if (flags_ & OWNS_DEF) delete def_;
}

void PSignal::Sample(float value, int timeMs) {
  PAxisView &v = View();
  // The first sample places the view, also when it is taken at time 0.
  if (v.count == 0) v.start = float(timeMs) / 1000.0f;
  // With samples at 0 and 100 ms, the first leaves the interval at 0 and the second makes it 0.1
  // s. An interval set beforehand is kept.
  if (v.interval == 0) v.interval = float(timeMs) / 1000.0f;
  if (v.count < v.capacity) {
    v.samples[v.count++] = value;
    lastValue_ = value;
  } else if (!(flags_ & WARNED_FULL)) {
    qwarn("PSignal:Sample() - buffer full");
    flags_ |= WARNED_FULL;
  }
}

void PSignal::WriteLive(float value, int index) {
  PAxisView &v = views_[AXIS_TIME];
  // The sample at index itself is filled by the next write.
  if (lastLiveIndex_ > 0 && lastLiveIndex_ < index) {
    // The new value fills the gap since the last write: last index 3 and index 6 set samples 3, 4
    // and 5.
    int end = std::min(index, v.capacity);
    for (int i = lastLiveIndex_; i < end; i++) v.samples[i] = value;
  }
  lastLiveIndex_ = index;
  // The whole buffer counts as in use from the first live write, including samples not reached
  // yet.
  v.count = v.capacity;
  flags_ |= LIVE_WRITTEN;
  lastValue_ = value;
}

void PSignal::Clear() {
  for (PAxisView &v : views_) {
    if (v.samples) memset(v.samples, 0, size_t(v.count) * sizeof(float));
    v.count = 0;
  }
}

void PSignal::SetXAxis(int axis) {
  if (axis == AXIS_TIME || axis == AXIS_DISTANCE) axis_ = axis;
}

void PSignal::SetAxisView(const PAxisView *view) {
  PAxisView &v = View();
  v.start = view->start;
  v.interval = view->interval;
  v.count = std::clamp(view->count, 0, v.capacity);
}

bool PSignal::Generatedistance(PSignal *distance) {
  int distanceAxis = distance->axis_;
  // GetMinMax reads the active view, so both signals switch to time first. This also takes the
  // signal off the distance view freed below, so a failed build leaves it on the time axis.
  SetXAxis(AXIS_TIME);
  distance->SetXAxis(AXIS_TIME);
  FreeView(views_[AXIS_DISTANCE]);

  float min, max;
  distance->GetMinMax(&min, &max);
  double range = double(max) - double(min);
  // Negated so that a NaN range is refused as well.
  if (!(range >= 1)) {
    qwarn("PSignal:Generatedistance(); distance range is too low for any distance data "
          "(%.2f-%.2f)",
          double(min), double(max));
    return false;
  }
  if (range > MAX_DISTANCE_SAMPLES) {
    qwarn("PSignal:Generatedistance(); distance range is too large for distance data "
          "(%.2f-%.2f)",
          double(min), double(max));
    return false;
  }
  // A range of 250.7 m gives 250 samples, of which 249 count as in use.
  int n = int(range);
  PAxisView &out = views_[AXIS_DISTANCE];
  out.samples = AllocSamples(n);
  if (!out.samples) {
    qerr("PSignal:Generatedistance(); no memory for %d samples", n);
    return false;
  }
  out.capacity = n;
  out.count = n - 1;

  if (GetKey() == "distance") {
    for (int k = 0; k < n; k++) out.samples[k] = float(k);
  } else {
    const PAxisView &d = distance->views_[AXIS_TIME];
    const PAxisView &t = views_[AXIS_TIME];
    // Signals of a loaded file may differ in length: only rows both have.
    int rows = std::min(d.count, t.count);
    // The last metre written and its value; -1 until a row has a usable position.
    int w = -1;
    float u = 0;
    for (int i = 0; i < rows; i++) {
      float pos = d.samples[i];
      if (!(pos >= NO_POSITION)) continue;
      double at = double(pos) - double(min);
      // Keeps k inside the buffer: the first position n metres or more past min ends the fill.
      if (!(at > -1 && at < n)) break;
      int k = int(at);
      float v = t.samples[i];
      // From 2 at metre 10 to 4 at metre 14, metres 10 to 13 become 2, 2.5, 3 and 3.5. If the
      // metre repeats or goes back, the loop doesn't run and the later sample overwrites its
      // metre.
      if (w >= 0)
        for (int j = 0; j < k - w; j++) out.samples[w + j] = u + (v - u) * float(j) / float(k - w);
      out.samples[k] = v;
      u = v;
      w = k;
    }
  }
  out.start = 0;
  out.interval = 1;
  // Restored before this signal's own axis is set: when distance is this very signal, the last
  // call must win.
  distance->SetXAxis(distanceAxis);
  SetXAxis(AXIS_DISTANCE);
  flags_ &= ~LIVE_WRITTEN;
  return true;
}

// With start 0 and interval 0.1, x = 0.25 gives index 2 and fraction 0.5. An x less than one
// interval before start also passes, with index 0 and a negative fraction.
bool PSignal::PositionIndex(float x, int *i, float *frac) const {
  const PAxisView &v = View();
  if (v.interval == 0 || !v.samples) return false;
  float p = (x - v.start) / v.interval;
  // Index p cut toward zero must lie in 0..count-2.
  if (!(p > -1 && p < float(v.count - 1))) return false;
  *i = int(p);
  *frac = p - float(*i);
  return true;
}

bool PSignal::HasValueAt(float x) const {
  int i;
  float frac;
  return PositionIndex(x, &i, &frac);
}

float PSignal::GetValueAt(float x) const {
  int i;
  float frac;
  if (!PositionIndex(x, &i, &frac)) return 0;
  const float *s = View().samples;
  float a = s[i] * def_->GetFactor() + def_->GetOffset();
  float b = s[i + 1] * def_->GetFactor() + def_->GetOffset();
  return a + (b - a) * frac;
}

void PSignal::GetMinMax(float *min, float *max) const {
  const PAxisView &v = View();
  if (v.count <= 0) return GetDefRange(min, max);
  *min = 9999999;
  *max = -9999999;
  for (int i = 0; i < v.count; i++) {
    // Two separate tests, because the first sample usually has to set both limits.
    if (v.samples[i] < *min) *min = v.samples[i];
    if (v.samples[i] > *max) *max = v.samples[i];
  }
}

void PSignal::GetDefRange(float *min, float *max) const {
  *min = def_->GetMin();
  *max = def_->GetMax();
}

int PSignal::FindFirstAtOrAbove(float value) const {
  const PAxisView &v = View();
  for (int i = 0; i < v.count; i++)
    if (v.samples[i] >= value) return i;
  return -1;
}

// Finds the first run only, by exact comparison. For 1, 5, 5, 2 at interval 1 from 0, value 5
// gives 1 to 3, the position of the first differing sample; a run reaching the end stops at the
// last sample's position.
bool PSignal::FindValueRange(float value, float *from, float *to) const {
  const PAxisView &v = View();
  *from = *to = 0;
  int i = 0;
  while (i < v.count && v.samples[i] != value) i++;
  if (i == v.count) return false;
  *from = GetXOfIndex(i);
  int j = i + 1;
  while (j < v.count && v.samples[j] == value) j++;
  *to = GetXOfIndex(j < v.count ? j : v.count - 1);
  return true;
}
