// The FCS driver against a scripted platform on 127.0.0.1: the big-endian
// header, the protocol 0 size, acknowledgements, the command conversions
// of protocols 7 and 10, and the safety flags of each input protocol.
#include "engine/testing/rcontrolstest.h"
#include "engine/testing/rmotiontest.h"

#include "engine/controls/motion/qmotionplatformfcs.h"
#include "vendax/core/qcomm.h"

#include <gtest/gtest.h>

using ctest::ControlsFile;
using mtest::BE16;
using mtest::BE32;
using mtest::BEF;
using mtest::Bytes;
using FCS = QMotionPlatformFCS;

namespace fcstest {

// Writes 24 bytes: six shorts take 12, dataLength 4, two bytes and a short 4 more, msgCount the
// last 4. So dataLength lies at offset 12, msgCount at 20 and a payload begins at 24, the offsets
// the tests below read.
mtest::Writer Header(uint16_t msgType, uint32_t dataLength, uint32_t msgCount,
                     uint16_t dstProcess = 1) {
  mtest::Writer w(true);
  w.Short(dstProcess).Short(0).Short(0).Short(0).Short(msgType).Short(1).Int(int32_t(dataLength));
  w.Byte(0).Byte(0).Short(2).Int(int32_t(msgCount));
  return w;
}

// These are globals because the sleep hook is a plain function pointer and carries no context.
// They belong to the Rig built last.
mtest::Receiver *platform = nullptr;
int platformReplyPort = 0;
Bytes platformAnswer;
void PlatformSleep(int ms) {
  // The clock moves even with no platform attached, so a procedure's time-out still runs down.
  mtest::ManualClock::Advance(ms);
  if (!platform) return;
  // ReadAll drains everything sent since the last pause, and however many datagrams that was, one
  // answer goes back. An empty platformAnswer plays a platform that hears but stays silent.
  if (!platform->ReadAll().empty() && !platformAnswer.empty())
    platform->SendTo(platformReplyPort, platformAnswer);
}

struct Rig {
  explicit Rig(const std::string &more = "")
      : file("m.enable=1\nm.enable_motion=1\nm.enable_wheel=1\nm.host=127.0.0.1\nm.port=" +
             std::to_string(fake.Port()) + "\nm.port_read=0\n" + more) {
    platform = &fake;
    // An answer left by an earlier Rig would otherwise reach this one. A test must therefore set
    // platformAnswer after building its Rig.
    platformAnswer.clear();
    driver.Load(file.info(), "m");
    // The settings ask for port 0, not a fixed number, so the port to answer on has to be read
    // back once Load has run.
    platformReplyPort = driver.GetReadPort();
    driver.SetComm(&lines);
    driver.SetAllowed(true);
  }
  // Keeps PlatformSleep from reaching a receiver that is being destroyed.
  ~Rig() { platform = nullptr; }
  // Gives the datagram only if exactly one arrived. None or several give empty bytes, which fail
  // the callers' size checks.
  Bytes SendOne() {
    driver.SendPacket();
    std::vector<Bytes> got = fake.ReadAll();
    return got.size() == 1 ? got[0] : Bytes();
  }
  // Goes straight to the parser without a socket, so no pause or sender address is involved.
  void Feed(const Bytes &b) { driver.ReadDatagram(b.data(), int(b.size())); }
  RWaitsTo waits{&PlatformSleep};
  mtest::ManualClock clock;
  // Must stay above file, whose text is built from fake.Port(): members are constructed in the
  // order of their declaration.
  mtest::Receiver fake;
  ControlsFile file;
  FCS driver;
  ctest::ConsoleCapture capture;
  QComm lines{[](const char *l) { ctest::ConsoleCapture::Lines().push_back(l); }};
};

TEST(QMotionPlatformFCS, BigEndianHeaderAndProtocol0Size) {
  Rig rig("m.protocol_out=0\n");
  rig.driver.GetCommand()->channelCmd = 7;
  rig.driver.GetCommand()->vel = 2.5f;
  Bytes b = rig.SendOne();
  // 24 bytes of header and 20 of payload. The dataLength checked below counts the payload alone,
  // and the raw datagram at the end is those same 20 bytes.
  ASSERT_EQ(b.size(), 44u);
  EXPECT_EQ(BE16(b, 0), 0);  // dstProcess
  EXPECT_EQ(BE16(b, 4), 1);  // srcProcess
  EXPECT_EQ(BE16(b, 8), 0);  // msgType
  EXPECT_EQ(BE16(b, 10), 1); // objectType
  EXPECT_EQ(BE32(b, 12), 20);
  EXPECT_EQ(BE16(b, 18), 2);
  EXPECT_EQ(BE32(b, 20), 1);
  EXPECT_EQ(BE32(b, 24), 7);
  // vel is the payload's last float: 24 + 16 = 40.
  EXPECT_FLOAT_EQ(BEF(b, 40), 2.5f);
  Rig raw("m.protocol_out=0\nm.raw=1\n");
  EXPECT_EQ(raw.SendOne().size(), 20u) << "raw: no header";
}

TEST(QMotionPlatformFCS, Acknowledgements) {
  Rig rig;
  rig.Feed(Header(3, 0, 1).bytes);
  EXPECT_TRUE(rig.driver.IsAcknowledged());
  // Type 3 acknowledges with a count of 1. A count of 2 must also take back the acknowledgement
  // just given.
  rig.Feed(Header(3, 0, 2).bytes);
  EXPECT_FALSE(rig.driver.IsAcknowledged());
  // The flag is already false here, so this shows that a count of 1 for process 0 does not set it.
  rig.Feed(Header(3, 0, 1, 0).bytes);
  EXPECT_FALSE(rig.driver.IsAcknowledged()) << "meant for another process";

  // The three Rigs live side by side, but each constructor points the platform at its own
  // receiver, so each Connect must run before the next Rig is built.
  Rig acked;
  platformAnswer = Header(3, 0, 1).bytes;
  EXPECT_TRUE(acked.driver.Connect());
  Rig refused;
  platformAnswer = Header(3, 0, 2).bytes;
  EXPECT_FALSE(refused.driver.Connect());
  EXPECT_EQ(refused.capture.Count("No ACK received from MotionFCS; other host connected already?"),
            1);
  EXPECT_FALSE(refused.driver.IsEnabled());
  Rig silent;
  // Measured on the manual clock, so the time-out of up to 4000 ms costs no real waiting.
  const uint32_t before = mtest::ManualClock::Tick();
  EXPECT_FALSE(silent.driver.Connect());
  EXPECT_EQ(silent.capture.Count("Timeout in response from MotionFCS; check hardware/ip/port"), 1);
  EXPECT_LE(mtest::ManualClock::Tick() - before, 4000u);
}

TEST(QMotionPlatformFCS, CommandConversions) {
  struct Case {
    int protocol, command, sent;
  };
  // Protocol 7 passes 3, 5 and 6 through and sends 1 and 2 as 0. Protocol 10 renumbers: 3 goes out
  // as 4, 5 as 6, 6 as 2, and 7 as 0.
  const Case cases[] = {
      {7, 3, 3},  {7, 5, 5},  {7, 6, 6},  {7, 0, 0},  {7, 1, 0},  {7, 2, 0},
      {10, 1, 1}, {10, 3, 4}, {10, 5, 6}, {10, 6, 2}, {10, 0, 0}, {10, 7, 0},
  };
  for (const Case &c : cases) {
    Rig rig("m.protocol_out=" + std::to_string(c.protocol) + "\n");
    rig.driver.GetCommand()->controlCommand = c.command;
    rig.driver.GetCommand()->roll = 0.125f;
    Bytes b = rig.SendOne();
    if (c.protocol == 7) {
      ASSERT_EQ(b.size(), 24u + 12u);
      EXPECT_EQ(BE32(b, 24), c.sent) << c.command;
      EXPECT_FLOAT_EQ(BEF(b, 28), 0.125f);
    } else {
      ASSERT_EQ(b.size(), 24u + 12u);
      // Here the command is the payload's second word, at 24 + 4, where protocol 7 has it first.
      EXPECT_EQ(BE32(b, 28), c.sent) << c.command;
    }
  }
}

// A status datagram of an input protocol with the fields the flags read.
Bytes Status(int protocol, int state, int c, int s, int w, int interlocks = 0) {
  mtest::Writer b = Header(0, 0, 1, 0);
  // The same values land at different offsets in each layout. Protocol 7 has no place for c and s,
  // so its cases leave them 0.
  switch (protocol) {
    case 7:
      b.Int(0).Int(state).Int(w).Ints(0, 4);
      break;
    case 8:
      b.Int(0).Int(state).Int(c).Int(0).Int(s).Int(interlocks).Int(w).Int(0);
      for (int i = 0; i < 18; i++) b.Float(0);
      b.Int(0).Int(0).Float(0).Float(0);
      break;
    default: // 4 and 9
      b.Int(0).Int(state).Int(c).Int(s).Int(w).Ints(0, 5).Ints(0, 2).Float(0).Float(0).Float(0);
      break;
  }
  return b.bytes;
}

TEST(QMotionPlatformFCS, SafetyFlagsByInputProtocol) {
  struct Case {
    int protocol, state, c, s, w, flags;
  };
  // The same input means different flags by protocol: c = 4 gives 0x6 under 4 but 0x6000 under 9.
  // Flags from several fields combine, as c = 2 with s = 1 gives 0x41 under 9. With all fields 0,
  // state 3 gives 0x10 and state 7 nothing.
  const Case cases[] = {
      {7, 7, 0, 0, 0x1, 0x1},      {7, 7, 0, 0, 0x80, 0x4},   {7, 7, 0, 0, 0x400, 0x800},
      {7, 7, 0, 0, 0x200, 0x1000}, {8, 7, 0, 0, 0x8, 0x3080}, {8, 7, 0, 0, 0x10, 0x4800},
      {8, 7, 0, 0, 0x4, 0x20},     {9, 7, 1, 0, 0, 0x800},    {9, 7, 4, 0, 0, 0x6000},
      {9, 7, 2, 1, 0, 0x40 | 0x1}, {4, 7, 2, 0, 0, 0x80},     {4, 7, 4, 0, 0, 0x6},
      {4, 7, 0, 1, 0, 0x1},        {4, 3, 0, 0, 0, 0x10},     {4, 7, 0, 0, 0, 0},
  };
  for (const Case &c : cases) {
    // A new driver for each case, so no flag can linger from the one before.
    Rig rig("m.protocol_in=" + std::to_string(c.protocol) + "\n");
    rig.Feed(Status(c.protocol, c.state, c.c, c.s, c.w));
    EXPECT_EQ(rig.driver.GetSafetyFlags(), c.flags)
        << "protocol " << c.protocol << " c " << c.c << " w " << c.w;
  }
}

TEST(QMotionPlatformFCS, AStopWithoutAnswersAssumesNonFail) {
  Rig rig;
  // Starting from ENGAGED makes sure that the NON_FAIL found at the end was set by Stop.
  rig.Feed(Status(4, FCS::ENGAGED, 0, 0, 0));
  EXPECT_FALSE(rig.driver.Stop());
  EXPECT_EQ(rig.capture.Count("MotionFCS: no response, assuming NonFail mode"), 1);
  EXPECT_EQ(rig.driver.GetMotionState(), FCS::NON_FAIL);
}

} // namespace fcstest
