// The chair's race fields on the sample oval with three coupes whose
// crossings the test hands the race status as the server would: the dash
// link's place, last split, lap, lap times, pace note and track for each
// car; the live-timing messages caught on 127.0.0.1 byte for byte (race
// start, standings), what keeps them back (a place not filled, no server,
// no spectator), a field too large for one datagram, and a standings change
// from the frame that waits while a step sends them.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rmotiontest.h"

#include "engine/car/rtelemetry.h"
#include "engine/controls/rdashlink.h"
#include "engine/core/rflags.h"
#include "engine/core/rsteplock.h"
#include "engine/manager/rdriverprofile.h"
#include "engine/manager/rmanager.h"
#include "engine/manager/rscene.h"
#include "engine/network/rnetwork.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/track/race/revent.h"
#include "engine/track/rpacenotes.h"
#include "engine/track/race/rrace.h"
#include "engine/track/race/rracestatus.h"
#include "engine/track/rtrack.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/qmutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

using mtest::Bytes;
using mtest::Chair;
using mtest::F32;
using mtest::I32;

namespace chairracetest {

// The message encoding's string: int16 length, then the characters.
void String(mtest::Writer &w, const std::string &s) {
  w.Short(uint16_t(s.size()));
  for (char c : s) w.Byte(uint8_t(c));
}

RCar *localCar = nullptr;

// The host's scene with the test's local car.
class LocalCarScene : public RPassingSceneView {
public:
  RCar *LocalCar() override { return localCar; }
};

class ChairRaceTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<RTestHost>();
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
  }
  void TearDown() override {
    sceneInstalled_.reset();
    host.reset();
  }

  // The oval, three coupes A, B, C (objectIDs 21..23) on the grid, this
  // machine the multiplayer server when asked.
  void Start(bool server) {
    host->WriteSettings(
        std::string(server ? "multiplayer.server=127.0.0.1\nmultiplayer.port=0\n" : "") +
        "environment.gravity=9.81\n");
    ASSERT_TRUE(host->Start(1, RMF_NO_CONTROLLERS));
    m = host->GetManager();
    ASSERT_TRUE(m->LoadTrack("oval", nullptr));
    race = m->race;
    ASSERT_EQ(RRace::GetCurrent(), race);
    ASSERT_EQ(m->network && m->network->IsServer(), server);
    for (int i = 0; i < 3; i++) {
      RCar *car = new RCar("coupe", 0);
      ASSERT_TRUE(car->Load());
      car->SetObjectID(21 + i);
      ASSERT_TRUE(m->scene->AddCar(car));
      race->SetGridPosition(i, car->index, 21 + i);
      cars[i] = car;
    }
    sceneInstalled_.emplace(&scene_.emplace());
  }

  void Cross(RCar *car, int timeLine, int time) {
    REvent e;
    e.kind = REvent::CROSS_TIMELINE;
    e.objectID = car->objectID;
    e.timeLine = timeLine;
    e.time = time;
    e.serial = ++serial[car->objectID - 21];
    race->GetRaceStatus()->OnEvent(&e);
  }

  // A: lap 0 in 60000 ms, then a split of 20500 ms into lap 1; B: lap 0 in
  // 61300 ms; C: only its start. The clock at 90000; places by distance A
  // (300 m), C (300 m, a later index), B (120 m); the first pace note shown.
  void RunFixture() {
    RCar *a = cars[0], *b = cars[1], *c = cars[2];
    for (auto [t, line] : {std::pair{1000, 0}, {21000, 1}, {41000, 2}, {61000, 0}, {81500, 1}})
      Cross(a, line, t);
    for (auto [t, line] : {std::pair{1200, 0}, {21400, 1}, {41600, 2}, {62500, 0}})
      Cross(b, line, t);
    Cross(c, 0, 1400);
    RCTX->time->AddSimTime(90000 - RCTX->time->GetSimTime());
    a->telemetry->longDistance = 300;
    b->telemetry->longDistance = 120;
    c->telemetry->longDistance = 300;
    race->SortPositions();
    RPacenotes *notes = m->GetTrack()->GetPacenotes();
    ASSERT_NE(notes, nullptr);
    notes->notes[0].image = 4;
    notes->shown[0] = 0;
    a->body->position.Set(10, 1, 20);
    b->body->position.Set(-5.5f, 1, 7.25f);
    c->body->position.Set(0.5f, 2, -3);
    // A's driver has a profile; the others have none.
    RDriverProfile *profile = m->driverProfiles[0];
    ASSERT_NE(profile, nullptr);
    profile->SetDriverName("Ada");
    a->ownerRecord = profile;
    // The standings after the finish crossings: A, C 2.5 s behind, B a lap
    // down and not crossed yet.
    RRace::Standings &s = race->GetStandingsForTest();
    s = {};
    const int ids[3] = {21, 23, 22}, crossed[3] = {1, 1, 0}, gaps[3] = {0, 2500, -1};
    for (int i = 0; i < 3; i++) s.ids[i] = ids[i], s.crossed[i] = crossed[i], s.gaps[i] = gaps[i];
  }

  // The datagrams one output of a chair of the type sends.
  std::vector<Bytes> Output(int type, const std::string &more = "") {
    mtest::Receiver rx;
    Chair chair(type, rx.Port(), more);
    EXPECT_NE(chair.Get(), nullptr);
    if (!chair.Get()) return {};
    chair.Get()->Output();
    return rx.ReadAll();
  }

  std::unique_ptr<RTestHost> host;
  RManager *m = nullptr;
  RRace *race = nullptr;
  RCar *cars[3] = {};
  int serial[3] = {};

