/*
 * Runs a pool of OpenAL sources as numbered voices and plays loaded sounds on them. Output and
 * speaker mode are chosen before init, which opens the shared device and creates the voices;
 * createSound then loads a file into an AL buffer and playSound binds that to a voice. A Channel
 * is only a handle, a voice index plus a generation, and each use is checked against the voice, so
 * one kept after its sound ended fails cleanly. End callbacks are queued when an ended voice is
 * noticed and run from update. Output effects are handed to the device, with the DSP's address as
 * their key.
 */
#include "platform/sound/soundsystem.h"

#include "platform/sound/aldevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace psnd {

namespace {

// Both values are shared by every System in the process. The reader has to be set before
// createSound, which otherwise returns ERR_UNSUPPORTED.
unsigned reportedVersion = VERSION;
SoundFileReader fileReader = nullptr;

// Returns the channel count for DeviceAcquire. 0 marks an unknown mode, and setSpeakerMode relies
// on that to refuse it.
int speakersOf(int mode) {
  switch (mode) {
    case SPEAKERMODE_MONO:
      return 1;
    case SPEAKERMODE_STEREO:
      return 2;
    case SPEAKERMODE_QUAD:
      return 4;
    case SPEAKERMODE_SURROUND:
      return 5;
    case SPEAKERMODE_5POINT1:
      return 6;
    case SPEAKERMODE_7POINT1:
      return 8;
    default:
      return 0;
  }
}

// Left-handed to OpenAL's right-handed coordinates.
void toAL(unsigned source, ALenum what, const Vector &v) {
  alSource3f(source, what, v.x, v.y, -v.z);
}

} // namespace

const char *ErrorText(int result) {
  switch (result) {
    case OK:
      return "No errors.";
    case ERR_CHANNEL_ALLOC:
      return "No free channel.";
    case ERR_FILE_BAD:
      return "The file could not be read.";
    case ERR_FILE_NOTFOUND:
      return "File not found.";
    case ERR_FORMAT:
      return "Unsupported file or audio format.";
    case ERR_INITIALIZED:
      return "The system is already initialised.";
    case ERR_INVALID_HANDLE:
      return "The channel is no longer playing.";
    case ERR_INVALID_PARAM:
      return "An invalid parameter was passed.";
    case ERR_MEMORY:
      return "Not enough memory.";
    case ERR_OUTPUT_CREATEBUFFER:
      return "The output could not be made with this speaker mode.";
    case ERR_OUTPUT_INIT:
      return "The sound output could not be opened.";
    case ERR_UNINITIALIZED:
      return "The system is not initialised.";
    case ERR_UNSUPPORTED:
      return "Not supported by this output.";
    default:
      return nullptr;
  }
}

void SetReportedVersion(unsigned version) { reportedVersion = version; }
void SetSoundFileReader(SoundFileReader reader) { fileReader = reader; }

// The new system has no device or voices yet; init provides them. System::release deletes the
// object, so the caller must not.
Result System_Create(System **system) {
  if (!system) return ERR_INVALID_PARAM;
  *system = new (std::nothrow) System();
  return *system ? OK : ERR_MEMORY;
}

System::~System() = default;

Result System::getVersion(unsigned *version) {
  if (!version) return ERR_INVALID_PARAM;
  *version = reportedVersion;
  return OK;
}

// The choice can't change once the device is open. At init only OUTPUTTYPE_NOSOUND makes a
// difference; the other types are remembered for getOutput and open the same output.
Result System::setOutput(int output) {
  if (initialised_) return ERR_INITIALIZED;
  switch (output) {
    case OUTPUTTYPE_AUTODETECT:
    case OUTPUTTYPE_NOSOUND:
    case OUTPUTTYPE_DSOUND:
    case OUTPUTTYPE_WINMM:
    case OUTPUTTYPE_WASAPI:
    case OUTPUTTYPE_ASIO:
      output_ = output;
      return OK;
    default:
      return ERR_INVALID_PARAM;
  }
}

Result System::getOutput(int *output) {
  if (!output) return ERR_INVALID_PARAM;
  *output = output_;
  return OK;
}

