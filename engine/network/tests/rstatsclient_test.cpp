// The statistics client over HTTP against a server the test starts on
// 127.0.0.1: the URL table, every command's query and how its answer is
// read, the defaults when there is no answer, numbered list items, and the
// asynchronous call.
#include "engine/network/rstatsclient.h"
#include "engine/network/rstatsreply.h"
#include "engine/network/tests/statstest.h"
#include "vendax/core/log.h"
#include "vendax/core/qtimer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <functional>
#include <string>

using statstest::MakeClient;
using statstest::Tail;

namespace {

// A server answering every target with the body set for the command name
// ("ext_<name>.php"), 404 for the others.
struct Service {
  // Replaces the whole table, so a command missing from the new map gets 404 from then on. The
  // lock is needed because the server's handler reads the table while the test thread is inside a
  // client call.
  void Set(const std::map<std::string, std::string> &b) {
    std::lock_guard<std::mutex> lock(mutex);
    bodies = b;
  }
  // Changes or adds the body of one command and leaves the others as they are, so a test can alter
  // an answer between two calls.
  void Set(const std::string &command, const std::string &body) {
    std::lock_guard<std::mutex> lock(mutex);
    bodies[command] = body;
  }
  // The mutex and the table stand before the server on purpose: members are made in order and
  // destroyed in reverse, so the handler, which reaches both through its captured pointer, runs
  // only while they exist.
  std::mutex mutex;
  std::map<std::string, std::string> bodies;
  RHttpTestServer server{[this](const std::string &target) {
    const std::string tail = Tail(target);
    std::lock_guard<std::mutex> lock(mutex);
    // A prefix test that takes in the ".php" after the name. Without it the entry "getbestlap"
    // would also answer "ext_getbestlaps.php", since the map visits the shorter name first.
    for (auto &kv : bodies)
      if (tail.rfind("ext_" + kv.first + ".php", 0) == 0)
        return RHttpTestServer::Reply{200, kv.second};
    // With an empty table this is the reply to all commands, which is enough for tests that look
    // only at the targets.
    return RHttpTestServer::Reply{404, "no"};
  }};
  // The newest target from "ext_" on, query included, or an empty string when no request has come.
  // It is meaningful after a synchronous call, whose request has arrived by the time the call
  // returns.
  std::string Last() const {
    auto t = server.GetTargets();
    return t.empty() ? std::string() : Tail(t.back());
  }
};

} // namespace

// The rows differ from the defaults by one setting or argument each. They show that a missing dot
// before the extension and a missing slash before the path are added, and that the question mark
// appears only with a non-empty query.
TEST(StatsClient, UrlTableFromSettings) {
  vtest::TempDir dir;
  struct Case {
    std::map<std::string, std::string> settings;
    const char *command, *query;
    // True leaves off the "ext_" prefix, so "ping" ends in "/ping.php" instead of "/ext_ping.php".
    // A command with a slash of its own, such as "sub/ping", goes without the prefix even when
    // this is false.
    bool forcePath;
    const char *tail; // after "http://127.0.0.1:80"
  } cases[] = {
      {{}, "getcustomer", "cid=12", false, "/didovedozid/ext_getcustomer.php?cid=12"},
      {{{"statsclient.extension", ".php"}}, "ping", "", false, "/didovedozid/ext_ping.php"},
      {{{"statsclient.extension", ""}}, "ping", "", false, "/didovedozid/ext_ping"},
      {{{"statsclient.extension", "asp"}}, "ping", "", false, "/didovedozid/ext_ping.asp"},
      {{{"statsclient.http_path", "stats"}}, "ping", "a=1", false, "/stats/ext_ping.php?a=1"},
      {{{"statsclient.http_path", "/stats"}}, "sub/ping", "", false, "/stats/sub/ping.php"},
      {{}, "ping", "", true, "/didovedozid/ping.php"},
  };
  for (const Case &c : cases) {
    // No server is needed on port 80, as the test only compares the text of the URL.
    auto client = MakeClient(dir, 80, 0, c.settings);
    qstring url;
    client->BuildURL(c.command, c.query, url, c.forcePath);
    EXPECT_EQ(std::string("http://127.0.0.1:80") + c.tail, url.GetCString()) << c.command;
  }
}

