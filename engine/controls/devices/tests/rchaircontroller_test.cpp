// The chair output's datagrams, caught on 127.0.0.1: their layouts with a
// car whose values the test sets, the dash link's seventh packet, the
// movement marker's threshold, and the dash-link server at the other end.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rmotiontest.h"

#include "engine/car/rgearbox.h"
#include "engine/car/rtelemetry.h"
#include "engine/controls/devices/rchaircontroller.h"
#include "engine/controls/devices/rcontrollerengine.h"
#include "engine/controls/rdashlink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using mtest::Bytes;
using mtest::Chair;
using mtest::F32;
using mtest::I32;
using mtest::U16;

namespace chairtest {

// A car standing still at known values.
void SetKnownState(RCar *car) {
  // Each component has a different value, so a layout that swaps two axes or loses a sign fails
  // the checks below.
  car->body->position.Set(1.5f, 2.0f, -3.25f);
  car->telemetry->acc[0] = 1.0f;
  car->telemetry->acc[1] = -2.0f;
  car->telemetry->acc[2] = 4.0f;
  // prevAcc differs from acc on purpose: the dash link is expected to carry prevAcc, while the
  // numbered output types below carry acc.
  car->telemetry->prevAcc[0] = 9.81f;
  car->telemetry->prevAcc[2] = -4.905f;
}

TEST(RChairController, DatagramLayoutsByOutputType) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  SetKnownState(rig.car());
  // Read once for all the cases: the test runs no simulation step between here and the outputs, so
  // the time stamp in the packet has to equal it exactly.
  const int now = RCTX->time->GetSimTime();
  struct Case {
    int type;
    size_t size;
    std::function<void(const Bytes &)> check;
  };
  const Case cases[] = {
      {0, 60,
       [&](const Bytes &b) {
         EXPECT_EQ(I32(b, 0), now);
         // The word 1 stands ahead of the three accelerations and the word 2 at offset 20 ahead of
         // the matrix; type 1 has a 3 at this same offset.
         EXPECT_EQ(U16(b, 4), 1);
         EXPECT_EQ(U16(b, 6), 0);
         EXPECT_FLOAT_EQ(F32(b, 8), 1.0f);
         EXPECT_FLOAT_EQ(F32(b, 12), -2.0f);
         EXPECT_FLOAT_EQ(F32(b, 16), 4.0f);
         EXPECT_EQ(U16(b, 20), 2);
         // Nine floats from offset 24 end at 24 + 36 = 60, the whole size of the datagram.
         for (int i = 0; i < 9; i++)
           EXPECT_FLOAT_EQ(F32(b, 24 + 4 * i), rig.car()->body->rotation.m[i]) << i;
       }},
      {1, 12,
       [&](const Bytes &b) {
         EXPECT_EQ(U16(b, 4), 3);
         EXPECT_FLOAT_EQ(F32(b, 8), rig.car()->GetSteeringTorque());
       }},
      {2, 92,
       [&](const Bytes &b) {
         EXPECT_FLOAT_EQ(F32(b, 4), 1.5f);
         EXPECT_FLOAT_EQ(F32(b, 12), -3.25f);
         EXPECT_EQ(I32(b, 40), rig.car()->gearbox->curGear);
         // The order here is z, x, y of the acc array, unlike type 0, which keeps x, y, z, and
         // type 3, which sends x, z, y.
         EXPECT_FLOAT_EQ(F32(b, 48), 4.0f);  // longitudinal
         EXPECT_FLOAT_EQ(F32(b, 52), 1.0f);  // lateral
         EXPECT_FLOAT_EQ(F32(b, 56), -2.0f); // vertical
       }},
      {3, 68,
       [&](const Bytes &b) {
         EXPECT_FLOAT_EQ(F32(b, 16), 0.0f);
         EXPECT_FLOAT_EQ(F32(b, 28), 1.0f);  // x
         EXPECT_FLOAT_EQ(F32(b, 32), 4.0f);  // z
         EXPECT_FLOAT_EQ(F32(b, 36), -2.0f); // y
         // Fixed point is metres times 65536: 1.5 gives 98304 and -3.25 gives -212992, so the sign
         // survives. Height comes last, as with the accelerations.
         EXPECT_EQ(I32(b, 52), 98304);       // 1.5 m in 16.16
         EXPECT_EQ(I32(b, 56), -212992);     // z -3.25 m
         EXPECT_EQ(I32(b, 60), 131072);      // y 2 m
         EXPECT_EQ(I32(b, 64), 0);
       }},
  };
  for (const Case &c : cases) {
    // A new receiver and chair for each type, so the one datagram counted below can only come from
    // this case.
    mtest::Receiver rx;
    Chair chair(c.type, rx.Port());
    ASSERT_NE(chair.Get(), nullptr);
    chair.Get()->Output();
    std::vector<Bytes> got = rx.ReadAll();
    ASSERT_EQ(got.size(), 1u) << "type " << c.type;
    EXPECT_EQ(got[0].size(), c.size) << "type " << c.type;
    c.check(got[0]);
  }
}

