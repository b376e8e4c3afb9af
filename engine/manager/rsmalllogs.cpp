/*
 * Writes small text logs into one dump folder. RQuickLog opens a file at a variable's first value
 * and holds it until destruction, while RLogStats opens its file anew for each line and stamps it
 * with the time since the first opening. Its start calls remember their arguments, so that
 * SessionEnd and EventEnd can repeat them.
 */
#include "engine/manager/rsmalllogs.h"

#include "vendax/core/log.h"
#include "vendax/core/osfiles.h"
#include "vendax/core/qdate.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/qtimer.h"

#include <cstring>
#include <string>

namespace {

const char *const DUMP = "data/dump";

// A name from a console variable becomes a file name in data/dump: letters,
// digits and a few marks only, so that no name reaches another folder.
bool IsPlainName(const char *name) {
  // The length limit makes sure a name fits its slot whole. A cut name would never match in
  // addFloat, and each value would take another slot.
  if (!name || !name[0] || strlen(name) >= RQuickLog::MAX_NAME) return false;
  if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) return false;
  for (const char *p = name; *p; p++) {
    const unsigned char c = static_cast<unsigned char>(*p);
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '-' || c == '.';
    if (!plain) return false;
  }
  return true;
}

} // namespace

// RQuickLog

RQuickLog::~RQuickLog() {
  for (FILE *&f : files) {
    if (f) fclose(f);
    f = nullptr;
  }
}

int RQuickLog::Create(const char *name) {
  int slot = -1;
  for (int i = 0; i < MAX_FILES && slot < 0; i++)
    if (!files[i]) slot = i;
  if (slot < 0) {
    qwarn("RQuickLog:Create(%s); out of log files", name ? name : "");
    return -1;
  }
  if (!IsPlainName(name)) {
    qwarn("RQuickLog:Create(%s); not a file name (letters, digits, '_', '-' and '.', below %d "
          "characters)",
          name ? name : "", int(MAX_NAME));
    return -1;
  }
  const std::string path = std::string(DUMP) + "/ql_" + name + ".log";
  QCreateDirs(DUMP);
  // "wb" empties a log left by an earlier run, so its values don't mix with the new ones.
  files[slot] = fopen(path.c_str(), "wb");
  if (!files[slot]) {
    qwarn("RQuickLog:Create(%s); can't make file (%s)", name, path.c_str());
    return -1;
  }
  qdbg("Logging variable '%s' in '%s'", name, path.c_str());
  // The name is stored only once the file is open; names[slot] means something only while
  // files[slot] is set, which addFloat tests first.
  snprintf(names[slot], MAX_NAME, "%s", name);
  return slot;
}

int RQuickLog::addFloat(const char *name, float value) {
  int slot = -1;
  for (int i = 0; i < MAX_FILES && slot < 0; i++)
    if (files[i] && name && strcmp(names[i], name) == 0) slot = i;
  // A failed Create leaves no trace of the name, so the next value tries again and warns again.
  if (slot < 0) slot = Create(name);
  if (slot < 0) return -1;
  // The count of characters is returned: 1.5 is written as "1.500000" and a newline, which gives
  // 9.
  return fprintf(files[slot], "%f\n", double(value));
}

// RTelemetryRT

RTelemetryRT::RTelemetryRT(QInfo *info) {
  if (info && info->GetInt("telemetry_rt.enable", 0) != 0)
    qerr("RTelemetryRT: telemetry_rt.enable was 1 but is obsolete.");
}

RTelemetryRT::~RTelemetryRT() {
  if (file) fclose(file);
}

bool RTelemetryRT::Open(const char *fileName) {
  (void)fileName;
  return false;
}

// RLogStats

RLogStats::RLogStats() : clock(new QTimer()) {}

RLogStats::~RLogStats() {
  if (file) fclose(file);
  delete clock;
}

const char *RLogStats::FormatTime(int ms, char *out, size_t size) {
  // 83456 ms gives "1:23:456".
  snprintf(out, size, "%d:%02d:%03d", ms / 60000, (ms / 1000) % 60, ms % 1000);
  return out;
}

bool RLogStats::Open() {
  // An empty path marks the first opening: it starts the clock and empties the file, and later
  // openings append.
  const bool first = path.IsEmpty();
  if (first) {
    path = PATH;
    clock->Restart();
    QCreateDirs(DUMP);
  }
  file = fopen(path.GetCString(), first ? "wb" : "ab");
  if (!file) {
    qwarn("RLogStats:Open(%s); can't open file", path.GetCString());
    return false;
  }
  return true;
}

void RLogStats::WriteLine(const char *record) {
  // Open comes before the clock is read because the first one restarts it; the first line is so
  // stamped close to 0:00:000. A line whose file can't be opened is dropped.
  if (!Open()) return;
  char stamp[32];
  fprintf(file, "%s,%s\n", FormatTime(clock->GetMilliSeconds(), stamp, sizeof stamp), record);
  fclose(file);
  file = nullptr;
}

void RLogStats::EventStart(const char *server, const char *track, const char *event, int number) {
  // The names go into a std::string here, so none of them may be null.
  std::string date = QGetDateString("%Y_%m_%d");
  std::string timeOfDay = QGetTimeString("%H_%M");
  const std::string record = std::string("EVENTSTART,") + server + "," + track + "," + event + "," +
                             std::to_string(number) + "," + date + "," + timeOfDay;
  WriteLine(record.c_str());
  serverName = server;
  trackName = track;
  eventName = event;
  eventNumber = number;
}

void RLogStats::SessionStart(const char *session, int a, int b) {
  const std::string record =
      std::string("SESSIONSTART,") + session + "," + std::to_string(a) + "," + std::to_string(b);
  WriteLine(record.c_str());
  sessionName = session;
  sessionA = a;
  sessionB = b;
}

void RLogStats::Join(const char *driverName, const char *team, const char *country,
                     const char *carName) {
  // The record has the car before the country, the other way round from the parameters.
  const std::string record =
      std::string("JOIN,") + driverName + "," + team + "," + carName + "," + country;
  WriteLine(record.c_str());
}

void RLogStats::Lap(const char *driverName, int time1, int time2, int lap) {
  // Both times are used in one expression, so each needs its own buffer; with a shared one they
  // could read the same.
  char t1[32], t2[32];
  const std::string record = std::string("LAP,") + driverName + "," +
                             FormatTime(time1, t1, sizeof t1) + "," +
                             FormatTime(time2, t2, sizeof t2) + "," + std::to_string(lap);
  WriteLine(record.c_str());
}

void RLogStats::PitStop() { WriteLine("PITSTOP"); }

void RLogStats::SessionEnd() {
  // An empty name means no session is running. It is cleared below, so a second call writes
  // nothing.
  if (sessionName.IsEmpty()) return;
  const std::string record = std::string("SESSIONEND,") + sessionName.GetCString() + "," +
                             std::to_string(sessionA) + "," + std::to_string(sessionB);
  WriteLine(record.c_str());
  sessionName = "";
}

void RLogStats::EventEnd() {
  // The server's name marks a running event in the same way. A session still running is not ended
  // here, so SessionEnd has to be called before.
  if (serverName.IsEmpty()) return;
  const std::string record = std::string("EVENTEND,") + serverName.GetCString() + "," +
                             trackName.GetCString() + "," + eventName.GetCString() + "," +
                             std::to_string(eventNumber);
  WriteLine(record.c_str());
  serverName = "";
}
