// Skeletal animation clips: a key is a timed position and rotation, a track
// holds the keys of one bone, a sequence (clip) holds up to 100 track slots
// (slot j drives every bone whose track index is j), and a DAnimation holds
// a model's clips. Fixed capacities: 500 keys a track, 99 counted track
// slots, 19 sequences; the excess is dropped.
#pragma once

#include "kzm/math/dquaternion.h"
#include "vendax/core/qstring.h"

#include <memory>
#include <vector>

class QFile;

struct DAnimKey {
  enum { HAS_POSITION = 0x1 }; // flags, set by the ASE importer

  float position[3] = {0, 0, 0};
  DQuaternion rotation;       // identity
  float extra[3] = {0, 0, 0}; // kept in files, not used in sampling
  float time = 0;
  int flags = 0;
};

class DAnimTrack {
public:
  enum { MAX_KEYS = 500 };

  // Keys must come in ascending time for the key search; beyond 500 they
  // are dropped (false).
  bool AddKey(const DAnimKey &key);
  DAnimKey *GetKey(int i) { return &keys_[i]; }
  const DAnimKey *GetKey(int i) const { return &keys_[i]; }
  int GetKeyCount() const { return int(keys_.size()); }
  const DAnimKey *GetLastKey() const { return keys_.empty() ? nullptr : &keys_.back(); }
  void RemoveKey(int i); // i within 0..count-1
  // The keys around t, searching upwards from guess; see the .cpp.
  void FindKeys(float t, int guess, const DAnimKey *&prev, const DAnimKey *&next) const;
  // The index sampling starts its search at: t / duration x key count.
  int GuessKey(float t, float clipDuration) const {
    float g = clipDuration > 0 ? t / clipDuration * float(keys_.size()) : 0;
    return g >= 0 ? (g < float(keys_.size()) ? int(g) : int(keys_.size())) : 0;
  }

  float unused = 0;

private:
  std::vector<DAnimKey> keys_;
};

class DAnimSequence {
public:
  enum { MAX_TRACKS = 100, TRACK_LIMIT = 99 };

  DAnimSequence() = default;
  explicit DAnimSequence(const char *clipName) : name_(clipName) {}
  DAnimSequence(const DAnimSequence &) = delete;
  DAnimSequence &operator=(const DAnimSequence &) = delete;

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

private:
  qstring name_;
  float duration_ = 0;
  int trackCount_ = 0;
  std::unique_ptr<DAnimTrack> tracks_[MAX_TRACKS];
};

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
