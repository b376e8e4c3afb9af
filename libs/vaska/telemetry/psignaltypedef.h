// What each kind of telemetry signal is: its key, the name and unit shown,
// the scaling from stored samples to shown values, a default range, a colour
// and the decimals to print. Tables of definitions are read from
// "telemetry_signals.ini":
//
//   signals
//   {
//     velocity
//     {
//       name=Velocity
//       unit=m/s
//       factor=3.6
//       live=1
//       color=1 0 0
//     }
//   }
#pragma once

#include "vendax/core/qstring.h"

#include <memory>

class PSignalTypeDef {
public:
  enum { LIVE = 1, SELECTABLE = 2 }; // flags

  PSignalTypeDef() = default;
  PSignalTypeDef(const PSignalTypeDef &) = delete;
  PSignalTypeDef &operator=(const PSignalTypeDef &) = delete;

  const qstring &GetKey() const { return key_; }
  const qstring &GetName() const { return name_; }
  const qstring &GetUnit() const { return unit_; }
  void SetKey(const char *s) { key_ = s; }
  void SetName(const char *s) { name_ = s; }
  void SetUnit(const char *s) { unit_ = s; }
  float GetFactor() const { return factor_; }
  void SetFactor(float f) { factor_ = f; }
  float GetOffset() const { return offset_; }
  void SetOffset(float f) { offset_ = f; }
  float GetMin() const { return min_; }
  void SetMin(float f) { min_ = f; }
  float GetMax() const { return max_; }
  void SetMax(float f) { max_ = f; }
  const float *GetColor() const { return color_; } // red, green, blue, 0..1
  void SetColor(float r, float g, float b);
  int GetDecimals() const { return decimals_; }
  void SetDecimals(int n) { decimals_ = n; }
  unsigned GetFlags() const { return flags_; }
  void SetFlags(unsigned f) { flags_ = f; }
  bool IsLive() const { return flags_ & LIVE; }
  bool IsSelectable() const { return flags_ & SELECTABLE; }

private:
  friend class PSignalTypeDefs; // fills definitions from the file

  unsigned flags_ = 0;
  qstring key_, name_, unit_;
  float factor_ = 1, offset_ = 0;
  float min_ = 0, max_ = 1;
  float color_[3] = {1, 1, 1};
  int decimals_ = 2;
};

class PSignalTypeDefs {
public:
  static constexpr int MAX_DEF = 1000;

  PSignalTypeDefs() = default;
  PSignalTypeDefs(const PSignalTypeDefs &) = delete;
  PSignalTypeDefs &operator=(const PSignalTypeDefs &) = delete;

  // Appends the definitions of an info file's "signals" tree; false when the
  // file can't be read (silently: a missing file is normal).
  bool Load(const char *path);
  int FindIndex(const char *key) const; // first exact match, or -1
  PSignalTypeDef *Get(int i) { return &defs_[i]; }
  const PSignalTypeDef *Get(int i) const { return &defs_[i]; }
  int GetCount() const { return count_; }

private:
  PSignalTypeDef defs_[MAX_DEF];
  int count_ = 0;
};

// The table the signal store takes definitions from. Every run made reloads
// it; tables stay alive while a signal points into them.
std::shared_ptr<PSignalTypeDefs> PGetSignalTypeDefs();
bool PReloadSignalTypeDefs(); // the result of the load
// The data analyser's own table, made and loaded by PCreateSignalTypeDefs
// (null until then; a new call replaces it).
PSignalTypeDefs *PGetAnalyzerSignalTypeDefs();
bool PCreateSignalTypeDefs();
