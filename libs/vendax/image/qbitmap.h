// The pixel buffer under images, textures, movie frames and screen grabs.
//
// Layout at depth 32: 4 bytes a pixel, red, green, blue, alpha; rows stored
// bottom row first without padding (stored row r starts at r x width x 4).
// Calls that take a y counted from the top address stored row height-1-y.
// Every operation except allocation works on 32-bit bitmaps only and leaves
// other depths alone.
#pragma once

#include "vendax/core/qobject.h"
#include "vendax/image/qrect.h"

#include <cstdint>

class QColor;

// Largest bitmap made from outside data or on request: 8192 x 8192 pixels.
constexpr int64_t QBITMAP_MAX_PIXELS = int64_t(1) << 26;
// Widest picture the TGA and SGI writers (and the TGA reader) accept.
constexpr int QBITMAP_MAX_WRITE_WIDTH = 4096;
// Tallest picture the TGA and SGI files can state: their height is 16 bits.
constexpr int QBITMAP_MAX_WRITE_HEIGHT = 65535;

// The window layer hands down a better scaler for Resize (OpenGL's image
// scaler); false plus an error text makes Resize fall back to nearest
// neighbour. Both buffers are RGBA rows without padding.
typedef bool (*QBitMapScaleFunc)(const uint8_t *src, int srcWidth, int srcHeight, uint8_t *dst,
                                 int dstWidth, int dstHeight, const char **errorText);
QBitMapScaleFunc QBitMapSetScaler(QBitMapScaleFunc f); // returns the previous one

class QBitMap : public QObject {
public:
  enum {
    BORROWED = 2, // flag: the pixel memory belongs to someone else
  };
  enum { FORMAT_SGI = 0, FORMAT_TGA = 1, FORMAT_TGA_GREY = 2, FORMAT_JPG = 3 }; // Write
  enum { TGA_32 = 1, TGA_GREY = 2 };                                            // WriteTGA

  // Allocates (zeroed) when depth, width and height are all non-zero.
  QBitMap(int depth = 32, int width = 0, int height = 0, int flags = 0);
  // Same flags, depth and size as other; pixels zero, not copied.
  explicit QBitMap(const QBitMap *other);
  QBitMap(const QBitMap &) = delete;
  QBitMap &operator=(const QBitMap &) = delete;
  ~QBitMap() override;

  const char *ClassName() const override { return "QBitMap"; }
  virtual int GetWidth() const { return width_; }
  virtual int GetHeight() const { return height_; }

  // Construction and memory
  QBitMap *Clone(bool copyPixels) const;
  // Frees the old pixels unless borrowed; with memory given it is borrowed.
  bool Alloc(int depth, int width, int height, int flags = 0, void *memory = nullptr);
  void FreePixels();
  void Resize(int width, int height); // scales; the result is 32-bit and owned

  // Access
  int GetDepth() const { return depth_; }
  int GetFlags() const { return flags_; }
  int GetByteSize() const { return byteSize_; }
  int GetBytesPerRow() const { return width_ * 4; }
  uint8_t *GetPixelPointer(int x, int row) const; // row from the bottom; null outside
  void GetColorAt(int x, int y, QColor *c) const;
  void SetColorAt(int x, int y, const QColor &c); // warns outside
  void FillRect(const QRect &r, const QColor &c);

  // Copies (y from the top; what falls outside either bitmap is skipped)
  void CopyPixels(const QBitMap *other); // min of both byte sizes
  void CopyPixelsFrom(const QBitMap *src, int sx, int sy, int w, int h, int dx, int dy);
  // Channels 0 red .. 3 alpha; dstChannel -1 = the same; w, h -1 = the source's size.
  void CopyChannel(const QBitMap *src, int srcChannel, int dstChannel, int sx = 0, int sy = 0,
                   int w = -1, int h = -1, int dx = 0, int dy = 0);
  // Rectangles in stored coordinates (row 0 at the bottom); 0, 90, 180, 270.
  void Rotate(int angle, const QRect &srcRect, QBitMap *target, const QRect &targetRect) const;

  // Pixel operations
  void Clear();
  void InvertChannel(int channel, int x = 0, int y = 0, int w = -1, int h = -1);
  void SetAlpha(int a);
  void ScaleAlpha(int multiplier, int divisor, int offset); // min(255, off + mul*a/div)
  bool HasAlpha() const;                                    // any alpha not 255
  void KeyColorToAlpha(const QColor &c);                    // 0 where rgb matches, else 255
  int CountKeyColorPixels();                                // (255,0,255) pixels zeroed
  int ClearColorPixels(uint32_t rgb);                       // 0xRRGGBB pixels zeroed
  void AlphaToMask();
  void ClearTransparent();
  void AddScaled(const QBitMap *other, int divisor); // byte += other / divisor, wrapping
  void SwapBytes();
  void Lut(int level, bool anyAlpha);
  // 0 alpha edge softening, 1 alpha 3x3 average, 2/3/4 box blurs of 4/9/16.
  void Filter(int kind);
  void SmoothVertical(int threshold);
  void BleedAlpha(QBitMap *target) const;

  // Writing
  bool Write(const char *fileName, int format, int quality = 80) const;
  bool WriteTGA(const char *fileName, int kind) const;
  bool WriteSGI(const char *fileName) const;
  bool WriteJPG(const char *fileName, int quality) const;

protected:
  uint8_t *Pixels() const { return pixels_; }
  bool Is32() const { return depth_ == 32 && pixels_; }

private:
  int flags_ = 0;
  int depth_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint8_t *pixels_ = nullptr;
  int byteSize_ = 0;
};

// TGA-style packets of 32-bit pixels: runs of up to 128 equal pixels
// ((n-1) | 0x80, pixel) and literal packets of up to 127 (n-1, pixels).
// out needs RLECompressBound(size) bytes. Returns the bytes written.
int RLECompress(uint8_t *out, const uint8_t *pixels, int size);
constexpr int RLECompressBound(int size) { return size + size / 4 / 127 + 1; }
// Run-only coder: every run of 1..127 equal pixels becomes 0x80 + n and the
// pixel; pixels of 4, 3 or 2 bytes (depth 32, 24, 16). Other depths code
// nothing. out needs size / pixel size x (pixel size + 1) bytes.
int RLEEncodeRuns(uint8_t *out, const uint8_t *in, int size, int depth);
// Decodes into at most outSize bytes; stops at a byte below 0x80 or a
// truncated pixel. Returns the bytes written.
int RLEDecodeRuns(uint8_t *out, int outSize, const uint8_t *in, int size, int depth);
