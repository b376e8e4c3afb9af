// Cars in a session of three machines in this process (a server machine S
// and two clients A and B) over 127.0.0.1, with the sample car "coupe" on
// the engine's headless host: grants of grid slots, the classing of
// granted cars, car states and collisions.
#include "engine/car/rbody.h"
#include "engine/car/rengine.h"
#include "engine/car/rgearbox.h"
#include "engine/car/rnetcarpredictor.h"
#include "engine/car/rtelemetry.h"
#include "engine/car/rwheel.h"
#include "engine/network/tests/nettest.h"
#include "engine/testing/rscopedvalue.h"
#include "engine/testing/rtesthost.h"
#include "ulmo/qnclient.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

using nettest::Machine;
using nettest::Pump;

class CarSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    host_.WriteSettings("dbg_car.max_force=20000\n");
    ASSERT_TRUE(host_.Start());
    hooks_ = std::make_unique<nettest::Hooks>();
    nettest::CaptureConsole();
    s_ = std::make_unique<Machine>(
        "127.0.0.1", 0, std::map<std::string, std::string>{{"multiplayer.cars", "coupe default"}});
    s_->Create();
    a_ = std::make_unique<Machine>("127.1", s_->Port());
    a_->Create();
    b_ = std::make_unique<Machine>("127.1", s_->Port());
    b_->Create();
    // One at a time, so that their ids come in order.
    for (Machine *m : {s_.get(), a_.get(), b_.get()}) {
      m->net->GetClient()->Connect("127.0.0.1", s_->Port(), 1);
      ASSERT_TRUE(Pump(All(), [m] { return m->net->GetObjectIDBatch() != 0; }));
    }
  }
  void TearDown() override {
    s_.reset();
    a_.reset();
    b_.reset();
    hooks_.reset();
  }
  std::vector<Machine *> All() { return {s_.get(), a_.get(), b_.get()}; }
  static std::vector<std::string> &Lines() { return nettest::ConsoleLines(); }
  static bool Printed(const std::string &part) { return nettest::Printed(part); }
  // What a machine sends, built under its current turn.
  template <class F> void As(Machine &m, F build) {
    nettest::Current() = &m;
    build(m.Message());
    nettest::Current() = nullptr;
  }
  // A car of this machine's scene, loaded and on a grid slot.
  RCar *Place(Machine &m, int objectID, int owner, int slot, bool network) {
    nettest::Current() = &m;
    RCar *car = new RCar("coupe", 0);
    car->ownerClient = owner;
    car->objectID = objectID;
    EXPECT_TRUE(car->Load());
    car->SetNetworkCar(network);
    car->index = int(m.cars.size());
    m.cars.push_back(car);
    m.owned.push_back(car);
    m.gridIndex[slot] = car->index;
    m.gridObject[slot] = objectID;
    nettest::Current() = nullptr;
    return car;
  }

  // A's car on slot 0 and B's on slot 1, moving at 7 and -5 along x, and
  // the server's copies of them.
  struct Two {
    RCar *carA, *carB, *sA, *sB;
  };
  Two PlaceTwo() {
    int idA = a_->net->GetClientID(), idB = b_->net->GetClientID();
    int objA = a_->net->GetObjectIDBatch(), objB = b_->net->GetObjectIDBatch();
    Two t = {Place(*a_, objA, idA, 0, false), Place(*b_, objB, idB, 1, false),
             Place(*s_, objA, idA, 0, true), Place(*s_, objB, idB, 1, true)};
    t.carA->body->velocity = DVector3(7, 0, 0);
    t.carB->body->velocity = DVector3(-5, 0, 0);
    return t;
  }

  RTestHost host_;
  std::unique_ptr<nettest::Hooks> hooks_;
  std::unique_ptr<Machine> s_, a_, b_;
};

