/*
 * Checks the sound object and its 3-D buffers by rendering into a loopback device and measuring
 * how loud the result is. The buffer tests fill a sample with a tone, build a buffer from it, play
 * it, and compare the levels of rendered stretches. Nothing plays in real time: sound advances by
 * the frames asked for, so durations are counted in frames. The tests share the loopback setting
 * and the single QDXSound instance, so each test that selects the loopback sets it back to 0 at
 * its end.
 */
#include "vendax/app/qdxsound.h"
#include "vendax/app/qsample.h"
#include "vendax/app/qsamplesetup.h"

#include "vendax/core/memory.h"
#include "vendax/core/tests/support.h"
#include "sound_support.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

// Half the loopback's 44100, so one sample frame lasts two rendered frames.
constexpr int RATE = 22050;

TEST(QDXSound, SecondObjectIsRefused) {
  vtest::MessageCapture cap;
  QDXSound *first = new QDXSound();
  EXPECT_EQ(cap.count(), 0u);
  QDXSound *second = new QDXSound();
  EXPECT_EQ(cap.all(), "** Error: QDXSound: multiple objects created\n");
  EXPECT_EQ(QDXSound::GetInstance(), first);
  cap.clear();
  // The second object exists but can't open, and deleting it must leave the first registered.
  EXPECT_FALSE(second->Open());
  EXPECT_FALSE(second->IsOpen());
  EXPECT_TRUE(cap.contains("QDXSound:Open(); another QDXSound is in use"));
  delete second;
  EXPECT_EQ(QDXSound::GetInstance(), first);
  delete first;
  EXPECT_EQ(QDXSound::GetInstance(), nullptr);
  cap.clear();
  // Once the first object is gone the place is free again, and a new one registers without a
  // message.
  QDXSound third;
  EXPECT_EQ(cap.count(), 0u);
  EXPECT_EQ(QDXSound::GetInstance(), &third);
}