TEST(StatsClient, OffUnlessEnabledAndLinkUnlessHttp) {
  vtest::TempDir dir;
  QInfo info(dir.file("s.ini").c_str(), QInfo::NO_WARN_MISSING);
  RStatsClient fresh;
  EXPECT_TRUE(fresh.IsEnabled()); // made on, until settings say otherwise
  // The file does not exist, so what is checked here is the default for a missing enable setting:
  // loading turns the client off.
  fresh.Load(&info, "statsclient");
  EXPECT_FALSE(fresh.IsEnabled());
  auto http = MakeClient(dir, 80);
  EXPECT_TRUE(http->UsesHTTP());
  // A third argument other than 0 selects the link instead of HTTP; left out, as in the call
  // before, it gives an HTTP client.
  auto link = MakeClient(dir, 80, 9);
  EXPECT_FALSE(link->UsesHTTP());
  info.SetFlags(0);
}

// Letters, digits and the four marks - _ . ~ pass unchanged; other characters become a percent
// sign and two hex digits. A space becomes %20, not a plus sign.
TEST(StatsClient, ValuesAreEncodedSoTheyNeverAddAKey) {
  qstring out;
  vkStatsURLEncode("a b&c=d/e-_.~Z9%", out);
  EXPECT_STREQ("a%20b%26c%3Dd%2Fe-_.~Z9%25", out.GetCString());
  RStatsQuery q;
  // The first argument is key text and goes in raw, with its own & and = signs; only the value is
  // encoded. The & and = inside "1&admin=1" become %26 and %3D, so a server still sees the single
  // key cid.
  q.Add("cid=", "1&admin=1").Add("&n=", -3);
  EXPECT_STREQ("cid=1%26admin%3D1&n=-3", q.GetCString());
}

// Every command's target: the command and its keys in order, values as given.
TEST(StatsClient, EveryHttpCommandSendsItsKeysInOrder) {
  vtest::TempDir dir;
  // No bodies are set, so the calls below all get 404. The server records the target before that
  // matters, and the answers are not looked at.
  Service svc;
  auto c = MakeClient(dir, svc.server.GetPort());
  RResultRecord r;
  RStatsCustomer cu, got;
  RStatsCompetition co, gotCo;
  qstring text, ids[2], names[2];
  int maxID = 0;
  RStatsHeatDrivers drivers;
  // The numbers differ from each other so that two keys with swapped values would show up in the
  // target.
  r.cid = "7";
  r.car = "gt 2";
  r.track = "oval";
  r.competition_id = "3";
  r.distance = 1200;
  r.bestlap = 61000;
  r.time_driven = 120000;
  r.penalty = 5;
  r.laps = 2;
  r.heat = 4;
  r.level = 1;
  r.rank_type = 0;
  r.ghostfile = "g.ghost";
  cu.cid = "9";
  // SetCustomer drops the space at the end and writes the inner one as an underscore, giving
  // "John_Paul". The competition's name gets no such treatment: its space is encoded as %20.
  cu.firstName = "John Paul ";
  cu.lastName = "Doe";
  co.id = "5";
  co.name = "Spring Cup";
  // The order of the rows matters. The record r is the input of AddRaceResult and later the output
  // of GetLastRace and others, which may clear or overwrite it, so the row that sends it must come
  // before those that fill it.
  const struct {
    std::function<void()> call;
    const char *target;
  } cases[] = {
      {[&] { c->GetCustomer("12", &got); }, "ext_getcustomer.php?cid=12"},
      {[&] { c->SetCustomer(cu); }, "ext_setcustomer.php?cid=9&firstname=John_Paul&lastname=Doe"},
      {[&] { c->GetMaxCID(); }, "ext_getmaxcid.php"},
      {[&] { c->GetCompetition("5", &gotCo); }, "ext_getcompetition.php?competition_id=5"},
      {[&] { c->SetCompetition(co); }, "ext_setcompetition.php?competition_id=5&name=Spring%20Cup"},
      {[&] { c->AddRaceResult(r); },
       "ext_addraceresult.php?cid=7&car=gt%202&track=oval&competition_id=3&distance=1200&bestlap="
       "61000"
       "&time_driven=120000&penalty=5&laps=2&heat=4&level=1&rank_type=0&ghostfile=g.ghost"},
      {[&] { c->GetLastRace("7", &r); }, "ext_getlastrace.php?cid=7"},
      {[&] { c->RankDistance("gt", "oval", 900); },
       "ext_rankdistance.php?car=gt&track=oval&distance=900"},
      {[&] { c->RankLapTime("gt", "oval", 61000); },
       "ext_ranklaptime.php?car=gt&track=oval&laptime=61000"},
      {[&] { c->GetBestLapTime("3", "7", "gt", "oval"); },
       "ext_getbestlap.php?car=gt&track=oval&competition_id=3&cid=7"},
      {[&] { c->GetBestLapTime("gt", "oval"); }, "ext_getbestlap.php?car=gt&track=oval"},
      {[&] { c->GetBestLapTime("oval"); }, "ext_getbestlap.php?track=oval"},
      {[&] { c->GetBestLap("gt", "oval", "7", &r); }, "ext_getbestlap.php?car=gt&track=oval&cid=7"},
      {[&] { c->GetBestLap("gt", "oval", nullptr, &r); }, "ext_getbestlap.php?car=gt&track=oval"},
      {[&] { c->GetBestDistance("gt", "oval", &r); }, "ext_getbestdistance.php?car=gt&track=oval"},
      {[&] { c->GetBestDistance("oval", &r); }, "ext_getbestdistance.php?track=oval"},
      {[&] { c->GetBestDistance("gt", "oval", "7", "3", &r); },
       "ext_getbestdistance.php?car=gt&track=oval&cid=7&competition_id=3"},
      {[&] { c->GetCompetitions("Sp%", ids, names, 2, &maxID); },
       "ext_getcompetitions.php?pattern=Sp%25"},
      {[&] { c->GetCompCustomers("3", text); }, "ext_getcompcustomers.php?competition_id=3"},
      {[&] { c->GetCompTracks("3", text); }, "ext_getcomptracks.php?competition_id=3"},
      {[&] { c->GetCompResult("3", "7", "oval", &r); },
       "ext_getcompresult.php?competition_id=3&cid=7&track=oval"},
      {[&] { c->GetHeats("2026-12-16", ids, 2); }, "ext_getheats.php?date=2026-12-16&max=2"},
      {[&] { c->GetHeatDrivers("2026-12-16", "2", &drivers); },
       "ext_getheatdrivers.php?date=2026-12-16&heat=2"},
  };
  for (const auto &k : cases) {
    k.call();
    EXPECT_EQ(k.target, svc.Last());
  }
  // Together with the comparison in the loop this proves one request per row: a command that asked
  // twice would leave more targets than rows.
  EXPECT_EQ(sizeof cases / sizeof cases[0], svc.server.GetTargets().size());
}

