// The statistics service's commands, each in its HTTP form (a query, an XML
// answer) and its link form (a line, a line of words back).
#include "engine/network/rstatsclient.h"

#include "engine/network/rlog.h"
#include "engine/network/rstatsreply.h"
#include "vendax/core/log.h"

namespace {

// One pointer shared by every client in the process. SetRunLog writes it and AddRaceResult reads
// it; the log is not owned, so it has to be reset to null before the log is destroyed.
RLog *&RunLog() {
  static RLog *log = nullptr;
  return log;
}

// Names travel with '_' for blanks.
void Underscored(const qstring &in, qstring &out) {
  // SetCustomer passes one string as both in and out, so the replacing has to work on out after
  // the copy and must not go back to in.
  out = in;
  out.ReplaceAll(' ', '_');
}

// The way back from Underscored, though not an exact one: "van_Dam" becomes "van Dam", but a name
// that had a real '_' comes back with a blank there too.
void Spaced(qstring &s) { s.ReplaceAll('_', ' '); }

} // namespace

// The result says whether the transfer worked, or in asynchronous mode only that it started.
// GetCustomer and GetCompResult use it; the other callers do without it.
bool RStatsClient::Exchange(const char *command, const RStatsQuery &query) {
  return CallHTTP(command, query.GetCString());
}

// True only when an answer came back. A refused line opens no connection and empties reply_, so
// callers can read reply_ afterwards without checking the result.
bool RStatsClient::SendLink(const RStatsLine &line) {
  if (line.IsRefused()) {
    qwarn("RStatsClient: a word holds a blank ('%s'); command '%s' not sent", line.GetRefusedWord(),
          line.GetCString());
    reply_ = "";
    return false;
  }
  Send(line.GetCString());
  return reply_.IsNotEmpty();
}

void RStatsClient::GetCustomer(const char *cid, RStatsCustomer *customer) {
  if (!IsEnabled() || !customer) return;
  bool failed = false;
  // Without an id nothing is sent: both names are emptied, so the last test below turns the first
  // name into "no_name". customer->cid keeps what it held.
  if (!cid || !cid[0]) {
    reply_ = "- -";
    customer->firstName = customer->lastName = "";
  } else if (UsesHTTP()) {
    failed = !Exchange("getcustomer", RStatsQuery().Add("cid=", cid));
    customer->cid = cid;
    RStatsXmlReply x(reply_);
    x.Text("customer.firstname", customer->firstName);
    x.Text("customer.lastname", customer->lastName);
  } else {
    SendLink(RStatsLine("getcustomer").Word(cid));
    customer->cid = cid;
    // The link answers with one text for the whole name, so "Ann_Smith" ends up as the first name
    // "Ann Smith" with no last name.
    customer->firstName = reply_;
    customer->lastName = "";
  }
  // The service's names carry '_' for blanks; the stand-ins keep theirs.
  Spaced(customer->firstName);
  Spaced(customer->lastName);
  // Trimming has to follow Spaced: "Ann_" first becomes "Ann " and then "Ann". In the other order
  // the blank would stay, and a lone "_" would not count as empty below.
  customer->firstName.CutTrailingSpaces();
  customer->lastName.CutTrailingSpaces();
  // A failed HTTP call is told apart from a customer without a name. It is tested first because
  // the names are usually empty in that case too.
  if (failed)
    customer->firstName = "no_database";
  else if (customer->firstName.IsEmpty() && customer->lastName.IsEmpty())
    customer->firstName = "no_name";
}

void RStatsClient::SetCustomer(const RStatsCustomer &customer) {
  if (!IsEnabled()) return;
  // Customer "0" cannot be redefined; the request ends here on either transport.
  if (customer.cid == "0") {
    qwarn("Attempt to define customer '%s' - rejected", customer.cid.GetCString());
    return;
  }
  qstring first(customer.firstName), last;
  // Trimmed before the blanks are replaced, otherwise a trailing blank would turn into a '_' and
  // be stored as part of the name.
  first.CutTrailingSpaces();
  Underscored(first, first);
  Underscored(customer.lastName, last);
  if (UsesHTTP()) {
    Exchange("setcustomer", RStatsQuery()
                                .Add("cid=", customer.cid.GetCString())
                                .Add("&firstname=", first.GetCString())
                                .Add("&lastname=", last.GetCString()));
  } else {
    RStatsLine line("setcustomer");
    line.Word(customer.cid.GetCString()).Word(first.GetCString());
    if (last.IsNotEmpty()) line.Word(last.GetCString());
    SendLink(line);
  }
}

