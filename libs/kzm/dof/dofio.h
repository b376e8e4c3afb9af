// Chunk-level access to DOF files: a reader that never reads past the end
// of the chunk it is in, and the writer's id, count and array helpers.
// Numbers are little-endian.
#pragma once

#include <cstdint>
#include <vector>

class QFile;
class qstring;

// Four ASCII characters as they appear in the file.
constexpr uint32_t DofId(const char (&s)[5]) {
  return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
         uint32_t(uint8_t(s[3])) << 24;
}
// For messages; the text lives until the next call.
const char *DofIdText(uint32_t id);

class DofReader {
public:
  explicit DofReader(QFile *f);

  QFile *File() const { return file_; }
  long Tell() const;
  long Size() const { return size_; }
  long Left(long end) const { return end - Tell(); }
  bool Seek(long pos);

  bool ReadId(uint32_t *id);
  bool ReadInt(int32_t *v);
  bool ReadFloats(float *v, long n);
  bool ReadBytes(void *v, long n);
  // A chunk length: false when negative or running past limit (the end of
  // the enclosing chunk); end is the position just after the chunk.
  bool ReadLength(long limit, long *end);
  // A count of elements of elemSize bytes that must fit before end.
  bool ReadCount(long end, long elemSize, int32_t *count);
  // A uint16 length and that many characters, all before end; lengths of
  // 32768 and more are refused.
  bool ReadString(long end, qstring &s);

private:
  QFile *file_;
  long size_;
};

namespace dofwrite {
void Id(QFile *f, uint32_t id);
void Int(QFile *f, int32_t v);
void Floats(QFile *f, const float *v, long n);
void Chunk(QFile *f, uint32_t id, int32_t length);
// id and a size field filled by End.
long Begin(QFile *f, uint32_t id);
void End(QFile *f, long sizeField);
bool String(QFile *f, const qstring &s);
} // namespace dofwrite
