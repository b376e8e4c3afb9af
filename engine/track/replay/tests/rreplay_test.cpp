// The replay's ring buffer and its files: the bytes of a frame, the ring
// moving a frame to the start whole, the files' bytes, the versions a load
// takes, and files that must be refused without harm.
#include "engine/track/replay/rreplay.h"
#include "engine/testing/tracktest.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

using Bytes = std::vector<uint8_t>;

// An empty result also stands for a file that could not be opened, which is why callers check the
// size before they index into it.
Bytes ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}
void WriteAll(const std::string &path, const Bytes &b) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}
// Low byte first, whatever the host's own order: 400 (0x190) becomes 0x90, 0x01.
void Put16(Bytes &b, int v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
// The cast to unsigned comes before the shift, so a negative value keeps its bit pattern: -1
// becomes four 0xff bytes, which the negative car count case relies on.
void Put32(Bytes &b, int v) {
  for (int i = 0; i < 4; i++) b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}

// A replay file from its parts: header fields, the car names, the frame bytes.
Bytes ReplayFile(int major, int minor, int carCount, const std::vector<std::string> &names,
                 const Bytes &frames) {
  // The minor version is stored ahead of the major one, so 3.1 reads 1, 0, 3, 0. The fields add up
  // to 4 + 2 + 2 + 64 + 4 + 4 = 80 bytes; then come 64 bytes per name and the DATA tag, so the
  // frames of a file without cars start at byte 84.
  Bytes b = {'R', 'P', 'L', 'Y'};
  Put16(b, minor);
  Put16(b, major);
  Bytes track(64, 0);
  std::memcpy(track.data(), "Oval", 4);
  b.insert(b.end(), track.begin(), track.end());
  Put32(b, 100);
  // Written as given and not taken from names.size(), so that a test can make the count disagree
  // with the names that follow.
  Put32(b, carCount);
  for (const std::string &n : names) {
    Bytes name(64, 0);
    // The copy is capped at the field's width. A name of 64 characters fills the field and leaves
    // no zero byte behind it, which is what the case of a name without its end needs.
    std::memcpy(name.data(), n.data(), std::min<size_t>(n.size(), 64));
    b.insert(b.end(), name.begin(), name.end());
  }
  b.insert(b.end(), {'D', 'A', 'T', 'A'});
  b.insert(b.end(), frames.begin(), frames.end());
  return b;
}

// One frame of a skid-take command.
Bytes SkidFrame(int time, int strip) {
  Bytes b;
  // The length counts the whole frame, its own two bytes included: 2 length + 4 time + 2 command +
  // 2 strip = 10.
  Put16(b, 10);
  Put32(b, time);
  Put16(b, RReplay::CMD_SKID_TAKE);
  Put16(b, strip);
  return b;
}

// Gives the tests a buffer of 10000 bytes, the smallest a replay accepts, so that ten frames of
// 1000 bytes are enough to make the ring wrap.
class ReplayTest : public ttest::TrackTest {
protected:
  void SetUp() override {
    TrackTest::SetUp();
    Settings("replay.size=10000\n");
  }
  void TearDown() override {
    info_.reset();
    TrackTest::TearDown();
  }
  // Replaces the whole ini file, not just the named lines. The assignment destroys the previous
  // QInfo, so RCTX->info has to be pointed at the new one. Call this before the Init() of the
  // replay that is to see the settings.
  void Settings(const std::string &lines) {
    vtest::WriteFileBytes("velkor.ini", RInfoText(lines));
    info_ = std::make_unique<QInfo>("velkor.ini");
    RCTX->info = info_.get();
  }
  // The frames from the oldest on: each one's time.
  static std::vector<int> Times(const RReplay &r) {
    std::vector<int> t;
    for (const uint8_t *f = r.GetFirstFrame(); f; f = r.NextFrame(f))
      t.push_back(r.GetFrameTime(f));
    return t;
  }
  // Cuts out each frame by the length in its first two bytes, header included. The copies can be
  // compared between two replays even when the frames lie at different places in their buffers.
  static std::vector<Bytes> Frames(const RReplay &r) {
    std::vector<Bytes> all;
    for (const uint8_t *f = r.GetFirstFrame(); f; f = r.NextFrame(f))
      all.emplace_back(f, f + (f[0] | (f[1] << 8)));
    return all;
  }
  // A frame of exactly `length` bytes at `time`, its payload in two chunks
  // so that a wrap can fall inside it.
  static void Frame(RReplay &r, int time, int length) {
    // The length must be at least FRAME_HEADER, or the size would wrap to a huge number. The fill
    // is the time's low byte, 232 for time 1000, and is no valid command, so these frames are for
    // walking the ring and not for playing.
    Bytes fill(size_t(length - RReplay::FRAME_HEADER), uint8_t(time));
    r.BeginFrame(time);
    const int half = int(fill.size()) / 2;
    r.AddChunk(fill.data(), half);
    r.AddChunk(fill.data() + half, int(fill.size()) - half);
    r.EndFrame();
  }

  // Owns the settings that RCTX->info merely points to.
  std::unique_ptr<QInfo> info_;
};

TEST_F(ReplayTest, SetUpFollowsTheSettings) {
  {
    Settings("replay.size=5000\n");
    RProblems problems;
    RReplay r;
    ASSERT_TRUE(r.Init());
    EXPECT_EQ(r.GetSize(), 10000);
    EXPECT_TRUE(problems.contains(
        "Minimum replay buffer size is 10000, corrected from specified 5000 bytes"));
  }
  Settings("replay.enable=0\n");
  RReplay off;
  ASSERT_TRUE(off.Init());
  EXPECT_FALSE(off.IsEnabled());
  off.BeginFrame(0);
  RProblems quiet;
  off.AddSkidTake(1);
  EXPECT_EQ(quiet.count(), 0u) << quiet.all(); // writers of a disabled replay stay silent
  EXPECT_EQ(off.GetReplaySize(), 0);
  EXPECT_EQ(off.GetFirstFrameTime(), 0);
}

TEST_F(ReplayTest, FramesHoldTheirBytesAndAnEmptyFrameIsDropped) {
  RReplay r;
  ASSERT_TRUE(r.Init());
  r.BeginFrame(100);
  r.EndFrame();
  EXPECT_EQ(r.GetReplaySize(), 0);
  EXPECT_EQ(r.GetFirstFrame(), nullptr);
  EXPECT_EQ(r.GetFlags() & RReplay::FLAG_FRAME_OPEN, 0u);

  r.BeginFrame(200);
  r.AddSkidPoint(3, DVector3(1, 2, 3), 0.5f);
  r.AddCarName("coupe", 7);
  r.EndFrame();
  const uint8_t *b = r.GetBuffer();
  // Header 6; skid point 2 id + 2 strip + 16 for four floats = 20; car name 2 id + 64 name + 4
  // number = 70. The sum of 96 still fits the single low byte used in head below.
  const int length = 6 + 20 + 70;
  EXPECT_EQ(r.GetReplaySize(), length);
  const Bytes head = {uint8_t(length), 0, 200, 0, 0, 0, 6, 0, 3, 0};
  EXPECT_EQ(Bytes(b, b + 10), head);
  float f[4];
  std::memcpy(f, b + 10, 16);
  EXPECT_EQ(std::vector<float>(f, f + 4), (std::vector<float>{1, 2, 3, 0.5f}));
  // The second command starts at 6 + 20 = 26, with nothing between it and the first.
  EXPECT_EQ(b[26], 9);
  EXPECT_STREQ(reinterpret_cast<const char *>(b + 28), "coupe");
  EXPECT_EQ(Bytes(b + 28 + 64, b + 28 + 68), (Bytes{7, 0, 0, 0}));
  EXPECT_EQ(Bytes(b + length, b + length + 2), (Bytes{0, 0})); // the terminator
  // A writer without an open frame opens one at the current time.
  r.AddSkidEnd(3);
  EXPECT_NE(r.GetFlags() & RReplay::FLAG_FRAME_OPEN, 0u);
}

TEST_F(ReplayTest, TheRingMovesTheOpenFrameToTheStartWholeAndDropsTheOldest) {
  RReplay r;
  ASSERT_TRUE(r.Init());
  // Nine frames end at byte 9000. A tenth of 1000 would end exactly at 10000 and leave no room for
  // the two-byte terminator.
  for (int i = 0; i < 9; i++) Frame(r, 100 * (i + 1), 1000);
  EXPECT_EQ(r.GetReplaySize(), 9000);
  EXPECT_EQ(Times(r), (std::vector<int>{100, 200, 300, 400, 500, 600, 700, 800, 900}));
  // The tenth would cross the end: it starts over at the buffer start, and
  // the frames it reaches (with room for the terminator) give way.
  Frame(r, 1000, 1000);
  const uint8_t *b = r.GetBuffer();
  EXPECT_EQ(b[0] | (b[1] << 8), 1000);
  EXPECT_EQ(r.GetFrameTime(b), 1000);
  EXPECT_EQ(b[6], uint8_t(1000)); // its first payload byte came along
  // Byte 6 comes from the first chunk and byte 999 from the second, so both halves are at the new
  // place. The frame now covers bytes 0 to 999 and the terminator 1000 and 1001, which costs the
  // frames at 100 and 200 their place and leaves eight.
  EXPECT_EQ(b[999], uint8_t(1000));
  EXPECT_EQ(Times(r), (std::vector<int>{300, 400, 500, 600, 700, 800, 900, 1000}));
  EXPECT_EQ(r.GetReplaySize(), 8000);
  EXPECT_EQ(r.GetFirstFrameTime(), 300);
  EXPECT_EQ(r.GetLastFrameTime(), 1000);
  // A time between two frames finds the earlier one, and a time past the end finds the newest.
  EXPECT_EQ(r.FindFrame(950), r.FindFrame(900));
  EXPECT_EQ(r.GetFrameTime(r.FindFrame(1500)), 1000);
  for (int i = 11; i <= 25; i++) Frame(r, 100 * i, 1000);
  const std::vector<int> times = Times(r);
  ASSERT_FALSE(times.empty());
  EXPECT_EQ(times.back(), 2500);
  // How many frames survive further wraps is left open; what counts is that the newest is there
  // and that the times run on without a gap.
  for (size_t i = 1; i < times.size(); i++) EXPECT_EQ(times[i], times[i - 1] + 100);
  EXPECT_EQ(r.GetReplaySize(), int(times.size()) * 1000);
}

TEST_F(ReplayTest, SaveAndLoadKeepEveryFrameAndTheHeader) {
  RReplay r;
  ASSERT_TRUE(r.Init());
  for (int i = 0; i < 30; i++) {
    r.BeginFrame(i * 100);
    r.AddSkidTake(i);
    // Every third frame is 30 bytes long instead of 10, so the walk can't get by with a fixed
    // step. The total is 20 * 10 + 10 * 30 = 500 bytes, far from a wrap, so no frame is dropped.
    if (i % 3 == 0) r.AddSkidPoint(i, DVector3(float(i), 0, 1), 0.25f);
    r.EndFrame();
  }
  // Without a track name there is nothing to put in the header, and the save is refused.
  EXPECT_FALSE(r.Save("no-track.rpl"));
  r.SetTrackName("Oval");
  r.SetInterval(100);
  ASSERT_TRUE(r.Save("all.rpl"));
  const Bytes file = ReadAll("all.rpl");
  ASSERT_GE(file.size(), 84u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{'R', 'P', 'L', 'Y', 1, 0, 3, 0}));
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(file.data() + 8)), "Oval");
  EXPECT_EQ(Bytes(file.begin() + 72, file.begin() + 84),
            (Bytes{100, 0, 0, 0, 0, 0, 0, 0, 'D', 'A', 'T', 'A'}));
  // The terminator is not counted in the replay size and doesn't go into the file.
  EXPECT_EQ(int(file.size()) - 84, r.GetReplaySize());

  const std::string ini = vtest::ReadFileBytes("velkor.ini");
  RReplay back;
  ASSERT_TRUE(back.Init());
  ASSERT_TRUE(back.Load("all.rpl"));
  EXPECT_EQ(Frames(back), Frames(r));
  // Loading turns the name to lower case, although the file holds "Oval".
  EXPECT_STREQ(back.GetLoadedTrackName(), "oval");
  EXPECT_EQ(vtest::ReadFileBytes("velkor.ini"), ini); // the replay's track is its own

  // A part: from the frame at 500 up to (not with) the one at 1000.
  ASSERT_TRUE(r.Save("part.rpl", 550, 1000));
  ASSERT_TRUE(back.Load("part.rpl"));
  EXPECT_EQ(Times(back), (std::vector<int>{500, 600, 700, 800, 900}));
  // An end before the start: up to the end of the frames.
  ASSERT_TRUE(r.Save("tail.rpl", 2500, 100));
  ASSERT_TRUE(back.Load("tail.rpl"));
  EXPECT_EQ(Times(back), (std::vector<int>{2500, 2600, 2700, 2800, 2900}));
  // A file of no frames loads as an empty replay.
  WriteAll("empty.rpl", ReplayFile(3, 1, 0, {}, {}));
  ASSERT_TRUE(back.Load("empty.rpl"));
  EXPECT_EQ(back.GetReplaySize(), 0);
  EXPECT_FALSE(back.PlayFrame(0));
  uint8_t header[RReplay::HEADER_SIZE];
  ASSERT_TRUE(back.LoadHeader("all.rpl", header));
  EXPECT_STREQ(reinterpret_cast<const char *>(header + 8), "oval");
  EXPECT_FALSE(back.LoadHeader("missing.rpl", header));
}

