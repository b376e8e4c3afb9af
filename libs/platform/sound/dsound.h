// DirectSound in its own shape, over the same OpenAL device as the sound
// system: the device object, a primary buffer that carries the output format
// and the 3-D listener, and static secondary buffers with 3-D control.
//
// Results are DirectSound's HRESULT values; negative means failure.
#pragma once

#include <cstdint>

namespace psnd {

typedef int32_t HRESULT;

constexpr HRESULT DS_OK = 0;
constexpr HRESULT DS_NO_VIRTUALIZATION = 0x0878000A; // success, without the 3-D algorithm asked for
constexpr HRESULT DSERR_ALLOCATED = HRESULT(0x8878000A);
constexpr HRESULT DSERR_CONTROLUNAVAIL = HRESULT(0x8878001E);
constexpr HRESULT DSERR_INVALIDPARAM = HRESULT(0x80070057);
constexpr HRESULT DSERR_INVALIDCALL = HRESULT(0x88780032);
constexpr HRESULT DSERR_GENERIC = HRESULT(0x80004005);
constexpr HRESULT DSERR_PRIOLEVELNEEDED = HRESULT(0x88780046);
constexpr HRESULT DSERR_OUTOFMEMORY = HRESULT(0x8007000E);
constexpr HRESULT DSERR_BADFORMAT = HRESULT(0x88780064);
constexpr HRESULT DSERR_UNSUPPORTED = HRESULT(0x80004001);
constexpr HRESULT DSERR_NODRIVER = HRESULT(0x88780078);
constexpr HRESULT DSERR_ALREADYINITIALIZED = HRESULT(0x88780082);
constexpr HRESULT DSERR_NOAGGREGATION = HRESULT(0x80040110);
constexpr HRESULT DSERR_BUFFERLOST = HRESULT(0x88780096);
constexpr HRESULT DSERR_OTHERAPPHASPRIO = HRESULT(0x887800A0);
constexpr HRESULT DSERR_UNINITIALIZED = HRESULT(0x887800AA);
constexpr HRESULT DSERR_NOINTERFACE = HRESULT(0x80004002);
constexpr HRESULT DSERR_ACCESSDENIED = HRESULT(0x80070005);

// COM start and end on the calling thread; nothing to do here.
HRESULT CoInitialize(void *reserved);
void CoUninitialize();

enum {
  DSSCL_NORMAL = 1,
  DSSCL_PRIORITY = 2,
  DSBCAPS_PRIMARYBUFFER = 0x1,
  DSBCAPS_STATIC = 0x2,
  DSBCAPS_CTRL3D = 0x10,
  DSBCAPS_CTRLFREQUENCY = 0x20,
  DSBCAPS_CTRLVOLUME = 0x80,
  DSBPLAY_LOOPING = 0x1,
  DSBSTATUS_PLAYING = 0x1,
  DSBSTATUS_BUFFERLOST = 0x2,
  DSBSTATUS_LOOPING = 0x4,
  DSBLOCK_ENTIREBUFFER = 0x2,
  DS3D_IMMEDIATE = 0,
  DS3DMODE_NORMAL = 0,
  DS3DMODE_HEADRELATIVE = 1,
  DS3DMODE_DISABLE = 2,
  WAVE_FORMAT_PCM = 1,
};
constexpr int32_t DSBVOLUME_MIN = -10000, DSBVOLUME_MAX = 0;
constexpr uint32_t DSBFREQUENCY_MIN = 100, DSBFREQUENCY_MAX = 200000;
constexpr uint32_t DSBUFFERDESC_SIZE = 36; // the size word a buffer description must carry

struct Guid {
  uint32_t d1;
  uint16_t d2, d3;
  uint8_t d4[8];
  bool operator==(const Guid &) const = default;
};
extern const Guid DS3DALG_DEFAULT; // all zero
extern const Guid DS3DALG_NO_VIRTUALIZATION;
extern const Guid DS3DALG_HRTF_FULL;
extern const Guid DS3DALG_HRTF_LIGHT;

struct WaveFormat {
  uint16_t formatTag;
  uint16_t channels;
  uint32_t samplesPerSec;
  uint32_t avgBytesPerSec;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
  uint16_t size; // extra bytes after the block
};

struct BufferDesc {
  uint32_t size; // DSBUFFERDESC_SIZE
  uint32_t flags;
  uint32_t bufferBytes;
  uint32_t reserved;
  WaveFormat *format;
  Guid algorithm;
};

struct DVector {
  float x, y, z;
};

struct Buffer3DParams {
  uint32_t size; // 64
  DVector position;
  DVector velocity;
  uint32_t insideConeAngle;
  uint32_t outsideConeAngle;
  DVector coneOrientation;
  int32_t coneOutsideVolume;
  float minDistance;
  float maxDistance;
  uint32_t mode;
};
static_assert(sizeof(Buffer3DParams) == 64);

struct Listener3DParams {
  uint32_t size; // 64
  DVector position;
  DVector velocity;
  DVector orientFront;
  DVector orientTop;
  float distanceFactor;
  float rolloffFactor;
  float dopplerFactor;
};
static_assert(sizeof(Listener3DParams) == 64);

// Reference-counted like COM objects: Release drops one reference and the
// last one frees the object.
class DSObject {
public:
  DSObject() = default;
  DSObject(const DSObject &) = delete;
  DSObject &operator=(const DSObject &) = delete;
  void AddRef() { refs_++; }
  void Release();

protected:
  virtual ~DSObject() = default;

private:
  int refs_ = 1;
};

class DirectSound3DListener;
class DirectSound3DBuffer;

class DirectSoundBuffer : public DSObject {
public:
  HRESULT QueryListener(DirectSound3DListener **out); // primary buffers
  HRESULT Query3DBuffer(DirectSound3DBuffer **out);   // secondary 3-D buffers
  HRESULT SetFormat(const WaveFormat *format);        // primary buffers
  HRESULT GetStatus(uint32_t *status);
  HRESULT Play(uint32_t reserved, uint32_t priority, uint32_t flags);
  HRESULT Stop(); // keeps the position
  HRESULT SetCurrentPosition(uint32_t bytes);
  HRESULT SetVolume(int32_t hundredthsOfDecibel); // DSBVOLUME_MIN..0
  HRESULT SetFrequency(uint32_t hz);              // 0 = the buffer's own rate
  HRESULT Lock(uint32_t offset, uint32_t bytes, void **p1, uint32_t *n1, void **p2, uint32_t *n2,
               uint32_t flags);
  HRESULT Unlock(void *p1, uint32_t n1, void *p2, uint32_t n2);

private:
  friend class DirectSound;
  friend class DirectSound3DBuffer;
  DirectSoundBuffer() = default;
  ~DirectSoundBuffer() override;

