// The local driver's result at a session's end, as sent to a statistics
// service the test starts: the penalty applied to time or distance, a
// disqualification zeroing the figures, the sessions that send nothing,
// the cars that have no result to report, and a machine whose sessions an
// auto-join master runs, which reports none of its own.
#include "engine/network/rautojoin.h"
#include "engine/network/rstatsclient.h"
#include "engine/testing/rhttptestserver.h"
#include "engine/testing/racetest.h"
#include "vendax/core/qinfo.h"
#include "vendax/core/tests/support.h"

#include <functional>
#include <memory>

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

// A session run to its end as a user runs it, on a machine of its own and
// on an auto-join slave whose master (a real auto-join server in this
// process) starts it: the master's Start begins the session, the local
// car's one lap ends it, and only the machine of its own sends the driver's
// result to the statistics service.
class AutoJoinResultTest : public RaceTest {
protected:
  // The session on the engine, started by the master when there is one;
  // the results the service received.
  size_t Session(RAutoJoin *master) {
    RHttpTestServer service([](const std::string &) {
      return RHttpTestServer::Reply{200, "<ok/>"};
    });
    std::string settings = "race.quickstart=1\nrace.laps=1\nrace.cid=42\nstatsclient.enable=1\n"
                           "statsclient.host=127.0.0.1\nstatsclient.port_http=" +
                           std::to_string(service.GetPort()) + "\n";
    if (master)
      settings += "autojoin.slave=1\nautojoin.port=" + std::to_string(master->GetPort()) + "\n";
    Start(settings);
    if (HasFatalFailure()) return 0;
    EXPECT_EQ(RCTX->autoJoinSlave, master != nullptr);
    RCar *car = EnterCar();
    if (!car) return 0;
    m->Pause(false);
    if (master) {
      for (int i = 0; i < 1000 && master->GetClientCount() == 0; i++) {
        master->HandleServer();
        Frame();
        QSleep(1);
      }
      EXPECT_EQ(master->GetClientCount(), 1) << "the slave connected";
      EXPECT_FALSE(ConsoleHas("Reset race event\n")) << "no session before the master's Start";
      Console().clear();
      master->SendStart();
      for (int i = 0; i < 1000 && !ConsoleHas("Reset race event\n"); i++) {
        master->HandleServer();
        Frame();
        QSleep(1);
      }
    } else {
      m->StartRaceEvent();
    }
    for (int i = 0; i < 3000 && race->GetState() != RRACE_RUNNING; i++) Frame();
    EXPECT_EQ(race->GetState(), RRACE_RUNNING);
    // Over the line, round the lap and over it again, the car's crossings
    // counted from the first as on a fresh server.
    for (int &n : serial) n = 0;
    const int t = RCTX->time->GetSimTime();
    Cross(car, 0, t + 100);
    Cross(car, 1, t + 20000);
    Cross(car, 2, t + 40000);
    Cross(car, 0, t + 60000);
    for (int i = 0; i < 3000 && race->GetState() < RRACE_ALL_FINISHED; i++) Frame();
    EXPECT_GE(race->GetState(), RRACE_ALL_FINISHED);
    EXPECT_TRUE(ConsoleHas("RRace:OutRaceResults\n")) << "the session reached its end";
    m->statisticsClient->WaitForCompletion();
    return service.GetTargets().size();
  }
};

TEST_F(AutoJoinResultTest, AnAutoJoinSlaveSendsNoRaceResult) {
  EXPECT_EQ(Session(nullptr), 1u) << "a machine of its own reports its driver's result";
  Restart();
  vtest::TempDir dir;
  QInfo settings(dir.file("master.ini").c_str(), QInfo::NO_WARN_MISSING);
  settings.SetInt("autojoin.master", 1);
  settings.SetInt("autojoin.port", 0);
  RAutoJoin master(&settings);
  master.Create();
  ASSERT_TRUE(master.IsMaster());
  EXPECT_EQ(Session(&master), 0u) << "the slave's master reports the session";
  EXPECT_FALSE(ConsoleHas("Forced exit; no database write\n")) << "not a broken session";
}

} // namespace
