// Heat mode against a statistics service the test starts on 127.0.0.1: the
// day's heats as buttons (the selected heat kept by its caption over a
// refresh), a heat's drivers with their names and lap times, their run
// files found by customer and date (a customer id that is no plain name
// opens nothing), and the driver buttons toggling their laps.
#include "analysertest.h"

#include "engine/testing/rhttptestserver.h"
#include "vendax/app/qbutton.h"
#include "platform/window/ptestscript.h"
#include "vendax/app/qkeys.h"

#include <mutex>

using namespace analysertest;

namespace {

class HeatTest : public AnalyserTest {
protected:
  void SetUp() override {
    AnalyserTest::SetUp();
    if (IsSkipped()) return;
    server = std::make_unique<RHttpTestServer>([this](const std::string &target) {
      std::lock_guard<std::mutex> lock(mutex);
      RHttpTestServer::Reply r;
      if (target.find("ext_getheats") != std::string::npos)
        r.body = heats;
      else if (target.find("ext_getheatdrivers") != std::string::npos)
        r.body = drivers;
      else if (target.find("ext_getcustomer") != std::string::npos)
        r.body = target.find("cid=1234") != std::string::npos
                     ? "<customer><firstname>Ann</firstname><lastname></lastname></customer>"
                     : "<customer><firstname>Bo</firstname><lastname>Lee</lastname></customer>";
      else if (target.find("ext_getbestlap") != std::string::npos)
        r.body = "<bestlap><cid>1234</cid><laptime>58500</laptime><racedate>2011-10-01</racedate>"
                 "<racetime>10:00:00</racetime></bestlap>";
      return r;
    });
    RunSpec spec;
    MakeRunFile(host->Path("sim/db/1234/2011_10_05__14_03_22.kvx"), spec);
    MakeRunFile(host->Path("sim/db/1234/2011_10_01__10_00_00.kvx"), spec);
    host->WriteFile("sim/velkor.ini", "log\n{\n  database\n  {\n    dir=sim/db\n  }\n}\n");
  }
  void SetHeats(const std::string &body) {
    std::lock_guard<std::mutex> lock(mutex);
    heats = body;
  }
  void OpenHeat() {
    Open(true, "statsclient\n{\n  enable=1\n  host=127.0.0.1\n  port_http=" +
                   std::to_string(server->GetPort()) +
                   "\n}\nexternal\n{\n  velkor=sim\n}\ndev\n{\n  fixed_date=2026-12-16\n}\n"
                   "view\n{\n  heat_refresh_time=60000\n}\n");
  }
  int HeatRequests() const {
    int n = 0;
    for (const std::string &t : server->GetTargets())
      n += t.find("ext_getheats") != std::string::npos;
    return n;
  }
  std::string Caption(QButton *b) { return b ? b->GetText().GetCString() : "<none>"; }