TEST(RChairController, OutputTypeOutOfRangeWarnsAndSendsAxes) {
  mtest::Receiver rx;
  // 9 is no valid type; the controller must still be created, with AXES put in its place.
  Chair chair(9, rx.Port());
  ASSERT_NE(chair.Get(), nullptr);
  EXPECT_EQ(chair.Get()->GetOutputType(), RChairController::AXES);
}

// The host's controls' host with a shift-light table of its own.
class OwnShiftLights : public RPassingControlsHost {
public:
  bool ShiftLights(RCar *, RDashInfo1 *info) override {
    // Every entry differs, so the info packet's first and last values show that the whole table
    // was copied in order.
    for (int i = 0; i < 100; i++) info->rpmWarning[i] = 5000 + i;
    return true;
  }
};

TEST(RChairController, DashLinkSendsItsInfoAfterEverySeventhDataPacket) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  SetKnownState(rig.car());
  // Longer than the packet's 32-byte name field, to force the cut that is checked below.
  rig.car()->carName = "A car name of forty characters, exactly!";
  ASSERT_EQ(strlen(rig.car()->carName.GetCString()), 40u);
  OwnShiftLights table;
  // Installed before the chair is made, and so removed only after the chair is destroyed.
  RScopedView<RControlsHost> tableInstalled(&table);
  mtest::Receiver rx;
  Chair chair(RChairController::DASH_LINK, rx.Port());
  std::vector<size_t> sizes;
  std::vector<Bytes> all;
  // Output() is called directly and the clock stands still, so the packet count depends on the
  // calls and not on time. Fifteen calls give 15 data packets and 2 info packets, 17 in all.
  for (int i = 0; i < 15; i++) {
    chair.Get()->Output();
    for (Bytes &b : rx.ReadAll()) {
      sizes.push_back(b.size());
      all.push_back(b);
    }
  }
  const std::vector<size_t> want = {240, 240, 240, 240, 240, 240, 240, 404, 240,
                                    240, 240, 240, 240, 240, 240, 404, 240};
  EXPECT_EQ(sizes, want);

  const Bytes &d = all[0];
  EXPECT_EQ(std::string(d.begin(), d.begin() + 4), "DATA");
  EXPECT_EQ(I32(d, 4), 4100);
  EXPECT_EQ(d[26], 1); // valid
  // This is prevAcc[0] in units of gravity; acc[0] would have given 1 / gravity instead.
  EXPECT_NEAR(F32(d, 28), 9.81f / RCTX->env.gravity, 1e-6);
  EXPECT_FLOAT_EQ(F32(d, 48), 1.5f);
  EXPECT_EQ(I32(d, 92), RCTX->time->GetSimTime());
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(&d[176])),
            "A car name of forty characters,");
  // 31 characters fill bytes 176 to 206, which leaves byte 207 for the terminating zero that the
  // string read above relies on.
  for (int i = 176 + 31; i < 208; i++) EXPECT_EQ(d[size_t(i)], 0) << i;

  // Datagrams 0 to 6 are the seven data packets, so index 7 is the first info packet: a
  // four-character tag and 100 ints, 404 bytes.
  const Bytes &info = all[7];
  EXPECT_EQ(std::string(info.begin(), info.begin() + 4), "DINF");
  EXPECT_EQ(I32(info, 4), 5000);
  EXPECT_EQ(I32(info, 4 + 99 * 4), 5099);
}

