/*
 * Opens DirectSound with a fixed output format and a 3D listener, and plays samples through
 * secondary 3D buffers. The two classes meet in the static instance pointer: a QDXSoundBuffer
 * looks up the QDXSound there and creates its buffer in the constructor, so QDXSound has to be
 * open by then. The sample's PCM is copied in once at creation, and Play and Stop then work on
 * that copy alone.
 */
#include "vendax/app/qdxsound.h"

#include "vendax/app/qsample.h"
#include "vendax/core/log.h"

#include <cstdio>
#include <cstring>

namespace {

QDXSound *instance = nullptr;

} // namespace

QDXSound::QDXSound()
    : ds_(nullptr), listener_(nullptr), listenerParams_(), rate_(22050), bits_(16), channels_(2),
      flags_(PRIMARY_3D), refused_(false) {
  listenerParams_.size = sizeof(listenerParams_);
  if (instance) {
    // The first one's owner still holds it: keep it, refuse this one.
    qerr("QDXSound: multiple objects created");
    refused_ = true;
    return;
  }
  instance = this;
}

QDXSound::~QDXSound() {
  Close();
  // A refused object must not clear the pointer to the one in use.
  if (instance == this) instance = nullptr;
}

QDXSound *QDXSound::GetInstance() { return instance; }

// Goes from COM to DirectSound, the primary buffer, its listener and its format. A failure at any
// step undoes the earlier ones, so a failed Open can be tried again.
bool QDXSound::Open() {
  if (refused_) {
    qerr("QDXSound:Open(); another QDXSound is in use");
    return false;
  }
  // Opens are not counted: a second one changes nothing, and a single Close shuts the output for
  // everyone.
  if (ds_) return true;
  psnd::HRESULT hr = psnd::CoInitialize(nullptr);
  if (hr < 0) {
    qerr("QDXSound:Open(); can't initialize COM (%s)", GetErrorName(hr));
    return false;
  }
  hr = psnd::DirectSoundCreate(nullptr, &ds_, nullptr);
  if (hr < 0) {
    qerr("QDXSound:Open(); Can't create DirectSound (%s)", GetErrorName(hr));
    // Close returns early when ds_ is null, so COM has to be undone by hand here; the later
    // failures can leave it to Close.
    ds_ = nullptr;
    psnd::CoUninitialize();
    return false;
  }
  // Every window shares the output here, so no window is named.
  hr = ds_->SetCooperativeLevel(nullptr, psnd::DSSCL_PRIORITY);
  if (hr < 0) {
    qerr("QDXSound:Open(); can't set DSSCL_PRIORITY cooperative level, hr=0x%x", unsigned(hr));
    Close();
    return false;
  }
  psnd::BufferDesc desc{};
  desc.size = psnd::DSBUFFERDESC_SIZE;
  // 3D control on the primary buffer is what makes the listener available below.
  desc.flags = psnd::DSBCAPS_PRIMARYBUFFER | ((flags_ & PRIMARY_3D) ? psnd::DSBCAPS_CTRL3D : 0);
  psnd::DirectSoundBuffer *primary = nullptr;
  hr = ds_->CreateSoundBuffer(&desc, &primary, nullptr);
  if (hr < 0) {
    qerr("QDXSound:Open(); Can't create primary sound buffer (%s)", GetErrorName(hr));
    Close();
    return false;
  }
  hr = primary->QueryListener(&listener_);
  if (hr < 0) {
    qerr("QDXSound:Open(); Can't query interface for 3D listener, hr=0x%x", unsigned(hr));
    // Nulled so that Close does not try to release it.
    listener_ = nullptr;
    primary->Release();
    Close();
    return false;
  }
  listenerParams_.size = sizeof(listenerParams_);
  listener_->GetAllParameters(&listenerParams_);
  psnd::WaveFormat wf{};
  wf.formatTag = psnd::WAVE_FORMAT_PCM;
  wf.channels = uint16_t(channels_);
  wf.samplesPerSec = uint32_t(rate_);
  wf.bitsPerSample = uint16_t(bits_);
  // Bytes per frame over all channels: 2 channels of 16 bits give 4, and at 22050 Hz that makes
  // 88200 bytes a second.
  wf.blockAlign = uint16_t(channels_ * bits_ / 8);
  wf.avgBytesPerSec = wf.samplesPerSec * wf.blockAlign;
  hr = primary->SetFormat(&wf);
  if (hr < 0) {
    qerr("QDXSound:Open(); Can't set format of primary sound buffer, hr=0x%x", unsigned(hr));
    primary->Release();
    Close();
    return false;
  }
  // The primary buffer was needed only for its listener and format. listener_ is a reference of
  // its own and stays until Close.
  primary->Release();
  return true;
}

void QDXSound::Close() {
  // Also keeps the COM calls paired: ds_ is set only while a CoInitialize is outstanding, so a
  // repeated Close does not uninitialize twice.
  if (!ds_) return;
  qlog(QLOG_INFO, "QDXSound:Close(); closing DirectSound/COM\n");
  // The reverse of the order in Open: the listener, then DirectSound, and COM last, once no
  // interface is held.
  if (listener_) listener_->Release();
  ds_->Release();
  listener_ = nullptr;
  ds_ = nullptr;
  psnd::CoUninitialize();
}

