// The replay: what happens on the track, recorded frame by frame into a ring
// buffer, played back with blending between frames and kept in replay files.
//
// Frame (little-endian, the same in memory and in a file):
//   uint16 length (with these 6 bytes; 0 ends the frames), int32 time in ms,
//   then commands: a uint16 id and its payload.
//
//   CMD_CAR        0  int16 scene car index; the commands after it are that car's
//   CMD_POSITION   1  3 float body position
//   CMD_CAR_STATE  2  52 + 12 w bytes: position, orientation, steering, per wheel
//                     height, angle and spin, rpm, velocity, two sound bytes, gear
//   CMD_SMOKE      4  3 float position, 3 float vector, int32
//   CMD_SKID_TAKE  5  uint16 strip
//   CMD_SKID_POINT 6  uint16 strip, 3 float position, float intensity
//   CMD_SKID_END   7  uint16 strip
//   CMD_CAR_NAME   9  64 bytes car name, int32 scene index
//   CMD_CONTROLS  12  uint8 throttle, uint8 brakes, 2 bytes 0, int32 flags
//
// File: "RPLY", uint16 minor 1, uint16 major 3, 64 bytes track, int32 interval,
// int32 car count n, n x 64 bytes car names, "DATA", the frames oldest first.
//
// Recording runs inside the 1 ms step and never allocates: the buffer is
// made once by Init. A frame is never split: one that would cross the end
// moves to the start whole and the oldest frames give way.
#pragma once

#include "kzm/math/dquaternion.h"
#include "kzm/math/dvector3.h"

#include <cstdint>

class RCar;

class RReplay {
public:
  enum { FLAG_FRAME_OPEN = 0x1, FLAG_ENABLED = 0x2 };
  enum {
    CMD_CAR = 0,
    CMD_POSITION = 1,
    CMD_CAR_STATE = 2,
    CMD_SMOKE = 4,
    CMD_SKID_TAKE = 5,
    CMD_SKID_POINT = 6,
    CMD_SKID_END = 7,
    CMD_CAR_NAME = 9,
    CMD_CONTROLS = 12,
  };
  enum {
    CONTROL_INDICATOR_LEFT = 0x1,
    CONTROL_INDICATOR_RIGHT = 0x2,
    CONTROL_HAZARD = 0x4,
    CONTROL_HORN = 0x8
  };
  enum {
    DEFAULT_SIZE = 5000000,
    MIN_SIZE = 10000,
    FRAME_HEADER = 6,
    MAX_FRAME = 65535,
    NAME_SIZE = 64,
    HEADER_SIZE = 80,
    VERSION_MAJOR = 3,
    VERSION_MINOR = 1,
    MAX_CARS = 50,
  };
  static int CarStateSize(int wheels) { return 52 + 12 * wheels; }
  static int OldCarStateSize(int wheels) { return 40 + 12 * wheels; } // files of version 1.1

  RReplay() = default;
  ~RReplay() { Free(); }
  RReplay(const RReplay &) = delete;
  RReplay &operator=(const RReplay &) = delete;

  // Set-up
  bool Init(); // replay.enable, replay.size
  void SetSize(int bytes);
  void Free();
  void Reset();
  void Disable();
  bool IsEnabled() const { return (flags & FLAG_ENABLED) != 0; }
  // What a saved file's header carries: the loaded track and the scene's
  // recording interval; the manager and the scene keep them current.
  void SetTrackName(const char *name);
  void SetInterval(int ms) { interval_ = ms; }
  // The track of the replay last loaded (its header's, lower case).
  const char *GetLoadedTrackName() const { return loadedTrack_; }

  // Recording
  void BeginFrame(int time = -1);
  void EndFrame();
  void AddChunk(const void *bytes, int n);
  void AddShort(int v);
  void AddInt(int v);
  void AddFloat(float v);
  void AddVector(const DVector3 &v);
  void AddQuaternion(const DQuaternion &q);
  void SelectCar(int index);
  void AddPosition(const DVector3 &p);
  void AddCarState(const RCar *car);
  void AddSmoke(int carIndex, const DVector3 &pos, const DVector3 &vec, int value);
  void AddSkidTake(int strip);
  void AddSkidPoint(int strip, const DVector3 &pos, float intensity);
  void AddSkidEnd(int strip);
  void AddCarName(const char *name, int sceneIndex);
  void AddControls(const RCar *car);
  // The scene's recording instant: each car's state and controls, then the
  // frame closed and the next opened at the next instant's time.
  void RecordCar(const RCar *car);
  void NextInstant(int nextTime);
  // The open frame (one opened if none) carries this time: the time of the
  // car states about to be written into it.
  void SetFrameTime(int time);

  // Reading the buffer
  int GetReplaySize() const;
  int GetFrameTime(const uint8_t *frame) const;
  int GetFirstFrameTime() const;
  int GetLastFrameTime() const;
  const uint8_t *NextFrame(const uint8_t *frame) const;
  const uint8_t *FindFrame(int time) const;
  bool GetFrameLength(const uint8_t *frame) const;
  const uint8_t *GetFirstFrame() const { return firstFrame != writePos ? firstFrame : nullptr; }
  const uint8_t *GetBuffer() const { return buffer; }
  int GetWriteOffset() const { return buffer && writePos ? int(writePos - buffer) : 0; } // bytes
  int GetSize() const { return size; }
  uint32_t GetFlags() const { return flags; }

  // Playback and files
  bool PlayFrame(int time);
  bool Save(const char *path, int from = -1, int to = -1);
  bool Load(const char *path);
  bool LoadHeader(const char *path, uint8_t header[HEADER_SIZE]);

private:
  int Capacity() const { return size - 2; } // the last 2 bytes keep room for a terminator
  uint8_t *MoveOn(uint8_t *frame) const;
  void ApplyFrame(const uint8_t *frame, bool blend, float f, float d);
  void CalcContactPoints() const;
  bool CheckFrames(const uint8_t *data, int n, int version) const;

  uint8_t *buffer = nullptr;
  int32_t size = DEFAULT_SIZE;
  uint8_t *firstFrame = nullptr;
  uint8_t *frameStart = nullptr;
  uint8_t *writePos = nullptr;
  uint8_t *wrapEnd = nullptr;
  int32_t selectedCar = 0;
  const uint8_t *framePlayed = nullptr;
  const uint8_t *frameAfter = nullptr;
  int32_t lastFrameTime = 0;
  int32_t lastPlayTime = 0;
  int32_t version = 0;
  int32_t spare = 0;
  uint32_t flags = 0;

  int32_t interval_ = 100;
  char trackName_[NAME_SIZE] = {};
  char loadedTrack_[NAME_SIZE] = {};
};
