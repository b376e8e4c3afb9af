// The lap log, the statistics lines and the last race as the race writes
// them: a lap line and a race-end line against goldens (names made safe,
// times as minutes, seconds and milliseconds), the last race's file written
// and read back through a statistics service the test starts, a race with
// no cars leaving it untouched, and a two-lap race on the sample oval whose
// own calls reach the lap log, the statistics lines, the last race and the
// service.
#include "engine/manager/rdriverprofile.h"
#include "engine/network/rlaplog.h"
#include "engine/network/rstatsclient.h"
#include "engine/testing/rhttptestserver.h"
#include "engine/testing/racetest.h"
#include "vendax/core/qinfo.h"

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

using namespace racetest;

std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lines of a file without the lap log's date and time in front.
std::vector<std::string> LogTexts(const std::string &path) {
  std::vector<std::string> out;
  std::stringstream s(ReadAll(path));
  static const std::regex stamp(R"(^\d\d-\d\d-\d{4} \(\d\d:\d\d:\d\d\): (.*)$)");
  for (std::string line; std::getline(s, line);) {
    std::smatch m;
    out.push_back(std::regex_match(line, m, stamp) ? m[1].str() : "<no stamp> " + line);
  }
  return out;
}

// The statistics lines without their clock stamp.
std::vector<std::string> StatsRecords(const std::string &path) {
  std::vector<std::string> out;
  std::stringstream s(ReadAll(path));
  for (std::string line; std::getline(s, line);) out.push_back(line.substr(line.find(',') + 1));
  return out;
}

class LapLogTest : public RaceTest {
protected:
  void Lap(RCar *car, int start, int end) {
    Cross(car, 1, start + (end - start) / 3);
    Cross(car, 2, start + 2 * (end - start) / 3);
    Cross(car, 0, end);
  }
  // The driver record a joining car gets: profile 0 with a name and the
  // customer id it joined with.
  void BindDriver(RCar *car, const char *name, const char *cid) {
    RDriverProfile *profile = m->driverProfiles[0];
    ASSERT_NE(profile, nullptr);
    profile->SetDriverName(name);
    profile->carText = cid;
    car->ownerRecord = profile;
  }
};

TEST_F(LapLogTest, LapAndRaceEndLinesAgainstGoldens) {
  Start("");
  std::filesystem::create_directories("data/dump");
  std::filesystem::remove("data/dump/laplog.txt");
  RCar *car = AddCar(11, 0);
  car->carName = "Coupe \"GT\" 'R'";
  m->StartRaceEvent();
  vkLogLapLine(car); // no race status yet: nothing
  Cross(car, 0, 1000);
  Lap(car, 1000, 84456);
  Lap(car, 84456, 145000);
  car->odometer = 1234.56f;
  car->telemetry->longDistance = 2500.9f;
  vkLogLapLine(car);
  BindDriver(car, "Jan de Snel", "42");
  vkLogLapLine(car);
  vkLogRaceEnd(car);
  RCar *other = AddCar(12, 1);
  Cross(other, 0, 1000);
  vkLogRaceEnd(other); // not the local car: nothing
  // The race's own lines at each crossing of the start line, then the
  // test's: the last lap's time is the lap before a lap not yet timed.
  const std::string lapDistance = " lapdistance " + std::to_string(RCTX->GetTrackLength());
  const std::string names = " car \"Coupe__GT___R_\" driver '<unknown>' track \"oval\"";
  const std::string known = " car \"Coupe__GT___R_\" driver \"Jan_de_Snel\" track \"oval\"";
  const std::vector<std::string> golden = {
      "--- Session started (Race) ---",
      "laps 1 laptime 1:23:456 bestlap 1:23:456 odometer 0.0" + names + " fuel_use_l 0.000000" +
          lapDistance,
      "laps 2 laptime 1:00:544 bestlap 1:00:544 odometer 0.0" + names + " fuel_use_l 0.000000" +
          lapDistance,
      "laps 3 laptime 1:00:544 bestlap 1:00:544 odometer 1234.6" + names + " fuel_use_l 0.000000" +
          lapDistance,
      "laps 3 laptime 1:00:544 bestlap 1:00:544 odometer 1234.6" + known + " fuel_use_l 0.000000" +
          lapDistance,
      "[RACE_END] laps 3 londist \"2500\" bestlap 1:00:544" + known,
  };
  EXPECT_EQ(golden, LogTexts("data/dump/laplog.txt"));
  EXPECT_TRUE(ConsoleHas("#driver 'Jan de Snel' laps 3 laptime 60544 bestlap 60544 session 0"));
}

