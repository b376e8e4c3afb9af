// Multiview: the state stream against golden bytes, the steering byte, a
// frame of many cars over several messages, and a master with its slaves
// over 127.0.0.1 (late slaves, car requests, readiness, event batches),
// with the sample car on the engine's headless host.
#include "engine/car/rwheel.h"
#include "engine/network/tests/mvtest.h"
#include "engine/testing/rtesthost.h"
#include "ulmo/qnclient.h"
#include "ulmo/qnmessage.h"
#include "ulmo/qnserver.h"
#include "vendax/core/tests/support.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

namespace {

using mvtest::Viewer;

// The steering lock in radians: the byte cases below put -HALF_PI at 0 and HALF_PI at 255.
constexpr float HALF_PI = 1.57079632679489662f;

// Fills in the ID, wheel count and position and leaves the other fields at their defaults. The
// list is copied whole with no bounds check, so a caller must pass no more floats than position
// holds.
RMultiviewCarState Car(int id, std::initializer_list<float> pos) {
  RMultiviewCarState c;
  c.objectID = id;
  // Has to agree with FourWheels, from which the reader takes the wheel count of a car.
  c.wheelCount = 4;
  std::copy(pos.begin(), pos.end(), c.position);
  return c;
}

// Two four-wheel cars and a ghost, every field set.
RMultiviewState TwoCarsAndAGhost() {
  RMultiviewState s;
  s.simTime = 123456;
  s.allClientsReady = true;
  const float eye[] = {1, 2, 3}, at[] = {4, 5, 6}, angles[] = {10, -5, 0};
  std::copy(eye, eye + 3, s.eye);
  std::copy(at, at + 3, s.lookAt);
  std::copy(angles, angles + 3, s.angles);
  s.fov = 60;
  s.cameraMethod = 4;
  s.timeOfDay = 43200;
  s.exposure = 1.5f;
  s.carCount = 2;
  // An index into the cars, not an object ID: 1 means car 501 here.
  s.focusIndex = 1;
  // A reference into the state, so the copies below fill s.cars[0] itself.
  RMultiviewCarState &a = s.cars[0] = Car(500, {1, 2, 3});
  const float va[] = {10, 0, -1}, ra[] = {0.5f, 1, 1.5f, 2}, wa[] = {30, 30, 31, 31},
              ya[] = {0.3f, 0.3f, 0.31f, 0.31f};
  const uint8_t sa[] = {127, 127, 140, 140};
  std::copy(va, va + 3, a.velocity);
  std::copy(ra, ra + 4, a.wheelRotation);
  std::copy(sa, sa + 4, a.steering);
  std::copy(wa, wa + 4, a.wheelRotationV);
  std::copy(ya, ya + 4, a.wheelVertical);
  a.bits = RMultiviewCarState::BRAKES | RMultiviewCarState::LIGHTS;
  RMultiviewCarState &b = s.cars[1] = Car(501, {-4, 0.5f, 12.25f});
  // Four halves make a rotation of unit length (4 x 0.25 = 1) that differs from the first car's
  // default.
  const float qb[] = {0.5f, 0.5f, 0.5f, 0.5f};
  const uint8_t sb[] = {0, 255, 0, 255};
  std::copy(qb, qb + 4, b.rotation);
  std::copy(sb, sb + 4, b.steering);
  for (float &y : b.wheelVertical) y = 0.25f;
  b.bits = RMultiviewCarState::HIDDEN;
  s.hasGhost = true;
  s.ghostKeyInterval = 100;
  s.ghostKey.flags = 1;
  const float gp[] = {7, 8, 9}, gs[] = {0.1f, 0.2f, 0.3f, 0.4f};
  std::copy(gp, gp + 3, s.ghostKey.pos);
  std::copy(gs, gs + 4, s.ghostKey.suspLength);
  const float id[] = {1, 0, 0, 0};
  std::copy(id, id + 4, s.ghostKey.rot);
  s.ghostFlags = 1;
  s.flash = 0.25f;
  s.fadeAlpha = 0.75f;
  s.raceState = 3;
  return s;
}

// The callback through which the reader learns a car's wheel count from its object ID. It answers
// 4 for any ID, so no car counts as missing; a negative answer would mean that the reader lacks
// the car.
int FourWheels(int, void *) { return 4; }

TEST(MultiviewStateTest, TwoCarsAndAGhostGoAsTheGoldenBytes) {
  RMultiviewState s = TwoCarsAndAGhost();
  QNMessage m;
  // In and out: the first car to pack on entry, the first car not yet packed on return. Once it
  // equals carCount the frame is complete.
  int next = 0;
  RMultiviewPackState(s, next, &m);
  EXPECT_EQ(next, 2);
  EXPECT_FALSE(m.IsReliable());
  // Header, the two cars, the ghost's interval, key and flags, the tail.
  EXPECT_EQ(nettest::Hex(&m), "1440e20100010000803f0000004000004040000080400000a0400000c04000000000"
                              "0000803f00000000000070420400"
                              "0020410000a0c000000000000000000000803fc0a800000000c03f0201f401000000"
                              "00803f0000004000004040000080"
                              "3f0000000000000000000000000000204100000000000080bf0000003f0000803f00"
                              "00c03f000000407f7f8c8c0000f0"
                              "410000f0410000f8410000f841059a99993e9a99993e52b89e3e52b89e3ef5010000"
                              "000080c00000003f000044410000"
                              "003f0000003f0000003f0000003f0000000000000000000000000000000000000000"
                              "000000000000000000ff00ff0000"
                              "0000000000000000000000000000020000803e0000803e0000803e0000803e640000"
                              "00010000000000e0400000004100"
                              "0010410000803f000000000000000000000000cdcccc3dcdcc4c3e9a99993ecdcccc"
                              "3e010000000000803e0000403f03"
                              "000000");

  // Read back whole, the ghost found from the bytes left.
  RMultiviewState back;
  ASSERT_TRUE(RMultiviewUnpackState(&m, &FourWheels, nullptr, &back));
  EXPECT_EQ(back.simTime, 123456);
  EXPECT_EQ(back.carCount, 2);
  EXPECT_TRUE(back.hasGhost);
  EXPECT_EQ(back.cars[1].objectID, 501);
  EXPECT_FLOAT_EQ(back.cars[1].position[2], 12.25f);
  EXPECT_EQ(back.cars[1].steering[1], 255);
  EXPECT_FLOAT_EQ(back.ghostKey.suspLength[3], 0.4f);
  EXPECT_EQ(back.ghostFlags, 1);
  EXPECT_EQ(back.raceState, 3);

  // Without the ghost the same cars end in the plain tail.
  s.hasGhost = false;
  // The first pack left next at 2, past the last car; without the reset this message would hold no
  // cars.
  next = 0;
  RMultiviewPackState(s, next, &m);
  // The same message object is packed again, so the exact length also shows that packing starts it
  // afresh and does not append to the old bytes.
  EXPECT_EQ(m.GetLength(), RMultiviewFrameBytes(false) + 2 * RMultiviewCarBytes(4));
  // Set to the wrong answer first, so that the check below proves the reader clears the flag and
  // does not merely leave it alone.
  back.hasGhost = true;
  ASSERT_TRUE(RMultiviewUnpackState(&m, &FourWheels, nullptr, &back));
  EXPECT_FALSE(back.hasGhost);
  EXPECT_FLOAT_EQ(back.fadeAlpha, 0.75f);
}

// The bytes expected within the lock follow (angle + HALF_PI) / pi x 255, cut and not rounded: 0
// gives 127.5 and so 127, HALF_PI / 2 gives 191.25 and so 191. NaN and infinity take the middle
// byte, 127, while a huge finite angle takes 0.
TEST(MultiviewStateTest, SteeringAnglesTakeTheirByte) {
  const struct {
    float angle;
    int byte;
  } cases[] = {
      {-HALF_PI, 0},
      {HALF_PI, 255},
      {0, 127},
      {HALF_PI / 2, 191},
      {-HALF_PI / 2, 63},
      {3 * HALF_PI, 254}, // past the lock: taken modulo 256 (510)
      {-3 * HALF_PI, 1},  // -255 wraps to 1
      {std::numeric_limits<float>::quiet_NaN(), 127},
      {std::numeric_limits<float>::infinity(), 127},
      {1e30f, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.angle);
    EXPECT_EQ(RMultiviewSteeringByte(c.angle), c.byte);
  }
  // Byte to angle and back must lose nothing. Because the byte is cut, an angle that came out a
  // hair too small would return as 126 instead of 127.
  for (int b : {0, 127, 255})
    EXPECT_EQ(RMultiviewSteeringByte(RMultiviewSteeringAngle(uint8_t(b))), b);
}

// Packs one frame by calling the packer until next reaches carCount, reading each message back on
// its own. With 19 cars to a message, 50 cars go as 19, 19 and 12.
TEST(MultiviewStateTest, FiftyCarsGoOverSeveralMessagesThatEachHoldAWholeState) {
  RMultiviewState s = TwoCarsAndAGhost();
  s.carCount = 50;
  // Replaces the two prepared cars as well. The x position equals the ID less 600, so a car can be
  // checked from its ID alone, whichever message brought it.
  for (int i = 0; i < 50; i++) s.cars[i] = Car(600 + i, {float(i), 0, -float(i)});
  std::vector<int> ids;
  // The loop also stops at ten parts, so a packer that fails to move next forward ends in a failed
  // check and not in an endless loop.
  int next = 0, parts = 0;
  do {
    QNMessage m;
    // Goes on from the car at which the previous message stopped.
    RMultiviewPackState(s, next, &m);
    parts++;
    EXPECT_LE(m.GetLength(), QNMessage::MAX_SIZE);
    RMultiviewState back;
    ASSERT_TRUE(RMultiviewUnpackState(&m, &FourWheels, nullptr, &back));
    // Each part is a state of its own: header and tail whole.
    EXPECT_TRUE(back.hasGhost);
    EXPECT_EQ(back.raceState, 3);
    // Still 1 in the later parts, though car 1 travels in the first: the index counts within the
    // whole frame, not within the message.
    EXPECT_EQ(back.focusIndex, 1);
    for (int i = 0; i < back.carCount; i++) {
      ids.push_back(back.cars[i].objectID);
      EXPECT_FLOAT_EQ(back.cars[i].position[0], float(back.cars[i].objectID - 600));
    }
  } while (next < s.carCount && parts < 10);
  // 19 four-wheel cars and a ghost fit one message.
  EXPECT_EQ(parts, 3);
  ASSERT_EQ(ids.size(), 50u);
  // One check for three faults: a car lost, sent twice or out of order at the seam between two
  // messages would shift the IDs.
  for (int i = 0; i < 50; i++) EXPECT_EQ(ids[size_t(i)], 600 + i);

  // A reader that lacks a car keeps the cars before it and still reads the
  // tail from the end.
  QNMessage m;
  // Back to the first car; this single call packs just the first message of the frame.
  next = 0;
  RMultiviewPackState(s, next, &m);
  RMultiviewState back;
  back.hasGhost = true;
  // The callback knows 600, 601 and 602 and answers -1 from 603 on, so three cars are kept.
  // Without a wheel count the length of car 603 is unknown and the cars after it cannot be found,
  // which is why the tail has to be read from the end.
  ASSERT_TRUE(RMultiviewUnpackState(
      &m, [](int id, void *) { return id < 603 ? 4 : -1; }, nullptr, &back));
  EXPECT_EQ(back.carCount, 3);
  EXPECT_EQ(back.raceState, 3);
  EXPECT_FLOAT_EQ(back.flash, 0.25f);
}

// Feeds the reader shortened copies of a good message. A cut inside the header refuses the state;
// a cut further on still gives a state, with the cars limited to what was sent.
TEST(MultiviewStateTest, HostileStateMessagesAreRefusedOrCut) {
  RMultiviewState s = TwoCarsAndAGhost();
  QNMessage good;
  int next = 0;
  RMultiviewPackState(s, next, &good);
  const struct {
    const char *name;
    int length; // of the good message kept
    bool state; // still read as a state
  } cases[] = {
      {"time stamp only", 4, false},
      {"type only", 5, false},
      {"header cut", 40, false},
      {"first car cut", 120, true},
      {"tail cut", good.GetLength() - 3, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QNMessage m;
    // The length counts the 4-byte time stamp, so 5 bytes are the stamp and the type with nothing
    // behind them.
    m.MakeFrom(good.GetData(), c.length);
    RMultiviewState back;
    EXPECT_EQ(RMultiviewUnpackState(&m, &FourWheels, nullptr, &back), c.state);
    // Checked for the refused messages too: a failed read must not leave a car count above the two
    // that were sent.
    EXPECT_LE(back.carCount, 2);
  }
  // Not a state.
  QNMessage other;
  other.Clear(true);
  other.AddChar(char(RMV_START));
  RMultiviewState back;
  EXPECT_FALSE(RMultiviewUnpackState(&other, &FourWheels, nullptr, &back));
}

// A master and slaves over 127.0.0.1 on the headless host.
class MultiviewLinkTest : public ::testing::Test {
protected:
  // The order matters: the headless host and the hooks have to stand before a viewer is made on
  // them. A failed ASSERT here skips the test body, but TearDown still runs, where resetting an
  // empty pointer does nothing.
  void SetUp() override {
    ASSERT_TRUE(host_.Start());
    hooks_ = std::make_unique<nettest::Hooks>();
    nettest::CaptureConsole();
    mvHost_ = std::make_unique<mvtest::Host>();
    master_ = std::make_unique<Viewer>(
        std::map<std::string, std::string>{{"multiview.port", "0"},
                                           {"race.track", "oval"},
                                           {"race.laps", "3"},
                                           {"fx.sun.time_of_day", "43200"},
                                           {"multiview.particle_sync", "0"},
                                           {"multiview.cartexdmg_sync", "0"}});
    master_->Make();
    ASSERT_TRUE(master_->mv->IsMaster());
    // Port 0 in the settings lets the system pick a free port, so the real one has to be asked
    // for; AddSlave passes it on to the slaves.
    ASSERT_GT(master_->mv->GetPort(), 0);
  }
  // The reverse of SetUp: slaves go before their master, and the viewers before the hooks and
  // hosts they run on.
  void TearDown() override {
    slaves_.clear();
    master_.reset();
    mvHost_.reset();
    hooks_.reset();
  }
  // Makes a slave of the given master, or of the fixture's own if none is given, and starts its
  // connection. The link is not yet up on return, so callers pump until it is. The fixture owns
  // the viewer; the pointer stays good until TearDown, even as more slaves are added.
  Viewer *AddSlave(Viewer *master = nullptr) {
    if (!master) master = master_.get();
    auto v = std::make_unique<Viewer>(std::map<std::string, std::string>{
        {"multiview.slave", "1"},
        {"multiview.master", "127.0.0.1"},
        {"multiview.port", std::to_string(master->mv->GetPort())}});
    v->Make();
    v->mv->Connect();
    slaves_.push_back(std::move(v));
    return slaves_.back().get();
  }
  // Builds the list anew at each call, master first. Call it after AddSlave, as an older list
  // lacks the new slave.
  std::vector<Viewer *> All() {
    std::vector<Viewer *> all{master_.get()};
    for (auto &s : slaves_) all.push_back(s.get());
    return all;
  }
  static bool Printed(const std::string &part) { return nettest::Printed(part); }

  // Declared first and therefore destroyed last, after the viewers and hooks.
  RTestHost host_;
  std::unique_ptr<nettest::Hooks> hooks_;
  std::unique_ptr<mvtest::Host> mvHost_;
  std::unique_ptr<Viewer> master_;
  std::vector<std::unique_ptr<Viewer>> slaves_;
};

TEST_F(MultiviewLinkTest, ALateSlaveGetsTheRaceAndTheCarsItLacks) {
  RCar *a = mvtest::Place(*master_, 500, 0, 10);
  mvtest::Place(*master_, 501, 3, 20);
  // Set before the slave joins: with a session running it gets the race settings and Start, which
  // the slave in the menu test below does not.
  master_->gameState = 1; // a session runs
  Viewer *slave = AddSlave();
  ASSERT_TRUE(mvtest::Pump(All(), [&] {
    return slave->commands.size() == 1 && slave->machine.cars.size() == 2 &&
           master_->mv->GetReadyClients().size() == 1;
  }));
  // The race settings three times (the same values: one change), then Start.
  EXPECT_EQ(slave->mv->GetRaceSettingsCount(), 3);
  EXPECT_EQ(slave->raceSettings, 1);
  EXPECT_EQ(slave->commands[0], RMV_START);
  qstring track, laps;
  slave->machine.info->GetString("race.track", track, "");
  slave->machine.info->GetString("race.laps", laps, "");
  EXPECT_EQ(track, qstring("oval"));
  EXPECT_EQ(laps, qstring("3"));
  // The cars on the master's grid slots.
  EXPECT_EQ(slave->machine.GridCar(0)->objectID, 500);
  // Slot 3 and not 1: the slot comes from the master, not from the order in which the cars arrive.
  EXPECT_EQ(slave->machine.GridCar(3)->objectID, 501);
  EXPECT_TRUE(Printed("MV srv: client"));

  // The state puts the slave's cars where the master has them.
  a->body->SetPosition(DVector3(33, 1, -7));
  // Counted after the move. The next state to arrive may have been sent before it, so the wait is
  // for two more.
  const int before = slave->mv->GetStateCount();
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return slave->mv->GetStateCount() > before + 1; }));
  RCar *mirror = slave->machine.GridCar(0);
  EXPECT_FLOAT_EQ(mirror->body->position.x, 33);
  EXPECT_FLOAT_EQ(mirror->body->position.z, -7);
  EXPECT_GT(slave->worlds, 0);

  // A slave that has every car asks in vain.
  nettest::ConsoleLines().clear();
  // Outside Pump the test itself has to name the machine a call acts for, and clear it again
  // afterwards.
  nettest::Current() = &slave->machine;
  slave->mv->SendCarsRequest();
  nettest::Current() = nullptr;
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return Printed("already enough cars; ignore car req"); }));
  // Still the two cars from joining: the refused request added no duplicates.
  EXPECT_EQ(slave->added.size(), 2u);
}

