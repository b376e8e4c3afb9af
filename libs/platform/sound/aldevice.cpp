#include "platform/sound/aldevice.h"

#include "platform/sound/soundsystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <mutex>

namespace psnd {

namespace {

std::mutex lock;
int users = 0;
ALCdevice *device = nullptr;
ALCcontext *context = nullptr;
int loopbackRate = 0;
int loopbackChannels = 0;
LPALCRENDERSAMPLESSOFT renderSamples = nullptr;

// EFX entry points, looked up when the context is made.
LPALGENEFFECTS genEffects;
LPALDELETEEFFECTS deleteEffects;
LPALEFFECTI effecti;
LPALEFFECTF effectf;
LPALEFFECTFV effectfv;
LPALGENAUXILIARYEFFECTSLOTS genSlots;
LPALDELETEAUXILIARYEFFECTSLOTS deleteSlots;
LPALAUXILIARYEFFECTSLOTI sloti;
ALuint effect = 0, slot = 0;
bool eaxReverb = false;

template <typename F> F proc(const char *name) {
  return reinterpret_cast<F>(alGetProcAddress(name));
}

void openEfx() {
  if (!alcIsExtensionPresent(device, "ALC_EXT_EFX")) return;
  genEffects = proc<LPALGENEFFECTS>("alGenEffects");
  deleteEffects = proc<LPALDELETEEFFECTS>("alDeleteEffects");
  effecti = proc<LPALEFFECTI>("alEffecti");
  effectf = proc<LPALEFFECTF>("alEffectf");
  effectfv = proc<LPALEFFECTFV>("alEffectfv");
  genSlots = proc<LPALGENAUXILIARYEFFECTSLOTS>("alGenAuxiliaryEffectSlots");
  deleteSlots = proc<LPALDELETEAUXILIARYEFFECTSLOTS>("alDeleteAuxiliaryEffectSlots");
  sloti = proc<LPALAUXILIARYEFFECTSLOTI>("alAuxiliaryEffectSloti");
  if (!genEffects || !deleteEffects || !effecti || !effectf || !effectfv || !genSlots ||
      !deleteSlots || !sloti)
    return;
  alGetError();
  genEffects(1, &effect);
  genSlots(1, &slot);
  if (alGetError() != AL_NO_ERROR) {
    effect = slot = 0;
    return;
  }
  effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  eaxReverb = alGetError() == AL_NO_ERROR;
  if (!eaxReverb) effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
  alGetError();
}

void closeEfx() {
  if (slot) {
    sloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    deleteSlots(1, &slot);
    deleteEffects(1, &effect);
  }
  slot = effect = 0;
}

ALCint channelLayout(int speakers) {
  switch (speakers) {
    case 1: return ALC_MONO_SOFT;
    case 2: return ALC_STEREO_SOFT;
    case 4: return ALC_QUAD_SOFT;
    case 6: return ALC_5POINT1_SOFT;
    case 8: return ALC_7POINT1_SOFT;
    default: return 0; // no five-speaker layout
  }
}

} // namespace

OpenResult DeviceAcquire(int speakers, int voices, bool noSound) {
  std::lock_guard<std::mutex> lk(lock);
  if (users > 0) {
    users++;
    return OpenResult::OK;
  }
  ALCint attrs[16];
  int n = 0;
  if (loopbackRate > 0) {
    ALCint layout = channelLayout(speakers);
    if (!layout) return OpenResult::NO_CONTEXT;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !renderSamples) return OpenResult::NO_DEVICE;
    device = openLoopback(nullptr);
    if (!device) return OpenResult::NO_DEVICE;
    attrs[n++] = ALC_FORMAT_CHANNELS_SOFT;
    attrs[n++] = layout;
    attrs[n++] = ALC_FORMAT_TYPE_SOFT;
    attrs[n++] = ALC_FLOAT_SOFT;
    attrs[n++] = ALC_FREQUENCY;
    attrs[n++] = loopbackRate;
    attrs[n++] = ALC_HRTF_SOFT; // plain panning: the tests measure left and right
    attrs[n++] = ALC_FALSE;
  } else {
    device = noSound ? alcOpenDevice("No Output") : nullptr;
    if (!device) device = alcOpenDevice(nullptr);
    if (!device) return OpenResult::NO_DEVICE;
  }
  if (voices > 0) {
    attrs[n++] = ALC_MONO_SOURCES;
    attrs[n++] = voices;
  }
  attrs[n++] = ALC_MAX_AUXILIARY_SENDS;
  attrs[n++] = 1;
  attrs[n] = 0;
  context = alcCreateContext(device, attrs);
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
    return OpenResult::NO_CONTEXT;
  }
  loopbackChannels = loopbackRate > 0 ? speakers : 0;
  openEfx();
  users = 1;
  return OpenResult::OK;
}