// The bodies hold values that differ from the arguments where both could fill a field, so the
// checks tell what was read from the answer from what was copied from the call.
TEST(StatsClient, HttpAnswersAreReadAtTheirElementPaths) {
  vtest::TempDir dir;
  Service svc;
  svc.Set({
      {"getcustomer", "<?xml version=\"1.0\"?><customer><firstname>John_Paul</firstname>"
                      "<lastname>Doe_</lastname></customer>"},
      {"getmaxcid", "417"},
      {"getcompetition", "<competition><name>Spring_Cup</name></competition>"},
      {"getlastrace",
       "<lastrace><car>gt</car><track>oval</track><distance>2500</distance>"
       "<time_driven>90000</time_driven><competition_id>03</competition_id><penalty>5</penalty>"
       "<laps>2</laps><level>1</level><heat>4</heat></lastrace>"},
      {"rankdistance", "<rank>3</rank>"},
      {"getbestlap", "<bestlap><cid>7</cid><laptime>61234</laptime><racedate>2026-12-01</racedate>"
                     "<racetime>10:00</racetime></bestlap>"},
      {"getbestdistance", "<bestdistance><distance>4000</distance><cid>8</cid>"
                          "<time_driven>70000</time_driven></bestdistance>"},
      {"getcompetitions",
       "<competitions><max_id>9</max_id><competition0><id>4</id><name>A</name></competition0>"
       "<competition1><id>6</id><name>B</name></competition1></competitions>"},
      {"getcompcustomers", "<cids><cid>7 8 9</cid></cids>"},
      {"getcompresult",
       "<competitionresult><car>gt</car><track>oval</track><distance>100</distance>"
       "<time_driven>200</time_driven><penalty>3</penalty><laptime>61000</laptime>"
       "</competitionresult>"},
  });
  auto c = MakeClient(dir, svc.server.GetPort());
  RStatsCustomer cu;
  c->GetCustomer("12", &cu);
  // The answer has no cid element; this one comes from the argument. In the names, underscores
  // turn back into spaces and the one at the end of "Doe_" disappears.
  EXPECT_STREQ("12", cu.cid.GetCString());
  EXPECT_STREQ("John Paul", cu.firstName.GetCString());
  EXPECT_STREQ("Doe", cu.lastName.GetCString());
  qstring full;
  cu.GetFullName(full);
  EXPECT_STREQ("John Paul Doe", full.GetCString());
  // This body is a bare number without any element around it.
  EXPECT_EQ(417, c->GetMaxCID());
  RStatsCompetition co;
  c->GetCompetition("5", &co);
  EXPECT_STREQ("Spring Cup", co.name.GetCString());
  RResultRecord r;
  c->GetLastRace("7", &r);
  EXPECT_STREQ("7", r.cid.GetCString());
  EXPECT_STREQ("gt", r.car.GetCString());
  // The body says "03".
  EXPECT_STREQ("3", r.competition_id.GetCString()); // read as a number
  EXPECT_EQ(2500, r.distance);
  EXPECT_EQ(90000, r.time_driven);
  EXPECT_EQ(5, r.penalty);
  EXPECT_EQ(2, r.laps);
  EXPECT_EQ(1, r.level);
  EXPECT_EQ(4, r.heat);
  EXPECT_EQ(3, c->RankDistance("gt", "oval", 1));
  EXPECT_EQ(61234, c->GetBestLapTime("gt", "oval"));
  RResultRecord best;
  // Without a customer in the call, the cid in the record is the one the server names, here the
  // holder of the best lap.
  c->GetBestLap("gt", "oval", nullptr, &best);
  EXPECT_STREQ("7", best.cid.GetCString());
  // The element is called laptime, the field it lands in bestlap.
  EXPECT_EQ(61234, best.bestlap);
  EXPECT_STREQ("2026-12-01", best.racedate.GetCString());
  RResultRecord dist;
  c->GetBestDistance("gt", "oval", "7", "3", &dist);
  EXPECT_EQ(4000, dist.distance);
  EXPECT_EQ(70000, dist.time_driven);
  // The call asked for customer 7 and the answer says 8: the answer wins. The competition and the
  // car are absent from the answer and are filled from the arguments.
  EXPECT_STREQ("8", dist.cid.GetCString());
  EXPECT_STREQ("3", dist.competition_id.GetCString());
  EXPECT_STREQ("gt", dist.car.GetCString());
  qstring ids[3], names[3];
  int maxID = 0;
  // The result is the number asked for, not the number that came: the body holds two competitions
  // and the call returns 3. A caller has to look at the ids to find the end of the real entries.
  EXPECT_EQ(3, c->GetCompetitions("%", ids, names, 3, &maxID));
  EXPECT_EQ(9, maxID);
  EXPECT_STREQ("4", ids[0].GetCString());
  EXPECT_STREQ("B", names[1].GetCString());
  EXPECT_STREQ("0", ids[2].GetCString()); // asked for more than came: an absent item reads 0
  qstring text;
  c->GetCompCustomers("3", text);
  EXPECT_STREQ("7 8 9", text.GetCString());
  RResultRecord comp;
  c->GetCompResult("3", "7", "oval", &comp);
  EXPECT_EQ(61000, comp.bestlap);
  EXPECT_EQ(3, comp.penalty);
  EXPECT_STREQ("3", comp.competition_id.GetCString());
  EXPECT_STREQ("7", comp.cid.GetCString());
}

