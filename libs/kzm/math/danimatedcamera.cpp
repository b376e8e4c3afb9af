/*
 * Stores the keyframes in one flat float array, KF_SIZE floats apiece, and interpolates between
 * them with splines built on demand. Changes to the set drop the splines, and GetKeyFrameAt
 * rebuilds them from the sorted keys when it finds none. The sort order underlies start time,
 * duration, range tests and spline offsets. In cyclic mode that order follows the path round the
 * wrap instead of ascending t. The cyclic flag and period are not part of Load or Save, so
 * SetCyclic has to come before keys are loaded or added for them to be sorted that way.
 */
#include "kzm/math/danimatedcamera.h"

#include "kzm/math/hermitespline.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace {

// Keyframe value of each spline channel.
constexpr int CHANNEL_KEY[] = {DAnimatedCamera::KF_X,   DAnimatedCamera::KF_Y,
                               DAnimatedCamera::KF_Z,   DAnimatedCamera::KF_PITCH,
                               DAnimatedCamera::KF_YAW, DAnimatedCamera::KF_ROLL,
                               DAnimatedCamera::KF_FOV};

// Settings key names in the order they are saved.
struct KeyName {
  const char *name;
  int index;
};
// Load and Save both walk this table, so renaming an entry leaves values saved under the old name
// unread.
constexpr KeyName KEY_NAMES[] = {
    {"fov", DAnimatedCamera::KF_FOV},     {"x", DAnimatedCamera::KF_X},
    {"y", DAnimatedCamera::KF_Y},         {"z", DAnimatedCamera::KF_Z},
    {"pitch", DAnimatedCamera::KF_PITCH}, {"roll", DAnimatedCamera::KF_ROLL},
    {"yaw", DAnimatedCamera::KF_YAW},     {"t", DAnimatedCamera::KF_T},
};

// Prefix "cam", n 2 and name "fov" give "cam.keyframe2.fov"; a null prefix counts as empty. The
// fixed buffer holds just the numbered middle part, so long prefixes are not cut.
std::string KeyPath(const char *prefix, int n, const char *name) {
  char buf[64];
  snprintf(buf, sizeof buf, ".keyframe%d.", n);
  return std::string(prefix ? prefix : "") + buf + name;
}

} // namespace

DAnimatedCamera::DAnimatedCamera(int capacity)
    : count(0), flags_(0), keyframes_(nullptr), capacity_(capacity > 0 ? capacity : 0),
      period_(0), splines_{} {
  // With no capacity, asked for or after a failed allocation, keyframes_ stays null and
  // SetKeyFrame refuses new keys because count equals capacity_.
  if (capacity_ > 0) {
    keyframes_ = static_cast<float *>(qcalloc(size_t(capacity_) * KF_SIZE * sizeof(float)));
    if (!keyframes_) {
      qerr("DAnimatedCamera: out of memory for %d keyframes", capacity_);
      capacity_ = 0;
    }
  }
}

DAnimatedCamera::~DAnimatedCamera() {
  DropSplines();
  qfree(keyframes_);
}

void DAnimatedCamera::SetCyclic(float period) {
  flags_ |= CYCLIC;
  period_ = period;
}

// The null pointers left here are what tells GetKeyFrameAt to rebuild, so code that changes keys
// must come through this.
void DAnimatedCamera::DropSplines() {
  for (DNonUniformHermiteSpline *&s : splines_) {
    delete s;
    s = nullptr;
  }
}

void DAnimatedCamera::SetKeyFrame(const float *key) {
  DropSplines();
  // The match is exact float equality. A full camera can still replace a key whose t is already
  // present.
  int i = FindKeyFrame(key[KF_T]);
  if (i < 0) {
    if (count == capacity_) {
      qwarn("DAnimatedCamera:SetKeyFrame() out of keyframe space");
      return;
    }
    i = count++;
  }
  for (int k = 0; k < KF_SIZE; k++) Key(i)[k] = key[k];
  // Sorting may move the key just written, so an index found earlier is no longer valid.
  SortKeyFrames();
}

void DAnimatedCamera::RemoveKeyFrame(int i) {
  if (i < 0 || i >= count) {
    qwarn("DAnimatedCamera::RemoveKeyFrame(%d) out of range 0..%d", i, count - 1);
    return;
  }
  DropSplines();
  for (int j = i; j < count - 1; j++)
    for (int k = 0; k < KF_SIZE; k++) Key(j)[k] = Key(j + 1)[k];
  count--;
}

void DAnimatedCamera::Clear() {
  DropSplines();
  count = 0;
}

float *DAnimatedCamera::GetKeyFrame(int i) { return i >= 0 && i < count ? Key(i) : nullptr; }

int DAnimatedCamera::FindKeyFrame(float t) const {
  for (int i = 0; i < count; i++)
    if (Key(i)[KF_T] == t) return i;
  return -1;
}

float DAnimatedCamera::GetStartTime() const { return count ? Key(0)[KF_T] : 0; }
float DAnimatedCamera::GetEndTime() const { return count ? Key(count - 1)[KF_T] : 0; }

// Scans all keys because cyclic order need not begin with the smallest t: in the order 900, 950,
// 100 the start time is 900 and the minimum 100.
float DAnimatedCamera::GetMinTime() const {
  float t = 999999;
  for (int i = 0; i < count; i++) t = std::min(t, Key(i)[KF_T]);
  return t;
}

float DAnimatedCamera::GetMaxTime() const {
  float t = -999999;
  for (int i = 0; i < count; i++) t = std::max(t, Key(i)[KF_T]);
  return t;
}