// There is a single driver, number 0, with fixed capabilities. Each result pointer may be null.
Result System::getDriverCaps(int driver, unsigned *caps, int *minFrequency, int *maxFrequency,
                             int *speakerMode) {
  if (driver != 0) return ERR_INVALID_PARAM;
  // OpenAL Soft mixes with low latency whatever the card: never "emulated".
  if (caps) *caps = 0;
  if (minFrequency) *minFrequency = 8000;
  if (maxFrequency) *maxFrequency = 192000;
  if (speakerMode) *speakerMode = SPEAKERMODE_STEREO;
  return OK;
}

Result System::setSpeakerMode(int mode) {
  if (initialised_) return ERR_INITIALIZED;
  if (speakersOf(mode) == 0) return ERR_INVALID_PARAM;
  speakerMode_ = mode;
  return OK;
}

Result System::getSpeakerMode(int *mode) {
  if (!mode) return ERR_INVALID_PARAM;
  *mode = speakerMode_;
  return OK;
}

Result System::setDSPBufferSize(unsigned length, int buffers) {
  if (initialised_) return ERR_INITIALIZED;
  // The mixer picks its own period; the request is accepted and has no effect.
  return length > 0 && buffers > 0 ? OK : ERR_INVALID_PARAM;
}

// Opens the device and creates one source per voice. If the device can't be opened nothing has
// been changed, so the caller may pick other settings and try again.
Result System::init(int maxChannels, unsigned, void *) {
  if (initialised_) return ERR_INITIALIZED;
  if (maxChannels < 1 || maxChannels > 4093) return ERR_INVALID_PARAM;
  switch (DeviceAcquire(speakersOf(speakerMode_), maxChannels, output_ == OUTPUTTYPE_NOSOUND)) {
    case OpenResult::NO_DEVICE:
      return ERR_OUTPUT_INIT;
    case OpenResult::NO_CONTEXT:
      return ERR_OUTPUT_CREATEBUFFER;
    case OpenResult::OK:
      break;
  }
  // Fails the build when a field added or resized ahead of mix moves it off byte 64.
  static_assert(offsetof(Voice, mix) == 64, "a 3-D voice's frame state fills its first line");
  // The array keeps this size until release. Channel handles and queued endings store indexes into
  // it, and playSound derives an index from a voice's address.
  voices_.assign(size_t(maxChannels), Voice());
  alGetError();
  for (Voice &v : voices_) {
    alGenSources(1, &v.source);
    if (alGetError() != AL_NO_ERROR) {
      // A voice without a source stays in the array so that indexes remain stable, and playSound
      // passes over it. The pool may therefore be smaller than what was asked for.
      v.source = 0;
      continue;
    }
    DeviceAttachSource(v.source);
  }
  maxChannels_ = maxChannels;
  // Makes room for one ending per voice, so queueing one seldom has to allocate.
  ended_.reserve(voices_.size());
  // The master volume and Doppler scale may have been set before there was a context to take them;
  // they are applied now.
  alListenerf(AL_GAIN, masterVolume_);
  alDopplerFactor(dopplerScale_);
  initialised_ = true;
  return OK;
}

// Reads the file through the installed reader and copies its samples into a new AL buffer. The
// Sound belongs to this system until its own release or the system's.
Result System::createSound(const char *name, unsigned mode, void *, Sound **sound) {
  if (!sound || !name) return ERR_INVALID_PARAM;
  *sound = nullptr;
  if (!initialised_) return ERR_UNINITIALIZED;
  if (!fileReader) return ERR_UNSUPPORTED;
  SoundData data;
  int r = fileReader(name, &data);
  if (r != OK) return Result(r);
  ALenum format;
  if (data.channels == 1 && data.bits == 8)
    format = AL_FORMAT_MONO8;
  else if (data.channels == 1 && data.bits == 16)
    format = AL_FORMAT_MONO16;
  else if (data.channels == 2 && data.bits == 8)
    format = AL_FORMAT_STEREO8;
  else if (data.channels == 2 && data.bits == 16)
    format = AL_FORMAT_STEREO16;
  else
    return ERR_FORMAT;
  size_t frameBytes = size_t(data.channels) * size_t(data.bits / 8);
  size_t frames = data.pcm.size() / frameBytes;
  // Keeps the byte count within a signed 32-bit ALsizei. For 16-bit stereo, at 4 bytes a frame,
  // the limit is 536870911 frames.
  if (data.rate < 1 || data.rate > 384000 || frames > 0x7FFFFFFF / frameBytes) return ERR_FORMAT;
  // The whole sound lives in one buffer, streamed or not.
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return ERR_MEMORY;
  // An empty file still gives a valid Sound, with a length of 0 and no data in its buffer.
  if (frames > 0) {
    alBufferData(buffer, format, data.pcm.data(), ALsizei(frames * frameBytes), data.rate);
    if (alGetError() != AL_NO_ERROR) {
      alDeleteBuffers(1, &buffer);
      return ERR_MEMORY;
    }
  }
  Sound *s =
      new (std::nothrow) Sound(this, buffer, mode, unsigned(frames), data.rate, data.channels);
  if (!s) {
    alDeleteBuffers(1, &buffer);
    return ERR_MEMORY;
  }
  // The list lets System::release free sounds the caller never released.
  sounds_.push_back(s);
  *sound = s;
  return OK;
}

