// The analyser's laps: at most 100 over all runs, each with its range on the
// time and distance axes, a label and a check box that shows it in the
// by-lap view. A run file's laps are found from its "lap" signal; a live run
// has three laps (current, previous, before previous) that follow its
// newest laps.
#pragma once

#include "vendax/core/qstring.h"

#include <cstdint>

class PAnalyzer;
class PRun;
class QCheck;
class QColor;

class PLap {
public:
  enum : uint32_t { SHOWN = 1, BEST = 2 };

  PLap() { Init(); }
  void Init();  // nothing, no check box
  void Clear(); // deletes the check box, then Init
  void Show();
  void Hide();
  bool IsShown() const { return flags & SHOWN; }
  bool IsBest() const { return flags & BEST; }
  QColor *GetRunColor() const;

  PRun *run;
  uint32_t flags;
  int lap;
  float timeFrom, timeTo;
  float distanceFrom, distanceTo;
  qstring label;
  QCheck *check;
};

class PLapList {
public:
  enum { MAX_LAP = 100, LIVE_LAPS = 3 };

  PLapList() = default;
  ~PLapList();
  PLapList(const PLapList &) = delete;
  PLapList &operator=(const PLapList &) = delete;

  void AddLapsOfRun(PRun *run, PAnalyzer *analyzer);
  // The live laps of a run after new data: laps m, m - 1 and m - 2 with m
  // the highest lap seen.
  void UpdateLiveLaps(PRun *run);
  int CountShown() const;
  float GetMaxShownTimeSpan() const;
  float GetMaxShownDistanceSpan() const;
  void SetLiveLapLabel(int which, PRun *run, int lapNumber, PLap *lap);
  int IndexOf(const PLap *lap) const;
  int FindFirstOfRun(const PRun *run) const; // -1 when none
  void Clear();                              // every check box deleted, none in use

  int GetCount() const { return count_; }
  PLap *Get(int i) { return i >= 0 && i < count_ ? &laps_[i] : nullptr; }
  const PLap *Get(int i) const { return i >= 0 && i < count_ ? &laps_[i] : nullptr; }

private:
  void AddFileLaps(PRun *run, PAnalyzer *analyzer);
  void AddLiveLaps(PRun *run, PAnalyzer *analyzer);

  PLap laps_[MAX_LAP];
  int count_ = 0;
};
