/*
 * Plays samples into a loopback output and checks the sound by measuring the level of the frames
 * it renders. The fixture turns the loopback on, sets the sound system up and writes a short tone;
 * each test then loads a sample, plays it on a channel and renders as far as it needs. Sound time
 * passes only with the rendered frames, so the frame counts in a test decide whether a tone is
 * still playing. The sound system is shared by the whole process, which is why every test shuts it
 * down at its end. The last two tests use no fixture and check messages and the scaling of sample
 * data.
 */
#include "vendax/app/qsample.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/app/qsamplesetup.h"

#include "platform/sound/soundsystem.h"
#include "vendax/core/memory.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "sound_support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Used for the output and for the tone files alike, so that one frame of a file is one rendered
// frame at normal speed. The quarter second tone is 11025 frames long.
constexpr int RATE = 44100;

// Sound on the loopback output, with a 440 Hz tone of a quarter second.
class Loopback : public testing::Test {
protected:
  void SetUp() override {
    // The loopback has to be chosen before set-up, which opens the output. Null settings mean the
    // defaults, and those have sound switched on.
    psnd::UseLoopback(RATE);
    QSampleSetup(nullptr, nullptr);
    ASSERT_TRUE(QSamplesEnabled());
    tone_ = dir_.file("tone.wav");
    vtest::WriteFileBytes(tone_,
                          stest::Wav(1, 16, RATE, stest::Bytes(stest::Tone(440, RATE, RATE / 4))));
  }
  void TearDown() override {
    // The system goes down while the loopback is still on; only then is the loopback ended with a
    // rate of 0.
    QSampleShutdown();
    psnd::UseLoopback(0);
  }
  // The level once the mixer's gain ramps have settled.
  static stest::Level Settled(int frames = 4096) {
    // Both renders move the sound on: with the default, one call uses 1024 + 4096 = 5120 frames of
    // whatever is playing.
    stest::Render(1024);
    return stest::Render(frames);
  }

  // The sound system again, with this many voices.
  void SetUpVoices(int voices) {
    // Set-up does nothing while a system is running, so the old one has to go first. Samples lose
    // their sound with it, so tests call this before they load any. The loopback chosen in SetUp
    // stays in force.
    QSampleShutdown();
    const std::string ini = dir_.file("s.ini");
    vtest::WriteFileBytes(ini, "audio\n{\nenable=1\nvoices=" + std::to_string(voices) + "\n}\n");
    QInfo info(ini.c_str());
    QSampleSetup(&info, "audio");
  }

  // side: -1 left louder, 1 right louder, 0 even.
  static void ExpectSide(const stest::Level &l, int side) {
    // Silence would pass as even, 0 being within 0 of 0, so callers also check that something is
    // heard at all.
    if (side < 0) {
      EXPECT_GT(l.left, 2 * l.right);
    } else if (side > 0) {
      EXPECT_GT(l.right, 2 * l.left);
    } else {
      EXPECT_NEAR(l.left, l.right, 0.05 * l.left);
    }
  }

  vtest::TempDir dir_;
  std::string tone_;
};

TEST_F(Loopback, PlayingPausedAndHalfVolume) {
  QSample s(tone_.c_str(), QSample::TWO_D);
  ASSERT_TRUE(s.IsOK());
  EXPECT_EQ(s.GetFlags() & QSample::LOADED, QSample::LOADED);
  EXPECT_EQ(s.GetLength(), RATE / 4);
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  ASSERT_TRUE(chn.IsActive());
  stest::Level full = Settled();
  // A centred tone of amplitude 0.5: about 0.25 in each channel.
  EXPECT_GT(full.left, 0.15);
  EXPECT_NEAR(full.left, full.right, full.left * 0.05);

  chn.Pause();
  EXPECT_TRUE(chn.IsPaused());
  EXPECT_LT(Settled().both(), 1e-4);
  chn.Resume();
  EXPECT_FALSE(chn.IsPaused());
  chn.ApplyVolume(128);
  // A paused sound stands still, so only the two calls while it plays use it up: 2 * 5120 = 10240
  // of 11025 frames. A longer render here would run past the end and spoil the ratio.
  stest::Level half = Settled();
  EXPECT_NEAR(half.both() / full.both(), 0.5, 0.03);
}

