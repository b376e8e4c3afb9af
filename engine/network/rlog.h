// The telemetry log: the local car's values sampled at a fixed period of
// simulated time, written as one of three outputs:
//
//   0 ASCII  a text file, a line a sample ("data/dump/<name>_<date>_<time>.log")
//   1 PDS    a Pi Toolbox data file, a channel a value (PIFile)
//   2 KVX    a telemetry run (PSignals) with a buffer a signal, saved as a
//            KVX run file when the log is finished
//
// The manager makes one at Init and deletes it at teardown. Each step calls
// Sample; the frame calls Prepare before its steps and Flush after them.
// The race reports lap starts (vkLogLapStart) and timeline crossings
// (OnSector) of the focus car, and the local car's result finishes the log
// (WriteSignals).
//
// Threads: Sample runs in the step (the "Physics" thread with
// physics.async) and only reads the car and writes memory made before: the
// KVX run's buffers, or a ring of rows for the text and Pi outputs. Opening
// outputs, writing files and messages belong to the frame on the main
// thread. Whatever the step reads that the main thread changes (the run, the
// ring, the car, the state) changes under the step lock (RStepLock).
//
// Index: settings, opening, finishing, sampling, markers (rlog.cpp); the KVX
// run (rlogkvx.cpp); the text file (rlogtext.cpp); the Pi file (rlogpds.cpp);
// the row read from the car (rlogrow.*).
#pragma once

#include "engine/network/rlogrow.h"
#include "vendax/core/qstring.h"

#include <atomic>
#include <cstdint>
#include <cstdio>

class PIFile;
class PIFileChannel;
class PSignal;
class PSignals;
class QInfo;
class RCar;

// What the log needs of the parts above it; the manager installs its own at
// Init. LapTime is asked in the step.
class RLogHost {
public:
  virtual ~RLogHost() = default;
  virtual const char *TrackName() = 0;           // the loaded track's; null: none
  virtual const char *DriverName(RCar *car) = 0; // null: the car has no driver record
  virtual int LapTime(RCar *car) = 0;            // ms into the car's current lap
  virtual bool IsGameBroken() = 0;               // the session was broken off
  virtual bool Pause(bool on) = 0;               // whether the engine ran before
};

class RLog {
public:
  enum : uint32_t { LOGGING = 0x1 };    // state
  enum { ASCII = 0, PDS = 1, KVX = 2 }; // types
  enum : uint32_t {                     // groups
    SUSPENSION = 0x1,
    SLIP_ANGLE = 0x2,
    SLIP_RATIO = 0x4,
    TIRE_FORCES = 0x8,
    STEERING = 0x10,
    CONTROLS = 0x20,
    ORIENTATION = 0x40,
    VELOCITY = 0x80,
    ANGULAR_VELOCITY = 0x100,
    ACCELERATION = 0x200,
    ENGINE = 0x400,
    POSITION = 0x800,
    AI = 0x1000,
    LAP = 0x2000,
    SURFACE = 0x4000,
  };
  enum { MAX_CUSTOM = 1000, RUN_WHEELS = 4, PDS_WHEELS = 4 };
  enum { RING_ROWS = 2048 }; // rows the text and Pi outputs hold between frames
  static constexpr const char *VERSION = "0.8.36"; // the engine's, as the files name it

  // Reads the log.* settings (and race.cid, dev.force_out_race_results) of
  // the tree; RCTX's main settings when null, the defaults without any.
  explicit RLog(QInfo *settings = nullptr);
  ~RLog(); // WriteSignals
  RLog(const RLog &) = delete;
  RLog &operator=(const RLog &) = delete;
  // Not owned; null: none, and the log then knows no track, no drivers, no
  // lap times and no pause (a log outside an engine).
  static void SetHost(RLogHost *host);
  static RLogHost &GetHost();
  static bool HasHost();

  // Finishes what was open, turns logging on and opens the output of the
  // type at path (for PDS with the engine paused). Main thread.
  bool Open(const char *path);
  // Finishes the output: the text file closed, the KVX run saved (unless the
  // session was broken off), the Pi file closed; logging off. Main thread.
  void WriteSignals();
  // The session's result of a car: WriteSignals when the log records it.
  void OnRaceResult(RCar *car);
  // A sample when one is due (the step).
  void Sample();
  // A sample now, without the period test.
  void LogOne();
  // Lap and sector markers at a crossing's simulated time (main thread).
  void OnLap(RCar *car, int time);
  void OnSector(RCar *car, int time);
  // The KVX run saved as it stands, recording on; the save is the next
  // frame's (a step asks for it). Always true.
  bool SaveNow();
  // The KVX run as DARAB text; false without a run or for another type.
  bool ExportDARAB(const char *path);
  const char *GetTypeName() const;

  // The frame's turns: before the steps a KVX run is opened for the car and
  // the ring made; after them the rows are written, a save asked for by a
  // step is made, and what the step could not say is said.
  void Prepare();
  void Flush();
  // A car leaving the scene is no longer read (under the step lock).
  void ForgetCar(RCar *car);

  void SetLocalCar();
  void ResetTimer();
  bool IsOpen() const;
  const char *GetRunDate() const { return runDate_.GetCString(); }
  const char *GetRunTime() const { return runTime_.GetCString(); }

