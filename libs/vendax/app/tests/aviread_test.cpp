// Damaged and hostile AVI files: each opens or fails cleanly, and no frame is
// read from outside its chunk (the test binary runs under AddressSanitizer).
#include "vendax/app/aviread.h"
#include "vendax/core/tests/support.h"
#include "avi_support.h"

#include <gtest/gtest.h>

using atest::Movie;

namespace {

// A 24-bit frame here is two rows of 12 bytes, 24 in all; the truncated and oversized cases below
// build on that.
Movie Small(int frames = 3, int bits = 24) {
  Movie m;
  m.width = 3;
  m.height = 2;
  m.bits = bits;
  for (int i = 0; i < frames; i++) m.frames.push_back(atest::Dib(atest::Pattern(3, 2, i), bits));
  return m;
}

// Works on a copy, so the good file can be patched again and again. Four bytes must exist at the
// offset.
std::string Patch32(std::string s, size_t at, uint32_t v) {
  std::string b;
  atest::Put32(b, v);
  s.replace(at, 4, b);
  return s;
}

// Frames that decode, or -1 when the file doesn't open.
int Decodable(const std::string &bytes, std::string *error = nullptr) {
  AVIReader r;
  if (!r.OpenMemory(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size())) {
    if (error) *error = r.Error();
    return -1;
  }
  int n = 0;
  // Starts one before the first frame and ends one past the last, so GetFrame must give null for
  // both: a good file of three frames counts 3, not 5. The error text is left alone when the file
  // opens, which is why the cases that open expect an empty one.
  for (int i = -1; i <= int(r.Info().length); i++) {
    const uint8_t *p = r.GetFrame(i);
    if (!p) continue;
    // Touch the last byte: the whole frame must be there.
    volatile uint8_t last = p[size_t(r.FrameStride()) * size_t(r.Info().height) - 1];
    (void)last;
    n++;
  }
  return n;
}

TEST(AVIReader, HostileFilesFailCleanly) {
  // The patched offsets in these bytes are 4 for the RIFF size, 8 for the form type and 16 for the
  // size of the header list.
  const std::string good = Small().Bytes();
  Movie m;
  struct Case {
    const char *what;
    std::string bytes;
    int decodable; // -1: refused
    const char *error;
  };
  std::vector<Case> cases;
  cases.push_back({"good", good, 3, ""});
  cases.push_back({"empty", "", -1, "not an AVI file"});
  cases.push_back({"riff only", "RIFF", -1, "not an AVI file"});
  cases.push_back({"wave", good.substr(0, 8) + "WAVE" + good.substr(12), -1, "not an AVI file"});
  // A size beyond the data is no reason to refuse: the frames present must still decode.
  cases.push_back({"riff size past the end", Patch32(good, 4, 0xFFFFFFF0), 3, ""});
  // A size of 200 ends the file at byte 208, while the format block runs from 172 to 212, so it is
  // cut four bytes short.
  cases.push_back(
      {"riff size short of the movie", Patch32(good, 4, 200), -1, "video stream without a format"});
  // The header list now swallows the rest of the file, so no movie list is found after it.
  cases.push_back({"header list size huge", Patch32(good, 16, 0xFFFFFFFF), -1, "no movie list"});
  // Frame sizes
  for (auto wh : {std::pair{0, 2}, {-3, 2}, {3, 0}, {9000, 1}, {1, -9000}, {8192, 8192}}) {
    m = Small();
    m.width = wh.first;
    m.height = wh.second;
    bool fits = wh.first == 8192; // allowed, but no chunk holds such a frame
    cases.push_back({"frame size", m.Bytes(), fits ? 0 : -1, fits ? "" : "bad frame size"});
  }
  m = Small();
  m.chunkId = "01db"; // frames of another stream
  cases.push_back({"no frames of the stream", m.Bytes(), 0, ""});
  m = Small();
  // Four letters and 52 zero bytes make 56, the length of the stream header that Movie writes. The
  // video becomes stream 1, so its "00db" chunks no longer match.
  m.before = atest::List("strl", atest::Chunk("strh", "auds" + std::string(52, '\0')));
  cases.push_back({"audio first, frames under 00", m.Bytes(), 0, ""});
  m.chunkId = "01db";
  cases.push_back({"audio first, frames under 01", m.Bytes(), 3, ""});
  m = Small();
  // The video stream would come as number 100, counted from 0.
  for (int i = 0; i < 100; i++)
    m.before += atest::List("strl", atest::Chunk("strh", "auds" + std::string(52, '\0')));
  cases.push_back({"a hundred streams before", m.Bytes(), -1, "too many streams"});
  m = Small();
  // The first video header has no format, and the file is refused although a complete video stream
  // follows it.
  m.before = atest::List("strl", atest::Chunk("strh", "vids" + std::string(52, '\0')));
  cases.push_back({"video header without format", m.Bytes(), -1, "video stream without a format"});
  // Frames shorter than the picture, and codecs we don't decode
  m = Small();
  // The chunk is padded back to 24 bytes but its size field says 23, so the pad byte must not
  // count as picture data. The other two frames still decode.
  m.frames[1].resize(m.frames[1].size() - 1);
  cases.push_back({"short frame", m.Bytes(), 2, ""});
  m = Small(3, 16);
  cases.push_back({"16-bit", m.Bytes(), 0, ""});
  m = Small();
  m.compression = 'X' | 'V' << 8 | 'I' << 16 | uint32_t('D') << 24;
  cases.push_back({"unknown codec", m.Bytes(), 0, ""});
  m = Small();
  m.compression = atest::MJPG;
  // Broken data after a JPEG start marker, a picture 4 wide in a movie 3 wide, and one that fits:
  // only the last decodes.
  m.frames = {"\xFF\xD8garbage", atest::Jpeg(atest::Pattern(4, 2, 0)),
              atest::Jpeg(atest::Pattern(3, 2, 0))};
  cases.push_back({"bad jpeg frames", m.Bytes(), 1, ""});
  // Keeps the JPEG movie from above, so even its fitting frame must now be rejected.
  m.topDown = true;
  cases.push_back({"top-down jpeg", m.Bytes(), 0, ""});

  vtest::MessageCapture quiet;
  for (const Case &c : cases) {
    std::string error;
    EXPECT_EQ(Decodable(c.bytes, &error), c.decodable) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(AVIReader, EveryTruncationFailsOrKeepsWhatItHas) {
  std::string good = Small(4).Bytes();
  vtest::MessageCapture quiet;
  int last = -1;
  // Tries each length from nothing to the whole file. The cut may fall anywhere, so any result
  // from -1 to 4 is allowed; the check after the loop shows that all four frames were reached.
  for (size_t n = 0; n <= good.size(); n++) {
    int frames = Decodable(good.substr(0, n));
    EXPECT_GE(frames, -1) << n;
    EXPECT_LE(frames, 4) << n;
    last = std::max(last, frames);
  }
  EXPECT_EQ(last, 4);
}

TEST(AVIReader, RecordListsAreFollowedTwoDeep) {
  // With no frames, the last "LIST" in the bytes is the empty movie list, which makes it easy to
  // find and replace.
  Movie m = Small(0);
  std::string frame = atest::Dib(atest::Pattern(3, 2, 0), 24);
  // Four copies of the frame, one directly in the movie list and one at each of three nested
  // levels. The deepest is ignored, so the length is 3.
  std::string body =
      atest::Chunk("00db", frame) +
      atest::List("rec ",
                  atest::Chunk("00db", frame) +
                      atest::List("rec ", atest::Chunk("00db", frame) +
                                              atest::List("rec ", atest::Chunk("00db", frame))));
  std::string bytes = m.Bytes();
  // Put the nested lists in place of the empty movie list.
  size_t movi = bytes.rfind("LIST");
  bytes = bytes.substr(0, movi) + atest::List("movi", body);
  // The body has grown, so the RIFF size is set again to everything after the first eight bytes.
  bytes = Patch32(bytes, 4, uint32_t(bytes.size() - 8));
  AVIReader r;
  ASSERT_TRUE(r.OpenMemory(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()));
  EXPECT_EQ(r.Info().length, 3u);
}

TEST(AVIReader, FileAndStreamInfo) {
  vtest::TempDir dir;
  Movie m = Small(6);
  m.rate = 15;
  m.scale = 1;
  m.rect[0] = 1; // a frame rectangle as stored
  m.Write(dir.file("i.avi"));
  AVIReader r;
  ASSERT_TRUE(r.Open(dir.file("i.avi").c_str()));
  EXPECT_EQ(r.Info().length, 6u);
  EXPECT_EQ(r.Info().left, 1);
  EXPECT_EQ(r.Info().right, 3);
  // The width comes from the format, not from the rectangle, whose 1 to 3 would give 2.
  EXPECT_EQ(r.Info().width, 3);
  // Six frames at 15 a second last 400 ms.
  EXPECT_EQ(r.DurationMs(), 400);
  EXPECT_TRUE(r.CanDecode());
  EXPECT_EQ(r.FrameStride(), 12);
  AVIReader missing;
  EXPECT_FALSE(missing.Open(dir.file("none.avi").c_str()));
  EXPECT_STREQ(missing.Error(), "can't open the file");
}

} // namespace
