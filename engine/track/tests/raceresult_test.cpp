// The local driver's result at a session's end, as sent to a statistics
// service the test starts: the penalty applied to time or distance, a
// disqualification zeroing the figures, the sessions that send nothing,
// and the cars that have no result to report.
#include "engine/network/rstatsclient.h"
#include "engine/testing/rhttptestserver.h"
#include "racetest.h"
#include "vendax/core/qinfo.h"

#include <functional>

namespace {

using namespace racetest;

class RaceResultTest : public RaceTest {
protected:
  void SetUp() override {
    RaceTest::SetUp();
    if (IsSkipped()) return;
    server = std::make_unique<RHttpTestServer>([](const std::string &) {
      return RHttpTestServer::Reply{200, "<ok/>"};
    });
    Start("race.cid=42\nrace.competition_id=3\nrace.heat=5\nstatsclient.enable=1\nstatsclient.host="
          "127.0.0.1\n"
          "statsclient.port_http=" +
          std::to_string(server->GetPort()) + "\n");
    car = AddCar(11, 0);
    car->shortName = "gt_12";
    car->level = 2;
    m->StartRaceEvent();
    // Two laps: 60 s from 1 s, then 50 s.
    Cross(car, 0, 1000);
    Lap(car, 1000, 61000);
    Lap(car, 61000, 111000);
    car->telemetry->longDistance = 2000.8f;
  }
  void Lap(RCar *c, int start, int end) {
    Cross(c, 1, start + (end - start) / 3);
    Cross(c, 2, start + 2 * (end - start) / 3);
    Cross(c, 0, end);
  }
  // The query of the one result sent, or "" when none was.
  std::string Sent() {
    m->statisticsClient->WaitForCompletion();
    const auto targets = server->GetTargets();
    if (targets.size() <= seen) return "";
    const std::string t = targets.back();
    seen = targets.size();
    return t.substr(t.find('?') + 1);
  }
  std::unique_ptr<RHttpTestServer> server;
  RCar *car = nullptr;
  size_t seen = 0;
};

TEST_F(RaceResultTest, PenaltiesAndDisqualification) {
  const int lapStart = race->GetRaceStatus()->GetLapStartTime(car, 2);
  ASSERT_EQ(111000, lapStart);
  const std::string fixed = "cid=42&car=gt&track=oval&competition_id=3&";
  struct Case {
    const char *name;
    int ranking, penalty;
    bool disqualified;
    std::string query; // after the fixed part; time from the session's start for distance ranking
  } cases[] = {
      {"time, no penalty", 0, 0, false,
       "distance=2000&bestlap=50000&time_driven=111000&penalty=0&laps=2&heat=5&level=2&rank_type=0&"
       "ghostfile="},
      {"time, penalty added", 0, 5000, false,
       "distance=2000&bestlap=50000&time_driven=116000&penalty=5000&laps=2&heat=5&level=2&rank_"
       "type=0&ghostfile="},
      {"distance, penalty taken off", 1, 30, false,
       "distance=1970&bestlap=50000&time_driven=SESSION&penalty=30&laps=2&heat=5&level=2&rank_type="
       "1&ghostfile="},
      {"distance below zero", 1, 2500, false,
       "distance=0&bestlap=50000&time_driven=SESSION&penalty=2500&laps=2&heat=5&level=2&rank_type="
       "1&ghostfile="},
      {"disqualified", 0, 5000, true,
       "distance=0&bestlap=0&time_driven=0&penalty=0&laps=0&heat=5&level=2&rank_type=0&ghostfile="},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RCTX->info->SetInt("race.ranking", c.ranking);
    car->penalty = c.penalty;
    car->raceFlags = c.disqualified ? RACEFLAG_DISQUALIFIED : 0;
    Console().clear();
    car->OutRaceResult();
    std::string want = fixed + c.query;
    const size_t s = want.find("SESSION");
    if (s != std::string::npos) want.replace(s, 7, std::to_string(race->GetSessionTime()));
    EXPECT_EQ(want, Sent());
    EXPECT_EQ(c.disqualified, ConsoleHas("Car is disqualified; zero results.\n"));
  }
}

TEST_F(RaceResultTest, CarsAndSessionsWithoutAResult) {
  RCar *ai = AddCar(12, 1);
  ai->EnableAI();
  ai->OutRaceResult();
  EXPECT_EQ("", Sent()) << "an AI car (not the local car either)";
  car->SetNetworkCar(true);
  car->OutRaceResult();
  car->SetNetworkCar(false);
  EXPECT_EQ("", Sent()) << "a network car";
  // A qualifying session of a "Qualifying+Racing" event: only the console.
  RCTX->info->SetInt("race.qualify_laps", 2);
  RCTX->info->SetInt("race.qualify_ranking", 1);
  race->StartSessionOfType(RRace::SESSION_QUALIFY);
  Console().clear();
  car->OutRaceResult();
  EXPECT_EQ("", Sent());
  EXPECT_TRUE(ConsoleHas("Not a racing session (in a real race); skipping database results\n"));
  // A "Qualifying" event reports its qualifying with the qualifying ranking.
  RCTX->info->SetInt("race.event_type", 1);
  race->StartSessionOfType(RRace::SESSION_QUALIFY);
  car->OutRaceResult();
  EXPECT_NE(std::string::npos, Sent().find("&rank_type=1&"));
  // A short name ending in digits without the underscore keeps them.
  car->shortName = "gt2";
  car->OutRaceResult();
  EXPECT_EQ(0u, Sent().find("cid=42&car=gt2&"));
}

} // namespace
