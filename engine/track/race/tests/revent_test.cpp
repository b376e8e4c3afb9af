// Race events on the wire through the headless host's clock: the exact bytes
// of both kinds, what a car id and a timeline come back as, the clock's
// stamp, unknown kinds and short messages, and a hostile crossing taken off
// the wire and dropped by the race status of the shipped oval.
#include "engine/core/rcontext.h"
#include "engine/core/rtime.h"
#include "engine/testing/rproblems.h"
#include "engine/testing/rtesthost.h"
#include "engine/track/race/revent.h"
#include "engine/track/race/rracestatus.h"
#include "ulmo/qnmessage.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

std::string Hex(const QNMessage &m) {
  std::string s;
  char b[3];
  for (int i = 0; i < m.GetLength(); i++) {
    snprintf(b, sizeof b, "%02x", m.GetData()[i]);
    s += b;
  }
  return s;
}

// The clock's time as it is packed (little-endian int32).
std::string TimeHex(int t) {
  char b[9];
  const uint32_t u = uint32_t(t);
  snprintf(b, sizeof b, "%02x%02x%02x%02x", u & 0xff, (u >> 8) & 0xff, (u >> 16) & 0xff, u >> 24);
  return b;
}

class RaceEventTest : public ::testing::Test {
protected:
  void SetUp() override {
    host = std::make_unique<RTestHost>();
    if (!host->OpenWindow()) GTEST_SKIP() << "no display";
    ASSERT_TRUE(host->Start());
    RCTX->time->AddSimTime(70000);
    now = RCTX->time->GetSimTime();
  }
  void TearDown() override { host.reset(); }
  // The event packed into an empty message and read back into a fresh one.
  REvent RoundTrip(REvent e) {
    QNMessage m;
    m.Clear(false);
    e.Pack(&m);
    m.Rewind(false);
    REvent back;
    back.Unpack(&m);
    EXPECT_EQ(m.GetReadIndex(), m.GetLength()) << "read as far as written";
    return back;
  }

  std::unique_ptr<RTestHost> host;
  int now = 0;
};

TEST_F(RaceEventTest, BothKindsPackToTheirExactBytes) {
  REvent cross;
  cross.MakeTimeLine(300, 5, 1234, 1.5f, 2.0f, 9);
  QNMessage m;
  m.Clear(false);
  cross.Pack(&m);
  ASSERT_EQ(m.GetLength(), REvent::TIMELINE_SIZE);
  EXPECT_EQ(Hex(m), TimeHex(now) + "09000000"
                                   "01"
                                   "0000c03f"
                                   "2c01"
                                   "05"
                                   "00000040");
  EXPECT_EQ(cross.time, now) << "the clock replaces the time it held";

  REvent flag;
  flag.MakeFinishFlag(1);
  m.Clear(false);
  flag.Pack(&m);
  ASSERT_EQ(m.GetLength(), REvent::FINISH_FLAG_SIZE);
  EXPECT_EQ(Hex(m), TimeHex(now) + "00000000"
                                   "02"
                                   "01");
}

TEST_F(RaceEventTest, WhatACarAndATimelineComeBackAs) {
  struct Case {
    int car, timeLine;
    int carBack, timeLineBack;
  };
  const Case cases[] = {
      {300, 5, 300, 5},                              // the common case survives
      {32767, 49, 32767, 49},    {-7, 200, -7, 200}, // a byte holds 200: the race status checks it
      {40000, 255, -25536, 255}, // 16 bits, sign-extended: 40000 does not survive
      {65536 + 12, 256, 12, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.car);
    REvent e;
    e.MakeTimeLine(c.car, c.timeLine, 0, 12.5f, 3456.25f, 77);
    const REvent back = RoundTrip(e);
    EXPECT_EQ(back.kind, REvent::CROSS_TIMELINE);
    EXPECT_EQ(back.objectID, c.carBack);
    EXPECT_EQ(back.timeLine, c.timeLineBack);
    EXPECT_EQ(back.time, now);
    EXPECT_EQ(back.serial, 77);
    EXPECT_FLOAT_EQ(back.speed, 12.5f);
    EXPECT_FLOAT_EQ(back.raceDistance, 3456.25f);
  }
  for (uint8_t value : {0, 1, 255}) {
    REvent e;
    e.MakeFinishFlag(value);
    const REvent back = RoundTrip(e);
    EXPECT_EQ(back.kind, REvent::FINISH_FLAG);
    EXPECT_EQ(back.value, value);
    EXPECT_EQ(back.serial, 0);
  }
}

TEST_F(RaceEventTest, UnknownKindsAndShortMessages) {
  RProblems problems;
  REvent odd;
  odd.kind = 7;
  odd.serial = 3;
  QNMessage m;
  m.Clear(false);
  odd.Pack(&m);
  EXPECT_TRUE(problems.contains("REvent:Pack(); unknown type 7"));
  EXPECT_EQ(m.GetLength(), 9) << "the three common items only";

  problems.clear();
  m.Rewind(false);
  REvent back;
  back.MakeTimeLine(5, 2, 0, 1, 2, 0);
  back.Unpack(&m);
  EXPECT_TRUE(problems.contains("REvent:Unpack(); unknown type 7"));
  EXPECT_EQ(back.kind, 7);
  EXPECT_EQ(back.serial, 3);
  EXPECT_EQ(back.objectID, 5) << "the other fields keep their values";
  EXPECT_EQ(back.timeLine, 2);

  // A crossing cut short reads zeros for what is missing, and says so.
  REvent cross;
  cross.MakeTimeLine(300, 1, 0, 1, 2, 4);
  m.Clear(false);
  cross.Pack(&m);
  m.SetLength(10);
  m.Rewind(false);
  problems.clear();
  REvent cut;
  cut.Unpack(&m);
  EXPECT_GT(problems.count(), 0u);
  EXPECT_EQ(cut.objectID, 0);
}

TEST_F(RaceEventTest, AHostileCrossingOffTheWireIsDropped) {
  ASSERT_TRUE(RTestHost::LoadTrack("oval"));
  auto status = std::make_unique<RRaceStatus>();
  status->SetTrack(RTestHost::GetTrack());
  REvent e;
  e.MakeTimeLine(300, 200, 0, 50, 100, 1);
  const REvent back = RoundTrip(e);
  RProblems problems;
  EXPECT_TRUE(status->OnEvent(&back));
  EXPECT_EQ(problems.count(), 1u) << problems.all();
  EXPECT_EQ(status->FindCarById(300), nullptr);
  // The same car at a timeline the oval has is stored.
  e.MakeTimeLine(300, 0, 0, 50, 100, 2);
  EXPECT_TRUE(status->OnEvent(&e));
  ASSERT_NE(status->FindCarById(300), nullptr);
  EXPECT_EQ(int(status->FindCarById(300)->lap), 0);
}

} // namespace
