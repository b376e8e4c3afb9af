/*
 * Reads and writes bytes, little- and big-endian numbers, lines, words and strings over either a C
 * stream or a block of memory. A non-null mem_ selects the memory path, which is read-only;
 * otherwise fp_ is used. Binary reads go through Read and text reads through nextChar, and both
 * share the single pushed-back character kept in ungot_. The end counts as reached only after a
 * read has gone past the last byte, in memory as on a stream.
 */
#include "vendax/core/qfile.h"

#include "vendax/core/byteorder.h"
#include "vendax/core/log.h"
#include "vendax/core/memory.h"
#include "vendax/core/qstring.h"
#include "vendax/core/stream.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Buffer of the string reads; one per thread, so that threads reading
// their own files never see each other's bytes.
struct Scratch {
  char *buf = nullptr;
  int capacity = 0;
  ~Scratch() { release(); }
  // Leaves a state that reserve can start from again, so releasing the buffer while other files
  // are in use only costs a new allocation.
  void release() {
    free(buf);
    buf = nullptr;
    capacity = 0;
  }
  bool reserve(int n) {
    if (n <= capacity) return true;
    // A failed realloc keeps the old block, so buf and capacity are left as they were.
    void *p = realloc(buf, size_t(n));
    if (!p) return false;
    buf = static_cast<char *>(p);
    capacity = n;
    return true;
  }
};
thread_local Scratch scratch;

const char *streamMode(int lowMode) {
  static const char *const modes[] = {nullptr, "rb", "wb", "rb+", "wb+", "r", "a", "a+", "ab", "w"};
  return lowMode >= 1 && lowMode <= 9 ? modes[lowMode] : nullptr;
}

bool isWhite(int c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

} // namespace

// --- Life ------------------------------------------------------------------------

void QFile::open(const char *name, int lowMode) {
  // A mode outside 1..9 or a null name leaves fp_ null, and the file is then not open.
  const char *m = streamMode(lowMode);
  fp_ = m && name ? qfopen(name, m) : nullptr;
}

QFile::QFile(const char *name, int m)
    : fp_(nullptr), mode_(m), ungot_(0), flags_(0), mem_(nullptr), memSize_(0), memPos_(0) {
  SetName(name);
  int lowMode = m & 0xFF;
  if (!(m & MEMORY)) {
    open(name, lowMode);
    return;
  }
  if (lowMode == READ_TEXT) {
    qerr("QFile ctor: READ_TEXT and MEMORY flags are incompatible (buggy); turning off MEMORY");
    mode_ = m & ~MEMORY;
    open(name, lowMode);
    return;
  }
  open(name, lowMode);
  // Preloading works only for plain reading; in other modes the stream opened above stays in use.
  if (lowMode != READ) {
    qwarn("QFile:ctor MEMORY req'd for '%s' but incompatible mode given", GetName());
    return;
  }
  if (!fp_) return;
  long size = Size();
  if (size <= 0) return; // an empty file keeps its stream
  auto *block = static_cast<unsigned char *>(qmalloc(size_t(size)));
  if (!block) {
    qwarn("QFile:ctor; not enough memory to preload file '%s'", GetName());
    return;
  }
  // fread may deliver less than asked, so it is repeated until the size is reached or nothing more
  // comes. memSize_ becomes the number of bytes really read.
  long got = 0;
  size_t n;
  while (got < size && (n = fread(block + got, 1, size_t(size - got), fp_)) > 0) got += long(n);
  // The block replaces the stream from here on, and OWN_MEMORY makes the destructor free it.
  qfclose(fp_);
  fp_ = nullptr;
  mem_ = block;
  memSize_ = got;
  flags_ |= OWN_MEMORY;
}

// The caller keeps ownership of the buffer, which must outlive this object: OWN_MEMORY isn't set,
// so the destructor leaves it alone.
QFile::QFile(const char *name, void *buffer, long size)
    : fp_(nullptr), mode_(READ), ungot_(0), flags_(0), mem_(static_cast<unsigned char *>(buffer)),
      memSize_(buffer && size > 0 ? size : 0), memPos_(0) {
  SetName(name);
}

