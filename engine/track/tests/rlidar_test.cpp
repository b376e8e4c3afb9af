// LIDAR point sets: the .rld file saved and loaded (one without blocks
// keeps none of an earlier set's), the text scans
// converted and recentred, the track's Z-up scan turned Y-up and moved, and
// files whose counts or blocks don't fit refused before anything is made.
#include "engine/track/rlidar.h"
#include "engine/testing/tracktest.h"

#include <cstring>
#include <filesystem>

namespace {

using ttest::Problems;

// .rld bytes: the points, then (unless blocks is null) the block table.
std::string Rld(const std::vector<float> &xyz, const std::vector<int32_t> *blocks = nullptr) {
  auto word = [](int32_t v) { return std::string(reinterpret_cast<const char *>(&v), 4); };
  std::string s = "RLD0HEAD" + word(int32_t(xyz.size() / 3)) + "DATA";
  s.append(reinterpret_cast<const char *>(xyz.data()), xyz.size() * 4);
  if (blocks) {
    s += "BLKI" + word(int32_t(blocks->size() / 2));
    for (int32_t v : *blocks) s += word(v);
  }
  return s;
}

class LidarTest : public ttest::TrackTest {};

TEST_F(LidarTest, SavedAndLoadedBackAndAFileWithoutBlocks) {
  const std::vector<int32_t> blocks{0, 1, 1, 2}; // starts, then sizes
  vtest::WriteFileBytes("a.rld", Rld({1, 2, 3, 4, 5, 6, 7, 8, 9}, &blocks));
  RLidar lidar;
  ASSERT_TRUE(lidar.RelocateRLD("./a.rld"));
  ASSERT_EQ(lidar.GetPointCount(), 3);
  ASSERT_EQ(lidar.GetBlockCount(), 2);
  EXPECT_EQ(lidar.GetBlockStart(1), 1);
  EXPECT_EQ(lidar.GetBlockSize(1), 2);
  ASSERT_TRUE(lidar.SaveRLD("./b.rld"));
  EXPECT_EQ(vtest::ReadFileBytes("b.rld"), vtest::ReadFileBytes("a.rld"));

  // No block part: the points load, and the earlier set's blocks are gone
  // (they would lie over the new points).
  vtest::WriteFileBytes("c.rld", Rld({0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}));
  ASSERT_TRUE(lidar.RelocateRLD("./c.rld"));
  EXPECT_EQ(lidar.GetPointCount(), 4);
  EXPECT_EQ(lidar.GetBlockCount(), 0);
  EXPECT_EQ(lidar.GetPoint(3)[2], 3);
}

TEST_F(LidarTest, HostileFilesAreRefusedBeforeAnythingIsMade) {
  // Two points (bytes 16..39), "BLKI" at 40, one block: count at 44, start
  // at 48, size at 52.
  const std::vector<int32_t> block{0, 2};
  const std::string good = Rld({1, 2, 3, 4, 5, 6}, &block);
  auto withWord = [&](size_t at, int32_t v) {
    std::string s = good;
    memcpy(&s[at], &v, 4);
    return s;
  };
  const struct {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"header cut short", good.substr(0, 10)},
      {"negative point count", withWord(8, -1)},
      {"more points than the file holds", withWord(8, 4)},
      {"a huge point count", withWord(8, 0x7fffffff)},
      {"points cut short", good.substr(0, 16 + 12)},
      {"more blocks than the file holds", withWord(44, 2)},
      {"negative block count", withWord(44, -5)},
      {"a block past the points", withWord(52, 3)},
      {"a block starting before the points", withWord(48, -1)},
      {"a block starting past the points", withWord(48, 5)},
  };
  for (const auto &k : cases) {
    vtest::WriteFileBytes("h.rld", k.bytes);
    RLidar lidar;
    Problems problems;
    EXPECT_FALSE(lidar.RelocateRLD("./h.rld")) << k.what;
    EXPECT_EQ(lidar.GetPointCount(), 0) << k.what;
    EXPECT_EQ(problems.count(), 1u) << k.what << problems.all();
  }
  // The same file unbroken loads.
  vtest::WriteFileBytes("h.rld", good);
  RLidar lidar;
  EXPECT_TRUE(lidar.RelocateRLD("./h.rld"));
  // A missing file.
  Problems problems;
  EXPECT_FALSE(lidar.RelocateRLD("./none.rld"));
  EXPECT_TRUE(problems.contains("RLidar:RelocateRLD() failed to load RLD file (./none.rld)"));
}

TEST_F(LidarTest, TextScansConvertAndRecentre) {
  std::filesystem::create_directories(TrackDir("scan") + "/xyz");
  WriteTrackFile("scan", "xyz/block000001.xyz", "1 2 3\n4 5 6 99\n7 8 9\n");
  WriteTrackFile("scan", "xyz/block000002.xyz", "-1 -2 -3\n11 12 13\n");
  WriteTrackFile("scan", "xyz/block000004.xyz", "100 100 100\n"); // after the gap: not taken
  RLidar lidar(TrackDir("scan").c_str());
  ASSERT_TRUE(lidar.ConvertXYZ());
  EXPECT_EQ(lidar.GetPointCount(), 0);
  ASSERT_TRUE(lidar.RelocateRLD("points.rld"));
  ASSERT_EQ(lidar.GetPointCount(), 5);
  ASSERT_EQ(lidar.GetBlockCount(), 2);
  EXPECT_EQ(lidar.GetBlockStart(0), 0);
  EXPECT_EQ(lidar.GetBlockSize(0), 3);
  EXPECT_EQ(lidar.GetBlockStart(1), 3);
  EXPECT_EQ(lidar.GetBlockSize(1), 2);
  EXPECT_EQ(DVector3(lidar.GetPoint(1)[0], lidar.GetPoint(1)[1], lidar.GetPoint(1)[2]),
            DVector3(4, 5, 6));
  EXPECT_EQ(lidar.GetPoint(3)[0], -1);

  // Recentred: x from -1 to 11 has its centre at 5.
  ASSERT_TRUE(lidar.RelocatePoints());
  ASSERT_TRUE(lidar.LoadRelocated());
  EXPECT_FLOAT_EQ(lidar.GetPoint(0)[0], 1 - 5.0f);
  EXPECT_FLOAT_EQ(lidar.GetPoint(4)[2], 13 - 5.0f);
}

TEST_F(LidarTest, TheTracksScanIsTurnedYUpAndMoved) {
  WriteTrack("scan", "lidar.translate=0 1 0\n");
  vtest::WriteFileBytes(TrackDir("scan") + "/track.rld", Rld({1, 2, 3}));
  auto track = Load("scan");
  ASSERT_EQ(track->GetLidar()->GetPointCount(), 1);
  const float *p = track->GetLidar()->GetPoint(0);
  EXPECT_EQ(DVector3(p[0], p[1], p[2]), DVector3(1, 3 + 1, -2));

  // A damaged scan is reported; the track loads without it.
  vtest::WriteFileBytes(TrackDir("scan") + "/track.rld", "RLD0");
  Problems problems;
  bool ok = false;
  auto again = Load("scan", &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(again->GetLidar()->GetPointCount(), 0);
  EXPECT_TRUE(problems.contains("Can't load LIDAR data (data/tracks/scan/track.rld)"))
      << problems.all();
}

} // namespace
