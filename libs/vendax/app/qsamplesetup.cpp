/*
 * Creates, configures and shuts down the one sound system that samples share, and reads PCM wave
 * files for it. Setup runs once: it picks the output and speaker mode from the caller's settings,
 * then initializes the system, and later calls return at once until a shutdown. Being set up
 * without a system means sound is off, which is what QSamplesEnabled reports. The rest turns
 * speaker modes, speakers and error codes into counts and text.
 */
#include "vendax/app/qsamplesetup.h"

#include "platform/sound/soundsystem.h"
#include "vendax/app/qwavefile.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qstring.h"

#include <cstring>

namespace {

constexpr unsigned MIN_VERSION = 0x43605;

psnd::System *fmodSystem = nullptr;
bool isSetUp = false;
// Goes up per created system and isn't reset by a shutdown, so a sound can be matched to the
// system that made it.
int systemSerial = 0;

// Whole PCM files through our own reader, for the sound system.
int readSoundFile(const char *name, psnd::SoundData *out) {
  QWaveFile wf;
  int r = wf.Open(name);
  if (r == QWaveFile::ERR_OPEN) return psnd::ERR_FILE_NOTFOUND;
  if (r != QWaveFile::OK) return psnd::ERR_FORMAT;
  // In the extensible form, bytes 6 and 7 of the extra data start the sub-format GUID and hold its
  // format tag; the size test comes first so that they exist.
  const QWaveFormat &f = wf.GetFormat();
  // Plain PCM, or the extensible form whose sub-format is PCM.
  bool pcm = f.formatTag == 1 || (f.formatTag == 0xFFFE && f.extraSize >= 22 &&
                                  wf.GetExtra()[6] == 1 && wf.GetExtra()[7] == 0);
  // The channel and bit checks leave blockAlign at 1, 2 or 4, so the remainder below never divides
  // by zero. 16-bit stereo must have 2 * 16 / 8 = 4.
  if (!pcm || (f.channels != 1 && f.channels != 2) ||
      (f.bitsPerSample != 8 && f.bitsPerSample != 16) ||
      f.blockAlign != f.channels * f.bitsPerSample / 8 || f.samplesPerSec < 1 ||
      f.samplesPerSec > 384000)
    return psnd::ERR_FORMAT;
  uint32_t bytes = wf.GetDataSize() - wf.GetDataSize() % f.blockAlign;
  out->channels = f.channels;
  out->bits = f.bitsPerSample;
  out->rate = int(f.samplesPerSec);
  try {
    // The size is the one the file states, so a huge claim ends as an error code rather than an
    // exception in the sound system.
    out->pcm.resize(bytes);
  } catch (const std::bad_alloc &) {
    return psnd::ERR_MEMORY;
  }
  uint32_t got = 0;
  while (got < bytes) {
    // Reading at most 1 MiB at a time keeps the count within int.
    int n = wf.Read(int(bytes - got < 1u << 20 ? bytes - got : 1u << 20), out->pcm.data() + got);
    if (n < 0) return psnd::ERR_FILE_BAD;
    if (n == 0) break;
    got += uint32_t(n);
  }
  out->pcm.resize(got - got % f.blockAlign); // a cut file plays what it has
  return psnd::OK;
}

int outputType(const char *type) {
  if (!type || !*type) return psnd::OUTPUTTYPE_AUTODETECT;
  if (!strcmp(type, "nosound")) return psnd::OUTPUTTYPE_NOSOUND;
  if (!strcmp(type, "dsound")) return psnd::OUTPUTTYPE_DSOUND;
  if (!strcmp(type, "winmm")) return psnd::OUTPUTTYPE_WINMM;
  if (!strcmp(type, "asio")) return psnd::OUTPUTTYPE_ASIO;
  if (!strcmp(type, "wasapi")) return psnd::OUTPUTTYPE_WASAPI;
  if (!strcmp(type, "wav"))
    qfatal("FMOD outputtype WAVWRITER is NYI due to setSoftwareFormat() problem");
  qwarn("Audio output '%s' not recognized", type);
  return psnd::OUTPUTTYPE_AUTODETECT;
}

} // namespace

