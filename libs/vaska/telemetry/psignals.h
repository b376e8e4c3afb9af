// A run: up to 1000 telemetry signals recorded together, up to 20 properties
// (file name, car, track, date, time, comment) and up to 200 meta-properties
// (lap and sector start times). Saved and loaded as a KVX0 run file
// (runfile.cpp); written out as text by the exports (exports.cpp).
//
// Meta-properties read here: "lap_start_%d" (lap from 0) and
// "sector_start_%d_%d" (lap, sector from 0), each the simulation time in ms
// as decimal text.
#pragma once

#include "vaska/telemetry/psignal.h"
#include "vendax/core/qstring.h"

// Name and value texts, first match wins.
template <int N> struct PNamedTexts {
  qstring name[N], value[N];
  int count = 0;

  bool Add(const char *n, const char *v);        // false when full
  bool Get(int i, qstring &n, qstring &v) const; // false (both emptied) out of range
  bool Find(const char *n, qstring &v) const;
};

template <int N> bool PNamedTexts<N>::Add(const char *n, const char *v) {
  if (count == N) return false;
  name[count] = n ? n : "";
  value[count++] = v ? v : "";
  return true;
}

template <int N> bool PNamedTexts<N>::Get(int i, qstring &n, qstring &v) const {
  bool ok = i >= 0 && i < count;
  n = ok ? name[i].GetCString() : "";
  v = ok ? value[i].GetCString() : "";
  return ok;
}

template <int N> bool PNamedTexts<N>::Find(const char *n, qstring &v) const {
  for (int i = 0; i < count; i++)
    if (name[i] == (n ? n : "")) {
      v = value[i];
      return true;
    }
  return false;
}

class PSignals {
public:
  static constexpr int MAX_SIGNAL = 1000;
  static constexpr int MAX_PROPERTY = 20;
  static constexpr int MAX_METAPROPERTY = 200;

  PSignals(); // reloads "telemetry_signals.ini" as the current definitions
  ~PSignals();
  PSignals(const PSignals &) = delete;
  PSignals &operator=(const PSignals &) = delete;

  // Signals
  PSignal *AddSignal(const char *name, int capacity); // null past MAX_SIGNAL
  PSignal *FindSignal(const char *name) const;        // by definition key, first match
  PSignal *GetSignal(int i) const { return signals_[i]; }
  int GetSignalCount() const { return signalCount_; }
  // One signal for every live definition, seconds / interval samples each.
  bool CreateStorage(float interval, int seconds);
  int GetStorageKB() const;

  // Properties and meta-properties
  void AddProperty(const char *name, const char *value);
  bool GetProperty(int i, qstring &name, qstring &value) const;
  bool FindProperty(const char *name, qstring &value) const;
  void ClearProperties() { properties_.count = 0; }
  int GetPropertyCount() const { return properties_.count; }
  void AddMetaProperty(const char *name, const char *value);
  bool GetMetaProperty(int i, qstring &name, qstring &value) const;
  bool FindMetaProperty(const char *name, qstring &value) const;
  void ClearMetaProperties() { metaProperties_.count = 0; }
  int GetMetaPropertyCount() const { return metaProperties_.count; }

  // Laps, in ms; 0 where the markers don't tell
  int GetLapTime(int lap) const;
  int GetBestLap() const; // lap with the smallest time (the earlier on a tie), or -1
  int GetSectorTime(int lap, int sector) const;

  // Axes
  void SetXAxis(int axis);
  void ClearSignals();
  bool NeedsDistanceData() const; // live data came in since the distance views were built
  bool GenerateDistanceData();    // every signal over the "distance" signal

  // Run file
  bool Save(const char *path) const;
  bool Load(const char *path);
  const qstring &GetFileName() const { return fileName_; }

  // Exports
  bool ExportDARAB(const char *path) const;
  bool ExportASCII(const char *path) const;
  bool ExportHtml(const char *path) const;

private:
  friend class PRunFileReader;
  bool MetaPropertyInt(const char *name, int *value) const;

  PSignal *signals_[MAX_SIGNAL] = {};
  int signalCount_ = 0;
  PNamedTexts<MAX_PROPERTY> properties_;
  PNamedTexts<MAX_METAPROPERTY> metaProperties_;
  qstring fileName_;
};