// Takes the first free voice, ending finished ones on the way. If all are busy, the voice with the
// lowest serial, the one started longest ago, is taken over. It fails with ERR_CHANNEL_ALLOC only
// when no voice has a source.
Result System::playSound(int channelIndex, Sound *sound, bool paused, Channel *channel) {
  if (channel) *channel = Channel();
  if (!initialised_) return ERR_UNINITIALIZED;
  if (channelIndex != CHANNEL_FREE || !sound || sound->system_ != this) return ERR_INVALID_PARAM;
  Voice *pick = nullptr;
  for (Voice &v : voices_) {
    if (!v.source) continue;
    if (v.inUse) {
      ALint state = AL_STOPPED;
      alGetSourcei(v.source, AL_SOURCE_STATE, &state);
      // Voices are reclaimed lazily, so one that has played to its end still counts as in use
      // until something looks at it. endVoice also queues its callback.
      if (state == AL_STOPPED) endVoice(v);
    }
    if (!v.inUse) {
      pick = &v;
      break;
    }
    if (!pick || v.serial < pick->serial) pick = &v;
  }
  if (!pick) return ERR_CHANNEL_ALLOC;
  // freeVoice, not endVoice: a sound pushed out this way queues no end callback. The generation it
  // advances makes the old sound's Channel handles invalid.
  if (pick->inUse) freeVoice(*pick); // the oldest sound gives way
  Voice &v = *pick;
  v.inUse = true;
  v.paused = paused;
  v.sound = sound;
  v.mode = sound->mode_ & (LOOP_OFF | LOOP_NORMAL | MODE_2D | MODE_3D | MODE_3D_HEADRELATIVE |
                           MODE_3D_WORLDRELATIVE);
  // A sound made with neither placement flag plays as 2-D.
  if (!(v.mode & (MODE_2D | MODE_3D))) v.mode |= MODE_2D;
  v.volume = 1;
  v.panLevel = 1;
  v.spread = 0;
  std::fill(v.mix, v.mix + 8, 1.0f);
  v.position = v.velocity = Vector{0, 0, 0};
  // Serials grow with each start, which is how the search above finds the oldest voice.
  v.serial = ++serial_;
  alSourcei(v.source, AL_BUFFER, ALint(sound->buffer_));
  alSourcef(v.source, AL_PITCH, 1);
  alSourcei(v.source, AL_LOOPING, (v.mode & LOOP_NORMAL) ? AL_TRUE : AL_FALSE);
  // Placement and gain are set before the source starts, so the sound never begins with those of
  // the voice's previous user.
  applyPlacement(v);
  applyGain(v);
  // A sound started paused leaves its source in the initial state, which the checks for AL_STOPPED
  // do not mistake for an ended one. setPaused(false) starts it later.
  if (!paused) alSourcePlay(v.source);
  if (channel) *channel = Channel(this, int(&v - voices_.data()), v.generation);
  return OK;
}

Result System::setReverbProperties(const ReverbProperties *props) {
  if (!initialised_) return ERR_UNINITIALIZED;
  if (!props) return ERR_INVALID_PARAM;
  if (!DeviceReverbSlot()) return ERR_UNSUPPORTED;
  // Properties with on unset are passed as null, which turns the reverb off.
  return DeviceSetReverb(props->on ? props : nullptr) ? OK : ERR_INVALID_PARAM;
}