// Takes over f; the destructor closes it.
QFile::QFile(const char *name, FILE *f, int m)
    : fp_(f), mode_(m & ~MEMORY), ungot_(0), flags_(0), mem_(nullptr), memSize_(0), memPos_(0) {
  SetName(name);
  if (m & MEMORY) qwarn("QFile: can't use memory mapping with 'fp' takeover");
}

QFile::~QFile() {
  if (flags_ & OWN_MEMORY) qfree(mem_);
  if (fp_) qfclose(fp_);
  // Frees the buffer of the thread that destroys the file; the next string read there allocates it
  // anew.
  scratch.release();
}

// --- Reading ------------------------------------------------------------------------

int QFile::GetChar() {
  if (flags_ & UNGOT) {
    flags_ &= ~UNGOT;
    return ungot_;
  }
  if (mem_) {
    if (memPos_ < memSize_) return mem_[memPos_++];
    // Going one past the size marks the end as seen, which IsEOF and nextChar test for. The step
    // happens once, so repeated calls don't move further.
    if (memPos_ == memSize_) memPos_++;
    return 0xFF;
  }
  if (fp_) return fgetc(fp_);
  return 0;
}

// Returns -1 at the end, which GetChar alone can't signal in memory, since its 0xFF may also be a
// real byte. If the last byte is 0xFF, it comes back as 255 with memPos_ == memSize_, and only the
// next call gives -1.
int QFile::nextChar() {
  bool pushedBack = flags_ & UNGOT;
  if (!pushedBack && !IsOpen()) return -1;
  int c = GetChar();
  // A pushed-back character is valid even when the position is already past the end.
  if (pushedBack) return c;
  if (mem_ ? memPos_ > memSize_ : c == EOF) return -1;
  return c;
}

// There is one slot, so a second push before a read replaces the first.
void QFile::UnGetChar(int c) {
  ungot_ = c;
  flags_ |= UNGOT;
}

bool QFile::IsEOF() const {
  if (flags_ & UNGOT) return false;
  if (mem_) return memPos_ > memSize_;
  return !fp_ || feof(fp_);
}

int QFile::Read(void *buffer, int n) {
  if (n <= 0 || !IsOpen()) return 0;
  auto *out = static_cast<unsigned char *>(buffer);
  if (mem_) {
    int got = 0;
    if ((flags_ & UNGOT) && !(flags_ & FAST_MEMORY)) {
      flags_ &= ~UNGOT;
      out[got++] = (unsigned char)ungot_;
      n--;
    }
    // The position may be one past the size, which must count as nothing left, not as -1.
    long left = memPos_ < memSize_ ? memSize_ - memPos_ : 0;
    long k = n < left ? n : left;
    memcpy(out + got, mem_ + memPos_, size_t(k));
    memPos_ += k;
    return got + int(k);
  }
  int got = 0;
  if (flags_ & UNGOT) {
    flags_ &= ~UNGOT;
    out[got++] = (unsigned char)ungot_;
    n--;
  }
  return got + int(fread(out + got, 1, size_t(n), fp_));
}

int QFile::ReadShort(int16_t *v) {
  // Zeroed so that bytes missing from a short read count as 0. The bytes 34 12 (hex) give 0x1234.
  uint8_t b[2] = {};
  int n = Read(b, 2);
  *v = int16_t(QGetLE16(b));
  return n;
}

int QFile::ReadInt(int32_t *v) {
  uint8_t b[4] = {};
  int n = Read(b, 4);
  *v = int32_t(QGetLE32(b));
  return n;
}

int QFile::ReadShortBE(int16_t *v) {
  unsigned char b[2] = {};
  int n = Read(b, 2);
  *v = int16_t(b[0] << 8 | b[1]);
  return n;
}

int QFile::ReadIntBE(int32_t *v) {
  unsigned char b[4] = {};
  int n = Read(b, 4);
  *v = int32_t(uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]));
  return n;
}

