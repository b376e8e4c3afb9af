#include "vendax/app/qsample.h"

#include "platform/sound/soundsystem.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"

#include <cstdint>

QSample::QSample(const char *fileName_, int flags_)
    : sound(nullptr), soundSerial(0), pcm(nullptr), flags(flags_), fileName(), frequency(44100), length(0),
      bits(16), channels(2) {
  QSampleSetup(nullptr, nullptr);
  Load(fileName_);
}

QSample::~QSample() {
  qfree(pcm);
  if (ownSound()) sound->release();
}

// A sound whose system was shut down went with it.
bool QSample::ownSound() const {
  return sound && QSampleGetSystem() && soundSerial == QSampleSystemSerial();
}

bool QSample::Load(const char *fileName_) {
  fileName = fileName_;
  psnd::System *system = QSampleGetSystem();
  if (!system) return true;
  if (ownSound()) sound->release();
  sound = nullptr;
  soundSerial = QSampleSystemSerial();
  flags |= LOADED;
  unsigned mode = psnd::SOFTWARE;
  if (flags & THREE_D) mode |= psnd::MODE_3D;
  if (flags & TWO_D) mode |= psnd::MODE_2D;
  if (flags & LOOP) mode |= psnd::LOOP_NORMAL;
  if (flags & STREAM) mode |= psnd::CREATESTREAM;
  int r = system->createSound(fileName.GetCString(), mode, nullptr, &sound);
  if (r != psnd::OK) {
    sound = nullptr;
    qwarn("QSample:Load(); can't load '%s': %s", fileName.GetCString(), QSampleErrorString(r));
    return false;
  }
  return true;
}

int QSample::GetLength() {
  unsigned n = 0;
  if (ownSound()) sound->getLength(&n, psnd::TIMEUNIT_PCM);
  return int(n);
}

void QSample::SetLoop(bool loop) {
  if (loop) flags |= LOOP;
  else flags &= ~LOOP;
}

void QSample::Play(QSampleChannel *chn, float volume) {
  psnd::System *system = QSampleGetSystem();
  if (!system) return; // sound is off
  if (!ownSound() && !pcm) {
    qwarn("QSample:Play(chn); sample '%s' is not ok", fileName.GetCString());
    return;
  }
  psnd::Channel channel;
  if (ownSound()) {
    int r = system->playSound(psnd::System::CHANNEL_FREE, sound, true, &channel);
    if (flags & LOOP) {
      channel.setMode(psnd::LOOP_NORMAL);
      channel.setVolume(volume);
      channel.setPaused(false);
    } else if (r != psnd::OK || !channel) {
      qwarn("QSample:Play(%s); can't play sound [fmod_err %d]", fileName.GetCString(), r);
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
  if (!pcm) {
    qwarn("QSample::Volumize() called on streaming sample");
    return;
  }
  if (bits != 16) {
    qwarn("QSample::SetVolume for non-16-bit samples NYI");
    return;
  }
  int16_t *s = static_cast<int16_t *>(pcm);
  int64_t n = int64_t(length) * channels;
  for (int64_t i = 0; i < n; i++) {
    int64_t v = int64_t(s[i]) * percent / 100;
    s[i] = int16_t(v < -32768 ? -32768 : v > 32767 ? 32767 : v);
  }
}

void QSample::SetPCM(void *data, int length_, int bits_, int channels_, double frequency_) {
  qfree(pcm);
  pcm = data;
  length = data && length_ > 0 ? length_ : 0;
  bits = bits_;
  channels = channels_;
  frequency = frequency_;
}
