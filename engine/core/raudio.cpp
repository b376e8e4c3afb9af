/*
 * Loads sounds once by name, shares them between producers and frees each when its last producer
 * leaves. A producer asks GetSample for its sound, counts itself on it and registers; when it goes
 * it drops its count first and then calls RemoveProducer, which deletes a sample nobody counts any
 * more. Both tables are fixed arrays: the sample table may have holes, the producer table has
 * none. Suspend and Resume take the sound system down and up in opposite orders while samples and
 * producers keep their places.
 */
#include "engine/core/raudio.h"

#include "engine/core/raudioproducer.h"
#include "kzm/math/dvector3.h"
#include "engine/core/raudiosample.h"
#include "platform/sound/soundsystem.h"
#include "vendax/app/qsample.h"
#include "vendax/app/qsamplechannel.h"
#include "vendax/app/qsamplesetup.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstring>

namespace {

// The sound layer's own fallback when there is no device to ask.
constexpr int DEFAULT_FREQUENCY = 44100;

// The parameters go in by index, so their order in the array must be the effect's own. Gives null
// when there is no sound system or the effect can't be made, and callers store that as "no
// effect".
psnd::DSP *AddEffect(int type, const float *parameters, int count) {
  psnd::System *system = QSampleGetSystem();
  psnd::DSP *dsp = nullptr;
  if (!system || system->createDSPByType(type, &dsp) != psnd::OK) return nullptr;
  system->addDSP(dsp);
  for (int i = 0; i < count; i++) dsp->setParameter(i, parameters[i]);
  return dsp;
}

// Takes the pointer by reference and clears it, so a second call does nothing. Without a sound
// system only the pointer is dropped.
void ReleaseEffect(psnd::DSP *&dsp) {
  if (dsp && QSampleGetSystem()) dsp->release();
  dsp = nullptr;
}

} // namespace

void vkSetMasterVolume(int v) {
  psnd::System *system = QSampleGetSystem();
  psnd::ChannelGroup *master = nullptr;
  if (!system || system->getMasterChannelGroup(&master) != psnd::OK || !master) return;
  // Maps 0..255 to the sound system's 0..1, so 255 gives 1.0 and 51 gives 0.2.
  master->setVolume(float(v) / 255.0f);
}

RAudio::RAudio(QInfo *settings) : settings_(settings) { LoadSettings(settings_); }

RAudio::~RAudio() {
  if (producerCount_ > 0) {
    qwarn("RAudio:dtor(); not all producers were removed yet");
    for (int i = 0; i < producerCount_; i++)
      qwarn("  producer %d: %s\n", i,
            producers_[i]->GetSample() ? producers_[i]->GetSample()->GetName() : "");
  }
  bool left = false;
  // Slots below sampleCount_ can be null after a removal, so the count alone doesn't tell whether
  // a sample is left.
  for (int i = 0; i < sampleCount_; i++) left |= samples_[i] != nullptr;
  if (left) {
    qwarn("RAudio:dtor(); not all samples were removed yet");
    // Printed before the loop below deletes the samples whose names it shows.
    DbgPrint();
    for (int i = 0; i < sampleCount_; i++) {
      delete samples_[i];
      samples_[i] = nullptr;
    }
  }
  ReleaseEffect(distortion_);
  ReleaseEffect(flange_);
  qmsg("RAudio:dtor(); FSOUND_Close\n");
}

bool RAudio::LoadSettings(QInfo *info) {
  // Only the pointer is kept, and Resume reads through it again, so the QInfo must outlive its use
  // here.
  settings_ = info;
  masterVolume_ = info->GetInt("audio.mastervolume", 255);
  frequency_ = info->GetInt("audio.frequency", 0);
  bits_ = info->GetInt("audio.bits", 0);
  channels_ = info->GetInt("audio.channels", 0);
  enabled_ = info->GetBool("audio.enable", false);
  bool r = SetupSystem(info);
  // Without a frequency of its own every producer would sit at the 1000 Hz
  // floor: the output's mixing rate is the natural reference.
  if (frequency_ <= 0) {
    int rate = 0;
    // Asked after SetupSystem, when the system can know its rate. With audio.frequency at 0, a
    // mixing rate of 48000 makes frequency_ 48000; with no system it becomes 44100.
    if (psnd::System *system = QSampleGetSystem()) system->getSoftwareFormat(&rate);
    frequency_ = rate > 0 ? rate : DEFAULT_FREQUENCY;
  }
  vkSetMasterVolume(masterVolume_);
  return r;
}

bool RAudio::SetupSystem(QInfo *info) {
  QSampleSetup(info, "audio");
  // A repeated call drops the effects of the one before, so they don't pile up in the mix.
  ReleaseEffect(distortion_);
  ReleaseEffect(flange_);
  // audio.distortion, like audio.flange below, is only a switch: any value above 0 turns the
  // effect on, and its strength comes from the keys beneath it.
  if (info->GetFloat("audio.distortion", 0) > 0) {
    float level = info->GetFloat("audio.distortion.level", 0.5f);
    distortion_ = AddEffect(psnd::DSP_TYPE_DISTORTION, &level, 1);
  }
  QSampleSetReverb(0);
  if (info->GetFloat("audio.flange", 0) > 0) {
    float p[4] = {
        info->GetFloat("audio.flange.drymix", 0.45f), info->GetFloat("audio.flange.wetmix", 0.55f),
        info->GetFloat("audio.flange.depth", 1.0f), info->GetFloat("audio.flange.rate", 0.1f)};
    flange_ = AddEffect(psnd::DSP_TYPE_FLANGE, p, 4);
  }
  return true;
}

