// Skeletal animation clips: a key is a timed position and rotation, a track
// holds the keys of one bone, a sequence (clip) holds up to 100 track slots
// (slot j drives every bone whose track index is j), and a DAnimation holds
// a model's clips. Fixed capacities: 500 keys a track, 99 counted track
// slots, 19 sequences; the excess is dropped.
#pragma once

#include "kzm/math/dquaternion.h"
#include "vendax/core/qstring.h"

#include <algorithm>
#include <memory>
#include <vector>

class QFile;
class DAnimSequence;

struct DAnimKey {
  enum { HAS_POSITION = 0x1 }; // flags, set by the ASE importer

  float position[3] = {0, 0, 0};
  DQuaternion rotation;       // identity
  float extra[3] = {0, 0, 0}; // kept in files, not used in sampling
  float time = 0;
  int flags = 0;
};

// What sampling reads of a key, packed into half a cache line.
struct alignas(32) DAnimPackedKey {
  float time;
  float position[3];
  DQuaternion rotation;
};

// The index the key search starts at: t / duration x key count. A pose
// over many tracks divides once and hands the phase t / duration to
// kzmGuessKeyAt.
inline int kzmGuessKeyAt(float phase, int n) {
  float g = phase * float(n);
  return g >= 0 ? (g < float(n) ? int(g) : n) : 0;
}
inline float kzmKeyPhase(float t, float clipDuration) {
  return clipDuration > 0 ? t / clipDuration : 0;
}
inline int kzmGuessKey(float t, float clipDuration, int n) {
  return kzmGuessKeyAt(kzmKeyPhase(t, clipDuration), n);
}

// The keys around t among n keys of ascending time, scanning upwards from
// guess. A guess at or before t's place gives the pair around t; a guess
// beyond it gives the pair at the guess (the caller extrapolates); past the
// last key prev is the last key and next null.
template <class Key>
[[gnu::always_inline]] inline void kzmFindKeys(const Key *keys, int n, float t, int guess,
                                               const Key *&prev, const Key *&next) {
  prev = next = nullptr;
  guess = std::clamp(guess, 0, n);
  int a = -1;
  for (int i = guess; i < n; i++) {
    if (keys[i].time > t) {
      a = i;
      break;
    }
    prev = &keys[i];
  }
  if (a < 0) {
    prev = n ? &keys[n - 1] : nullptr;
    return;
  }
  if (a == 0) {
    prev = &keys[0];
    next = n > 1 ? &keys[1] : nullptr;
    return;
  }
  next = &keys[a];
  if (!prev) prev = &keys[a - 1];
}

// Where a pose reads a track: key prev alone (next -1), or prev and next
// with f the fraction of the way from one to the other.
struct DAnimKeyPair {
  int prev = -1, next = -1;
  float f = 0;
};

// The pair for time t in a clip of the given duration, among n > 0 keys.
// Without a duration only the first key is read; two keys at one time give
// the earlier.
// Inlined: a pose calls it for every track, and a call returning the
// pair through memory costs as much as the search.
template <class Key>
[[gnu::always_inline]] inline DAnimKeyPair kzmLocateKeysAt(const Key *keys, int n, float t,
                                                           float duration, float phase) {
  const Key *prev = keys, *next = nullptr;
  if (duration > 0) kzmFindKeys(keys, n, t, kzmGuessKeyAt(phase, n), prev, next);
  DAnimKeyPair pair;
  pair.prev = int(prev - keys);
  float span = next ? next->time - prev->time : 0;
  if (prev->time == t || !next || span == 0) return pair;
  pair.next = int(next - keys);
  pair.f = (t - prev->time) / span;
  return pair;
}
template <class Key> DAnimKeyPair kzmLocateKeys(const Key *keys, int n, float t, float duration) {
  return kzmLocateKeysAt(keys, n, t, duration, kzmKeyPhase(t, duration));
}

class DAnimTrack {
public:
  enum { MAX_KEYS = 500 };

  DAnimTrack() = default;
  DAnimTrack(const DAnimTrack &) = delete;
  DAnimTrack &operator=(const DAnimTrack &) = delete;

  // Keys must come in ascending time for the key search; beyond 500 they
  // are dropped (false).
  bool AddKey(const DAnimKey &key);
  DAnimKey *GetKey(int i); // the key may be changed through it
  const DAnimKey *GetKey(int i) const { return &keys_[i]; }
  const DAnimKey *GetKeys() const { return keys_.data(); }
  int GetKeyCount() const { return int(keys_.size()); }
  const DAnimKey *GetLastKey() const { return keys_.empty() ? nullptr : &keys_.back(); }
  void RemoveKey(int i); // i within 0..count-1
  void FindKeys(float t, int guess, const DAnimKey *&prev, const DAnimKey *&next) const {
    kzmFindKeys(keys_.data(), GetKeyCount(), t, guess, prev, next);
  }
  int GuessKey(float t, float clipDuration) const {
    return kzmGuessKey(t, clipDuration, GetKeyCount());
  }

