// Best laps: the order of the ten, their file, and writing only on a change;
// the session standings in their three rankings.
#include "engine/track/rbestlaps.h"
#include "engine/testing/tracktest.h"

namespace {

class BestLapsTest : public ttest::TrackTest {};

std::vector<int32_t> Times(const RBestLaps &b) {
  return std::vector<int32_t>(b.laptime, b.laptime + RBestLaps::MAX);
}

TEST_F(BestLapsTest, LapsGoInOrderAndTheTenthBestStays) {
  RBestLaps b;
  EXPECT_FALSE(b.IsChanged());
  b.AddLap(60000, "Apex", "apex");
  EXPECT_EQ(b.laptime[0], 60000);
  EXPECT_STREQ(b.car[0].GetCString(), "Apex");
  EXPECT_STREQ(b.car_id[0].GetCString(), "apex");
  EXPECT_GT(b.date[0], 0);
  EXPECT_TRUE(b.IsChanged());
  for (int t : {61000, 62000, 63000, 64000, 65000, 66000, 67000, 68000, 69000})
    b.AddLap(t, "B", "b");
  // Ten entries: an eleventh lap of 60500 goes into place 1, 69000 drops out.
  b.AddLap(60500, "C", "c");
  EXPECT_EQ(Times(b), (std::vector<int32_t>{60000, 60500, 61000, 62000, 63000, 64000, 65000, 66000,
                                            67000, 68000}));
  // An equal time goes after the one it equals; one no better than all ten is dropped.
  b.AddLap(60000, "D", "d");
  EXPECT_EQ(b.laptime[1], 60000);
  EXPECT_STREQ(b.car[1].GetCString(), "D");
  EXPECT_STREQ(b.car[0].GetCString(), "Apex");
  b.changed = false;
  b.AddLap(67000, "E", "e");
  b.AddLap(99000, "E", "e");
  EXPECT_FALSE(b.IsChanged());
  EXPECT_EQ(b.laptime[9], 67000);
}

TEST_F(BestLapsTest, TheFileIsWrittenOnlyOnAChange) {
  RBestLaps b;
  {
    QInfo info("bestlaps.ini", QInfo::NO_WARN_MISSING);
    b.Load(&info, "results");
    b.SaveIfChanged(&info, "results");
    EXPECT_FALSE(std::filesystem::exists("bestlaps.ini"));
    b.AddLap(71234, "Apex", "apex");
    b.SaveIfChanged(&info, "results");
    EXPECT_FALSE(b.IsChanged());
  }
  QInfo back("bestlaps.ini");
  EXPECT_EQ(back.GetInt("results.best0.laptime", 0), 71234);
  EXPECT_STREQ(back.GetStringTemp("results.best0.car_id", ""), "apex");
  RBestLaps loaded;
  loaded.Load(&back, "results");
  EXPECT_EQ(loaded.laptime[0], 71234);
  EXPECT_EQ(loaded.date[0], b.date[0]);
  EXPECT_STREQ(loaded.car[0].GetCString(), "Apex");
  EXPECT_EQ(loaded.laptime[1], 0);
  // Unchanged: nothing is written, so the file keeps its time stamp and text.
  std::string before = vtest::ReadFileBytes("bestlaps.ini");
  vtest::WriteFileBytes("bestlaps.ini", before + "; mine\n");
  loaded.SaveIfChanged(&back, "results");
  EXPECT_EQ(vtest::ReadFileBytes("bestlaps.ini"), before + "; mine\n");
}

TEST_F(BestLapsTest, AFileThatCantBeWrittenStaysChanged) {
  RBestLaps b;
  QInfo info("gone/bestlaps.ini", QInfo::NO_WARN_MISSING); // its folder is not there yet
  b.AddLap(70000, "A", "a");
  {
    ttest::Problems problems;
    EXPECT_FALSE(b.Save(&info, "results"));
    EXPECT_TRUE(b.IsChanged());
  }
  std::filesystem::create_directories("gone");
  EXPECT_TRUE(b.Save(&info, "results"));
  EXPECT_FALSE(b.IsChanged());
  EXPECT_TRUE(std::filesystem::exists("gone/bestlaps.ini"));
}

TEST(SessionResults, RankingModes) {
  auto entry = [](int car, int lap, int time, int distance, int best) {
    return RSessionResut::Entry{car, best, distance, time, -1, 0, lap};
  };
  struct Case {
    int mode;
    std::vector<RSessionResut::Entry> entries;
    std::vector<int> order; // cars
  } cases[] = {
      // More laps first; with equal laps the earlier lap start first.
      {RSessionResut::RANK_LAPS,
       {entry(0, 3, 50000, 0, 0), entry(1, 3, 48000, 0, 0), entry(2, 2, 30000, 0, 0)},
       {1, 0, 2}},
      {RSessionResut::RANK_DISTANCE,
       {entry(0, 0, 0, 100, 0), entry(1, 0, 0, 900, 0), entry(2, 0, 0, 500, 0)},
       {1, 2, 0}},
      // Cars without a lap last.
      {RSessionResut::RANK_BEST_LAP,
       {entry(0, 0, 0, 0, 0), entry(1, 0, 0, 0, 65000), entry(2, 0, 0, 0, 62000)},
       {2, 1, 0}},
      {7, {entry(0, 0, 0, 0, 0), entry(1, 0, 0, 0, 65000), entry(2, 0, 0, 0, 62000)}, {2, 1, 0}},
  };
  for (const Case &c : cases) {
    RSessionResut r;
    EXPECT_EQ(r.count, 0);
    r.mode = c.mode;
    r.count = int32_t(c.entries.size());
    for (size_t i = 0; i < c.entries.size(); i++) r.entry[i] = c.entries[i];
    r.Sort();
    for (size_t i = 0; i < c.order.size(); i++)
      EXPECT_EQ(r.entry[i].car, c.order[i]) << "mode " << c.mode;
  }
}

} // namespace
