// The client of the statistics service: a web service that keeps customers
// (drivers known by a customer id, "cid"), competitions, heats and race
// results, and answers rankings and best laps. Two ways to reach it:
//
//   HTTP (default)  one GET a command: http://host:port/path/ext_<command><ext>?<query>,
//                   the answer an XML document
//   command link    one short ENet connection a command: one text line out,
//                   one text line back, its words split on blanks
//
// Calls block the caller, except a call made in asynchronous mode
// (SetAsync), which runs on a worker thread "RStatsClient:SendHTTP" and
// whose reply the caller never sees. One such call runs at a time: the next
// call, and the destructor, wait for it first; a call still running after
// 30 s makes the next one be skipped with a warning, and the worker only
// ever touches its own copies. An HTTP call gives up after 20 s (SetTimeout)
// and says so: a silent server holds no worker past the next call's wait.
//
//   RStatsClient stats;
//   stats.Load(info, "statsclient");
//   RStatsCustomer c;
//   stats.GetCustomer("12", &c);      // rstatsqueries.cpp
#pragma once

#include "engine/car/rresultrecord.h"
#include "vendax/core/qstring.h"

#include <cstdint>
#include <memory>

class QInfo;
class QNClient;
class QThread;
class RLog;
class RStatsLine;
class RStatsQuery;
struct RStatsCall;

struct RStatsCustomer {
  qstring cid, firstName, lastName;
  void GetFullName(qstring &out) const; // "first last", or "first" without a last name
};

struct RStatsCompetition {
  qstring id, name;
};

struct RStatsBestDistances {
  enum { MAX = 50 };
  struct Entry {
    qstring cid, car, racedate, racetime, name;
    int32_t distance, time_driven, level, bestlap;
  } entry[MAX];
  RStatsBestDistances() { Clear(); }
  void Clear();
};

struct RStatsBestLaps {
  enum { MAX = 50 };
  struct Entry {
    qstring cid, car, racedate, racetime, name;
    int32_t laptime, level;
  } entry[MAX];
  RStatsBestLaps() { Clear(); }
  void Clear();
};

struct RStatsHeatDrivers {
  enum { MAX = 50 };
  int32_t count = 0;
  RResultRecord entry[MAX];
};

// Competition standings: a customer row and a track column a result, and a
// total a customer. Sorting moves whole records, so each column and the
// totals carry their own order; a record's cid tells whose it is.
struct RStatsStandings {
  enum { MAX_CUSTOMERS = 250, MAX_TRACKS = 10 };
  int32_t customers = 0, tracks = 0;
  qstring cid[MAX_CUSTOMERS];
  qstring track[MAX_TRACKS];
  RResultRecord result[MAX_CUSTOMERS][MAX_TRACKS];
  RResultRecord total[MAX_CUSTOMERS];
  void Clear();
};

class RStatsClient {
public:
  enum : uint32_t { // flags
    ENABLED = 0x1,
    ALIVE = 0x2,    // the last ping had an answer
    USE_HTTP = 0x4, // else the command link
    HTTP_BUSY = 0x8,
    ASYNC = 0x10,
  };
  enum { LINK_TIMEOUT_MS = 3000, WAIT_TIMEOUT_S = 30, MAX_REPLY = 10240 };
  enum { HTTP_TIMEOUT_MS = 20000 };
  enum { SORT_LAPTIME = 2 }; // standings' sort mode; anything else sorts by distance

  RStatsClient();
  ~RStatsClient(); // waits for a running asynchronous call
  RStatsClient(const RStatsClient &) = delete;
  RStatsClient &operator=(const RStatsClient &) = delete;

