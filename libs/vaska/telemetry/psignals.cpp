/*
 * Holds a run's signals in a fixed array that owns them and answers questions about laps from text
 * markers. Constructing a run reloads the shared definition table, and AddSignal() then ties a new
 * signal to a definition of that table or to one made for it alone. CreateStorage() goes through
 * AddSignal() too, so both ways of adding fill signals_ from the front and the destructor deletes
 * what they made. Lap and sector times are worked out on demand: MetaPropertyInt() turns a
 * marker's text into milliseconds and the time is the difference of two markers.
 */
#include "vaska/telemetry/psignals.h"

#include "vendax/core/log.h"

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const char *Text(const char *s) { return s ? s : ""; }

int ClampToInt(int64_t v) { return int(v > INT_MAX ? INT_MAX : v < INT_MIN ? INT_MIN : v); }

} // namespace

// The result is dropped on purpose of use: without a definitions file the table is empty and
// AddSignal() makes its own definitions.
PSignals::PSignals() { PReloadSignalTypeDefs(); }

PSignals::~PSignals() {
  for (int i = 0; i < signalCount_; i++) delete signals_[i];
}

PSignal *PSignals::AddSignal(const char *name, int capacity) {
  if (signalCount_ == MAX_SIGNAL) {
    qerr("PSignals:AddSignal(); out of signals (max=%d)", MAX_SIGNAL);
    return nullptr;
  }
  std::shared_ptr<PSignalTypeDefs> table = PGetSignalTypeDefs();
  int index = table->FindIndex(Text(name));
  PSignal *s;
  if (index >= 0) {
    // The table goes along with the definition because the next run made replaces the current
    // table, and the definition lies inside the old one.
    s = new PSignal(capacity, table->Get(index), 0, table);
  } else {
    // An unknown name gets a definition of its own, with factor 1, offset 0 and no flags, so it
    // counts as neither live nor selectable. OWNS_DEF marks it as belonging to the signal instead
    // of a table.
    auto *def = new PSignalTypeDef;
    def->SetKey(Text(name));
    def->SetUnit("?");
    s = new PSignal(capacity, def, PSignal::OWNS_DEF);
  }
  signals_[signalCount_++] = s;
  return s;
}

PSignal *PSignals::FindSignal(const char *name) const {
  for (int i = 0; i < signalCount_; i++)
    if (signals_[i]->GetKey() == Text(name)) return signals_[i];
  return nullptr;
}

bool PSignals::CreateStorage(float interval, int seconds) {
  float n = float(seconds) / interval; // in float: 72000 s at 0.1 s are 720000
  // An interval of 0 gives infinity, or NaN for 0 seconds; both fail this test and the count
  // becomes 0. float(INT_MAX) rounds up to 2147483648, so the comparison must be strict for the
  // cast to fit.
  int count = n >= 0 && n < float(INT_MAX) ? int(n) : 0;
  qmsg("PSignals::CreateStorage: count %d\n", count);
  std::shared_ptr<PSignalTypeDefs> table = PGetSignalTypeDefs();
  for (int i = 0; i < table->GetCount(); i++) {
    if (!table->Get(i)->IsLive()) continue;
    if (PSignal *s = AddSignal(table->Get(i)->GetKey().GetCString(), count))
      s->SetInterval(interval);
  }
  return true;
}

int PSignals::GetStorageKB() const {
  int64_t kb = 0;
  // Rounded up for each signal at 4 bytes a sample: a capacity of 257 is 1028 bytes and counts as
  // 2 KB. The product is 64-bit because a large capacity times 4 overflows int.
  for (int i = 0; i < signalCount_; i++)
    kb += (int64_t(signals_[i]->GetCapacity()) * 4 + 1023) / 1024;
  return ClampToInt(kb);
}

void PSignals::AddProperty(const char *name, const char *value) {
  if (!properties_.Add(name, value))
    qwarn("PSignals::AddProperty(%s,%s) out of space", Text(name), Text(value));
}

