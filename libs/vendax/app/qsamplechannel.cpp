#include "vendax/app/qsamplechannel.h"

#include "vendax/core/memory.h"

QAudioPort::QAudioPort() : user(nullptr), buffer(nullptr), size(0) {}

QAudioPort::~QAudioPort() {
  user = nullptr;
  qfree(buffer);
}

void QAudioPort::SetBufferSize(int n) {
  qfree(buffer);
  buffer = nullptr;
  size = 0;
  if (n <= 0) return;
  buffer = static_cast<unsigned char *>(qcalloc(size_t(n)));
  if (buffer) size = n;
}

QSampleChannel::QSampleChannel()
    : channel(), volume(MAX_VOLUME), fadeFrom(0), fadeTo(0), fadeTime(0), fadeDuration(0),
      port(new QAudioPort()) {}

QSampleChannel::~QSampleChannel() { delete port; }

void QSampleChannel::SetVolume(int v, int time) {
  if (!channel) return;
  if (v < 0) v = 0;
  if (v > MAX_VOLUME) v = MAX_VOLUME;
  fadeTime = 0;
  if (time > 0) {
    fadeFrom = volume;
    fadeTo = v;
    fadeDuration = time;
  } else {
    volume = v;
    fadeFrom = fadeTo = fadeDuration = 0;
  }
}

void QSampleChannel::ApplyVolume(int v) {
  if (channel) channel.setVolume(float(v) / float(MAX_VOLUME));
}

void QSampleChannel::Set3DAttributes(const psnd::Vector *position, const psnd::Vector *velocity) {
  if (channel) channel.set3DAttributes(position, velocity);
}

void QSampleChannel::SetHeadRelative(bool on) {
  if (channel) channel.setMode(on ? psnd::MODE_3D_HEADRELATIVE : psnd::MODE_3D_WORLDRELATIVE);
}

void QSampleChannel::Set2D() {
  if (!channel) return;
  static const float all[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  channel.setMode(psnd::MODE_2D);
  channel.set3DPanLevel(0);
  channel.setSpeakerMix(all);
}

void QSampleChannel::Set3D() {
  if (!channel) return;
  channel.setMode(psnd::MODE_3D);
  channel.set3DPanLevel(1);
}

void QSampleChannel::SwitchTo2D() {
  if (channel) channel.setMode(psnd::MODE_2D);
}

void QSampleChannel::SwitchTo3D() {
  if (channel) channel.setMode(psnd::MODE_3D);
}

void QSampleChannel::Set3DPanLevel(float level) {
  if (channel) channel.set3DPanLevel(level);
}

void QSampleChannel::Set3DSpread(float angle) {
  if (channel) channel.set3DSpread(angle);
}

void QSampleChannel::SetSpeakerMix(const float levels[8]) {
  if (channel) channel.setSpeakerMix(levels);
}

void QSampleChannel::SetFrequency(int hz) {
  if (channel) channel.setFrequency(float(hz));
}

void QSampleChannel::Pause() {
  if (channel) channel.setPaused(true);
}

void QSampleChannel::Resume() {
  if (channel) channel.setPaused(false);
}

bool QSampleChannel::IsPaused() {
  bool paused = false;
  if (channel) channel.getPaused(&paused);
  return paused;
}

void QSampleChannel::Stop() {
  if (!channel) return;
  channel.stop();
  channel = psnd::Channel();
}