// No answer: a 404, a port nobody listens on, an empty 200.
TEST(StatsClient, DefaultsWithoutAnAnswer) {
  vtest::TempDir dir;
  Service empty;
  // An empty body with status 200 counts as a successful call that brought no data, which some
  // commands report differently from a failure.
  empty.Set({{"getcustomer", ""},
             {"getbestlap", ""},
             {"rankdistance", ""},
             {"getlastrace", ""},
             {"getcompresult", ""},
             {"getcompetitions", ""},
             {"getbestdistance", ""}});
  Service missing; // 404 for everything
  int closedPort;
  {
    // Starting a server and letting it go at the end of the block yields a port number that was
    // free a moment ago and on which nobody listens now.
    RHttpTestServer gone([](const std::string &) { return RHttpTestServer::Reply{}; });
    closedPort = gone.GetPort();
  }
  struct Where {
    const char *name;
    int port;
    bool failed; // the call itself failed (not an empty 200)
  } places[] = {{"404", missing.server.GetPort(), true},
                {"unreachable", closedPort, true},
                {"empty reply", empty.server.GetPort(), false}};
  for (const Where &w : places) {
    SCOPED_TRACE(w.name);
    vtest::MessageCapture capture;
    auto c = MakeClient(dir, w.port);
    RStatsCustomer cu;
    c->GetCustomer("12", &cu);
    // The first name tells the two cases apart: "no_database" when the call failed, "no_name" when
    // it succeeded without data.
    EXPECT_STREQ(w.failed ? "no_database" : "no_name", cu.firstName.GetCString());
    EXPECT_STREQ("12", cu.cid.GetCString());
    // The defaults differ between the overloads: -1 when only the track is given, 0 when car and
    // track are given. Callers must not test both with the same value.
    EXPECT_EQ(-1, c->GetBestLapTime("oval"));
    EXPECT_EQ(0, c->GetBestLapTime("gt", "oval"));
    EXPECT_EQ(-1, c->RankDistance("gt", "oval", 5));
    RResultRecord r;
    // A value set beforehand shows that GetLastRace clears the record even without an answer;
    // afterwards only the cid from the argument is filled in.
    r.laps = 9;
    c->GetLastRace("7", &r);
    EXPECT_EQ(0, r.laps);
    EXPECT_STREQ("7", r.cid.GetCString());
    RResultRecord comp;
    c->GetCompResult("3", "7", "oval", &comp);
    // Unlike GetLastRace, this call does not put the cid into the record when there is no data, so
    // an empty cid marks a missing result.
    EXPECT_TRUE(comp.cid.IsEmpty());
    EXPECT_EQ(1, comp.rank_type);
    RResultRecord d;
    // GetBestDistance leaves the caller's record alone without an answer, so a caller that reuses
    // a record would keep the old distance.
    d.distance = 77;
    c->GetBestDistance("gt", "oval", &d);
    EXPECT_EQ(77, d.distance); // unchanged
    qstring ids[2], names[2];
    EXPECT_EQ(0, c->GetCompetitions("%", ids, names, 2, nullptr));
    EXPECT_TRUE(c->GetReply().IsEmpty());
    // The warning must appear for the 404 and the closed port and must be absent for the empty
    // 200, hence a comparison with the flag instead of a plain check.
    EXPECT_EQ(w.failed, capture.contains("RStatsClient:SendHTTP(http://127.0.0.1:"));
  }
}

