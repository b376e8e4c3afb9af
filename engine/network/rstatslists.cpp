// The statistics client's lists: competition standings built from one
// result a customer and track, and the best-distance and best-lap lists.
#include "engine/network/rstatsclient.h"

#include "engine/network/rstatsreply.h"
#include "vendax/core/log.h"
#include "vendax/core/qsplit.h"

#include <utility>

namespace {

// Lap times: a positive time comes before a larger one and before 0.
bool LapFirst(const RResultRecord &a, const RResultRecord &b) {
  // A bestlap of 0 means no time and must not win as the smallest number. Times 81000, 0, 79500
  // sort like this: 79500 is swapped with 81000, giving 79500, 0, 81000; then 81000 is swapped
  // with 0, giving 79500, 81000, 0.
  return a.bestlap > 0 && (b.bestlap == 0 || a.bestlap < b.bestlap);
}
bool DistanceFirst(const RResultRecord &a, const RResultRecord &b) {
  return a.distance > b.distance;
}

// An exchange sort: every later record that comes first is swapped in at
// once, so equal records keep no particular order but whole records move.
template <typename Before, typename At> void ExchangeSort(int count, At at, Before before) {
  for (int p = 0; p < count - 1; p++)
    for (int q = p + 1; q < count; q++)
      if (before(at(q), at(p))) std::swap(at(q), at(p));
}

// Keeps n within the 50 entries that both list types hold, because the reply readers are given n
// as their limit; a negative n becomes 0.
int CapList(int n, const char *what) {
  if (n > 50) {
    qwarn("RStatsClient:%s(); n too large (%d)", what, n);
    return 50;
  }
  return n < 0 ? 0 : n;
}

// The best-list commands' keys: the car and the start date only when given.
RStatsQuery BestListQuery(int n, const char *competitionID, const char *car, const char *track,
                          const char *startDate) {
  RStatsQuery q;
  q.Add("n=", n).Add("&track=", track).Add("&competition_id=", competitionID);
  if (car && car[0]) q.Add("&car=", car);
  if (startDate && startDate[0]) {
    // The service gets a full moment, so the caller's date is extended to midnight; startDate
    // itself stays unchanged.
    qstring date(startDate);
    date += "-00:00:00.0";
    q.Add("&start_date=", date.GetCString());
  }
  return q;
}

} // namespace

// Fetches the customers, then the tracks, then one result for each pair, all in blocking calls
// unless the client is asynchronous. With 20 customers and 5 tracks that is 2 + 20 * 5 = 102
// exchanges, which is why a caller may want customerLimit.
bool RStatsClient::GetCompetitionStandings(const char *id, RStatsStandings *s, int sortMode,
                                           int customerLimit) {
  s->Clear();
  qstring text;
  GetCompCustomers(id, text);
  {
    QSplit words(text.GetCString());
    int n = words.GetCount();
    if (n > RStatsStandings::MAX_CUSTOMERS) {
      qwarn("RStatsClient: too many customers in competition %s", id);
      n = RStatsStandings::MAX_CUSTOMERS;
    }
    for (int i = 0; i < n; i++) s->cid[i] = words.GetArg(i);
    s->customers = n;
  }
  // Gives up before the costly part: the customer ids are filled in by now, but tracks is still 0
  // and no result has been fetched. A limit of 0 or less means no limit.
  if (customerLimit > 0 && customerLimit < s->customers) return false;
  // GetCompTracks leaves text untouched on a disabled client, and customer ids must not be split
  // as track names.
  text = "";
  GetCompTracks(id, text);
  {
    QSplit words(text.GetCString());
    int n = words.GetCount();
    if (n > RStatsStandings::MAX_TRACKS) {
      qwarn("RStatsClient: too many tracks in competition %s", id);
      n = RStatsStandings::MAX_TRACKS;
    }
    for (int i = 0; i < n; i++) s->track[i] = words.GetArg(i);
    s->tracks = n;
  }
  for (int c = 0; c < s->customers; c++) {
    for (int t = 0; t < s->tracks; t++) {
      GetCompResult(id, s->cid[c].GetCString(), s->track[t].GetCString(), &s->result[c][t]);
      s->total[c].Add(s->result[c][t]);
    }
    // The totals are sorted below, so each needs its own cid; its row number will no longer say
    // whose it is.
    s->total[c].cid = s->cid[c];
  }
  // Sorting waits until all totals are summed, because the loop above finds a customer's results
  // by row c, and that link is gone once a column has been sorted.
  for (int t = 0; t < s->tracks; t++) {
    auto cell = [s, t](int c) -> RResultRecord & { return s->result[c][t]; };
    if (sortMode == SORT_LAPTIME)
      ExchangeSort(s->customers, cell, LapFirst);
    else
      ExchangeSort(s->customers, cell, DistanceFirst);
  }
  // In lap time mode the totals stay in the order of cid[], since only the columns are ranked by
  // lap.
  if (sortMode != SORT_LAPTIME)
    ExchangeSort(
        s->customers, [s](int c) -> RResultRecord & { return s->total[c]; }, DistanceFirst);
  return true;
}

