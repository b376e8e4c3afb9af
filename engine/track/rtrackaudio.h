// The track's sound sources: a sample placed on the track, heard while the
// camera is within its radius, louder towards its centre.
//
// Playing belongs to the audio manager: each source gets its output
// (RTrackSoundOutput, a producer of the manager's on the source's sample)
// when the track comes to the scene (OpenOutput). A source without one is
// silent but keeps its state.
#pragma once

#include "kzm/math/dvector3.h"
#include "vendax/core/qstring.h"

#include <cstdint>

class RTrackSoundOutput {
public:
  virtual ~RTrackSoundOutput() = default;
  virtual void Play() = 0;
  virtual void SetVolume(float volume) = 0; // 0..1
  virtual void Set3DAttributes(const DVector3 &position, const DVector3 &velocity) = 0;
};

struct RTrackAudio {
  enum { MARKED = 0x1, PLAYING = 0x2 };

  RTrackAudio() = default;
  ~RTrackAudio() { delete producer; }
  RTrackAudio(const RTrackAudio &) = delete;
  RTrackAudio &operator=(const RTrackAudio &) = delete;

  // The camera at squared distance d2 from the source: started when it comes
  // within the radius (then never again), silenced outside it.
  void Update(float d2);
  // The audio manager's producer on the sample's path, unless the source has
  // an output already; false when there is no audio manager to make one.
  bool OpenOutput();

  qstring sample;                        // the name as the track gives it
  qstring path;                          // where the data-file finder found it
  RTrackSoundOutput *producer = nullptr; // owned; null: silent
  DVector3 pos;
  float radius = 1;
  float volume = 0;
  int32_t flags = 0;
};