  bool primary_ = false;
  uint32_t flags_ = 0;
  WaveFormat format_{};
  unsigned source_ = 0, buffer_ = 0;
  unsigned char *data_ = nullptr;
  uint32_t bytes_ = 0;
  bool locked_ = false;
  bool acquired_ = false; // holds a reference to the device
};

class DirectSound3DBuffer : public DSObject {
public:
  HRESULT GetAllParameters(Buffer3DParams *params);
  HRESULT SetAllParameters(const Buffer3DParams *params, uint32_t apply);

private:
  friend class DirectSoundBuffer;
  explicit DirectSound3DBuffer(DirectSoundBuffer *b);
  ~DirectSound3DBuffer() override;
  DirectSoundBuffer *buffer_;
  Buffer3DParams params_;
};

class DirectSound3DListener : public DSObject {
public:
  HRESULT GetAllParameters(Listener3DParams *params);
  HRESULT SetAllParameters(const Listener3DParams *params, uint32_t apply);

private:
  friend class DirectSoundBuffer;
  DirectSound3DListener();
  Listener3DParams params_;
};

class DirectSound : public DSObject {
public:
  // The window is the one whose focus decides who hears; all windows here.
  HRESULT SetCooperativeLevel(void *window, uint32_t level);
  HRESULT CreateSoundBuffer(const BufferDesc *desc, DirectSoundBuffer **out, void *outer);

private:
  friend HRESULT DirectSoundCreate(const Guid *device, DirectSound **out, void *outer);
  DirectSound() = default;
  ~DirectSound() override;
  uint32_t level_ = 0;
};

// Opens the default output (device must be null).
HRESULT DirectSoundCreate(const Guid *device, DirectSound **out, void *outer);

} // namespace psnd