TEST(StatsClient, CustomerNames) {
  vtest::TempDir dir;
  Service svc;
  svc.Set(
      {{"getcustomer", "<customer><firstname>Ann_</firstname><lastname></lastname></customer>"}});
  auto c = MakeClient(dir, svc.server.GetPort());
  RStatsCustomer cu;
  // An empty id is settled inside the client: it fills in default names, sets the reply to "- -"
  // and sends nothing.
  c->GetCustomer("", &cu);
  EXPECT_STREQ("no_name", cu.firstName.GetCString());
  EXPECT_STREQ("", cu.lastName.GetCString());
  EXPECT_STREQ("- -", c->GetReply().GetCString());
  EXPECT_TRUE(svc.server.GetTargets().empty()); // no exchange
  c->GetCustomer("4", &cu);
  EXPECT_STREQ("Ann", cu.firstName.GetCString());
  vtest::MessageCapture capture;
  RStatsCustomer zero;
  zero.cid = "0";
  c->SetCustomer(zero);
  EXPECT_TRUE(capture.contains("Attempt to define customer '0' - rejected"));
  // The one request is GetCustomer for id 4; the rejected SetCustomer added none.
  EXPECT_EQ(1u, svc.server.GetTargets().size());
}

// List items carry their number at the end of their element's name.
TEST(StatsClient, NumberedItems) {
  vtest::TempDir dir;
  std::string laps = "<bestlaps>", drivers, drivers0;
  // Sixty items are ten more than the list takes, and every second one has an empty last name, so
  // both the limit and the joining of names are tested.
  for (int i = 0; i < 60; i++)
    laps += "<bestlap" + std::to_string(i) + "><cid>" + std::to_string(100 + i) +
            "</cid><customer><firstname>F" + std::to_string(i) + "</firstname><lastname>" +
            (i % 2 ? "L" : "") + "</lastname></customer><laptime>" + std::to_string(60000 + i) +
            "</laptime><car>gt</car><level>2</level></bestlap" + std::to_string(i) + ">";
  laps += "</bestlaps>";
  // Heat drivers are numbered from 1, while best laps, heats and competitions start at 0. They
  // also stand without an element around the list.
  for (int k = 1; k <= 3; k++)
    drivers += "<driver" + std::to_string(k) + "><cid>" + std::to_string(k) + "</cid><bestlap>" +
               std::to_string(61000 + k) + "</bestlap><car>gt</car><track>oval</track></driver" +
               std::to_string(k) + ">";
  drivers0 = "<driver0><cid>1</cid></driver0>";
  Service svc;
  svc.Set({{"getbestlaps", laps},
           {"getheatdrivers", drivers},
           {"getheats", "<heat0><id>11</id></heat0><heat1><id>12</id></heat1>"}});
  auto c = MakeClient(dir, svc.server.GetPort());
  vtest::MessageCapture capture;
  RStatsBestLaps list;
  // The request for 80 is cut to 50 before it is sent, so the query says n=50 and the last entry
  // is item 49: lap time 60000 + 49 and cid 100 + 49. The bare date is extended with midnight,
  // whose colons are encoded.
  c->GetBestLaps(80, "3", "gt", "oval", "2026-12-01", &list);
  EXPECT_TRUE(capture.contains("RStatsClient:GetBestLaps(); n too large (80)"));
  EXPECT_EQ("ext_getbestlaps.php?n=50&track=oval&competition_id=3&car=gt&start_date=2026-12-01-00%"
            "3A00%3A00.0",
            svc.Last());
  EXPECT_EQ(60049, list.entry[49].laptime);
  EXPECT_STREQ("149", list.entry[49].cid.GetCString());
  EXPECT_STREQ("F1 L", list.entry[1].name.GetCString());
  // With an empty last name there is no space left at the end.
  EXPECT_STREQ("F0", list.entry[0].name.GetCString());
  EXPECT_EQ(2, list.entry[0].level);
  // This overload takes neither car nor start date and leaves out their keys. The list still holds
  // 50 entries from the call before; entry 5 had 60005 and must read 0 now.
  c->GetBestLaps(5, "3", "oval", &list);
  EXPECT_EQ("ext_getbestlaps.php?n=5&track=oval&competition_id=3", svc.Last());
  EXPECT_EQ(0, list.entry[5].laptime); // cleared, not read
  RStatsHeatDrivers hd;
  // Driver k goes to entry k - 1, so entry 2 holds driver 3 with 61000 + 3.
  EXPECT_EQ(3, c->GetHeatDrivers("d", "1", &hd));
  EXPECT_EQ(61003, hd.entry[2].bestlap);
  EXPECT_STREQ("oval", hd.entry[0].track.GetCString());
  qstring heats[5];
  // Here the result is the number found, 2 of at most 5, unlike GetCompetitions, which returns the
  // number asked for.
  EXPECT_EQ(2, c->GetHeats("d", heats, 5));
  EXPECT_STREQ("12", heats[1].GetCString());
  svc.Set("getheatdrivers", drivers0);
  EXPECT_EQ(0, c->GetHeatDrivers("d", "1", &hd)); // numbering starts at 1
}

