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
  unsigned char *GetBuffer() const { return buffer; }
  int GetBufferSize() const { return size; }
  void SetUser(QSampleChannel *u) { user = u; }
  QSampleChannel *GetUser() const { return user; }

private:
  QSampleChannel *user;
  unsigned char *buffer;
  int size;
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
  void Stop();
  bool IsActive() const { return bool(channel); }

  int GetVolume() const { return volume; }
  int GetFadeFrom() const { return fadeFrom; }
  int GetFadeTo() const { return fadeTo; }
  int GetFadeTime() const { return fadeTime; }
  void SetFadeTime(int ms) { fadeTime = ms; }
  int GetFadeDuration() const { return fadeDuration; }
  QAudioPort *GetPort() const { return port; }

  void SetChannel(const psnd::Channel &c) { channel = c; }
  const psnd::Channel &GetChannel() const { return channel; }

private:
  psnd::Channel channel;
  int volume;
  int fadeFrom, fadeTo, fadeTime, fadeDuration;
  QAudioPort *port;
};