int RStatsClient::GetMaxCID() {
  if (UsesHTTP())
    CallHTTP("getmaxcid", "");
  else
    Send("getmaxcid");
  // The number is read from the plain reply text in the same way for both transports, with no XML
  // lookup.
  return vkStatsReplyInt(reply_.GetCString());
}

void RStatsClient::GetCompetition(const char *id, RStatsCompetition *competition) {
  if (!IsEnabled() || !competition) return;
  if (UsesHTTP()) {
    Exchange("getcompetition", RStatsQuery().Add("competition_id=", id));
    RStatsXmlReply x(reply_);
    x.Text("competition.name", competition->name);
    // A bare "_" stands for an empty name. It has to be caught before Spaced, which would turn it
    // into a single blank.
    if (competition->name == "_") competition->name = "";
  } else {
    SendLink(RStatsLine("getcompetition").Word(id));
    competition->name = reply_;
  }
  Spaced(competition->name);
}

void RStatsClient::SetCompetition(const RStatsCompetition &competition) {
  if (!IsEnabled()) return;
  if (UsesHTTP()) {
    Exchange("setcompetition", RStatsQuery()
                                   .Add("competition_id=", competition.id.GetCString())
                                   .Add("&name=", competition.name.GetCString()));
  } else {
    // Only the link form needs this: its words are split on blanks, and SendLink refuses a line
    // with a blank inside a word.
    qstring name;
    Underscored(competition.name, name);
    SendLink(
        RStatsLine("setcompetition").Word(competition.id.GetCString()).Word(name.GetCString()));
  }
}

void RStatsClient::AddRaceResult(const RResultRecord &r) {
  if (!IsEnabled()) return;
  if (UsesHTTP()) {
    RStatsQuery q;
    q.Add("cid=", r.cid.GetCString())
        .Add("&car=", r.car.GetCString())
        .Add("&track=", r.track.GetCString())
        .Add("&competition_id=", r.competition_id.GetCString())
        .Add("&distance=", r.distance)
        .Add("&bestlap=", r.bestlap)
        .Add("&time_driven=", r.time_driven)
        .Add("&penalty=", r.penalty)
        .Add("&laps=", r.laps)
        .Add("&heat=", r.heat)
        .Add("&level=", r.level)
        .Add("&rank_type=", r.rank_type)
        .Add("&ghostfile=", r.ghostfile.GetCString());
    // The run's date and time go along only while the log is recording; otherwise the result is
    // sent without them. The link form below does not carry them at all.
    RLog *log = RunLog();
    if (log && (log->GetState() & RLog::LOGGING))
      q.Add("&racedate=", log->GetRunDate()).Add("&racetime=", log->GetRunTime());
    Exchange("addraceresult", q);
    return;
  }
  // The service knows these nine values by their place, so their order is fixed; heat, level,
  // rank_type and ghostfile travel only over HTTP. In the loop below neither an answer nor silence
  // ends the repeats. Only a refused line does, since it would be refused again each time.
  RStatsLine line("race");
  line.Word(r.cid.GetCString())
      .Word(r.car.GetCString())
      .Word(r.track.GetCString())
      .Word(r.competition_id.GetCString())
      .Word(r.distance)
      .Word(r.bestlap)
      .Word(r.time_driven)
      .Word(r.penalty)
      .Word(r.laps);
  // The link has no acknowledgement of its own: the result goes five times.
  for (int i = 0; i < 5; i++)
    if (!SendLink(line) && line.IsRefused()) break;
}