TEST_F(LapLogTest, SafeNamesAndTimes) {
  char out[64];
  vkSafeName(out, "a b\"c'd");
  EXPECT_STREQ("a_b_c_d", out);
  // The first lap's time, 83,456 ms, as the lap log writes it at the lap's
  // end; a lap completed before the car has a race status writes nothing.
  Start("");
  std::filesystem::create_directories("data/dump");
  RCar *car = AddCar(11, 0);
  m->StartRaceEvent();
  std::filesystem::remove("data/dump/laplog.txt");
  vkLogLapLine(car);
  EXPECT_FALSE(std::filesystem::exists("data/dump/laplog.txt"));
  Cross(car, 0, 1000);
  Lap(car, 1000, 84456);
  vkLogValue("data/dump/value.txt", 1.5f);
  vkLogValue("data/dump/value.txt", -2);
  vkLogValue("data/missing/value.txt", 3); // a folder that is not there: nothing
  const std::string now = std::to_string(RSimNow());
  EXPECT_EQ(now + " 1.500000\n" + now + " -2.000000\n", ReadAll("data/dump/value.txt"));
  const auto lines = LogTexts("data/dump/laplog.txt");
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(0u, lines[0].find("laps 1 laptime 1:23:456 bestlap 1:23:456 ")) << lines[0];
}

TEST_F(LapLogTest, LastRaceWrittenAndReadBack) {
  RHttpTestServer server([](const std::string &target) {
    if (target.find("cid=42") != std::string::npos)
      return RHttpTestServer::Reply{
          200, "<lastrace><car>coupe</car><track>oval</track><distance>2500</distance>"
               "<laps>2</laps></lastrace>"};
    return RHttpTestServer::Reply{404, ""};
  });
  Start("statsclient.enable=1\nstatsclient.host=127.0.0.1\nstatsclient.port_http=" +
        std::to_string(server.GetPort()) + "\n");
  // No cars: the file is left as it was.
  const std::string before = "; kept\nother\n{\n  key=1\n}\n";
  { std::ofstream("short_term.ini", std::ios::binary) << before; }
  RLogLastRace();
  EXPECT_EQ(before, ReadAll("short_term.ini"));
  RCar *a = AddCar(11, 0);
  AddCar(12, 1);
  BindDriver(a, "Jan de Snel", "42");
  RLogLastRace();
  {
    QInfo info("short_term.ini");
    EXPECT_EQ(2, info.GetInt("lastrace.cars", 0));
    EXPECT_STREQ("42", info.GetStringTemp("lastrace.car0.cid"));
    EXPECT_STREQ("Jan de Snel", info.GetStringTemp("lastrace.car0.name"));
    EXPECT_STREQ("-", info.GetStringTemp("lastrace.car1.cid"));
    EXPECT_FALSE(info.PathExists("lastrace.car1.name"));
    EXPECT_EQ(1, info.GetInt("other.key", 0)) << "other keys stay";
  }
  auto table = std::make_unique<RLastRace>();
  vkReadLastRace(table.get());
  EXPECT_EQ(2, table->count);
  EXPECT_STREQ("coupe", table->entry[0].car.GetCString());
  EXPECT_EQ(2500, table->entry[0].distance);
  EXPECT_STREQ("Jan de Snel", table->name[0].GetCString());
  EXPECT_STREQ("-", table->entry[1].cid.GetCString());
  EXPECT_EQ(0, table->entry[1].distance);
  EXPECT_STREQ("-", table->name[2].GetCString());
  EXPECT_STREQ("-", table->entry[49].cid.GetCString());
}