void DeviceRelease() {
  std::lock_guard<std::mutex> lk(lock);
  if (users == 0 || --users > 0) return;
  closeEfx();
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
  context = nullptr;
  device = nullptr;
  loopbackChannels = 0;
}

bool DeviceIsOpen() {
  std::lock_guard<std::mutex> lk(lock);
  return device != nullptr;
}

bool DeviceHasHRTF() {
  std::lock_guard<std::mutex> lk(lock);
  if (!device || !alcIsExtensionPresent(device, "ALC_SOFT_HRTF")) return false;
  ALCint status = 0;
  alcGetIntegerv(device, ALC_HRTF_SOFT, 1, &status);
  return status == ALC_TRUE;
}

int DeviceFrequency() {
  std::lock_guard<std::mutex> guard(lock);
  if (!device) return 0;
  ALCint rate = 0;
  alcGetIntegerv(device, ALC_FREQUENCY, 1, &rate);
  return rate;
}

void UseLoopback(int rate) {
  std::lock_guard<std::mutex> lk(lock);
  if (!device) loopbackRate = rate > 0 ? rate : 0;
}

bool RenderLoopback(float *out, int frames) {
  std::lock_guard<std::mutex> lk(lock);
  if (!device || !loopbackChannels || frames <= 0) return false;
  renderSamples(device, out, frames);
  return true;
}

int LoopbackChannels() {
  std::lock_guard<std::mutex> lk(lock);
  return loopbackChannels;
}

bool DeviceSetReverb(const ReverbProperties *props) {
  std::lock_guard<std::mutex> lk(lock);
  if (!slot) return false;
  if (!props) {
    sloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    return alGetError() == AL_NO_ERROR;
  }
  const EFXEAXREVERBPROPERTIES &r = props->efx;
  if (eaxReverb) {
    effectf(effect, AL_EAXREVERB_DENSITY, r.flDensity);
    effectf(effect, AL_EAXREVERB_DIFFUSION, r.flDiffusion);
    effectf(effect, AL_EAXREVERB_GAIN, r.flGain);
    effectf(effect, AL_EAXREVERB_GAINHF, r.flGainHF);
    effectf(effect, AL_EAXREVERB_GAINLF, r.flGainLF);
    effectf(effect, AL_EAXREVERB_DECAY_TIME, r.flDecayTime);
    effectf(effect, AL_EAXREVERB_DECAY_HFRATIO, r.flDecayHFRatio);
    effectf(effect, AL_EAXREVERB_DECAY_LFRATIO, r.flDecayLFRatio);
    effectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
    effectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
    effectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, r.flReflectionsPan);
    effectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
    effectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
    effectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, r.flLateReverbPan);
    effectf(effect, AL_EAXREVERB_ECHO_TIME, r.flEchoTime);
    effectf(effect, AL_EAXREVERB_ECHO_DEPTH, r.flEchoDepth);
    effectf(effect, AL_EAXREVERB_MODULATION_TIME, r.flModulationTime);
    effectf(effect, AL_EAXREVERB_MODULATION_DEPTH, r.flModulationDepth);
    effectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
    effectf(effect, AL_EAXREVERB_HFREFERENCE, r.flHFReference);
    effectf(effect, AL_EAXREVERB_LFREFERENCE, r.flLFReference);
    effectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
    effecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
  } else {
    effectf(effect, AL_REVERB_DENSITY, r.flDensity);
    effectf(effect, AL_REVERB_DIFFUSION, r.flDiffusion);
    effectf(effect, AL_REVERB_GAIN, r.flGain);
    effectf(effect, AL_REVERB_GAINHF, r.flGainHF);
    effectf(effect, AL_REVERB_DECAY_TIME, r.flDecayTime);
    effectf(effect, AL_REVERB_DECAY_HFRATIO, r.flDecayHFRatio);
    effectf(effect, AL_REVERB_REFLECTIONS_GAIN, r.flReflectionsGain);
    effectf(effect, AL_REVERB_REFLECTIONS_DELAY, r.flReflectionsDelay);
    effectf(effect, AL_REVERB_LATE_REVERB_GAIN, r.flLateReverbGain);
    effectf(effect, AL_REVERB_LATE_REVERB_DELAY, r.flLateReverbDelay);
    effectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, r.flAirAbsorptionGainHF);
    effectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, r.flRoomRolloffFactor);
    effecti(effect, AL_REVERB_DECAY_HFLIMIT, r.iDecayHFLimit);
  }
  // The slot takes a copy of the effect's settings when it is attached.
  sloti(slot, AL_EFFECTSLOT_EFFECT, ALint(effect));
  return alGetError() == AL_NO_ERROR;
}

unsigned DeviceReverbSlot() {
  std::lock_guard<std::mutex> lk(lock);
  return slot;
}

void DeviceAttachSource(unsigned source) {
  ALuint s = DeviceReverbSlot();
  if (s) alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(s), 0, AL_FILTER_NULL);
}

} // namespace psnd