private:
  std::optional<LocalCarScene> scene_;
  std::optional<RScopedView<RSceneView>> sceneInstalled_;
};

TEST_F(ChairRaceTest, DashLinkCarriesEachCarsRaceFields) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  ASSERT_NO_FATAL_FAILURE(RunFixture());
  struct Case {
    int car, position, lastSplit, lap, lapTime, bestLap;
  };
  const Case cases[] = {
      {0, 1, 20500, 1, 90000 - 61000, 60000},
      {1, 3, 61300, 1, 90000 - 62500, 61300},
      {2, 2, 0, 0, 90000 - 1400, 0},
  };
  for (const Case &c : cases) {
    localCar = cars[c.car];
    std::vector<Bytes> got = Output(RChairController::DASH_LINK);
    ASSERT_EQ(got.size(), 1u);
    const Bytes &d = got[0];
    ASSERT_EQ(d.size(), size_t(RDashData::SIZE));
    SCOPED_TRACE("car " + std::to_string(c.car));
    EXPECT_EQ(I32(d, 60), c.position);
    EXPECT_EQ(I32(d, 64), c.lastSplit);
    EXPECT_EQ(I32(d, 68), 5) << "the shown note's image + 1";
    EXPECT_EQ(I32(d, 88), c.lap);
    EXPECT_EQ(I32(d, 92), 90000);
    EXPECT_EQ(I32(d, 96), c.lapTime);
    EXPECT_EQ(I32(d, 100), c.bestLap);
    EXPECT_EQ(I32(d, 172), 0) << "the oval is a circuit";
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&d[208])), "oval");
    for (size_t i = 208 + 4; i < 240; i++) EXPECT_EQ(d[i], 0) << i;
  }
  localCar = nullptr;
}

TEST_F(ChairRaceTest, LiveTimingStandingsAndRaceStartByteForByte) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_NO_FATAL_FAILURE(RunFixture());
  localCar = cars[0];
  mtest::Writer want;
  want.Int(0).Int(123);
  String(want, "oval");
  want.Int(3);
  struct Row {
    RCar *car;
    const char *driver;
    int best, lap, last, gap, crossed;
  };
  const Row rows[] = {
      {cars[0], "Ada", 60000, 1, 60000, 0, 1},
      {cars[2], "???", 0, 0, 0, 2500, 1},
      {cars[1], "???", 61300, 1, 61300, -1, 0},
  };
  for (const Row &r : rows) {
    String(want, "coupe");
    want.Float(r.car->body->position.x)
        .Float(r.car->body->position.y)
        .Float(r.car->body->position.z);
    String(want, r.driver);
    want.Int(r.best).Int(r.lap).Int(r.last).Int(r.gap).Int(r.crossed);
  }
  std::vector<Bytes> got = Output(RChairController::LIVE_TIMING);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], want.bytes);

  // The race start: the time word and 124, from the chair's race call.
  mtest::Receiver rx;
  Chair chair(RChairController::LIVE_TIMING, rx.Port());
  ASSERT_TRUE(chair.Get()->OnRace());
  got = rx.ReadAll();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], mtest::Writer().Int(0).Int(124).bytes);
  localCar = nullptr;
}

