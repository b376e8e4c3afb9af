// A small sound system in the shape of FMOD Ex's class interface, over
// OpenAL Soft: a system with a fixed number of voices, sounds loaded whole,
// channels that play them in 2-D or 3-D, a 3-D listener and reverb presets.
//
// Coordinates are left-handed as FMOD's are: +x right, +y up, +z ahead.
// A channel is a handle: it goes stale when its sound ends, is stopped or
// its voice is taken for a newer sound, and calls on it then fail with
// ERR_INVALID_HANDLE.
#pragma once

#include <AL/efx-presets.h>

#include <cstddef>
#include <vector>

namespace psnd {

// Results. Only OK and ERR_OUTPUT_CREATEBUFFER carry a number that callers
// rely on; the others are this layer's own.
enum Result {
  OK = 0,
  ERR_CHANNEL_ALLOC = 10,
  ERR_FILE_BAD = 19,
  ERR_FILE_NOTFOUND = 23,
  ERR_FORMAT = 25,
  ERR_INITIALIZED = 32,
  ERR_INVALID_HANDLE = 36,
  ERR_INVALID_PARAM = 37,
  ERR_MEMORY = 43,
  ERR_OUTPUT_CREATEBUFFER = 56, // the output can't be made with this speaker mode
  ERR_OUTPUT_INIT = 60,
  ERR_UNINITIALIZED = 73,
  ERR_UNSUPPORTED = 74,
};
// A short text for the results above; null for any other code.
const char *ErrorText(int result);

// Version reported by getVersion (0x43605 and up).
constexpr unsigned VERSION = 0x43605;
void SetReportedVersion(unsigned version); // tests: pretend to be another version

// Output types
enum OutputType {
  OUTPUTTYPE_AUTODETECT = 0,
  OUTPUTTYPE_NOSOUND = 2,
  OUTPUTTYPE_DSOUND = 6,
  OUTPUTTYPE_WINMM = 7,
  OUTPUTTYPE_WASAPI = 8,
  OUTPUTTYPE_ASIO = 9,
};
// Speaker modes
enum SpeakerMode {
  SPEAKERMODE_RAW = 0,
  SPEAKERMODE_MONO = 1,
  SPEAKERMODE_STEREO = 2,
  SPEAKERMODE_QUAD = 3,
  SPEAKERMODE_SURROUND = 4,
  SPEAKERMODE_5POINT1 = 5,
  SPEAKERMODE_7POINT1 = 6,
};
// Driver capabilities
enum { CAPS_HARDWARE_EMULATED = 0x2 };
// Sound and channel modes
enum Mode {
  LOOP_OFF = 0x1,
  LOOP_NORMAL = 0x2,
  MODE_2D = 0x8,
  MODE_3D = 0x10,
  SOFTWARE = 0x40,
  CREATESTREAM = 0x80,
  MODE_3D_HEADRELATIVE = 0x40000,
  MODE_3D_WORLDRELATIVE = 0x80000,
};
enum { TIMEUNIT_PCM = 0x2 };

struct Vector {
  float x, y, z;
};

struct ReverbProperties {
  bool on;
  EFXEAXREVERBPROPERTIES efx;
};
// Presets in the usual order: 0 off, then generic, padded cell, room,
// bathroom, living room, stone room, auditorium, concert hall, cave, arena,
// hangar, carpeted hallway, hallway, stone corridor, alley, forest, city,
// mountains, quarry, plain, parking lot, sewer pipe, underwater.
constexpr int REVERB_PRESET_COUNT = 24;
const ReverbProperties &ReverbPreset(int n); // n in 0..23

// Decoded sound data handed to the system by the file reader.
struct SoundData {
  int channels = 0; // 1 or 2
  int bits = 0;     // 8 (unsigned) or 16 (signed little-endian)
  int rate = 0;     // frames per second
  std::vector<unsigned char> pcm;
};
// Reads a sound file into data; a Result. The layer has no file reader of
// its own: the one above hands it down before sounds are made.
typedef int (*SoundFileReader)(const char *name, SoundData *data);
void SetSoundFileReader(SoundFileReader reader);

class System;
class Sound;
class Channel;

// Called from System::update for a channel whose sound played to its end
// (CHANNEL_CALLBACKTYPE_END); a stopped channel gets no call.
enum { CHANNEL_CALLBACKTYPE_END = 0 };
typedef Result (*ChannelCallback)(Channel *channel, int type, void *data1, void *data2);

class Channel {
public:
  Channel() = default;
  explicit operator bool() const { return system_ != nullptr; }
  bool operator==(const Channel &o) const = default;

