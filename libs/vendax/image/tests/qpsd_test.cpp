#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"
#include "vendax/image/qpsd.h"
#include "image_support.h"

#include <gtest/gtest.h>

using itest::Bytes;
using itest::PsdChannel;
using itest::PsdLayer;
using itest::Words;

namespace {

typedef std::vector<uint32_t> W;

// A Photoshop file read as a QImage.
struct Loaded : itest::Loaded {
  explicit Loaded(const std::string &bytes) : itest::Loaded("a.psd", bytes) {}
};

} // namespace

TEST(QPSD, RawLayerWithTransparency) {
  PsdLayer l{0,
             0,
             1,
             2,
             0,
             {{-1, 0, Bytes({255, 128})},
              {0, 0, Bytes({200, 100})},
              {1, 0, Bytes({10, 20})},
              {2, 0, Bytes({0, 255})}}};
  vtest::MessageCapture cap;
  Loaded psd(itest::Psd(2, 1, {l}));
  ASSERT_TRUE(psd.img->IsOK());
  // alpha = (a * (255 - e) + e * e) >> 8, colour = (v * e + c * (255 - e)) >> 8
  EXPECT_EQ(Words(*psd.img), (W{0xC70900FE, 0x320A7F40}));
  EXPECT_TRUE(cap.contains("hdr: size=2x1\n"));
  EXPECT_TRUE(cap.contains("  channel 0: id -1, length 4\n"));
  EXPECT_TRUE(cap.contains("QPSD:Render() layer 0\n"));
}

TEST(QPSD, PackBitsLayerWithoutTransparency) {
  // Row 0: 0x80 (nothing), then 0x50 four times; row 1: literal 0x11 0x22,
  // then 0x33 twice.
  std::string red = Bytes({0, 3, 0, 5, 0x80, 0xFD, 0x50, 0x01, 0x11, 0x22, 0xFF, 0x33});
  Loaded psd(itest::Psd(4, 2, {PsdLayer{0, 0, 2, 4, 0, {{0, 1, red}}}}));
  ASSERT_TRUE(psd.img->IsOK());
  // Full opacity: colour x 255 >> 8. The layer's first row is the top.
  EXPECT_EQ(Words(*psd.img), (W{0x10000000, 0x21000000, 0x32000000, 0x32000000, 0x4F000000,
                                0x4F000000, 0x4F000000, 0x4F000000}));
}

TEST(QPSD, ClippedAndHiddenLayers) {
  PsdLayer partly{-1, 1, 1, 3, 0, {{0, 0, Bytes({10, 20, 200, 40})}}};
  PsdLayer hidden{0, 0, 2, 2, QPSDLayer::FLAG_SKIP, {{0, 0, Bytes({255, 255, 255, 255})}}};
  vtest::MessageCapture cap;
  Loaded psd(itest::Psd(2, 2, {partly, hidden}));
  ASSERT_TRUE(psd.img->IsOK());
  EXPECT_EQ(Words(*psd.img), (W{0, 0, 0, 0xC7000000}));
  EXPECT_FALSE(cap.contains("QPSD:Render() layer 1"));
  EXPECT_TRUE(cap.contains("  layer visible\n")); // the trace's name for flags bit 1
}

TEST(QPSD, MaskRecordAndNegativeLayerCount) {
  PsdLayer l{0, 0, 1, 1, 0, {{1, 0, Bytes({255})}}};
  l.maskSize = 20;
  Loaded psd(itest::Psd(1, 1, {l}, -1));
  ASSERT_TRUE(psd.img->IsOK());
  EXPECT_EQ(Words(*psd.img), (W{0x00FE0000}));
}

// Channels of a compression the reader doesn't know hold nothing: they are
// left out of the picture instead of composing as zero (which made the
// transparency 0 and darkened the colours), and cost no work.
TEST(QPSD, ChannelsOfUnknownCompressionAreLeftOut) {
  PsdLayer below{0, 0, 1, 2, 0, {{0, 0, Bytes({200, 100})}}};
  PsdLayer above{0, 0, 1, 2, 0, {{-1, 7, ""}, {0, 7, ""}, {1, 0, Bytes({10, 20})}}};
  Loaded psd(itest::Psd(2, 1, {below, above}));
  ASSERT_TRUE(psd.img->IsOK());
  EXPECT_EQ(Words(*psd.img), (W{0xC7090000, 0x63130000}));

  // A document of 2048 x 2048 under 50 such layers of 24 channels each.
  std::vector<PsdChannel> unknown(QPSDLayer::MAX_CHANNELS, PsdChannel{0, 7, ""});
  std::vector<PsdLayer> layers(QPSD::MAX_LAYERS, PsdLayer{0, 0, 2048, 2048, 0, unknown});
  Loaded big(itest::Psd(2048, 2048, layers));
  ASSERT_TRUE(big.img->IsOK());
  EXPECT_EQ(Words(*big.img), W(2048 * 2048, 0));
}

TEST(QPSD, Refusals) {
  PsdLayer one{0, 0, 1, 1, 0, {{0, 0, Bytes({1})}}};
  std::string good = itest::Psd(1, 1, {one});
  auto with = [&](size_t at, const std::string &bytes) {
    std::string s = good;
    s.replace(at, bytes.size(), bytes);
    return s;
  };
  PsdLayer masked = one;
  masked.maskSize = 10;
  struct Case {
    std::string bytes, message;
  } cases[] = {
      {with(0, "8BPX"), "Not a PSD file"},
      {with(4, Bytes({0, 2})), "PSD version not 1"},
      {with(22, Bytes({0, 16})), "PSD has no 8-bit/channel (depth)"},
      {with(24, Bytes({0, 1})), "PSD not RGB"},
      {itest::Psd(1, 1, {masked}), "Unsupported layer mask size (10)"},
      {itest::Psd(1, 1, std::vector<PsdLayer>(51, one)), "PSD has too many layers (51, max 50)"},
  };
  for (auto &c : cases) {
    vtest::MessageCapture cap;
    Loaded psd(c.bytes);
    EXPECT_FALSE(psd.img->IsOK()) << c.message;
    EXPECT_TRUE(cap.contains(c.message)) << c.message;
    EXPECT_TRUE(cap.contains("QImage: can't read PSD '")) << c.message;
  }
}

TEST(QPSD, ReaderObject) {
  vtest::TempDir dir;
  PsdLayer l{0, 0, 1, 1, 0, {{2, 0, Bytes({9})}}};
  l.name = "Background";
  vtest::WriteFileBytes(dir.file("x.psd"), itest::Psd(3, 2, {l, l}));
  QPSD psd(dir.file("x.psd").c_str());
  EXPECT_EQ(psd.GetWidth(), 3);
  EXPECT_EQ(psd.GetHeight(), 2);
  ASSERT_EQ(psd.GetLayerCount(), 2);
  EXPECT_STREQ(psd.GetLayer(1)->name, "Background");
  std::unique_ptr<QBitMap> bm(psd.CreateBitMap());
  EXPECT_EQ(bm->GetWidth(), 3);
  EXPECT_EQ(bm->GetDepth(), 32);
  // Render starts from a clear picture.
  itest::SetWords(*bm, W(6, 0xFFFFFFFF));
  psd.Render(bm.get());
  EXPECT_EQ(Words(*bm), (W{0, 0, 0, 0x00000800, 0, 0}));
  QPSD none("/no/such.psd");
  EXPECT_EQ(none.GetWidth() * none.GetHeight(), 0);
}
