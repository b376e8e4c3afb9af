// Runs and laps: run files opened into a list of ten, laps found from the
// lap signal and labelled with and without sector times, heat mode's best
// lap only, and live runs fed by dash-link packets over 127.0.0.1.
#include "analysertest.h"

#include "engine/analyser/prun.h"
#include "engine/testing/rproblems.h"
#include "vendax/app/qcheck.h"

#include <unistd.h>

using namespace analysertest;

namespace {

class RunListTest : public AnalyserTest {};

TEST_F(RunListTest, NamesRunsAfterTheirFileAndRefusesTheEleventh) {
  Open();
  RunSpec spec;
  MakeRunFile(host->Path("runs/a.long.name.kvx"), spec);
  PRunList &runs = analyser->GetRuns();
  PRun *first = runs.AddRun("runs/a.long.name.kvx");
  ASSERT_NE(nullptr, first);
  EXPECT_STREQ("a.long.name", first->name.GetCString());
  // Either slash ends the directory part and just the last extension is cut, so the dots inside
  // a.long.name stay.
  EXPECT_STREQ("b", PRunNameOfPath("x\\y/b.kvx").GetCString());
  // A file that fails to load takes no place.
  EXPECT_EQ(nullptr, runs.AddRun("runs/missing.kvx"));
  EXPECT_EQ(1, runs.GetCount());
  for (int i = 1; i < PRunList::MAX_RUN; i++)
    ASSERT_NE(nullptr, runs.AddRun("runs/a.long.name.kvx"));
  RProblems problems;
  EXPECT_EQ(nullptr, runs.AddRun("runs/a.long.name.kvx"));
  EXPECT_EQ(10, runs.GetCount());
  EXPECT_TRUE(problems.contains("PRunList:AddRun(); out of runs"));
}

TEST_F(RunListTest, FindsTheLapsOfTheLapSignalWithTheirTimes) {
  // The star marks the quickest lap, here 58.5 s, and that is the one lap heat mode lists, still
  // numbered 2. Printed sector times need not add up to the lap time: 31.46 + 28.53 is 59.99 for a
  // lap of 1:00.000.
  struct Case {
    bool sectors, heat;
    std::vector<std::string> labels;
  } cases[] = {
      {false,
       false,
       {"Run 1 / lap 1 [1:00.000]", "Run 1 / lap 2* [0:58.500]", "Run 1 / lap 3 [1:00.500]",
        "Run 1 / lap 4 [1:01.000]"}},
      {true,
       false,
       {"Run 1 / lap 1 [1:00.000] 31.46, 28.53", "Run 1 / lap 2* [0:58.500] 31.46, 27.03",
        "Run 1 / lap 3 [1:00.500] 31.46, 29.03", "Run 1 / lap 4 [1:01.000] 31.46"}},
      {true, true, {"Run 1 / lap 2* [0:58.500] 31.46, 27.03"}},
  };
  RunSpec spec;
  spec.sectors = true;
  MakeRunFile(host->Path("runs/r.kvx"), spec);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.labels[0]);
    Open(c.heat, c.sectors ? "" : "view\n{\n  show_sector_times=0\n}\n");
    ASSERT_NE(nullptr, analyser->AddRun("runs/r.kvx"));
    const PLapList &laps = analyser->GetLaps();
    ASSERT_EQ(int(c.labels.size()), laps.GetCount());
    for (int i = 0; i < laps.GetCount(); i++)
      EXPECT_STREQ(c.labels[i].c_str(), laps.Get(i)->label.GetCString());
    // Lap 1 (the first after the -1 run-up) starts at sample 10, 1 s in.
    const PLap *lap = laps.Get(0);
    if (!c.heat) {
      // These are positions on the run's time axis, not the lap time: the lap spans 6 - 1 = 5 s of
      // samples while its label says 1:00.000.
      EXPECT_NEAR(1.0f, lap->timeFrom, 1e-4);
      EXPECT_NEAR(6.0f, lap->timeTo, 1e-4); // the first sample of the next lap
    }
    // The index counts from 0 and the label from 1, so heat mode's lone entry, lap 2, has index 1.
    EXPECT_EQ(!c.heat ? 0 : 1, lap->lap);
    analyser.reset();
  }
}

TEST_F(RunListTest, LapsWithoutTimesAreIncompleteAndRunsWithoutSignalsHaveNone) {
  Open();
  RunSpec spec;
  // Two starts give one lap time, 61000 - 1000 = 60000 ms, so lap 1 is timed and gets the star.
  // The lap signal still yields all four laps.
  spec.lapStartMs = {1000, 61000};
  MakeRunFile(host->Path("runs/short.kvx"), spec);
  ASSERT_NE(nullptr, analyser->AddRun("runs/short.kvx"));
  const PLapList &laps = analyser->GetLaps();
  ASSERT_EQ(4, laps.GetCount());
  EXPECT_STREQ("Run 1 / lap 1* [1:00.000]", laps.Get(0)->label.GetCString());
  EXPECT_STREQ("Run 1 / lap 2 [incomplete]", laps.Get(1)->label.GetCString());
  RunSpec bare;
  bare.withDistance = false;
  MakeRunFile(host->Path("runs/bare.kvx"), bare);
  RProblems problems;
  ASSERT_NE(nullptr, analyser->AddRun("runs/bare.kvx"));
  EXPECT_TRUE(problems.contains("AddLapsOfRun(); no 'distance' signal - no laps added to list"));
  // A run without distance takes a place in the run list although it brings no laps.
  EXPECT_EQ(4, laps.GetCount());
  EXPECT_EQ(2, analyser->GetRuns().GetCount());
}