  float unused = 0;

private:
  friend class DAnimSequence;
  void keysChanged();

  std::vector<DAnimKey> keys_;
  DAnimSequence *owner_ = nullptr; // the sequence whose packed copy holds these keys
};

class DAnimSequence {
public:
  enum { MAX_TRACKS = 100, TRACK_LIMIT = 99 };

  DAnimSequence() = default;
  explicit DAnimSequence(const char *clipName) : name_(clipName) {}
  DAnimSequence(const DAnimSequence &) = delete;
  DAnimSequence &operator=(const DAnimSequence &) = delete;
  ~DAnimSequence();

  // Takes the track (may be null, to keep slot numbers). A slot outside
  // 0..99 means the next free one. -1, storing nothing, when 99 slots are
  // counted. A track already in the slot is deleted.
  int SetTrack(DAnimTrack *track, int slot);
  void RemoveTrack(int i);
  DAnimTrack *GetTrack(int i) const {
    return i >= 0 && i < MAX_TRACKS ? tracks_[i].get() : nullptr;
  }
  int GetTrackCount() const { return trackCount_; }
  // The track whose last key is latest (the first in slot order on a tie).
  DAnimTrack *GetLongestTrack() const;

  const char *GetName() const { return name_.GetCString(); }
  void SetName(const char *n) { name_ = n; }
  float GetDuration() const { return duration_; }
  void SetDuration(float d) { duration_ = d; }

  // Sampling reads a packed copy of every track's keys in one block, made
  // when the clip is loaded or starts to play: it touches a fraction of the
  // memory of the tracks. When all tracks have the same key times (as
  // exported clips do) the block is time-major, key k of every slot side by
  // side, and a pose finds its key pair once for all tracks (LocateShared);
  // otherwise it holds the tracks one after another. Changing a track or
  // its keys makes the copy stale, and sampling reads the tracks until Pack
  // runs again.
  void Pack();
  bool IsPacked() const { return packed_; }
  // The packed keys of slot i: key k is keys[k x stride] (count 0 for an
  // empty slot). Packed clips only.
  const DAnimPackedKey *GetPackedKeys(int i, int &count, int &stride) const {
    stride = packedStride_;
    if (i < 0 || i >= int(packedTracks_.size())) {
      count = 0;
      return nullptr;
    }
    count = packedTracks_[size_t(i)].count;
    return packedKeys_.data() + packedTracks_[size_t(i)].first;
  }
  // The key pair of every track at t when the packed block is time-major;
  // false (pair untouched) otherwise.
  bool LocateShared(float t, DAnimKeyPair &pair) const {
    if (!packed_ || packedTimes_.empty()) return false;
    pair = kzmLocateKeys(packedTimes_.data(), int(packedTimes_.size()), t, duration_);
    return true;
  }

private:
  friend class DAnimTrack;
  struct PackedTrack {
    int first, count;
  };
  struct KeyTime {
    float time;
  };
  const DAnimTrack *sharedKeyTimes() const;

  qstring name_;
  float duration_ = 0;
  int trackCount_ = 0;
  bool packed_ = false;
  std::vector<PackedTrack> packedTracks_; // by slot, up to the track count
  std::vector<DAnimPackedKey> packedKeys_;
  std::vector<KeyTime> packedTimes_; // time-major: the times all tracks share
  int packedStride_ = 1;
  std::unique_ptr<DAnimTrack> tracks_[MAX_TRACKS];
};

inline void DAnimTrack::keysChanged() {
  if (owner_) owner_->packed_ = false;
}

inline DAnimKey *DAnimTrack::GetKey(int i) {
  keysChanged();
  return &keys_[i];
}

class DAnimation {
public:
  enum { MAX_SEQUENCES = 19 };

  DAnimation() = default;
  DAnimation(const DAnimation &) = delete;
  DAnimation &operator=(const DAnimation &) = delete;

  // Takes the sequence; false (not taken) when 19 are present.
  bool AddSequence(DAnimSequence *sequence);
  bool RemoveSequence(int i);
  DAnimSequence *GetSequence(int i) const {
    return i >= 0 && i < sequenceCount_ ? sequences_[i].get() : nullptr;
  }
  int GetSequenceCount() const { return sequenceCount_; }
  float GetFrameTime() const { return frameTime_; }
  void SetFrameTime(float t) { frameTime_ = t; }

  // The animation section of the .anim file.
  bool Import(QFile *f);
  void Export(QFile *f) const;

  // A new clip from keys first..end-1 of clip i, times re-based on key first.
  bool CutSequence(int i, const char *cutName, int first, int end);

private:
  int sequenceCount_ = 0;
  std::unique_ptr<DAnimSequence> sequences_[MAX_SEQUENCES + 1];
  float frameTime_ = 0.033f;
};
