/*
 * Checks two run-length formats byte by byte. RLECompress mixes runs with literal packets of
 * 4-byte pixels, and its trace messages are compared too. RLEEncodeRuns writes runs only, at a
 * given pixel depth, and its output format is fed to RLEDecodeRuns to get the input back. The two
 * formats count differently: a header of 0x82 means three pixels in the first and two in the
 * second.
 */
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "image_support.h"

#include <gtest/gtest.h>

namespace {

// n pixels of 4 bytes; value(i) gives pixel i's first byte, the rest 0.
std::string Pixels(int n, int (*value)(int)) {
  std::string s;
  for (int i = 0; i < n; i++) s += itest::Bytes({value(i), 0, 0, 0});
  return s;
}

std::string Compress(const std::string &in) {
  // The buffer gets the size RLECompressBound asks for, then is cut to the length the compressor
  // returns.
  std::string out(size_t(RLECompressBound(int(in.size()))), '\0');
  int n = RLECompress(reinterpret_cast<uint8_t *>(out.data()),
                      reinterpret_cast<const uint8_t *>(in.data()), int(in.size()));
  out.resize(size_t(n));
  return out;
}

} // namespace

TEST(RLECompress, ExactPackets) {
  vtest::MessageCapture cap;
  std::string px = itest::Bytes({7, 0, 0, 0});
  // 300 equal pixels: runs of 128, 128 and 44.
  EXPECT_EQ(Compress(Pixels(300, [](int) { return 7; })), "\xFF" + px + "\xFF" + px + "\xAB" + px);
  // A B C C C D: a literal stops before three equal pixels.
  static const int ABCCCD[] = {1, 2, 3, 3, 3, 4};
  // The lambda must stay free of captures to convert to a function pointer; it can still read the
  // array because that is static.
  std::string in = Pixels(6, [](int i) { return ABCCCD[i]; });
  // Drops the trace of the 300-pixel call, so that the exact list below holds one call's messages.
  cap.clear();
  EXPECT_EQ(Compress(in),
            itest::Bytes({0x01, 1, 0, 0, 0, 2, 0, 0, 0, 0x82, 3, 0, 0, 0, 0x00, 4, 0, 0, 0}));
  EXPECT_EQ(cap.texts(),
            (std::vector<std::string>{"RLECompress(size=24)\n", "i=0\n", "Copy length 2\n", "i=2\n",
                                      "Seeing run\n", "Run of length 3, pix 3\n", "i=5\n",
                                      "Copy length 1\n", "Ret size 19\n"}));
  // Two equal pixels are no run; literals hold at most 127 pixels.
  std::string lit = Compress(Pixels(200, [](int i) { return i / 2; }));
  // Pairs never reach the three equal pixels a run needs, so 200 pixels become literals of 127 and
  // 73. The header holds the count less one: 126 and 72.
  ASSERT_EQ(lit.size(), 1u + 127 * 4 + 1 + 73 * 4);
  EXPECT_EQ(uint8_t(lit[0]), 126);
  EXPECT_EQ(uint8_t(lit[1 + 127 * 4]), 72);
  EXPECT_EQ(Compress(""), "");
}

TEST(RLERuns, EncodeDecodeByDepth) {
  struct Case {
    int depth;
    std::string in, coded;
  } cases[] = {
      {32, itest::Bytes({1, 2, 3, 4, 1, 2, 3, 4, 9, 9, 9, 9}),
       itest::Bytes({0x82, 1, 2, 3, 4, 0x81, 9, 9, 9, 9})},
      {24, itest::Bytes({5, 6, 7, 5, 6, 7, 5, 6, 7}), itest::Bytes({0x83, 5, 6, 7})},
      {16, itest::Bytes({1, 0, 2, 0}), itest::Bytes({0x81, 1, 0, 0x81, 2, 0})},
      {8, itest::Bytes({1, 1, 1}), ""},
  };
  for (auto &c : cases) {
    // Twice the input is enough: a lone pixel costs one extra byte, so the worst case here is 3
    // bytes for a 2-byte pixel.
    std::string out(c.in.size() * 2, '\0');
    auto *o = reinterpret_cast<uint8_t *>(out.data());
    int n =
        RLEEncodeRuns(o, reinterpret_cast<const uint8_t *>(c.in.data()), int(c.in.size()), c.depth);
    EXPECT_EQ(out.substr(0, size_t(n)), c.coded) << c.depth;
    std::string back(c.in.size(), '\0');
    int m = RLEDecodeRuns(reinterpret_cast<uint8_t *>(back.data()), int(back.size()),
                          reinterpret_cast<const uint8_t *>(c.coded.data()), int(c.coded.size()),
                          c.depth);
    // Depth 8 is not coded: both directions return 0.
    EXPECT_EQ(back.substr(0, size_t(m)), c.depth == 8 ? "" : c.in) << c.depth;
  }
  // 200 equal pixels: runs of 127 and 73.
  std::string same(800, '\x05');
  std::string out(1000, '\0');
  int n = RLEEncodeRuns(reinterpret_cast<uint8_t *>(out.data()),
                        reinterpret_cast<const uint8_t *>(same.data()), 800, 32);
  // The low seven bits hold the count itself: 0x80 + 127 = 0xFF and 0x80 + 73 = 0xC9.
  EXPECT_EQ(out.substr(0, size_t(n)), itest::Bytes({0xFF, 5, 5, 5, 5, 0xC9, 5, 5, 5, 5}));
}

TEST(RLERuns, DecoderStaysInsideItsBuffers) {
  uint8_t out[8] = {};
  // A run of 100 into 8 bytes; a count byte below 0x80 ends the data; a
  // truncated pixel is not read.
  std::string in = itest::Bytes({0xE4, 1, 2, 3, 4});
  // 0xE4 asks for 100 pixels, but only two of 4 bytes fit, so 8 bytes are written.
  EXPECT_EQ(RLEDecodeRuns(out, 8, reinterpret_cast<const uint8_t *>(in.data()), 5, 32), 8);
  in = itest::Bytes({0x81, 1, 2, 3, 4, 0x10, 9, 9, 9, 9, 0x81, 1, 2});
  // Decoding stops at 0x10 after one pixel, and the 0x81 further on is not reached.
  EXPECT_EQ(RLEDecodeRuns(out, 8, reinterpret_cast<const uint8_t *>(in.data()), int(in.size()), 32),
            4);
  in = itest::Bytes({0x81, 1, 2});
  EXPECT_EQ(RLEDecodeRuns(out, 8, reinterpret_cast<const uint8_t *>(in.data()), 3, 32), 0);
}