class LiveRunTest : public AnalyserTest {
protected:
  PRun *AddLive() {
    Open();
    analyser->AddLiveRun(0);
    PRun *run = analyser->GetRuns().FindLiveRun(0);
    EXPECT_NE(nullptr, run);
    return run;
  }
  // Takes in what arrived, waiting a little for the loopback.
  void Pump() {
    for (int i = 0; i < 50; i++) {
      analyser->Update();
      usleep(2000);
    }
  }
  // Sets the time axis before fetching the samples, so that index counts steps of 100 ms; the
  // signal stays on that axis afterwards. The key must name a signal of the run.
  static float At(PRun *run, const char *key, int index) {
    PSignal *s = run->signals->FindSignal(key);
    s->SetXAxis(PSignal::AXIS_TIME);
    return s->GetSamples()[index];
  }
};

TEST_F(LiveRunTest, ThreeLiveLapsFollowTheNewestLaps) {
  PRun *run = AddLive();
  const int port = run->GetLivePort();
  ASSERT_GT(port, 0);
  const PLapList &laps = analyser->GetLaps();
  ASSERT_EQ(3, laps.GetCount());
  EXPECT_EQ("Live run - current lap [lap 0] (port " + std::to_string(port) + ")",
            std::string(laps.Get(0)->label.GetCString()));
  EXPECT_STREQ("Live run - before previous lap [lap 0]", laps.Get(2)->label.GetCString());
  EXPECT_TRUE(laps.Get(0)->IsShown());
  int t = 100;
  // Five packets for each lap, 100 ms apart from 100 to 1500, which gives the live time of 1.5 s
  // below.
  for (int lap = 3; lap <= 5; lap++)
    for (int i = 0; i < 5; i++, t += 100) SendData(port, Packet(lap, t));
  Pump();
  EXPECT_EQ("Live run - current lap [lap 5] (port " + std::to_string(port) + ")",
            std::string(laps.Get(0)->label.GetCString()));
  EXPECT_STREQ("Live run - previous lap [lap 4]", laps.Get(1)->label.GetCString());
  EXPECT_STREQ("Live run - before previous lap [lap 3]", laps.Get(2)->label.GetCString());
  EXPECT_NEAR(1.5f, run->liveTime, 1e-4);
  EXPECT_FLOAT_EQ(100, run->liveLapDistance);
}

TEST_F(LiveRunTest, MapsGearsAndClearsOnANegativeLap) {
  PRun *run = AddLive();
  const int port = run->GetLivePort();
  // A sample is written as far as the next packet's index.
  const int gears[][2] = {{0, 0}, {1, -1}, {4, 3}, {7, 6}};
  int t = 1000;
  SendData(port, Packet(1, t));
  for (const auto &g : gears) SendData(port, Packet(1, t += 1000, g[0]));
  Pump();
  for (int i = 0; i < 4; i++) {
    SCOPED_TRACE(gears[i][0]);
    // Index 25 is 2.5 s, between the packets at 2000 and 3000 ms. It holds -1, the gear of the
    // later one: a packet fills the gap leading up to it.
    EXPECT_FLOAT_EQ(float(gears[i][1]), At(run, "gear", 15 + 10 * i));
  }
  EXPECT_FLOAT_EQ(500, At(run, "rpm", 25)); // 5000 over the definition's factor 10
  SendData(port, Packet(-1, 200));
  Pump();
  PSignal *gear = run->signals->FindSignal("gear");
  gear->SetXAxis(PSignal::AXIS_TIME);
  // This sample held -1 until the packet with lap -1, so 0 shows that the old samples were wiped.
  EXPECT_FLOAT_EQ(0, gear->GetSamples()[25]);
  EXPECT_FLOAT_EQ(0.2f, run->liveTime);
}

TEST_F(LiveRunTest, APacketBeyondTheStorageIsOutOfRange) {
  PRun *run = AddLive();
  const int port = run->GetLivePort();
  PSignal *velocity = run->signals->FindSignal("velocity");
  EXPECT_EQ(720000, velocity->GetTimeCapacity());
  // The last sample of the storage is still taken; one interval on is not.
  SendData(port, Packet(0, 71999900));
  Pump();
  EXPECT_EQ(0, velocity->GetFlags() & PSignal::WARNED_FULL);
  EXPECT_FLOAT_EQ(71999.9f, run->liveTime);
  RProblems problems;
  SendData(port, Packet(0, 72000100));
  RDashData d;
  d.Clear();
  bool stored = false;
  // Calls ReceiveLive directly instead of Pump, to see its result, which is or-ed over all rounds
  // because the packet may come in during any of them.
  for (int i = 0; i < 50; i++, usleep(2000)) stored |= run->ReceiveLive(&d);
  EXPECT_FALSE(stored);
  // The packet is decoded into d even though it is not stored; d was cleared first, so this time
  // comes from the packet.
  EXPECT_EQ(72000100, d.simTime);
  EXPECT_TRUE(problems.noted("out of range!"));
}

} // namespace