const char *QDXSound::GetErrorName(psnd::HRESULT result) {
  switch (result) {
    case psnd::DSERR_UNSUPPORTED:
      return "DSERR_UNSUPPORTED";
    case psnd::DSERR_NOINTERFACE:
      return "DSERR_NOINTERFACE";
    case psnd::DSERR_GENERIC:
      return "DSERR_GENERIC";
    case psnd::DSERR_NOAGGREGATION:
      return "DSERR_NOAGGREGATION";
    case psnd::DSERR_ACCESSDENIED:
      return "DSERR_ACCESSDENIED";
    case psnd::DSERR_OUTOFMEMORY:
      return "DSERR_OUTOFMEMORY";
    case psnd::DSERR_INVALIDPARAM:
      return "DSERR_INVALIDPARAM";
    case psnd::DSERR_ALLOCATED:
      return "DSERR_ALLOCATED";
    case psnd::DSERR_CONTROLUNAVAIL:
      return "DSERR_CONTROLUNAVAIL";
    case psnd::DSERR_INVALIDCALL:
      return "DSERR_INVALIDCALL";
    case psnd::DSERR_PRIOLEVELNEEDED:
      return "DSERR_PRIOLEVELNEEDED";
    case psnd::DSERR_BADFORMAT:
      return "DSERR_BADFORMAT";
    case psnd::DSERR_NODRIVER:
      return "DSERR_NODRIVER";
    case psnd::DSERR_ALREADYINITIALIZED:
      return "DSERR_ALREADYINITIALIZED";
    case psnd::DSERR_BUFFERLOST:
      return "DSERR_BUFFERLOST";
    case psnd::DSERR_OTHERAPPHASPRIO:
      return "DSERR_OTHERAPPHASPRIO";
    case psnd::DSERR_UNINITIALIZED:
      return "DSERR_UNINITIALIZED";
    default:
      break;
  }
  // Unknown codes share one static buffer, so the text holds only until the next unknown code. Use
  // it at once and do not keep the pointer.
  static char buf[32];
  snprintf(buf, sizeof buf, "DSERR 0x%x", unsigned(result));
  return buf;
}

QDXSoundBuffer::QDXSoundBuffer(QSample *sample, int flags, int algorithm)
    : buffer_(nullptr), buffer3D_(nullptr), params_(), sample_(sample), flags_(flags),
      algorithm_(algorithm) {
  params_.size = sizeof(params_);
  if (!(flags_ & THREE_D)) {
    qwarn("QDXSoundBuffer; only 3D buffers are supported");
    flags_ |= THREE_D;
  }
  // The constructor can't return the outcome; without a buffer, Play returns false and the other
  // calls do nothing.
  Create();
}

QDXSoundBuffer::~QDXSoundBuffer() {
  if (buffer3D_) buffer3D_->Release();
  if (buffer_) buffer_->Release();
}

