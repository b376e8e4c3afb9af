/*
 * Runs the DirectSound-style interface against a loopback output, so the tests need no sound card.
 * The fixture makes a DirectSound object for each test and, once it is released, expects the
 * device to be closed. Each test sets the cooperative level before it makes its buffers, because
 * creation is refused until then. The tests cover buffer creation, the locking and control rules,
 * and the lifetime of the 3-D interface.
 */
#include "platform/sound/aldevice.h"
#include "platform/sound/dsound.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace psnd;

class DSound : public testing::Test {
protected:
  void SetUp() override {
    UseLoopback(44100);
    ASSERT_EQ(DirectSoundCreate(nullptr, &ds_, nullptr), DS_OK);
  }
  void TearDown() override {
    if (ds_) ds_->Release();
    // Checked after the release and before the loopback is switched off: a buffer or object that a
    // test leaves holding the device open shows up here.
    EXPECT_FALSE(DeviceIsOpen());
    UseLoopback(0);
  }
  HRESULT Make(uint32_t flags, uint32_t bytes, WaveFormat *wf, DirectSoundBuffer **out) {
    BufferDesc d{DSBUFFERDESC_SIZE, flags, bytes, 0, wf, DS3DALG_DEFAULT};
    return ds_->CreateSoundBuffer(&d, out, nullptr);
  }
  DirectSound *ds_ = nullptr;
};

