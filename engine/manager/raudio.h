// The audio manager: the engine's one owner of loaded sounds. Here its
// settings and the sound system it brings up; the sample cache and the
// producers come with the rest of it.
#pragma once

#include <cstdint>

class QInfo;

class RAudio {
public:
  explicit RAudio(QInfo *settings); // LoadSettings
  RAudio(const RAudio &) = delete;
  RAudio &operator=(const RAudio &) = delete;

  bool LoadSettings(QInfo *settings); // then SetupSystem; always true
  bool SetupSystem(QInfo *settings);  // the sound system under "audio"; always true

  int GetMasterVolume() const { return masterVolume; }
  int GetFrequency() const { return frequency; } // Hz, the producers' speed reference
  bool IsEnabled() const { return enabled; }

private:
  int32_t masterVolume = 0;
  int32_t frequency = 0;
  int32_t bits = 0;
  int32_t channels = 0;
  bool enabled = true;
};
