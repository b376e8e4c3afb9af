/*
 * Builds and refreshes the fixed array of laps, in which the slots below count_ are in use.
 * AddLapsOfRun sends a run with a receiver to AddLiveLaps, which appends placeholders, and other
 * runs to AddFileLaps, which searches the lap signal for the range of each lap number.
 * UpdateLiveLaps later refills the placeholders from newer data. The searches move the lap
 * signal's current axis, so both callers save it first and restore it afterwards. The list owns
 * the check boxes, while the run pointers are borrowed.
 */
#include "engine/analyser/plap.h"

#include "engine/analyser/panalyzer.h"
#include "engine/analyser/pdrawing.h"
#include "engine/analyser/prun.h"
#include "engine/controls/rdashlink.h"
#include "vaska/telemetry/pgraphvalues.h"
#include "vaska/telemetry/psignals.h"
#include "vendax/app/qapp.h"
#include "vendax/app/qcheck.h"
#include "vendax/app/qdraw.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Gives null while there is no main window, which is why Show and Hide test the pointer first.
QCheck *NewCheck(const char *caption, int x, int y, int w, int h) {
  QWindow *parent = PAnalyzerMainWindow();
  if (!parent) return nullptr;
  QRect r(x, y, w, h);
  QCheck *check = new QCheck(parent, &r, caption);
  return check;
}

// The range of one lap number on the lap signal's current axis.
bool FindLap(PSignal *lapSignal, int axis, int lap, float *from, float *to) {
  lapSignal->SetXAxis(axis);
  return lapSignal->FindValueRange(float(lap), from, to);
}

} // namespace

// Overwrites the check pointer without deleting it, so a slot that still owns a box must go
// through Clear instead.
void PLap::Init() {
  run = nullptr;
  flags = 0;
  lap = 0;
  timeFrom = timeTo = distanceFrom = distanceTo = 0;
  label = "";
  check = nullptr;
}

void PLap::Clear() {
  delete check;
  Init();
}

// Flag and box change together, but the count and span methods read the flag alone, so a lap
// without a box can still be shown.
void PLap::Show() {
  flags |= SHOWN;
  if (check) check->SetState(1);
}

void PLap::Hide() {
  flags &= ~SHOWN;
  if (check) check->SetState(0);
}

QColor *PLap::GetRunColor() const { return run ? run->GetColor() : nullptr; }

PLapList::~PLapList() {
  for (int i = 0; i < count_; i++) delete laps_[i].check;
}

void PLapList::Clear() {
  for (int i = 0; i < count_; i++) laps_[i].Clear();
  count_ = 0;
}

void PLapList::AddLapsOfRun(PRun *run, PAnalyzer *analyzer) {
  if (!run || !run->signals) return;
  if (run->receiver)
    AddLiveLaps(run, analyzer);
  else
    AddFileLaps(run, analyzer);
}

void PLapList::AddFileLaps(PRun *run, PAnalyzer *analyzer) {
  qmsg("AddLapsOfRun\n");
  PSignals *s = run->signals;
  PSignal *lapSignal = s->FindSignal("lap");
  if (!lapSignal) {
    qwarn("AddLapsOfRun(); no 'lap' signal - no laps added to list");
    return;
  }
  PSignal *distance = s->FindSignal("distance");
  if (!distance) {
    qwarn("AddLapsOfRun(); no 'distance' signal - no laps added to list");
    return;
  }
  const int axis = lapSignal->GetXAxis();
  lapSignal->Generatedistance(distance);
  float lo, hi;
  lapSignal->GetMinMax(&lo, &hi);
  qmsg("lap min %.3f max %.3f\n", double(lo), double(hi));
  qmsg("lap range %d-%d\n", int(lo), int(hi));
  // A negative minimum is raised to 0 and fractions are cut off: values from -1 to 3 give laps 0
  // to 3.
  const int first = std::max(int(lo), 0), last = int(hi);
  const int best = s->GetBestLap();
  const bool heat = analyzer && analyzer->IsHeatMode();
  const bool sectors = analyzer ? analyzer->ShowsSectorTimes() : true;
  QRect area = analyzer ? analyzer->GetLapArea() : QRect(0, 0, 350, 300);
  const int runNumber = (analyzer ? analyzer->GetRuns().IndexOf(run) : 0) + 1;
  for (int n = first; n <= last; n++) {
    if (heat && n != best) continue;
    float tFrom, tTo, dFrom, dTo;
    // The list ends at the first lap number without a range on either axis. Leaving by break, not
    // return, still reaches the call after the loop that restores the axis.
    if (!FindLap(lapSignal, PSignal::AXIS_TIME, n, &tFrom, &tTo)) break;
    if (!FindLap(lapSignal, PSignal::AXIS_DISTANCE, n, &dFrom, &dTo)) break;
    qmsg("lap %d: x=%.3f-%.3f\n", n, double(tFrom), double(tTo));
    if (count_ == MAX_LAP) {
      qwarn("PLapList:AddLapsOfRun(); out of lap space");
      break;
    }
    PLap &lap = laps_[count_];
    lap.Init();
    lap.run = run;
    lap.lap = n;
    lap.timeFrom = tFrom, lap.timeTo = tTo;
    lap.distanceFrom = dFrom, lap.distanceTo = dTo;
    if (n == best) lap.flags |= PLap::BEST;
    // Rows are 20 apart by position in the whole list, so a second run's laps continue below the
    // first's: entry 5 sits 100 below the top of the area.
    lap.check = NewCheck("             ", area.x, area.y + 20 * count_, 150, 20);
    char text[16];
    PFormatLapTime(s->GetLapTime(n), text);
    // Indexes count from 0 and labels from 1: run index 0 with lap 0 reads "Run 1 / lap 1", with a
    // star if it is the best.
    std::string label = "Run " + std::to_string(runNumber) + " / lap " + std::to_string(n + 1) +
                        (n == best ? "*" : "") + " [" + text + "]";
    if (sectors)
      for (int sector = 0;; sector++) {
        // The number of sectors is not known beforehand; a time of 0 ends them.
        const int t = s->GetSectorTime(n, sector);
        if (t == 0) break;
        PFormatSectorTime(t, text);
        label += (sector == 0 ? " " : ", ") + std::string(text);
      }
    lap.label = label.c_str();
    count_++;
  }
  lapSignal->SetXAxis(axis);
}

