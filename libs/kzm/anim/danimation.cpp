/*
 * Holds animation clips and moves them to and from .anim records. An animation owns sequences, a
 * sequence owns tracks by slot, and a track holds keys. Import and CutSequence build these from
 * the bottom up and hand them over through SetTrack and AddSequence, which take ownership only
 * when they succeed. Pack copies the keys into one flat array; SetTrack and RemoveTrack clear the
 * packed state, and AddSequence packs what arrives unpacked.
 */
#include "kzm/anim/danimation.h"

#include "kzm/anim/animchunk.h"
#include "vendax/core/qfile.h"

#include <algorithm>
#include <cstring>

bool DAnimTrack::AddKey(const DAnimKey &key) {
  if (keys_.size() >= MAX_KEYS) return false;
  keysChanged();
  keys_.push_back(key);
  return true;
}

void DAnimTrack::RemoveKey(int i) {
  if (i < 0 || i >= GetKeyCount()) return;
  keysChanged();
  keys_.erase(keys_.begin() + i);
}

// The tracks themselves are destroyed after this body, so until then none may point back at a
// sequence that is going away.
DAnimSequence::~DAnimSequence() {
  for (auto &t : tracks_)
    if (t) t->owner_ = nullptr;
}

// A slot out of range means the next one at the end. Filling slot 5 of an empty sequence makes the
// track count 6, with slots 0 to 4 null, so users of the slots must expect null. On -1 the caller
// still owns the track.
int DAnimSequence::SetTrack(DAnimTrack *track, int slot) {
  if (slot < 0 || slot >= MAX_TRACKS) slot = trackCount_;
  if (trackCount_ >= TRACK_LIMIT) return -1;
  packed_ = false;
  if (track) track->owner_ = this;
  tracks_[slot].reset(track);
  if (trackCount_ < slot + 1) trackCount_ = slot + 1;
  return slot;
}

// The slot stays as a null entry and the count is unchanged, so the other tracks keep their
// numbers.
void DAnimSequence::RemoveTrack(int i) {
  if (i < 0 || i >= trackCount_) return;
  packed_ = false;
  tracks_[i].reset();
}

// A track whose key times every track with keys has (bit for bit, so that
// one key search stands for all); null when they differ, when there is no
// key, or when the time-major block would be much larger than the tracks
// one after another (mostly empty slots).
const DAnimTrack *DAnimSequence::sharedKeyTimes() const {
  const DAnimTrack *first = nullptr;
  int filled = 0;
  for (int j = 0; j < trackCount_; j++) {
    const DAnimTrack *t = tracks_[j].get();
    if (!t || t->keys_.empty()) continue;
    filled++;
    if (!first) {
      first = t;
      continue;
    }
    if (t->keys_.size() != first->keys_.size()) return nullptr;
    // Comparing bytes keeps 0 and -0 apart and lets a NaN match itself, unlike a float comparison.
    for (size_t k = 0; k < t->keys_.size(); k++)
      if (std::memcmp(&t->keys_[k].time, &first->keys_[k].time, sizeof(float)) != 0) return nullptr;
  }
  // At least half the slots must have keys: 3 of 6 pass, 3 of 7 do not.
  return 2 * filled >= trackCount_ ? first : nullptr;
}