TEST_F(ReplayTest, VersionTable) {
  struct Case {
    int major, minor;
    bool taken;
  };
  // Major 3 is taken with whatever minor is tried here, and of major 1 just 1.1. The file carries
  // a valid frame, so a refusal can come from the version alone.
  for (const Case c : {Case{3, 0, true}, Case{3, 1, true}, Case{3, 9, true}, Case{1, 1, true},
                       Case{2, 0, false}, Case{1, 0, false}, Case{4, 1, false}}) {
    SCOPED_TRACE(testing::Message() << c.major << "." << c.minor);
    WriteAll("v.rpl", ReplayFile(c.major, c.minor, 0, {}, SkidFrame(100, 1)));
    RProblems problems;
    RReplay r;
    ASSERT_TRUE(r.Init());
    EXPECT_EQ(r.Load("v.rpl"), c.taken);
    EXPECT_EQ(problems.contains("is incompatible (need 3[.1])"), !c.taken);
  }
}

// Files that must be refused, each with its reason, leaving the recording.
TEST_F(ReplayTest, HostileFilesAreRefusedAndTheRecordingKept) {
  // Computes the right length for the commands given, so that the command itself is the one thing
  // wrong with the frame.
  auto withFrame = [](std::initializer_list<uint8_t> commands) {
    Bytes f;
    Put16(f, int(6 + commands.size()));
    Put32(f, 100);
    f.insert(f.end(), commands);
    return f;
  };
  Bytes badLength;
  Put16(badLength, 3);
  Put32(badLength, 0);
  Bytes beyond;
  Put16(beyond, 400);
  Put32(beyond, 0);
  struct Case {
    const char *what;
    Bytes file;
    const char *reason;
  };
  // Each reason is matched as well as the refusal, so a file turned down for some other cause
  // fails the test. The huge count matters for its product: 2^30 names of 64 bytes are 2^36, which
  // is 0 in 32 bits and would look like a file with no names. The skid point command (6) needs 20
  // bytes and gets 6.
  const Case cases[] = {
      {"shorter than the header", Bytes{'R', 'P', 'L', 'Y', 1, 0, 3, 0}, "shorter than its header"},
      {"negative car count", ReplayFile(3, 1, -1, {}, {}), "car count -1"},
      {"huge car count", ReplayFile(3, 1, 1 << 30, {}, {}), "car count 1073741824"},
      {"more cars than names", ReplayFile(3, 1, 3, {"coupe"}, {}), "car count 3"},
      {"a name leading out", ReplayFile(3, 1, 1, {"../../etc"}, {}), "no plain folder name"},
      {"a name without its end", ReplayFile(3, 1, 1, {std::string(64, 'a')}, {}),
       "no plain folder name"},
      {"frame shorter than its header", ReplayFile(3, 1, 0, {}, badLength), "is cut off"},
      {"frame beyond the file", ReplayFile(3, 1, 0, {}, beyond), "is cut off"},
      {"unknown command id", ReplayFile(3, 1, 0, {}, withFrame({3, 0, 0, 0})),
       "unknown command id"},
      {"car index of no car", ReplayFile(3, 1, 0, {}, withFrame({0, 0, 0, 0})),
       "outside the file's cars"},
      {"negative car index", ReplayFile(3, 1, 0, {}, withFrame({0, 0, 0xff, 0xff})),
       "outside the file's cars"},
      {"car state without a car", ReplayFile(3, 1, 0, {}, withFrame({2, 0, 1, 2, 3, 4})),
       "without a loaded car"},
      {"command past the frame", ReplayFile(3, 1, 0, {}, withFrame({6, 0, 1, 0, 0, 0})),
       "cut off by its frame"},
      {"larger than the buffer", ReplayFile(3, 1, 0, {}, Bytes(20000, 0)),
       "doesn't fit into buffer"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    WriteAll("bad.rpl", c.file);
    RReplay r;
    ASSERT_TRUE(r.Init());
    // A finished frame recorded before the load, at a time none of the files use, shows afterwards
    // whether the refused file touched the buffer.
    r.BeginFrame(50);
    r.AddSkidTake(9);
    r.EndFrame();
    RProblems problems;
    EXPECT_FALSE(r.Load("bad.rpl"));
    EXPECT_TRUE(problems.contains(c.reason)) << problems.all();
    EXPECT_EQ(Times(r), (std::vector<int>{50}));
  }
}

} // namespace
