// Ghost laps: keys recorded at the key interval, the blended key at a lap
// time (scaled and offset), the distance search, and the ghost file saved,
// loaded back byte for byte and refused when hostile.
#include "engine/track/replay/rghost.h"
#include "engine/testing/tracktest.h"

#include <cstring>

namespace {

using ttest::Problems;

// A key whose fields all derive from i, so that blends are easy to predict.
RGhostKey KeyOf(int i) {
  RGhostKey k;
  k.pos[0] = float(i);
  k.pos[1] = float(2 * i);
  k.pos[2] = -float(i);
  k.flags = i;
  for (int s = 0; s < 4; s++) k.suspLength[s] = 0.1f * float(i + s);
  k.lateral = 0.01f * float(i);
  k.speed = float(i) + 0.5f;
  k.distance = 10.0f * float(i);
  return k;
}

std::string Word(int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); }

// A ghost file of n keys made by KeyOf, with the stored count given apart.
std::string Ghst(int32_t storedCount, int keys, int32_t lapTime = 1234, int32_t version = 1) {
  std::string s = "GHST" + Word(version) + Word(storedCount) + Word(lapTime) + "DATA";
  for (int i = 0; i < keys; i++) {
    RGhostKey k = KeyOf(i);
    s.append(reinterpret_cast<const char *>(&k), sizeof k);
  }
  return s;
}

class GhostTest : public ttest::TrackTest {};

TEST_F(GhostTest, ALapRecordedAtTheKeyIntervalFillsOneKeyPerTenthOfASecond) {
  RGhost g;
  EXPECT_EQ(g.GetKeyCount(), 0);
  EXPECT_FLOAT_EQ(g.GetTimeScale(), 1.0f);
  int recorded = 0;
  for (int t = 0; t <= 95300; t++)
    if (g.IsKeyTime(t)) {
      EXPECT_EQ(g.Record(t, KeyOf(t / 100)), t / 100);
      recorded++;
    }
  EXPECT_EQ(recorded, 954);
  EXPECT_EQ(g.GetKeyCount(), 954);
  EXPECT_FLOAT_EQ(g.GetKey(953).pos[0], 953);
  EXPECT_FALSE(g.IsKeyTime(150));

  // Past ten minutes of lap there is no room: refused with a warning.
  {
    Problems p;
    EXPECT_EQ(g.Record(600000, KeyOf(1)), -1);
    EXPECT_TRUE(p.contains("RGhost:Record(t 600000); out of keys"));
    EXPECT_EQ(g.Record(-100, KeyOf(1)), -1); // before the lap: no index
    EXPECT_TRUE(p.contains("RGhost:Record(t -100); out of keys"));
  }
  EXPECT_EQ(g.Record(599999, KeyOf(5999)), 5999);
  g.ResetRecording();
  EXPECT_EQ(g.GetKeyCount(), 0);
  EXPECT_EQ(g.GetLapTime(), 0);
}

TEST_F(GhostTest, RecordByKeyChecksItsIndex) {
  RGhost g;
  {
    Problems p;
    g.RecordByKey(6000, KeyOf(1));
    g.RecordByKey(-1, KeyOf(1));
    EXPECT_TRUE(p.contains("RGhost:RecordByKey(6000) out of range 0..6000"));
    EXPECT_TRUE(p.contains("RGhost:RecordByKey(-1) out of range 0..6000"));
  }
  EXPECT_EQ(g.GetKeyCount(), 0);
  g.RecordByKey(0, KeyOf(3));
  EXPECT_EQ(g.GetKeyCount(), 1);
  g.RecordByKey(4, KeyOf(4));
  g.RecordByKey(2, KeyOf(2));
  EXPECT_EQ(g.GetKeyCount(), 5);
}

