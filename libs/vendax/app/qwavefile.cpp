/*
 * Reads the sample bytes of a RIFF/WAVE file in sequence. Open has readHeader locate the format
 * and data chunks through findChunk, in whichever order they lie, and leaves the file at the first
 * sample byte. Read continues from that position and counts bytesLeft_ down, so it stops at the
 * end of the data chunk. Close resets all state; Open calls it first and again on failure, so one
 * object can open several files in turn.
 */
#include "vendax/app/qwavefile.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

namespace {

// The first letter goes in the lowest byte to match QGetLE32: "RIFF" becomes 0x46464952.
constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

} // namespace

QWaveFile::QWaveFile()
    : fp_(nullptr), format_(), extra_(nullptr), riff_(), data_(), dataSize_(0), bytesLeft_(0),
      fileSize_(0) {}

QWaveFile::~QWaveFile() { Close(); }

int QWaveFile::Open(const char *fileName) {
  Close();
  if (!fileName) return ERR_OPEN;
  fp_ = qfopen(fileName, "rb");
  if (!fp_) return ERR_OPEN;
  int r = readHeader();
  if (r != OK) Close();
  return r;
}

int QWaveFile::readHeader() {
  if (fseek(fp_, 0, SEEK_END) != 0) return ERR_READ;
  fileSize_ = ftell(fp_);
  if (fileSize_ < 0 || fseek(fp_, 0, SEEK_SET) != 0) return ERR_READ;
  uint8_t head[12];
  if (fread(head, 1, 12, fp_) != 12) return ERR_NOT_WAVE;
  if (QGetLE32(head) != fourcc("RIFF") || QGetLE32(head + 8) != fourcc("WAVE")) return ERR_NOT_WAVE;
  // The form's contents, after its type word, cut to the file.
  uint32_t formSize = QGetLE32(head + 4);
  riff_.id = fourcc("RIFF");
  riff_.offset = 12;
  uint32_t room = uint32_t(fileSize_ - 12);
  // The stored size includes the 4-byte type word: 1036 leaves 1032 bytes from offset 12, or fewer
  // if the file is shorter.
  riff_.size = formSize < 4 ? 0 : (formSize - 4 < room ? formSize - 4 : room);

  Chunk fmt;
  if (!findChunk(riff_, fourcc("fmt "), &fmt)) return ERR_NO_FORMAT;
  if (fmt.size < 16) return ERR_BAD_FORMAT;
  uint8_t f[18];
  if (fseek(fp_, fmt.offset, SEEK_SET) != 0 || fread(f, 1, 16, fp_) != 16) return ERR_BAD_FORMAT;
  format_.formatTag = QGetLE16(f);
  format_.channels = QGetLE16(f + 2);
  format_.samplesPerSec = QGetLE32(f + 4);
  format_.avgBytesPerSec = QGetLE32(f + 8);
  format_.blockAlign = QGetLE16(f + 12);
  format_.bitsPerSample = QGetLE16(f + 14);
  format_.extraSize = 0;
  // Format tag 1 needs only the 16 bytes read so far; others must go on with a size word, read
  // from where the last fread stopped.
  if (format_.formatTag != 1) {
    if (fmt.size < 18 || fread(f + 16, 1, 2, fp_) != 2) return ERR_BAD_FORMAT;
    format_.extraSize = QGetLE16(f + 16);
    // Checked before allocating: a 40-byte chunk has room for at most 22 extra bytes.
    if (format_.extraSize > fmt.size - 18) return ERR_BAD_FORMAT;
    if (format_.extraSize) {
      // If the read fails extra_ stays set, and the Close in Open frees it.
      extra_ = static_cast<uint8_t *>(qmalloc(format_.extraSize));
      if (!extra_ || fread(extra_, 1, format_.extraSize, fp_) != format_.extraSize)
        return ERR_BAD_FORMAT;
    }
  }

  if (!findChunk(riff_, fourcc("data"), &data_)) return ERR_NO_DATA;
  if (fseek(fp_, data_.offset, SEEK_SET) != 0) return ERR_READ;
  dataSize_ = bytesLeft_ = data_.size;
  return OK;
}

// Walks the sub-chunks of parent from its start; a chunk's size is cut to
// what is left of the parent, and odd sizes are padded to even.
bool QWaveFile::findChunk(const Chunk &parent, uint32_t id, Chunk *found) {
  long pos = parent.offset;
  long end = parent.offset + long(parent.size);
  while (end - pos >= 8) {
    uint8_t h[8];
    if (fseek(fp_, pos, SEEK_SET) != 0 || fread(h, 1, 8, fp_) != 8) return false;
    uint32_t size = QGetLE32(h + 4);
    long left = end - pos - 8;
    uint32_t cut = long(size) < left ? size : uint32_t(left);
    if (QGetLE32(h) == id) {
      *found = Chunk{id, cut, pos + 8};
      return true;
    }
    // A chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
    pos += 8 + long(size) + long(size & 1);
  }
  return false;
}

// With 100 bytes left, Read(256) returns 100 and the next call 0; -1 means a bad argument, no open
// file or a read error.
int QWaveFile::Read(int n, void *out) {
  if (!fp_ || n < 0 || (n > 0 && !out)) return -1;
  uint32_t want = uint32_t(n) < bytesLeft_ ? uint32_t(n) : bytesLeft_;
  size_t got = fread(out, 1, want, fp_);
  bytesLeft_ -= uint32_t(got);
  if (got < want) {
    if (ferror(fp_)) return -1;
    bytesLeft_ = 0; // the file ended early
  }
  return int(got);
}

int QWaveFile::Close() {
  if (fp_) qfclose(fp_);
  fp_ = nullptr;
  qfree(extra_);
  extra_ = nullptr;
  format_ = QWaveFormat();
  riff_ = data_ = Chunk();
  dataSize_ = bytesLeft_ = 0;
  fileSize_ = 0;
  return OK;
}
