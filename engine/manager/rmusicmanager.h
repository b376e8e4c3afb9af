// Background music: one streamed song at a time from four sections of the
// main settings ("music.<section>.song<n>", "music.<section>.volume<n>",
// n from 1). The host starts a section; each frame the manager plays the
// next song of it once the last one ended, so a section loops.
#pragma once

#include <atomic>
#include <cstdint>

class QInfo;
namespace psnd {
class Channel;
class Sound;
} // namespace psnd

class RMusicManager {
public:
  enum { RACE = 0, REPLAY = 1, MENU = 2, LOBBY = 3, SECTIONS = 4 };

  RMusicManager();
  ~RMusicManager(); // stops
  RMusicManager(const RMusicManager &) = delete;
  RMusicManager &operator=(const RMusicManager &) = delete;

  static const char *GetSectionName(int section);
  void CountSongs();
  void Play(int section, int song); // song from 0
  void PlayRandom(int section);
  void PlayNext();
  void Stop();
  void Update(); // once a frame: the next song after one ended

  int GetCurrentSection() const { return currentSection_; }
  int GetSongCount(int section) const { return songCount_[section]; }
  int GetCurrentSong(int section) const { return currentSong_[section]; }
  bool HasEnded() const { return ended_; }
  bool IsPlaying() const { return stream_ != nullptr; }
  psnd::Channel *GetChannel() const { return channel_; }
  void SetEnded() { ended_ = true; } // the sound system's end callback

private:
  bool Open(int section, int song); // false when the file can't be played

  int32_t currentSection_ = MENU;
  int32_t songCount_[SECTIONS] = {};
  int32_t currentSong_[SECTIONS] = {};
  std::atomic<bool> ended_{false};
  psnd::Sound *stream_ = nullptr;
  psnd::Channel *channel_ = nullptr; // owned handle
};

// The sound system's channel callback: a song that played to its end.
int vkMusicChannelCallback(psnd::Channel *channel, int type, void *data1, void *data2);