// Each PackedTrack gets the index of its first key and its key count; the next key lies
// packedStride_ further on. Slots without keys have count 0. The extra values of a key are not
// packed.
void DAnimSequence::Pack() {
  packedKeys_.clear();
  packedTimes_.clear();
  packedTracks_.assign(size_t(trackCount_), PackedTrack{0, 0});
  if (const DAnimTrack *timed = sharedKeyTimes()) {
    int n = timed->GetKeyCount();
    packedStride_ = trackCount_;
    packedKeys_.resize(size_t(n) * size_t(trackCount_), DAnimPackedKey{});
    for (int j = 0; j < trackCount_; j++) {
      const DAnimTrack *t = tracks_[j].get();
      if (!t || t->keys_.empty()) continue;
      packedTracks_[size_t(j)] = {j, n};
      for (int k = 0; k < n; k++) {
        const DAnimKey &key = t->keys_[size_t(k)];
        // Time-major order puts the keys of one moment side by side: with 3 tracks, key 2 of track
        // 1 lands at 2 * 3 + 1 = 7.
        packedKeys_[size_t(k) * size_t(trackCount_) + size_t(j)] = {
            key.time, {key.position[0], key.position[1], key.position[2]}, key.rotation};
      }
    }
    for (const DAnimKey &key : timed->keys_) packedTimes_.push_back({key.time});
  } else {
    // Here the tracks follow one another: after a track of 2 keys the next one starts at 2.
    // packedTimes_ stays empty, as there is no common time list.
    packedStride_ = 1;
    size_t total = 0;
    for (int j = 0; j < trackCount_; j++)
      if (tracks_[j]) total += tracks_[j]->keys_.size();
    packedKeys_.reserve(total);
    for (int j = 0; j < trackCount_; j++) {
      if (!tracks_[j]) continue;
      packedTracks_[size_t(j)] = {int(packedKeys_.size()), tracks_[j]->GetKeyCount()};
      for (const DAnimKey &k : tracks_[j]->keys_)
        packedKeys_.push_back({k.time, {k.position[0], k.position[1], k.position[2]}, k.rotation});
    }
  }
  packed_ = true;
}

// Longest means the latest last key, not the most keys. On a tie the lower slot wins; null if no
// track has keys.
DAnimTrack *DAnimSequence::GetLongestTrack() const {
  DAnimTrack *best = nullptr;
  for (int i = 0; i < trackCount_; i++) {
    DAnimTrack *t = tracks_[i].get();
    if (!t || !t->GetLastKey()) continue;
    if (!best || t->GetLastKey()->time > best->GetLastKey()->time) best = t;
  }
  return best;
}

bool DAnimation::AddSequence(DAnimSequence *sequence) {
  if (sequenceCount_ >= MAX_SEQUENCES) return false;
  if (sequence && !sequence->IsPacked()) sequence->Pack();
  sequences_[sequenceCount_++].reset(sequence);
  return true;
}

bool DAnimation::RemoveSequence(int i) {
  if (i < 0 || i >= sequenceCount_) return false;
  // The first move frees the removed sequence, and every later one drops by one index.
  for (int k = i; k < sequenceCount_ - 1; k++) sequences_[k] = std::move(sequences_[k + 1]);
  sequences_[--sequenceCount_].reset();
  return true;
}

// Records are read until "ANIE" or the end of the data. A sequence or track
// that is never closed, or that finds no room, is freed.
bool DAnimation::Import(QFile *f) {
  if (!f) return false;
  std::unique_ptr<DAnimSequence> sequence;
  std::unique_ptr<DAnimTrack> track;
  int32_t slot = 0;
  DAnimChunkId h;
  // Sequences found are appended to those already held, and the ones closed before a short read
  // stay even though the result is false. ANIN and ANKE match no branch and are passed over, being
  // headers without data.
  while (kzmReadAnimHeader(f, h)) {
    if (h.Is("ANIE")) return true;
    if (h.Is("ANSQ")) {
      qstring clipName;
      float clipDuration;
      if (!kzmReadAnimString(f, clipName) || !kzmReadAnimFloats(f, &clipDuration, 1)) return false;
      track.reset();
      sequence = std::make_unique<DAnimSequence>(clipName.GetCString());
      sequence->SetDuration(clipDuration);
    } else if (h.Is("ANSE") && sequence) {
      track.reset();
      // Release only after success: if the animation is full, the reset below still frees the
      // sequence.
      if (AddSequence(sequence.get())) sequence.release();
      sequence.reset();
    } else if (h.Is("ANTR") && sequence) {
      if (!kzmReadAnimInt(f, slot)) return false;
      track = std::make_unique<DAnimTrack>();
    } else if (h.Is("ANTE") && sequence && track) {
      if (sequence->SetTrack(track.get(), slot) >= 0) track.release();
      track.reset();
    } else if (h.Is("ANKY") && sequence && track) {
      float v[11];
      if (!kzmReadAnimFloats(f, v, 11)) return false;
      DAnimKey key;
      key.time = v[0];
      std::copy(v + 1, v + 4, key.position);
      // The file stores x, y, z, w, while the constructor takes w first; Export writes the same
      // order.
      key.rotation = DQuaternion(v[7], v[4], v[5], v[6]);
      std::copy(v + 8, v + 11, key.extra);
      // A key beyond MAX_KEYS is dropped, but its 11 floats have been read, so the next header is
      // still found.
      track->AddKey(key);
    }
  }
  return true;
}

