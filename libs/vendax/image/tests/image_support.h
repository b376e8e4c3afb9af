// Byte builders for image fixtures and small bitmap helpers.
#pragma once

#include "vendax/core/tests/support.h"
#include "vendax/image/qbitmap.h"
#include "vendax/image/qimage.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace itest {

inline void Put16LE(std::string &s, int v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void Put32LE(std::string &s, uint32_t v) {
  for (int i = 0; i < 4; i++) s += char((v >> (8 * i)) & 0xFF);
}
inline void Put16BE(std::string &s, int v) {
  s += char((v >> 8) & 0xFF);
  s += char(v & 0xFF);
}
inline void Put32BE(std::string &s, uint32_t v) {
  for (int i = 3; i >= 0; i--) s += char((v >> (8 * i)) & 0xFF);
}
inline std::string Bytes(std::initializer_list<int> b) {
  std::string s;
  for (int v : b) s += char(v);
  return s;
}

// 18-byte TGA header (no colour map) and the identification field.
inline std::string Tga(int type, int w, int h, int depth, int descriptor, int idLength = 0) {
  std::string s;
  s += char(idLength);
  s += char(0);
  s += char(type);
  s += std::string(9, '\0');
  Put16LE(s, w);
  Put16LE(s, h);
  s += char(depth);
  s += char(descriptor);
  s += std::string(size_t(idLength), 'i');
  return s;
}

// 512-byte SGI header; a big-endian file keeps storage in byte 2.
inline std::string Sgi(bool bigEndian, bool rle, int w, int h, int z) {
  std::string s;
  auto put16 = [&](int v) { bigEndian ? Put16BE(s, v) : Put16LE(s, v); };
  put16(474);
  if (bigEndian) {
    s += char(rle ? 1 : 0);
    s += char(1);
  } else {
    s += char(1);
    s += char(rle ? 1 : 0);
  }
  put16(3);
  put16(w);
  put16(h);
  put16(z);
  s.resize(512, '\0');
  return s;
}

// BMP headers; pixel data at offset 54 + paletteBytes.
inline std::string Bmp(int w, int h, int bits, int compression = 0, int paletteBytes = 0) {
  std::string s = "BM";
  Put32LE(s, 0);
  Put32LE(s, 0);
  Put32LE(s, uint32_t(54 + paletteBytes));
  Put32LE(s, 40);
  Put32LE(s, uint32_t(w));
  Put32LE(s, uint32_t(h));
  Put16LE(s, 1);
  Put16LE(s, bits);
  Put32LE(s, uint32_t(compression));
  s += std::string(20, '\0');
  s += std::string(size_t(paletteBytes), 'p');
  return s;
}

// A MIP colour-map block: entries given as RGBA, stored BGRA.
inline std::string MipColorMap(const std::vector<uint32_t> &rgba, uint32_t size = 64) {
  std::string s(8, '\0');
  Put32LE(s, size);
  for (int i = 0; i < 16; i++) {
    uint32_t v = i < int(rgba.size()) ? rgba[size_t(i)] : 0;
    s += char(v >> 8 & 0xFF);
    s += char(v >> 16 & 0xFF);
    s += char(v >> 24 & 0xFF);
    s += char(v & 0xFF);
  }
  return s;
}

// A MIP file up to its pixel data: first record type, image type, sizes.
inline std::string Mip(int firstType, int imageType, int w, int h, int bytesPerRow,
                       const std::vector<uint32_t> &map) {
  std::string s = "PIM " + std::string(8, '\0');
  s += std::string(12, '\0') + char(firstType) + std::string(19, '\0');
  if (firstType <= 1) s += MipColorMap(map);
  s += std::string(12, '\0') + std::string(12, '\0') + char(imageType);
  Put32LE(s, uint32_t(w));
  Put32LE(s, uint32_t(h));
  Put32LE(s, uint32_t(bytesPerRow));
  s += std::string(3, '\0');
  if (imageType == 2) s += MipColorMap(map);
  s += std::string(12, '\0');
  return s;
}

// Photoshop pieces.
struct PsdChannel {
  int id;
  int compression;     // 0 raw, 1 PackBits
  std::string payload; // after the compression code
};
struct PsdLayer {
  int top, left, bottom, right;
  int flags;
  std::vector<PsdChannel> channels;
  std::string name = "L";
  int maskSize = 0;
};

inline std::string PsdHeader(int w, int h, int version = 1, int depth = 8, int mode = 3) {
  std::string s = "8BPS";
  Put16BE(s, version);
  s += std::string(6, '\0');
  Put16BE(s, 3);
  Put32BE(s, uint32_t(h));
  Put32BE(s, uint32_t(w));
  Put16BE(s, depth);
  Put16BE(s, mode);
  return s;
}

inline std::string Psd(int w, int h, const std::vector<PsdLayer> &layers, int layerCount = -1) {
  std::string s = PsdHeader(w, h);
  Put32BE(s, 0); // colour-mode data
  Put32BE(s, 4); // image resources
  s += "rsrc";
  Put32BE(s, 0); // layer and mask section (not used by the reader)
  Put32BE(s, 0); // layer information
  Put16BE(s, layerCount < 0 ? int(layers.size()) : layerCount);
  for (auto &l : layers) {
    Put32BE(s, uint32_t(l.top));
    Put32BE(s, uint32_t(l.left));
    Put32BE(s, uint32_t(l.bottom));
    Put32BE(s, uint32_t(l.right));
    Put16BE(s, int(l.channels.size()));
    for (auto &c : l.channels) {
      Put16BE(s, c.id);
      Put32BE(s, uint32_t(c.payload.size() + 2));
    }
    s += "8BIMnorm";
    s += char(255);
    s += char(0);
    s += char(l.flags);
    s += char(0);
    std::string extra;
    Put32BE(extra, uint32_t(l.maskSize));
    extra += std::string(size_t(l.maskSize), '\0');
    Put32BE(extra, 4); // blending ranges
    extra += "rngs";
    extra += char(l.name.size());
    extra += l.name;
    extra += "pad"; // extra data the reader skips
    Put32BE(s, uint32_t(extra.size()));
    s += extra;
  }
  for (auto &l : layers)
    for (auto &c : l.channels) {
      Put16BE(s, c.compression);
      s += c.payload;
    }
  Put32BE(s, 0); // global layer mask
  return s;
}

// Pixels as packed 0xRRGGBBAA words, stored rows bottom first.
inline std::vector<uint32_t> Words(const QBitMap &bm) {
  std::vector<uint32_t> out;
  const uint8_t *p = bm.GetPixelPointer(0, 0);
  for (int i = 0; p && i < bm.GetByteSize(); i += 4)
    out.push_back(uint32_t(p[i]) << 24 | uint32_t(p[i + 1]) << 16 | uint32_t(p[i + 2]) << 8 |
                  p[i + 3]);
  return out;
}

inline void SetWords(QBitMap &bm, const std::vector<uint32_t> &w) {
  uint8_t *p = bm.GetPixelPointer(0, 0);
  for (size_t i = 0; i < w.size() && int(i * 4) < bm.GetByteSize(); i++) {
    p[i * 4] = uint8_t(w[i] >> 24);
    p[i * 4 + 1] = uint8_t(w[i] >> 16);
    p[i * 4 + 2] = uint8_t(w[i] >> 8);
    p[i * 4 + 3] = uint8_t(w[i]);
  }
}

// Alpha bytes, stored order.
inline std::vector<int> Alphas(const QBitMap &bm) {
  std::vector<int> out;
  const uint8_t *p = bm.GetPixelPointer(0, 0);
  for (int i = 3; p && i < bm.GetByteSize(); i += 4) out.push_back(p[i]);
  return out;
}

// A 32-bit bitmap holding the words (stored order).
struct Bm : QBitMap {
  Bm(int w, int h, const std::vector<uint32_t> &words) : QBitMap(32, w, h) {
    SetWords(*this, words);
  }
};

// The bytes as a file of that name in a fresh folder, read as a QImage.
struct Loaded {
  vtest::TempDir dir;
  std::unique_ptr<QImage> img;
  Loaded(const std::string &name, const std::string &bytes) {
    vtest::WriteFileBytes(dir.file(name), bytes);
    img = std::make_unique<QImage>(dir.file(name).c_str());
  }
};

} // namespace itest
