// Damaged and hostile files for every reader: each loads or fails cleanly
// (the test binary runs under AddressSanitizer), never reading or writing
// outside its buffers and never allocating beyond the cap.
#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"
#include "image_support.h"

#include <gtest/gtest.h>

using itest::Bytes;
using itest::PsdLayer;

namespace {

std::string Cut(const std::string &s, size_t n) { return s.substr(0, n); }

// Overwrites as many bytes as it is given, so the bytes behind them keep their offsets.
std::string Replace(std::string s, size_t at, const std::string &bytes) {
  s.replace(at, bytes.size(), bytes);
  return s;
}

std::string Le32(uint32_t v) {
  std::string s;
  itest::Put32LE(s, v);
  return s;
}

std::string Be32(uint32_t v) {
  std::string s;
  itest::Put32BE(s, v);
  return s;
}

// A real JPEG of w x h, noisy enough that the scan is most of the file.
std::string Jpeg(int w, int h) {
  vtest::TempDir dir;
  QBitMap bm(32, w, h);
  uint8_t *p = bm.GetPixelPointer(0, 0);
  // The multiplied and shifted index makes neighbouring bytes differ widely, which leaves the
  // encoder little to compress. Cuts at a fraction of the file therefore land in the scan.
  for (int i = 0; i < bm.GetByteSize(); i++) p[i] = uint8_t(i * 7919 >> 3);
  bm.WriteJPG(dir.file("j.jpg").c_str(), 80);
  return vtest::ReadFileBytes(dir.file("j.jpg"));
}

} // namespace

