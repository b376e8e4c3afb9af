/*
 * Reads a DDS image into one heap buffer per mipmap level and uploads those buffers as a GL
 * texture. Load reads the whole file and hands it to LoadFromMemory, which drops earlier levels,
 * checks the header, picks the format and copies each level, flipping compressed blocks or
 * reordering colour bytes on the way. CreateTexture then uploads what was stored, so it needs a
 * successful load first and a current GL context for the upload. The level buffers belong to the
 * DDDS object and stay until the next load or its destruction.
 */
#include "kzm/shader/dddds.h"

#include "kzm/gl/dglobal.h"
#include "kzm/gl/dtexture.h"
#include "platform/gl/pgl.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qfile.h"
#include "vendax/gl/qglcheck.h"

#include <cstring>
#include <vector>

namespace {

// Reads a little-endian 32-bit value byte by byte, so neither the alignment of p nor the byte
// order of the machine matters.
uint32_t U32(const uint8_t *p) {
  return uint32_t(p[0]) | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// The texel rows of one block reversed, by format.
void FlipBlock(uint8_t *b, uint32_t fourCC) {
  // Colour indices take one byte per texel row, so swapping bytes 0 with 3 and 1 with 2 turns the
  // block over. The two endpoint colours before them have no row order and stay.
  auto reverseIndices = [](uint8_t *i) { std::swap(i[0], i[3]), std::swap(i[1], i[2]); };
  if (fourCC == 0x31545844) { // DXT1
    reverseIndices(b + 4);
  } else if (fourCC == 0x33545844) { // DXT3
    // Explicit alpha takes two bytes per row, so rows 0 and 3 are bytes 0-1 and 6-7, and rows 1
    // and 2 are bytes 2-3 and 4-5.
    std::swap(b[0], b[6]), std::swap(b[1], b[7]);
    std::swap(b[2], b[4]), std::swap(b[3], b[5]);
    reverseIndices(b + 12);
  } else { // DXT5
    // Alpha indices are 3 bits each, 12 bits per row, so rows share bytes. g0 holds rows 0 and 1,
    // g1 rows 2 and 3. The new first half is row 3 in the low 12 bits with row 2 above it, the
    // second is row 1 with row 0 above it. Bytes 0 and 1 are the alpha endpoints and stay.
    uint32_t g0 = b[2] | b[3] << 8 | b[4] << 16, g1 = b[5] | b[6] << 8 | b[7] << 16;
    uint32_t n0 = (g1 >> 12) | (g1 & 0xfff) << 12, n1 = (g0 >> 12) | (g0 & 0xfff) << 12;
    b[2] = uint8_t(n0), b[3] = uint8_t(n0 >> 8), b[4] = uint8_t(n0 >> 16);
    b[5] = uint8_t(n1), b[6] = uint8_t(n1 >> 8), b[7] = uint8_t(n1 >> 16);
    reverseIndices(b + 12);
  }
}

} // namespace

DDDS::DDDS() {
  // The pointers must be null from the start, because LoadFromMemory begins with Free.
  for (int i = 0; i < MAX_LEVELS; i++) levels_[i] = nullptr, levelSizes_[i] = 0;
  width_ = height_ = mipCount_ = format_ = glFormat_ = blockSize_ = 0;
}

DDDS::~DDDS() { Free(); }

// Nulling each pointer lets this run again, from a later load or the destructor, without freeing a
// buffer twice.
void DDDS::Free() {
  for (int i = 0; i < MAX_LEVELS; i++) {
    qfree(levels_[i]);
    levels_[i] = nullptr;
    levelSizes_[i] = 0;
  }
}

bool DDDS::Load(const char *path) {
  QFile f(path);
  if (!f.IsOpen()) return false;
  long size = f.Size();
  // The upper bound keeps the casts to int in the read below exact.
  if (size < 4 || size > 0x7fffffffL) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (f.Read(bytes.data(), int(size)) != int(size)) {
    qwarn("DDDS:Load(%s); can't read the file", path);
    return false;
  }
  return LoadFromMemory(bytes.data(), bytes.size(), path);
}

bool DDDS::LoadFromMemory(const uint8_t *data, size_t size, const char *path) {
  Free();
  // Data without the magic word is refused without a message; the later failures log a warning or
  // an error.
  if (size < 4 || memcmp(data, "DDS ", 4) != 0) return false;
  if (size < 4 + HEADER_SIZE) {
    qwarn("DDDS:Load(%s); header truncated", path);
    return false;
  }
  // Offsets below count from after the 4-byte magic. The size check above covers them all, the
  // last field read ending at byte 88 of 124.
  const uint8_t *h = data + 4;
  int32_t headerHeight = int32_t(U32(h + 8)), headerWidth = int32_t(U32(h + 12));
  int32_t headerMips = int32_t(U32(h + 24));
  uint32_t pixelFlags = U32(h + 76), fourCC = U32(h + 80), bitCount = U32(h + 84);
  if (headerWidth < 1 || headerWidth > MAX_SIZE || headerHeight < 1 || headerHeight > MAX_SIZE) {
    qwarn("DDDS:Load(%s); size %dx%d out of range (1..%d)", path, headerWidth, headerHeight,
          int(MAX_SIZE));
    return false;
  }
  width_ = headerWidth, height_ = headerHeight;
  mipCount_ = headerMips < 0 ? 0 : headerMips > MAX_LEVELS ? int(MAX_LEVELS) : headerMips;

  if (pixelFlags & 0x4) {
    format_ = FORMAT_COMPRESSED;
    blockSize_ = 16;
    bool linear = kzmGetDGlobal()->linearColor != 0;
    switch (fourCC) {
      case 0x31545844: // DXT1
        blockSize_ = 8;
        glFormat_ =
            linear ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT;
        break;
      case 0x33545844: // DXT3
        glFormat_ =
            linear ? GL_COMPRESSED_RGBA_S3TC_DXT3_EXT : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT;
        break;
      case 0x35545844: // DXT5
        glFormat_ =
            linear ? GL_COMPRESSED_RGBA_S3TC_DXT5_EXT : GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
        break;
      default: {
        char name[5] = {char(h[80]), char(h[81]), char(h[82]), char(h[83]), 0};
        // Unprintable bytes become '?' so that the name can go into the log; a zero byte simply
        // ends it.
        for (char &c : name)
          if (c && (c < 32 || c > 126)) c = '?';
        qwarn("DDDS:Load(%s); unknown compressed format (%s)", path, name);
        return false;
      }
    }
  } else {
    if (bitCount != 32) {
      qwarn("DDDS:Load(%s); unknown DDS format (rgb bitcount not 32, not DXT5)", path);
      return false;
    }
    format_ = FORMAT_RGBA;
    qwarn("DDDS:Load(%s); DDS format might be unreliable, pls use DXT5.", path);
  }

  size_t offset = 4 + HEADER_SIZE;
  int w = width_, hgt = height_;
  for (int level = 0; level < mipCount_; level++) {
    // Sizes round up to whole 4x4 blocks, so a 1x1 level still takes one. An 8x8 DXT1 level is 2
    // by 2 blocks of 8 bytes, 32 bytes in all.
    int blocksWide = (w + 3) / 4, blocksHigh = (hgt + 3) / 4;
    size_t levelSize = format_ == FORMAT_RGBA
                           ? size_t(w) * size_t(hgt) * 4
                           : size_t(blocksWide) * size_t(blocksHigh) * size_t(blockSize_);
    // The offset never passes size, since each level is checked before it is added, so this
    // subtraction can't wrap.
    if (levelSize > size - offset) {
      qwarn("DDDS:Load(%s); file truncated in mipmap level %d", path, level);
      Free();
      return false;
    }
    levels_[level] = static_cast<uint8_t *>(qmalloc(levelSize));
    if (!levels_[level]) {
      qerr("DDDS:Load(%s); out of memory for mipmap level %d", path, level);
      Free();
      return false;
    }
    levelSizes_[level] = int(levelSize);
    const uint8_t *src = data + offset;
    uint8_t *dst = levels_[level];
    if (format_ == FORMAT_RGBA) {
      memcpy(dst, src, levelSize);
      for (size_t i = 0; i < levelSize; i += 4) std::swap(dst[i], dst[i + 2]); // BGRA to RGBA
    } else {
      size_t rowBytes = size_t(blocksWide) * size_t(blockSize_);
      // A vertical flip takes two steps: block rows are stored in reverse order, then FlipBlock
      // reverses the texel rows inside each block. With two rows of 16 bytes, row 0 goes to byte
      // 16 and row 1 to byte 0.
      for (int row = 0; row < blocksHigh; row++) {
        uint8_t *out = dst + size_t(blocksHigh - 1 - row) * rowBytes;
        memcpy(out, src + size_t(row) * rowBytes, rowBytes);
        for (int b = 0; b < blocksWide; b++)
          FlipBlock(out + size_t(b) * size_t(blockSize_), fourCC);
      }
    }
    offset += levelSize;
    // Each level halves, rounding down but not below 1: 8x2, 4x1, 2x1, 1x1.
    w = w / 2 ? w / 2 : 1;
    hgt = hgt / 2 ? hgt / 2 : 1;
  }
  return true;
}

DTexture *DDDS::CreateTexture() {
  auto *t = new DTexture;
  t->SetSize(width_, height_);
  t->EnableMipmap(true);
  t->DisableCompression();
  t->SetInternalFormat(GL_RGBA);
  t->CreateTexture();
  t->Select();
  if (!t->GetTextureID()) return t; // no GL context: nothing to upload
  // Values left by other uploads would make GL read the level buffers with the wrong stride or
  // start.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  // GL takes levels only up to log2 of its largest texture size.
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
  // Ends as the number of levels GL can take: a largest size of 16384 (2 to the 14th) gives 15,
  // levels 0 to 14.
  int glLevels = 1;
  while (glLevels < 31 && (1 << glLevels) <= maxSize) glLevels++;
  int w = width_, h = height_;
  // The last level is the smaller count minus one, so 10 levels in the file with 15 allowed give
  // the range 0 to 9.
  if (mipCount_ > 0) t->SetLevels(0, (mipCount_ < glLevels ? mipCount_ : glLevels) - 1);
  for (int level = 0; level < mipCount_ && level < glLevels; level++) {
    if (!levels_[level]) {
      qwarn("DDDS:CreateTexture(); missing pixels for mipmap level %d", level);
    } else if (format_ == FORMAT_RGBA) {
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                   levels_[level]);
    } else if (format_ == FORMAT_COMPRESSED && glCompressedTexImage2D) {
      glCompressedTexImage2D(GL_TEXTURE_2D, level, GLenum(glFormat_), w, h, 0, levelSizes_[level],
                             levels_[level]);
    } else {
      qwarn("DDS:CreateTexture; not DDS_FORMAT_YCOCG for mipmap level %d", level);
    }
    if (levels_[level] && format_ != FORMAT_RGBA) {
      QCheckGLErrors("DDDS:CreateTexture()");
      // Asks GL whether it really stored the level compressed. A refusal is only logged, and the
      // texture is still returned.
      GLint compressed = 0;
      glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED, &compressed);
      if (!compressed)
        qwarn("DDDS:CreateTexture(); mipmap level %d indicated compression failed", level);
    }
    w = w / 2 ? w / 2 : 1;
    h = h / 2 ? h / 2 : 1;
  }
  return t;
}
