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

  const qstring &GetKey() const { return key; }
  const qstring &GetName() const { return name; }
  const qstring &GetUnit() const { return unit; }
  void SetKey(const char *s) { key = s; }
  void SetName(const char *s) { name = s; }
  void SetUnit(const char *s) { unit = s; }
  float GetFactor() const { return factor; }
  void SetFactor(float f) { factor = f; }
  float GetOffset() const { return offset; }
  void SetOffset(float f) { offset = f; }
  float GetMin() const { return min; }
  void SetMin(float f) { min = f; }
  float GetMax() const { return max; }
  void SetMax(float f) { max = f; }
  const float *GetColor() const { return color; } // red, green, blue, 0..1
  void SetColor(float r, float g, float b);
  int GetDecimals() const { return decimals; }
  void SetDecimals(int n) { decimals = n; }
  unsigned GetFlags() const { return flags; }
  void SetFlags(unsigned f) { flags = f; }
  bool IsLive() const { return flags & LIVE; }
  bool IsSelectable() const { return flags & SELECTABLE; }

private:
  friend class PSignalTypeDefs; // fills definitions from the file

  unsigned flags = 0;
  qstring key, name, unit;
  float factor = 1, offset = 0;
  float min = 0, max = 1;
  float color[3] = {1, 1, 1};
  int decimals = 2;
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
  PSignalTypeDef *Get(int i) { return &defs[i]; }
  const PSignalTypeDef *Get(int i) const { return &defs[i]; }
  int GetCount() const { return count; }

private:
  PSignalTypeDef defs[MAX_DEF];
  int count = 0;
};

// The table the signal store takes definitions from. Every run made reloads
// it; tables stay alive while a signal points into them.
std::shared_ptr<PSignalTypeDefs> PGetSignalTypeDefs();
bool PReloadSignalTypeDefs(); // the result of the load
// The data analyser's own table, made and loaded by PCreateSignalTypeDefs
// (null until then; a new call replaces it).
PSignalTypeDefs *PGetAnalyzerSignalTypeDefs();
bool PCreateSignalTypeDefs();
