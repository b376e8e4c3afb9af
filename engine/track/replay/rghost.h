// A ghost: one lap of a car sampled every key interval of lap time, driven
// again by a ghost car (a car without physics of its own) and kept in a
// ghost file ("GHST"). The scene owns its ghosts; the manager decides at each
// finish crossing which recording becomes the playback and the saving one.
//
// Threads: the step records keys and poses the ghost car from them; the main
// thread replaces a ghost's keys (a lap copied at the finish, a file loaded)
// only under the step lock (RStepLock), so the step never meets a half-made
// table. The few numbers the displays read while the step runs (count, lap
// time, visibility, last play time) are atomic words; a display wanting the
// keys themselves takes a copy under the step lock.
#pragma once

#include "kzm/math/dquaternion.h"
#include "kzm/math/dvector3.h"

#include <atomic>
#include <cstdint>

class RCar;

// One sample, 60 bytes in memory and in the file.
struct RGhostKey {
  RGhostKey(); // the neutral key
  float pos[3];
  float rot[4]; // quaternion, scalar first
  int32_t flags;
  float suspLength[4];
  float lateral;  // across the track, 0 left edge .. 1 right edge
  float speed;    // m/s
  float distance; // lap distance, m
};
static_assert(sizeof(RGhostKey) == 60, "a ghost key is 60 bytes in the file");

enum { RGHOSTKEY_BRAKING = 1 };

class RGhost {
public:
  enum { MAX_KEY = 6000, VERSION = 1, HEADER_SIZE = 20 };

  RGhost();
  ~RGhost();
  RGhost(const RGhost &) = delete;
  RGhost &operator=(const RGhost &) = delete;

  void ResetRecording();
  void CopyFrom(const RGhost &source);
  bool IsKeyTime(int t) const;
  void MakeKey(const RCar *car, RGhostKey &out) const;
  int Record(int t, const RGhostKey &key);
  void RecordByKey(int i, const RGhostKey &key);
  void GetKeyAt(int t, RGhostKey &out);
  void ApplyKey(const RGhostKey &key, RCar *ghostCar) const;
  int FindKeyByDistance(float distance) const;
  bool Save(const char *path) const;
  bool Load(const char *path);

  int GetKeyCount() const { return keyCount_.load(std::memory_order_relaxed); }
  int GetKeyInterval() const { return keyInterval_; }
  int GetLapTime() const { return lapTime_.load(std::memory_order_relaxed); }
  void SetLapTime(int t) { lapTime_.store(t, std::memory_order_relaxed); }
  int GetTimeOffset() const { return timeOffset_; }
  void SetTimeOffset(int t) { timeOffset_ = t; }
  float GetTimeScale() const { return timeScale_; }
  void SetTimeScale(float s) { timeScale_ = s; }
  int GetLastPlayTime() const { return lastPlayTime_.load(std::memory_order_relaxed); }
  int GetState() const { return state_.load(std::memory_order_relaxed); }
  bool IsEnabled() const { return (GetState() & 1) != 0; } // bit 0: visible
  void SetEnabled(bool on) {
    if (on)
      state_.fetch_or(1, std::memory_order_relaxed);
    else
      state_.fetch_and(~1, std::memory_order_relaxed);
  }
  const RGhostKey &GetKey(int i) const { return keys_[i]; }

private:
  std::atomic<int32_t> state_{1};
  RGhostKey *keys_ = nullptr;
  int32_t keyInterval_ = 100;
  std::atomic<int32_t> keyCount_{0};
  std::atomic<int32_t> lapTime_{0};
  int32_t timeOffset_ = 0;
  float timeScale_ = 1.0f;
  std::atomic<int32_t> lastPlayTime_{0};
};
