/*
 * Plays songs listed in the settings as streams on a single channel. CountSongs has to run first,
 * because Play accepts only numbers below the counts it stores. Play stops the current stream and
 * has Open start the new one; when that ends, the channel callback merely raises a flag. Update
 * sees the flag and moves on to the next song of the current section.
 */
#include "engine/manager/rmusicmanager.h"

#include "engine/manager/rmanager.h"
#include "platform/sound/soundsystem.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qrandom.h"

#include <cstdlib>
#include <string>

namespace {

QInfo *Settings() { return RCTX->info; }

// Key("song", RACE, 1) gives "music.race.song1"; numbers in the settings start at 1, song indexes
// in the code at 0.
std::string Key(const char *what, int section, int number) {
  char buf[64];
  snprintf(buf, sizeof buf, "music.%s.%s%d", RMusicManager::GetSectionName(section), what, number);
  return buf;
}

psnd::Result EndCallback(psnd::Channel *channel, int type, void *data1, void *data2) {
  vkMusicChannelCallback(channel, type, data1, data2);
  return psnd::OK;
}

} // namespace

// Only raises the flag and leaves starting the next song to Update, so no stream is released from
// inside the sound system's own callback.
int vkMusicChannelCallback(psnd::Channel *, int type, void *, void *) {
  if (type == psnd::CHANNEL_CALLBACKTYPE_END && RMGR && RMGR->musicManager)
    RMGR->musicManager->SetEnded();
  return 0;
}

RMusicManager::RMusicManager() : channel_(new psnd::Channel) {}

RMusicManager::~RMusicManager() {
  Stop();
  delete channel_;
}

const char *RMusicManager::GetSectionName(int section) {
  switch (section) {
    case RACE:
      return "race";
    case REPLAY:
      return "replay";
    case MENU:
      return "menu";
    case LOBBY:
      return "lobby";
    default:
      return "unknownsection";
  }
}

// Counting stops at the first missing or empty entry: with song1, song2 and song4 the count is 2
// and song4 is never reached.
void RMusicManager::CountSongs() {
  QInfo *info = Settings();
  for (int section = 0; section < SECTIONS; section++) {
    int n = 0;
    while (info && *info->GetStringTemp(Key("song", section, n + 1).c_str(), "")) n++;
    songCount_[section] = n;
  }
}

void RMusicManager::Play(int section, int song) {
  if (!QSampleGetSystem()) return;
  // A section or song outside the lists would index past them.
  if (section < 0 || section >= SECTIONS) {
    qwarn("RMM:Play(); section %d out of range", section);
    return;
  }
  currentSection_ = section;
  if (song < 0 || song >= songCount_[section]) {
    qwarn("RMM:Play(); Song %d out of range", song);
    return;
  }
  Stop();
  // A song that can't be opened gives way to the next one, once round.
  for (int tries = 0; tries < songCount_[section]; tries++) {
    // With three songs and a start at 2, the order tried is 2, 0, 1. If all fail, no stream is
    // left and the flag is down, so Update does not try again.
    if (Open(section, song)) return;
    song = (song + 1) % songCount_[section];
  }
}

bool RMusicManager::Open(int section, int song) {
  currentSong_[section] = song;
  // Drops an end reported for the song before, which would otherwise make Update skip the new one.
  ended_ = false;
  QInfo *info = Settings();
  int percent = info->GetInt(Key("volume", section, song + 1).c_str(), 100);
  qstring file;
  info->GetString(Key("song", section, song + 1).c_str(), file, "");
  qmsg("RMusicManager:Play(%d,%d) => %s\n", section, song, file.GetCString());
  std::string path = std::string("data/music/") + file.GetCString();
  psnd::System *system = QSampleGetSystem();
  psnd::Sound *sound = nullptr;
  if (system->createSound(path.c_str(), psnd::CREATESTREAM | psnd::MODE_2D | psnd::LOOP_OFF,
                          nullptr, &sound) != psnd::OK ||
      !sound) {
    qwarn("Can't open music (%s) for section '%s'; no music will be played", path.c_str(),
          GetSectionName(section));
    return false;
  }
  stream_ = sound;
  system->playSound(psnd::System::CHANNEL_FREE, sound, false, channel_);
  // Integer steps of 1/255: 33 percent gives 84, a volume of about 0.329.
  int v = percent * 255 / 100;
  channel_->setVolume(float(v) / 255.0f);
  channel_->setCallback(&EndCallback);
  return true;
}

void RMusicManager::PlayRandom(int section) {
  if (section < 0 || section >= SECTIONS) {
    qwarn("RMM:PlayRandom(); section %d out of range", section);
    return;
  }
  currentSection_ = section;
  if (songCount_[section] > 0) {
    Play(section, QRandom() % songCount_[section]);
  } else if (*channel_) {
    channel_->stop();
    *channel_ = psnd::Channel();
  }
}

void RMusicManager::PlayNext() {
  int n = songCount_[currentSection_];
  // The remainder wraps the last song to the first; a section with one song repeats it.
  if (n > 0) Play(currentSection_, (currentSong_[currentSection_] + 1) % n);
}

void RMusicManager::Stop() {
  if (!stream_) return;
  qmsg("Stop & close; stream=%p\n", static_cast<void *>(stream_));
  channel_->stop();
  *channel_ = psnd::Channel();
  // The stream is released only while the sound system still exists, but the pointer is dropped in
  // both cases.
  if (QSampleGetSystem()) stream_->release();
  stream_ = nullptr;
}

void RMusicManager::Update() {
  // Reads and clears the flag in one step, so each end is answered once and none raised in between
  // is lost.
  if (ended_.exchange(false)) PlayNext();
}