TEST_F(CarSessionTest, GrantsPlaceCarsOnEveryMachine) {
  int batchA = a_->net->GetObjectIDBatch(), idA = a_->net->GetClientID();
  // A's player car asks for slot 60 of a track with 20: capped to 19.
  vtest::MessageCapture capture;
  As(*a_, [&](RMessage *m) { m->OutRequestNewCar("coupe", 0, 60, "Ann", "c1", batchA, ""); });
  ASSERT_TRUE(Pump(
      All(), [&] { return s_->cars.size() == 1 && a_->cars.size() == 1 && b_->cars.size() == 1; }));
  EXPECT_TRUE(capture.contains("Gridpos 60 larger than track gridpos count (20); capping"));
  for (Machine *m : All()) {
    SCOPED_TRACE(m == a_.get() ? "A" : m == b_.get() ? "B" : "S");
    RCar *car = m->GridCar(19);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->objectID, batchA);
    EXPECT_EQ(car->ownerClient, idA);
    EXPECT_EQ(car->IsNetworkCar(), m != a_.get());
    EXPECT_FALSE(car->IsAI());
    EXPECT_EQ(car->nameText, qstring("Ann"));
  }
  EXPECT_TRUE(Printed("This is a local player car"));

  // A's second car: AI there, a network car elsewhere.
  As(*a_, [&](RMessage *m) { m->OutRequestNewCar("coupe", 0, 0, nullptr, "AI", batchA + 1, ""); });
  ASSERT_TRUE(Pump(
      All(), [&] { return b_->cars.size() == 2 && a_->cars.size() == 2 && s_->cars.size() == 2; }));
  EXPECT_TRUE(a_->GridCar(0)->IsAI());
  EXPECT_FALSE(a_->GridCar(0)->IsNetworkCar());
  EXPECT_TRUE(b_->GridCar(0)->IsNetworkCar());
  EXPECT_TRUE(s_->GridCar(0)->IsNetworkCar());

  // The same object ID again: granted on the same slot, and nobody loads
  // a second car.
  Lines().clear();
  As(*a_, [&](RMessage *m) { m->OutRequestNewCar("coupe", 0, 5, "Ann", "c1", batchA, ""); });
  ASSERT_TRUE(Pump(All(), [&] { return Printed("This car request was already seen."); }));
  Pump(
      All(), [] { return false; }, 300);
  for (Machine *m : All()) EXPECT_EQ(m->cars.size(), 2u);

  // B joins late... its own request is refused for each reason in turn.
  struct Refusal {
    const char *car;
    int slot;
    std::function<void()> before;
    const char *reason;
  };
  const Refusal refusals[] = {
      {"other", 0, [] {}, "Car rejected: Car not allowed on server."},
      {"../coupe", 0, [] {}, "Car rejected: Car name not accepted."},
      {"default", 3,
       [&] {
         for (int i = 0; i < 50; i++)
           if (s_->gridIndex[i] == -1) s_->gridIndex[i] = -2;
       },
       "Car rejected: No more space on the grid."},
      {"default", 1,
       [&] {
         for (int i = 0; i < 50; i++)
           if (s_->gridIndex[i] == -2) s_->gridIndex[i] = -1;
         s_->gridPlaces = 2;
         s_->gridIndex[1] = -2;
       },
       "Car rejected: Not enough grid positions defined in track to place car."},
  };
  int batchB = b_->net->GetObjectIDBatch();
  for (const Refusal &r : refusals) {
    SCOPED_TRACE(r.reason);
    r.before();
    Lines().clear();
    As(*b_, [&](RMessage *m) { m->OutRequestNewCar(r.car, 0, r.slot, "Bo", "", batchB, ""); });
    ASSERT_TRUE(Pump(All(), [&] { return Printed(r.reason); }));
  }
  for (Machine *m : All()) EXPECT_EQ(m->cars.size(), 2u);

  // B's late join saw the cars already there: a client that connects gets
  // every car of the scene.
  Machine late("127.1", s_->Port());
  late.Create();
  late.net->GetClient()->Connect("127.0.0.1", s_->Port(), 1);
  std::vector<Machine *> four = {s_.get(), a_.get(), b_.get(), &late};
  ASSERT_TRUE(Pump(four, [&] { return late.cars.size() == 2; }));
  EXPECT_TRUE(late.cars[0]->IsNetworkCar() && late.cars[1]->IsNetworkCar());
}