// Starts by dropping earlier buffers, so it can be run again. It then creates the buffer, gets its
// 3D interface, makes it head-relative and copies the sample in. A failure after creation leaves
// buffer_ set, for the destructor to release.
bool QDXSoundBuffer::Create() {
  if (buffer3D_) buffer3D_->Release();
  if (buffer_) buffer_->Release();
  buffer3D_ = nullptr;
  buffer_ = nullptr;
  QDXSound *dx = QDXSound::GetInstance();
  if (!dx || !dx->IsOpen()) {
    qerr("QDXSoundBuffer:ctor(smp); DirectSound is not open");
    return false;
  }
  if (!sample_ || !sample_->GetPCM() || sample_->GetPCMLength() <= 0) {
    // Samples loaded into the sound system keep no copy to fill a buffer with.
    qwarn("QDXSoundBuffer: sample '%s' has no PCM data to fill the buffer",
          sample_ ? sample_->GetFileName() : "");
    return false;
  }
  psnd::WaveFormat wf{};
  wf.formatTag = psnd::WAVE_FORMAT_PCM;
  wf.channels = uint16_t(sample_->GetChannels());
  wf.bitsPerSample = uint16_t(sample_->GetBits());
  wf.samplesPerSec = uint32_t(int(sample_->GetFrequency()));
  wf.blockAlign = uint16_t(wf.channels * wf.bitsPerSample / 8);
  wf.avgBytesPerSec = wf.samplesPerSec * wf.blockAlign;

  psnd::BufferDesc desc{};
  desc.size = psnd::DSBUFFERDESC_SIZE;
  desc.flags = psnd::DSBCAPS_STATIC | psnd::DSBCAPS_CTRLVOLUME | psnd::DSBCAPS_CTRLFREQUENCY |
               psnd::DSBCAPS_CTRL3D;
  // The length is taken in frames: 44100 frames of 16-bit stereo are 2 * 44100 * 2 = 176400 bytes.
  // The product is made in 64 bits so that an oversized sample is seen and capped at the 32-bit
  // limit instead of wrapping to a small size.
  uint64_t bytes = uint64_t(sample_->GetBits() / 8) * uint64_t(sample_->GetPCMLength()) *
                   uint64_t(sample_->GetChannels() > 0 ? sample_->GetChannels() : 0);
  desc.bufferBytes = bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(bytes);
  desc.format = &wf;
  switch (algorithm_) {
    case ALG_NO_VIRTUALIZATION:
      desc.algorithm = psnd::DS3DALG_NO_VIRTUALIZATION;
      break;
    case ALG_HRTF_FULL:
      desc.algorithm = psnd::DS3DALG_HRTF_FULL;
      break;
    case ALG_HRTF_LIGHT:
      desc.algorithm = psnd::DS3DALG_HRTF_LIGHT;
      break;
    default:
      desc.algorithm = psnd::DS3DALG_DEFAULT;
      break;
  }
  psnd::HRESULT hr = dx->GetDirectSound()->CreateSoundBuffer(&desc, &buffer_, nullptr);
  if (hr < 0) {
    qerr("QDXSoundBuffer:ctor(smp); Can't create secondary sound buffer (%s)",
         QDXSound::GetErrorName(hr));
    buffer_ = nullptr;
    return false;
  }
  // This result is not negative, so it passes the failure test: the buffer exists, only without
  // the requested algorithm.
  if (hr == psnd::DS_NO_VIRTUALIZATION)
    qwarn("QDXSoundBuffer: 3D algorithm requested is not supported on this OS.");
  hr = buffer_->Query3DBuffer(&buffer3D_);
  if (hr < 0) {
    qerr("QDXSoundBuffer: failed to query interface for 3D buffer (%s)",
         QDXSound::GetErrorName(hr));
    buffer3D_ = nullptr;
    return false;
  }
  params_.size = sizeof(params_);
  // The current parameters are read first so that only the mode changes. Head-relative means the
  // position is taken from the listener, so the sound moves along with it.
  buffer3D_->GetAllParameters(&params_);
  params_.mode = psnd::DS3DMODE_HEADRELATIVE;
  buffer3D_->SetAllParameters(&params_, psnd::DS3D_IMMEDIATE);

  void *p1 = nullptr, *p2 = nullptr;
  uint32_t n1 = 0, n2 = 0;
  // Locking the entire buffer from offset 0 yields one piece, so p1 and n1 cover it all and the
  // second pair needs no copy.
  hr = buffer_->Lock(0, 0, &p1, &n1, &p2, &n2, psnd::DSBLOCK_ENTIREBUFFER);
  if (hr < 0) {
    qwarn("QDXSoundBuffer: can't lock buffer to copy sample (%s)", QDXSound::GetErrorName(hr));
    return false;
  }
  // n1 is the locked size, not the sample's own length, so the PCM must hold at least that many
  // bytes.
  memcpy(p1, sample_->GetPCM(), n1);
  buffer_->Unlock(p1, n1, p2, n2);
  return true;
}

// There is one voice per buffer: playing it again while it sounds starts it over instead of
// layering a second copy.
bool QDXSoundBuffer::Play() {
  if (!buffer_) return false;
  Restore();
  uint32_t status = 0;
  if (buffer_->GetStatus(&status) < 0) {
    qwarn("QDXSoundBuffer:Play(); can't get status");
    return false;
  }
  if (status & psnd::DSBSTATUS_PLAYING) {
    // Moving the position is enough, as the buffer is still running with the looping mode it was
    // started with.
    buffer_->SetCurrentPosition(0);
    return true;
  }
  psnd::HRESULT hr = buffer_->Play(0, 0, (flags_ & LOOPING) ? psnd::DSBPLAY_LOOPING : 0);
  if (hr < 0) {
    qwarn("QDXSoundBuffer::Play(); failed to play (%s)", QDXSound::GetErrorName(hr));
    return false;
  }
  return true;
}

void QDXSoundBuffer::Stop() {
  if (!buffer_) return;
  buffer_->Stop();
  // Stopping alone keeps the position, and the next Play would go on from the middle.
  buffer_->SetCurrentPosition(0);
}

void QDXSoundBuffer::Restore() {
  if (!buffer_) return;
  uint32_t status = 0;
  if (buffer_->GetStatus(&status) < 0) {
    qwarn("QDXSoundBuffer:Restore(); can't get status");
    return;
  }
  if (status & psnd::DSBSTATUS_BUFFERLOST)
    qwarn("QDXSoundBuffer:Restore(); buffer lost and no way to fill");
}

void QDXSoundBuffer::SetVolume(int v) {
  // Passed on unscaled, in DirectSound's hundredths of a decibel: 0 is full volume, -10000 is
  // silence.
  if (buffer_) buffer_->SetVolume(v);
}

void QDXSoundBuffer::SetFrequency(int hz) {
  // A negative rate would turn into a huge unsigned one, so it becomes 0, which DirectSound takes
  // as the buffer's original rate.
  if (buffer_) buffer_->SetFrequency(uint32_t(hz < 0 ? 0 : hz));
}