TEST(StatsClient, StandingsByLapTimeAndByDistance) {
  vtest::TempDir dir;
  // Customer c on track t: lap time and distance from a small table; 0 is no lap.
  const int lap[3][2] = {{0, 62000}, {61000, 0}, {63000, 60000}};
  // Summed over both tracks, a has 1400, b has 800 and c has 1400; the tie between a and c is
  // intended.
  const int dist[3][2] = {{500, 900}, {700, 100}, {600, 800}};
  RHttpTestServer server([&](const std::string &target) {
    const std::string t = Tail(target);
    if (t.rfind("ext_getcompcustomers", 0) == 0)
      return RHttpTestServer::Reply{200, "<cids><cid>a b c</cid></cids>"};
    if (t.rfind("ext_getcomptracks", 0) == 0)
      return RHttpTestServer::Reply{200, "<tracks><track>t0 t1</track></tracks>"};
    // Skips the five characters of "&cid=" and maps the letters a to c to rows 0 to 2; the next
    // line does the same with the track's digit. For "cid=b" and "track=t1" the table cell is
    // [1][1]. Both searches rely on another key standing first in the query, since they include
    // the ampersand.
    const int cu = t[t.find("&cid=") + 5] - 'a';
    const int tr = t[t.find("&track=t") + 8] - '0';
    return RHttpTestServer::Reply{
        200, "<competitionresult><distance>" + std::to_string(dist[cu][tr]) +
                 "</distance><laptime>" + std::to_string(lap[cu][tr]) +
                 "</laptime><time_driven>1000</time_driven></competitionresult>"};
  });
  auto c = MakeClient(dir, server.GetPort());
  auto s = std::make_unique<RStatsStandings>();
  ASSERT_TRUE(c->GetCompetitionStandings("3", s.get(), RStatsClient::SORT_LAPTIME, 0));
  ASSERT_EQ(3, s->customers);
  ASSERT_EQ(2, s->tracks);
  // The first index is the place, the second the track. On track 0 the laps are b 61000 and c
  // 63000, and a has none; on track 1 they are c 60000 and a 62000, and b has none.
  EXPECT_STREQ("b", s->result[0][0].cid.GetCString());
  EXPECT_STREQ("c", s->result[1][0].cid.GetCString());
  EXPECT_STREQ("a", s->result[2][0].cid.GetCString()); // no lap time: last
  EXPECT_STREQ("c", s->result[0][1].cid.GetCString());
  EXPECT_STREQ("a", s->result[1][1].cid.GetCString());
  EXPECT_STREQ("b", s->result[2][1].cid.GetCString());
  EXPECT_STREQ("a", s->total[0].cid.GetCString()); // totals keep their order by lap time
  EXPECT_EQ(1400, s->total[0].distance);
  // The lap of 0 on track 0 is not taken as the best one. For c the total is the smaller of 63000
  // and 60000.
  EXPECT_EQ(62000, s->total[0].bestlap);
  EXPECT_EQ(60000, s->total[2].bestlap);
  // Without the lap time flag the order is by distance, longest first: b 700, c 600, a 500 on
  // track 0 and a 900, c 800, b 100 on track 1. The totals are sorted this time too.
  ASSERT_TRUE(c->GetCompetitionStandings("3", s.get(), 0, 0));
  EXPECT_STREQ("b", s->result[0][0].cid.GetCString());
  EXPECT_STREQ("a", s->result[0][1].cid.GetCString());
  EXPECT_STREQ("a", s->total[0].cid.GetCString()); // c's 1400 ties a's: the first stays
  EXPECT_STREQ("c", s->total[1].cid.GetCString());
  EXPECT_STREQ("b", s->total[2].cid.GetCString());
  EXPECT_EQ(800, s->total[2].distance);
  // The last argument limits the customers: three are more than 2, so the call refuses. The 0 in
  // the calls above sets no limit.
  EXPECT_FALSE(c->GetCompetitionStandings("3", s.get(), 0, 2)); // more customers than the limit
}