// Reads the packets straight from the builder; nothing is sent and no slave is needed.
TEST_F(MultiviewLinkTest, NewCarsGoWithTheirSlotAndDriver) {
  RCar *ann = mvtest::Place(*master_, 500, 3, 0);
  RCar *loose = mvtest::Place(*master_, 777, 4, 0);
  master_->machine.gridIndex[4] = -1; // on no slot
  QNMessage m;
  nettest::Current() = &master_->machine;
  master_->mv->MakePacket_SendNewCar(ann, &m);
  EXPECT_TRUE(m.IsReliable());
  // Type 21, slot 3, no ghost, "coupe", object ID 500, "Ann".
  EXPECT_EQ(nettest::Hex(&m), "1503000500636f757065f40100000300416e6e");
  // Without a slot it goes on slot 0; without a driver record as " ".
  master_->mv->MakePacket_SendNewCar(loose, &m);
  // The message is reused, so the bytes also show that the builder clears the previous car. The ID
  // 777 is 0x309 and goes low byte first, as 09030000.
  EXPECT_EQ(nettest::Hex(&m), "1500000500636f75706509030000010020");
  nettest::Current() = nullptr;
}

TEST_F(MultiviewLinkTest, ASlaveInTheMenuGetsNothingButItsCarsAndTheCommands) {
  mvtest::Place(*master_, 500, 1, 5);
  Viewer *slave = AddSlave();
  // The car arrives although no session runs; gameState was left as the fixture made it.
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return slave->machine.cars.size() == 1; }));
  nettest::Current() = &master_->machine;
  master_->mv->SendScript("show car");
  master_->mv->SendBreak();
  master_->mv->SendQuit();
  nettest::Current() = nullptr;
  // The wait counts Break and Quit; the script line is recorded apart, in scripts.
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return slave->commands.size() == 2; }));
  EXPECT_EQ(slave->commands, (std::vector<int>{RMV_BREAK, RMV_QUIT}));
  EXPECT_EQ(slave->scripts, std::vector<std::string>{"show car"});
  EXPECT_EQ(slave->mv->GetRaceSettingsCount(), 0);

  // The slave is no master: every master sender says so and sends nothing.
  vtest::MessageCapture capture;
  slave->mv->SendStart();
  slave->mv->SendScript("x");
  EXPECT_TRUE(capture.contains(
      "RMultiview::SendStart: should not be called on client/slave machine (internal)"));
  EXPECT_TRUE(capture.contains(
      "RMultiview:SendScript: should not be called on client/slave machine (internal)"));
}

