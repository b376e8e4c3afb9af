// A sound loaded from a file into the sound system, played on a free voice
// whose channel an optional QSampleChannel receives.
//
// With sound off (see QSampleSetup) samples load and play nothing, quietly.
#pragma once

#include "vendax/core/qstring.h"

namespace psnd {
class Sound;
}
class QSampleChannel;

class QSample {
public:
  enum {
    STREAM = 0x1,
    LOOP = 0x2,
    THREE_D = 0x8,
    TWO_D = 0x10,
    LOADED = 0x40, // added by Load when a sound system exists
  };

  // Sets sound up with the default settings first when nobody did.
  QSample(const char *fileName, int flags);
  ~QSample();
  QSample(const QSample &) = delete;
  QSample &operator=(const QSample &) = delete;

  bool Load(const char *fileName); // false with a warning when it can't be loaded
  bool IsOK() const { return ownSound() || pcm_; }
  int GetLength(); // PCM frames of the sound
  void SetLoop(bool loop);
  void Play(QSampleChannel *chn, float volume); // volume 0..1
  void Stop();                                  // says to stop the channel instead
  void Volumize(int percent);                   // the 16-bit PCM copy only

  // The PCM copy: samples made by the program itself rather than loaded.
  // Takes over data (from qmalloc/qcalloc): length frames of channels
  // interleaved samples of bits each.
  void SetPCM(void *data, int length, int bits, int channels, double frequency);
  const void *GetPCM() const { return pcm_; }
  int GetPCMLength() const { return length_; }
  int GetBits() const { return bits_; }
  int GetChannels() const { return channels_; }
  double GetFrequency() const { return frequency_; }
  int GetFlags() const { return flags_; }
  const char *GetFileName() const { return fileName_.GetCString(); }
  psnd::Sound *GetSound() const { return ownSound() ? sound_ : nullptr; }

private:
  bool ownSound() const;

  psnd::Sound *sound_;
  int soundSerial_; // the system the sound belongs to
  void *pcm_;
  int flags_;
  qstring fileName_;
  double frequency_;
  int length_;
  int bits_;
  int channels_;
};