// Until UpdateLiveLaps finds data, the laps run from 0 to 200 in time and 0 to 2300 in distance
// unless the settings say otherwise, so their spans are not zero.
void PLapList::AddLiveLaps(PRun *run, PAnalyzer *analyzer) {
  QInfo *info = analyzer ? analyzer->GetInfo() : nullptr;
  const float timeRange = info ? info->GetFloat("view.default_time_range", 200) : 200;
  const float distanceRange = info ? info->GetFloat("view.default_distance_range", 2300) : 2300;
  for (int which = 0; which < LIVE_LAPS; which++) {
    if (count_ == MAX_LAP) {
      qwarn("PLapList:AddLapsOfRun(); out of lap space (live laps)");
      return;
    }
    PLap &lap = laps_[count_];
    lap.Init();
    lap.run = run;
    lap.timeTo = timeRange;
    lap.distanceTo = distanceRange;
    SetLiveLapLabel(which, run, 0, &lap);
    lap.check = NewCheck("                     ", 0, 0, 100, 10);
    count_++;
  }
}

// Takes the run's entries to be consecutive, in the order AddLiveLaps appended them. With a
// highest lap of 7 they become laps 7, 6 and 5. A lap not found on an axis gets 0 to 0 there, so
// it adds nothing to the maximum span.
void PLapList::UpdateLiveLaps(PRun *run) {
  PSignal *lapSignal = run && run->signals ? run->signals->FindSignal("lap") : nullptr;
  if (!lapSignal || count_ == 0) return;
  float lo, hi;
  lapSignal->GetMinMax(&lo, &hi);
  const int m = int(hi);
  const int first = FindFirstOfRun(run);
  if (first < 0) return;
  const int axis = lapSignal->GetXAxis();
  for (int j = 0; j < LIVE_LAPS && first + j < count_; j++) {
    PLap &lap = laps_[first + j];
    float tFrom = 0, tTo = 0, dFrom = 0, dTo = 0;
    if (!FindLap(lapSignal, PSignal::AXIS_TIME, m - j, &tFrom, &tTo)) tFrom = tTo = 0;
    if (!FindLap(lapSignal, PSignal::AXIS_DISTANCE, m - j, &dFrom, &dTo)) dFrom = dTo = 0;
    lapSignal->SetXAxis(axis);
    lap.timeFrom = tFrom, lap.timeTo = tTo;
    lap.distanceFrom = dFrom, lap.distanceTo = dTo;
    lap.lap = m - j;
    SetLiveLapLabel(j, run, m - j, &lap);
  }
}

int PLapList::CountShown() const {
  int n = 0;
  for (int i = 0; i < count_; i++) n += laps_[i].IsShown();
  return n;
}

// Gives 0 when nothing is shown. Shown laps of 10 to 70 and 70 to 128.5 give 60, the longer span
// and not the sum.
float PLapList::GetMaxShownTimeSpan() const {
  float span = 0;
  for (int i = 0; i < count_; i++)
    if (laps_[i].IsShown()) span = std::max(span, laps_[i].timeTo - laps_[i].timeFrom);
  return span;
}

float PLapList::GetMaxShownDistanceSpan() const {
  float span = 0;
  for (int i = 0; i < count_; i++)
    if (laps_[i].IsShown()) span = std::max(span, laps_[i].distanceTo - laps_[i].distanceFrom);
  return span;
}

void PLapList::SetLiveLapLabel(int which, PRun *run, int lapNumber, PLap *lap) {
  static const char *const NAMES[] = {"Live run - current lap", "Live run - previous lap",
                                      "Live run - before previous lap"};
  // An index outside 0 to 2 takes the last name instead of reading past the array.
  const char *name = NAMES[which >= 0 && which < 3 ? which : 2];
  char text[128];
  if (which == 0)
    snprintf(text, sizeof text, "%s [lap %d] (port %d)", name, lapNumber,
             run ? run->GetLivePort() : 0);
  else
    snprintf(text, sizeof text, "%s [lap %d]", name, lapNumber);
  lap->label = text;
}

int PLapList::IndexOf(const PLap *lap) const {
  for (int i = 0; i < count_; i++)
    if (&laps_[i] == lap) return i;
  return -1;
}

int PLapList::FindFirstOfRun(const PRun *run) const {
  for (int i = 0; i < count_; i++)
    if (laps_[i].run == run) return i;
  return -1;
}