TEST_F(CarSessionTest, CarStatesMoveTheOwnersCarEverywhere) {
  int idA = a_->net->GetClientID();
  int object = a_->net->GetObjectIDBatch();
  RCar *mine = Place(*a_, object, idA, 0, false);
  RCar *onB = Place(*b_, object, idA, 0, true);
  RCar *onS = Place(*s_, object, idA, 0, true);
  // Known values, whose bytes are plain.
  mine->body->position = DVector3(1, 2, 3);
  mine->body->orientation = DQuaternion(1, 0, 0, 0);
  mine->body->velocity = DVector3(0.5f, 0, -1);
  if (mine->telemetry)
    mine->telemetry->acc[0] = mine->telemetry->acc[1] = mine->telemetry->acc[2] = 0;
  for (int i = 0; i < mine->wheelCount; i++) {
    RWheel *w = mine->wheel[i];
    w->centre.y = 0.5f;
    w->steerAngle = 0;
    w->slipRatio = 2;
    w->skidLat = 1;
    w->skidLong = 0;
    w->rotV = -1;
  }
  mine->engine->rotationV = 4;
  mine->engine->torque = 3;
  mine->controls.throttle = 1;
  mine->controls.brakes = 0;
  mine->controls.horn = 1;
  mine->gearbox->curGear = 3;
  mine->raceFlags = 4;
  As(*a_, [&](RMessage *m) { m->OutCarState(mine); });
  std::string wheel = "0000003f"
                      "00000000"
                      "00000040"
                      "0000803f"
                      "00000000";
  std::string wheels;
  for (int i = 0; i < mine->wheelCount; i++) wheels += wheel;
  ASSERT_GT(mine->wheelCount, 0);
  ASSERT_EQ(object, 510);
  EXPECT_EQ(nettest::Hex(a_->net->GetMessage()),
            "04"
            "fe010000" // type, object ID
            "0000803f"
            "00000040"
            "00004040" // position 1 2 3
            "0000803f"
            "00000000"
            "00000000"
            "00000000" // rotation w x y z
            "0000003f"
            "00000000"
            "000080bf" // velocity .5 0 -1
            "00000000"
            "00000000"
            "00000000" + // acceleration
                wheels + // per wheel
                "00008040"
                "0000803f"
                "00000000" // engine 4, throttle 1, brakes 0
                "a3"
                "00004040"
                "04000000"); // gear 3 + horn + backwards, torque 3, flags
  // The state goes to each network car's lag correction, which moves the
  // car in its steps; the velocity is the car's at once.
  ASSERT_TRUE(Pump(All(), [&] {
    return onB->netState->GetLatestPosition().x == 1 && onS->netState->GetLatestPosition().x == 1;
  }));
  for (RCar *car : {onB, onS}) {
    EXPECT_EQ(car->netState->GetLatestPosition().z, 3);
    EXPECT_EQ(car->netState->GetLatestVelocity().z, -1);
    EXPECT_EQ(car->body->velocity.z, -1);
    EXPECT_EQ(car->gearbox->curGear, 3);
    EXPECT_EQ(car->controls.horn, 1);
    EXPECT_EQ(car->controls.throttle, 1);
    EXPECT_EQ(car->engine->rotationV, 4);
    EXPECT_EQ(car->raceFlags & 4, 4);
    EXPECT_EQ(car->wheel[0]->skidLat, 1);
  }
  // A's own car is not moved by its own state coming back.
  EXPECT_EQ(mine->body->position.x, 1);

  // B speaks for A's car: refused at the server, nobody moves.
  Lines().clear();
  onB->SetNetworkCar(false);
  onB->body->position = DVector3(50, 0, 0);
  As(*b_, [&](RMessage *m) { m->OutCarState(onB); });
  onB->SetNetworkCar(true);
  ASSERT_TRUE(Pump(All(), [&] { return Printed("dropped; not its owner"); }));
  Pump(
      All(), [] { return false; }, 200);
  EXPECT_EQ(onS->netState->GetLatestPosition().x, 1);
  EXPECT_EQ(mine->body->position.x, 1);
}