  std::mutex mutex;
  std::string heats =
      "<heat0><id>11</id></heat0><heat1><id>12</id></heat1><heat2><id>13</id></heat2>";
  std::string drivers =
      "<driver1><cid>1234</cid><bestlap>61000</bestlap><racedate>2011-10-05</racedate>"
      "<racetime>14:03:22</racetime><car>coupe</car><track>oval</track></driver1>"
      "<driver2><cid>../5</cid><bestlap>62000</bestlap><racedate>2011-10-05</racedate>"
      "<racetime>14:03:22</racetime><car>coupe</car><track>oval</track></driver2>";
  std::unique_ptr<RHttpTestServer> server;
};

TEST_F(HeatTest, ListsTheHeatsAndKeepsTheSelectedOneByCaption) {
  OpenHeat();
  EXPECT_STREQ("2026-12-16", analyser->GetDate().GetCString());
  ASSERT_EQ(3, analyser->GetHeatCount());
  EXPECT_EQ("Heat 11", Caption(analyser->GetHeatButton(0)));
  EXPECT_EQ("Heat 13", Caption(analyser->GetHeatButton(2)));
  for (int i = 3; i < PAnalyzer::MAX_HEAT; i++) EXPECT_EQ("", Caption(analyser->GetHeatButton(i)));
  analyser->SelectHeat(2);
  EXPECT_EQ(2, analyser->GetSelectedHeat());
  SetHeats("<heat0><id>12</id></heat0><heat1><id>13</id></heat1><heat2><id>14</id></heat2>");
  QEvent f5;
  f5.type = QEVENT_KEY_PRESS;
  f5.key = 116;
  EXPECT_FALSE(analyser->HandleEvent(&f5));
  EXPECT_EQ("Heat 13", Caption(analyser->GetHeatButton(1)));
  EXPECT_EQ(1, analyser->GetSelectedHeat());
  // The heats are asked again once a minute of the manual clock.
  const int requests = HeatRequests();
  RTestHost::Advance(59000);
  analyser->Update();
  EXPECT_EQ(requests, HeatRequests());
  RTestHost::Advance(2000);
  analyser->Update();
  EXPECT_EQ(requests + 1, HeatRequests());
  EXPECT_EQ(1, analyser->GetSelectedHeat());
  // A heat button picks its heat; F3 asks for another day.
  QEvent click;
  click.type = QEVENT_CLICK;
  click.target = analyser->GetHeatButton(0);
  EXPECT_TRUE(analyser->HandleEvent(&click));
  EXPECT_EQ(0, analyser->GetSelectedHeat());
  PTestQueueAnswer(true, "2026-12-01");
  QEvent f3;
  f3.type = QEVENT_KEY_PRESS;
  f3.key = 114;
  analyser->HandleEvent(&f3);
  EXPECT_STREQ("2026-12-01", analyser->GetDate().GetCString());
  bool asked = false;
  for (const std::string &t : server->GetTargets())
    asked |= t.find("ext_getheats.php?date=2026-12-01") != std::string::npos;
  EXPECT_TRUE(asked);
  SetHeats("");
  analyser->RefreshHeats(false);
  EXPECT_EQ(0, analyser->GetHeatCount());
  EXPECT_EQ("** No heats **", Caption(analyser->GetHeatButton(0)));
  EXPECT_EQ("", Caption(analyser->GetHeatButton(1)));
}

TEST_F(HeatTest, LoadsEachDriversRunsByCustomerAndDate) {
  OpenHeat();
  // The first heat's drivers came with the settings.
  const PRunList &runs = analyser->GetRuns();
  // Ann's drive, her best ever and the best ever the service names for
  // "../5"; its own drive opens nothing.
  ASSERT_EQ(3, runs.GetCount());
  EXPECT_STREQ("sim/db/1234/2011_10_05__14_03_22.kvx", runs.Get(0)->path.GetCString());
  EXPECT_STREQ("sim/db/1234/2011_10_01__10_00_00.kvx", runs.Get(1)->path.GetCString());
  EXPECT_EQ(0u, Caption(analyser->GetDriverButton(0)).find("+Ann, "));
  EXPECT_EQ(0u, Caption(analyser->GetDriverButton(1)).find("+Bo Lee, "));
  EXPECT_EQ(0u, Caption(analyser->GetBestEverButton(0)).find("+Ann, "));
  EXPECT_EQ("", Caption(analyser->GetDriverButton(2)));
  // Only each run's best lap, shown, on the distance axis.
  const PLapList &laps = analyser->GetLaps();
  ASSERT_EQ(3, laps.GetCount());
  EXPECT_TRUE(laps.Get(0)->IsShown() && laps.Get(0)->IsBest());
  EXPECT_EQ(1, analyser->GetView()->axis);
  // A driver button twice: the mark and the laps go and come back.
  QEvent click;
  click.type = QEVENT_CLICK;
  click.target = analyser->GetDriverButton(0);
  EXPECT_TRUE(analyser->HandleEvent(&click));
  EXPECT_FALSE(laps.Get(0)->IsShown());
  EXPECT_EQ(0u, Caption(analyser->GetDriverButton(0)).find("Ann, "));
  EXPECT_TRUE(analyser->HandleEvent(&click));
  EXPECT_TRUE(laps.Get(0)->IsShown());
  EXPECT_EQ(0u, Caption(analyser->GetDriverButton(0)).find("+Ann, "));
  // A best-ever button toggles its own run, though the drive of "../5"
  // before it opened nothing.
  click.target = analyser->GetBestEverButton(0);
  EXPECT_TRUE(analyser->HandleEvent(&click));
  EXPECT_FALSE(laps.Get(1)->IsShown());
  EXPECT_TRUE(laps.Get(2)->IsShown());
  EXPECT_EQ(0u, Caption(analyser->GetBestEverButton(0)).find("Ann, "));
  EXPECT_TRUE(analyser->HandleEvent(&click));
  EXPECT_TRUE(laps.Get(1)->IsShown());
  // Ctrl+D hides every lap and mark; Ctrl+A shows them.
  QEvent key;
  key.type = QEVENT_KEY_PRESS;
  key.key = 68 | QKEY_CTRL;
  analyser->HandleEvent(&key);
  EXPECT_EQ(0, laps.CountShown());
  EXPECT_EQ(0u, Caption(analyser->GetBestEverButton(0)).find("Ann, "));
  key.key = 65 | QKEY_CTRL;
  analyser->HandleEvent(&key);
  EXPECT_EQ(3, laps.CountShown());
  EXPECT_EQ(0u, Caption(analyser->GetBestEverButton(0)).find("+Ann, "));
  // The heat picture: its titles in white bars over the background.
  std::vector<uint8_t> p = Picture();
  EXPECT_GT(Count(p, 2, 2, 340, 10, 255, 255, 255), 1000);
}

} // namespace
