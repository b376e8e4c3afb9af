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

psnd::DSP *AddEffect(int type, const float *parameters, int count) {
  psnd::System *system = QSampleGetSystem();
  psnd::DSP *dsp = nullptr;
  if (!system || system->createDSPByType(type, &dsp) != psnd::OK) return nullptr;
  system->addDSP(dsp);
  for (int i = 0; i < count; i++) dsp->setParameter(i, parameters[i]);
  return dsp;
}

void ReleaseEffect(psnd::DSP *&dsp) {
  if (dsp && QSampleGetSystem()) dsp->release();
  dsp = nullptr;
}

} // namespace

void vkSetMasterVolume(int v) {
  psnd::System *system = QSampleGetSystem();
  psnd::ChannelGroup *master = nullptr;
  if (!system || system->getMasterChannelGroup(&master) != psnd::OK || !master) return;
  master->setVolume(float(v) / 255.0f);
}

RAudio::RAudio(QInfo *settings_) : settings(settings_) { LoadSettings(settings); }

RAudio::~RAudio() {
  if (producerCount > 0) {
    qwarn("RAudio:dtor(); not all producers were removed yet");
    for (int i = 0; i < producerCount; i++)
      qwarn("  producer %d: %s\n", i, producers[i]->GetSample() ? producers[i]->GetSample()->GetName() : "");
  }
  bool left = false;
  for (int i = 0; i < sampleCount; i++) left |= samples[i] != nullptr;
  if (left) {
    qwarn("RAudio:dtor(); not all samples were removed yet");
    DbgPrint();
    for (int i = 0; i < sampleCount; i++) {
      delete samples[i];
      samples[i] = nullptr;
    }
  }
  ReleaseEffect(distortion);
  ReleaseEffect(flange);
  qmsg("RAudio:dtor(); FSOUND_Close\n");
}

bool RAudio::LoadSettings(QInfo *info) {
  settings = info;
  masterVolume = info->GetInt("audio.mastervolume", 255);
  frequency = info->GetInt("audio.frequency", 0);
  bits = info->GetInt("audio.bits", 0);
  channels = info->GetInt("audio.channels", 0);
  enabled = info->GetBool("audio.enable", false);
  bool r = SetupSystem(info);
  // Without a frequency of its own every producer would sit at the 1000 Hz
  // floor: the output's mixing rate is the natural reference.
  if (frequency <= 0) {
    int rate = 0;
    if (psnd::System *system = QSampleGetSystem()) system->getSoftwareFormat(&rate);
    frequency = rate > 0 ? rate : DEFAULT_FREQUENCY;
  }
  vkSetMasterVolume(masterVolume);
  return r;
}

bool RAudio::SetupSystem(QInfo *info) {
  QSampleSetup(info, "audio");
  ReleaseEffect(distortion);
  ReleaseEffect(flange);
  if (info->GetFloat("audio.distortion", 0) > 0) {
    float level = info->GetFloat("audio.distortion.level", 0.5f);
    distortion = AddEffect(psnd::DSP_TYPE_DISTORTION, &level, 1);
  }
  QSampleSetReverb(0);
  if (info->GetFloat("audio.flange", 0) > 0) {
    float p[4] = {info->GetFloat("audio.flange.drymix", 0.45f), info->GetFloat("audio.flange.wetmix", 0.55f),
                  info->GetFloat("audio.flange.depth", 1.0f), info->GetFloat("audio.flange.rate", 0.1f)};
    flange = AddEffect(psnd::DSP_TYPE_FLANGE, p, 4);
  }
  return true;
}

RAudioSample *RAudio::GetSample(const char *name) {
  for (int i = 0; i < sampleCount; i++)
    if (samples[i] && strcmp(samples[i]->GetName(), name) == 0) return samples[i];
  for (int i = 0; i < MAX_SAMPLES; i++) {
    if (samples[i]) continue;
    RAudioSample *s = new RAudioSample;
    samples[i] = s;
    s->Load(name);
    if (i >= sampleCount) sampleCount = i + 1;
    return s;
  }
  // Another sound in its place would be heard where this one belongs.
  qerr("RAudio:GetSample(%s); out of sample space (max=%d)", name, int(MAX_SAMPLES));
  return nullptr;
}

bool RAudio::AddProducer(RAudioProducer *producer) {
  if (producerCount >= MAX_PRODUCERS) {
    qwarn("RAudio:AddProducer(); max (%d) reached", int(MAX_PRODUCERS));
    return false;
  }
  producers[producerCount++] = producer;
  return true;
}

bool RAudio::RemoveProducer(RAudioProducer *producer) {
  RAudioSample *sample = producer->GetSample();
  bool ok = true;
  if (sample && sample->GetRefCount() == 0) {
    int slot = -1;
    for (int i = 0; i < sampleCount && slot < 0; i++)
      if (samples[i] == sample) slot = i;
    if (slot < 0) {
      qwarn("RAudio::RemoveProducer(%s) RAudioSample not found", sample->GetName());
      ok = false; // the producer still leaves the table: it is going away
    } else {
      delete sample;
      samples[slot] = nullptr;
      while (sampleCount > 0 && !samples[sampleCount - 1]) sampleCount--;
    }
  }
  for (int i = 0; i < producerCount; i++) {
    if (producers[i] != producer) continue;
    for (int j = i + 1; j < producerCount; j++) producers[j - 1] = producers[j];
    producers[--producerCount] = nullptr;
    return ok;
  }
  qwarn("RAudio:RemoveProducer(); producer not found");
  return false;
}

void RAudio::SetMasterVolume(int v) {
  masterVolume = v;
  vkSetMasterVolume(v);
}

void RAudio::PlayAt(RAudioProducer *producer, const DVector3 *position, const DVector3 *velocity) {
  if (!producer) return;
  producer->Play();
  if (position && velocity) {
    psnd::Vector p{position->x, position->y, position->z}, v{velocity->x, velocity->y, velocity->z};
    producer->GetChannel()->Set3DAttributes(&p, &v);
  }
  producer->GetChannel()->ApplyVolume(255);
}

void RAudio::Restart() {
  for (int i = 0; i < sampleCount; i++)
    if (samples[i]) samples[i]->FreeSound();
  ReleaseEffect(distortion);
  ReleaseEffect(flange);
  QSampleShutdown();
  SetupSystem(settings);
  for (int i = 0; i < sampleCount; i++)
    if (samples[i]) samples[i]->Reload();
  for (int i = 0; i < producerCount; i++) producers[i]->Play();
}

void RAudio::DbgPrint() const {
  qmsg("Currently cached samples:\n");
  for (int i = 0; i < sampleCount; i++)
    if (samples[i]) qmsg("  sample[%d]='%s' refcount: %d\n", i, samples[i]->GetName(), samples[i]->GetRefCount());
  qmsg("Audio producers:\n");
  for (int i = 0; i < producerCount; i++)
    qmsg("  producer[%d]='%s' \n", i, producers[i]->GetSample() ? producers[i]->GetSample()->GetName() : "");
}