TEST_F(ChairRaceTest, LiveTimingHeldBackUntilItCanBeSent) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_NO_FATAL_FAILURE(RunFixture());
  localCar = cars[0];
  struct Case {
    const char *what;
    std::string settings;
    int emptyPlace; // standings place whose id is cleared, -1: none
    size_t datagrams;
  };
  const Case cases[] = {
      {"all places filled", "", -1, 1},
      {"the last place not filled yet", "", 2, 0},
      {"a spectator wanted, no auto-join client", "controllers.chair.require_spectator=1\n", -1, 0},
  };
  RRace::Standings &s = race->GetStandingsForTest();
  for (const Case &c : cases) {
    const int keep = s.ids[2];
    if (c.emptyPlace >= 0) s.ids[c.emptyPlace] = 0;
    EXPECT_EQ(Output(RChairController::LIVE_TIMING, c.settings).size(), c.datagrams) << c.what;
    s.ids[2] = keep;
  }
  localCar = nullptr;
}

// The standings change on the frame's side (a finish crossing) while a step
// on the physics thread, here the test's own thread holding the step lock,
// sends them: the change waits until the step lets go, so what goes out is
// the table as it was, whole; afterwards the change is there.
TEST_F(ChairRaceTest, AStandingsChangeWaitsForTheStepThatSendsThem) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_NO_FATAL_FAILURE(RunFixture());
  RScopedValue keepLocal(localCar, cars[0]);
  ASSERT_EQ(RCTX->stepLock, nullptr);
  QMutex stepMutex;
  RScopedValue keepLock(RCTX->stepLock, &stepMutex);
  const std::vector<Bytes> before = Output(RChairController::LIVE_TIMING);
  ASSERT_EQ(before.size(), 1u);
  const RRace::Standings was = race->GetStandings();
  std::atomic<bool> done{false};
  std::thread frame;
  {
    RStepLock step;
    frame = std::thread([&] {
      RCTX->UpdateResultsAtFinish(cars[1], 95000);
      done = true;
    });
    // Held back for as long as the step runs, however long that is.
    for (int i = 0; i < 50 && !done; i++)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(done);
    EXPECT_EQ(memcmp(&race->GetStandings(), &was, sizeof was), 0);
    EXPECT_EQ(Output(RChairController::LIVE_TIMING), before);
  }
  frame.join();
  EXPECT_NE(memcmp(&race->GetStandings(), &was, sizeof was), 0);
  EXPECT_NE(Output(RChairController::LIVE_TIMING), before);
}

TEST_F(ChairRaceTest, NoLiveTimingWithoutTheMultiplayerServer) {
  ASSERT_NO_FATAL_FAILURE(Start(false));
  ASSERT_NO_FATAL_FAILURE(RunFixture());
  localCar = cars[0];
  EXPECT_TRUE(Output(RChairController::LIVE_TIMING).empty());
  localCar = nullptr;
}

TEST_F(ChairRaceTest, AFieldTooLargeForOneDatagramSendsTheCarsThatFit) {
  ASSERT_NO_FATAL_FAILURE(Start(true));
  ASSERT_NO_FATAL_FAILURE(RunFixture());
  localCar = cars[0];
  // Three drivers with 700-character names: two records fit in 2000 bytes.
  const std::string longName(700, 'x');
  for (int i = 0; i < 3; i++) {
    m->driverProfiles[i]->SetDriverName(longName.c_str());
    cars[i]->ownerRecord = m->driverProfiles[i];
  }
  std::vector<Bytes> got = Output(RChairController::LIVE_TIMING);
  ASSERT_EQ(got.size(), 1u);
  const Bytes &b = got[0];
  ASSERT_LE(b.size(), size_t(QNMessage::MAX_SIZE));
  EXPECT_EQ(I32(b, 4), 123);
  const size_t countAt = 8 + 2 + 4;
  ASSERT_EQ(I32(b, countAt), 2);
  // Every record the count announces is there in full, and nothing more.
  const size_t record = 2 + 5 + 12 + 2 + 700 + 20;
  EXPECT_EQ(b.size(), countAt + 4 + 2 * record);
  localCar = nullptr;
}

} // namespace chairracetest