TEST(QDXSound, ErrorNames) {
  // Codes without a name come back as hex, with no padding: 0x1234 stays four digits.
  struct {
    psnd::HRESULT hr;
    const char *name;
  } cases[] = {{psnd::DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
               {psnd::DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
               {psnd::DSERR_NODRIVER, "DSERR_NODRIVER"},
               {psnd::DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
               {psnd::DSERR_ACCESSDENIED, "DSERR_ACCESSDENIED"},
               {0x1234, "DSERR 0x1234"},
               {psnd::HRESULT(0x88780001), "DSERR 0x88780001"}};
  for (auto &c : cases) EXPECT_STREQ(QDXSound::GetErrorName(c.hr), c.name);
}

// The loopback has to be chosen before Open, and the samples and the device are shut down before
// it is set back.
class DXLoopback : public testing::Test {
protected:
  void SetUp() override {
    psnd::UseLoopback(44100);
    ASSERT_TRUE(dx_.Open());
    ASSERT_TRUE(dx_.IsOpen());
    // Four bytes of size, four vectors of 12 and three floats make 64, the size of DirectSound's
    // listener structure.
    EXPECT_EQ(dx_.GetListenerParams().size, 64u);
    EXPECT_FLOAT_EQ(dx_.GetListenerParams().orientFront.z, 1.0f);
  }
  void TearDown() override {
    QSampleShutdown();
    dx_.Close();
    psnd::UseLoopback(0);
  }
  // A mono 16-bit tone of the given length as the sample's PCM copy.
  static void FillTone(QSample *s, int frames, int channels = 1) {
    std::vector<int16_t> t = stest::Tone(440, RATE, frames);
    // Two bytes for each 16-bit value, with the channels interleaved. The block is handed to the
    // sample and not freed here.
    int16_t *pcm = static_cast<int16_t *>(qmalloc(size_t(frames) * size_t(channels) * 2));
    for (int i = 0; i < frames; i++)
      for (int c = 0; c < channels; c++) pcm[i * channels + c] = t[size_t(i)];
    s->SetPCM(pcm, frames, 16, channels, RATE);
  }
  static stest::Level Settled(int frames = 2048) {
    // Rendered and thrown away, so the moment of change after a Play or Stop doesn't colour the
    // level measured next.
    stest::Render(1024);
    return stest::Render(frames);
  }

  QDXSound dx_;
};

TEST_F(DXLoopback, BufferPlaysStopsAndRestarts) {
  vtest::MessageCapture cap;
  QSample s("", 0);
  // 6615 frames, 0.3 seconds, which is 13230 rendered frames.
  FillTone(&s, RATE * 3 / 10);
  cap.clear();
  // Asked for without THREE_D, the buffer is still made as a 3-D one, with a message.
  QDXSoundBuffer b(&s, 0, QDXSoundBuffer::ALG_NO_VIRTUALIZATION);
  EXPECT_EQ(cap.all(), "QDXSoundBuffer; only 3D buffers are supported\n");
  ASSERT_TRUE(b.IsOK());
  EXPECT_EQ(b.GetFlags() & QDXSoundBuffer::THREE_D, QDXSoundBuffer::THREE_D);
  EXPECT_LT(stest::Render(1024).both(), 1e-5);
  ASSERT_TRUE(b.Play());
  stest::Level full = Settled();
  EXPECT_GT(full.both(), 0.1);
  // Played again while playing: from the start, not a second voice.
  stest::Render(44100 / 5);
  // By now 3072 + 8820 = 11892 of the 13230 frames have passed. Another 8820 would run past the
  // end, so sound after them proves the restart.
  ASSERT_TRUE(b.Play());
  stest::Render(44100 / 5);
  EXPECT_GT(stest::Render(1024).both(), 0.1); // would have ended without the restart
  // A second voice on top of the first would raise the level beyond the 10 percent allowed.
  EXPECT_NEAR(Settled(1024).both(), full.both(), full.both() * 0.1);
  b.Stop();
  EXPECT_LT(Settled().both(), 1e-4);
  // Half the amplitude is 6 dB down.
  b.SetVolume(-602);
  ASSERT_TRUE(b.Play());
  // Volume is in hundredths of a decibel: -602 is -6.02 dB, a factor of 10^(-6.02 / 20), about
  // 0.5.
  EXPECT_NEAR(Settled().both() / full.both(), 0.5, 0.03);
  b.Stop();
  Settled();
  EXPECT_EQ(cap.count(), 1u);
}

TEST_F(DXLoopback, LoopingBufferGoesOn) {
  QSample s("", 0);
  FillTone(&s, RATE / 10);
  QDXSoundBuffer b(&s, QDXSoundBuffer::THREE_D, -1);
  b.EnableLoop();
  ASSERT_TRUE(b.Play());
  // Half a second is five times the length of the tone, so any sound after it comes from looping.
  stest::Render(44100 / 2);
  EXPECT_GT(stest::Render(1024).both(), 0.1);
  b.DisableLoop();
  b.Stop();
  ASSERT_TRUE(b.Play());
  // With looping off the tone ends after 4410 rendered frames, and the further 1024 let it die
  // away before silence is measured.
  stest::Render(44100 / 10 + 1024);
  EXPECT_LT(stest::Render(1024).both(), 1e-4);
}

TEST_F(DXLoopback, BuffersThatCantBeMade) {
  vtest::MessageCapture cap;
  QSample s("", 0);
  cap.clear();
  {
    QDXSoundBuffer b(&s, 1, 0); // no PCM copy
    EXPECT_FALSE(b.IsOK());
    EXPECT_FALSE(b.Play());
    EXPECT_EQ(cap.all(), "QDXSoundBuffer: sample '' has no PCM data to fill the buffer\n");
  }
  cap.clear();
  // Two channels with the same tone in each, so the channel count is what makes the buffer fail.
  FillTone(&s, 1000, 2);
  {
    QDXSoundBuffer b(&s, 1, 0); // 3-D buffers are mono
    EXPECT_FALSE(b.IsOK());
    EXPECT_EQ(cap.all(), "** Error: QDXSoundBuffer:ctor(smp); Can't create secondary sound buffer "
                         "(DSERR_INVALIDPARAM)\n");
  }
  cap.clear();
  FillTone(&s, 1000, 1);
  {
    QDXSoundBuffer b(&s, 1, QDXSoundBuffer::ALG_HRTF_FULL);
    // An unsupported algorithm costs a message but not the buffer, unlike the two failures above.
    EXPECT_TRUE(b.IsOK());
    EXPECT_EQ(cap.all(), "QDXSoundBuffer: 3D algorithm requested is not supported on this OS.\n");
  }
}

TEST(QDXSound, CloseTwiceReleasesOnce) {
  vtest::TempDir dir(true);
  psnd::UseLoopback(44100);
  {
    QDXSound dx;
    ASSERT_TRUE(dx.Open());
    EXPECT_TRUE(psnd::DeviceIsOpen());
    dx.Close();
    EXPECT_FALSE(dx.IsOpen());
    EXPECT_FALSE(psnd::DeviceIsOpen());
    dx.Close();
  }
  // Read after the block, so the destructor's own closing counts too: two calls to Close and one
  // destructor must leave a single line.
  std::string log = vtest::ReadFileBytes("QLOG.txt");
  size_t first = log.find("QDXSound:Close(); closing DirectSound/COM");
  ASSERT_NE(first, std::string::npos);
  EXPECT_EQ(log.find("QDXSound:Close(); closing DirectSound/COM", first + 1), std::string::npos);
  psnd::UseLoopback(0);
}

TEST(QDXSound, SharesTheDeviceWithSamples) {
  psnd::UseLoopback(44100);
  QSampleSetup(nullptr, nullptr);
  {
    QDXSound dx;
    ASSERT_TRUE(dx.Open());
    // The samples let go first while dx stays open, so the device may close only when dx is
    // destroyed at the end of the block.
    QSampleShutdown();
    EXPECT_TRUE(psnd::DeviceIsOpen()); // DirectSound still holds it
  }
  EXPECT_FALSE(psnd::DeviceIsOpen());
  psnd::UseLoopback(0);
}

TEST(QDXSound, BufferWithoutOpenDevice) {
  vtest::MessageCapture cap;
  QSample s("", 0);
  // 200 bytes hold the 100 mono frames of 16 bits given below.
  int16_t *pcm = static_cast<int16_t *>(qcalloc(200));
  s.SetPCM(pcm, 100, 16, 1, RATE);
  cap.clear();
  // No QDXSound exists at all here; that is reported as not open, and the buffer is left unusable
  // instead of crashing.
  QDXSoundBuffer b(&s, 1, 0);
  EXPECT_FALSE(b.IsOK());
  EXPECT_EQ(cap.all(), "** Error: QDXSoundBuffer:ctor(smp); DirectSound is not open\n");
  QSampleShutdown();
}

} // namespace