void RStatsClient::GetLastRace(const char *cid, RResultRecord *r) {
  if (!IsEnabled() || !r) return;
  // Cleared first, so that after a failed or empty answer the record holds nothing but the cid.
  r->Clear();
  r->cid = cid;
  if (UsesHTTP()) {
    Exchange("getlastrace", RStatsQuery().Add("cid=", cid));
    if (reply_.IsEmpty()) return;
    RStatsXmlReply x(reply_);
    x.Text("lastrace.car", r->car);
    x.Text("lastrace.track", r->track);
    r->distance = x.Int("lastrace.distance");
    r->time_driven = x.Int("lastrace.time_driven");
    r->competition_id = x.Int("lastrace.competition_id");
    r->penalty = x.Int("lastrace.penalty");
    r->laps = x.Int("lastrace.laps");
    r->level = x.Int("lastrace.level");
    r->heat = x.Int("lastrace.heat");
    return;
  }
  SendLink(RStatsLine("getlastrace").Word(cid));
  // The service's own word for no result; it is taken quietly, while any other short line gets the
  // warning below.
  if (reply_ == "FAIL") return;
  RStatsWords w(reply_);
  if (w.Count() > 7) {
    r->car = w.Word(0);
    r->track = w.Word(1);
    r->distance = w.Int(2);
    r->time_driven = w.Int(3);
    r->competition_id = w.Word(4);
    r->penalty = w.Int(5);
    r->bestlap = w.Int(6);
    r->laps = w.Int(7);
    r->level = w.Int(8);
    r->heat = w.Int(9);
  } else {
    qwarn("RStatsClient:GetLastRace(); response has less than 8 fields (%s)", reply_.GetCString());
  }
}

// 0 means the client is disabled and -1 that HTTP brought no answer, so only larger values can be
// ranks. The link's text is read by vkStatsReplyInt instead.
int RStatsClient::RankDistance(const char *car, const char *track, int distance) {
  if (!IsEnabled()) return 0;
  if (UsesHTTP()) {
    Exchange("rankdistance",
             RStatsQuery().Add("car=", car).Add("&track=", track).Add("&distance=", distance));
    return reply_.IsEmpty() ? -1 : RStatsXmlReply(reply_).Int("rank");
  }
  SendLink(RStatsLine("rankdistance").Word(car).Word(track).Word(distance));
  return vkStatsReplyInt(reply_.GetCString());
}

// Works as RankDistance does, with the same 0 for a disabled client and -1 for an empty HTTP
// reply.
int RStatsClient::RankLapTime(const char *car, const char *track, int laptime) {
  if (!IsEnabled()) return 0;
  if (UsesHTTP()) {
    Exchange("ranklaptime",
             RStatsQuery().Add("car=", car).Add("&track=", track).Add("&laptime=", laptime));
    return reply_.IsEmpty() ? -1 : RStatsXmlReply(reply_).Int("rank");
  }
  SendLink(RStatsLine("ranklaptime").Word(car).Word(track).Word(laptime));
  return vkStatsReplyInt(reply_.GetCString());
}

// The best lap of one customer in one competition. LinkBestDistances calls this for each entry,
// with "*" as the car when its list covers all cars.
int RStatsClient::GetBestLapTime(const char *competitionID, const char *cid, const char *car,
                                 const char *track) {
  if (!IsEnabled()) return 0;
  if (UsesHTTP()) {
    Exchange("getbestlap", RStatsQuery()
                               .Add("car=", car)
                               .Add("&track=", track)
                               .Add("&competition_id=", competitionID)
                               .Add("&cid=", cid));
    // No answer gives 0, the value that LapFirst treats as no time.
    return reply_.IsEmpty() ? 0 : RStatsXmlReply(reply_).Int("bestlap.laptime");
  }
  // The link uses one command word for all its best lap questions and tells them apart by the
  // words that follow: four here, car and track in the next form, a star and the track in the
  // last.
  SendLink(RStatsLine("getbestlap").Word(competitionID).Word(cid).Word(car).Word(track));
  return vkStatsReplyInt(reply_.GetCString());
}

int RStatsClient::GetBestLapTime(const char *car, const char *track) {
  if (!IsEnabled()) return 0;
  if (UsesHTTP()) {
    Exchange("getbestlap", RStatsQuery().Add("car=", car).Add("&track=", track));
    return reply_.IsEmpty() ? 0 : RStatsXmlReply(reply_).Int("bestlap.laptime");
  }
  SendLink(RStatsLine("getbestlap").Word(car).Word(track));
  return vkStatsReplyInt(reply_.GetCString());
}

int RStatsClient::GetBestLapTime(const char *track) {
  if (!IsEnabled()) return 0;
  if (UsesHTTP()) {
    Exchange("getbestlap", RStatsQuery().Add("track=", track));
    // No answer gives -1 in this form, so a caller has to test for a positive time and not just
    // for 0.
    return reply_.IsEmpty() ? -1 : RStatsXmlReply(reply_).Int("bestlap.laptime");
  }
  // Append adds its text as it stands, so the blank that separates the star from the command is
  // part of the text.
  SendLink(RStatsLine("getbestlap").Append(" *").Word(track));
  return vkStatsReplyInt(reply_.GetCString());
}