// Null vectors leave that part of the listener as it was. The orientation changes only when both
// forward and up are given, since OpenAL takes them as one set of six values.
Result System::set3DListenerAttributes(int listener, const Vector *position, const Vector *velocity,
                                       const Vector *forward, const Vector *up) {
  if (!initialised_) return ERR_UNINITIALIZED;
  if (listener != 0) return ERR_INVALID_PARAM;
  if (position) alListener3f(AL_POSITION, position->x, position->y, -position->z);
  if (velocity) alListener3f(AL_VELOCITY, velocity->x, velocity->y, -velocity->z);
  if (forward && up) {
    float o[6] = {forward->x, forward->y, -forward->z, up->x, up->y, -up->z};
    alListenerfv(AL_ORIENTATION, o);
  }
  return OK;
}

Result System::set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale) {
  // Written as negated comparisons so that NaN is refused too. The settings are checked together
  // before any of them is stored.
  if (!(dopplerScale >= 0) || !(distanceFactor > 0) || !(rolloffScale >= 0))
    return ERR_INVALID_PARAM;
  dopplerScale_ = dopplerScale;
  distanceFactor_ = distanceFactor;
  rolloffScale_ = rolloffScale;
  if (!initialised_) return OK;
  alDopplerFactor(dopplerScale);
  // The factor scales the speed of sound into the caller's units: with 100 units to the metre it
  // becomes 34330 units a second.
  alSpeedOfSound(343.3f * distanceFactor);
  // Rolloff is a property of each source, so voices already playing have to be placed again to
  // pick up the new scale.
  for (Voice &v : voices_)
    if (v.inUse) applyPlacement(v);
  return OK;
}

Result System::get3DSettings(float *dopplerScale, float *distanceFactor, float *rolloffScale) {
  if (dopplerScale) *dopplerScale = dopplerScale_;
  if (distanceFactor) *distanceFactor = distanceFactor_;
  if (rolloffScale) *rolloffScale = rolloffScale_;
  return OK;
}

// The group is a member of the system: it lives exactly as long and must not be deleted by the
// caller.
Result System::getMasterChannelGroup(ChannelGroup **group) {
  if (!group) return ERR_INVALID_PARAM;
  *group = &master_;
  return OK;
}

Result System::getSoftwareFormat(int *sampleRate) {
  if (!sampleRate) return ERR_INVALID_PARAM;
  *sampleRate = 0;
  if (!initialised_) return ERR_UNINITIALIZED;
  *sampleRate = DeviceFrequency();
  return OK;
}

// Only creates and lists the effect, which is possible before init. It is not heard until addDSP
// hands it to the device.
Result System::createDSPByType(int type, DSP **dsp) {
  if (!dsp) return ERR_INVALID_PARAM;
  *dsp = nullptr;
  if (type != DSP_TYPE_FLANGE && type != DSP_TYPE_DISTORTION) return ERR_UNSUPPORTED;
  DSP *d = new (std::nothrow) DSP(this, type);
  if (!d) return ERR_MEMORY;
  dsps_.push_back(d);
  *dsp = d;
  return OK;
}

// Adding an effect that is already active succeeds without taking a second slot. Parameters set
// before this call are passed along here.
Result System::addDSP(DSP *dsp) {
  if (!dsp || dsp->system_ != this) return ERR_INVALID_PARAM;
  if (dsp->active_) return OK;
  if (!initialised_) return ERR_UNINITIALIZED;
  if (!DeviceAddOutputEffect(dsp, dsp->type_, dsp->parameters_)) return ERR_UNSUPPORTED;
  dsp->active_ = true;
  return OK;
}