TEST_F(CarSessionTest, CollisionsAreExchangedOnlyWhenCarsApproach) {
  auto [carA, carB, sA, sB] = PlaceTwo();
  // Apart: A at x 0 moving -x, B at x 4 moving +x.
  sA->body->position = DVector3(0, 0, 0);
  sB->body->position = DVector3(4, 0, 0);
  sA->body->velocity = DVector3(-1, 0, 0);
  sB->body->velocity = DVector3(1, 0, 0);
  As(*s_, [&](RMessage *m) { m->OutCollision(sA, sB); });
  Pump(
      All(), [] { return false; }, 300);
  EXPECT_EQ(carA->body->velocity.x, 7);
  EXPECT_EQ(carB->body->velocity.x, -5);
  // Approaching: each owner gets the other's velocity.
  sA->body->velocity = DVector3(2, 0, 0);
  sB->body->velocity = DVector3(-3, 0, 0);
  As(*s_, [&](RMessage *m) { m->OutCollision(sA, sB); });
  ASSERT_TRUE(
      Pump(All(), [&] { return carA->body->velocity.x == -3 && carB->body->velocity.x == 2; }));

  // A velocity that is not a number arrives as 0.
  QNMessage in;
  in.Clear(true);
  in.AddChar(char(RMessage::SET_VELOCITY));
  in.AddChar(0);
  float nan = std::numeric_limits<float>::quiet_NaN();
  in.AddChars(&nan, 4);
  in.AddFloat(1);
  in.AddFloat(2);
  in.SetSender(RMessage::SERVER_ID);
  nettest::Current() = a_.get();
  RMessage *m = a_->Message();
  QNMessage *own = m->message;
  m->message = &in;
  m->Handle();
  m->message = own;
  nettest::Current() = nullptr;
  EXPECT_EQ(carA->body->velocity.x, 0);
  EXPECT_EQ(carA->body->velocity.z, 2);
}

TEST_F(CarSessionTest, CollisionVelocitiesGoFromTheServerAsOneMessageOfBothCars) {
  auto [carA, carB, sA, sB] = PlaceTwo();
  sA->body->velocity = DVector3(2, 0, 0);
  sB->body->velocity = DVector3(-3, 0, 0);

  // A client builds nothing: only the server sets velocities.
  QNMessage *ownA = a_->net->GetMessage();
  ownA->Clear(true);
  As(*a_, [&](RMessage *m) { m->OutCollisionVelocities(carA, carB); });
  EXPECT_EQ(ownA->GetLength(), 4);

  As(*s_, [&](RMessage *m) { m->OutCollisionVelocities(sA, sB); });
  QNMessage *sent = s_->net->GetMessage();
  EXPECT_EQ(nettest::Hex(sent), "0e"
                                "00"
                                "00000040"
                                "00000000"
                                "00000000"
                                "01"
                                "000040c0"
                                "00000000"
                                "00000000");
  EXPECT_TRUE(sent->IsReliable());
  // A's client reads the first entry as a message of the type: its car
  // takes the velocity the server holds for it.
  ASSERT_TRUE(Pump(All(), [&] { return carA->body->velocity.x == 2; }));
  EXPECT_EQ(carA->body->velocity.y, 0);
  EXPECT_EQ(carA->body->velocity.z, 0);
}

} // namespace

namespace {

// What a joining car hands the parts above the network, written down.
class JoinNetwork final : public nettest::MachineNetwork {
public:
  int TrackLineCount() override { return 3; }
  bool TrackLineEnds(int i, DVector3 *l, DVector3 *r) override {
    *l = DVector3(-5, 0, 100.0f * float(i));
    *r = DVector3(5, 0, 100.0f * float(i));
    return i >= 0 && i < 3;
  }
  void BindDriver(int slot, RCar *car, const char *driver, const char *customer) override {
    drivers.push_back(std::to_string(slot) + " " + driver + " " + customer);
    car->ownerRecord = this;
  }
  void MultiviewSendNewCar(RCar *car) override { multiview.push_back(car); }
  void StatsJoin(RCar *, const char *driver) override { statsJoins.push_back(driver); }
  void PrintGrid(const char *title) override { grids.push_back(title); }
  RCar *MakeGhostCar(RCar *) override {
    RCar *ghost = new RCar("coupe", RCAR_GHOST);
    nettest::Current()->owned.push_back(ghost);
    ghostsMade.push_back(ghost);
    return ghost;
  }
  void SetInitialCamera() override { initialCameras++; }
  bool LoadState() override { return ++stateLoads > 0; }

