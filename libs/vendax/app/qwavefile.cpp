#include "vendax/app/qwavefile.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/memory.h"
#include "vendax/core/stream.h"

namespace {

constexpr uint32_t fourcc(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}

} // namespace

QWaveFile::QWaveFile()
    : fp(nullptr), format(), extra(nullptr), riff(), data(), dataSize(0), bytesLeft(0),
      fileSize(0) {}

QWaveFile::~QWaveFile() { Close(); }

int QWaveFile::Open(const char *fileName) {
  Close();
  if (!fileName) return ERR_OPEN;
  fp = qfopen(fileName, "rb");
  if (!fp) return ERR_OPEN;
  int r = readHeader();
  if (r != OK) Close();
  return r;
}

int QWaveFile::readHeader() {
  if (fseek(fp, 0, SEEK_END) != 0) return ERR_READ;
  fileSize = ftell(fp);
  if (fileSize < 0 || fseek(fp, 0, SEEK_SET) != 0) return ERR_READ;
  uint8_t head[12];
  if (fread(head, 1, 12, fp) != 12) return ERR_NOT_WAVE;
  if (QGetLE32(head) != fourcc("RIFF") || QGetLE32(head + 8) != fourcc("WAVE")) return ERR_NOT_WAVE;
  // The form's contents, after its type word, cut to the file.
  uint32_t formSize = QGetLE32(head + 4);
  riff.id = fourcc("RIFF");
  riff.offset = 12;
  uint32_t room = uint32_t(fileSize - 12);
  riff.size = formSize < 4 ? 0 : (formSize - 4 < room ? formSize - 4 : room);

  Chunk fmt;
  if (!findChunk(riff, fourcc("fmt "), &fmt)) return ERR_NO_FORMAT;
  if (fmt.size < 16) return ERR_BAD_FORMAT;
  uint8_t f[18];
  if (fseek(fp, fmt.offset, SEEK_SET) != 0 || fread(f, 1, 16, fp) != 16) return ERR_BAD_FORMAT;
  format.formatTag = QGetLE16(f);
  format.channels = QGetLE16(f + 2);
  format.samplesPerSec = QGetLE32(f + 4);
  format.avgBytesPerSec = QGetLE32(f + 8);
  format.blockAlign = QGetLE16(f + 12);
  format.bitsPerSample = QGetLE16(f + 14);
  format.extraSize = 0;
  if (format.formatTag != 1) {
    if (fmt.size < 18 || fread(f + 16, 1, 2, fp) != 2) return ERR_BAD_FORMAT;
    format.extraSize = QGetLE16(f + 16);
    if (format.extraSize > fmt.size - 18) return ERR_BAD_FORMAT;
    if (format.extraSize) {
      extra = static_cast<uint8_t *>(qmalloc(format.extraSize));
      if (!extra || fread(extra, 1, format.extraSize, fp) != format.extraSize)
        return ERR_BAD_FORMAT;
    }
  }

  if (!findChunk(riff, fourcc("data"), &data)) return ERR_NO_DATA;
  if (fseek(fp, data.offset, SEEK_SET) != 0) return ERR_READ;
  dataSize = bytesLeft = data.size;
  return OK;
}

// Walks the sub-chunks of parent from its start; a chunk's size is cut to
// what is left of the parent, and odd sizes are padded to even.
bool QWaveFile::findChunk(const Chunk &parent, uint32_t id, Chunk *found) {
  long pos = parent.offset;
  long end = parent.offset + long(parent.size);
  while (end - pos >= 8) {
    uint8_t h[8];
    if (fseek(fp, pos, SEEK_SET) != 0 || fread(h, 1, 8, fp) != 8) return false;
    uint32_t size = QGetLE32(h + 4);
    long left = end - pos - 8;
    uint32_t cut = long(size) < left ? size : uint32_t(left);
    if (QGetLE32(h) == id) {
      *found = Chunk{id, cut, pos + 8};
      return true;
    }
    pos += 8 + long(size) + long(size & 1);
  }
  return false;
}

int QWaveFile::Read(int n, void *out) {
  if (!fp || n < 0 || (n > 0 && !out)) return -1;
  uint32_t want = uint32_t(n) < bytesLeft ? uint32_t(n) : bytesLeft;
  size_t got = fread(out, 1, want, fp);
  bytesLeft -= uint32_t(got);
  if (got < want) {
    if (ferror(fp)) return -1;
    bytesLeft = 0; // the file ended early
  }
  return int(got);
}

int QWaveFile::Close() {
  if (fp) qfclose(fp);
  fp = nullptr;
  qfree(extra);
  extra = nullptr;
  format = QWaveFormat();
  riff = data = Chunk();
  dataSize = bytesLeft = 0;
  fileSize = 0;
  return OK;
}