TEST_F(Loopback, NonLoopingSampleStopsAfterItsLength) {
  // Made looping, played without: the channel's loop is forced off.
  QSample s(tone_.c_str(), QSample::TWO_D | QSample::LOOP);
  s.SetLoop(false);
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  unsigned mode = 0;
  // A copy of the handle, taken while the sound plays, to ask the sound layer about it after its
  // end.
  psnd::Channel c = chn.GetChannel();
  ASSERT_EQ(c.getMode(&mode), psnd::OK);
  EXPECT_TRUE(mode & psnd::LOOP_OFF);
  // 5512 frames are still inside the tone. The next render brings the total to 11536, past its
  // 11025, so silence must follow.
  EXPECT_GT(stest::Render(RATE / 8).both(), 0.1);
  stest::Render(RATE / 8 + 512);
  EXPECT_LT(stest::Render(2048).both(), 1e-4);
  // Starts as true so that the false below has to come from the call, which clears the flag even
  // though the handle is dead.
  bool playing = true;
  EXPECT_EQ(c.isPlaying(&playing), psnd::ERR_INVALID_HANDLE);
  EXPECT_FALSE(playing);
  chn.ApplyVolume(256); // harmless on an ended sound
}

TEST_F(Loopback, LoopingSampleGoesOn) {
  QSample s(tone_.c_str(), QSample::TWO_D);
  s.SetLoop(true);
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  // Two whole lengths of the tone, so what is heard next can only come from looping.
  stest::Render(RATE / 2);
  EXPECT_GT(stest::Render(2048).both(), 0.1);
  chn.Stop();
  EXPECT_FALSE(chn.IsActive());
  EXPECT_LT(Settled().both(), 1e-4);
}

TEST_F(Loopback, HeadRelativePositionsPanLeftAndRight) {
  QSample s(tone_.c_str(), QSample::THREE_D | QSample::LOOP);
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  // The 3D mode and the head-relative setting come before the positions, which are then measured
  // from the listener: negative x is left, positive x right.
  chn.Set3D();
  chn.SetHeadRelative(true);
  struct {
    psnd::Vector at;
    int side; // -1 left louder, 1 right louder, 0 even
  } cases[] = {{{-1, 0, 0}, -1}, {{1, 0, 0}, 1}, {{0, 0, 1}, 0}, {{-2, 0, 0}, -1}};
  for (auto &c : cases) {
    psnd::Vector still{0, 0, 0};
    chn.Set3DAttributes(&c.at, &still);
    stest::Level l = Settled(2048);
    SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.z);
    ExpectSide(l, c.side);
    EXPECT_GT(l.both(), 0.05);
  }
  // Twice as far away is quieter.
  psnd::Vector near{-1, 0, 0}, far{-4, 0, 0};
  // The positions are one and four units away on the same side, and the level must fall below
  // half. A null velocity is accepted.
  chn.Set3DAttributes(&near, nullptr);
  double nearLevel = Settled(2048).left;
  chn.Set3DAttributes(&far, nullptr);
  EXPECT_LT(Settled(2048).left, nearLevel * 0.5);
}

TEST_F(Loopback, SpeakerMixPansA2DSound) {
  QSample s(tone_.c_str(), QSample::TWO_D);
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  chn.Set2D();
  // Entry 0 of the mix is the left front speaker; the order is that of QSampleGetSpeakerName.
  const float leftOnly[8] = {1, 0, 0, 0, 0, 0, 0, 0};
  chn.SetSpeakerMix(leftOnly);
  stest::Level l = Settled(2048);
  EXPECT_GT(l.left, 2 * l.right);
}