// Returns 0..65535 without a sign. Two statements fix the order of the reads, and the masks turn
// an EOF into 0xFF.
int QFile::GetShort() {
  int lo = GetChar() & 0xFF;
  int hi = GetChar() & 0xFF;
  return lo | hi << 8;
}

// Reads a 16-bit length and then that many bytes. The result counts the text bytes only, not the
// two length bytes.
int QFile::Read(qstring &s) {
  if (!IsOpen()) return 0;
  int16_t len = 0;
  if (ReadShort(&len) < 2 || len <= 0) {
    s = "";
    return 0;
  }
  if (!scratch.reserve(len + 1)) {
    qwarn("QFile:Read(s); out of memory");
    return 0;
  }
  int got = Read(scratch.buf, len);
  // Terminates after the bytes that arrived, so a truncated file gives a shorter string. The extra
  // byte reserved above makes room for this.
  scratch.buf[got] = 0;
  s = scratch.buf;
  return got;
}

// Drops every carriage return and the newline. A line that doesn't fit continues in the next call:
// with n = 4, "abcdef" comes as "abc" and "def". An empty line and the end of the file both return
// 0.
int QFile::ReadLine(char *buffer, int n) {
  if (!buffer || n <= 0) return 0;
  int i = 0;
  while (i < n - 1) {
    int c = nextChar();
    if (c == -1 || c == '\n') break;
    if (c == '\r') continue;
    buffer[i++] = char(c);
  }
  buffer[i] = 0;
  return i;
}

int QFile::ReadLineWide(char16_t *buffer, int n) {
  if (!buffer || n <= 0) return 0;
  int i = 0;
  while (i < n - 1) {
    unsigned char b[2];
    if (Read(b, 2) < 2) break;
    // Each unit is two bytes, low byte first; units 10 and 13 are newline and carriage return.
    char16_t u = char16_t(QGetLE16(b));
    if (u == 10) break;
    if (u == 13) continue;
    buffer[i++] = u;
  }
  buffer[i] = 0;
  return i;
}

void QFile::ReadLine(qstring &s) {
  if (flags_ & WIDE) {
    std::vector<char16_t> buf(20479);
    ReadLineWide(buf.data(), int(buf.size()));
    s = buf.data();
  } else {
    std::vector<char> buf(10239);
    ReadLine(buf.data(), int(buf.size()));
    s = buf.data();
  }
}

// Compares whole lines and leaves the position after the match. Lines over 255 characters are
// compared in pieces, as ReadLine delivers them.
bool QFile::FindLine(const char *text) {
  if (!text) return false;
  char buf[256];
  while (!IsEOF()) {
    ReadLine(buf, sizeof(buf));
    if (strcmp(buf, text) == 0) return true;
  }
  return false;
}

void QFile::SkipWhiteSpace() {
  for (;;) {
    int c = nextChar();
    if (c == -1) return;
    if (!isWhite(c)) {
      // The first character of the next item has been consumed by now and must go back.
      UnGetChar(c);
      return;
    }
  }
}

void QFile::ReadWord(char *buffer, int max) {
  if (!buffer || max == 0) return;
  buffer[0] = 0;
  SkipWhiteSpace();
  int c = nextChar();
  if (c == -1) return;
  // A negative max means no limit, so the caller's buffer must be large enough. Otherwise surplus
  // characters are read but dropped, and the next read starts after the whole word.
  long limit = max < 0 ? LONG_MAX : max - 1, i = 0;
  // Quotes keep white space inside a word and are removed: from "a b" c the first word is a b, the
  // next c. There is no escape for a quote inside.
  if (c == '"') {
    while ((c = nextChar()) != -1 && c != '"')
      if (i < limit) buffer[i++] = char(c);
  } else {
    do {
      if (isWhite(c)) {
        UnGetChar(c);
        break;
      }
      if (i < limit) buffer[i++] = char(c);
    } while ((c = nextChar()) != -1);
  }
  buffer[i] = 0;
}

void QFile::ReadWord(qstring &s) {
  char buf[1024];
  ReadWord(buf, sizeof(buf));
  s = buf;
}

qstring QFile::ReadWord() {
  qstring s;
  ReadWord(s);
  return s;
}

