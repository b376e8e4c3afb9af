// A live sound source: one voice of its own that plays a sample of the audio
// manager's cache. Its owner (a car's sound set, the scene, the environment,
// the track) sets its speed and volume; the producer registers itself with
// the audio manager for its life.
#pragma once

#include "vendax/app/qsamplechannel.h"

class QInfo;
class RAudioSample;

// On a line of its own: a frame reads its levels, its sample and its
// channel's handle (the first 48 bytes), and from the heap's 16-byte
// boundaries half the producers lay across two lines.
class alignas(64) RAudioProducer {
public:
  explicit RAudioProducer(const char *fileName);
  ~RAudioProducer(); // its voice stops first
  RAudioProducer(const RAudioProducer &) = delete;
  RAudioProducer &operator=(const RAudioProducer &) = delete;

  bool Load(QInfo *info, const char *prefix); // always true
  void Play();
  // Around a restart of the sound system: the voice stops, and plays again
  // afterwards only when it was playing.
  void Suspend();
  void Resume();
  void SetLoop(bool on); // this producer's next start; the shared sample keeps its own
  void SetCurrentSpeed(float speed);
  void SetVolume(float v); // 0..1
  void CalcVolume(float x, float *volume, float *audible) const;

  RAudioSample *GetSample() const { return sample_; } // null when the cache refused it
  QSampleChannel *GetChannel() const { return &channel_; }
  bool IsLooping() const { return loop_; }

  float volume = 1;
  float min = 0, max = 1;
  float attack = 0, decay = 0;
  float natural = 0;

private:
  RAudioSample *sample_ = nullptr;
  // Inside the producer: a frame sets every voice's level, and a channel of
  // its own on the heap cost a cache miss a voice with a full field.
  mutable QSampleChannel channel_;
  bool loop_ = true; // samples load looping
  bool resume_ = false;
};