// With period 1000, t 900 and 100 differ by -800, more than half the period, so the distance is
// 200. Both t must lie within one period of each other.
float DAnimatedCamera::KeyDistance(const float *a, const float *b) const {
  float d = b[KF_T] - a[KF_T];
  if (!(flags_ & CYCLIC) || std::fabs(d) <= period_ / 2) return std::fabs(d);
  return d < 0 ? d + period_ : period_ - d; // the shorter way round
}

float DAnimatedCamera::GetDuration() const {
  return count < 2 ? 0 : KeyDistance(Key(0), Key(count - 1));
}

bool DAnimatedCamera::IsInRange(float t) const {
  if (count < 2) return false;
  float start = GetStartTime(), end = start + GetDuration();
  // Keys from 900 to 100 with period 1000 span 900 to 1100, so t 50 is matched as 1050.
  float wrapped = t + ((flags_ & CYCLIC) ? period_ : 0);
  return (start <= t && t <= end) || (start <= wrapped && wrapped <= end);
}

void DAnimatedCamera::SwapKeys(int i, int j) {
  for (int k = 0; k < KF_SIZE; k++) std::swap(Key(i)[k], Key(j)[k]);
}

void DAnimatedCamera::SortKeyFrames() {
  DropSplines();
  if (!(flags_ & CYCLIC)) {
    for (int i = 0; i < count; i++)
      for (int j = i + 1; j < count; j++)
        if (Key(j)[KF_T] < Key(i)[KF_T]) SwapKeys(i, j);
    return;
  }
  // Start at one end of the widest gap, then go round by key distance.
  int bi = 0, bj = 0;
  // Cyclic example with period 1000 and keys 100, 900, 950: the widest pair is 100 and 900 at
  // distance 200, across the wrap, so 900 goes first and the result is 900, 950, 100.
  float best = 0;
  for (int i = 0; i < count; i++)
    for (int j = i + 1; j < count; j++) {
      float d = KeyDistance(Key(i), Key(j));
      if (d > best) {
        best = d;
        bi = i;
        bj = j;
      }
    }
  float ti = Key(bi)[KF_T], tj = Key(bj)[KF_T];
  int start;
  if (std::fabs(ti - tj) > period_ / 2)
    start = tj >= ti ? bj : bi; // the short way crosses the wrap: the larger t
  else
    start = tj > ti ? bi : bj;
  if (start != 0) SwapKeys(0, start);
  for (int i = 1; i < count; i++)
    for (int j = i + 1; j < count; j++)
      if (KeyDistance(Key(0), Key(j)) < KeyDistance(Key(0), Key(i))) SwapKeys(i, j);
}

// Overwrites the pointers without freeing them, so it may run only after DropSplines or on a new
// object.
void DAnimatedCamera::BuildSplines() {
  for (DNonUniformHermiteSpline *&s : splines_) s = new DNonUniformHermiteSpline;
  float t0 = count ? Key(0)[KF_T] : 0;
  for (int i = 0; i < count; i++) {
    float offset = Key(i)[KF_T] - t0;
    // A key past the wrap has a smaller t than the first: 100 after 900 with period 1000 gives
    // -800, then 200.
    if (offset < 0) offset += period_;
    for (int c = 0; c < CHANNELS; c++) splines_[c]->AddPoint(offset, Key(i)[CHANNEL_KEY[c]], -1);
  }
}

void DAnimatedCamera::GetKeyFrameAt(float t, float *out) {
  if (!splines_[0]) BuildSplines();
  // With no keyframes, out is left untouched, so the caller needs its own defaults.
  if (count == 0) return;
  if (count == 1) {
    for (int k = 0; k < KF_SIZE; k++) out[k] = Key(0)[k];
    out[KF_T] = t;
    return;
  }
  out[KF_T] = t;
  for (int c = 0; c < CHANNELS; c++)
    out[CHANNEL_KEY[c]] = splines_[c]->GetValueClamped(t, nullptr, nullptr, -1);
}

void DAnimatedCamera::Load(QInfo *info, const char *prefix) {
  DropSplines();
  int n = info->GetInt((std::string(prefix ? prefix : "") + ".count").c_str(), 0);
  if (n < 0) n = 0; // a damaged file holds no keyframes rather than a negative count
  if (n > capacity_) {
    qwarn("DAnimatedCamera:Load(); more keyframes in file than allocated; capping");
    n = capacity_;
  }
  count = n;
  for (int i = 0; i < n; i++)
    for (const KeyName &k : KEY_NAMES)
      Key(i)[k.index] = info->GetFloat(KeyPath(prefix, i, k.name).c_str(), 0);
  // The file's order is not relied on; keys are sorted by the current cyclic setting.
  SortKeyFrames();
}

void DAnimatedCamera::Save(QInfo *info, const char *prefix) const {
  info->SetIntUnlessDefault((std::string(prefix ? prefix : "") + ".count").c_str(), count, 0);
  for (int i = 0; i < count; i++)
    for (const KeyName &k : KEY_NAMES)
      info->SetFloat(KeyPath(prefix, i, k.name).c_str(), Key(i)[k.index]);
}

void DAnimatedCamera::Dump(const char *label) const {
  qmsg("%s: %d keyframes\n", label ? label : "", count);
  for (int i = 0; i < count; i++) qmsg("kf[%d]: t=%.2f\n", i, Key(i)[KF_T]);
}

// Works on this object itself: its keyframes are discarded and it stays cyclic with period 1000.
// Four free slots are needed to hold all the test keys.
void DAnimatedCamera::SelfTest() {
  qmsg("DAnimatedCamera::SelfTest\n");
  SetCyclic(1000);
  DropSplines();
  count = 0;
  for (float t : {0.0f, 300.0f, 200.0f, 100.0f}) {
    float key[KF_SIZE] = {t};
    SetKeyFrame(key);
  }
  Dump("Presort");
}
