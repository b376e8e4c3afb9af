/*
 * Reads the audio settings and then brings up the sound system from them; construction runs both
 * steps in that order.
 */
#include "engine/manager/raudio.h"

#include "vendax/app/qsamplesetup.h"
#include "vendax/core/qinfo.h"

RAudio::RAudio(QInfo *settings) { LoadSettings(settings); }

bool RAudio::LoadSettings(QInfo *settings) {
  masterVolume = settings->GetInt("audio.mastervolume", 255);
  frequency = settings->GetInt("audio.frequency", 0);
  bits = settings->GetInt("audio.bits", 0);
  channels = settings->GetInt("audio.channels", 0);
  // Without the key sound counts as disabled, whatever the field's initial value.
  enabled = settings->GetBool("audio.enable", false);
  return SetupSystem(settings);
}

bool RAudio::SetupSystem(QInfo *settings) {
  QSampleSetup(settings, "audio");
  QSampleSetReverb(0);
  return true;
}
