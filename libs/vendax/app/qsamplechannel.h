// The channel a sample plays on, as its producer controls it: volume with
// an optional fade (advanced by the producer), 2-D or 3-D placement, pan,
// speaker mix, frequency and pause. Every call does nothing while no
// channel is held.
#pragma once

#include "platform/sound/soundsystem.h"
#include "vendax/core/qobject.h"

class QSampleChannel;

// A byte buffer that every channel owns for its producer.
class QAudioPort : public QObject {
public:
  QAudioPort();
  ~QAudioPort() override;
  const char *ClassName() const override { return "QAudioPort"; }

  void SetBufferSize(int n); // a fresh zeroed buffer of n bytes
  unsigned char *GetBuffer() const { return buffer_; }
  int GetBufferSize() const { return size_; }
  void SetUser(QSampleChannel *u) { user_ = u; }
  QSampleChannel *GetUser() const { return user_; }

private:
  QSampleChannel *user_;
  unsigned char *buffer_;
  int size_;
};

class QSampleChannel {
public:
  enum { MAX_VOLUME = 256 };

  QSampleChannel();
  ~QSampleChannel();
  QSampleChannel(const QSampleChannel &) = delete;
  QSampleChannel &operator=(const QSampleChannel &) = delete;

  // Volume 0..256; with fadeTime > 0 (ms) a fade from the current volume
  // starts instead. Only stored: the producer applies it.
  void SetVolume(int volume, int fadeTime);
  void ApplyVolume(int volume); // to the playing sound, volume / 256
  void Set3DAttributes(const psnd::Vector *position, const psnd::Vector *velocity);
  void SetHeadRelative(bool on);
  void Set2D(); // 2-D, no 3-D pan, full level on every speaker
  void Set3D(); // 3-D, full 3-D pan
  void SwitchTo2D();
  void SwitchTo3D();
  void Set3DPanLevel(float level);
  void Set3DSpread(float angle);
  void SetSpeakerMix(const float levels[8]);
  void SetFrequency(int hz);
  void Pause();
  void Resume();
  bool IsPaused();
  bool IsPlaying(); // a sound on the voice, paused or not
  void Stop();
  bool IsActive() const { return bool(channel_); }

  int GetVolume() const { return volume_; }
  int GetFadeFrom() const { return fadeFrom_; }
  int GetFadeTo() const { return fadeTo_; }
  int GetFadeTime() const { return fadeTime_; }
  void SetFadeTime(int ms) { fadeTime_ = ms; }
  int GetFadeDuration() const { return fadeDuration_; }
  QAudioPort *GetPort() const { return port_; }

  void SetChannel(const psnd::Channel &c) { channel_ = c; }
  const psnd::Channel &GetChannel() const { return channel_; }

private:
  psnd::Channel channel_;
  int volume_;
  int fadeFrom_, fadeTo_, fadeTime_, fadeDuration_;
  QAudioPort *port_;
};