  Result setVolume(float volume); // 0..1
  Result getVolume(float *volume);
  Result setPaused(bool paused);
  Result getPaused(bool *paused);
  Result setMode(unsigned mode);
  Result getMode(unsigned *mode);
  Result set3DAttributes(const Vector *position, const Vector *velocity); // null keeps
  Result set3DPanLevel(float level); // 0 plays as 2-D, above 0 in 3-D
  Result set3DSpread(float angle);   // kept; the mixer has no spread
  Result setSpeakerMix(const float levels[8]);
  Result setFrequency(float hz);
  Result getFrequency(float *hz);
  Result setCallback(ChannelCallback callback); // null: none
  Result stop();
  Result isPlaying(bool *playing);

private:
  friend class System;
  Channel(System *s, int index, unsigned generation)
      : system_(s), index_(index), generation_(generation) {}
  System *system_ = nullptr;
  int index_ = -1;
  unsigned generation_ = 0;
};

class Sound {
public:
  Result getLength(unsigned *length, unsigned timeUnit); // TIMEUNIT_PCM: frames
  Result release();                                      // stops its channels and frees it
  unsigned getMode() const { return mode_; }
  int getRate() const { return rate_; }
  int getChannels() const { return channels_; }

private:
  friend class System;
  Sound(System *s, unsigned buffer, unsigned mode, unsigned frames, int rate, int channels)
      : system_(s), buffer_(buffer), mode_(mode), frames_(frames), rate_(rate),
        channels_(channels) {}
  ~Sound() = default;
  System *system_;
  unsigned buffer_;
  unsigned mode_;
  unsigned frames_;
  int rate_;
  int channels_;
};

// The master group: one volume over every channel.
class ChannelGroup {
public:
  Result setVolume(float volume); // 0..1
  Result getVolume(float *volume);

private:
  friend class System;
  explicit ChannelGroup(System *s) : system_(s) {}
  System *system_;
};

// An effect on the whole output, from addDSP until release: the two types
// the engine adds. Distortion: 0 level (0..1). Flange: 0 dry mix, 1 wet
// mix, 2 depth (0..1), 3 rate (Hz). addDSP answers ERR_UNSUPPORTED when the
// device has no room or no EFX.
enum DSPType { DSP_TYPE_FLANGE = 7, DSP_TYPE_DISTORTION = 8 };
class DSP {
public:
  enum { MAX_PARAMETERS = 4 };
  Result setParameter(int index, float value);
  Result getParameter(int index, float *value);
  int getType() const { return type_; }
  bool isActive() const { return active_; } // added to the output
  Result release();

private:
  friend class System;
  DSP(System *s, int type) : system_(s), type_(type) {}
  ~DSP() = default;
  System *system_;
  int type_;
  bool active_ = false;
  float parameters_[MAX_PARAMETERS] = {};
};

class System {
public:
  Result getVersion(unsigned *version);
  Result setOutput(int output);
  Result getOutput(int *output);
  Result getDriverCaps(int driver, unsigned *caps, int *minFrequency, int *maxFrequency,
                       int *speakerMode);
  Result setSpeakerMode(int mode);
  Result getSpeakerMode(int *mode);
  Result setDSPBufferSize(unsigned length, int buffers);
  Result init(int maxChannels, unsigned flags, void *extra);
  int getMaxChannels() const { return maxChannels_; }
  Result createSound(const char *name, unsigned mode, void *extra, Sound **sound);
  // channelIndex is always CHANNEL_FREE: a free voice, else the oldest one.
  enum { CHANNEL_FREE = -1 };
  Result playSound(int channelIndex, Sound *sound, bool paused, Channel *channel);
  Result setReverbProperties(const ReverbProperties *props);
  Result set3DListenerAttributes(int listener, const Vector *position, const Vector *velocity,
                                 const Vector *forward, const Vector *up);
  // Doppler scale, distance factor (units per metre), roll-off scale of 3-D voices.
  Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
  Result get3DSettings(float *dopplerScale, float *distanceFactor, float *rolloffScale);
  Result getMasterChannelGroup(ChannelGroup **group);
  Result getSoftwareFormat(int *sampleRate); // the output's mixing rate in Hz
  Result createDSPByType(int type, DSP **dsp);
  Result addDSP(DSP *dsp); // on the output
  // Fires the end callbacks of channels whose sound ended.
  Result update();
  Result release(); // stops everything and closes the output; the object is gone

private:
  friend Result System_Create(System **system);
  friend class Channel;
  friend class ChannelGroup;
  friend class DSP;
  friend class Sound;
  System() = default;
  ~System();

  // On a line of its own: a 3-D voice's volume and placement are the first
  // 64 bytes, and at a 112-byte stride many voices lay across two lines.
  struct alignas(64) Voice {
    unsigned source = 0;
    unsigned generation = 1;
    bool inUse = false;
    bool paused = false;
    Sound *sound = nullptr;
    unsigned mode = 0;
    float volume = 1, panLevel = 1;
    float gain = -1; // the source's gain as last set here; -1 none yet
    Vector position{0, 0, 0}, velocity{0, 0, 0};
    float mix[8] = {1, 1, 1, 1, 1, 1, 1, 1}; // read by 2-D voices only
    float spread = 0;
    unsigned long long serial = 0;
    ChannelCallback callback = nullptr;
  };
  struct Ended { // a channel that played to its end, for the next update
    ChannelCallback callback;
    int index;
    unsigned generation;
  };
  Voice *voice(const Channel &c); // null when the handle is stale
  void freeVoice(Voice &v);
  void endVoice(Voice &v); // played to its end: its callback is due
  void applyPlacement(Voice &v);
  void applyGain(Voice &v);
  void stopSound(Sound *s);

  int output_ = OUTPUTTYPE_AUTODETECT;
  int speakerMode_ = SPEAKERMODE_STEREO;
  int maxChannels_ = 0;
  bool initialised_ = false;
  std::vector<Voice> voices_;
  std::vector<Sound *> sounds_;
  std::vector<DSP *> dsps_;
  std::vector<Ended> ended_;
  unsigned long long serial_ = 0;
  ChannelGroup master_{this};
  float masterVolume_ = 1;
  float dopplerScale_ = 1, distanceFactor_ = 1, rolloffScale_ = 1;
};

Result System_Create(System **system);

} // namespace psnd
