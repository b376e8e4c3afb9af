// AVI files made by the tests: one video stream of uncompressed or
// Motion-JPEG frames, with every header field at hand for damaging.
#pragma once

#include "vendax/core/tests/support.h"

#include <jpeglib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace atest {

// Writes the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
inline void Put32(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += char(v >> (8 * i));
}
inline void Put16(std::string &s, uint16_t v) {
  s += char(v);
  s += char(v >> 8);
}
// The size field counts the data alone, not the eight header bytes or the pad byte that keeps the
// next chunk on an even offset. Five bytes of data store size 5 and take 14 bytes.
inline std::string Chunk(const char *id, const std::string &data) {
  std::string s(id, 4);
  Put32(s, uint32_t(data.size()));
  s += data;
  if (data.size() & 1) s += '\0';
  return s;
}
// The four-byte type counts as data, so a list around 10 bytes stores size 14.
inline std::string List(const char *type, const std::string &data) {
  return Chunk("LIST", std::string(type, 4) + data);
}

// A picture as RGBA rows, bottom row first (the layout of QBitMap).
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  // x and row must lie inside the picture; row 0 is the bottom one.
  uint8_t *At(int x, int row) { return &rgba[size_t(row * width + x) * 4]; }
};

// Distinct colours everywhere: the frame number, the place and the channel
// all show in the pixel, so order and rows can be checked.
inline Picture Pattern(int width, int height, int frame) {
  Picture p{width, height, std::vector<uint8_t>(size_t(width * height) * 4)};
  for (int row = 0; row < height; row++)
    for (int x = 0; x < width; x++) {
      uint8_t *px = p.At(x, row);
      px[0] = uint8_t(200 - frame * 7);
      // Places stay distinct while x and row are both below 16: (2, 1) gives 33. Larger values
      // wrap at 256.
      px[1] = uint8_t(x * 16 + row);
      px[2] = uint8_t(20 + row * 9 + frame);
      px[3] = 255;
    }
  return p;
}

// Bottom-up DIB rows padded to 4 bytes: BGR (24) or BGRA (32, alpha kept).
inline std::string Dib(const Picture &p, int bits, bool topDown = false) {
  // Rounds the row up to whole 32-bit words: 3 pixels of 24 bits are 72 bits, which makes 3 words
  // or 12 bytes, of which 9 are used.
  int stride = ((p.width * bits + 31) / 32) * 4;
  std::string out(size_t(stride * p.height), '\0');
  for (int row = 0; row < p.height; row++) {
    // For top-down storage the picture's bottom row, row 0, goes last.
    int stored = topDown ? p.height - 1 - row : row;
    for (int x = 0; x < p.width; x++) {
      const uint8_t *px = &p.rgba[size_t(row * p.width + x) * 4];
      char *o = &out[size_t(stored * stride + x * bits / 8)];
      o[0] = char(px[2]);
      o[1] = char(px[1]);
      o[2] = char(px[0]);
      if (bits == 32) o[3] = char(px[3]);
    }
  }
  return out;
}

inline std::string Jpeg(const Picture &p, int quality = 95) {
  jpeg_compress_struct ci;
  jpeg_error_mgr err;
  // The error handler must be in place before jpeg_create_compress, which can already report
  // errors. The standard one ends the process on a fatal error.
  ci.err = jpeg_std_error(&err);
  jpeg_create_compress(&ci);
  unsigned char *mem = nullptr;
  unsigned long size = 0;
  // Starting from a null buffer makes libjpeg allocate one. The pointer and size are final only
  // after jpeg_finish_compress, and the buffer is the caller's to free.
  jpeg_mem_dest(&ci, &mem, &size);
  ci.image_width = JDIMENSION(p.width);
  ci.image_height = JDIMENSION(p.height);
  ci.input_components = 3;
  ci.in_color_space = JCS_RGB;
  jpeg_set_defaults(&ci);
  jpeg_set_quality(&ci, quality, TRUE);
  jpeg_start_compress(&ci, TRUE);
  std::vector<uint8_t> line(size_t(p.width) * 3);
  while (ci.next_scanline < ci.image_height) {
    int row = p.height - 1 - int(ci.next_scanline);
    for (int x = 0; x < p.width; x++)
      memcpy(&line[size_t(x) * 3], &p.rgba[size_t(row * p.width + x) * 4], 3);
    JSAMPROW r = line.data();
    jpeg_write_scanlines(&ci, &r, 1);
  }
  jpeg_finish_compress(&ci);
  // Copy before the free below; jpeg_destroy_compress leaves the output buffer alone.
  std::string out(reinterpret_cast<char *>(mem), size);
  jpeg_destroy_compress(&ci);
  free(mem);
  return out;
}

