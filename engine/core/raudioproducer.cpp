/*
 * Plays one shared sample through a voice of its own and turns an owner's speed and level into
 * that voice's frequency and volume. Construction takes the sample from the audio manager, counts
 * it and registers the producer; destruction undoes this in an order the manager relies on.
 * Without a manager or a loaded sound the producer still exists, but Play does nothing.
 */
#include "engine/core/raudioproducer.h"

#include "engine/core/raudio.h"
#include "engine/core/raudiosample.h"
#include "engine/core/rcontext.h"
#include "vendax/app/qsample.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"

namespace {

RAudio *Audio() { return RCTX->audio; }

} // namespace

RAudioProducer::RAudioProducer(const char *fileName) {
  RAudio *audio = Audio();
  if (!audio) return;
  sample_ = audio->GetSample(fileName);
  if (sample_) sample_->AddRef();
  audio->AddProducer(this);
}

RAudioProducer::~RAudioProducer() {
  // A shared sample outlives this producer: its voice must not play on.
  channel_.Stop();
  // Released before RemoveProducer, which deletes the sample only if it finds the count at 0.
  if (sample_) sample_->Release();
  if (RAudio *audio = Audio()) audio->RemoveProducer(this);
}

bool RAudioProducer::Load(QInfo *info, const char *prefix) {
  qstring p(prefix);
  volume = info->GetFloat(p + ".volume", 1);
  min = info->GetFloat(p + ".min", 0);
  max = info->GetFloat(p + ".max", 99999);
  attack = info->GetFloat(p + ".attack", 0);
  decay = info->GetFloat(p + ".decay", 0);
  // Defaults to the middle of the range: min 1000 and max 7000 give 4000.
  natural = info->GetFloat(p + ".natural", (min + max) * 0.5f);
  if (sample_) sample_->SetBaseSpeed(int(natural));
  return true;
}

void RAudioProducer::Play() {
  QSample *sound = sample_ ? sample_->GetSound() : nullptr;
  if (!sound) return;
  // Set at each start because producers sharing the sample may differ in looping.
  sound->SetLoop(loop_);
  // A looping sound waits silent for its owner's volume.
  sound->Play(&channel_, loop_ ? 0.0f : 1.0f);
}

void RAudioProducer::Suspend() {
  // Must be read before Stop, after which the voice no longer plays.
  resume_ = channel_.IsPlaying();
  channel_.Stop();
}

void RAudioProducer::Resume() {
  if (resume_) Play();
  resume_ = false;
}

void RAudioProducer::SetLoop(bool on) { loop_ = on; }

void RAudioProducer::SetCurrentSpeed(float speed) {
  if (!sample_) return;
  int frequency = 1000;
  if (natural != 0) {
    RAudio *audio = Audio();
    // Scales the reference rate by speed over natural: at 44100 Hz, speed 3000 with natural 6000
    // gives 22050. A natural of 0 skips the division and leaves 1000, also the lowest result here.
    frequency = int(float(audio ? audio->GetFrequency() : 0) * speed / natural);
    if (frequency < 1000) frequency = 1000;
  }
  channel_.SetFrequency(frequency);
}

void RAudioProducer::SetVolume(float v) {
  // A car state from a peer can make a sound's level anything: no number is
  // silence, and no level leaves the int range.
  const float level = v * 255;
  if (sample_) channel_.ApplyVolume(level > 0 ? (level < 1e9f ? int(level) : 1000000000) : 0);
}

void RAudioProducer::CalcVolume(float x, float *vol, float *audible) const {
  *audible = 1;
  // Full volume from min to max, with a linear ramp on either side. With min 1000 and attack 500,
  // x = 750 gives half the volume, and x below 500 is silent and not audible. An attack or decay
  // of 0 cuts off sharply at that edge.
  if (x < min) {
    if (attack > 0 && x >= min - attack) {
      *vol = volume * (1 - (min - x) / attack);
      return;
    }
  } else if (x <= max) {
    *vol = volume;
    return;
  } else if (decay > 0 && x <= max + decay) {
    *vol = volume * (1 - (x - max) / decay);
    return;
  }
  *vol = 0;
  *audible = 0;
}
