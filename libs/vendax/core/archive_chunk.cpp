/*
 * Packs a block of bytes into one chunk and unpacks it again. Compress makes a single greedy pass
 * over in_: at each position it tries a long run, then a copy of an earlier match found through
 * hash_, then a literal, and it falls back to storing the bytes when packing gains nothing.
 * QArchiveDecodeChunk shares no state with it and checks the remaining input and room before it
 * reads or writes an item.
 */
#include "vendax/core/archive_chunk.h"

#include <cstring>

namespace {

constexpr int MAX_RUN = 4095;
constexpr int MIN_RUN = 16;
constexpr int MAX_DISTANCE = 4095;
constexpr int MAX_COPY = 18;
constexpr int MIN_COPY = 3;
constexpr uint16_t EMPTY = 0xFFFF;

// Mixes three bytes into a 12-bit index for hash_. Collisions cost only compression, since
// Compress compares the bytes themselves.
inline unsigned hashAt(const uint8_t *p) {
  unsigned h = ((((unsigned(p[0]) << 4) ^ p[1]) << 4) ^ p[2]) * 40543u;
  return (h >> 4) & 0xFFF;
}

inline void putWord(uint8_t *p, unsigned w) {
  p[0] = uint8_t(w >> 8);
  p[1] = uint8_t(w);
}

} // namespace

QArchiveCompressor::QArchiveCompressor() : matchLen_(0), matchPos_(0) {
  memset(hash_, 0xFF, sizeof(hash_));
  memset(in_, 0, sizeof(in_));
  memset(out_, 0, sizeof(out_));
}

int QArchiveCompressor::Compress(int n) {
  if (n <= 0) return 0;
  if (n > QAR_BLOCK_SIZE) n = QAR_BLOCK_SIZE;
  memset(hash_, 0xFF, sizeof(hash_));
  // Fixed bytes past the end keep the output independent of earlier chunks.
  in_[n] = in_[n + 1] = 0;

  const uint8_t *in = in_;
  uint8_t *out = out_;
  out[0] = 0x40;
  // Each control word is reserved before its items and filled in once their kinds are known;
  // ctrlAt remembers where.
  int ctrlAt = 1;
  int o = 3;
  unsigned ctrl = 0;
  int items = 0;
  int pos = 0;

  while (pos < n) {
    if (items == 16) {
      putWord(out + ctrlAt, ctrl);
      ctrlAt = o;
      o += 2;
      ctrl = 0;
      items = 0;
    }
    // Worst item is 4 bytes; on a 16384-byte block the output stays far below.
    if (o + 4 > QAR_CHUNK_MAX) break;

    uint8_t b = in[pos];
    if (pos + 1 < n && in[pos + 1] == b) {
      int count = 1;
      while (pos + count < n && count < MAX_RUN && in[pos + count] == b) count++;
      if (count >= MIN_RUN) {
        // The longest run, 4095, gives v = 4079 = 0x0FEF, so the second byte stays below 16. The
        // decoder then reads distance 0, which marks a run.
        int v = count - MIN_RUN;
        out[o++] = 0;
        out[o++] = uint8_t(v >> 8);
        out[o++] = uint8_t(v);
        out[o++] = b;
        ctrl = (ctrl << 1) | 1;
        items++;
        pos += count;
        continue;
      }
    }

    unsigned h = hashAt(in + pos);
    int cand = hash_[h];
    // Only positions where an item other than a run starts are entered, each replacing the slot's
    // older one.
    hash_[h] = uint16_t(pos);
    matchLen_ = 0;
    if (cand != EMPTY && pos - cand <= MAX_DISTANCE) {
      int len = 0;
      while (len < MAX_COPY && pos + len < n && in[cand + len] == in[pos + len]) len++;
      matchLen_ = len;
      matchPos_ = cand;
    }
    if (matchLen_ >= MIN_COPY) {
      // Seven bytes from 5 back give 5 * 16 + 4 = 0x0054. The candidate lies before pos, so the
      // distance is at least 1 and can't be taken for a run.
      unsigned v = unsigned(pos - matchPos_) * 16 + unsigned(matchLen_ - MIN_COPY);
      putWord(out + o, v);
      o += 2;
      ctrl = (ctrl << 1) | 1;
      items++;
      pos += matchLen_;
      continue;
    }

    out[o++] = b;
    ctrl <<= 1;
    items++;
    pos++;
  }
  // Moves the bits of a partly filled word to the top, where decoding starts: three items 101
  // become 0xA000.
  putWord(out + ctrlAt, ctrl << (16 - items));

  if (o > n || pos < n) {
    out[0] = 0x80;
    memcpy(out + 1, in, size_t(n));
    o = n + 1;
  }
  return o;
}

int QArchiveDecodeChunk(const uint8_t *chunk, int size, uint8_t *out, int cap, int *needed) {
  // For a packed chunk, want counts only up to the item that did not fit; later items may need
  // more.
  auto overflow = [&](int want) {
    if (needed) *needed = want;
    return int(QAR_DECODE_OVERFLOW);
  };
  if (size < 1) return QAR_DECODE_CORRUPT;
  if (chunk[0] == 0x80) {
    int n = size - 1;
    if (n > cap) return overflow(n);
    memcpy(out, chunk + 1, size_t(n));
    return n;
  }

  int pos = 1;
  int o = 0;
  unsigned ctrl = 0;
  int items = 0;
  while (pos < size) {
    if (items == 0) {
      if (size - pos < 2) return QAR_DECODE_CORRUPT;
      ctrl = (unsigned(chunk[pos]) << 8) | chunk[pos + 1];
      pos += 2;
      items = 16;
      // A control word with no items after it is a valid end.
      if (pos == size) break;
    }
    bool coded = ctrl & 0x8000;
    ctrl <<= 1;
    items--;
    if (!coded) {
      if (o >= cap) return overflow(o + 1);
      out[o++] = chunk[pos++];
      continue;
    }
    if (size - pos < 2) return QAR_DECODE_CORRUPT;
    int b0 = chunk[pos], b1 = chunk[pos + 1];
    int dist = b0 * 16 + (b1 >> 4);
    if (dist == 0) {
      if (size - pos < 4) return QAR_DECODE_CORRUPT;
      int count = b1 * 256 + chunk[pos + 2] + MIN_RUN;
      if (count > cap - o) return overflow(o + count);
      memset(out + o, chunk[pos + 3], size_t(count));
      o += count;
      pos += 4;
      continue;
    }
    int len = (b1 & 15) + MIN_COPY;
    if (dist > o) return QAR_DECODE_CORRUPT;
    if (len > cap - o) return overflow(o + len);
    // Byte by byte: an overlapping copy repeats what it has just written.
    const uint8_t *from = out + o - dist;
    for (int i = 0; i < len; i++) out[o + i] = from[i];
    o += len;
    pos += 2;
  }
  return o;
}