TEST_F(GhostTest, KeyAtALapTimeBlendsNeighboursScaledAndClamped) {
  RGhost g;
  for (int i = 0; i < 10; i++) g.RecordByKey(i, KeyOf(i));
  RGhostKey out;
  // Halfway between keys 1 and 2: the flags stay key 1's (0.5 is not above).
  g.GetKeyAt(150, out);
  EXPECT_FLOAT_EQ(out.pos[0], 1.5f);
  EXPECT_FLOAT_EQ(out.pos[1], 3.0f);
  EXPECT_FLOAT_EQ(out.suspLength[2], 0.1f * 3.5f);
  EXPECT_FLOAT_EQ(out.lateral, 0.015f);
  EXPECT_EQ(out.flags, 1);
  EXPECT_EQ(g.GetLastPlayTime(), 150);
  g.GetKeyAt(160, out);
  EXPECT_EQ(out.flags, 2);
  // Speed and distance are the caller's, not blended.
  out.speed = 77;
  g.GetKeyAt(150, out);
  EXPECT_FLOAT_EQ(out.speed, 77);

  // Beyond the last key: the last key itself.
  g.GetKeyAt(5000, out);
  EXPECT_FLOAT_EQ(out.pos[0], 9);
  EXPECT_EQ(out.flags, 9);

  // A negative time: the neutral key.
  g.GetKeyAt(-300, out);
  EXPECT_FLOAT_EQ(out.pos[0], 0);
  EXPECT_FLOAT_EQ(out.rot[0], 1);
  EXPECT_FLOAT_EQ(out.lateral, 0.5f);

  // Half speed: 2000 ms of lap shows the ghost at 1000 ms; then an offset.
  g.SetTimeScale(0.5f);
  g.GetKeyAt(2000, out);
  EXPECT_EQ(g.GetLastPlayTime(), 1000);
  EXPECT_FLOAT_EQ(out.pos[0], 9); // key 10 does not exist: the last one
  g.GetKeyAt(1000, out);
  EXPECT_FLOAT_EQ(out.pos[0], 5);
  g.SetTimeOffset(50);
  g.GetKeyAt(1000, out);
  EXPECT_EQ(g.GetLastPlayTime(), 550);
  EXPECT_FLOAT_EQ(out.pos[0], 5.5f);

  // A wild scale stays in range: the last key, or neutral below zero.
  g.SetTimeOffset(0);
  g.SetTimeScale(1e30f);
  g.GetKeyAt(1000, out);
  EXPECT_FLOAT_EQ(out.pos[0], 9);
  g.SetTimeScale(-1e30f);
  g.GetKeyAt(1000, out);
  EXPECT_FLOAT_EQ(out.pos[0], 0);

  // No keys at all: neutral.
  RGhost empty;
  out.pos[0] = 3;
  empty.GetKeyAt(100, out);
  EXPECT_FLOAT_EQ(out.pos[0], 0);
}

TEST_F(GhostTest, TheTimeScaleComesFromTheSettings) {
  vtest::WriteFileBytes("velkor.ini", RInfoText("ghost.time_scale=0.5\n"));
  QInfo info("velkor.ini");
  RCTX->info = &info;
  RGhost g;
  RCTX->info = nullptr;
  EXPECT_FLOAT_EQ(g.GetTimeScale(), 0.5f);
}

TEST_F(GhostTest, FindKeyByDistanceFollowsFromTheLapStart) {
  RGhost g;
  EXPECT_EQ(g.FindKeyByDistance(5), -1);
  // A lap that starts at key 3 (distance 0) and wraps round: 3 4 5 6 7 0 1 2.
  const float d[8] = {500, 600, 700, 0, 100, 200, 300, 400};
  for (int i = 0; i < 8; i++) {
    RGhostKey k;
    k.distance = d[i];
    g.RecordByKey(i, k);
  }
  EXPECT_EQ(g.FindKeyByDistance(150), 4); // key 5 reaches it; one before
  EXPECT_EQ(g.FindKeyByDistance(0), 2);
  EXPECT_EQ(g.FindKeyByDistance(550), 0); // key 1 reaches it: below 2 gives 0
  EXPECT_EQ(g.FindKeyByDistance(800), -1);
}

TEST_F(GhostTest, CopyFromTakesTheLapAndKeepsThePlaySettings) {
  RGhost a, b;
  for (int i = 0; i < 5; i++) a.RecordByKey(i, KeyOf(i));
  a.SetLapTime(61234);
  b.SetTimeScale(0.25f);
  b.SetTimeOffset(7);
  b.CopyFrom(a);
  EXPECT_EQ(b.GetKeyCount(), 5);
  EXPECT_EQ(b.GetLapTime(), 61234);
  EXPECT_EQ(memcmp(&b.GetKey(4), &a.GetKey(4), sizeof(RGhostKey)), 0);
  EXPECT_FLOAT_EQ(b.GetTimeScale(), 0.25f);
  EXPECT_EQ(b.GetTimeOffset(), 7);
}