  // Transport (rstatsclient.cpp)
  void Load(QInfo *info, const char *prefix); // "<prefix>.enable" and the rest
  void SetAsync(bool on);
  void SetTimeout(int ms) { timeoutMs_ = ms > 0 ? ms : int(HTTP_TIMEOUT_MS); } // HTTP calls
  bool IsEnabled() const { return flags_ & ENABLED; }
  bool IsAsync() const { return flags_ & ASYNC; }
  bool UsesHTTP() const { return flags_ & USE_HTTP; }
  void Enable() { flags_ |= ENABLED; }
  void Disable() { flags_ &= ~ENABLED; }
  uint32_t GetFlags() const { return flags_; }
  void BuildURL(const char *command, const char *query, qstring &out, bool forcePath = false) const;
  bool SendHTTP(const char *command, const char *query);
  bool CallHTTP(const char *command, const char *query);
  void WaitForCompletion();
  void Send(const char *commandLine);
  void Ping();
  bool IsAlive();
  const qstring &GetReply() const { return reply_; }
  const qstring &GetBaseURL() const { return baseURL_; }
  // The telemetry log whose run date and time go with a result (not owned).
  static void SetRunLog(RLog *log);

  // Commands (rstatsqueries.cpp)
  void GetCustomer(const char *cid, RStatsCustomer *customer);
  void SetCustomer(const RStatsCustomer &customer);
  int GetMaxCID();
  void GetCompetition(const char *id, RStatsCompetition *competition);
  void SetCompetition(const RStatsCompetition &competition);
  void AddRaceResult(const RResultRecord &result);
  void GetLastRace(const char *cid, RResultRecord *result);
  int RankDistance(const char *car, const char *track, int distance);
  int RankLapTime(const char *car, const char *track, int laptime);
  int GetBestLapTime(const char *competitionID, const char *cid, const char *car,
                     const char *track);
  int GetBestLapTime(const char *car, const char *track);
  int GetBestLapTime(const char *track);
  void GetBestLap(const char *car, const char *track, const char *cid, RResultRecord *result);
  void GetBestDistance(const char *car, const char *track, RResultRecord *result);
  void GetBestDistance(const char *track, RResultRecord *result);
  void GetBestDistance(const char *car, const char *track, const char *cid,
                       const char *competitionID, RResultRecord *result);
  int GetCompetitions(const char *pattern, qstring *ids, qstring *names, int count, int *maxID);
  void GetCompCustomers(const char *id, qstring &text);
  void GetCompTracks(const char *id, qstring &text);
  void GetCompResult(const char *id, const char *cid, const char *track, RResultRecord *result);
  int GetHeats(const char *date, qstring *heats, int max);
  int GetHeatDrivers(const char *date, const char *heat, RStatsHeatDrivers *drivers);

  // Lists (rstatslists.cpp)
  bool GetCompetitionStandings(const char *id, RStatsStandings *standings, int sortMode,
                               int customerLimit);
  void GetBestDistances(int n, const char *competitionID, const char *car, const char *track,
                        const char *startDate, RStatsBestDistances *list);
  void GetBestDistances(int n, const char *competitionID, const char *track,
                        RStatsBestDistances *list);
  void GetBestLaps(int n, const char *competitionID, const char *car, const char *track,
                   const char *startDate, RStatsBestLaps *list);
  void GetBestLaps(int n, const char *competitionID, const char *track, RStatsBestLaps *list);

private:
  bool Exchange(const char *command, const RStatsQuery &query); // HTTP, through CallHTTP
  bool SendLink(const RStatsLine &line);                        // refused lines send nothing
  bool LinkBestDistances(int n, const char *competitionID, const char *car, const char *track,
                         const char *startDate, bool allCars, RStatsBestDistances *list);
  bool LinkBestLaps(int n, const char *competitionID, const char *car, const char *track,
                    const char *startDate, bool allCars, RStatsBestLaps *list);

  uint32_t flags_;
  qstring host_;
  int32_t port_;
  int32_t httpPort_;
  qstring baseURL_;
  qstring extension_;
  qstring httpPath_;
  QThread *thread_;
  QNClient *link_;
  qstring reply_;
  std::shared_ptr<RStatsCall> call_; // the running asynchronous call, shared with its worker
  int32_t timeoutMs_;
};
