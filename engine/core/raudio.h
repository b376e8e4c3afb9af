// The audio manager: the engine's one owner of loaded sounds. A cache of
// named samples (RAudioSample) counted by the producers (RAudioProducer)
// that play them, the registry of live producers, the settings under
// "audio", the sound system with its effects, and the master volume.
#pragma once

#include <cstdint>

class QInfo;
class RAudioProducer;
class RAudioSample;
class DVector3;
namespace psnd {
class DSP;
}

class RAudio {
public:
  enum { MAX_SAMPLES = 250, MAX_PRODUCERS = 500 };

  explicit RAudio(QInfo *settings); // LoadSettings
  ~RAudio();
  RAudio(const RAudio &) = delete;
  RAudio &operator=(const RAudio &) = delete;

  bool LoadSettings(QInfo *settings); // then SetupSystem; always true
  bool SetupSystem(QInfo *settings);  // the sound system under "audio"; always true

  // The cached sample of that name (case matters), loaded on first use; null
  // with an error when the cache is full.
  RAudioSample *GetSample(const char *name);
  bool AddProducer(RAudioProducer *producer);
  bool RemoveProducer(RAudioProducer *producer);
  void SetMasterVolume(int v); // 0..255, stored and applied
  // Once at a place (a car's body: the manager's playAtCar hook, reached
  // through RCTX->PlayAtCar), ending at full volume.
  void PlayAt(RAudioProducer *producer, const DVector3 *position, const DVector3 *velocity);
  void Restart();
  void DbgPrint() const;

  int GetMasterVolume() const { return masterVolume_; }
  int GetFrequency() const { return frequency_; } // Hz, the producers' speed reference
  bool IsEnabled() const { return enabled_; }
  int GetSampleCount() const { return sampleCount_; }
  RAudioSample *GetSampleSlot(int i) const { return samples_[i]; }
  int GetProducerCount() const { return producerCount_; }
  RAudioProducer *GetProducer(int i) const { return producers_[i]; }
  psnd::DSP *GetDistortion() const { return distortion_; }
  psnd::DSP *GetFlange() const { return flange_; }

private:
  QInfo *settings_;
  int32_t masterVolume_ = 0;
  int32_t frequency_ = 0;
  int32_t bits_ = 0;
  int32_t channels_ = 0;
  bool enabled_ = true;
  psnd::DSP *distortion_ = nullptr;
  psnd::DSP *flange_ = nullptr;
  RAudioProducer *producers_[MAX_PRODUCERS] = {};
  int32_t producerCount_ = 0;
  RAudioSample *samples_[MAX_SAMPLES] = {};
  int32_t sampleCount_ = 0;
};

// The sound system's master volume, v 0..255; the stored one stays.
void vkSetMasterVolume(int v);
