/*
 * Writes a session's laps and drivers as text and reads the last race back. vkLogLapLine and
 * vkLogRaceEnd each build a line in a fixed buffer through the Put helpers and pass it to
 * vkLapLog, which stamps and appends it. RLogLastRace stores the drivers in an ini file;
 * vkReadLastRace reads the same keys and lets the statistics client fill in the results. The race,
 * track name and driver records come from the host set with vkSetLapLogHost, and until one is set
 * a built-in host gives empty answers.
 */
#include "engine/network/rlaplog.h"

#include "engine/car/rcar.h"
#include "engine/car/rtelemetry.h"
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/network/rstatsclient.h"
#include "engine/track/race/rrace.h"
#include "vaska/toolkit/pfuelmodel.h"
#include "vendax/core/log.h"
#include "vendax/core/qinfo.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// A lap log without an engine above it.
class NoLapLogHost final : public RLapLogHost {
public:
  RRace *Race() override { return nullptr; }
  const char *TrackName() override { return ""; }
  bool Driver(RCar *, qstring *, qstring *) override { return false; }
  RStatsClient *StatsClient() override { return nullptr; }
};

NoLapLogHost noLapLogHost;
RLapLogHost *lapLogHost = nullptr;
// The reference is always valid, but the race and statistics client it returns may be null and
// need a test.
RLapLogHost &LapHost() { return lapLogHost ? *lapLogHost : noLapLogHost; }

constexpr const char *LAP_LOG = "data/dump/laplog.txt";
constexpr const char *LAST_RACE = "short_term.ini";
constexpr int LINE = 1024;

RRace *LapRace() { return LapHost().Race(); }

// Appends to the line without passing its end.
void LapPut(char *line, const char *fmt, ...) QPRINTF(2, 3);
void LapPut(char *line, const char *fmt, ...) {
  // The end is found anew each time, so line must be a terminated string in a buffer of LINE
  // bytes. Text that doesn't fit is cut: after 1000 characters, 24 bytes are left for 23 more and
  // the terminator.
  const size_t used = strlen(line);
  if (used + 1 >= LINE) return;
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(line + used, LINE - used, fmt, ap);
  va_end(ap);
}

void PutTime(char *line, const char *label, int t) {
  // 83456 ms comes out as 1:23:456.
  LapPut(line, "%s%d:%02d:%03d", label, t / 60000, t / 1000 % 60, t % 1000);
}

// " <label> \"<safe name>\"", the name cut to fit the line.
void PutName(char *line, const char *label, const char *name) {
  char safe[LINE];
  char cut[LINE];
  // vkSafeName doesn't know the size of its output, so the name is cut to the buffer's size first.
  // Replacing characters keeps the length, so the result fits too. A null name becomes an empty
  // one.
  snprintf(cut, sizeof cut, "%s", name ? name : "");
  vkSafeName(safe, cut);
  LapPut(line, " %s \"%s\"", label, safe);
}

void PutCarDriverTrack(char *line, RCar *car) {
  PutName(line, "car", car->carName.GetCString());
  qstring driver, cid;
  // A known name stands in double quotes, so the single quotes tell a missing record from a driver
  // who is really called <unknown>.
  if (LapHost().Driver(car, &driver, &cid))
    PutName(line, "driver", driver.GetCString());
  else
    LapPut(line, " driver '<unknown>'");
  PutName(line, "track", LapHost().TrackName());
}

float LapFuelLitres(const RCar *car) {
  // No fuel model or a zero density counts as 0 litres, which avoids a division by zero. Fuel 36
  // at density 720 gives 36 * 1000 / 720 = 50.
  if (!car->fuel || car->fuel->density == 0) return 0;
  return float(car->fuel->fuel * 1000.0 / car->fuel->density);
}

// Lines of the lap log come from the master only.
bool LapLogIsSlave() { return RCTX->multiviewSlave; }

} // namespace

void vkSetLapLogHost(RLapLogHost *h) { lapLogHost = h; }

bool vkHasLapLogHost() { return lapLogHost != nullptr; }

void vkSafeName(char *out, const char *text) {
  for (; *text; text++) *out++ = *text == ' ' || *text == '"' || *text == '\'' ? '_' : *text;
  *out = 0;
}

void vkLapLog(const char *text) {
  // Opened and closed for each line, so no handle is held between laps. If the file can't be
  // opened, the line is lost without a message.
  FILE *f = fopen(LAP_LOG, "ab");
  if (!f) return;
  const time_t now = time(nullptr);
  struct tm local;
  localtime_r(&now, &local);
  char date[16], clock[16];
  strftime(date, sizeof date, "%d-%m-%Y", &local);
  strftime(clock, sizeof clock, "%H:%M:%S", &local);
  fprintf(f, "%s (%s): %s\n", date, clock, text);
  fclose(f);
}