// A result sent in the background, then a query at once: the query waits
// for the result's call, and the worker never shares the client's fields.
TEST(StatsClient, AsynchronousSendThenQueryWaits) {
  vtest::TempDir dir;
  RHttpTestServer server([](const std::string &target) {
    if (Tail(target).rfind("ext_addraceresult", 0) == 0)
      return RHttpTestServer::Reply{200, "ok", 200};
    return RHttpTestServer::Reply{200, "<customer><firstname>Ann</firstname></customer>"};
  });
  auto c = MakeClient(dir, server.GetPort());
  RResultRecord r;
  r.cid = "1";
  c->SetAsync(true);
  c->AddRaceResult(r);
  // The flag is still set when AddRaceResult returns, which shows that the call went to the worker
  // and has not been waited for.
  EXPECT_TRUE(c->GetFlags() & RStatsClient::HTTP_BUSY);
  // Makes the next call synchronous, so that its answer can be read on return. The query has to
  // let the result's call finish first.
  c->SetAsync(false);
  RStatsCustomer cu;
  c->GetCustomer("1", &cu);
  EXPECT_STREQ("Ann", cu.firstName.GetCString());
  auto targets = server.GetTargets();
  ASSERT_EQ(2u, targets.size());
  // The order of arrival proves the wait: the result came first and the query second, and the name
  // read above is from the query's own answer, not from the "ok".
  EXPECT_EQ(0u, Tail(targets[0]).rfind("ext_addraceresult", 0));
  EXPECT_FALSE(c->GetFlags() & RStatsClient::HTTP_BUSY);
}