// r is not cleared here: with no usable answer it keeps what the caller put in, and car and track
// are never written to it.
void RStatsClient::GetBestLap(const char *car, const char *track, const char *cid,
                              RResultRecord *r) {
  if (!IsEnabled() || !r) return;
  if (UsesHTTP()) {
    RStatsQuery q;
    q.Add("car=", car).Add("&track=", track);
    // A null cid asks for the best lap of any driver. Only the HTTP form can narrow the search to
    // one driver.
    if (cid) q.Add("&cid=", cid);
    Exchange("getbestlap", q);
    if (reply_.IsEmpty()) return;
    RStatsXmlReply x(reply_);
    x.Text("bestlap.cid", r->cid);
    r->bestlap = x.Int("bestlap.laptime");
    x.Text("bestlap.racedate", r->racedate);
    x.Text("bestlap.racetime", r->racetime);
    return;
  }
  SendLink(RStatsLine("getbestlap").Word(car).Word(track));
  RStatsWords w(reply_);
  // The lap time comes first, then the customer: "83450 12" gives bestlap 83450 and cid "12". A
  // single word or an empty reply leaves r as it was.
  if (w.Count() > 1) {
    r->bestlap = w.Int(0);
    r->cid = w.Word(1);
  }
}

namespace {

// Does not test for an empty reply; each of the three GetBestDistance forms returns before calling
// this when there is none.
void ReadBestDistance(const qstring &reply, RResultRecord *r) {
  RStatsXmlReply x(reply);
  r->distance = x.Int("bestdistance.distance");
  x.Text("bestdistance.cid", r->cid);
  r->time_driven = x.Int("bestdistance.time_driven");
}

// The order is distance, time driven, customer: "15230 600 12" gives distance 15230, time_driven
// 600 and cid "12". An empty or one-word reply leaves r unchanged.
void ReadLinkBestDistance(const qstring &reply, RResultRecord *r) {
  RStatsWords w(reply);
  if (w.Count() <= 1) return;
  r->distance = w.Int(0);
  r->time_driven = w.Int(1);
  r->cid = w.Word(2);
}

} // namespace

void RStatsClient::GetBestDistance(const char *car, const char *track, RResultRecord *r) {
  if (!IsEnabled() || !r) return;
  if (UsesHTTP()) {
    Exchange("getbestdistance", RStatsQuery().Add("car=", car).Add("&track=", track));
    // Returns before car and track are set, so r stays wholly as the caller left it. On the link
    // path those two are set even when no answer came, so they do not show that a result was
    // found.
    if (reply_.IsEmpty()) return;
    ReadBestDistance(reply_, r);
  } else {
    SendLink(RStatsLine("getbestdistance").Word(car).Word(track));
    ReadLinkBestDistance(reply_, r);
  }
  r->car = car;
  r->track = track;
}

void RStatsClient::GetBestDistance(const char *track, RResultRecord *r) {
  if (!IsEnabled() || !r) return;
  if (UsesHTTP()) {
    Exchange("getbestdistance", RStatsQuery().Add("track=", track));
    if (reply_.IsEmpty()) return;
    ReadBestDistance(reply_, r);
    r->track = track;
  } else {
    SendLink(RStatsLine("getbestdistance").Append(" *").Word(track));
    ReadLinkBestDistance(reply_, r);
    // The question was for any car and the link's answer does not name one, so a car left over
    // from an earlier use of r is removed.
    r->car = "";
    r->track = track;
  }
}

void RStatsClient::GetBestDistance(const char *car, const char *track, const char *cid,
                                   const char *competitionID, RResultRecord *r) {
  if (!IsEnabled() || !r) return;
  if (UsesHTTP()) {
    Exchange("getbestdistance", RStatsQuery()
                                    .Add("car=", car)
                                    .Add("&track=", track)
                                    .Add("&cid=", cid)
                                    .Add("&competition_id=", competitionID));
    if (reply_.IsEmpty()) return;
    ReadBestDistance(reply_, r);
    r->competition_id = competitionID;
  } else {
    SendLink(RStatsLine("getbestdistance").Word(competitionID).Word(cid).Word(car).Word(track));
    // The same test as in ReadLinkBestDistance, so the competition is set exactly when the
    // result's values are; the two have to change together.
    if (RStatsWords(reply_).Count() > 1) r->competition_id = competitionID;
    ReadLinkBestDistance(reply_, r);
  }
  r->car = car;
  r->track = track;
}