TEST_F(GhostTest, SavedFileHasTheGhstBytesAndLoadsBack) {
  RGhost g;
  for (int i = 0; i < 3; i++) g.RecordByKey(i, KeyOf(i));
  g.SetLapTime(1234);
  ASSERT_TRUE(g.Save("a.ghs"));
  EXPECT_EQ(vtest::ReadFileBytes("a.ghs"), Ghst(3, 3));

  RGhost back;
  ASSERT_TRUE(back.Load("a.ghs"));
  EXPECT_EQ(back.GetKeyCount(), 3);
  EXPECT_EQ(back.GetLapTime(), 1234);
  EXPECT_EQ(memcmp(&back.GetKey(2), &g.GetKey(2), sizeof(RGhostKey)), 0);

  // An empty ghost is a valid file of the header alone.
  RGhost empty;
  ASSERT_TRUE(empty.Save("e.ghs"));
  EXPECT_EQ(vtest::ReadFileBytes("e.ghs").size(), 20u);
  ASSERT_TRUE(back.Load("e.ghs"));
  EXPECT_EQ(back.GetKeyCount(), 0);

  // A folder that isn't there: a warning, false.
  Problems p;
  EXPECT_FALSE(g.Save("no/such/folder/a.ghs"));
  EXPECT_TRUE(p.contains("RGhost:Save(no/such/folder/a.ghs); can't open"));
}

TEST_F(GhostTest, AFileOfTooManyKeysLoadsTheFirst6000) {
  vtest::WriteFileBytes("big.ghs", Ghst(7000, 7000));
  RGhost g;
  Problems p;
  ASSERT_TRUE(g.Load("big.ghs"));
  EXPECT_TRUE(p.contains("RGhost:Load(big.ghs); too many keys in file. Max=6000"));
  EXPECT_EQ(g.GetKeyCount(), 6000);
  EXPECT_FLOAT_EQ(g.GetKey(5999).pos[0], 5999);
}

TEST_F(GhostTest, HostileFilesAreRefusedAndLeaveTheGhostAsItWas) {
  const struct {
    const char *what;
    std::string bytes;
    const char *note;
  } cases[] = {
      {"empty", "", "no GHST header"},
      {"wrong magic", "GHSX" + Ghst(1, 1).substr(4), "no GHST header"},
      {"version 2", Ghst(1, 1, 1234, 2), "version mismatch; 2 vs wanted 1"},
      {"header cut", Ghst(1, 1).substr(0, 10), "no DATA chunk"},
      {"no DATA", Ghst(1, 1).substr(0, 16) + "DATX" + Ghst(1, 1).substr(20), "no DATA chunk"},
      {"negative count", Ghst(-1, 0), "negative key count -1"},
      {"most negative count", Ghst(INT32_MIN, 2), "negative key count"},
      {"shorter than its count", Ghst(5, 4), "file shorter than its 5 keys"},
      {"last key cut", Ghst(2, 2).substr(0, 20 + 60 + 59), "file shorter than its 2 keys"},
      {"huge count", Ghst(INT32_MAX, 3), "file shorter than"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    vtest::WriteFileBytes("h.ghs", c.bytes);
    RGhost g;
    g.RecordByKey(0, KeyOf(42));
    g.SetLapTime(99);
    Problems p;
    EXPECT_FALSE(g.Load("h.ghs"));
    EXPECT_TRUE(p.contains(c.note));
    EXPECT_EQ(g.GetKeyCount(), 1);
    EXPECT_EQ(g.GetLapTime(), 99);
    EXPECT_FLOAT_EQ(g.GetKey(0).pos[0], 42);
  }
  RGhost g;
  Problems p;
  EXPECT_FALSE(g.Load("missing.ghs"));
  EXPECT_TRUE(p.contains("RGhost:Load(missing.ghs); file not found"));
}

} // namespace
