#include "vendax/core/archive_chunk.h"
#include "archive_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Compress(const Bytes &data) {
  auto c = std::make_unique<QArchiveCompressor>();
  memcpy(c->Input(), data.data(), data.size());
  int n = c->Compress(int(data.size()));
  return Bytes(c->Output(), c->Output() + n);
}

Bytes Decode(const Bytes &chunk, int cap = QAR_CHUNK_MAX, int *result = nullptr) {
  Bytes out(size_t(cap) + 16, 0xEE);
  int n = QArchiveDecodeChunk(chunk.data(), int(chunk.size()), out.data(), cap);
  if (result) *result = n;
  // Nothing may be written past the room given.
  for (size_t i = size_t(cap); i < out.size(); i++) EXPECT_EQ(out[i], 0xEE) << "write past cap at " << i;
  if (n < 0) return {};
  out.resize(size_t(n));
  return out;
}

Bytes B(const std::string &s) { return Bytes(s.begin(), s.end()); }

TEST(ArchiveChunk, GoldenBytes) {
  struct Case {
    const char *what;
    Bytes input;
    const char *hex;
  } cases[] = {
      // Four runs of 4095, then a literal and a copy of 3 at distance 1.
      {"16384 x A", Bytes(16384, 'A'), "40f400000fef41000fef41000fef41000fef41410010"},
      {"early repeat", B("abcabcabcabc"), "4010006162630036"},
      // "abq" and "aca" share a hash slot, so the second "abq" is a literal;
      // more than 16 items, so a second control word.
      {"text",
       B("abq aca abq; the rain in spain stays mainly in the plain, the rain in spain stays!"),
       "40000061627120616361206162713b207468650240207261696e200030737000917374617973204ca86d00b0"
       "6c7901610221706c00f02c02df2002d221"},
      // Compressing would grow it: stored.
      {"one byte", Bytes{7}, "8007"},
      // Three equal bytes at the start are literals; stored since 3 < 6.
      {"three equal", B("zzz"), "807a7a7a"},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    Bytes chunk = Compress(c.input);
    EXPECT_EQ(vtest::Hex(chunk), c.hex);
    EXPECT_EQ(Decode(chunk), c.input);
  }
}

TEST(ArchiveChunk, RandomBlockIsStored) {
  Bytes data = vtest::RandomBytes(16384, 1);
  Bytes chunk = Compress(data);
  ASSERT_EQ(chunk.size(), 16385u);
  EXPECT_EQ(chunk[0], 0x80);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chunk.begin() + 1));
  EXPECT_EQ(Decode(chunk), data);
}

TEST(ArchiveChunk, RoundTripsMixedData) {
  // Text, runs, zeros and noise side by side, in the sizes that end items at
  // awkward places.
  for (int n : {1, 2, 3, 15, 16, 17, 18, 19, 4095, 4096, 4111, 16383, 16384}) {
    Bytes data = vtest::MixedBytes(size_t(n), uint32_t(n));
    SCOPED_TRACE(n);
    Bytes chunk = Compress(data);
    EXPECT_LE(chunk.size(), size_t(n) + 1);
    EXPECT_EQ(Decode(chunk), data);
  }
}

TEST(ArchiveChunk, CompressorForgetsTheLastChunk) {
  // A chunk may only copy from itself: the same block compresses the same
  // way after a different one.
  auto c = std::make_unique<QArchiveCompressor>();
  Bytes text = B("hello hello hello, world world world");
  memcpy(c->Input(), text.data(), text.size());
  int n1 = c->Compress(int(text.size()));
  Bytes first(c->Output(), c->Output() + n1);
  Bytes other = vtest::MixedBytes(16384, 9);
  memcpy(c->Input(), other.data(), other.size());
  c->Compress(16384);
  memcpy(c->Input(), text.data(), text.size());
  int n2 = c->Compress(int(text.size()));
  EXPECT_EQ(Bytes(c->Output(), c->Output() + n2), first);
}

TEST(ArchiveChunk, HostileChunks) {
  struct Case {
    const char *what;
    Bytes chunk;
    int cap;
    int result; // decoded size or error code
  } cases[] = {
      {"empty", {}, 100, QAR_DECODE_CORRUPT},
      {"control word cut", {0x40, 0x80}, 100, QAR_DECODE_CORRUPT},
      {"copy cut", {0x40, 0x40, 0x00, 'a', 0x00}, 100, QAR_DECODE_CORRUPT},
      {"run cut", {0x40, 0x80, 0x00, 0x00, 0x00, 0x01}, 100, QAR_DECODE_CORRUPT},
      {"copy before start", {0x40, 0x40, 0x00, 'a', 0x00, 0x20}, 100, QAR_DECODE_CORRUPT},
      {"copy at distance 4095", {0x40, 0x80, 0x00, 0xFF, 0xF0}, 100, QAR_DECODE_CORRUPT},
      {"run past room", {0x40, 0x80, 0x00, 0x00, 0x0F, 0xFF, 0x41}, 4094, QAR_DECODE_OVERFLOW},
      {"run fills room", {0x40, 0x80, 0x00, 0x00, 0x0F, 0xEF, 0x41}, 4095, 4095},
      // 16 runs of 4095: 65520 bytes, far over a 20000-byte buffer.
      {"runs past 20000",
       [] {
         Bytes c{0x40, 0xFF, 0xFF};
         for (int i = 0; i < 16; i++) c.insert(c.end(), {0x00, 0x0F, 0xEF, 0x41});
         return c;
       }(),
       QAR_CHUNK_MAX, QAR_DECODE_OVERFLOW},
      {"copy past room", {0x40, 0x40, 0x00, 'a', 0x00, 0x1F}, 10, QAR_DECODE_OVERFLOW},
      {"literal past room", {0x40, 0x00, 0x00, 'a', 'b'}, 1, QAR_DECODE_OVERFLOW},
      {"stored past room", {0x80, 1, 2, 3}, 2, QAR_DECODE_OVERFLOW},
      {"stored fits", {0x80, 1, 2, 3}, 3, 3},
      // 16 literals, then a control word that no item follows.
      {"trailing control word",
       {0x40, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
        0, 0},
       100, 16},
  };
  for (auto &c : cases) {
    SCOPED_TRACE(c.what);
    int result = 0;
    Decode(c.chunk, c.cap, &result);
    EXPECT_EQ(result, c.result);
  }
}

TEST(ArchiveChunk, OverlappingCopyRepeats) {
  // "ab" then a copy of 18 at distance 2 gives "ab" ten times.
  Bytes chunk{0x40, 0x20, 0x00, 'a', 'b', 0x00, 0x2F};
  Bytes want;
  for (int i = 0; i < 10; i++) want.insert(want.end(), {'a', 'b'});
  EXPECT_EQ(Decode(chunk), want);
}

} // namespace