TEST(RChairController, MovementMarkerOnlyAfterMoreThanAMetre) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  mtest::Receiver rx;
  Chair chair(RChairController::MOVEMENT, rx.Port());
  // A reference into the body: setting p moves the car by hand, without a simulation step.
  DVector3 &p = rig.car()->body->position;
  p.Set(10, 0, 10);
  chair.Get()->Output(); // the reference only
  EXPECT_TRUE(rx.ReadAll().empty());
  p.Set(10.9f, 0, 10);
  chair.Get()->Output();
  EXPECT_TRUE(rx.ReadAll().empty());
  // 1.1 m from the reference at 10, but only 0.2 m from the last position. A marker here proves
  // that the silent output at 10.9 left the reference where it was.
  p.Set(11.1f, 0, 10);
  chair.Get()->Output();
  std::vector<Bytes> got = rx.ReadAll();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 4u);
  // Compared as unsigned because the top bit is set, which makes the value negative as an int.
  EXPECT_EQ(uint32_t(I32(got[0], 0)), 0xFEEDBEAFu);
  chair.Get()->Output(); // the reference moved along
  EXPECT_TRUE(rx.ReadAll().empty());
}

TEST(RChairController, ADrivingCarFeedsTheDashLinkServer) {
  mtest::CarRig rig;
  ASSERT_TRUE(rig.Ok());
  // Port 0 lets the system choose a free port; the chair is then given the one the server got.
  RDashLinkServer server(0);
  ASSERT_NE(server.GetPort(), 0);
  Chair chair(RChairController::DASH_LINK, server.GetPort());
  rig.controls.throttle = 1;
  RDashData data;
  RDashInfo1 info;
  int packets = 0, infos = 0, lastTime = -1;
  float lastSpeed = 0;
  rig.Run(3000, [&]() {
    chair.engine.OutputControllersIfDue();
    int r;
    // Drained until NONE after each output, so packets don't pile up in the socket and both kinds
    // are counted as they come.
    while ((r = server.Receive(&data, &info)) != RDashLinkServer::NONE) {
      if (r == RDashLinkServer::INFO) {
        infos++;
        continue;
      }
      packets++;
      // Strictly greater: a repeated or reordered packet would fail. Starting at -1 lets a first
      // packet at time 0 pass.
      EXPECT_GT(data.simTime, lastTime);
      lastTime = data.simTime;
      lastSpeed = data.speed;
    }
  });
  EXPECT_GE(packets, 270); // one every 11 ms: due once its 10 ms have passed
  // Integer division matches the rule of one info packet after each seventh data packet: 272 data
  // packets give 38, the remaining 6 none.
  EXPECT_EQ(infos, packets / 7);
  EXPECT_GT(lastSpeed, 1.0f); // it drove off
  EXPECT_EQ(server.GetDroppedCount(), 0);
}

TEST(RDashLinkServer, SizesAndSenders) {
  RDashLinkServer server(0);
  // The receivers also act as senders, each from its own port, which is what the picky server
  // tells them apart by.
  mtest::Receiver stranger, peer;
  RDashLinkServer picky(0, "127.0.0.1", peer.Port());
  RDashData data;
  data.Clear();
  // Wrong size: warned and skipped.
  peer.SendTo(server.GetPort(), Bytes(100, 1));
  // 100 bytes is neither the data size, 240, nor the info size, 404.
  EXPECT_EQ(server.Receive(&data, nullptr), RDashLinkServer::NONE);
  // The info packet without an info buffer: counted, nothing copied.
  peer.SendTo(server.GetPort(), Bytes(404, 7));
  // The bytes are all 7 and carry no DINF tag, so the size alone makes this an info packet.
  EXPECT_EQ(server.Receive(&data, nullptr), RDashLinkServer::INFO);
  EXPECT_EQ(server.Receive(nullptr, nullptr), RDashLinkServer::NONE);
  // Only the configured peer's port reaches the picky server.
  Bytes packet(240, 0);
  memcpy(packet.data(), "DATA", 4);
  // The stranger sends first, so a single Receive() has to pass over its packet, count it as
  // dropped and still return the peer's.
  stranger.SendTo(picky.GetPort(), packet);
  peer.SendTo(picky.GetPort(), packet);
  EXPECT_EQ(picky.Receive(&data, nullptr), RDashLinkServer::DATA);
  EXPECT_EQ(picky.GetDroppedCount(), 1);
  EXPECT_EQ(picky.Receive(&data, nullptr), RDashLinkServer::NONE);
}

} // namespace chairtest
