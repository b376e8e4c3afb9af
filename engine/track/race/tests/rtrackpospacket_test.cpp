// The live-timing datagram's writer at the edge of one datagram: a field
// whose last record ends one byte below the message's limit goes out whole;
// one that would end on the limit leaves that car out and says so, rather
// than a record cut short; what was written reads back as it was.
#include "engine/track/race/rtrackpospacket.h"
#include "ulmo/qnmessage.h"
#include "vendax/core/tests/support.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two cars named "c" with drivers of these lengths on the oval: the
// datagram's header is 18 bytes, a record 37 plus its driver's name.
RTrackPosPacket TwoCars(int driver0, int driver1) {
  RTrackPosPacket p;
  p.trackName = "oval";
  p.carCount = 2;
  const int lengths[2] = {driver0, driver1};
  for (int i = 0; i < 2; i++) {
    RTrackPosPacket::Car &c = p.car[i];
    c.carName = "c";
    c.driverName = std::string(size_t(lengths[i]), char('a' + i)).c_str();
    c.position[0] = float(i) + 0.5f;
    c.bestLap = 60000 + i, c.currentLap = 3, c.lastLap = 61000 + i;
    c.gap = i ? 1500 : RTrackPosPacket::NO_GAP;
    c.highlight = 1 - i;
  }
  return p;
}

TEST(TrackPosPacket, TheLastRecordEndsBelowTheMessagesLimit) {
  struct Case {
    const char *name;
    int driver0, driver1;
    int written, length;
    bool warned;
  } cases[] = {
      {"ends at 1999 bytes", 954, 953, 2, 1999, false},
      {"would end at 2000 bytes", 954, 954, 1, 18 + 37 + 954, true},
      {"the first alone too long", 1946, 1, 0, 18, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const RTrackPosPacket p = TwoCars(c.driver0, c.driver1);
    EXPECT_EQ(RTrackPosPacket::CarsThatFit(p), c.written);
    vtest::MessageCapture said;
    QNMessage m;
    EXPECT_EQ(RTrackPosPacket::Write(p, &m), c.written);
    EXPECT_EQ(m.GetLength(), c.length);
    EXPECT_FALSE(said.contains("overflow")) << said.all();
    EXPECT_EQ(said.contains("cars fit in one packet"), c.warned) << said.all();

    m.Rewind(true);
    ASSERT_EQ(m.GetInt(), int(RTrackPosPacket::POSITIONS));
    RTrackPosPacket back;
    ASSERT_TRUE(back.ReadPositions(&m));
    EXPECT_EQ(m.GetReadIndex(), m.GetLength()) << "every byte read, none past the end";
    EXPECT_STREQ(back.trackName.GetCString(), "oval");
    ASSERT_EQ(back.carCount, c.written);
    for (int i = 0; i < c.written; i++) {
      const RTrackPosPacket::Car &a = p.car[i], &b = back.car[i];
      EXPECT_STREQ(b.carName.GetCString(), "c");
      // The reader keeps the first 255 characters of a name.
      EXPECT_EQ(std::string(b.driverName.GetCString()),
                std::string(a.driverName.GetCString()).substr(0, 255));
      EXPECT_EQ(b.position[0], a.position[0]);
      EXPECT_EQ(b.bestLap, a.bestLap);
      EXPECT_EQ(b.currentLap, a.currentLap);
      EXPECT_EQ(b.lastLap, a.lastLap);
      EXPECT_EQ(b.gap, a.gap);
      EXPECT_EQ(b.highlight, a.highlight);
    }
  }
}

} // namespace