// Floods on both ends, each sent whole before the other end's next frame:
// a master's slave saying it is ready, and a master's script lines to a
// slave. Each frame takes its share at most, the rest wait in the link,
// none lost, in order.
TEST_F(MultiviewLinkTest, AFloodIsTakenAShareAFrameAtEitherEnd) {
  // Two full shares and 100 more, so at the limit the flood needs at least three frames.
  constexpr int SHARE = RMultiview::MAX_MESSAGES_PER_FRAME, SENT = 2 * SHARE + 100;
  // Runs the viewer frame by frame until it has taken the whole flood, and returns how many
  // messages each frame took. The caller supplies the counter for what was taken and the step that
  // lets the other end run.
  auto frames = [&](Viewer &v, const std::function<int()> &taken,
                    const std::function<void()> &peer) {
    std::vector<int> perFrame;
    int before = taken();
    // After ten seconds the loop gives up, and the callers' count checks then fail instead of the
    // test hanging.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (taken() < SENT && std::chrono::steady_clock::now() < until) {
      mvtest::Current() = &v;
      nettest::Current() = &v.machine;
      v.mv->Update();
      mvtest::Current() = nullptr;
      nettest::Current() = nullptr;
      peer(); // the peer takes the acknowledgements
      // Frames that took nothing are left out, so a pause in the link does not show up as an empty
      // share.
      if (taken() > before) perFrame.push_back(taken() - before);
      before = taken();
    }
    return perFrame;
  };
  // No frame may go over the share, and at least one has to reach it exactly; otherwise the flood
  // never met the limit and the test would prove nothing. The ASSERT leaves only this lambda, and
  // keeps max_element from being read on an empty list.
  auto check = [&](const std::vector<int> &perFrame) {
    ASSERT_FALSE(perFrame.empty());
    for (int n : perFrame) EXPECT_LE(n, SHARE);
    EXPECT_EQ(*std::max_element(perFrame.begin(), perFrame.end()), SHARE);
  };
  {
    SCOPED_TRACE("the master");
    // A bare client instead of a Viewer, so the test decides exactly what is sent and when.
    QNClient slave(1, "Multiview");
    ASSERT_TRUE(slave.Connect("127.0.0.1", master_->mv->GetPort(), 1));
    // Pump runs just the viewers it is given, so the condition itself has to drive the bare
    // client. It waits for both ends, as either may see the connection first.
    ASSERT_TRUE(mvtest::Pump({master_.get()}, [&] {
      slave.Receive();
      return slave.IsConnected() && master_->mv->GetSlaveCount() == 1;
    }));
    QNMessage ready;
    for (int i = 0; i < SENT; i++) {
      ready.Clear(true);
      ready.SetReliable();
      ready.AddChar(char(RMV_READY));
      slave.Send(&ready);
    }
    // Pushes out what is queued before the master's next frame, so that a backlog is waiting for
    // it.
    slave.Flush();
    // Drops the lines printed while connecting, so the count below starts at zero.
    nettest::ConsoleLines().clear();
    auto said = [] {
      int n = 0;
      for (auto &l : nettest::ConsoleLines()) n += l.find("says MSG_READY") != std::string::npos;
      return n;
    };
    const std::vector<int> perFrame = frames(*master_, said, [&] { slave.Receive(); });
    // The loop ends at SENT or beyond, so equality also rules out a message handled twice.
    EXPECT_EQ(said(), SENT);
    check(perFrame);
    slave.DisconnectNow();
  }
  {
    SCOPED_TRACE("a slave");
    QNServer master;
    ASSERT_TRUE(master.Create(0, 1, 0x7f000001));
    auto v = std::make_unique<Viewer>(
        std::map<std::string, std::string>{{"multiview.slave", "1"},
                                           {"multiview.master", "127.0.0.1"},
                                           {"multiview.port", std::to_string(master.GetPort())}});
    // The viewer lives on the heap, so this reference stays good when the pointer moves into
    // slaves_ below.
    Viewer &slave = *v;
    slave.Make();
    slave.mv->Connect();
    // Handing it to the fixture gives it the same teardown as other slaves. AddSlave does not fit
    // here, since it takes the port from a Viewer and this master is a bare server.
    slaves_.push_back(std::move(v));
    ASSERT_TRUE(mvtest::Pump({&slave}, [&] {
      master.Receive();
      return slave.mv->IsConnected() && master.GetClientCount() == 1;
    }));
    QNMessage line;
    for (int i = 0; i < SENT; i++) {
      line.Clear(true);
      line.SetReliable();
      line.AddChar(char(RMV_SCRIPT));
      line.AddString(("line " + std::to_string(i)).c_str());
      master.Send(&line, -1);
    }
    master.Flush();
    const std::vector<int> perFrame = frames(
        slave, [&] { return int(slave.scripts.size()); }, [&] { master.Receive(); });
    ASSERT_EQ(slave.scripts.size(), size_t(SENT));
    // Numbered lines show the order as well as the count, which the identical ready messages above
    // cannot.
    for (int i = 0; i < SENT; i++) EXPECT_EQ(slave.scripts[size_t(i)], "line " + std::to_string(i));
    check(perFrame);
  }
}

