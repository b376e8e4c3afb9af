// The chunk codec of .ar archives: a small LZ77 variant that packs up to
// 16384 bytes of a file into one chunk of at most 20000 bytes.
//
// Chunk layout:
//   0x80 data...           stored: the bytes themselves
//   0x40 ctrl items...     compressed (any first byte but 0x80 means this)
// ctrl is a big-endian 16-bit word whose bits, highest first, give the kind
// of the next 16 items; after 16 items the next word comes. Items:
//   bit 0  b                  literal byte b
//   bit 1  b0 b1              copy (b1 & 15) + 3 bytes from b0*16 + (b1 >> 4)
//                             bytes back (1..4095), one byte at a time
//   bit 1  0 b1 b2 v          run of b1*256 + b2 + 16 bytes v (b1 < 16)
#pragma once

#include <cstdint>

enum {
  QAR_BLOCK_SIZE = 16384, // file bytes per chunk
  QAR_CHUNK_MAX = 20000,  // largest chunk, packed or unpacked
};

// Compressor state; big enough to keep off the stack.
class QArchiveCompressor {
public:
  QArchiveCompressor();

  // Where the caller puts the n bytes to compress (room for QAR_BLOCK_SIZE).
  uint8_t *Input() { return in_; }
  // Compresses Input()[0..n) (1 <= n <= QAR_BLOCK_SIZE) into Output();
  // returns the chunk's size (never above n + 1).
  int Compress(int n);
  const uint8_t *Output() const { return out_; }

private:
  uint16_t hash_[4096]; // last position of each 3-byte hash, 0xFFFF empty
  int matchLen_, matchPos_;
  // Two spare bytes: the hash of the last two positions reads past the end.
  uint8_t in_[QAR_CHUNK_MAX + 2];
  uint8_t out_[QAR_CHUNK_MAX];
};

enum {
  QAR_DECODE_OVERFLOW = -1, // the chunk decodes to more than the room given
  QAR_DECODE_CORRUPT = -2,  // an item is cut off or copies from before the start
};

// Decodes one chunk of size bytes into out, which has room for cap bytes.
// Returns the decoded size, or one of the codes above; nothing is written at
// or beyond out + cap. With QAR_DECODE_OVERFLOW, *needed (when given) is the
// size the chunk asked for.
int QArchiveDecodeChunk(const uint8_t *chunk, int size, uint8_t *out, int cap,
                        int *needed = nullptr);