// Doesn't touch the reference count; the producer adds its own. A sample whose file fails to load
// still keeps its slot and is returned without a sound, so later requests for that name find it
// and don't try the file again.
RAudioSample *RAudio::GetSample(const char *name) {
  for (int i = 0; i < sampleCount_; i++)
    if (samples_[i] && strcmp(samples_[i]->GetName(), name) == 0) return samples_[i];
  for (int i = 0; i < MAX_SAMPLES; i++) {
    if (samples_[i]) continue;
    RAudioSample *s = new RAudioSample;
    samples_[i] = s;
    s->Load(name);
    // Grows only when the new sample lies past the end: with a count of 3 and slot 1 free, slot 1
    // is filled and the count stays 3.
    if (i >= sampleCount_) sampleCount_ = i + 1;
    return s;
  }
  // Another sound in its place would be heard where this one belongs.
  qerr("RAudio:GetSample(%s); out of sample space (max=%d)", name, int(MAX_SAMPLES));
  return nullptr;
}

bool RAudio::AddProducer(RAudioProducer *producer) {
  if (producerCount_ >= MAX_PRODUCERS) {
    qwarn("RAudio:AddProducer(); max (%d) reached", int(MAX_PRODUCERS));
    return false;
  }
  producers_[producerCount_++] = producer;
  return true;
}

bool RAudio::RemoveProducer(RAudioProducer *producer) {
  RAudioSample *sample = producer->GetSample();
  bool ok = true;
  // The producer must have released its sample before this call. Of two producers sharing one, the
  // first to leave finds a count of 1 and the sample stays; the second finds 0 and it is deleted.
  if (sample && sample->GetRefCount() == 0) {
    int slot = -1;
    for (int i = 0; i < sampleCount_ && slot < 0; i++)
      if (samples_[i] == sample) slot = i;
    if (slot < 0) {
      qwarn("RAudio::RemoveProducer(%s) RAudioSample not found", sample->GetName());
      ok = false; // the producer still leaves the table: it is going away
    } else {
      delete sample;
      // The slot becomes a hole for GetSample to refill, since moving the others would change
      // their slot numbers. Empty slots at the end are then trimmed: with A, null, C, removing C
      // leaves a count of 1.
      samples_[slot] = nullptr;
      while (sampleCount_ > 0 && !samples_[sampleCount_ - 1]) sampleCount_--;
    }
  }
  for (int i = 0; i < producerCount_; i++) {
    if (producers_[i] != producer) continue;
    // Closes the gap and keeps the order, so the producers below producerCount_ are never null and
    // the loops over them need no check.
    for (int j = i + 1; j < producerCount_; j++) producers_[j - 1] = producers_[j];
    producers_[--producerCount_] = nullptr;
    return ok;
  }
  qwarn("RAudio:RemoveProducer(); producer not found");
  return false;
}

void RAudio::SetMasterVolume(int v) {
  masterVolume_ = v;
  vkSetMasterVolume(v);
}

void RAudio::PlayAt(RAudioProducer *producer, const DVector3 *position, const DVector3 *velocity) {
  if (!producer) return;
  producer->Play();
  if (position && velocity) {
    psnd::Vector p{position->x, position->y, position->z}, v{velocity->x, velocity->y, velocity->z};
    producer->GetChannel()->Set3DAttributes(&p, &v);
  }
  // Comes after Play, which starts a looping voice at volume 0; without this line it would stay
  // silent.
  producer->GetChannel()->ApplyVolume(255);
}

void RAudio::Restart() {
  Suspend();
  Resume();
}

void RAudio::Suspend() {
  // No voice or sound may outlive the system that made it.
  for (int i = 0; i < producerCount_; i++) producers_[i]->Suspend();
  for (int i = 0; i < sampleCount_; i++)
    if (samples_[i]) samples_[i]->FreeSound();
  ReleaseEffect(distortion_);
  ReleaseEffect(flange_);
  QSampleShutdown();
}

void RAudio::Resume() {
  // The system comes first, then the sounds made in it, then the voices: a producer's Resume plays
  // nothing while its sample has no sound.
  SetupSystem(settings_);
  for (int i = 0; i < sampleCount_; i++)
    if (samples_[i]) samples_[i]->Reload();
  for (int i = 0; i < producerCount_; i++) producers_[i]->Resume();
}

void RAudio::DbgPrint() const {
  qmsg("Currently cached samples:\n");
  for (int i = 0; i < sampleCount_; i++)
    if (samples_[i])
      qmsg("  sample[%d]='%s' refcount: %d\n", i, samples_[i]->GetName(),
           samples_[i]->GetRefCount());
  qmsg("Audio producers:\n");
  for (int i = 0; i < producerCount_; i++)
    qmsg("  producer[%d]='%s' \n", i,
         producers_[i]->GetSample() ? producers_[i]->GetSample()->GetName() : "");
}