// A two-lap race as a user runs it: the race's own calls write the lap log,
// the statistics lines and the last race, and the local driver's result
// reaches the statistics service the test runs.
TEST_F(LapLogTest, TwoLapRaceReachesTheLogsAndTheService) {
  RHttpTestServer server([](const std::string &) { return RHttpTestServer::Reply{200, "<ok/>"}; });
  Start("race.quickstart=1\nrace.laps=2\nrace.driver=Jan\nrace.cid=42\nrace.competition_id=3\nrace."
        "heat=5\n"
        "statsclient.enable=1\nstatsclient.host=127.0.0.1\nstatsclient.port_http=" +
        std::to_string(server.GetPort()) + "\n");
  std::filesystem::create_directories("data/dump");
  RCar *car = EnterCar();
  ASSERT_NE(car, nullptr);
  m->StartRaceEvent();
  m->Pause(false);
  for (int i = 0; i < 40000 && race->GetState() < RRACE_ALL_FINISHED; i++) {
    Drive(car, 20);
    Frame();
  }
  m->Pause(true);
  ASSERT_GE(race->GetState(), RRACE_ALL_FINISHED);
  m->statisticsClient->WaitForCompletion();
  const int lap0 = race->GetRaceStatus()->GetLapTime(car, 0),
            lap1 = race->GetRaceStatus()->GetLapTime(car, 1);
  ASSERT_GT(lap0, 10000);
  ASSERT_GT(lap1, 10000);

  const auto laps = LogTexts("data/dump/laplog.txt");
  ASSERT_GE(laps.size(), 4u);
  EXPECT_EQ("--- Session started (Race) ---", laps[0]);
  char t1[16], t2[16];
  snprintf(t1, sizeof t1, "%d:%02d:%03d", lap0 / 60000, lap0 / 1000 % 60, lap0 % 1000);
  snprintf(t2, sizeof t2, "%d:%02d:%03d", lap1 / 60000, lap1 / 1000 % 60, lap1 % 1000);
  EXPECT_EQ(0u, laps[laps.size() - 3].find(std::string("laps 1 laptime ") + t1))
      << laps[laps.size() - 3];
  EXPECT_EQ(0u, laps[laps.size() - 2].find(std::string("laps 2 laptime ") + t2))
      << laps[laps.size() - 2];
  EXPECT_NE(std::string::npos, laps[laps.size() - 2].find(" driver \"Jan\" track \"oval\""));
  EXPECT_EQ(0u, laps.back().find("[RACE_END] laps 3 londist ")) << laps.back();

  const auto records = StatsRecords("data/dump/velkor_gpcos.txt");
  ASSERT_GE(records.size(), 7u);
  EXPECT_EQ("JOIN,Jan,Team X,Coupe,The Netherlands", records[0])
      << "the car entered before the event";
  EXPECT_EQ(0u, records[1].find("EVENTSTART,Velkor_server,oval,Grand_Prix,1,")) << records[1];
  EXPECT_EQ("SESSIONSTART,RACE,10000,0", records[2]);
  EXPECT_EQ(std::string("LAP,Jan,") + t1 + ",0:00:000,1", records[3]);
  EXPECT_EQ(std::string("LAP,Jan,") + t2 + ",0:00:000,2", records[4]);
  EXPECT_EQ("SESSIONEND,RACE,10000,0", records[records.size() - 2]);
  EXPECT_EQ("EVENTEND,Velkor_server,oval,Grand_Prix,1", records.back());

  QInfo last("short_term.ini");
  EXPECT_EQ(1, last.GetInt("lastrace.cars", 0));
  EXPECT_STREQ("42", last.GetStringTemp("lastrace.car0.cid"));

  const auto targets = server.GetTargets();
  ASSERT_EQ(1u, targets.size());
  const std::string t = targets[0];
  EXPECT_EQ(0u,
            t.find("/didovedozid/"
                   "ext_addraceresult.php?cid=42&car=coupe&track=oval&competition_id=3&distance="))
      << t;
  EXPECT_NE(std::string::npos, t.find("&bestlap=" + std::to_string(std::min(lap0, lap1)) + "&"))
      << t;
  EXPECT_NE(std::string::npos, t.find("&laps=2&heat=5&level=0&rank_type=0&ghostfile=")) << t;
}

} // namespace