// Speakers the stereo output lacks still reach it: the centre and the
// subwoofer on both sides, the rears and sides on their own side.
TEST_F(Loopback, SpeakerMixFoldsEverySpeakerIntoStereo) {
  struct {
    int speaker;
    int side; // -1 left louder, 1 right louder, 0 even
  } cases[] = {{2, 0}, {3, 0}, {4, -1}, {5, 1}, {6, -1}, {7, 1}};
  QSample s(tone_.c_str(), QSample::TWO_D | QSample::LOOP);
  for (auto &c : cases) {
    SCOPED_TRACE(QSampleGetSpeakerName(c.speaker));
    QSampleChannel chn;
    s.Play(&chn, 1.0f);
    chn.Set2D();
    float mix[8] = {};
    mix[c.speaker] = 1;
    chn.SetSpeakerMix(mix);
    stest::Level l = Settled(2048);
    EXPECT_GT(l.both(), 0.05);
    ExpectSide(l, c.side);
    // The sample loops, so without this stop it would be heard in the next round and blur the
    // sides there.
    chn.Stop();
  }
}

TEST_F(Loopback, FrequencyDoublesThePitch) {
  QSample s(tone_.c_str(), QSample::TWO_D);
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  // The rate is the sample's playing speed in frames per second, so twice the file's own rate uses
  // two of its frames for each one rendered.
  chn.SetFrequency(2 * RATE);
  // At twice the speed the quarter second is over in an eighth.
  stest::Render(RATE / 8 + 1024);
  EXPECT_LT(stest::Render(1024).both(), 1e-4);
}

// The click lasts 2205 frames. Rendering 1024 more gets past its end, so what is measured
// afterwards is the reverb alone: nothing with preset 0, a clear tail with preset 8.
TEST_F(Loopback, ReverbLeavesATail) {
  std::string click = dir_.file("click.wav");
  vtest::WriteFileBytes(click,
                        stest::Wav(1, 16, RATE, stest::Bytes(stest::Tone(440, RATE, RATE / 20))));
  double tails[2];
  int presets[2] = {0, 8}; // off, concert hall
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(QSampleSetReverb(presets[i]), psnd::OK);
    QSample s(click.c_str(), QSample::TWO_D);
    // A null channel is allowed: the sound plays to its end with no handle to steer it.
    s.Play(nullptr, 1.0f);
    stest::Render(RATE / 20 + 1024);
    tails[i] = stest::Render(RATE / 4).both();
    stest::Render(RATE * 3); // let it die away
  }
  EXPECT_LT(tails[0], 1e-4);
  EXPECT_GT(tails[1], 1e-3);
}

TEST_F(Loopback, ReverbPresetOutOfRangeIsOff) {
  vtest::MessageCapture cap;
  // The call still returns OK for a preset outside the table, so the message is the only sign of
  // it.
  EXPECT_EQ(QSampleSetReverb(24), psnd::OK);
  EXPECT_EQ(cap.all(), "QSampleSetReverb(24) out of range\n");
}

// With two voices the third sound takes the one of the first. The handle in a then counts as
// invalid, although the voice itself plays on for c, so pausing through a can't silence c by
// mistake.
TEST_F(Loopback, OldestSoundGivesWayWhenAllVoicesPlay) {
  SetUpVoices(2);
  QSample s(tone_.c_str(), QSample::TWO_D | QSample::LOOP);
  QSampleChannel a, b, c;
  s.Play(&a, 1.0f);
  s.Play(&b, 1.0f);
  s.Play(&c, 1.0f);
  bool playing = false;
  psnd::Channel ca = a.GetChannel(), cb = b.GetChannel(), cc = c.GetChannel();
  EXPECT_EQ(ca.isPlaying(&playing), psnd::ERR_INVALID_HANDLE);
  EXPECT_EQ(cb.isPlaying(&playing), psnd::OK);
  EXPECT_EQ(cc.isPlaying(&playing), psnd::OK);
  a.Pause(); // on a stale channel: nothing happens
  EXPECT_FALSE(a.IsPaused());
}