  // What the rewind and the live view read (main thread).
  uint32_t GetState() const { return state_; }
  int GetType() const { return type_; }
  uint32_t GetGroups() const { return groups_; }
  int GetPeriod() const { return period_; }
  int GetBufferTime() const { return bufferTime_; }
  int GetStartTime() const { return startTime_; }
  const char *GetFileName() const { return fileName_.GetCString(); }
  PSignals *GetRun() const { return run_; }
  RCar *GetCar() const { return car_.load(std::memory_order_relaxed); }

private:
  // The KVX run (rlogkvx.cpp).
  bool OpenKVX(const char *path);
  void OpenKVXForCar(); // named, opened and started at the car's first sample
  void AddKVXSignals(PSignals *run, int capacity);
  void AddCustomSignals(PSignals *run, RCar *car, int capacity);
  void LogOneKVX(const RLogRow &row);
  void LogCustomSignals(int time);
  void ClearKVXHandles();
  void ReportKVX(); // what the steps could not say
  // The text file (rlogtext.cpp).
  bool OpenASCII(const char *path);
  void WriteASCIIRow(const RLogRow &row);
  // The Pi file (rlogpds.cpp).
  bool OpenPDS(const char *path);
  void CreatePDSChannels();
  void WritePDSRow(const RLogRow &row);
  void DeletePDSChannels();
  // WriteSignals, logging left on for an output that opens next.
  void Finish(bool keepLogging);
  // The ring between the step and the frame (rlog.cpp).
  void TakeRow(const RLogRow &row);   // the step
  void WriteRows(bool dropUnwritten); // the frame: into the open output (or dropped without one)
  void OpenPendingOutput();
  RCar *FindCar(); // the logged car, the local one taken when there is none
  void LogNow();   // one sample by type
  static QInfo *Settings();
  static const char *TrackName();
  static const char *DriverName(RCar *car);
  static qstring DumpName(const char *format); // "data/dump/<log.filename>_<date>_<time>.<ext>"

  // ---- fields, in their order ----
  std::atomic<uint32_t> state_{0};
  uint32_t groups_ = 0;
  int32_t type_ = ASCII;
  qstring fileName_;
  FILE *asciiFile_ = nullptr;
  PSignals *run_ = nullptr;
  // The KVX signals; per wheel arrays of RUN_WHEELS; surface per wheel x, y, z.
  PSignal *time_ = nullptr, *lapTime_ = nullptr, *throttle_ = nullptr, *brakes_ = nullptr,
          *clutch_ = nullptr;
  PSignal *steering_ = nullptr, *steerTorque_ = nullptr;
  PSignal *acc_[3] = {}, *velocity_ = nullptr, *velocityXYZ_[3] = {};
  PSignal *rpm_ = nullptr, *gear_ = nullptr, *odometer_ = nullptr, *distance_ = nullptr,
          *lapDistance_ = nullptr;
  PSignal *lap_ = nullptr, *sector_ = nullptr, *u_ = nullptr, *pos_[3] = {};
  PSignal *ori_[4] = {}, *yaw_ = nullptr, *pitch_ = nullptr, *roll_ = nullptr; // ori: x, y, z, w
  PSignal *steer_[RUN_WHEELS] = {}, *suspLength_[RUN_WHEELS] = {}, *surface_[RUN_WHEELS][3] = {};
  PSignal *slipAngle_[RUN_WHEELS] = {}, *slipRatio_[RUN_WHEELS] = {};
  int32_t runWheels_ = 0;
  PSignal *custom_[MAX_CUSTOM] = {};
  int32_t customCount_ = 0;
  PIFile *pdsFile_ = nullptr;
  PIFileChannel *speedChannel_ = nullptr, *rpmChannel_ = nullptr, *gearChannel_ = nullptr;
  PIFileChannel *torqueChannel_ = nullptr, *accChannel_[3] = {}, *distanceChannel_ = nullptr;
  PIFileChannel *pedalChannel_[3] = {}, *steerChannel_[PDS_WHEELS] = {},
                *steerTorqueChannel_ = nullptr;
  PIFileChannel *suspChannel_[PDS_WHEELS] = {}, *slipAngleChannel_[PDS_WHEELS] = {};
  PIFileChannel *slipRatioChannel_[PDS_WHEELS] = {};
  int32_t pdsWheels_ = 0;
  float lastDistance_ = 0;                 // the last value given to the distance channel
  int32_t pdsRows_ = 0, pdsBlockTime_ = 0; // rows written; the time of the block being filled
  std::atomic<RCar *> car_{nullptr};       // not owned; the step takes it, the frame forgets it
  int32_t startTime_ = 0;
  int32_t nextSampleTime_ = 0;
  int32_t period_ = 10;
  int32_t bufferTime_ = 1800000;
  qstring databaseDir_;
  qstring runDate_, runTime_;
  // Read with the settings.
  qstring customerID_;
  bool forceOut_ = false;

  // The ring: rows the step takes for the text and Pi outputs.
  RLogRow *ring_ = nullptr;
  std::atomic<uint32_t> ringHead_{0}, ringTail_{0}; // the step's, the frame's
  std::atomic<uint32_t> ringDropped_{0};
  int32_t asciiWheels_ = 0; // the columns the header named per wheel
  int32_t retryTime_ = 0;   // the next try at opening the text file
  int32_t retryDelay_ = 0;
  bool openWarned_ = false;
  // Asked for by the step, done and said by the frame.
  std::atomic<bool> saveRequested_{false};
  std::atomic<int32_t> customTooMany_{0}, customMissing_{-1};
  std::atomic<bool> bufferFull_{false};
  bool tooManyReported_ = false, missingReported_ = false, fullReported_ = false;
};

// The race's lap hook: the lap marker at a start-line crossing of the car,
// except on a multiview slave.
void vkLogLapStart(RLog *log, RCar *car, int time);