// The fields go into the headers as they are, with no check that they fit the frames, so a test
// can claim any size or format. The chunk sizes are computed from the real data.
struct Movie {
  int width = 4, height = 3;
  int bits = 24;
  uint32_t compression = 0; // or FourCC MJPG
  uint32_t rate = 25, scale = 1;
  int16_t rect[4] = {0, 0, -1, -1}; // -1: width and height
  bool topDown = false;
  const char *chunkId = "00db";
  std::vector<std::string> frames;
  std::string before; // streams ahead of the video one (strl lists)

  // Builds from the inside out, because each chunk's size comes before its data and must be known
  // first.
  std::string Bytes() const {
    std::string avih;
    // Microseconds per frame: 1000000 / 25 = 40000 by default. A rate of 0 divides by 1 here but
    // is still stored as 0 in the stream header.
    Put32(avih, scale * 1000000 / (rate ? rate : 1));
    for (int i = 0; i < 3; i++) Put32(avih, 0);
    Put32(avih, uint32_t(frames.size()));
    Put32(avih, 0);
    Put32(avih, 1);
    Put32(avih, 0);
    Put32(avih, uint32_t(width));
    Put32(avih, uint32_t(height));
    for (int i = 0; i < 4; i++) Put32(avih, 0);
    std::string strh = "vids";
    strh += compression ? std::string("MJPG") : std::string("DIB ");
    for (int i = 0; i < 3; i++) Put32(strh, 0); // flags, priority+language, initial frames
    Put32(strh, scale);
    Put32(strh, rate);
    Put32(strh, 0);
    Put32(strh, uint32_t(frames.size()));
    Put32(strh, 0);
    Put32(strh, 0xFFFFFFFF);
    Put32(strh, 0);
    Put16(strh, uint16_t(rect[0]));
    Put16(strh, uint16_t(rect[1]));
    Put16(strh, uint16_t(rect[2] < 0 ? width : rect[2]));
    Put16(strh, uint16_t(rect[3] < 0 ? height : rect[3]));
    std::string strf;
    Put32(strf, 40);
    Put32(strf, uint32_t(width));
    // A negative height is how a DIB says that its rows run top-down.
    Put32(strf, uint32_t(topDown ? -height : height));
    Put16(strf, 1);
    Put16(strf, uint16_t(bits));
    Put32(strf, compression);
    for (int i = 0; i < 5; i++) Put32(strf, 0);
    // Streams in before push the video stream to a higher number, and chunkId must follow: with
    // one stream ahead the frames need "01db".
    std::string hdrl =
        Chunk("avih", avih) + before + List("strl", Chunk("strh", strh) + Chunk("strf", strf));
    std::string movi;
    for (const std::string &f : frames) movi += Chunk(chunkId, f);
    // The JUNK chunk makes a reader step over something it has no use for to reach the movie list.
    std::string body = "AVI " + List("hdrl", hdrl) + Chunk("JUNK", "pad!") + List("movi", movi);
    std::string riff = "RIFF";
    // The RIFF size counts everything after the first eight bytes, the "AVI " type included.
    Put32(riff, uint32_t(body.size()));
    return riff + body;
  }
  void Write(const std::string &path) const { vtest::WriteFileBytes(path, Bytes()); }
};

// Uncompressed frames of the pattern.
inline Movie Raw(int width, int height, int bits, int frames, bool topDown = false) {
  Movie m;
  m.width = width;
  m.height = height;
  m.bits = bits;
  m.topDown = topDown;
  for (int i = 0; i < frames; i++)
    m.frames.push_back(Dib(Pattern(width, height, i), bits, topDown));
  return m;
}

// M sits in the lowest byte, so Put32 writes the letters in reading order.
constexpr uint32_t MJPG = 'M' | 'J' << 8 | 'P' << 16 | uint32_t('G') << 24;

} // namespace atest
