/*
 * Moves numbers, floats and strings between a QFile and memory for a format built of nested
 * chunks. The reader calls advance the file's own position and return false on a bad size or a
 * short read, so a caller can stop at the first failure. ReadInt builds on ReadId, and the length
 * and count checks build on ReadInt. When writing, Begin returns the position of an empty size
 * field and End fills it in, so pairs can nest.
 */
#include "kzm/dof/dofio.h"

#include "vendax/core/qfile.h"
#include "vendax/core/qstring.h"

#include <bit>
#include <cstring>

const char *DofIdText(uint32_t id) {
  static char text[5];
  for (int i = 0; i < 4; i++) {
    // Takes the low byte first, the order in which DofId packs its characters.
    char c = char((id >> (8 * i)) & 0xFF);
    text[i] = (c >= 32 && c < 127) ? c : '?';
  }
  text[4] = 0;
  return text;
}

DofReader::DofReader(QFile *f) : file_(f), size_(f->Size()) {}

long DofReader::Tell() const { return file_->Tell(); }

bool DofReader::Seek(long pos) {
  if (pos < 0 || pos > size_) return false;
  return file_->Seek(pos, 0);
}

bool DofReader::ReadBytes(void *v, long n) {
  if (n < 0 || n > size_ - Tell()) return false;
  return file_->Read(v, int(n)) == n;
}

bool DofReader::ReadId(uint32_t *id) {
  uint8_t b[4];
  if (!ReadBytes(b, 4)) return false;
  *id = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

bool DofReader::ReadInt(int32_t *v) {
  uint32_t u;
  if (!ReadId(&u)) return false;
  *v = int32_t(u);
  return true;
}

bool DofReader::ReadFloats(float *v, long n) {
  static_assert(sizeof(float) == 4);
  // Dividing the remainder keeps n * 4 from overflowing: with 10 bytes left, 10 / 4 is 2, so a
  // request for 3 floats fails before the read.
  if (n < 0 || n > (size_ - Tell()) / 4) return false;
  if (!ReadBytes(v, n * 4)) return false;
  if constexpr (std::endian::native == std::endian::big) {
    uint32_t *u = reinterpret_cast<uint32_t *>(v);
    for (long i = 0; i < n; i++) u[i] = __builtin_bswap32(u[i]);
  }
  return true;
}

bool DofReader::ReadLength(long limit, long *end) {
  int32_t len;
  if (!ReadInt(&len) || len < 0) return false;
  if (limit > size_) limit = size_;
  // Just past a length field at position 8, with a limit of 20, a length of 12 passes and 13
  // fails.
  if (len > limit - Tell()) return false;
  *end = Tell() + len;
  return true;
}

bool DofReader::ReadCount(long end, long elemSize, int32_t *count) {
  if (!ReadInt(count) || *count < 0) return false;
  if (end > size_) end = size_;
  // An elemSize of 0 skips the fit test, leaving just the sign check.
  return elemSize == 0 || *count <= (end - Tell()) / elemSize;
}

bool DofReader::ReadString(long end, qstring &s) {
  uint8_t b[2];
  if (end - Tell() < 2 || !ReadBytes(b, 2)) return false;
  long n = long(b[0]) | long(b[1]) << 8;
  // The longest accepted string is 32767 bytes, which leaves the last byte of buf for the
  // terminator.
  if (n >= 32768 || n > end - Tell()) return false;
  char buf[32768];
  if (!ReadBytes(buf, n)) return false;
  buf[n] = 0;
  s = buf;
  return true;
}

namespace dofwrite {
void Id(QFile *f, uint32_t id) {
  uint8_t b[4] = {uint8_t(id), uint8_t(id >> 8), uint8_t(id >> 16), uint8_t(id >> 24)};
  f->Write(b, 4);
}
void Int(QFile *f, int32_t v) { Id(f, uint32_t(v)); }
void Floats(QFile *f, const float *v, long n) {
  if constexpr (std::endian::native == std::endian::big) {
    for (long i = 0; i < n; i++) {
      uint32_t u;
      memcpy(&u, v + i, 4);
      Id(f, u);
    }
  } else {
    f->Write(v, int(n * 4));
  }
}
void Chunk(QFile *f, uint32_t id, int32_t length) {
  Id(f, id);
  Int(f, length);
}
long Begin(QFile *f, uint32_t id) {
  Id(f, id);
  long pos = f->Tell();
  Int(f, 0);
  return pos;
}
// The length counts the bytes after its own field.
void End(QFile *f, long sizeField) {
  // With the size field at 4 and the file at 20, the length is 20 - 4 - 4 = 12.
  int32_t len = int32_t(f->Tell() - sizeField - 4);
  uint8_t b[4] = {uint8_t(len), uint8_t(len >> 8), uint8_t(len >> 16), uint8_t(len >> 24)};
  f->WriteAt(sizeField, b, 4);
}
bool String(QFile *f, const qstring &s) { return f->Write(s, true) > 0 || s.GetLength() == 0; }
} // namespace dofwrite
