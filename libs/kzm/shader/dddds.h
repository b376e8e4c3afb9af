// DirectDraw Surface files: DXT1/3/5 blocks (uploaded compressed) and
// uncompressed 32-bit pixels, read level by level into memory and made into
// a texture. Block data is flipped vertically while reading, because DDS
// stores the top row first; uncompressed levels stay as written.
//
// Every field and level is checked against the file's size: sizes must lie
// in 1..16384, at most 16 levels are read, and a short file is refused
// instead of leaving levels uninitialised.
#pragma once

#include <cstddef>
#include <cstdint>

class DTexture;

class DDDS {
public:
  enum { MAX_LEVELS = 16, MAX_SIZE = 16384 };
  enum { FORMAT_RGBA = 2, FORMAT_COMPRESSED = 14 };
  enum { HEADER_SIZE = 124 };

  DDDS();
  ~DDDS();
  DDDS(const DDDS &) = delete;
  DDDS &operator=(const DDDS &) = delete;

  bool Load(const char *path);
  // The same from a file's bytes; name is used in messages.
  bool LoadFromMemory(const uint8_t *data, size_t size, const char *name);
  // A new texture with one reference, filled from the loaded levels.
  DTexture *CreateTexture();

  const uint8_t *GetLevel(int i) const { return i >= 0 && i < MAX_LEVELS ? levels_[i] : nullptr; }
  int GetLevelSize(int i) const { return i >= 0 && i < MAX_LEVELS ? levelSizes_[i] : 0; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetMipCount() const { return mipCount_; }
  int GetFormat() const { return format_; }
  int GetGLFormat() const { return glFormat_; }
  int GetBlockSize() const { return blockSize_; }

private:
  void Free();

  uint8_t *levels_[MAX_LEVELS];
  int levelSizes_[MAX_LEVELS];
  int width_, height_;
  int mipCount_; // capped at MAX_LEVELS
  int format_;
  int glFormat_;
  int blockSize_;
};
