/*
 * Checks how settings turn into a running sound system, and what happens when sound is off, set up
 * late or can't be had. Most tests write a settings file, pass it to QSampleSetup and compare the
 * resulting system and the messages with what is expected. Because the system is global and a
 * second set-up is ignored, each one has to be shut down before the next. The tests at the end run
 * in child processes, since there set-up ends the program.
 */
#include "vendax/app/qsample.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/app/qsamplesetup.h"

#include "platform/sound/soundsystem.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"
#include "sound_support.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// When enabled is false there is no system, so the output, speaker mode and voices of that row
// aren't looked at. The messages are the whole text a set-up may print, so an empty string means
// that it has to be quiet.
struct SetupCase {
  const char *settings; // under "audio"
  bool enabled;
  int output, speakerMode, voices;
  const char *messages;
};

TEST(QSampleSetup, SettingsTable) {
  // Sound stays off unless audio.enable is 1. Fallbacks differ in what they say: an unknown output
  // type and speaker mode 99 print a message, while modes -1 and 4 end in stereo silently.
  const SetupCase cases[] = {
      {"", false, 0, 0, 0, ""},
      {"audio.enable=0\naudio.voices=3\n", false, 0, 0, 0, ""},
      {"audio.enable=1\n", true, 0, 2, 12, ""},
      {"audio.enable=1\naudio.type=nosound\naudio.voices=20\n", true, 2, 2, 20, ""},
      {"audio.enable=1\naudio.type=dsound\n", true, 6, 2, 12, ""},
      {"audio.enable=1\naudio.type=asio\n", true, 9, 2, 12, ""},
      {"audio.enable=1\naudio.type=bogus\n", true, 0, 2, 12,
       "Audio output 'bogus' not recognized\n"},
      {"audio.enable=1\naudio.speakermode=-1\n", true, 0, 2, 12, ""},
      {"audio.enable=1\naudio.speakermode=3\naudio.frequency=22050\naudio.buffersize=64\n", true, 0,
       3, 12, ""},
      {"audio.enable=1\naudio.speakermode=6\n", true, 0, 6, 12, ""},
      // No five-speaker output: started again in stereo.
      {"audio.enable=1\naudio.speakermode=4\n", true, 0, 2, 12, ""},
      {"audio.enable=1\naudio.speakermode=99\n", true, 0, 2, 12,
       "** Error: FMOD: failed to set speakermode to default (0x25)\n"},
  };
  // Chosen once for the whole table, as it outlasts the shutdown at the end of each round.
  psnd::UseLoopback(44100);
  vtest::TempDir dir;
  for (const SetupCase &c : cases) {
    SCOPED_TRACE(c.settings);
    vtest::WriteFileBytes(dir.file("s.ini"), stest::InfoText(c.settings));
    QInfo info(dir.file("s.ini").c_str());
    vtest::MessageCapture cap;
    // Switched off sound is a success too, so the result alone doesn't tell whether there is a
    // system.
    EXPECT_TRUE(QSampleSetup(&info, "audio"));
    EXPECT_EQ(cap.all(), c.messages);
    EXPECT_EQ(QSamplesEnabled(), c.enabled);
    psnd::System *sys = QSampleGetSystem();
    ASSERT_EQ(sys != nullptr, c.enabled);
    if (sys) {
      // Both start at a value no row expects, so a getter that writes nothing is noticed.
      int output = -1, mode = -1;
      sys->getOutput(&output);
      sys->getSpeakerMode(&mode);
      EXPECT_EQ(output, c.output);
      EXPECT_EQ(mode, c.speakerMode);
      // The output must really be opened with the channels of the mode, for example 4 for mode 3
      // and 8 for mode 6.
      EXPECT_EQ(psnd::LoopbackChannels(), QSampleSpeakerCount(mode));
      EXPECT_EQ(sys->getMaxChannels(), c.voices);
    }
    // A second set-up changes nothing.
    EXPECT_TRUE(QSampleSetup(nullptr, nullptr));
    EXPECT_EQ(QSampleGetSystem(), sys);
    QSampleShutdown();
  }
  psnd::UseLoopback(0);
}

TEST(QSampleSetup, DisabledSoundLoadsAndPlaysNothingQuietly) {
  vtest::TempDir dir;
  // An output type alone doesn't enable sound. The WAV file beside it is a proper one, so that a
  // failed load comes from the disabled sound and not from the file.
  vtest::WriteFileBytes(dir.file("s.ini"), stest::InfoText("audio.type=dsound\n"));
  vtest::WriteFileBytes(dir.file("t.wav"), stest::Wav(1, 16, 8000, std::string(200, '\x10')));
  QInfo info(dir.file("s.ini").c_str());
  vtest::MessageCapture cap;
  QSampleSetup(&info, "audio");
  EXPECT_FALSE(QSamplesEnabled());
  QSample s(dir.file("t.wav").c_str(), QSample::TWO_D);
  EXPECT_FALSE(s.IsOK());
  EXPECT_EQ(s.GetFlags() & QSample::LOADED, 0);
  EXPECT_EQ(s.GetLength(), 0);
  QSampleChannel chn;
  s.Play(&chn, 1.0f);
  EXPECT_FALSE(chn.IsActive());
  chn.Pause();
  EXPECT_EQ(QSampleSetReverb(3), psnd::ERR_UNINITIALIZED);
  // With sound on, playing a sample that isn't loaded prints a message; with sound off a program
  // can go on making these calls without any.
  EXPECT_EQ(cap.count(), 0u);
  QSampleShutdown();
}

