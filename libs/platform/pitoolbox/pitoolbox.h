// The Pi Toolbox's file-creator server, as the telemetry writer calls it.
// The server is a COM object installed with that tool; no such server exists
// here, so the default is "no file creator": creating one fails the way it
// fails on a machine without the tool's licence. Tests install the recording
// writer (pirecorder.h) in its place.
//
// Calls keep the server's order of arguments; each returns a result that is
// negative on failure, as the server's do. Texts are plain 8-bit strings.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

typedef int32_t PiResult;

constexpr PiResult PI_OK = 0;
constexpr PiResult PI_E_FAIL = int32_t(0x80004005u);
constexpr PiResult PI_E_CLASS_NOT_REGISTERED = int32_t(0x80040154u); // no server installed

inline bool PiFailed(PiResult r) { return r < 0; }

// Slot of each call in the server's interfaces (0..2 are the object's own
// reference counting).
enum PiMethod {
  PI_SET_OUTING = 3, // file: date, 0, track, driver, created by, created how, details, car, 1, 1, 0
  PI_CREATE_CHANNEL = 4, // creator: name, data type, quantity code, second code, description
  PI_WRITE_INTS = 9,     // file: channel, start, period, count, 0, 32-bit integers
  PI_CREATE_FILE = 10,   // creator: path, out file
  PI_WRITE_FLOATS = 11,  // file: channel, start, period, count, 0, 32-bit floats
  PI_ADD_LAP = 16,       // file: time, lap number
  PI_ADD_SECTOR = 17,    // file: time
};

enum { PI_DATA_INT = 4, PI_DATA_FLOAT = 6 }; // data types of a channel

// The description record of a new channel. Its numbers mean something to the
// server only; the writer fills in the same ones every time.
struct PiChannelDescription {
  const char *text = nullptr;
  double numbers[4] = {2000.0, -2000.0, 1000.0, -1000.0};
  int32_t words[2] = {2, 255};
  uint8_t flag = 1;
};

// Times are 64-bit counts of 100 ns; dates are COM dates (days since
// 1899-12-30, local time).
class PiDataFile {
public:
  virtual ~PiDataFile() = default;
  virtual PiResult SetOuting(double date, int32_t zero, const char *track, const char *driver,
                             const char *createdBy, const char *createdHow, const char *details,
                             const char *car, int32_t one, int32_t alsoOne, int32_t last) = 0;
  virtual PiResult WriteInts(const char *channel, int64_t start, int64_t period, int32_t count,
                             int32_t zero, const int32_t *samples) = 0;
  virtual PiResult WriteFloats(const char *channel, int64_t start, int64_t period, int32_t count,
                               int32_t zero, const float *samples) = 0;
  virtual PiResult AddLap(int64_t time, int32_t lap) = 0;
  virtual PiResult AddSector(int64_t time) = 0;
};

class PiFileCreator {
public:
  virtual ~PiFileCreator() = default;
  virtual PiResult CreateChannel(const char *name, int32_t dataType, int32_t quantity,
                                 int32_t secondCode, const PiChannelDescription *description) = 0;
  // The file is the caller's on success.
  virtual PiResult CreateFile(const char *path, std::unique_ptr<PiDataFile> *file) = 0;
};

// Makes a file creator through the installed factory; without one (the
// default) the result is PI_E_CLASS_NOT_REGISTERED and *creator stays null.
PiResult PiCreateFileCreator(std::unique_ptr<PiFileCreator> *creator);

typedef std::function<PiResult(std::unique_ptr<PiFileCreator> *)> PiCreatorFactory;
// Installs the factory (an empty one restores "no file creator").
void PiSetCreatorFactory(PiCreatorFactory factory);