// maxID is filled only over HTTP. The link's reader does not get it, so there *maxID keeps the
// caller's value, which should be set beforehand. ids and names each need room for count strings.
int RStatsClient::GetCompetitions(const char *pattern, qstring *ids, qstring *names, int count,
                                  int *maxID) {
  if (UsesHTTP()) {
    CallHTTP("getcompetitions", RStatsQuery().Add("pattern=", pattern).GetCString());
    return vkStatsReadCompetitions(reply_, ids, names, count, maxID);
  }
  SendLink(RStatsLine("getcompetitions").Word(pattern));
  return vkStatsReadLinkCompetitions(reply_, ids, names, count);
}

// Hands back the ids as one text, which GetCompetitionStandings splits into words. A disabled
// client leaves text untouched, so the caller should pass it in empty.
void RStatsClient::GetCompCustomers(const char *id, qstring &text) {
  if (!IsEnabled()) return;
  if (UsesHTTP()) {
    Exchange("getcompcustomers", RStatsQuery().Add("competition_id=", id));
    RStatsXmlReply(reply_).Text("cids.cid", text);
  } else {
    SendLink(RStatsLine("getcompcustomers").Word(id));
    text = reply_;
  }
}

void RStatsClient::GetCompTracks(const char *id, qstring &text) {
  if (!IsEnabled()) return;
  if (UsesHTTP()) {
    Exchange("getcomptracks", RStatsQuery().Add("competition_id=", id));
    RStatsXmlReply(reply_).Text("tracks.track", text);
  } else {
    SendLink(RStatsLine("getcomptracks").Word(id));
    text = reply_;
  }
}

// GetCompetitionStandings calls this once for each customer and track. The record is cleared first
// and gets its ids only on success, so a pair without a result adds nothing left over from an
// earlier one.
void RStatsClient::GetCompResult(const char *id, const char *cid, const char *track,
                                 RResultRecord *r) {
  if (!IsEnabled() || !r) return;
  reply_ = "";
  r->Clear();
  bool ok;
  if (UsesHTTP()) {
    // Both conditions are needed: a transfer can succeed with an empty body, and that counts as no
    // result.
    ok = Exchange(
             "getcompresult",
             RStatsQuery().Add("competition_id=", id).Add("&cid=", cid).Add("&track=", track)) &&
         reply_.IsNotEmpty();
    if (ok) {
      RStatsXmlReply x(reply_);
      x.Text("competitionresult.car", r->car);
      x.Text("competitionresult.track", r->track);
      r->distance = x.Int("competitionresult.distance");
      r->time_driven = x.Int("competitionresult.time_driven");
      r->penalty = x.Int("competitionresult.penalty");
      // The service calls this value laptime, while the record keeps it as bestlap.
      r->bestlap = x.Int("competitionresult.laptime");
    }
  } else {
    SendLink(RStatsLine("getcompresult").Word(id).Word(cid).Word(track));
    RStatsWords w(reply_);
    // Six words are needed because the fields below read places 0 to 5; a shorter line is taken as
    // no result.
    ok = w.Count() > 5;
    if (ok) {
      r->car = w.Word(0);
      r->track = w.Word(1);
      r->distance = w.Int(2);
      r->time_driven = w.Int(3);
      r->penalty = w.Int(4);
      r->bestlap = w.Int(5);
    }
  }
  if (ok) {
    // The ids come from the question and not from the answer, and are set only when there was a
    // result to go with them.
    r->competition_id = id;
    r->cid = cid;
  }
}

// Has no link form: it goes over HTTP whatever UsesHTTP says, so Load must have set the base URL.
// heats needs room for max strings, the same limit that is sent to the service.
int RStatsClient::GetHeats(const char *date, qstring *heats, int max) {
  CallHTTP("getheats", RStatsQuery().Add("date=", date).Add("&max=", max).GetCString());
  return vkStatsReadHeats(reply_, heats, max);
}

// Also HTTP only, like GetHeats. heat is passed as text, so an entry from the GetHeats list can be
// used as it is.
int RStatsClient::GetHeatDrivers(const char *date, const char *heat, RStatsHeatDrivers *drivers) {
  CallHTTP("getheatdrivers", RStatsQuery().Add("date=", date).Add("&heat=", heat).GetCString());
  return vkStatsReadHeatDrivers(reply_, drivers);
}

// Static because the log serves every client. Null is allowed and makes later results go out
// without a run date and time.
void RStatsClient::SetRunLog(RLog *log) { RunLog() = log; }