TEST_F(MultiviewLinkTest, FiftyCarsReachTheSlave) {
  for (int i = 0; i < 50; i++) mvtest::Place(*master_, 500 + i, i, float(i));
  Viewer *slave = AddSlave();
  ASSERT_TRUE(mvtest::Pump(
      All(), [&] { return slave->machine.cars.size() == 50; }, 60000));
  nettest::Current() = &master_->machine;
  // The new z values run from 100 to 149 while the cars were placed with 0 to 49, so a match below
  // can only come from a state sent after this.
  for (int i = 0; i < 50; i++)
    master_->machine.cars[size_t(i)]->body->SetPosition(DVector3(float(i), 2, 100 + float(i)));
  nettest::Current() = nullptr;
  // The count may start in the middle of a frame. Six messages in a row hold at least one whole
  // frame of three, so each of the 50 cars gets its new place.
  const int before = slave->mv->GetStateCount();
  // Three messages a frame; two frames.
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return slave->mv->GetStateCount() >= before + 6; }));
  for (int i = 0; i < 50; i++) {
    SCOPED_TRACE(i);
    RCar *car = slave->machine.GridCar(i);
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(car->objectID, 500 + i);
    EXPECT_FLOAT_EQ(car->body->position.z, 100 + float(i));
  }
}

