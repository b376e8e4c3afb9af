/*
 * Holds the voice a sample plays on and passes the producer's settings to it. QSample::Play fills
 * in the channel through SetChannel; until then, and after Stop, calls on the voice have no
 * effect. Volume goes two ways: SetVolume stores the level or a fade for the producer to work out,
 * and ApplyVolume sends a level to the voice.
 */
#include "vendax/app/qsamplechannel.h"

#include "vendax/core/memory.h"

QAudioPort::QAudioPort() : user_(nullptr), buffer_(nullptr), size_(0) {}

QAudioPort::~QAudioPort() {
  user_ = nullptr;
  qfree(buffer_);
}

void QAudioPort::SetBufferSize(int n) {
  qfree(buffer_);
  // Pointer and size are cleared first so that a size of 0 or a failed allocation leaves an empty
  // buffer, never a stale one.
  buffer_ = nullptr;
  size_ = 0;
  if (n <= 0) return;
  buffer_ = static_cast<unsigned char *>(qcalloc(size_t(n)));
  if (buffer_) size_ = n;
}

QSampleChannel::QSampleChannel()
    : channel_(), volume_(MAX_VOLUME), fadeFrom_(0), fadeTo_(0), fadeTime_(0), fadeDuration_(0),
      port_(new QAudioPort()) {}

QSampleChannel::~QSampleChannel() { delete port_; }

void QSampleChannel::SetVolume(int v, int time) {
  if (!channel_) return;
  if (v < 0) v = 0;
  if (v > MAX_VOLUME) v = MAX_VOLUME;
  fadeTime_ = 0;
  if (time > 0) {
    // volume_ stays at the starting level during the fade: SetVolume(64, 500) at 256 stores 256 to
    // 64 over 500 ms and leaves GetVolume at 256.
    fadeFrom_ = volume_;
    fadeTo_ = v;
    fadeDuration_ = time;
  } else {
    volume_ = v;
    fadeFrom_ = fadeTo_ = fadeDuration_ = 0;
  }
}

void QSampleChannel::ApplyVolume(int v) {
  // Level 64 is sent as 64 / 256 = 0.25; volume_ isn't changed.
  if (channel_) channel_.setVolume(float(v) / float(MAX_VOLUME));
}

void QSampleChannel::Set3DAttributes(const psnd::Vector *position, const psnd::Vector *velocity) {
  if (channel_) channel_.set3DAttributes(position, velocity);
}

void QSampleChannel::SetHeadRelative(bool on) {
  if (channel_) channel_.setMode(on ? psnd::MODE_3D_HEADRELATIVE : psnd::MODE_3D_WORLDRELATIVE);
}

void QSampleChannel::Set2D() {
  if (!channel_) return;
  static const float all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  channel_.setMode(psnd::MODE_2D);
  channel_.set3DPanLevel(0);
  channel_.setSpeakerMix(all);
}

void QSampleChannel::Set3D() {
  if (!channel_) return;
  channel_.setMode(psnd::MODE_3D);
  channel_.set3DPanLevel(1);
}

void QSampleChannel::SwitchTo2D() {
  // Unlike Set2D, this leaves pan level and speaker mix as they were.
  if (channel_) channel_.setMode(psnd::MODE_2D);
}

void QSampleChannel::SwitchTo3D() {
  if (channel_) channel_.setMode(psnd::MODE_3D);
}

void QSampleChannel::Set3DPanLevel(float level) {
  if (channel_) channel_.set3DPanLevel(level);
}

void QSampleChannel::Set3DSpread(float angle) {
  if (channel_) channel_.set3DSpread(angle);
}

void QSampleChannel::SetSpeakerMix(const float levels[8]) {
  if (channel_) channel_.setSpeakerMix(levels);
}

void QSampleChannel::SetFrequency(int hz) {
  if (channel_) channel_.setFrequency(float(hz));
}

void QSampleChannel::Pause() {
  if (channel_) channel_.setPaused(true);
}

void QSampleChannel::Resume() {
  if (channel_) channel_.setPaused(false);
}

bool QSampleChannel::IsPaused() {
  bool paused = false;
  if (channel_) channel_.getPaused(&paused);
  return paused;
}

bool QSampleChannel::IsPlaying() {
  bool playing = false;
  if (channel_) channel_.isPlaying(&playing);
  return playing;
}

void QSampleChannel::Stop() {
  if (!channel_) return;
  channel_.stop();
  channel_ = psnd::Channel();
}