// The level heard follows every change of a voice's volume and speaker mix,
// a repeat of the same level and a return to an earlier one, and a sound
// that takes the voice over again after it was silenced and stopped.
TEST_F(Loopback, LevelFollowsEveryChangeOfItsVoice) {
  // One voice, so that the sound started at the end has to take over the very voice that was left
  // at volume 0.
  SetUpVoices(1);
  QSample s(tone_.c_str(), QSample::TWO_D | QSample::LOOP);
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  const double full = Settled().both();
  ASSERT_GT(full, 0.15);
  const float all[8] = {1, 1, 1, 1, 1, 1, 1, 1}, half[8] = {0.5f, 0.5f, 0, 0, 0, 0, 0, 0};
  // The level is the volume out of 256 times the gain of the mix: 128 with "all" and 256 with
  // "half" both give 0.5. Repeats and returns are in the table because a level remembered wrongly
  // would show up there.
  const struct {
    int volume;
    const float *mix;
    double level; // of the full level
  } steps[] = {{0, all, 0},      {0, all, 0},      {256, all, 1}, {256, all, 1}, {128, all, 0.5},
               {256, half, 0.5}, {256, half, 0.5}, {256, all, 1}, {0, half, 0},  {256, all, 1}};
  for (const auto &step : steps) {
    chn.SetSpeakerMix(step.mix);
    chn.ApplyVolume(step.volume);
    EXPECT_NEAR(Settled().both() / full, step.level, 0.03)
        << step.volume << " " << (step.mix == all ? "all" : "half");
  }
  chn.ApplyVolume(0);
  EXPECT_LT(Settled().both(), 1e-4);
  chn.Stop();
  // The silence set before the stop belongs to the old sound and must not stick to the voice.
  s.Play(&chn, 1.0f); // the one voice again, at full level
  ASSERT_TRUE(chn.IsActive());
  EXPECT_NEAR(Settled().both() / full, 1, 0.03);
}

TEST_F(Loopback, ChannelVolumeAndFadeBookkeeping) {
  QSample s(tone_.c_str(), QSample::TWO_D);
  QSampleChannel chn;
  chn.SetVolume(100, 0); // no channel yet: nothing
  EXPECT_EQ(chn.GetVolume(), 256);
  s.Play(&chn, 1.0f);
  // The rows build on each other. Without a fade the volume is held to 0..256 and stored at once.
  // With one the stored volume stays at 128, and 128, 200 and 500 are noted as start, end and
  // duration. The last row shows that a plain volume clears a noted fade.
  struct {
    int volume, fade, stored, from, to, duration;
  } cases[] = {{300, 0, 256, 0, 0, 0},
               {-5, 0, 0, 0, 0, 0},
               {128, 0, 128, 0, 0, 0},
               {200, 500, 128, 128, 200, 500},
               {10, 0, 10, 0, 0, 0}};
  for (auto &c : cases) {
    // A value other than zero, so that the 0 below shows SetVolume starting the fade time anew.
    chn.SetFadeTime(77);
    chn.SetVolume(c.volume, c.fade);
    EXPECT_EQ(chn.GetVolume(), c.stored) << c.volume;
    EXPECT_EQ(chn.GetFadeFrom(), c.from);
    EXPECT_EQ(chn.GetFadeTo(), c.to);
    EXPECT_EQ(chn.GetFadeDuration(), c.duration);
    EXPECT_EQ(chn.GetFadeTime(), 0);
  }
  // Stored only: the sound plays on at full level.
  EXPECT_GT(Settled(1024).both(), 0.15);
}

