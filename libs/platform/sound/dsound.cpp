/*
 * Plays DirectSound-style static buffers through OpenAL. A secondary buffer pairs a block of plain
 * memory with one AL source and one AL buffer: Lock hands out the memory, Unlock uploads it, and
 * Play, Stop and the setters drive the source. A caller creates the device object, sets the
 * cooperative level and only then makes buffers. The primary buffer makes no sound itself; it
 * keeps a format and gives out the listener. Buffers take their own count on the shared device, so
 * they may outlive the object that made them.
 */
#include "platform/sound/dsound.h"

#include "platform/sound/aldevice.h"

#include <AL/al.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

namespace psnd {

const Guid DS3DALG_DEFAULT = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
const Guid DS3DALG_NO_VIRTUALIZATION = {
    0xc241333f, 0x1c1b, 0x11d2, {0x94, 0xf5, 0x00, 0xc0, 0x4f, 0xc2, 0x8a, 0xca}};
const Guid DS3DALG_HRTF_FULL = {
    0xc2413340, 0x1c1b, 0x11d2, {0x94, 0xf5, 0x00, 0xc0, 0x4f, 0xc2, 0x8a, 0xca}};
const Guid DS3DALG_HRTF_LIGHT = {
    0xc2413342, 0x1c1b, 0x11d2, {0x94, 0xf5, 0x00, 0xc0, 0x4f, 0xc2, 0x8a, 0xca}};

namespace {

// The size is later passed to alBufferData as a signed 32-bit count; 0x0FFFFFFF (268435455) fits
// with room to spare.
constexpr uint32_t MAX_BUFFER_BYTES = 0x0FFFFFFF;

// The derived fields must agree with the basic ones: 16-bit stereo at 22050 Hz needs a blockAlign
// of 2 * 16 / 8 = 4 and an avgBytesPerSec of 22050 * 4 = 88200. Passing this check also means
// blockAlign is never 0, so later code may divide by it.
bool pcmFormatOK(const WaveFormat &f) {
  return f.formatTag == WAVE_FORMAT_PCM && (f.channels == 1 || f.channels == 2) &&
         (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.samplesPerSec >= DSBFREQUENCY_MIN &&
         f.samplesPerSec <= DSBFREQUENCY_MAX && f.blockAlign == f.channels * f.bitsPerSample / 8 &&
         f.avgBytesPerSec == f.samplesPerSec * f.blockAlign;
}

} // namespace

HRESULT CoInitialize(void *) { return DS_OK; }
void CoUninitialize() {}

// An object starts with one reference, which belongs to whoever created it. The last Release runs
// the destructor, so the pointer must not be used afterwards.
void DSObject::Release() {
  if (--refs_ == 0) delete this;
}

// The device is acquired before the object exists, because the destructor gives that count back.
// If the allocation fails there is no destructor to run, so the count is returned by hand.
HRESULT DirectSoundCreate(const Guid *device, DirectSound **out, void *outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  // A null pointer and a Guid equal to DS3DALG_DEFAULT both select the default output; any other
  // device is refused.
  if (device && !(*device == DS3DALG_DEFAULT)) return DSERR_NODRIVER;
  if (DeviceAcquire(2, 0, false) != OpenResult::OK) return DSERR_NODRIVER;
  DirectSound *ds = new (std::nothrow) DirectSound();
  if (!ds) {
    DeviceRelease();
    return DSERR_OUTOFMEMORY;
  }
  *out = ds;
  return DS_OK;
}

DirectSound::~DirectSound() { DeviceRelease(); }

HRESULT DirectSound::SetCooperativeLevel(void *, uint32_t level) {
  // Level 0 stays reserved for "not set yet", which CreateSoundBuffer tests.
  if (level < DSSCL_NORMAL || level > 3) return DSERR_INVALIDPARAM;
  level_ = level;
  return DS_OK;
}

// Makes either the silent primary buffer or a secondary buffer with its own source. *out stays
// null on every failure, and a half-built secondary buffer is undone through Release, whose
// destructor frees only what was obtained.
HRESULT DirectSound::CreateSoundBuffer(const BufferDesc *desc, DirectSoundBuffer **out,
                                       void *outer) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (outer) return DSERR_NOAGGREGATION;
  if (!desc || desc->size != DSBUFFERDESC_SIZE) return DSERR_INVALIDPARAM;
  // level_ is 0 until SetCooperativeLevel succeeds, so that call has to come first.
  if (!level_) return DSERR_UNINITIALIZED;
  if (desc->flags & DSBCAPS_PRIMARYBUFFER) {
    // The primary buffer has no memory of its own; its format is changed later through SetFormat.
    if (desc->bufferBytes || desc->format) return DSERR_INVALIDPARAM;
    if (level_ < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
    DirectSoundBuffer *b = new (std::nothrow) DirectSoundBuffer();
    if (!b) return DSERR_OUTOFMEMORY;
    b->primary_ = true;
    b->flags_ = desc->flags;
    b->format_ = WaveFormat{WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    b->acquired_ = DeviceAcquire(2, 0, false) == OpenResult::OK;
    *out = b;
    return DS_OK;
  }
  if (!desc->format || !pcmFormatOK(*desc->format)) return DSERR_BADFORMAT;
  const WaveFormat &f = *desc->format;
  // The size must be a whole number of frames: with a blockAlign of 4, 1000 bytes pass and 1002
  // are refused.
  if (desc->bufferBytes == 0 || desc->bufferBytes > MAX_BUFFER_BYTES ||
      desc->bufferBytes % f.blockAlign)
    return DSERR_INVALIDPARAM;
  if ((desc->flags & DSBCAPS_CTRL3D) && f.channels != 1) return DSERR_INVALIDPARAM; // 3-D is mono
  bool hrtf = desc->algorithm == DS3DALG_HRTF_FULL || desc->algorithm == DS3DALG_HRTF_LIGHT;
  // DS_NO_VIRTUALIZATION is positive and so still a success: the buffer is made and usable.
  // Callers have to test for a negative result, not for a value other than DS_OK.
  HRESULT result = hrtf && !DeviceHasHRTF() ? DS_NO_VIRTUALIZATION : DS_OK;

  DirectSoundBuffer *b = new (std::nothrow) DirectSoundBuffer();
  if (!b) return DSERR_OUTOFMEMORY;
  b->flags_ = desc->flags;
  b->format_ = f;
  b->bytes_ = desc->bufferBytes;
  // This memory is what Lock exposes. Nothing reaches the AL buffer until the first Unlock, so
  // before that there is nothing to play.
  b->data_ = static_cast<unsigned char *>(calloc(1, desc->bufferBytes));
  b->acquired_ = DeviceAcquire(2, 0, false) == OpenResult::OK;
  if (!b->acquired_) {
    b->Release();
    return DSERR_NODRIVER;
  }
  // Clears any older error, so that the checks below report only on the calls they follow.
  alGetError();
  alGenSources(1, &b->source_);
  if (alGetError() != AL_NO_ERROR) b->source_ = 0;
  alGenBuffers(1, &b->buffer_);
  if (alGetError() != AL_NO_ERROR) b->buffer_ = 0;
  if (!b->data_ || !b->source_ || !b->buffer_) {
    b->Release();
    return DSERR_OUTOFMEMORY;
  }
  DeviceAttachSource(b->source_);
  // Without 3-D control the source is tied to the listener and does not fade with distance, so
  // moving the listener leaves it unchanged.
  if (!(desc->flags & DSBCAPS_CTRL3D)) {
    alSourcei(b->source_, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(b->source_, AL_ROLLOFF_FACTOR, 0);
  }
  *out = b;
  return result;
}

// The order matters. The source lets go of the AL buffer before that buffer is deleted, since
// OpenAL refuses to delete one in use, and the device count goes last because the AL calls need a
// live context.
DirectSoundBuffer::~DirectSoundBuffer() {
  if (source_) {
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    DeviceDetachSource(source_);
    alDeleteSources(1, &source_);
  }
  if (buffer_) alDeleteBuffers(1, &buffer_);
  free(data_);
  if (acquired_) DeviceRelease();
}

HRESULT DirectSoundBuffer::QueryListener(DirectSound3DListener **out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  if (!primary_ || !(flags_ & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
  *out = new (std::nothrow) DirectSound3DListener();
  return *out ? DS_OK : DSERR_OUTOFMEMORY;
}

HRESULT DirectSoundBuffer::Query3DBuffer(DirectSound3DBuffer **out) {
  if (!out) return DSERR_INVALIDPARAM;
  *out = nullptr;
  // The 3-D interface drives an AL source, and a primary buffer has none.
  if (primary_ || !(flags_ & DSBCAPS_CTRL3D)) return DSERR_NOINTERFACE;
  *out = new (std::nothrow) DirectSound3DBuffer(this);
  return *out ? DS_OK : DSERR_OUTOFMEMORY;
}

HRESULT DirectSoundBuffer::SetFormat(const WaveFormat *format) {
  if (!primary_) return DSERR_INVALIDCALL;
  if (!format || !pcmFormatOK(*format)) return DSERR_BADFORMAT;
  format_ = *format; // the mixer converts whatever it is given
  return DS_OK;
}

HRESULT DirectSoundBuffer::GetStatus(uint32_t *status) {
  if (!status) return DSERR_INVALIDPARAM;
  *status = 0;
  if (primary_) return DS_OK;
  ALint state = AL_STOPPED, looping = AL_FALSE;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  alGetSourcei(source_, AL_LOOPING, &looping);
  // Only a playing source is reported; one paused by Stop reads as stopped, with a status of 0.
  if (state == AL_PLAYING) *status = DSBSTATUS_PLAYING | (looping ? DSBSTATUS_LOOPING : 0);
  return DS_OK;
}

// The looping flag is applied even when the buffer already plays, but alSourcePlay is then skipped
// because it would restart the sound from its beginning. The priority is ignored.
HRESULT DirectSoundBuffer::Play(uint32_t reserved, uint32_t, uint32_t flags) {
  if (reserved) return DSERR_INVALIDPARAM;
  if (primary_) return DSERR_INVALIDCALL;
  alSourcei(source_, AL_LOOPING, (flags & DSBPLAY_LOOPING) ? AL_TRUE : AL_FALSE);
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (state != AL_PLAYING) alSourcePlay(source_);
  return DS_OK;
}

HRESULT DirectSoundBuffer::Stop() {
  if (primary_) return DS_OK;
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  // Pausing instead of stopping keeps the offset, so the next Play carries on from there.
  if (state == AL_PLAYING) alSourcePause(source_);
  return DS_OK;
}

HRESULT DirectSoundBuffer::SetCurrentPosition(uint32_t bytes) {
  if (primary_) return DSERR_INVALIDCALL;
  if (bytes >= bytes_) return DSERR_INVALIDPARAM;
  // Rounds down to a frame boundary: with a blockAlign of 4, byte 10 becomes 8.
  bytes -= bytes % format_.blockAlign;
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  if (state == AL_STOPPED) { // at its end: back to the start, as a stopped buffer
    alSourceRewind(source_);
    if (bytes == 0) return DS_OK;
    alSourcePause(source_);
  }
  alSourcei(source_, AL_BYTE_OFFSET, ALint(bytes));
  return DS_OK;
}

HRESULT DirectSoundBuffer::SetVolume(int32_t volume) {
  if (primary_ || !(flags_ & DSBCAPS_CTRLVOLUME)) return DSERR_CONTROLUNAVAIL;
  if (volume < DSBVOLUME_MIN || volume > DSBVOLUME_MAX) return DSERR_INVALIDPARAM;
  // Hundredths of a decibel to linear gain: 0 gives 1.0, -2000 (-20 dB) gives 10^-1 = 0.1. The
  // minimum is made true silence instead of the 0.00001 the formula would give.
  float gain = volume == DSBVOLUME_MIN ? 0.0f : std::pow(10.0f, float(volume) / 2000.0f);
  alSourcef(source_, AL_GAIN, gain);
  return DS_OK;
}

HRESULT DirectSoundBuffer::SetFrequency(uint32_t hz) {
  if (primary_ || !(flags_ & DSBCAPS_CTRLFREQUENCY)) return DSERR_CONTROLUNAVAIL;
  if (hz == 0) hz = format_.samplesPerSec;
  if (hz < DSBFREQUENCY_MIN || hz > DSBFREQUENCY_MAX) return DSERR_INVALIDPARAM;
  // Pitch is relative to the buffer's own rate: 44100 Hz asked of a 22050 Hz buffer gives 2.0.
  alSourcef(source_, AL_PITCH, float(hz) / float(format_.samplesPerSec));
  return DS_OK;
}

HRESULT DirectSoundBuffer::Lock(uint32_t offset, uint32_t bytes, void **p1, uint32_t *n1, void **p2,
                                uint32_t *n2, uint32_t flags) {
  if (!p1 || !n1) return DSERR_INVALIDPARAM;
  *p1 = nullptr;
  *n1 = 0;
  if (p2) *p2 = nullptr;
  if (n2) *n2 = 0;
  if (primary_) return DSERR_PRIOLEVELNEEDED;
  // One lock at a time; Unlock has to come before the next Lock.
  if (locked_) return DSERR_INVALIDCALL;
  if (flags & DSBLOCK_ENTIREBUFFER) {
    offset = 0;
    bytes = bytes_;
  }
  if (offset >= bytes_ || bytes == 0 || bytes > bytes_) return DSERR_INVALIDPARAM;
  // A region past the end wraps to the start, as in a ring.
  uint32_t first = bytes_ - offset < bytes ? bytes_ - offset : bytes;
  *p1 = data_ + offset;
  *n1 = first;
  // For a 1000-byte buffer locked at offset 900 for 300 bytes, the first part is 100 bytes at 900
  // and the second is 200 bytes at 0.
  if (first < bytes) {
    if (!p2 || !n2) return DSERR_INVALIDPARAM;
    *p2 = data_;
    *n2 = bytes - first;
  }
  locked_ = true;
  return DS_OK;
}

// The arguments are ignored: whatever region was locked, the whole memory block is uploaded again,
// since alBufferData replaces the complete contents.
HRESULT DirectSoundBuffer::Unlock(void *, uint32_t, void *, uint32_t) {
  if (!locked_) return DSERR_INVALIDCALL;
  locked_ = false;
  ALint state = AL_STOPPED;
  alGetSourcei(source_, AL_SOURCE_STATE, &state);
  bool wasPlaying = state == AL_PLAYING || state == AL_PAUSED;
  // A buffer can't change under a source that holds it.
  alSourceStop(source_);
  alSourcei(source_, AL_BUFFER, 0);
  ALenum format = format_.channels == 1
                      ? (format_.bitsPerSample == 8 ? AL_FORMAT_MONO8 : AL_FORMAT_MONO16)
                      : (format_.bitsPerSample == 8 ? AL_FORMAT_STEREO8 : AL_FORMAT_STEREO16);
  alGetError();
  alBufferData(buffer_, format, data_, ALsizei(bytes_), ALsizei(format_.samplesPerSec));
  alSourcei(source_, AL_BUFFER, ALint(buffer_));
  if (alGetError() != AL_NO_ERROR) return DSERR_OUTOFMEMORY;
  if (wasPlaying) alSourcePlay(source_);
  return DS_OK;
}

// The reference keeps the buffer, and with it the AL source, alive for as long as this interface
// exists.
DirectSound3DBuffer::DirectSound3DBuffer(DirectSoundBuffer *b) : buffer_(b) {
  b->AddRef();
  params_ =
      Buffer3DParams{64, {0, 0, 0}, {0, 0, 0}, 360, 360, {0, 0, 1}, 0, 1.0f, 1e9f, DS3DMODE_NORMAL};
}

DirectSound3DBuffer::~DirectSound3DBuffer() { buffer_->Release(); }

HRESULT DirectSound3DBuffer::GetAllParameters(Buffer3DParams *params) {
  if (!params || params->size != sizeof(Buffer3DParams)) return DSERR_INVALIDPARAM;
  *params = params_;
  return DS_OK;
}

// The distance tests are written as negated comparisons so that a NaN fails them too. Nothing is
// stored or sent to the source unless the whole block is valid.
HRESULT DirectSound3DBuffer::SetAllParameters(const Buffer3DParams *p, uint32_t) {
  if (!p || p->size != sizeof(Buffer3DParams) || p->mode > DS3DMODE_DISABLE ||
      !(p->minDistance > 0) || !(p->maxDistance >= p->minDistance))
    return DSERR_INVALIDPARAM;
  params_ = *p;
  unsigned s = buffer_->source_;
  // Left-handed, as DirectSound's coordinates are.
  if (p->mode == DS3DMODE_DISABLE) {
    alSourcei(s, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(s, AL_POSITION, 0, 0, 0);
  } else {
    alSourcei(s, AL_SOURCE_RELATIVE, p->mode == DS3DMODE_HEADRELATIVE ? AL_TRUE : AL_FALSE);
    // Negating z turns the left-handed vector into OpenAL's right-handed space: (1, 2, 3) becomes
    // (1, 2, -3).
    alSource3f(s, AL_POSITION, p->position.x, p->position.y, -p->position.z);
    alSource3f(s, AL_VELOCITY, p->velocity.x, p->velocity.y, -p->velocity.z);
  }
  alSourcef(s, AL_REFERENCE_DISTANCE, p->minDistance);
  alSourcef(s, AL_MAX_DISTANCE, p->maxDistance);
  return DS_OK;
}

DirectSound3DListener::DirectSound3DListener() {
  params_ = Listener3DParams{64, {0, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 0}, 1.0f, 1.0f, 1.0f};
}

HRESULT DirectSound3DListener::GetAllParameters(Listener3DParams *params) {
  if (!params || params->size != sizeof(Listener3DParams)) return DSERR_INVALIDPARAM;
  *params = params_;
  return DS_OK;
}

HRESULT DirectSound3DListener::SetAllParameters(const Listener3DParams *p, uint32_t) {
  if (!p || p->size != sizeof(Listener3DParams)) return DSERR_INVALIDPARAM;
  params_ = *p;
  alListener3f(AL_POSITION, p->position.x, p->position.y, -p->position.z);
  alListener3f(AL_VELOCITY, p->velocity.x, p->velocity.y, -p->velocity.z);
  // The default front (0, 0, 1) becomes (0, 0, -1), which is OpenAL's own default facing
  // direction.
  float o[6] = {p->orientFront.x, p->orientFront.y, -p->orientFront.z,
                p->orientTop.x,   p->orientTop.y,   -p->orientTop.z};
  alListenerfv(AL_ORIENTATION, o);
  alDopplerFactor(p->dopplerFactor);
  return DS_OK;
}

} // namespace psnd
