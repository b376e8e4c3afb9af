// The statistics client over the command link against a peer the test
// starts on 127.0.0.1: the lines, how the words of a reply are read, the
// result sent five times, a refused blank, and a host that never answers.
#include "engine/network/rstatsclient.h"
#include "engine/network/tests/statstest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

using statstest::LinkPeer;
using statstest::MakeClient;

// Drives the statistics client through its command link and checks both directions of the traffic.
// A callback given to the local peer turns each command line into a reply, the client's calls
// parse that reply into records, and the peer's log of received lines is compared with what should
// have been sent. The log keeps arrival order, so the order of the client calls matters to the
// checks.
TEST(StatsLink, LinesAndWordReplies) {
  vtest::TempDir dir;
  LinkPeer peer([](const std::string &line) -> std::string {
    // With no blank in the line, find returns npos and substr takes the whole line as the command.
    const std::string cmd = line.substr(0, line.find(' '));
    if (cmd == "getcustomer") return "Mary_Ann";
    if (cmd == "getlastrace") return "gt oval 2500 90000 3 5 61000 2 1 4";
    if (cmd == "getbestlap") return "61234 7";
    if (cmd == "getbestdistance") return "4000 70000 8";
    if (cmd == "getcompresult") return "gt oval 100 200 3 61000";
    if (cmd == "rankdistance") return "12";
    if (cmd == "getcompetitions") return "4 6 A B";
    if (cmd == "getbestlaps") return "7 61000 2026-12-01 10:00 8 62000 2026-12-02 11:00";
    return "ok";
  });
  auto c = MakeClient(dir, 0, peer.Port());
  RStatsCustomer cu;
  c->GetCustomer("12", &cu);
  EXPECT_STREQ("Mary Ann", cu.firstName.GetCString());
  EXPECT_STREQ("12", cu.cid.GetCString());
  RResultRecord r;
  c->GetLastRace("7", &r);
  // Fields go by word position: track is word 2, bestlap word 7 (61000) and heat word 10 (4).
  EXPECT_STREQ("oval", r.track.GetCString());
  EXPECT_EQ(61000, r.bestlap);
  EXPECT_EQ(4, r.heat);
  RResultRecord best;
  c->GetBestLap("gt", "oval", "7", &best);
  EXPECT_EQ(61234, best.bestlap);
  EXPECT_STREQ("7", best.cid.GetCString());
  RResultRecord d;
  c->GetBestDistance("oval", &d);
  EXPECT_EQ(4000, d.distance);
  EXPECT_EQ(70000, d.time_driven);
  EXPECT_STREQ("8", d.cid.GetCString());
  // The reply holds only distance, time and customer, so the car stays empty; the request carries
  // '*' in the car's place.
  EXPECT_STREQ("", d.car.GetCString());
  RResultRecord comp;
  c->GetCompResult("3", "7", "oval", &comp);
  EXPECT_EQ(3, comp.penalty);
  EXPECT_STREQ("3", comp.competition_id.GetCString());
  EXPECT_EQ(12, c->RankDistance("gt", "oval", 900));
  qstring ids[1], names[1];
  // The arrays have room for one entry, so the second pair of the reply (6 and B) is dropped.
  EXPECT_EQ(1, c->GetCompetitions("x", ids, names, 1, nullptr));
  EXPECT_STREQ("4", ids[0].GetCString());
  EXPECT_STREQ("A", names[0].GetCString()); // the names start after half the words
  RStatsBestLaps laps;
  c->GetBestLaps(5, "3", "gt", "oval", "2026-12-01", &laps);
  // Four words make one entry: customer, lap time, date, time of day. Entry 1 therefore starts at
  // the fifth word, 8.
  EXPECT_EQ(62000, laps.entry[1].laptime);
  EXPECT_STREQ("10:00", laps.entry[0].racetime.GetCString());
  EXPECT_STREQ("Mary Ann ", laps.entry[0].name.GetCString());
  // The last two lines come from GetBestLaps, which looks up a name for each customer id in its
  // reply.
  const std::vector<std::string> expected = {
      "getcustomer 12",         "getlastrace 7",
      "getbestlap gt oval",     "getbestdistance * oval",
      "getcompresult 3 7 oval", "rankdistance gt oval 900",
      "getcompetitions x",      "getbestlaps 5 3 gt oval 2026-12-01",
      "getcustomer 7",          "getcustomer 8"};
  EXPECT_EQ(expected, peer.Lines());
}

TEST(StatsLink, ResultGoesFiveTimesAndBlanksAreRefused) {
  vtest::TempDir dir;
  LinkPeer peer([](const std::string &) { return std::string("ok"); });
  auto c = MakeClient(dir, 0, peer.Port());
  RResultRecord r;
  r.cid = "7";
  r.car = "gt";
  r.track = "oval";
  r.competition_id = "3";
  r.distance = 1200;
  r.bestlap = 61000;
  r.time_driven = 120000;
  r.penalty = 5;
  r.laps = 2;
  c->AddRaceResult(r);
  const std::vector<std::string> five(5, "race 7 gt oval 3 1200 61000 120000 5 2");
  EXPECT_EQ(five, peer.Lines());
  vtest::MessageCapture capture;
  // Words are separated by blanks, so a blank inside the track would shift every field after it.
  r.track = "long oval";
  c->AddRaceResult(r);
  RStatsCompetition co;
  co.id = "5";
  co.name = "Spring Cup";
  c->SetCompetition(co); // names travel with '_' for blanks
  EXPECT_TRUE(capture.contains("a word holds a blank ('long oval')"));
  // Five race lines plus setcompetition make six; the refused result added none. The assert also
  // guards the index 5 below.
  ASSERT_EQ(6u, peer.Lines().size());
  EXPECT_EQ("setcompetition 5 Spring_Cup", peer.Lines()[5]);
}

TEST(StatsLink, SilentHostGivesUpAfterItsTimeout) {
  vtest::TempDir dir;
  int port;
  {
    // The peer lives only in this block, leaving a port number whose listener is gone.
    LinkPeer gone([](const std::string &) { return std::string(); });
    port = gone.Port();
  }
  auto c = MakeClient(dir, 0, port);
  vtest::MessageCapture capture;
  const auto start = std::chrono::steady_clock::now();
  c->Send("ping");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_TRUE(capture.contains("Unable to connect. No response from server."));
  EXPECT_TRUE(c->GetReply().IsEmpty());
  // The client must keep trying for the whole timeout, even if the connection is refused at once.
  EXPECT_GE(took, std::chrono::milliseconds(RStatsClient::LINK_TIMEOUT_MS));
  // A peer that takes the line and never answers.
  LinkPeer mute([](const std::string &) { return std::string(); });
  auto m = MakeClient(dir, 0, mute.Port());
  capture.clear();
  EXPECT_EQ(0, m->GetMaxCID());
  EXPECT_TRUE(capture.contains("No reply from server."));
}