TEST_F(Loopback, MissingAndBrokenFilesWarn) {
  vtest::MessageCapture cap;
  std::string missing = dir_.file("none.wav");
  QSample s(missing.c_str(), QSample::TWO_D);
  EXPECT_FALSE(s.IsOK());
  EXPECT_EQ(cap.all(), "QSample:Load(); can't load '" + missing + "': File not found.\n");
  cap.clear();
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  EXPECT_FALSE(chn.IsActive());
  EXPECT_EQ(cap.all(), "QSample:Play(chn); sample '" + missing + "' is not ok\n");
  cap.clear();
  std::string odd = dir_.file("odd.wav");
  // A WAV file with 24 bits a sample: it's found and read, but its format is refused, which gives
  // another message than a missing file.
  vtest::WriteFileBytes(odd, stest::Wav(1, 24, RATE, std::string(30, '\0')));
  QSample t(odd.c_str(), QSample::TWO_D);
  EXPECT_FALSE(t.IsOK());
  EXPECT_TRUE(cap.contains("Unsupported file or audio format."));
}

TEST_F(Loopback, SampleOutlivesItsSoundSystem) {
  QSample s(tone_.c_str(), QSample::TWO_D);
  ASSERT_TRUE(s.IsOK());
  // The sample object stays while its system is replaced. It must notice that its sound is gone,
  // and a new Load on the same object makes it playable again.
  QSampleShutdown();
  QSampleSetup(nullptr, nullptr);
  EXPECT_FALSE(s.IsOK()); // its sound went with the old system
  vtest::MessageCapture cap;
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  EXPECT_FALSE(chn.IsActive());
  EXPECT_EQ(cap.all(), "QSample:Play(chn); sample '" + tone_ + "' is not ok\n");
  EXPECT_TRUE(s.Load(tone_.c_str()));
  s.Play(&chn, 1.0f);
  EXPECT_TRUE(chn.IsActive());
}

TEST(QSample, StopSaysToStopTheChannel) {
  psnd::UseLoopback(RATE);
  vtest::MessageCapture cap;
  QSample s("", QSample::TWO_D);
  // Drops whatever making the sample has reported, so that the comparison sees Stop's message
  // alone.
  cap.clear();
  s.Stop();
  EXPECT_EQ(cap.all(),
            "** Error: QSample:Stop(); with FMOD you need to stop the channel instead\n");
  QSampleShutdown();
}

TEST(QSample, VolumizeScalesThe16BitCopy) {
  vtest::TempDir dir;
  // Sound is switched off, as scaling works on the sample's data in memory and needs no output.
  vtest::WriteFileBytes(dir.file("s.ini"), stest::InfoText("audio.enable=0\n"));
  QInfo info(dir.file("s.ini").c_str());
  QSampleSetup(&info, "audio");
  vtest::MessageCapture cap;
  QSample s("none.wav", QSample::TWO_D);
  s.Volumize(50);
  EXPECT_EQ(cap.all(), "QSample::Volumize() called on streaming sample\n");
  cap.clear();
  // Eight bytes hold four 16-bit values, which SetPCM takes as two stereo frames.
  int16_t *pcm = static_cast<int16_t *>(qmalloc(8));
  pcm[0] = 30000;
  pcm[1] = -30000;
  pcm[2] = 100;
  pcm[3] = -7;
  s.SetPCM(pcm, 2, 16, 2, 22050);
  EXPECT_TRUE(s.IsOK());
  // The argument is a percentage, and the data is changed in place, so the test's own pointer sees
  // it. 30000 becomes 45000 and is held at 32767, -30000 ends at -32768, and -7 becomes -10.5,
  // which is cut to -10.
  s.Volumize(150);
  EXPECT_EQ(pcm[0], 32767);
  EXPECT_EQ(pcm[1], -32768);
  EXPECT_EQ(pcm[2], 150);
  EXPECT_EQ(pcm[3], -10);
  s.SetPCM(qcalloc(4), 4, 8, 1, 22050);
  s.Volumize(50);
  EXPECT_EQ(cap.all(), "QSample::SetVolume for non-16-bit samples NYI\n");
  QSampleShutdown();
}

} // namespace
