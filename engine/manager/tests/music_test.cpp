// The music manager: songs counted up to the first gap, the range checks,
// a song that can't be opened giving way to the next, the volume, and the
// end of a song (read from the loopback device) starting the next one,
// round to the first.
#include "engine/manager/rmusicmanager.h"
#include "engine/manager/tests/managertest.h"
#include "engine/manager/tests/soundtest.h"
#include "platform/sound/soundsystem.h"

#include <string>

namespace {

using mtest::EngineManagerTest;
using mtest::Problems;

class MusicTest : public EngineManagerTest {
protected:
  void TearDown() override {
    EngineManagerTest::TearDown();
    stest::UseLoopback(0);
  }
  void StartWith(const std::string &settings) {
    stest::UseLoopback(44100);
    stest::WriteWav(*host_, "data/music/first.wav", 44100, 2205);
    stest::WriteWav(*host_, "data/music/second.wav", 44100, 2205);
    host_->WriteSettings("audio.enable=1\n" + settings);
    ASSERT_TRUE(host_->Start());
    music_ = host_->GetManager()->musicManager;
    ASSERT_NE(music_, nullptr);
  }

  RMusicManager *music_ = nullptr;
};

TEST_F(MusicTest, SongsCountUpToTheFirstMissingOrEmptyOne) {
  StartWith("music.race.song1=first.wav\nmusic.race.song2=second.wav\nmusic.race.song4=first.wav\n"
            "music.menu.song1=first.wav\nmusic.menu.song2=\nmusic.menu.song3=second.wav\n"
            "music.lobby.song2=first.wav\n");
  EXPECT_EQ(music_->GetSongCount(RMusicManager::RACE), 2);
  EXPECT_EQ(music_->GetSongCount(RMusicManager::REPLAY), 0);
  EXPECT_EQ(music_->GetSongCount(RMusicManager::MENU), 1);
  EXPECT_EQ(music_->GetSongCount(RMusicManager::LOBBY), 0);
  EXPECT_STREQ(RMusicManager::GetSectionName(3), "lobby");
  EXPECT_STREQ(RMusicManager::GetSectionName(4), "unknownsection");
}

TEST_F(MusicTest, OutOfRangeSongsAndSectionsAreRefusedAndTheMusicGoesOn) {
  StartWith("music.race.song1=first.wav\nmusic.race.song2=second.wav\n");
  music_->Play(RMusicManager::RACE, 0);
  ASSERT_TRUE(music_->IsPlaying());
  Problems problems;
  music_->Play(RMusicManager::RACE, 2); // equal to the count
  EXPECT_TRUE(problems.contains("RMM:Play(); Song 2 out of range"));
  music_->Play(RMusicManager::RACE, -1);
  EXPECT_TRUE(problems.contains("RMM:Play(); Song -1 out of range"));
  music_->Play(-1, 0);
  EXPECT_TRUE(problems.contains("RMM:Play(); section -1 out of range"));
  music_->PlayRandom(4);
  EXPECT_TRUE(problems.contains("RMM:PlayRandom(); section 4 out of range"));
  music_->PlayRandom(-2);
  EXPECT_TRUE(problems.contains("RMM:PlayRandom(); section -2 out of range"));
  EXPECT_EQ(problems.count(), 5u);
  EXPECT_TRUE(music_->IsPlaying());
  EXPECT_EQ(music_->GetCurrentSection(), RMusicManager::RACE);
  EXPECT_EQ(music_->GetCurrentSong(RMusicManager::RACE), 0);
  // A section without songs stops the music.
  music_->PlayRandom(RMusicManager::REPLAY);
  bool playing = true;
  music_->GetChannel()->isPlaying(&playing);
  EXPECT_FALSE(playing);
}

TEST_F(MusicTest, ASongThatCantBeOpenedGivesWayToTheNext) {
  StartWith(
      "music.lobby.song1=missing.wav\nmusic.lobby.song2=second.wav\nmusic.lobby.volume2=50\n");
  Problems problems;
  music_->Play(RMusicManager::LOBBY, 0);
  EXPECT_TRUE(problems.contains(
      "Can't open music (data/music/missing.wav) for section 'lobby'; no music will be played"));
  EXPECT_TRUE(music_->IsPlaying());
  EXPECT_EQ(music_->GetCurrentSong(RMusicManager::LOBBY), 1);
  float v = 0;
  ASSERT_EQ(music_->GetChannel()->getVolume(&v), psnd::OK);
  EXPECT_NEAR(v, 127.0f / 255.0f, 1e-6);
}

TEST_F(MusicTest, TheEndOfASongStartsTheNextAndTheLastWrapsToTheFirst) {
  StartWith("music.race.song1=first.wav\nmusic.race.song2=second.wav\n");
  music_->Play(RMusicManager::RACE, 1);
  float v = 0;
  music_->GetChannel()->getVolume(&v);
  EXPECT_EQ(v, 1);
  host_->RunFor(20);
  EXPECT_EQ(music_->GetCurrentSong(RMusicManager::RACE), 1); // still playing
  stest::Render(4410);                                       // past its 50 ms
  host_->RunFor(10);                                         // the sound system reports the end
  EXPECT_TRUE(music_->HasEnded());
  host_->RunFor(10); // the next frame starts the next song
  EXPECT_EQ(music_->GetCurrentSong(RMusicManager::RACE), 0);
  EXPECT_FALSE(music_->HasEnded());
  stest::Render(4410);
  host_->RunFor(20);
  EXPECT_EQ(music_->GetCurrentSong(RMusicManager::RACE), 1);
  // A stopped song is not an ended one.
  music_->Stop();
  host_->RunFor(20);
  EXPECT_FALSE(music_->HasEnded());
  EXPECT_FALSE(music_->IsPlaying());
}

} // namespace