void RStatsClient::GetBestDistances(int n, const char *competitionID, const char *car,
                                    const char *track, const char *startDate,
                                    RStatsBestDistances *list) {
  if (!IsEnabled() || !list) return;
  n = CapList(n, "GetBestDistances");
  list->Clear();
  if (!UsesHTTP()) {
    LinkBestDistances(n, competitionID, car, track, startDate, false, list);
    return;
  }
  Exchange("getbestdistances", BestListQuery(n, competitionID, car, track, startDate));
  // The result of Exchange is not needed here: a failed or skipped call leaves reply_ empty, and
  // the list has already been cleared.
  vkStatsReadBestDistances(reply_, n, list);
}

void RStatsClient::GetBestDistances(int n, const char *competitionID, const char *track,
                                    RStatsBestDistances *list) {
  if (!IsEnabled() || !list) return;
  // Over HTTP, leaving out the car key is enough to ask for every car, so null car and date go to
  // the longer form, which also limits n and clears the list. The link needs a "*" in the line
  // instead and so takes its own way below.
  if (UsesHTTP()) {
    GetBestDistances(n, competitionID, nullptr, track, nullptr, list);
    return;
  }
  n = CapList(n, "GetBestDistances");
  list->Clear();
  LinkBestDistances(n, competitionID, nullptr, track, nullptr, true, list);
}

void RStatsClient::GetBestLaps(int n, const char *competitionID, const char *car, const char *track,
                               const char *startDate, RStatsBestLaps *list) {
  if (!IsEnabled() || !list) return;
  n = CapList(n, "GetBestLaps");
  list->Clear();
  if (!UsesHTTP()) {
    LinkBestLaps(n, competitionID, car, track, startDate, false, list);
    return;
  }
  Exchange("getbestlaps", BestListQuery(n, competitionID, car, track, startDate));
  vkStatsReadBestLaps(reply_, n, list);
}

void RStatsClient::GetBestLaps(int n, const char *competitionID, const char *track,
                               RStatsBestLaps *list) {
  if (!IsEnabled() || !list) return;
  // As with the distances: HTTP passes through the longer form with no car, while the link branch
  // has to limit n and clear the list itself.
  if (UsesHTTP()) {
    GetBestLaps(n, competitionID, nullptr, track, nullptr, list);
    return;
  }
  n = CapList(n, "GetBestLaps");
  list->Clear();
  LinkBestLaps(n, competitionID, nullptr, track, nullptr, true, list);
}

bool RStatsClient::LinkBestDistances(int n, const char *competitionID, const char *car,
                                     const char *track, const char *startDate, bool allCars,
                                     RStatsBestDistances *list) {
  RStatsLine line("getbestdistances");
  line.Word(n).Word(competitionID);
  if (allCars)
    line.Append(" *").Word(track);
  else {
    line.Word(track);
    if (car) line.Word(car);
    if (startDate) line.Word(startDate);
  }
  SendLink(line);
  // The list is read out of reply_ before the loop, because GetCustomer and GetBestLapTime below
  // overwrite reply_ with their own answers.
  const int count = vkStatsReadLinkDistances(reply_, n, list);
  for (int i = 0; i < count; i++) {
    RStatsBestDistances::Entry &e = list->entry[i];
    RStatsCustomer customer;
    // The link's answer has no names or best laps, so each entry costs two further exchanges: a
    // full list of 50 opens 1 + 50 * 2 = 101 connections, one after another.
    GetCustomer(e.cid.GetCString(), &customer);
    e.name = customer.firstName;
    e.name += " ";
    e.name += customer.lastName;
    e.bestlap = GetBestLapTime(competitionID, e.cid.GetCString(), allCars ? "*" : car, track);
  }
  return count > 0;
}

bool RStatsClient::LinkBestLaps(int n, const char *competitionID, const char *car,
                                const char *track, const char *startDate, bool allCars,
                                RStatsBestLaps *list) {
  RStatsLine line("getbestlaps");
  line.Word(n).Word(competitionID);
  if (allCars)
    line.Append(" *").Word(track);
  else
    line.Word(car ? car : "").Word(track).Word(startDate ? startDate : "");
  SendLink(line);
  // Read in full before the names are looked up, since GetCustomer replaces reply_. Lap times come
  // with the list, so each entry costs only one more exchange.
  const int count = vkStatsReadLinkLaps(reply_, n, !allCars, list);
  for (int i = 0; i < count; i++) {
    RStatsBestLaps::Entry &e = list->entry[i];
    RStatsCustomer customer;
    GetCustomer(e.cid.GetCString(), &customer);
    e.name = customer.firstName;
    e.name += " ";
    e.name += customer.lastName;
  }
  return count > 0;
}
