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
  DQuaternion rotation; // identity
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
  DAnimKey *GetKey(int i) { return &keys[i]; }
  const DAnimKey *GetKey(int i) const { return &keys[i]; }
  int GetKeyCount() const { return int(keys.size()); }
  const DAnimKey *GetLastKey() const { return keys.empty() ? nullptr : &keys.back(); }
  void RemoveKey(int i); // i within 0..count-1
  // The keys around t, searching upwards from guess; see the .cpp.
  void FindKeys(float t, int guess, const DAnimKey *&prev, const DAnimKey *&next) const;
  // The index sampling starts its search at: t / duration x key count.
  int GuessKey(float t, float duration) const {
    float g = duration > 0 ? t / duration * float(keys.size()) : 0;
    return g >= 0 ? (g < float(keys.size()) ? int(g) : int(keys.size())) : 0;
  }

  float unused = 0;

private:
  std::vector<DAnimKey> keys;
};

class DAnimSequence {
public:
  enum { MAX_TRACKS = 100, TRACK_LIMIT = 99 };

  DAnimSequence() = default;
  explicit DAnimSequence(const char *name) : name(name) {}
  DAnimSequence(const DAnimSequence &) = delete;
  DAnimSequence &operator=(const DAnimSequence &) = delete;

  // Takes the track (may be null, to keep slot numbers). A slot outside
  // 0..99 means the next free one. -1, storing nothing, when 99 slots are
  // counted. A track already in the slot is deleted.
  int SetTrack(DAnimTrack *track, int slot);
  void RemoveTrack(int i);
  DAnimTrack *GetTrack(int i) const {
    return i >= 0 && i < MAX_TRACKS ? tracks[i].get() : nullptr;
  }
  int GetTrackCount() const { return trackCount; }
  // The track whose last key is latest (the first in slot order on a tie).
  DAnimTrack *GetLongestTrack() const;

  const char *GetName() const { return name.GetCString(); }
  void SetName(const char *n) { name = n; }
  float GetDuration() const { return duration; }
  void SetDuration(float d) { duration = d; }

private:
  qstring name;
  float duration = 0;
  int trackCount = 0;
  std::unique_ptr<DAnimTrack> tracks[MAX_TRACKS];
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
    return i >= 0 && i < sequenceCount ? sequences[i].get() : nullptr;
  }
  int GetSequenceCount() const { return sequenceCount; }
  float GetFrameTime() const { return frameTime; }
  void SetFrameTime(float t) { frameTime = t; }

  // The animation section of the .anim file.
  bool Import(QFile *f);
  void Export(QFile *f) const;

  // A new clip from keys first..end-1 of clip i, times re-based on key first.
  bool CutSequence(int i, const char *name, int first, int end);

private:
  int sequenceCount = 0;
  std::unique_ptr<DAnimSequence> sequences[MAX_SEQUENCES + 1];
  float frameTime = 0.033f;
};