TEST(QSampleSetup, DefaultsWithoutSettingsAndEnabledBeforeSetup) {
  psnd::UseLoopback(44100);
  vtest::MessageCapture cap;
  // Asked too early, it answers yes and says so in a message. It doesn't set anything up itself.
  EXPECT_TRUE(QSamplesEnabled());
  EXPECT_EQ(cap.all(), "QSamplesEnabled() called before QSampleSetup(); assuming "
                       "samples are loaded\n");
  // The first sample sets sound up with the defaults.
  QSample *s = new QSample("", QSample::TWO_D);
  ASSERT_NE(QSampleGetSystem(), nullptr);
  int mode = 0, output = -1;
  QSampleGetSystem()->getSpeakerMode(&mode);
  QSampleGetSystem()->getOutput(&output);
  EXPECT_EQ(mode, 2);
  EXPECT_EQ(output, 0);
  EXPECT_EQ(QSampleGetSystem()->getMaxChannels(), 12);
  // The sample goes first, while the system that its sound belongs to is still there.
  delete s;
  QSampleShutdown();
  psnd::UseLoopback(0);
}

TEST(QSampleSetup, NamesAndCounts) {
  const char *modes[] = {
      "<unknown_speakermode>", "mono", "stereo", "quad", "surround", "5.1 surround", "7.1 surround",
      "<unknown_speakermode>"};
  const int counts[] = {0, 1, 2, 4, 5, 6, 8, 0};
  // Indexes 0 and 7 lie just outside the known modes and must give the placeholder name and a
  // count of 0.
  for (int i = 0; i < 8; i++) {
    EXPECT_STREQ(QSampleGetSpeakerModeName(i), modes[i]);
    EXPECT_EQ(QSampleSpeakerCount(i), counts[i]);
  }
  EXPECT_STREQ(QSampleGetSpeakerName(0), "left");
  EXPECT_STREQ(QSampleGetSpeakerName(3), "subwoofer");
  EXPECT_STREQ(QSampleGetSpeakerName(7), "side right");
  EXPECT_STREQ(QSampleGetSpeakerName(8), "<unknown_speaker>");
  EXPECT_STREQ(QSampleGetSpeakerName(-1), "<unknown_speaker>");
  EXPECT_STREQ(QSampleErrorString(0), "No errors.");
  EXPECT_STREQ(QSampleErrorString(23), "File not found.");
  EXPECT_STRNE(QSampleErrorString(56), "Unknown error.");
  // Code 1 lies between codes that have a text but has none itself; 96 and -1 lie outside them.
  EXPECT_STREQ(QSampleErrorString(1), "Unknown error.");
  EXPECT_STREQ(QSampleErrorString(96), "Unknown error.");
  EXPECT_STREQ(QSampleErrorString(-1), "Unknown error.");
}

// The program ends when sound can't be had as set.
class QSampleSetupFatal : public testing::Test {
protected:
  // In this style GoogleTest starts the test program again for the child instead of going on from
  // a bare fork, which matters in a process that may have threads running.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  static void SetupWith(const char *settings, const char *path) {
    vtest::WriteFileBytes(path, stest::InfoText(settings));
    QInfo info(path);
    QSampleSetup(&info, "audio");
    // Reached only if set-up returns. Code 0 then fails the test, which waits for code 1.
    exit(0);
  }
  vtest::TempDir dir_;
};

TEST_F(QSampleSetupFatal, WavOutput) {
  std::string path = dir_.file("s.ini");
  // The expected text is a regular expression, hence the escaped brackets.
  EXPECT_EXIT(
      {
        psnd::UseLoopback(44100);
        SetupWith("audio.enable=1\naudio.type=wav\n", path.c_str());
      },
      testing::ExitedWithCode(1),
      "FMOD outputtype WAVWRITER is NYI due to setSoftwareFormat\\(\\) problem");
}

TEST_F(QSampleSetupFatal, OldLibrary) {
  std::string path = dir_.file("s.ini");
  // The version is one below the lowest accepted. It's set within the child only, so the other
  // tests keep the real one.
  EXPECT_EXIT(
      {
        psnd::UseLoopback(44100);
        psnd::SetReportedVersion(0x43604);
        SetupWith("audio.enable=1\n", path.c_str());
      },
      testing::ExitedWithCode(1),
      "FMod; old library \\(00043604\\)! You should be using at least 00043605");
}

TEST_F(QSampleSetupFatal, NoOutputDevice) {
  std::string path = dir_.file("s.ini");
  // There is no loopback here, so set-up goes for a real device. The variable limits OpenAL Soft
  // to a driver that doesn't exist, which makes it fail on machines with a sound card as well.
  EXPECT_EXIT(
      {
        setenv("ALSOFT_DRIVERS", "velkor-no-such-driver", 1);
        SetupWith("audio.enable=1\n", path.c_str());
      },
      testing::ExitedWithCode(1), "Can't init FMOD \\(audio system\\)");
}

} // namespace
