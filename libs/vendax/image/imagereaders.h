// The image readers behind QImage, each over a whole file in memory. Each
// allocates the bitmap at depth 32 and the picture's size and fills it;
// false (mostly with a warning) when the data can't be decoded. Every size,
// count, run and offset is checked against the data before use.
#pragma once

#include <cstddef>
#include <cstdint>

class QBitMap;

// TGA types 2 (24/32-bit), 3 (8-bit grey) and 10 (run-length 24/32-bit).
bool QImageReadTGA(QBitMap *bm, const uint8_t *data, size_t size, const char *name);
// SGI RGB, plain or run-length, either byte order.
bool QImageReadSGI(QBitMap *bm, const uint8_t *data, size_t size, const char *name);
// JPEG through libjpeg; 1, 3 or 4 components.
bool QImageReadJPG(QBitMap *bm, const uint8_t *data, size_t size, const char *name);
// BMP, uncompressed 8 (palette ignored) or 24 bits.
bool QImageReadBMP(QBitMap *bm, const uint8_t *data, size_t size, const char *name);
// MIP, 4-bit colour-mapped.
bool QImageReadMIP(QBitMap *bm, const uint8_t *data, size_t size, const char *name);
// Photoshop: the visible layers composed.
bool QImageReadPSD(QBitMap *bm, const uint8_t *data, size_t size, const char *name);

// Largest image file read.
constexpr int64_t QIMAGE_MAX_FILE_BYTES = int64_t(1) << 30;
