// One sound file of the audio manager's cache, shared by every producer that
// plays it and counted by them.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class QSample;

class RAudioSample {
public:
  enum { OWNS_SOUND = 2 }; // flags: a sound was loaded and is owned

  RAudioSample() = default;
  ~RAudioSample();
  RAudioSample(const RAudioSample &) = delete;
  RAudioSample &operator=(const RAudioSample &) = delete;

  bool Load(const char *fileName);
  bool Reload();
  void AddRef() { refCount_++; }
  int32_t Release();
  void SetBaseSpeed(int32_t speed) { baseSpeed_ = speed; }
  void SetCurrentSpeed(int32_t speed);
  void SetVolume(int32_t volume);
  void FreeSound();

  const char *GetName() const { return name_.GetCString(); }
  int32_t GetRefCount() const { return refCount_; }
  int32_t GetFlags() const { return flags_; }
  int32_t GetBaseSpeed() const { return baseSpeed_; }
  QSample *GetSound() const { return sound_; }
  bool Is3D() const { return is3D_; }

  // Whether a file plays in 3-D: its key "audio.sample.<base name>.is3d"
  // in the main settings when there is one, else 2-D only when "heli" or
  // "rain" is a whole word of the base name (any case).
  static bool Wants3D(const char *fileName);

private:
  qstring name_;
  int32_t refCount_ = 0;
  int32_t flags_ = 1;
  int32_t baseSpeed_ = 1;
  int32_t currentSpeed_ = 1;
  QSample *sound_ = nullptr;
  int32_t volume_ = 255;
  bool is3D_ = true;
};