  std::vector<std::string> drivers; // "slot driver customer"
  std::vector<RCar *> multiview, ghostsMade;
  std::vector<std::string> statsJoins, grids;
  int initialCameras = 0, stateLoads = 0;
};

TEST_F(CarSessionTest, AJoiningCarReachesWhatItNeedsOfTheOtherParts) {
  JoinNetwork log;
  RScopedHost<RNetworkHooks> installed(&vkSetNetworkHooks, &log);
  class TrackCameraScene : public nettest::Scene {
  public:
    int CamMode() override { return 4; }
  } trackCameras;
  RScopedView<RSceneView> inCameraMode4(&trackCameras);
  RCTX->info->SetInt("state.auto_load", 1);
  RCTX->info->SetInt("race.ai.random_scenario", 1);

  int batchA = a_->net->GetObjectIDBatch(), idA = a_->net->GetClientID();
  As(*a_, [&](RMessage *m) { m->OutRequestNewCar("coupe", 0, 2, "Ann", "c1", batchA, ""); });
  ASSERT_TRUE(Pump(
      All(), [&] { return s_->cars.size() == 1 && a_->cars.size() == 1 && b_->cars.size() == 1; }));
  // Every machine: its driver record, the car twice to its slaves (before
  // its load and with its grid slot), the statistics line, the first
  // camera again from mode 4, the state file.
  EXPECT_EQ(log.drivers, std::vector<std::string>(3, "2 Ann c1"));
  EXPECT_EQ(log.multiview.size(), 6u + log.ghostsMade.size());
  EXPECT_EQ(log.statsJoins, std::vector<std::string>(3, "Ann"));
  EXPECT_EQ(log.initialCameras, 3);
  EXPECT_EQ(log.stateLoads, 3);
  EXPECT_EQ(log.grids, (std::vector<std::string>{"InRequestNewCar", "InRequestNewCar reserve"}));
  // A ghost only for the player's own car, owned like it and sent on.
  ASSERT_EQ(log.ghostsMade.size(), 1u);
  EXPECT_EQ(log.ghostsMade[0]->ownerClient, idA);
  EXPECT_EQ(std::count(log.multiview.begin(), log.multiview.end(), log.ghostsMade[0]), 1);
  for (Machine *m : All()) EXPECT_EQ(m->GridCar(2)->ownerRecord, &log);

  // A's AI car starts between the middles of two neighbouring spline lines.
  Lines().clear();
  As(*a_, [&](RMessage *m) { m->OutRequestNewCar("coupe", 0, 0, nullptr, "AI", batchA + 1, ""); });
  ASSERT_TRUE(Pump(
      All(), [&] { return a_->cars.size() == 2 && b_->cars.size() == 2 && s_->cars.size() == 2; }));
  RCar *ai = a_->GridCar(0);
  ASSERT_TRUE(ai && ai->IsAI());
  EXPECT_TRUE(Printed("Random warp to spline line "));
  EXPECT_EQ(ai->resetPosition.x, 0);
  EXPECT_TRUE(ai->resetPosition.z == 100 || ai->resetPosition.z == 200);
  EXPECT_EQ(ai->resetOffset.z, ai->resetPosition.z - 100);
  // The network copies elsewhere start on their grid slot.
  EXPECT_EQ(b_->GridCar(0)->resetPosition, DVector3(0, 0, 10));
  RCTX->info->SetInt("state.auto_load", 0);
  RCTX->info->SetInt("race.ai.random_scenario", 0);
}

TEST_F(CarSessionTest, OtherMachinesCarsHideInQualifyingWhileTheRaceSaysSo) {
  int idA = a_->net->GetClientID();
  int object = a_->net->GetObjectIDBatch();
  RCar *mine = Place(*a_, object, idA, 0, false);
  RCar *onB = Place(*b_, object, idA, 0, true);
  Place(*s_, object, idA, 0, true); // the server relays only for a car it knows
  struct Case {
    int session;
    uint32_t raceFlags;
    bool hidden;
  };
  const Case cases[] = {
      {1, RRACEF_HIDE_QUALIFYING, true},
      {1, 0, false},
      {0, RRACEF_HIDE_QUALIFYING, false},
  };
  RScopeExit clearRace([] { RCTX->race = RRaceValues{}; });
  float x = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.session * 100 + int(c.raceFlags));
    RCTX->race.sessionType = c.session;
    RCTX->race.flags = c.raceFlags;
    mine->body->position.x = ++x; // tells this state from the one before
    As(*a_, [&](RMessage *m) { m->OutCarState(mine); });
    ASSERT_TRUE(Pump(All(), [&] { return onB->netState->GetLatestPosition().x == x; }));
    EXPECT_EQ(onB->IsHidden(), c.hidden);
  }
}

} // namespace