bool QSampleSetup(QInfo *info, const char *prefix) {
  if (isSetUp || fmodSystem) return true;
  qstring p(prefix ? prefix : "");
  // A missing enable key counts as 0, so settings without it turn sound off, while no settings at
  // all leave it on. With prefix "snd" the key is snd.enable.
  if (info && info->GetInt(p + ".enable", 0) == 0) {
    isSetUp = true;
    return true;
  }
  psnd::SetSoundFileReader(readSoundFile);
  systemSerial++;
  if (psnd::System_Create(&fmodSystem) != psnd::OK || !fmodSystem) {
    fmodSystem = nullptr;
    qfatal("Can't create FMOD system");
  }
  unsigned version = 0;
  fmodSystem->getVersion(&version);
  if (version < MIN_VERSION)
    qfatal("FMod; old library (%08x)! You should be using at least %08x; "
           "get a newer OpenAL Soft from https://openal-soft.org",
           version, MIN_VERSION);

  qstring type;
  if (info) info->GetString(p + ".type", type, "");
  fmodSystem->setOutput(outputType(type.GetCString()));

  unsigned caps = 0;
  int driverMode = psnd::SPEAKERMODE_STEREO;
  fmodSystem->getDriverCaps(0, &caps, nullptr, nullptr, &driverMode);

  int voices = 12;
  int speakerMode = psnd::SPEAKERMODE_STEREO;
  if (info) {
    voices = info->GetInt(p + ".voices", 12);
    info->GetInt(p + ".frequency", 44100);
    info->GetInt(p + ".buffersize", 512);
    speakerMode = info->GetInt(p + ".speakermode", driverMode);
    // -1 asks for the driver's own mode, as does a missing key.
    if (speakerMode == -1) speakerMode = driverMode;
  }
  int r = fmodSystem->setSpeakerMode(speakerMode);
  if (r != psnd::OK) qerr("FMOD: failed to set speakermode to default (0x%x)", r);

  if (caps & psnd::CAPS_HARDWARE_EMULATED) {
    qwarn("FMOD: audio hardware acceleration is OFF. This is really bad for latency; adjusting "
          "audio buffers.");
    fmodSystem->setDSPBufferSize(1024, 10);
  }

  r = fmodSystem->init(voices, 0, nullptr);
  // The chosen speaker mode can be what the device refuses, so a failed buffer gets one more try
  // in stereo.
  if (r == psnd::ERR_OUTPUT_CREATEBUFFER) {
    fmodSystem->setSpeakerMode(psnd::SPEAKERMODE_STEREO);
    r = fmodSystem->init(voices, 0, nullptr);
  }
  if (r != psnd::OK) qfatal("Can't init FMOD (audio system)");
  isSetUp = true;
  return true;
}

bool QSamplesEnabled() {
  if (!isSetUp) {
    qwarn("QSamplesEnabled() called before QSampleSetup(); assuming samples are loaded");
    return true;
  }
  return fmodSystem != nullptr;
}

void QSampleShutdown() {
  if (!isSetUp) return;
  if (fmodSystem) fmodSystem->release();
  // Clearing both lets QSampleSetup run again and makes ownSound false for samples that are still
  // alive.
  fmodSystem = nullptr;
  isSetUp = false;
}

psnd::System *QSampleGetSystem() { return fmodSystem; }
int QSampleSystemSerial() { return systemSerial; }

int QSampleSetReverb(int preset) {
  if (preset < 0 || preset >= psnd::REVERB_PRESET_COUNT) {
    qwarn("QSampleSetReverb(%d) out of range", preset);
    preset = 0;
  }
  if (!fmodSystem) return psnd::ERR_UNINITIALIZED;
  return fmodSystem->setReverbProperties(&psnd::ReverbPreset(preset));
}

const char *QSampleGetSpeakerModeName(int mode) {
  switch (mode) {
    case psnd::SPEAKERMODE_MONO:
      return "mono";
    case psnd::SPEAKERMODE_STEREO:
      return "stereo";
    case psnd::SPEAKERMODE_QUAD:
      return "quad";
    case psnd::SPEAKERMODE_SURROUND:
      return "surround";
    case psnd::SPEAKERMODE_5POINT1:
      return "5.1 surround";
    case psnd::SPEAKERMODE_7POINT1:
      return "7.1 surround";
    default:
      return "<unknown_speakermode>";
  }
}

int QSampleSpeakerCount(int mode) {
  switch (mode) {
    case psnd::SPEAKERMODE_MONO:
      return 1;
    case psnd::SPEAKERMODE_STEREO:
      return 2;
    case psnd::SPEAKERMODE_QUAD:
      return 4;
    case psnd::SPEAKERMODE_SURROUND:
      return 5;
    // The subwoofer counts as a speaker, so 5.1 is 6 and 7.1 is 8.
    case psnd::SPEAKERMODE_5POINT1:
      return 6;
    case psnd::SPEAKERMODE_7POINT1:
      return 8;
    default:
      return 0;
  }
}

const char *QSampleGetSpeakerName(int speaker) {
  static const char *const names[8] = {"left",      "right",      "center",    "subwoofer",
                                       "rear left", "rear right", "side left", "side right"};
  return speaker >= 0 && speaker < 8 ? names[speaker] : "<unknown_speaker>";
}

const char *QSampleErrorString(int result) {
  // Codes outside 0..95 never reach ErrorText, and a null from it falls back to the same text.
  const char *text = result >= 0 && result <= 95 ? psnd::ErrorText(result) : nullptr;
  return text ? text : "Unknown error.";
}