// --- Writing ------------------------------------------------------------------------

int QFile::Write(const void *buffer, int n) {
  if (mem_ || !fp_ || !buffer || n <= 0) return 0;
  return int(fwrite(buffer, 1, size_t(n), fp_));
}

int QFile::WriteAt(long pos, const void *buffer, int n) {
  if (mem_ || !fp_) return 0;
  // The position is remembered and restored so that sequential writing continues where it was.
  long here = ftell(fp_);
  if (fseek(fp_, pos, SEEK_SET) == 0) Write(buffer, n);
  fseek(fp_, here, SEEK_SET);
  return 0;
}

int QFile::WriteString(const char *s) { return s ? Write(s, int(strlen(s))) : 0; }

int QFile::WriteShort(int16_t v) {
  uint8_t b[2];
  QPutLE16(b, uint16_t(v));
  return Write(b, 2);
}

int QFile::WriteInt(int32_t v) {
  uint8_t b[4];
  QPutLE32(b, uint32_t(v));
  return Write(b, 4);
}

int QFile::WriteText(const qstring &s) { return Write(s.GetCString(), s.GetLength()); }

int QFile::Write(const qstring &s, bool withLength) {
  if (mem_ || !fp_) return 0;
  if (s.IsUnicode()) {
    qwarn("QFile:Write(s); 16-bit string '%s' can't be written", GetName());
    return 0;
  }
  int len = s.GetLength();
  if (!withLength) return Write(s.GetCString(), len);
  // The length is stored as a signed 16-bit number, and the string Read takes a value of 0 or less
  // as an empty string.
  if (len > 32767) {
    qwarn("QFile:Write(s); string of %d bytes too long for '%s' (max 32767)", len, GetName());
    return 0;
  }
  // The result includes the prefix: "abc" gives 5 here and 3 without a length.
  int n = WriteShort(int16_t(len));
  return n + Write(s.GetCString(), len);
}

bool QFile::PutChar(int c) {
  if (mem_) {
    qwarn("QFile:PutChar() not supported for memory files");
    return false;
  }
  return fp_ && fputc(c, fp_) != EOF;
}

void QFile::Flush() {
  if (fp_ && !mem_) fflush(fp_);
}

// Writes a zero placeholder and returns its position, which the caller must hand to EndSizeField
// once the content is written.
long QFile::BeginSizeField() {
  if (mem_ || !fp_) return 0;
  long pos = ftell(fp_);
  WriteInt(0);
  return pos;
}

void QFile::EndSizeField(long pos) {
  if (mem_ || !fp_) return;
  long here = ftell(fp_);
  // The size includes the four bytes of the field itself: a field at 100 followed by 20 bytes ends
  // at 124 and gets 24.
  int32_t size = int32_t(here - pos);
  uint8_t b[4];
  QPutLE32(b, uint32_t(size));
  WriteAt(pos, b, 4);
}

// --- Positioning --------------------------------------------------------------------

bool QFile::Seek(long offset, int m) {
  if (m < 0 || m > 2) return false;
  if (mem_) {
    long p = m == 0 ? offset : m == 1 ? memSize_ - offset : memPos_ + offset;
    // A memory position is clamped to 0..memSize_, which also takes back the past-the-end mark set
    // by GetChar.
    if (p < 0) p = 0;
    if (p > memSize_) p = memSize_;
    memPos_ = p;
    return true;
  }
  if (!fp_) return false;
  static const int origin[] = {SEEK_SET, SEEK_END, SEEK_CUR};
  return fseek(fp_, offset, origin[m]) == 0;
}

long QFile::Tell() const {
  if (mem_) return memPos_;
  return fp_ ? ftell(fp_) : 0;
}

long QFile::Size() {
  if (mem_) return memSize_;
  if (!fp_) return 0;
  // Measures by moving to the end and back, so the constructor can call it before preloading and
  // still read from the start.
  long here = ftell(fp_);
  fseek(fp_, 0, SEEK_END);
  long size = ftell(fp_);
  fseek(fp_, here, SEEK_SET);
  return size;
}