TEST_F(MultiviewLinkTest, ANaNEyeSendsNoState) {
  mvtest::Place(*master_, 500, 0, 1);
  Viewer *slave = AddSlave();
  // Shows that states do flow beforehand, so the silence later is due to the NaN and not to a
  // missing link.
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return slave->mv->GetStateCount() > 0; }));
  master_->world.eye[1] = std::numeric_limits<float>::quiet_NaN();
  vtest::MessageCapture capture;
  nettest::Current() = &master_->machine;
  mvtest::Current() = master_.get();
  master_->mv->SendState();
  mvtest::Current() = nullptr;
  nettest::Current() = nullptr;
  EXPECT_TRUE(capture.contains("RMultiview:SendState(); vf->x NaN"));
  const int before = slave->mv->GetStateCount();
  // Only what the frames after it sent arrives; none of them is sent.
  mvtest::Pump(
      {slave}, [] { return false; }, 300);
  // Only the slave was pumped, with a condition that is never met, so the wait ran to its limit
  // with no master frame to add a state.
  EXPECT_EQ(slave->mv->GetStateCount(), before);
}

TEST_F(MultiviewLinkTest, ReadinessWaitsForEverySlave) {
  EXPECT_TRUE(master_->mv->AreAllSlavesReady()) << "no slaves";
  Viewer *one = AddSlave();
  // Has to come before the readiness wait: a master without slaves counts as ready, so that wait
  // would pass at once with nobody connected.
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return master_->mv->GetSlaveCount() == 1; }));
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return master_->mv->AreAllSlavesReady(); }));
  Viewer *two = AddSlave();
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return master_->mv->GetSlaveCount() == 2; }));
  // Connected but not yet ready, or ready: both are seen in turn.
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return master_->mv->GetReadyClients().size() == 2; }));
  EXPECT_TRUE(master_->mv->AreAllSlavesReady());
  (void)one;
  (void)two;
}