bool PSignals::GetProperty(int i, qstring &name, qstring &value) const {
  if (properties_.Get(i, name, value)) return true;
  qwarn("PSignals:GetProperty(%d); only %d properties", i, properties_.count);
  return false;
}

bool PSignals::FindProperty(const char *name, qstring &value) const {
  return properties_.Find(name, value);
}

void PSignals::AddMetaProperty(const char *name, const char *value) {
  qmsg("PSignals:AddMetaProperty('%s','%s')\n", Text(name), Text(value));
  if (!metaProperties_.Add(name, value))
    qwarn("PSignals::AddMetaProperty(%s,%s) out of space", Text(name), Text(value));
}

bool PSignals::GetMetaProperty(int i, qstring &name, qstring &value) const {
  if (metaProperties_.Get(i, name, value)) return true;
  qwarn("PSignals:GetMetaProperty(%d); only %d properties", i, metaProperties_.count);
  return false;
}

bool PSignals::FindMetaProperty(const char *name, qstring &value) const {
  return metaProperties_.Find(name, value);
}

// The decimal number the value starts with (0 for none), held to int.
bool PSignals::MetaPropertyInt(const char *name, int *value) const {
  qstring text;
  if (!FindMetaProperty(name, text)) return false;
  *value = ClampToInt(strtoll(text.GetCString(), nullptr, 10));
  return true;
}

// A lap ends where the next one starts, so both markers are needed: 1000 and 84456 give 83456 ms
// for lap 0.
int PSignals::GetLapTime(int lap) const {
  char name[32];
  int start, end;
  snprintf(name, sizeof name, "lap_start_%d", lap);
  if (!MetaPropertyInt(name, &start)) return 0;
  snprintf(name, sizeof name, "lap_start_%lld", (long long)lap + 1);
  if (!MetaPropertyInt(name, &end)) return 0;
  int64_t t = int64_t(end) - start;
  return t < 0 ? 0 : ClampToInt(t);
}

// Laps are tried upwards until one has no time, which is what ends the loop. With starts 1000,
// 84456 and 89463 the times are 83456 and 5007, lap 2 gives 0, and the answer is 1.
int PSignals::GetBestLap() const {
  int best = -1, bestTime = 0;
  for (int lap = 0;; lap++) {
    int t = GetLapTime(lap);
    if (t == 0) return best;
    if (best < 0 || t < bestTime) {
      best = lap;
      bestTime = t;
    }
  }
}

int PSignals::GetSectorTime(int lap, int sector) const {
  char name[48];
  int start, end;
  // The next sector of the same lap ends this one; after the last sector it is sector 0 of the
  // next lap. The sum is made in 64 bits so that INT_MAX + 1 doesn't overflow.
  snprintf(name, sizeof name, "sector_start_%d_%lld", lap, (long long)sector + 1);
  if (!MetaPropertyInt(name, &end)) {
    snprintf(name, sizeof name, "sector_start_%lld_0", (long long)lap + 1);
    if (!MetaPropertyInt(name, &end)) return 0;
  }
  snprintf(name, sizeof name, "sector_start_%d_%d", lap, sector);
  if (!MetaPropertyInt(name, &start)) return 0;
  int64_t t = int64_t(end) - start;
  return t < 0 ? 0 : ClampToInt(t);
}

void PSignals::SetXAxis(int axis) {
  for (int i = 0; i < signalCount_; i++) signals_[i]->SetXAxis(axis);
}

void PSignals::ClearSignals() {
  for (int i = 0; i < signalCount_; i++) signals_[i]->Clear();
}

bool PSignals::NeedsDistanceData() const {
  for (int i = 0; i < signalCount_; i++)
    if (signals_[i]->GetFlags() & PSignal::LIVE_WRITTEN) return true;
  return false;
}

bool PSignals::GenerateDistanceData() {
  PSignal *distance = FindSignal("distance");
  if (!distance) {
    qwarn("PSignals:GenerateDistanceData(); can't find distance signal");
    return false;
  }
  for (int i = 0; i < signalCount_; i++)
    if (!signals_[i]->Generatedistance(distance)) return false;
  return true;
}