TEST(HostileImages, FailCleanly) {
  // One channel of 2x2 pixels. The row starts lie at 512 (528 and 532), the row lengths at 520 (4
  // and 3), and the rows follow at 528: two literal bytes 10 and 20, then at 532 a run of two 30s.
  // The cases below patch or cut at these offsets.
  std::string sgiRle = itest::Sgi(false, true, 2, 2, 1) + Le32(528) + Le32(532) + Le32(4) +
                       Le32(3) + Bytes({0x82, 10, 20, 0x00, 0x02, 30, 0x00});
  std::vector<uint32_t> map(16, 0x11223344);
  // Four pixels in a row of 2 bytes, two rows. The cases reach the image header by adding up the
  // parts in front of it: 12 bytes of file header, a 32-byte record and a 76-byte colour map. From
  // there the width is at 25 and the bytes per row at 33.
  std::string mip = itest::Mip(0, 0, 4, 2, 2, map) + Bytes({0x11, 0x11, 0x11, 0x11});
  // The 9 payload bytes are two 16-bit row counts, then PackBits: 0x01 copies the two bytes 5 and
  // 6, 0xFF repeats 7 twice. Counted from the end of the file, the compression code sits before
  // these 9 bytes and the 4-byte global mask, hence size - 4 - 9 - 2.
  PsdLayer layer{0, 0, 2, 2, 0, {{0, 1, Bytes({0, 2, 0, 2, 0x01, 5, 6, 0xFF, 7})}}};
  std::string psd = itest::Psd(2, 2, {layer});
  // The sum is the 26-byte header, an empty colour-mode length, 8 bytes of resources, two section
  // lengths and the layer count: 48. Within the record, top, left, bottom and right are at 0, 4, 8
  // and 12, the channel count at 16, and the extra data length at 18 + 6 + 12 = 36, after one
  // 6-byte channel entry and 12 bytes of blend data.
  size_t psdLayer = 26 + 4 + 8 + 4 + 4 + 2; // first layer record
  std::string jpeg = Jpeg(64, 64);

  // loads tells whether a picture is expected, not whether the file is whole. A plain 2x2 SGI file
  // needs 512 + 4 bytes: with 3 data bytes it is refused, with 6 it loads although the second
  // plane is cut. A row start past the end only skips that row.
  struct Case {
    const char *what, *name;
    std::string bytes;
    bool loads;
  } cases[] = {
      {"TGA empty", "a.tga", "", false},
      {"TGA short header", "a.tga", itest::Tga(2, 1, 1, 24, 0).substr(0, 17), false},
      {"TGA negative width", "a.tga", itest::Tga(2, -5, 1, 24, 0), false},
      {"TGA zero height", "a.tga", itest::Tga(2, 5, 0, 24, 0), false},
      {"TGA beyond the pixel cap", "a.tga", itest::Tga(10, 4096, 32767, 32, 0) + "\xFF", false},
      {"TGA id field past the end", "a.tga",
       itest::Tga(2, 2, 2, 24, 0).substr(0, 18).replace(0, 1, "\xFF"), true},
      {"TGA run past the last pixel", "a.tga", itest::Tga(10, 2, 1, 24, 0) + Bytes({0xFF, 1, 2, 3}),
       true},
      {"TGA run without its pixel", "a.tga", itest::Tga(10, 2, 1, 32, 0) + Bytes({0x85, 1, 2}),
       true},
      {"TGA raw packet cut mid-pixel", "a.tga",
       itest::Tga(10, 9, 9, 24, 0) + Bytes({0x7F, 1, 2, 3, 4}), true},
      {"SGI short header", "a.rgb", std::string(100, '\0'), false},
      {"SGI zero width", "a.rgb", itest::Sgi(true, false, 0, 4, 3), false},
      {"SGI too wide", "a.rgb", itest::Sgi(false, false, 4097, 1, 4), false},
      // A header alone, or data short of one plane, makes no picture.
      {"SGI plain without data", "a.rgb", itest::Sgi(false, false, 4096, 200, 4), false},
      {"SGI plain short of a plane", "a.rgb", itest::Sgi(false, false, 2, 2, 3) + "123", false},
      {"SGI plain cut in its second plane", "a.rgb", itest::Sgi(false, false, 2, 2, 3) + "123456",
       true},
      {"SGI plain of a huge picture", "a.rgb", itest::Sgi(true, false, 1558, 38864, 2) + "ab",
       false},
      {"SGI plain without channels", "a.rgb", itest::Sgi(false, false, 2, 2, 0) + "1234", false},
      {"SGI run-length without channels", "a.rgb", itest::Sgi(false, true, 2, 2, 0), false},
      {"SGI row tables cut", "a.rgb", Cut(sgiRle, 520), false},
      {"SGI row table of a huge file", "a.rgb", itest::Sgi(false, true, 4000, 60000, 60000), false},
      {"SGI row start past the end", "a.rgb", Replace(sgiRle, 512, Le32(0xFFFFFFF0)), true},
      {"SGI literal past the end", "a.rgb", Cut(sgiRle, 530), true},
      {"SGI run longer than the row", "a.rgb", Replace(sgiRle, 532, Bytes({0x7F, 30})), true},
      {"SGI literal longer than the row", "a.rgb", Replace(sgiRle, 528, Bytes({0xFF})), true},
      {"JPEG empty", "a.jpg", "", false},
      {"JPEG garbage", "a.jpg", "\xFF\xD8\xFFgarbage garbage garbage", false},
      {"JPEG header only", "a.jpg", Cut(jpeg, 200), false},
      {"JPEG cut in the scan", "a.jpg", Cut(jpeg, jpeg.size() / 2), true},
      {"JPEG rows over 24576 bytes", "a.jpg", Jpeg(8200, 1), false},
      {"JPEG not a JPEG", "a.jpg", itest::Tga(2, 1, 1, 24, 0), false},
      {"BMP short", "a.bmp", "BM1234", false},
      {"BMP negative height", "a.bmp", itest::Bmp(2, -2, 24), false},
      {"BMP huge", "a.bmp", itest::Bmp(0x7FFFFFFF, 0x7FFFFFFF, 24), false},
      {"BMP data offset past the end", "a.bmp", Replace(itest::Bmp(2, 2, 24), 10, Le32(0xFFFFFFFF)),
       true},
      {"BMP rows cut", "a.bmp", itest::Bmp(300, 300, 24) + std::string(1000, 'x'), true},
      {"MIP short", "a.mip", "PIM ", false},
      {"MIP cut before the image header", "a.mip", Cut(mip, 60), false},
      {"MIP cut in the colour map", "a.mip", Cut(itest::Mip(5, 2, 4, 2, 2, map), 80), false},
      {"MIP negative width", "a.mip", Replace(mip, 12 + 32 + 76 + 25, Le32(0xFFFFFFFF)), false},
      {"MIP huge", "a.mip", Replace(mip, 12 + 32 + 76 + 25, Le32(0x10000000)), false},
      {"MIP rows longer than the block", "a.mip", Replace(mip, 12 + 32 + 76 + 33, Le32(1)), true},
      {"MIP negative bytes per row", "a.mip", Replace(mip, 12 + 32 + 76 + 33, Le32(0x80000000)),
       false},
      {"MIP pixel data cut", "a.mip", Cut(mip, mip.size() - 3), true},
      {"PSD empty", "a.psd", "", false},
      {"PSD header only", "a.psd", itest::PsdHeader(2, 2), false},
      {"PSD huge document", "a.psd", Replace(psd, 14, Be32(0x7FFFFFFF)), false},
      {"PSD negative document", "a.psd", Replace(psd, 18, Be32(0xFFFFFFFF)), false},
      {"PSD colour data past the end", "a.psd", Replace(psd, 26, Be32(0x7FFFFFFF)), false},
      {"PSD 25 channels", "a.psd", Replace(psd, psdLayer + 16, Bytes({0, 25})), false},
      {"PSD negative channels", "a.psd", Replace(psd, psdLayer + 16, Bytes({0xFF, 0xFF})), false},
      {"PSD layer of 2^31 columns", "a.psd", Replace(psd, psdLayer + 12, Be32(0x7FFFFFFF)), false},
      {"PSD layer of 2^32 rows", "a.psd", Replace(psd, psdLayer, Be32(0x80000000)), false},
      {"PSD empty layer", "a.psd", Replace(psd, psdLayer + 8, Be32(0)), true},
      {"PSD extra data past the end", "a.psd",
       Replace(psd, psdLayer + 18 + 6 + 12, Be32(0x7FFFFFF0)), false},
      {"PSD negative extra data", "a.psd", Replace(psd, psdLayer + 18 + 6 + 12, Be32(0xFFFFFFF0)),
       false},
      {"PSD unknown compression", "a.psd", Replace(psd, psd.size() - 4 - 9 - 2, Bytes({0, 7})),
       true},
      {"PSD huge layer of unknown compression", "a.psd",
       Replace(Replace(Replace(psd, psd.size() - 4 - 9 - 2, Bytes({0, 7})), psdLayer + 8,
                       Be32(0x7FFFFFFF)),
               psdLayer + 12, Be32(0x7FFFFFFF)),
       true},
      {"PSD PackBits cut", "a.psd", Cut(psd, psd.size() - 6), false},
      {"PSD cut in the records", "a.psd", Cut(psd, psdLayer + 30), false},
  };
  // Created before the first load, so that the messages of every case are there for the two checks
  // after the loop.
  vtest::MessageCapture quiet;
  vtest::TempDir dir;
  for (auto &c : cases) {
    std::string path = dir.file(c.name);
    vtest::WriteFileBytes(path, c.bytes);
    QImage img(path.c_str());
    // EXPECT instead of ASSERT lets the remaining cases run after a mismatch, and what names the
    // one that failed.
    EXPECT_EQ(img.IsOK(), c.loads) << c.what;
    if (img.IsOK()) {
      EXPECT_GT(img.GetWidth(), 0) << c.what;
      // Even a cut file must yield a bitmap of full size at 4 bytes a pixel. The product is formed
      // in 64 bits so that it cannot wrap and match by chance.
      EXPECT_EQ(int64_t(img.GetByteSize()), int64_t(img.GetWidth()) * img.GetHeight() * 4)
          << c.what;
    }
  }
  // The damaged JPEG cases must also leave a trace: the reader's own failure line and a line
  // passed on from libjpeg.
  EXPECT_TRUE(quiet.contains("QImage:ReadJPG(); ("));
  EXPECT_TRUE(quiet.contains("libjpeg: "));
}

// The row tables here point at 528 and 531, as the first row takes 3 bytes: count, value and the 0
// that ends it.
TEST(HostileImages, RunsStayInTheirRows) {
  // SGI: a run of 127 into a 2-pixel row leaves the other rows alone.
  std::string s = itest::Sgi(false, true, 2, 2, 1) + Le32(528) + Le32(531) + Le32(3) + Le32(3) +
                  Bytes({0x7F, 30, 0x00, 0x02, 40, 0x00});
  vtest::TempDir dir;
  vtest::WriteFileBytes(dir.file("a.rgb"), s);
  QImage img(dir.file("a.rgb").c_str());
  ASSERT_TRUE(img.IsOK());
  // 30 is 0x1E and 40 is 0x28, both in red. Green, blue and alpha are 0xFF because the file has
  // one channel and the reader fills those it lacks with 255.
  EXPECT_EQ(itest::Words(img),
            (std::vector<uint32_t>{0x1EFFFFFF, 0x1EFFFFFF, 0x28FFFFFF, 0x28FFFFFF}));
}