// A slave runs no server and judges by its own scene: it is ready once it holds at least
// race.expected_cars cars. With 2 expected, one car is too few while two or three will do; unset
// behaves like 0 in the empty scene.
TEST(MultiviewReadinessTest, WithoutAServerTheSceneMustHoldTheExpectedCars) {
  RTestHost host;
  ASSERT_TRUE(host.Start());
  nettest::Hooks hooks;
  const struct {
    const char *expected; // race.expected_cars, null: unset
    int cars;
    bool ready;
  } cases[] = {{nullptr, 0, true}, {"2", 1, false}, {"2", 2, true}, {"2", 3, true}, {"0", 0, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.expected ? c.expected : "unset") + " / " + std::to_string(c.cars));
    std::map<std::string, std::string> settings{{"multiview.slave", "1"}};
    if (c.expected) settings["race.expected_cars"] = c.expected;
    Viewer v(settings);
    v.Make();
    ASSERT_TRUE(v.mv->IsSlave());
    // Null pointers will do as cars because only their number matters to the check.
    for (int i = 0; i < c.cars; i++) v.machine.cars.push_back(nullptr);
    nettest::Current() = &v.machine;
    EXPECT_EQ(v.mv->AreAllSlavesReady(), c.ready);
    nettest::Current() = nullptr;
    // Emptied before the viewer is destroyed, so its teardown does not meet the null cars.
    v.machine.cars.clear();
  }
}