namespace {
// Atomic because the tick source is global and the worker may read it at the same time as the test
// thread. At 1000 ms a look, a wait of 30 s is over after about thirty looks.
std::atomic<uint32_t> fastTick{0};
uint32_t FastTick() { return fastTick += 1000; } // a second a look

// The warnings and errors, noted under a lock: set before a worker starts
// and put back after it ended, since the worker prints too.
class Warnings {
public:
  Warnings() {
    // The text is static and outlives the object, so what an earlier test noted must go first. No
    // lock is taken, as no worker runs yet.
    Text().clear();
    old_ = qwarn_set_output(&Store);
    oldErr_ = qerr_set_output(&Store);
  }
  ~Warnings() {
    qwarn_set_output(old_);
    qerr_set_output(oldErr_);
  }
  // Takes the same lock as Store, so it may be called while the worker is still printing.
  static bool Contains(const std::string &part) {
    std::lock_guard<std::mutex> lock(Mutex());
    return Text().find(part) != std::string::npos;
  }

private:
  // The lock and the text live in functions because Store is passed as a plain function pointer
  // and has no object to reach them through.
  static std::mutex &Mutex() {
    static std::mutex m;
    return m;
  }
  static std::string &Text() {
    static std::string t;
    return t;
  }
  // Pieces are appended without a separator, so a message printed in several parts can still be
  // found as one string.
  static void Store(const char *text) {
    std::lock_guard<std::mutex> lock(Mutex());
    Text() += text;
  }
  QOutputFunc old_, oldErr_;
};
} // namespace

// A call still running after the wait's 30 s: the next call is skipped with
// a warning instead of starting a second worker.
TEST(StatsClient, CallWhileOneHangsIsSkipped) {
  vtest::TempDir dir;
  // The last field holds the reply back until Release is called, so the first call stays open as
  // long as the test wants.
  RHttpTestServer server([](const std::string &) {
    return RHttpTestServer::Reply{200, "late", 0, true};
  });
  auto c = MakeClient(dir, server.GetPort());
  c->SetAsync(true);
  Warnings warnings;
  EXPECT_TRUE(c->CallHTTP("addraceresult", "cid=1"));
  // The fast clock covers only the second call, whose wait for the first one then times out at
  // once. It is put back before the last wait, which would otherwise give up early too.
  QTickFunc old = QSetTickSource(&FastTick);
  EXPECT_FALSE(c->CallHTTP("ping", ""));
  QSetTickSource(old);
  EXPECT_TRUE(Warnings::Contains("RStatsClient:WaitForCompletion; last HTTP call timeout"));
  EXPECT_TRUE(Warnings::Contains("call skipped"));
  server.Release();
  c->WaitForCompletion();
  // The skipped call did not disturb the running one: its reply still arrives, and the single
  // target shows that the ping was not sent.
  EXPECT_STREQ("late", c->GetReply().GetCString());
  EXPECT_EQ(1u, server.GetTargets().size());
}

// A server that takes the call and never answers: the call gives up after
// its time, says so, and frees the worker for the next call.
TEST(StatsClient, ASilentServerFreesTheWorkerAndSaysSo) {
  vtest::TempDir dir;
  RHttpTestServer server([](const std::string &) {
    return RHttpTestServer::Reply{200, "never", 0, true};
  });
  auto c = MakeClient(dir, server.GetPort());
  // Set before the call starts, so that the call gives up after 300 ms.
  c->SetTimeout(300);
  c->SetAsync(true);
  Warnings warnings;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(c->CallHTTP("addraceresult", "cid=1"));
  c->WaitForCompletion();
  // The bound lies far below the wait's own 30 s, so passing it means that the call ended by its
  // own timeout and not that the wait ran out.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_FALSE(c->GetFlags() & RStatsClient::HTTP_BUSY);
  EXPECT_STREQ("", c->GetReply().GetCString());
  EXPECT_TRUE(Warnings::Contains("no answer within 300 ms")) << "the failure is said";
  EXPECT_TRUE(Warnings::Contains("RStatsClient:SendHTTP(http://127.0.0.1:"));
  EXPECT_TRUE(Warnings::Contains(") failed"));
  // The worker is free: the next call goes out (the server, one connection
  // at a time, holds the first), and gives up the same way.
  EXPECT_TRUE(c->CallHTTP("ping", ""));
  c->WaitForCompletion();
  // The text has grown since the first call, so this covers both calls. A busy flag left over from
  // the first one would have shown here.
  EXPECT_FALSE(Warnings::Contains("call skipped"));
  EXPECT_FALSE(c->GetFlags() & RStatsClient::HTTP_BUSY);
  // Lets go of the held replies before the server is destroyed; both calls have given up by now,
  // so nobody reads them.
  server.Release();
}
