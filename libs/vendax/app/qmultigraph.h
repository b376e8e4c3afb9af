// Up to 20 named series of numbers, written to a text file of name and value
// pairs while a program runs, read back later and drawn as line strips.
#pragma once

#include "vendax/core/qstring.h"
#include "vendax/image/qrect.h"

#include <cstdio>

class QMultiGraph {
public:
  enum { MAX_SERIES = 20, MAX_VALUES = 1000 };
  enum { NO_OUTPUT = 0x1 }; // flags: don't create the file (for reading it)

  QMultiGraph(const char *fileName, int flags = 0);
  ~QMultiGraph();
  QMultiGraph(const QMultiGraph &) = delete;
  QMultiGraph &operator=(const QMultiGraph &) = delete;

  void Print(const char *name, float value); // "%s %f\n" to the open output
  int FindOrAddSeries(const char *name);     // -1 when all 20 are taken
  float GetMin(int series) const;
  float GetMax(int series) const;
  bool Load(const char *nameForMessages);
  void Paint(const QRect &area) const;

  int GetSeriesCount() const { return series_; }
  int GetCount(int series) const { return count_[series]; }
  float GetValue(int series, int i) const { return values_[series][i]; }
  const char *GetName(int series) const { return names_[series].GetCString(); }
  bool HasOutput() const { return output_ != nullptr; }

private:
  FILE *output_ = nullptr;
  const char *fileName_;
  float values_[MAX_SERIES][MAX_VALUES] = {};
  int count_[MAX_SERIES] = {};
  qstring names_[MAX_SERIES];
  int series_ = 0;
};