// The particle batch on a clock the test moves.
int clockNow = 0;
// The tests set clockNow by hand before each send. It is shared between tests, so each one gives
// it its own starting value.
int TestClock() { return clockNow; }

TEST_F(MultiviewLinkTest, ParticleBatchesGoOnTheirClock) {
  Viewer *slave = AddSlave();
  ASSERT_TRUE(mvtest::Pump(All(), [&] { return master_->mv->GetSlaveCount() == 1; }));
  RMultiview *mv = master_->mv.get();
  mv->SetClock(&TestClock);
  const float p[] = {1, 2, 3}, v[] = {0, 1, 0};
  clockNow = 0;
  // A count of 0 is no event; the first send waits for a time other than
  // the last send's (0).
  mv->AddParticle("smoke", p, v, nullptr, 0);
  mv->AddParticle("smoke", p, v, nullptr, 4);
  // Sends nothing, as the clock still shows 0. The batch is kept and goes at time 1.
  mv->SendParticles();
  clockNow = 1;
  mv->SendParticles();
  // The slave is pumped alone, so no master frame runs and the sends are exactly those made here.
  // One event arrives, not two: the one with count 0 was dropped.
  ASSERT_TRUE(mvtest::Pump({slave}, [&] { return slave->particles.size() == 1; }));
  EXPECT_EQ(slave->particleCounts, std::vector<float>{4});
  // An empty batch sends nothing; the byte cap drops what comes after it.
  clockNow = 2;
  mv->SendParticles();
  int added = 0;
  // 200 events of 24 bytes make 4800, far over the cap.
  for (int i = 0; i < 200; i++, added++) mv->AddParticle("dust", p, nullptr, nullptr, 1);
  clockNow = 3;
  mv->SendParticles();
  ASSERT_TRUE(mvtest::Pump({slave}, [&] { return slave->particles.size() > 1; }));
  // A further wait with a condition that is never met, to let in a second batch should the dropped
  // events be sent after all.
  mvtest::Pump(
      {slave}, [] { return false; }, 200);
  // Less the one smoke event from before. After 70 events the batch holds 5 + 70 x 24 = 1685
  // bytes, still under 1700; the 71st takes it to 1709 and closes it, so 71 arrive.
  const size_t dust = slave->particles.size() - 1;
  // 24 bytes an event after a 5-byte header: cut at the first past 1700.
  EXPECT_EQ(dust, size_t((1700 - 5) / 24 + 1));
  EXPECT_LT(int(dust), added);
}

TEST_F(MultiviewLinkTest, NoParticleBatchWithSyncOff) {
  // A master of its own, as the fixture's runs with particle_sync 0; here -1 switches the batches
  // off.
  Viewer off(std::map<std::string, std::string>{{"multiview.port", "0"},
                                                {"multiview.particle_sync", "-1"}});
  off.Make();
  off.mv->SetClock(&TestClock);
  Viewer *slave = AddSlave(&off);
  ASSERT_TRUE(mvtest::Pump({&off, slave}, [&] { return off.mv->GetSlaveCount() == 1; }));
  const float p[] = {1, 2, 3};
  off.mv->AddParticle("smoke", p, nullptr, nullptr, 3);
  // Ten different times, so the clock rule of the test above cannot be what holds the batch back.
  for (clockNow = 10; clockNow < 20; clockNow++) off.mv->SendParticles();
  mvtest::Pump(
      {&off, slave}, [] { return false; }, 300);
  EXPECT_TRUE(slave->particles.empty());
}

} // namespace

namespace {

// Where a camera looks and which way is up, from the camera's own eye
// computation (an offset target moves the eye along the view).
void CameraFrame(const DCamera &cam, DVector3 &eye, DVector3 &forward, DVector3 &up) {
  // A look-at camera holds its eye and directions as vectors, so they are taken as they are. The
  // other methods hold angles and have to be probed.
  if (cam.method == DCamera::METHOD_LOOKAT) {
    eye = cam.from;
    forward = cam.to - cam.from;
    up = cam.up;
  } else {
    // The limited angles turn the view as the plain ones do.
    DCamera probe;
    probe.CopyFrom(cam);
    probe.method = DCamera::METHOD_YPR;
    // Taken while the probe still has the camera's own target; the lines below overwrite it.
    probe.GetFrom(eye);
    DVector3 centre, ahead, above;
    // With a zero target the eye sits at its base. Moving the target by one unit along an axis
    // then moves the eye along the camera's matching axis, so the difference from the centre is
    // that direction in the world: +z gives forward, -y gives up.
    probe.to = DVector3(0, 0, 0);
    probe.GetFrom(centre);
    probe.to = DVector3(0, 0, 1);
    probe.GetFrom(ahead);
    probe.to = DVector3(0, -1, 0);
    probe.GetFrom(above);
    forward = ahead - centre;
    up = above - centre;
  }
  forward.Normalize();
  DVector3 right;
  // Makes the three axes square to each other: right from forward and the rough up, then up again
  // from right and forward. A slanted up is straightened this way, but it must not be parallel to
  // forward, or right would have no direction.
  right.Cross(forward, up);
  right.Normalize();
  up.Cross(right, forward);
}

} // namespace

