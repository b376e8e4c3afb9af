/*
 * Owns the single OpenAL device and context that the sound system shares, counted by users: the
 * first DeviceAcquire opens them and the last DeviceRelease closes them. On top sit the EFX
 * effects: one reverb slot on send 0 of each attached source, and a small table of output effects
 * on the sends after it. Attached sources are remembered so that a change to the output effects
 * can be applied to all of them. In loopback mode, chosen before opening, the mix is fetched with
 * RenderLoopback instead of being played.
 */
#include "platform/sound/aldevice.h"

#include "platform/sound/soundsystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/efx.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace psnd {

namespace {

// Guards all the state below. It is not recursive, so the helpers here expect it to be held
// already and must not call the public functions.
std::mutex lock;
// Successful DeviceAcquire calls not yet released; device and context exist while it is above 0.
int users = 0;
ALCdevice *device = nullptr;
ALCcontext *context = nullptr;
// Above 0 the next open makes a loopback device at this rate.
int loopbackRate = 0;
// Nonzero while a loopback device is open, which is how RenderLoopback recognises one.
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
LPALAUXILIARYEFFECTSLOTF slotf;
LPALGENFILTERS genFilters;
LPALDELETEFILTERS deleteFilters;
LPALFILTERI filteri;
LPALFILTERF filterf;
// A slot of 0 means that effects are unavailable; the public effect functions test it and give up
// early.
ALuint effect = 0, slot = 0;
bool eaxReverb = false;

// The effects on the output, each on its own send after the reverb's.
struct OutputEffect {
  // Identifies the effect to its owner; null marks a free entry.
  const void *key = nullptr;
  int type = 0;
  ALuint effect = 0, slot = 0;
  float dry = 1; // share of the source's own path that stays
};
// The position matters: entry i feeds from send 1 + i of every attached source.
OutputEffect outputs[MAX_OUTPUT_EFFECTS];
// One filter serves all sources, made the first time a dry level below 1 is needed.
ALuint dryFilter = 0;
std::vector<ALuint> sources;

template <typename F> F proc(const char *name) {
  return reinterpret_cast<F>(alGetProcAddress(name));
}

// Needs the new context to be current. On each early return slot stays 0, so sound goes on without
// effects.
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
  slotf = proc<LPALAUXILIARYEFFECTSLOTF>("alAuxiliaryEffectSlotf");
  genFilters = proc<LPALGENFILTERS>("alGenFilters");
  deleteFilters = proc<LPALDELETEFILTERS>("alDeleteFilters");
  filteri = proc<LPALFILTERI>("alFilteri");
  filterf = proc<LPALFILTERF>("alFilterf");
  if (!genEffects || !deleteEffects || !effecti || !effectf || !effectfv || !genSlots ||
      !deleteSlots || !sloti || !slotf || !genFilters || !deleteFilters || !filteri || !filterf)
    return;
  // Clears any older error, so that the check below speaks for these two calls.
  alGetError();
  genEffects(1, &effect);
  genSlots(1, &slot);
  if (alGetError() != AL_NO_ERROR) {
    effect = slot = 0;
    return;
  }
  // The EAX reverb has more settings, so it is tried first; the type is refused where it is not
  // supported, and the standard reverb takes its place.
  effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
  eaxReverb = alGetError() == AL_NO_ERROR;
  if (!eaxReverb) effecti(effect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
  alGetError();
}

// Must run while the context is still current, since it deletes objects that belong to it.
void closeEfx() {
  for (OutputEffect &o : outputs) {
    if (!o.key) continue;
    // Emptied first, so that the slot no longer refers to the effect deleted below.
    sloti(o.slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    deleteSlots(1, &o.slot);
    deleteEffects(1, &o.effect);
    o = OutputEffect();
  }
  if (dryFilter) deleteFilters(1, &dryFilter);
  dryFilter = 0;
  // The sources go with the context; those of a later one have to be attached anew.
  sources.clear();
  if (slot) {
    sloti(slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    deleteSlots(1, &slot);
    deleteEffects(1, &effect);
  }
  slot = effect = 0;
}

ALCint channelLayout(int speakers) {
  switch (speakers) {
    case 1:
      return ALC_MONO_SOFT;
    case 2:
      return ALC_STEREO_SOFT;
    case 4:
      return ALC_QUAD_SOFT;
    case 6:
      return ALC_5POINT1_SOFT;
    case 8:
      return ALC_7POINT1_SOFT;
    default:
      return 0; // no five-speaker layout
  }
}

} // namespace

// The first caller's arguments decide how the device is opened. Later calls add a user and their
// arguments are ignored.
OpenResult DeviceAcquire(int speakers, int voices, bool noSound) {
  std::lock_guard<std::mutex> lk(lock);
  if (users > 0) {
    users++;
    return OpenResult::OK;
  }
  // Pairs of name and value, closed by a 0. The fullest case is loopback with voices: 8 + 2 + 2 +
  // 1 = 13 entries.
  ALCint attrs[16];
  int n = 0;
  if (loopbackRate > 0) {
    // Checked before anything is opened, so there is nothing to undo; five speakers, for example,
    // end here.
    ALCint layout = channelLayout(speakers);
    if (!layout) return OpenResult::NO_CONTEXT;
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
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
    // If the silent device can't be opened, the default one is used after all.
    device = noSound ? alcOpenDevice("No Output") : nullptr;
    if (!device) device = alcOpenDevice(nullptr);
    if (!device) return OpenResult::NO_DEVICE;
  }
  if (voices > 0) {
    attrs[n++] = ALC_MONO_SOURCES;
    attrs[n++] = voices;
  }
  attrs[n++] = ALC_MAX_AUXILIARY_SENDS;
  // Send 0 for the reverb and one for each entry of the output table.
  attrs[n++] = 1 + MAX_OUTPUT_EFFECTS;
  attrs[n] = 0;
  context = alcCreateContext(device, attrs);
  // Either failure takes everything back, context before device, so that the next DeviceAcquire
  // starts from nothing.
  if (!context || !alcMakeContextCurrent(context)) {
    if (context) alcDestroyContext(context);
    alcCloseDevice(device);
    context = nullptr;
    device = nullptr;
    return OpenResult::NO_CONTEXT;
  }
  loopbackChannels = loopbackRate > 0 ? speakers : 0;
  // Entry points are looked up through the current context, so this can't come earlier.
  openEfx();
  users = 1;
  return OpenResult::OK;
}

void DeviceRelease() {
  std::lock_guard<std::mutex> lk(lock);
  // With no users the count is left alone. From 2 it drops to 1 and the device stays; from 1 it
  // drops to 0 and the rest runs.
  if (users == 0 || --users > 0) return;
  closeEfx();
  // The context is made not current before it is destroyed, and the device is closed last.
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
  // Asks for the state in effect, as support for the extension does not mean that HRTF is on.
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
  // Ignored while a device is open. A rate of 0 or less goes back to ordinary output.
  if (!device) loopbackRate = rate > 0 ? rate : 0;
}

bool RenderLoopback(float *out, int frames) {
  std::lock_guard<std::mutex> lk(lock);
  if (!device || !loopbackChannels || frames <= 0) return false;
  // out must have room for frames times LoopbackChannels() floats, as the context was opened with
  // float samples.
  renderSamples(device, out, frames);
  return true;
}

int LoopbackChannels() {
  std::lock_guard<std::mutex> lk(lock);
  return loopbackChannels;
}

// Null takes the effect off the slot, which silences the reverb but keeps the slot for the next
// call.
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
    // The standard reverb has no low-frequency, panning, echo or modulation settings, so those
    // properties are left out.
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

namespace {

// A source's sends and direct path as the output effects ask. Under the lock.
void route(ALuint source) {
  // The dry shares of the active effects multiply: 0.5 and 0.4 leave 0.2 of the direct path.
  float dry = 1;
  for (int i = 0; i < MAX_OUTPUT_EFFECTS; i++) {
    const OutputEffect &o = outputs[i];
    // Free entries are disconnected explicitly, which also clears what an earlier effect left on
    // that send.
    alSource3i(source, AL_AUXILIARY_SEND_FILTER, o.key ? ALint(o.slot) : ALint(AL_EFFECTSLOT_NULL),
               1 + i, AL_FILTER_NULL);
    if (o.key) dry *= o.dry;
  }
  if (dry < 1 && !dryFilter) {
    genFilters(1, &dryFilter);
    filteri(dryFilter, AL_FILTER_TYPE, AL_FILTER_LOWPASS);
    // With the high-frequency gain at 1 the low-pass filter acts as a plain volume control.
    filterf(dryFilter, AL_LOWPASS_GAINHF, 1);
  }
  if (dryFilter) filterf(dryFilter, AL_LOWPASS_GAIN, std::clamp(dry, 0.0f, 1.0f));
  // A source copies the filter's settings when it is set, so after a change of the gain it has to
  // be set again on each source.
  alSourcei(source, AL_DIRECT_FILTER, dry < 1 ? ALint(dryFilter) : ALint(AL_FILTER_NULL));
}

// Run after each change to the table, because the dry share is a product over all entries.
void routeAll() {
  for (ALuint s : sources) route(s);
  alGetError();
}

// The effect's settings from the DSP's parameters; the slot takes a copy.
void applyOutputEffect(OutputEffect &o, const float *p) {
  if (o.type == DSP_TYPE_DISTORTION) {
    // A plain wave-shaper over the whole band, as the level alone asks.
    effectf(o.effect, AL_DISTORTION_EDGE, std::clamp(p[0], 0.0f, 1.0f));
    effectf(o.effect, AL_DISTORTION_GAIN, AL_DISTORTION_MAX_GAIN);
    effectf(o.effect, AL_DISTORTION_LOWPASS_CUTOFF, AL_DISTORTION_MAX_LOWPASS_CUTOFF);
    effectf(o.effect, AL_DISTORTION_EQCENTER, 1000);
    effectf(o.effect, AL_DISTORTION_EQBANDWIDTH, AL_DISTORTION_MAX_EQBANDWIDTH);
    // The shaped signal replaces the source: its direct path is shut and it is heard through the
    // slot alone.
    o.dry = 0;
    slotf(o.slot, AL_EFFECTSLOT_GAIN, 1);
  } else {
    // dry mix, wet mix, depth, rate (Hz)
    effectf(o.effect, AL_FLANGER_DEPTH, std::clamp(p[2], 0.0f, 1.0f));
    effectf(o.effect, AL_FLANGER_RATE, std::clamp(p[3], 0.0f, float(AL_FLANGER_MAX_RATE)));
    o.dry = std::clamp(p[0], 0.0f, 1.0f);
    slotf(o.slot, AL_EFFECTSLOT_GAIN, std::clamp(p[1], 0.0f, 1.0f));
  }
  // Attached again after each change, since the slot plays its own copy and not the effect object.
  sloti(o.slot, AL_EFFECTSLOT_EFFECT, ALint(o.effect));
}

// The test for a null key matters: free entries have null keys and would match.
OutputEffect *findOutput(const void *key) {
  for (OutputEffect &o : outputs)
    if (key && o.key == key) return &o;
  return nullptr;
}

} // namespace

// Without effects the source is not remembered, and there is nothing to route.
void DeviceAttachSource(unsigned source) {
  std::lock_guard<std::mutex> lk(lock);
  if (!slot) return;
  alSource3i(source, AL_AUXILIARY_SEND_FILTER, ALint(slot), 0, AL_FILTER_NULL);
  sources.push_back(source);
  route(source);
}

// Drops the source from the list and leaves its sends as they are.
void DeviceDetachSource(unsigned source) {
  std::lock_guard<std::mutex> lk(lock);
  sources.erase(std::remove(sources.begin(), sources.end(), source), sources.end());
}

bool DeviceAddOutputEffect(const void *key, int type, const float *parameters) {
  std::lock_guard<std::mutex> lk(lock);
  // A key can be in the table once; changes to it go through DeviceSetOutputEffect.
  if (!slot || !key || findOutput(key)) return false;
  OutputEffect *free = nullptr;
  for (OutputEffect &o : outputs)
    if (!o.key && !free) free = &o;
  if (!free) return false;
  alGetError();
  // Built in a local copy, so a failure leaves the table untouched.
  OutputEffect o;
  genEffects(1, &o.effect);
  if (alGetError() != AL_NO_ERROR) return false;
  genSlots(1, &o.slot);
  // Any type other than distortion is set up as a flanger.
  effecti(o.effect, AL_EFFECT_TYPE,
          type == DSP_TYPE_DISTORTION ? AL_EFFECT_DISTORTION : AL_EFFECT_FLANGER);
  // Catches both a slot that was not made and an effect type the driver does not support.
  if (alGetError() != AL_NO_ERROR) {
    if (o.slot) deleteSlots(1, &o.slot);
    deleteEffects(1, &o.effect);
    alGetError();
    return false;
  }
  o.key = key;
  o.type = type;
  applyOutputEffect(o, parameters);
  *free = o;
  // Comes after the entry is stored, because route reads the table.
  routeAll();
  return true;
}

void DeviceSetOutputEffect(const void *key, const float *parameters) {
  std::lock_guard<std::mutex> lk(lock);
  if (OutputEffect *o = findOutput(key)) {
    applyOutputEffect(*o, parameters);
    routeAll();
  }
}

void DeviceRemoveOutputEffect(const void *key) {
  std::lock_guard<std::mutex> lk(lock);
  OutputEffect *o = findOutput(key);
  if (!o) return;
  sloti(o->slot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
  // Every source lets go of the slot first: OpenAL refuses to delete one that is still in use. The
  // send is 1 plus the entry's position, so the third entry uses send 3.
  for (ALuint s : sources)
    alSource3i(s, AL_AUXILIARY_SEND_FILTER, AL_EFFECTSLOT_NULL, 1 + int(o - outputs),
               AL_FILTER_NULL);
  deleteSlots(1, &o->slot);
  deleteEffects(1, &o->effect);
  *o = OutputEffect();
  // With the entry free again, this gives the sources back the direct sound that the effect had
  // taken away.
  routeAll();
}

} // namespace psnd
