/*
 * Loads a sound file into the shared sound system and starts it on a free voice, handing the
 * channel to the caller's QSampleChannel. The constructor sets the system up before Load uses it.
 * A sample may hold a system sound, a PCM buffer of its own, or both; Volumize changes only the
 * buffer. The stored serial ties the sound to one system, so methods test ownSound before they
 * touch it.
 */
#include "vendax/app/qsample.h"

#include "platform/sound/soundsystem.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <cstdint>

QSample::QSample(const char *fileName, int flags)
    : sound_(nullptr), soundSerial_(0), pcm_(nullptr), flags_(flags), fileName_(),
      frequency_(44100), length_(0), bits_(16), channels_(2) {
  QSampleSetup(nullptr, nullptr);
  Load(fileName);
}

QSample::~QSample() {
  qfree(pcm_);
  if (ownSound()) sound_->release();
}

// A sound whose system was shut down went with it.
bool QSample::ownSound() const {
  // The serial goes up with each new system, so after a shutdown and a new setup an old pointer
  // fails this test and isn't released a second time.
  return sound_ && QSampleGetSystem() && soundSerial_ == QSampleSystemSerial();
}

bool QSample::Load(const char *fileName) {
  fileName_ = fileName;
  psnd::System *system = QSampleGetSystem();
  // Sound off isn't a load failure; the name is kept and Load reports success.
  if (!system) return true;
  if (ownSound()) sound_->release();
  sound_ = nullptr;
  soundSerial_ = QSampleSystemSerial();
  flags_ |= LOADED;
  unsigned mode = psnd::SOFTWARE;
  if (flags_ & THREE_D) mode |= psnd::MODE_3D;
  if (flags_ & TWO_D) mode |= psnd::MODE_2D;
  if (flags_ & LOOP) mode |= psnd::LOOP_NORMAL;
  if (flags_ & STREAM) mode |= psnd::CREATESTREAM;
  int r = system->createSound(fileName_.GetCString(), mode, nullptr, &sound_);
  if (r != psnd::OK) {
    sound_ = nullptr;
    qwarn("QSample:Load(); can't load '%s': %s", fileName_.GetCString(), QSampleErrorString(r));
    return false;
  }
  return true;
}

int QSample::GetLength() {
  unsigned n = 0;
  if (ownSound()) sound_->getLength(&n, psnd::TIMEUNIT_PCM);
  return int(n);
}

void QSample::SetLoop(bool loop) {
  if (loop)
    flags_ |= LOOP;
  else
    flags_ &= ~LOOP;
}

void QSample::Play(QSampleChannel *chn, float volume) {
  psnd::System *system = QSampleGetSystem();
  if (!system) return; // sound is off
  if (!ownSound() && !pcm_) {
    qwarn("QSample:Play(chn); sample '%s' is not ok", fileName_.GetCString());
    return;
  }
  psnd::Channel channel;
  if (ownSound()) {
    // The voice starts paused so that loop mode and volume are in place before anything is heard.
    int r = system->playSound(psnd::System::CHANNEL_FREE, sound_, true, &channel);
    if (flags_ & LOOP) {
      channel.setMode(psnd::LOOP_NORMAL);
      channel.setVolume(volume);
      channel.setPaused(false);
    } else if (r != psnd::OK || !channel) {
      qwarn("QSample:Play(%s); can't play sound [fmod_err %d]", fileName_.GetCString(), r);
      channel = psnd::Channel();
    } else {
      channel.setMode(psnd::LOOP_OFF);
      channel.setVolume(volume);
      channel.setPaused(false);
    }
  }
  if (chn) chn->SetChannel(channel);
}

void QSample::Stop() { qerr("QSample:Stop(); with FMOD you need to stop the channel instead"); }

void QSample::Volumize(int percent) {
  if (!pcm_) {
    qwarn("QSample::Volumize() called on streaming sample");
    return;
  }
  if (bits_ != 16) {
    qwarn("QSample::SetVolume for non-16-bit samples NYI");
    return;
  }
  int16_t *s = static_cast<int16_t *>(pcm_);
  int64_t n = int64_t(length_) * channels_;
  for (int64_t i = 0; i < n; i++) {
    // The product is taken in 64 bits and clipped: 20000 at 200 percent is 40000, stored as 32767.
    // The change is made in place, so repeated calls compound.
    int64_t v = int64_t(s[i]) * percent / 100;
    s[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  }
}

void QSample::SetPCM(void *data, int length, int bits, int channels, double frequency) {
  qfree(pcm_);
  pcm_ = data;
  length_ = data && length > 0 ? length : 0;
  bits_ = bits;
  channels_ = channels;
  frequency_ = frequency;
}