// A slave's view is the master's camera seen from the same eye, turned to
// the right and up by what its settings give, however the master's camera
// was made.
TEST(MultiviewViewTest, TheSlaveTurnsTheMastersViewAboutItsEye) {
  const float ASPECT = 1.5f, FOV = 60;
  // One monitor's view across: 2 atan(tan 30 x 1.5) degrees.
  const float ACROSS = 2 * std::atan(std::tan(float(M_PI) / 6) * ASPECT) * 180 / float(M_PI);
  struct Case {
    const char *name;
    int method;
    DVector3 from, to, up;
    float yaw, pitch, roll;
    int offsetX, offsetY;
    float angleFactor, angleOffset;
    float right, upward; // degrees the view turns
  };
  // The expected turns are offsetX x angleFactor x ACROSS + angleOffset to the right and offsetY x
  // angleFactor x FOV upward. ACROSS is about 81.8 degrees, so the last case turns 81.8 / 4 + 5,
  // about 25.4, to the right and 60 / 4 = 15 up.
  const Case cases[] = {
      {"look-at, angle offset",
       DCamera::METHOD_LOOKAT,
       {1, 2, 3},
       {1, 2, -7},
       {0, 1, 0},
       0,
       0,
       0,
       0,
       0,
       1,
       30,
       30,
       0},
      {"look-at with a slanted up, a monitor above at half the step",
       DCamera::METHOD_LOOKAT,
       {1, 2, 3},
       {4, 0, -7},
       {0.2f, 1, 0.3f},
       0,
       0,
       0,
       0,
       1,
       0.5f,
       0,
       0,
       30},
      {"behind a turned, pitched and rolled eye, the monitor to the left",
       DCamera::METHOD_YPR,
       {5, 1, -2},
       {0, -1, -5},
       {0, 1, 0},
       40,
       -15,
       10,
       -1,
       0,
       1,
       0,
       -ACROSS,
       0},
      {"limited angles, right and above at a quarter step plus an offset",
       DCamera::METHOD_YPR_LIMITED,
       {0, 3, 0},
       {0, 0, 0},
       {0, 1, 0},
       200,
       5,
       0,
       1,
       1,
       0.25f,
       5,
       ACROSS / 4 + 5,
       FOV / 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    DCamera master;
    master.method = c.method;
    master.from = c.from, master.to = c.to, master.up = c.up;
    master.yaw = c.yaw, master.pitch = c.pitch, master.roll = c.roll;
    master.fov = FOV;
    RMultiviewState s;
    // Fills the state by hand with the master's vectors, in the place of one received over a link.
    const DVector3 *v[3] = {&master.from, &master.to, &master.up};
    float *out[3] = {s.eye, s.lookAt, s.up};
    for (int i = 0; i < 3; i++) out[i][0] = v[i]->x, out[i][1] = v[i]->y, out[i][2] = v[i]->z;
    s.cameraMethod = uint8_t(c.method);
    s.angles[0] = c.yaw, s.angles[1] = c.pitch, s.angles[2] = c.roll;
    s.fov = FOV;
    // Needs no settings and no link: MakeView is given its offsets through the fields set below.
    RMultiview mv;
    mv.offsetX = c.offsetX, mv.offsetY = c.offsetY;
    mv.angleFactor = c.angleFactor, mv.angleOffset = c.angleOffset;
    DCamera view;
    mv.MakeView(s, ASPECT, &view);

    DVector3 eye, forward, up, seenEye, seenForward, seenUp;
    CameraFrame(master, eye, forward, up);
    // Both cameras go through the same reduction, so the view may use another method than the
    // master as long as it looks the same way.
    CameraFrame(view, seenEye, seenForward, seenUp);
    DVector3 right;
    right.Cross(forward, up);
    const float a = c.right * float(M_PI) / 180, p = c.upward * float(M_PI) / 180;
    // Turns by a about the master's up, then raises by p. The result keeps unit length; for a = 30
    // and p = 0 it is 0.866 forward + 0.5 right.
    const DVector3 expected = forward * (std::cos(a) * std::cos(p)) +
                              right * (std::sin(a) * std::cos(p)) + up * std::sin(p);
    for (int i = 0; i < 3; i++) {
      EXPECT_NEAR((&seenEye.x)[i], (&eye.x)[i], 1e-4f) << "the eye, axis " << i;
      EXPECT_NEAR((&seenForward.x)[i], (&expected.x)[i], 1e-4f) << "the view, axis " << i;
    }
    // No roll of its own: the turned view's right stays level with the
    // master's up and right.
    DVector3 seenRight;
    seenRight.Cross(seenForward, seenUp);
    // Zero means that the view's right is still perpendicular to the master's up, which a roll
    // would break.
    EXPECT_NEAR(seenRight.Dot(up), 0, 1e-4f);
  }
}
