// The older sound path: DirectSound with a 3-D listener (one QDXSound at a
// time), and static 3-D buffers filled from a sample's 16-bit PCM copy.
#pragma once

#include "platform/sound/dsound.h"

class QSample;

class QDXSound {
public:
  enum { PRIMARY_3D = 0x1 };

  // A second object while one lives is refused: it reports an error and
  // never opens.
  QDXSound();
  ~QDXSound();
  QDXSound(const QDXSound &) = delete;
  QDXSound &operator=(const QDXSound &) = delete;

  bool Open();
  void Close();
  bool IsOpen() const { return ds_ != nullptr; }
  static const char *GetErrorName(psnd::HRESULT result);

  static QDXSound *GetInstance();
  psnd::DirectSound *GetDirectSound() const { return ds_; }
  psnd::DirectSound3DListener *GetListener() const { return listener_; }
  const psnd::Listener3DParams &GetListenerParams() const { return listenerParams_; }

private:
  psnd::DirectSound *ds_;
  psnd::DirectSound3DListener *listener_;
  psnd::Listener3DParams listenerParams_;
  int rate_;
  int bits_;
  int channels_;
  int flags_;
  bool refused_; // made while another one lived
};

class QDXSoundBuffer {
public:
  enum { THREE_D = 0x1, LOOPING = 0x2 };
  enum { ALG_NO_VIRTUALIZATION = 0, ALG_HRTF_FULL = 1, ALG_HRTF_LIGHT = 2 };

  QDXSoundBuffer(QSample *sample, int flags, int algorithm);
  ~QDXSoundBuffer();
  QDXSoundBuffer(const QDXSoundBuffer &) = delete;
  QDXSoundBuffer &operator=(const QDXSoundBuffer &) = delete;

  bool Create();
  bool Play(); // a playing buffer starts again from the beginning
  void Stop(); // and rewinds
  void Restore();
  void SetVolume(int hundredthsOfDecibel);
  void SetFrequency(int hz);
  void EnableLoop() { flags_ |= LOOPING; }
  void DisableLoop() { flags_ &= ~LOOPING; }
  bool IsOK() const { return buffer_ != nullptr; }
  int GetFlags() const { return flags_; }

private:
  psnd::DirectSoundBuffer *buffer_;
  psnd::DirectSound3DBuffer *buffer3D_;
  psnd::Buffer3DParams params_;
  QSample *sample_;
  int flags_;
  int algorithm_;
};