void DAnimation::Export(QFile *f) const {
  kzmWriteAnimHeader(f, "ANIN");
  for (int i = 0; i < sequenceCount_; i++) {
    const DAnimSequence *s = sequences_[i].get();
    kzmWriteAnimHeader(f, "ANSQ");
    kzmWriteAnimString(f, qstring(s->GetName()));
    float clipDuration = s->GetDuration();
    kzmWriteAnimFloats(f, &clipDuration, 1);
    for (int j = 0; j < s->GetTrackCount(); j++) {
      const DAnimTrack *t = s->GetTrack(j);
      if (!t) continue;
      kzmWriteAnimHeader(f, "ANTR");
      // The slot number is stored because null slots are skipped: tracks in slots 0 and 2 return
      // to 0 and 2.
      kzmWriteAnimInt(f, j);
      for (int k = 0; k < t->GetKeyCount(); k++) {
        const DAnimKey *key = t->GetKey(k);
        const float v[11] = {key->time,       key->position[0], key->position[1], key->position[2],
                             key->rotation.x, key->rotation.y,  key->rotation.z,  key->rotation.w,
                             key->extra[0],   key->extra[1],    key->extra[2]};
        kzmWriteAnimHeader(f, "ANKY");
        kzmWriteAnimFloats(f, v, 11);
        kzmWriteAnimHeader(f, "ANKE");
      }
      kzmWriteAnimHeader(f, "ANTE");
    }
    kzmWriteAnimHeader(f, "ANSE");
  }
  kzmWriteAnimHeader(f, "ANIE");
}

// Copies keys first up to but not including end into a new sequence added last; the source is
// unchanged. Each track is shifted by its own first copied key: times 1, 1.5, 2 cut with first 1
// and end 3 become 0 and 0.5. A track too short for first yields an empty track, which keeps the
// slot numbers aligned.
bool DAnimation::CutSequence(int i, const char *cutName, int first, int end) {
  DAnimSequence *source = GetSequence(i);
  if (!source || source->GetTrackCount() == 0) return false;
  // Checked before any copying, because the finished cut is released to AddSequence without
  // looking at its result.
  if (sequenceCount_ >= MAX_SEQUENCES) return false;
  auto cut = std::make_unique<DAnimSequence>(cutName);
  for (int j = 0; j < source->GetTrackCount(); j++) {
    const DAnimTrack *from = source->GetTrack(j);
    if (!from) continue;
    auto to = std::make_unique<DAnimTrack>();
    int n = from->GetKeyCount();
    if (first >= 0 && first < n) {
      float base = from->GetKey(first)->time;
      for (int k = first; k < end && k < n; k++) {
        DAnimKey key = *from->GetKey(k);
        key.time -= base;
        to->AddKey(key);
      }
    }
    cut->SetTrack(to.release(), j);
  }
  if (cut->GetTrackCount() == 0) return false; // only empty slots to copy
  const DAnimTrack *longest = cut->GetLongestTrack();
  cut->SetDuration(longest ? longest->GetLastKey()->time : 0);
  AddSequence(cut.release());
  return true;
}
