// Telemetry into a Pi Toolbox data file through the tool's file-creator
// server (libs/platform/pitoolbox). Samples are handed over one at a time and
// written in blocks of 10 per channel; lap and sector markers go straight
// through. Without the server (always, unless a test installs the recording
// writer) every operation fails and nothing is written.
#pragma once

#include "vendax/core/qbuffer.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <memory>

class PiFileCreator;
class PiDataFile;

class PIFileChannel {
public:
  enum { FLOAT = 0, INT = 1 }; // types
  static constexpr int BUFFER_SIZE = 10;

  PIFileChannel(const char *name, int type);
  ~PIFileChannel();
  PIFileChannel(const PIFileChannel &) = delete;
  PIFileChannel &operator=(const PIFileChannel &) = delete;

  qstring name;
  int type;
  QBufferFloat *floatBuffer = nullptr; // exactly one of the two, by type
  QBufferInt *intBuffer = nullptr;
};

class PIFile {
public:
  static constexpr int MAX_CHANNEL = 50;

  explicit PIFile(const char *path); // removes an existing file at path
  ~PIFile();                         // values still buffered are dropped
  PIFile(const PIFile &) = delete;
  PIFile &operator=(const PIFile &) = delete;

  // quantity and secondCode go to the server as they are. Null without a
  // file creator or past MAX_CHANNEL.
  PIFileChannel *CreateChannel(const char *name, int type, const char *description, int quantity,
                               int secondCode);
  bool CreateFile();
  bool Write(PIFileChannel *channel, const float *samples, int count, int timeMs);
  bool Write(PIFileChannel *channel, const int *samples, int count, int timeMs);
  bool WriteBuffered(PIFileChannel *channel, float value, int timeMs);
  bool WriteBuffered(PIFileChannel *channel, int value, int timeMs);
  bool AddLap(int timeMs, int lap);
  bool AddSector(int timeMs);

  bool HasFileCreator() const { return fileCreator_ != nullptr; }
  bool HasFile() const { return file_ != nullptr; }
  int GetChannelCount() const { return channelCount_; }
  int64_t GetSamplePeriod() const; // 100 ns units between samples

  qstring path;
  qstring track = "YourTrack";
  qstring driver = "The Driver";
  qstring car = "YourCar";
  qstring details = "The details";
  float sampleRate = 10; // per second, every channel

private:
  template <class Buffer, class T>
  bool Buffered(PIFileChannel *channel, Buffer *buffer, T value, int timeMs);

  std::unique_ptr<PiFileCreator> fileCreator_;
  std::unique_ptr<PiDataFile> file_;
  PIFileChannel *channels_[MAX_CHANNEL] = {};
  int channelCount_ = 0;
};