// Has to be called regularly for end callbacks to arrive. It polls only voices that have a
// callback; others that end are reclaimed when playSound or a Channel method comes across them.
Result System::update() {
  if (!initialised_) return ERR_UNINITIALIZED;
  for (Voice &v : voices_) {
    if (!v.inUse || !v.callback) continue;
    ALint state = AL_STOPPED;
    alGetSourcei(v.source, AL_SOURCE_STATE, &state);
    if (state == AL_STOPPED) endVoice(v);
  }
  // A callback may start sounds, which can end more voices: take them in turn.
  for (size_t i = 0; i < ended_.size(); i++) {
    // Copied, because a callback that starts a sound may add to ended_ and move its storage. The
    // size is read again on each pass for the same reason, so endings added meanwhile are handled
    // in this call.
    Ended e = ended_[i];
    // The handle carries the generation from before the voice was freed. It equals the Channel the
    // caller got from playSound, but its methods already return ERR_INVALID_HANDLE.
    Channel c(this, e.index, e.generation);
    e.callback(&c, CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
  }
  ended_.clear();
  return OK;
}

// Takes everything down in order of dependence: sounds leave their voices before their buffers are
// deleted, sources are detached before deletion, and effects leave the device before its count is
// given back. Sounds, DSPs and the system itself are deleted, so pointers to them are dead
// afterwards.
Result System::release() {
  for (Sound *s : sounds_) {
    stopSound(s);
    alDeleteBuffers(1, &s->buffer_);
    delete s;
  }
  sounds_.clear();
  for (Voice &v : voices_) {
    if (!v.source) continue;
    DeviceDetachSource(v.source);
    alDeleteSources(1, &v.source);
  }
  voices_.clear();
  for (DSP *d : dsps_) {
    if (d->active_) DeviceRemoveOutputEffect(d);
    delete d;
  }
  dsps_.clear();
  if (initialised_) DeviceRelease();
  initialised_ = false;
  delete this;
  return OK;
}

// Resolves a handle to its voice, or null when the index is out of range, the voice is free or the
// generation differs. For example, a handle with generation 5 fails once the voice has been freed
// and moved on to 6. Looking up a voice whose source has stopped also ends it, so even a getter
// can free a voice.
System::Voice *System::voice(const Channel &c) {
  if (c.index_ < 0 || size_t(c.index_) >= voices_.size()) return nullptr;
  Voice &v = voices_[size_t(c.index_)];
  if (!v.inUse || v.generation != c.generation_) return nullptr;
  ALint state = AL_STOPPED;
  alGetSourcei(v.source, AL_SOURCE_STATE, &state);
  if (state == AL_STOPPED) { // played to its end
    endVoice(v);
    return nullptr;
  }
  return &v;
}

// The ending is recorded first, because freeVoice clears the callback and advances the generation.
// The callback itself waits for update.
void System::endVoice(Voice &v) {
  if (v.callback) ended_.push_back(Ended{v.callback, int(&v - voices_.data()), v.generation});
  freeVoice(v);
}

void System::freeVoice(Voice &v) {
  alSourceRewind(v.source); // back to the initial state: "stopped" means it ended
  // Detaching the buffer lets it be deleted later; OpenAL refuses while a source still holds it.
  alSourcei(v.source, AL_BUFFER, 0);
  v.inUse = false;
  v.sound = nullptr;
  v.callback = nullptr;
  // Invalidates every handle to the sound that was playing here. The cached gain is left alone,
  // because the source keeps its gain as well.
  v.generation++;
}

void System::stopSound(Sound *s) {
  for (Voice &v : voices_)
    if (v.inUse && v.sound == s) freeVoice(v);
}

namespace {

// The mixer plays a stereo pair, so every speaker's level lands in it: the
// centre and the subwoofer on both sides at equal power, rears and sides on
// their own side. A sound sent only to the centre is heard, not lost.
void FoldToStereo(const float mix[8], float &left, float &right) {
  // 1/sqrt(2), so the squares of the two shares add up to 1. A centre level of 1 alone gives 0.707
  // on each side; all eight levels at 1 give 1 + 1.414 + 1 + 1 = 4.414, cut to 1.
  const float half = 0.70710678f;
  float shared = half * (mix[2] + mix[3]);
  left = std::min(1.0f, mix[0] + shared + mix[4] + mix[6]);
  right = std::min(1.0f, mix[1] + shared + mix[5] + mix[7]);
}

} // namespace

// Sends a voice's position to its source, and must run again whenever its mode, pan level, mix,
// position or the rolloff scale changes. The pan level works as a switch: any value above 0 makes
// a MODE_3D voice fully positional, 0 makes it 2-D.
void System::applyPlacement(Voice &v) {
  bool threeD = (v.mode & MODE_3D) && v.panLevel > 0;
  if (threeD) {
    alSourcei(v.source, AL_SOURCE_RELATIVE, (v.mode & MODE_3D_HEADRELATIVE) ? AL_TRUE : AL_FALSE);
    toAL(v.source, AL_POSITION, v.position);
    toAL(v.source, AL_VELOCITY, v.velocity);
    alSourcef(v.source, AL_ROLLOFF_FACTOR, rolloffScale_);
    return;
  }
  // 2-D: in front of the listener, panned by the balance of the front pair.
  float l, r;
  FoldToStereo(v.mix, l, r);
  // From -1 (left only) to 1 (right only), with silence counted as centred. Left 0.5 and right 1
  // give 0.5 / 1.5 = 0.333.
  float balance = l + r > 0 ? (r - l) / (l + r) : 0;
  alSourcei(v.source, AL_SOURCE_RELATIVE, AL_TRUE);
  // Puts the source on a half circle of radius 1 in front of the listener, so panning changes the
  // direction and not the distance. A balance of 0 gives (0, 0, -1), a balance of -1 gives (-1, 0,
  // 0).
  alSource3f(v.source, AL_POSITION, balance, 0, -std::sqrt(1 - balance * balance));
  alSource3f(v.source, AL_VELOCITY, 0, 0, 0);
  alSourcef(v.source, AL_ROLLOFF_FACTOR, 0);
}

// Sets the loudness that goes with applyPlacement. For a 2-D voice the louder side is the level,
// since the balance already carries the difference: left 0.5 and right 1 at volume 0.8 give a gain
// of 0.8.
void System::applyGain(Voice &v) {
  bool threeD = (v.mode & MODE_3D) && v.panLevel > 0;
  // A 3-D voice's level is its volume: its speaker mix, on the voice's
  // second line, is not read.
  float level = 1;
  if (!threeD) {
    float l, r;
    FoldToStereo(v.mix, l, r);
    level = std::max(l, r);
  }
  // Only this sets a source's gain: a frame that sets every voice's level
  // leaves a silent voice's source, and the mixer's copy of it, alone.
  const float gain = std::max(0.0f, v.volume * level);
  if (gain == v.gain) return;
  v.gain = gain;
  alSourcef(v.source, AL_GAIN, gain);
}

// Counts frames, not bytes or single samples: one second of 44100 Hz stereo is 44100.
Result Sound::getLength(unsigned *length, unsigned timeUnit) {
  if (!length) return ERR_INVALID_PARAM;
  if (timeUnit != TIMEUNIT_PCM) return ERR_UNSUPPORTED;
  *length = frames_;
  return OK;
}

// Voices playing the sound are freed first, since the AL buffer can't be deleted while a source
// holds it. Their end callbacks are not queued.
Result Sound::release() {
  System *s = system_;
  s->stopSound(this);
  alDeleteBuffers(1, &buffer_);
  s->sounds_.erase(std::remove(s->sounds_.begin(), s->sounds_.end(), this), s->sounds_.end());
  delete this;
  return OK;
}

// Declares v in the calling method, or returns from it when the handle is empty or stale. Since
// the lookup can end a voice, v is to be used only within that call.
#define VOICE_OR_FAIL                                                                              \
  if (!system_) return ERR_INVALID_HANDLE;                                                         \
  System::Voice *v = system_->voice(*this);                                                        \
  if (!v) return ERR_INVALID_HANDLE

Result Channel::setVolume(float volume) {
  VOICE_OR_FAIL;
  v->volume = std::clamp(volume, 0.0f, 1.0f);
  system_->applyGain(*v);
  return OK;
}

Result Channel::getVolume(float *volume) {
  VOICE_OR_FAIL;
  if (!volume) return ERR_INVALID_PARAM;
  *volume = v->volume;
  return OK;
}

// The source is touched only on a real change, because alSourcePlay on a source that already plays
// would restart it. Playing a paused source resumes where it was.
Result Channel::setPaused(bool paused) {
  VOICE_OR_FAIL;
  if (paused && !v->paused) alSourcePause(v->source);
  if (!paused && v->paused) alSourcePlay(v->source);
  v->paused = paused;
  return OK;
}

Result Channel::getPaused(bool *paused) {
  VOICE_OR_FAIL;
  if (!paused) return ERR_INVALID_PARAM;
  *paused = v->paused;
  return OK;
}

// The flags form three pairs of opposites, and naming both of a pair is an error. A pair that
// isn't mentioned keeps its setting: LOOP_NORMAL on a voice with LOOP_OFF and MODE_2D gives
// LOOP_NORMAL and MODE_2D.
Result Channel::setMode(unsigned mode) {
  VOICE_OR_FAIL;
  if ((mode & LOOP_OFF) && (mode & LOOP_NORMAL)) return ERR_INVALID_PARAM;
  if ((mode & MODE_2D) && (mode & MODE_3D)) return ERR_INVALID_PARAM;
  if ((mode & MODE_3D_HEADRELATIVE) && (mode & MODE_3D_WORLDRELATIVE)) return ERR_INVALID_PARAM;
  if (mode & LOOP_OFF) v->mode = (v->mode & ~unsigned(LOOP_NORMAL)) | LOOP_OFF;
  if (mode & LOOP_NORMAL) v->mode = (v->mode & ~unsigned(LOOP_OFF)) | LOOP_NORMAL;
  if (mode & MODE_2D) v->mode = (v->mode & ~unsigned(MODE_3D)) | MODE_2D;
  if (mode & MODE_3D) v->mode = (v->mode & ~unsigned(MODE_2D)) | MODE_3D;
  if (mode & MODE_3D_HEADRELATIVE)
    v->mode = (v->mode & ~unsigned(MODE_3D_WORLDRELATIVE)) | MODE_3D_HEADRELATIVE;
  if (mode & MODE_3D_WORLDRELATIVE)
    v->mode = (v->mode & ~unsigned(MODE_3D_HEADRELATIVE)) | MODE_3D_WORLDRELATIVE;
  alSourcei(v->source, AL_LOOPING, (v->mode & LOOP_NORMAL) ? AL_TRUE : AL_FALSE);
  // A switch between 2-D and 3-D changes both where the source sits and whether the speaker mix
  // counts towards its gain.
  system_->applyPlacement(*v);
  system_->applyGain(*v);
  return OK;
}

Result Channel::getMode(unsigned *mode) {
  VOICE_OR_FAIL;
  if (!mode) return ERR_INVALID_PARAM;
  *mode = v->mode;
  return OK;
}

// A null vector keeps the old value. On a voice that plays as 2-D the values are stored and take
// effect once it becomes 3-D.
Result Channel::set3DAttributes(const Vector *position, const Vector *velocity) {
  VOICE_OR_FAIL;
  if (position) v->position = *position;
  if (velocity) v->velocity = *velocity;
  system_->applyPlacement(*v);
  return OK;
}

Result Channel::set3DPanLevel(float level) {
  VOICE_OR_FAIL;
  if (!(level >= 0 && level <= 1)) return ERR_INVALID_PARAM;
  v->panLevel = level;
  system_->applyPlacement(*v);
  // Crossing 0 changes whether the speaker mix is part of the gain, so the gain is worked out
  // again too.
  system_->applyGain(*v);
  return OK;
}

Result Channel::set3DSpread(float angle) {
  VOICE_OR_FAIL;
  if (!(angle >= 0 && angle <= 360)) return ERR_INVALID_PARAM;
  v->spread = angle;
  return OK;
}

// Each level is clamped to 0..1. The mix is heard only while the voice plays as 2-D; a 3-D voice
// keeps it for a later switch.
Result Channel::setSpeakerMix(const float levels[8]) {
  VOICE_OR_FAIL;
  if (!levels) return ERR_INVALID_PARAM;
  for (int i = 0; i < 8; i++) v->mix[i] = std::clamp(levels[i], 0.0f, 1.0f);
  system_->applyPlacement(*v);
  system_->applyGain(*v);
  return OK;
}

Result Channel::setFrequency(float hz) {
  VOICE_OR_FAIL;
  if (!(hz > 0) || !std::isfinite(hz)) return ERR_INVALID_PARAM;
  // Pitch is relative to the sound's own rate: 22050 Hz for a 44100 Hz sound gives 0.5, half speed
  // and an octave lower.
  alSourcef(v->source, AL_PITCH, hz / float(v->sound->getRate()));
  return OK;
}

// Reads the pitch back from the source, which holds the only copy of it.
Result Channel::getFrequency(float *hz) {
  VOICE_OR_FAIL;
  if (!hz) return ERR_INVALID_PARAM;
  float pitch = 1;
  alGetSourcef(v->source, AL_PITCH, &pitch);
  *hz = pitch * float(v->sound->getRate());
  return OK;
}

// Applies to the sound playing now: freeVoice clears it, so the next sound on this voice starts
// without one. Null removes it.
Result Channel::setCallback(ChannelCallback callback) {
  VOICE_OR_FAIL;
  v->callback = callback;
  return OK;
}

// Frees the voice directly, so the end callback is not queued.
Result Channel::stop() {
  VOICE_OR_FAIL;
  system_->freeVoice(*v);
  return OK;
}

Result Channel::isPlaying(bool *playing) {
  if (!playing) return ERR_INVALID_PARAM;
  *playing = false;
  VOICE_OR_FAIL;
  *playing = true;
  return OK;
}

#undef VOICE_OR_FAIL

// The master volume is the listener's gain, so no voice needs updating. Before init it is only
// stored, and init applies it.
Result ChannelGroup::setVolume(float volume) {
  system_->masterVolume_ = std::clamp(volume, 0.0f, 1.0f);
  if (system_->initialised_) alListenerf(AL_GAIN, system_->masterVolume_);
  return OK;
}

Result ChannelGroup::getVolume(float *volume) {
  if (!volume) return ERR_INVALID_PARAM;
  *volume = system_->masterVolume_;
  return OK;
}

// Values are stored in any case; they reach the device at once while the effect is active, and
// otherwise with addDSP.
Result DSP::setParameter(int index, float value) {
  if (index < 0 || index >= MAX_PARAMETERS || !std::isfinite(value)) return ERR_INVALID_PARAM;
  parameters_[index] = value;
  if (active_) DeviceSetOutputEffect(this, parameters_);
  return OK;
}

Result DSP::getParameter(int index, float *value) {
  if (index < 0 || index >= MAX_PARAMETERS || !value) return ERR_INVALID_PARAM;
  *value = parameters_[index];
  return OK;
}

// The device knows the effect by this object's address, so it has to be removed there before the
// object is deleted.
Result DSP::release() {
  if (active_) DeviceRemoveOutputEffect(this);
  std::vector<DSP *> &list = system_->dsps_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  delete this;
  return OK;
}

namespace {

ReverbProperties on(const EFXEAXREVERBPROPERTIES &p) { return ReverbProperties{true, p}; }

// An entry's position is the number ReverbPreset takes, so the order must not change. Entry 0 is
// switched off but still holds the generic values.
const ReverbProperties presets[REVERB_PRESET_COUNT] = {
    ReverbProperties{false, EFX_REVERB_PRESET_GENERIC},
    on(EFX_REVERB_PRESET_GENERIC),
    on(EFX_REVERB_PRESET_PADDEDCELL),
    on(EFX_REVERB_PRESET_ROOM),
    on(EFX_REVERB_PRESET_BATHROOM),
    on(EFX_REVERB_PRESET_LIVINGROOM),
    on(EFX_REVERB_PRESET_STONEROOM),
    on(EFX_REVERB_PRESET_AUDITORIUM),
    on(EFX_REVERB_PRESET_CONCERTHALL),
    on(EFX_REVERB_PRESET_CAVE),
    on(EFX_REVERB_PRESET_ARENA),
    on(EFX_REVERB_PRESET_HANGAR),
    on(EFX_REVERB_PRESET_CARPETEDHALLWAY),
    on(EFX_REVERB_PRESET_HALLWAY),
    on(EFX_REVERB_PRESET_STONECORRIDOR),
    on(EFX_REVERB_PRESET_ALLEY),
    on(EFX_REVERB_PRESET_FOREST),
    on(EFX_REVERB_PRESET_CITY),
    on(EFX_REVERB_PRESET_MOUNTAINS),
    on(EFX_REVERB_PRESET_QUARRY),
    on(EFX_REVERB_PRESET_PLAIN),
    on(EFX_REVERB_PRESET_PARKINGLOT),
    on(EFX_REVERB_PRESET_SEWERPIPE),
    on(EFX_REVERB_PRESET_UNDERWATER),
};

} // namespace

// A number out of range gives entry 0, the one that is off. The reference points into the constant
// table, so the caller doesn't own it.
const ReverbProperties &ReverbPreset(int n) {
  return presets[n >= 0 && n < REVERB_PRESET_COUNT ? n : 0];
}

} // namespace psnd