TEST_F(DSound, BufferDescriptionsThatAreRefused) {
  WaveFormat mono16{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  WaveFormat stereo8{WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 8, 0};
  WaveFormat float32{3, 1, 22050, 88200, 4, 32, 0};
  // One 16-bit channel takes 2 bytes a frame, so a block alignment of 4 contradicts the other
  // fields.
  WaveFormat badAlign{WAVE_FORMAT_PCM, 1, 22050, 44100, 4, 16, 0};
  DirectSoundBuffer *b = nullptr;
  // Before the cooperative level is set nothing can be made.
  EXPECT_EQ(Make(DSBCAPS_STATIC, 100, &mono16, &b), DSERR_UNINITIALIZED);
  ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  struct {
    uint32_t flags, bytes;
    WaveFormat *wf;
    HRESULT result;
  } cases[] = {
      {DSBCAPS_STATIC | DSBCAPS_CTRL3D, 100, &mono16, DS_OK},
      {DSBCAPS_STATIC, 100, &stereo8, DS_OK},
      {DSBCAPS_CTRL3D, 100, &stereo8, DSERR_INVALIDPARAM}, // 3-D buffers are mono
      {DSBCAPS_STATIC, 100, &float32, DSERR_BADFORMAT},
      {DSBCAPS_STATIC, 100, &badAlign, DSERR_BADFORMAT},
      {DSBCAPS_STATIC, 101, &mono16, DSERR_INVALIDPARAM}, // not whole frames
      {DSBCAPS_STATIC, 0, &mono16, DSERR_INVALIDPARAM},
      {DSBCAPS_STATIC, 100, nullptr, DSERR_BADFORMAT},
      {DSBCAPS_PRIMARYBUFFER, 100, nullptr, DSERR_INVALIDPARAM},
      {DSBCAPS_PRIMARYBUFFER, 0, nullptr, DS_OK},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.flags << " " << c.bytes);
    EXPECT_EQ(Make(c.flags, c.bytes, c.wf, &b), c.result);
    // A refused call must leave the pointer null, and a successful one must set it. This relies on
    // b being null before each case, hence the reset at the end of the loop.
    EXPECT_EQ(b != nullptr, c.result >= 0);
    if (b) b->Release();
    b = nullptr;
  }
  BufferDesc wrongSize{40, DSBCAPS_STATIC, 100, 0, &mono16, DS3DALG_DEFAULT};
  EXPECT_EQ(ds_->CreateSoundBuffer(&wrongSize, &b, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(DSound, LockWrapsAndControlsCheckTheirRanges) {
  ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  WaveFormat mono16{WAVE_FORMAT_PCM, 1, 22050, 44100, 2, 16, 0};
  DirectSoundBuffer *b = nullptr;
  ASSERT_EQ(Make(DSBCAPS_STATIC | DSBCAPS_CTRLVOLUME, 100, &mono16, &b), DS_OK);
  void *p1, *p2;
  uint32_t n1, n2;
  // 40 bytes from offset 80 of a 100-byte buffer run past its end: 20 bytes lie at 80 to 99 and
  // the other 20 wrap to the start, so the first pointer is 80 bytes above the second.
  ASSERT_EQ(b->Lock(80, 40, &p1, &n1, &p2, &n2, 0), DS_OK);
  EXPECT_EQ(n1, 20u);
  EXPECT_EQ(n2, 20u);
  EXPECT_EQ(static_cast<char *>(p1) - static_cast<char *>(p2), 80);
  memset(p1, 0, n1);
  void *q1, *q2;
  uint32_t m1, m2;
  EXPECT_EQ(b->Lock(0, 10, &q1, &m1, &q2, &m2, 0), DSERR_INVALIDCALL); // locked already
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
  EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DSERR_INVALIDCALL);
  // Offset 100 is one past the last byte, and a length of 101 is more than the buffer holds;
  // wrapping excuses neither.
  EXPECT_EQ(b->Lock(100, 10, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->Lock(0, 101, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
  // Volume is in hundredths of a decibel, from 0 for full down to -10000 for silence. Both ends
  // are accepted and one step beyond either is refused.
  EXPECT_EQ(b->SetVolume(0), DS_OK);
  EXPECT_EQ(b->SetVolume(-10000), DS_OK);
  EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetVolume(-10001), DSERR_INVALIDPARAM);
  EXPECT_EQ(b->SetFrequency(44100), DSERR_CONTROLUNAVAIL); // made without frequency control
  EXPECT_EQ(b->SetCurrentPosition(100), DSERR_INVALIDPARAM);
  // Starts at a value no state here gives, so a call that succeeds without writing the status is
  // caught.
  uint32_t status = 99;
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(b->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, uint32_t(DSBSTATUS_PLAYING | DSBSTATUS_LOOPING));
  EXPECT_EQ(b->Stop(), DS_OK);
  EXPECT_EQ(b->GetStatus(&status), DS_OK);
  EXPECT_EQ(status, 0u);
  DirectSound3DBuffer *b3 = nullptr;
  EXPECT_EQ(b->Query3DBuffer(&b3), DSERR_NOINTERFACE); // no 3-D control
  b->Release();
}

TEST_F(DSound, ThreeDBufferOutlivesItsBufferReference) {
  ASSERT_EQ(ds_->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
  WaveFormat mono8{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
  DirectSoundBuffer *b = nullptr;
  ASSERT_EQ(Make(DSBCAPS_CTRL3D, 64, &mono8, &b), DS_OK);
  DirectSound3DBuffer *b3 = nullptr;
  ASSERT_EQ(b->Query3DBuffer(&b3), DS_OK);
  b->Release(); // the 3-D interface keeps the buffer
  Buffer3DParams p{};
  p.size = sizeof p;
  ASSERT_EQ(b3->GetAllParameters(&p), DS_OK);
  EXPECT_EQ(p.mode, uint32_t(DS3DMODE_NORMAL));
  p.mode = DS3DMODE_HEADRELATIVE;
  EXPECT_EQ(b3->SetAllParameters(&p, DS3D_IMMEDIATE), DS_OK);
  // The only change to a block that was just accepted, so the refusal can come from nothing but
  // the zero distance.
  p.minDistance = 0;
  EXPECT_EQ(b3->SetAllParameters(&p, DS3D_IMMEDIATE), DSERR_INVALIDPARAM);
  b3->Release();
}

} // namespace