void vkLogLapLine(RCar *car) {
  RRace *race = LapRace();
  if (!car || !race || LapLogIsSlave()) return;
  // A current lap below 0 means no lap is counted yet, and nothing is logged.
  const int laps = race->GetCurrentLap(car) + 1;
  if (laps < 1) return;
  const int lastLap = race->GetLastLapTime(car), bestLap = race->GetBestLapTime(car);
  char line[LINE] = "";
  LapPut(line, "laps %d", laps);
  PutTime(line, " laptime ", lastLap);
  PutTime(line, " bestlap ", bestLap);
  LapPut(line, " odometer %.1f", double(car->odometer));
  PutCarDriverTrack(line, car);
  // Starting the lap with 50 litres and having 47.5 now gives 2.5. Refuelling during the lap can
  // make this negative.
  const float used = RCTX->GetViewsValue(car, RVIEWS_LAP_START_FUEL) - LapFuelLitres(car);
  LapPut(line, " fuel_use_l %f", double(used));
  LapPut(line, " lapdistance %f", double(RCTX->GetTrackLength()));
  vkLapLog(line);
  qstring driver, cid;
  // The console gets plain milliseconds, unlike the minutes and seconds in the file.
  if (!car->IsNetworkCar() && LapHost().Driver(car, &driver, &cid))
    RCTX->ConsolePrint("#driver '%s' laps %d laptime %d bestlap %d session %d", driver.GetCString(),
                       laps, lastLap, bestLap, race->GetSessionType());
}

void vkLogRaceEnd(RCar *car) {
  RRace *race = LapRace();
  if (!car || !race || LapLogIsSlave() || car != RCTX->GetLocalCar() || car->IsPaceCar()) return;
  char line[LINE] = "";
  const int distance = car->telemetry ? int(car->telemetry->longDistance) : 0;
  LapPut(line, "[RACE_END] laps %d londist \"%d\"", race->GetCurrentLap(car) + 1, distance);
  PutTime(line, " bestlap ", race->GetBestLapTime(car));
  PutCarDriverTrack(line, car);
  vkLapLog(line);
}

void RLogLastRace() {
  QInfo info(LAST_RACE, QInfo::NO_WARN_MISSING);
  qmsg("RLogLastRace\n");
  const int n = RCTX->GetCarCount();
  // Without cars nothing is set, so the entries of the previous race stay.
  if (n <= 0) return;
  info.SetInt("lastrace.cars", n);
  char key[64];
  for (int i = 0; i < n; i++) {
    RCar *car = RCTX->GetCar(i);
    qstring name, cid;
    const bool known = car && LapHost().Driver(car, &name, &cid);
    // A name or id from another machine must stay one line of the file.
    name.ReplaceAll('\n', ' ');
    name.ReplaceAll('\r', ' ');
    cid.ReplaceAll('\n', ' ');
    cid.ReplaceAll('\r', ' ');
    snprintf(key, sizeof key, "lastrace.car%d.cid", i);
    // A car without a driver record still takes its entry, with "-" as id, so the numbering
    // matches the stored count.
    info.SetString(key, known ? cid.GetCString() : "-");
    snprintf(key, sizeof key, "lastrace.car%d.name", i);
    if (known) info.SetString(key, name.GetCString());
  }
}

void vkReadLastRace(RLastRace *table) {
  QInfo info(LAST_RACE, QInfo::NO_WARN_MISSING);
  int count = info.GetInt("lastrace.cars", 0);
  if (count < 0) count = 0;
  // The count comes from a file and indexes fixed arrays, so it is held to 0..MAX: 80 cars are
  // read as 50.
  if (count > RLastRace::MAX) count = RLastRace::MAX;
  table->count = count;
  RStatsClient *stats = LapHost().StatsClient();
  char key[64];
  qstring cid;
  for (int i = 0; i < count; i++) {
    snprintf(key, sizeof key, "lastrace.car%d.cid", i);
    info.GetString(key, cid, "");
    // Cleared before it is filled, so nothing of an earlier read remains when there is no
    // statistics client.
    table->entry[i].Clear();
    table->entry[i].cid = cid;
    if (stats) stats->GetLastRace(cid.GetCString(), &table->entry[i]);
    snprintf(key, sizeof key, "lastrace.car%d.name", i);
    info.GetString(key, table->name[i], "");
  }
  // The caller may reuse a table, so the rows past count are overwritten too and show nothing of a
  // longer race before.
  for (int i = count; i < RLastRace::MAX; i++) {
    table->name[i] = "-";
    table->entry[i].cid = "-";
    table->entry[i].distance = table->entry[i].bestlap = table->entry[i].time_driven = 0;
  }
}

void vkLogValue(const char *path, float value) {
  // A null path or a file that can't be opened just drops the value.
  FILE *f = path ? fopen(path, "ab") : nullptr;
  if (!f) return;
  fprintf(f, "%d %f\n", RSimNow(), double(value));
  fclose(f);
}
