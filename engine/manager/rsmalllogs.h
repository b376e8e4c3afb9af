// Three small writers of text files under "data/dump/":
//
//   RQuickLog     a scratch logger: addFloat appends a value to
//                 "data/dump/ql_<name>.log", one "%f\n" line a value, 20 files at most
//   RTelemetryRT  the former real-time telemetry writer; its setting only
//                 earns an error now
//   RLogStats     an event's statistics lines in "data/dump/velkor_gpcos.txt"
//                 ("<m>:<ss>:<mmm>,<record>"), the file opened and closed for
//                 every line so that another program may read or move it
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>
#include <cstdio>

class QInfo;
class QTimer;
class RCar;

class RQuickLog {
public:
  enum { MAX_FILES = 20, MAX_NAME = 40 };

  RQuickLog() = default;
  ~RQuickLog();
  RQuickLog(const RQuickLog &) = delete;
  RQuickLog &operator=(const RQuickLog &) = delete;

  // What the write returned, or -1 when the value has nowhere to go.
  int addFloat(const char *name, float value);
  // The slot of a new file for name, or -1 (reported). A name is a plain
  // file name: no folders, nothing outside data/dump.
  int Create(const char *name);

  int32_t flags = 0;
  FILE *files[MAX_FILES] = {};
  char names[MAX_FILES][MAX_NAME] = {};
};

class RTelemetryRT {
public:
  explicit RTelemetryRT(QInfo *info); // reports an enabled setting
  ~RTelemetryRT();
  RTelemetryRT(const RTelemetryRT &) = delete;
  RTelemetryRT &operator=(const RTelemetryRT &) = delete;
  bool Open(const char *fileName); // never enabled: false, no file

  int32_t flags = 0;
  FILE *file = nullptr;
  RCar *car = nullptr;
  int32_t records = 0;
};

class RLogStats {
public:
  static constexpr const char *PATH = "data/dump/velkor_gpcos.txt";

  RLogStats();
  ~RLogStats();
  RLogStats(const RLogStats &) = delete;
  RLogStats &operator=(const RLogStats &) = delete;

  void EventStart(const char *serverName, const char *trackName, const char *eventName, int number);
  void SessionStart(const char *sessionName, int a, int b);
  void Join(const char *driverName, const char *team, const char *country, const char *carName);
  void Lap(const char *driverName, int time1, int time2, int lap);
  void PitStop();
  void SessionEnd();
  void EventEnd();
  // "%d:%02d:%03d" of ms: minutes (not wrapped), seconds, milliseconds.
  static const char *FormatTime(int ms, char *out, size_t size);

  int32_t flags = 0;
  qstring path;
  FILE *file = nullptr;
  int32_t reserved = 0;
  QTimer *clock = nullptr;
  qstring serverName, trackName, eventName;
  int32_t eventNumber = 0;
  qstring sessionName;
  int32_t sessionA = 0, sessionB = 0;

private:
  bool Open();
  void WriteLine(const char *record);
};
