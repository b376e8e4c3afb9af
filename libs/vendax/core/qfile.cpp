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
  void release() {
    free(buf);
    buf = nullptr;
    capacity = 0;
  }
  bool reserve(int n) {
    if (n <= capacity) return true;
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
  const char *m = streamMode(lowMode);
  fp = m && name ? qfopen(name, m) : nullptr;
}

QFile::QFile(const char *name, int m)
    : fp(nullptr), mode(m), ungot(0), flags(0), mem(nullptr), memSize(0), memPos(0) {
  SetName(name);
  int lowMode = m & 0xFF;
  if (!(m & MEMORY)) {
    open(name, lowMode);
    return;
  }
  if (lowMode == READ_TEXT) {
    qerr("QFile ctor: READ_TEXT and MEMORY flags are incompatible (buggy); turning off MEMORY");
    mode = m & ~MEMORY;
    open(name, lowMode);
    return;
  }
  open(name, lowMode);
  if (lowMode != READ) {
    qwarn("QFile:ctor MEMORY req'd for '%s' but incompatible mode given", GetName());
    return;
  }
  if (!fp) return;
  long size = Size();
  if (size <= 0) return; // an empty file keeps its stream
  auto *block = static_cast<unsigned char *>(qmalloc(size_t(size)));
  if (!block) {
    qwarn("QFile:ctor; not enough memory to preload file '%s'", GetName());
    return;
  }
  long got = 0;
  size_t n;
  while (got < size && (n = fread(block + got, 1, size_t(size - got), fp)) > 0) got += long(n);
  qfclose(fp);
  fp = nullptr;
  mem = block;
  memSize = got;
  flags |= OWN_MEMORY;
}

QFile::QFile(const char *name, void *buffer, long size)
    : fp(nullptr), mode(READ), ungot(0), flags(0), mem(static_cast<unsigned char *>(buffer)),
      memSize(buffer && size > 0 ? size : 0), memPos(0) {
  SetName(name);
}

QFile::QFile(const char *name, FILE *f, int m)
    : fp(f), mode(m & ~MEMORY), ungot(0), flags(0), mem(nullptr), memSize(0), memPos(0) {
  SetName(name);
  if (m & MEMORY) qwarn("QFile: can't use memory mapping with 'fp' takeover");
}

QFile::~QFile() {
  if (flags & OWN_MEMORY) qfree(mem);
  if (fp) qfclose(fp);
  scratch.release();
}

// --- Reading ------------------------------------------------------------------------

int QFile::GetChar() {
  if (flags & UNGOT) {
    flags &= ~UNGOT;
    return ungot;
  }
  if (mem) {
    if (memPos < memSize) return mem[memPos++];
    if (memPos == memSize) memPos++;
    return 0xFF;
  }
  if (fp) return fgetc(fp);
  return 0;
}

int QFile::nextChar() {
  bool pushedBack = flags & UNGOT;
  if (!pushedBack && !IsOpen()) return -1;
  int c = GetChar();
  if (pushedBack) return c;
  if (mem ? memPos > memSize : c == EOF) return -1;
  return c;
}

void QFile::UnGetChar(int c) {
  ungot = c;
  flags |= UNGOT;
}

bool QFile::IsEOF() const {
  if (flags & UNGOT) return false;
  if (mem) return memPos > memSize;
  return !fp || feof(fp);
}

int QFile::Read(void *buffer, int n) {
  if (n <= 0 || !IsOpen()) return 0;
  auto *out = static_cast<unsigned char *>(buffer);
  if (mem) {
    int got = 0;
    if ((flags & UNGOT) && !(flags & FAST_MEMORY)) {
      flags &= ~UNGOT;
      out[got++] = (unsigned char)ungot;
      n--;
    }
    long left = memPos < memSize ? memSize - memPos : 0;
    long k = n < left ? n : left;
    memcpy(out + got, mem + memPos, size_t(k));
    memPos += k;
    return got + int(k);
  }
  int got = 0;
  if (flags & UNGOT) {
    flags &= ~UNGOT;
    out[got++] = (unsigned char)ungot;
    n--;
  }
  return got + int(fread(out + got, 1, size_t(n), fp));
}

int QFile::ReadShort(int16_t *v) {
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

int QFile::GetShort() {
  int lo = GetChar() & 0xFF;
  int hi = GetChar() & 0xFF;
  return lo | hi << 8;
}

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
  scratch.buf[got] = 0;
  s = scratch.buf;
  return got;
}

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
    char16_t u = char16_t(QGetLE16(b));
    if (u == 10) break;
    if (u == 13) continue;
    buffer[i++] = u;
  }
  buffer[i] = 0;
  return i;
}

void QFile::ReadLine(qstring &s) {
  if (flags & WIDE) {
    std::vector<char16_t> buf(20479);
    ReadLineWide(buf.data(), int(buf.size()));
    s = buf.data();
  } else {
    std::vector<char> buf(10239);
    ReadLine(buf.data(), int(buf.size()));
    s = buf.data();
  }
}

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
  long limit = max < 0 ? LONG_MAX : max - 1, i = 0;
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
  if (mem || !fp || !buffer || n <= 0) return 0;
  return int(fwrite(buffer, 1, size_t(n), fp));
}

int QFile::WriteAt(long pos, const void *buffer, int n) {
  if (mem || !fp) return 0;
  long here = ftell(fp);
  if (fseek(fp, pos, SEEK_SET) == 0) Write(buffer, n);
  fseek(fp, here, SEEK_SET);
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
  if (mem || !fp) return 0;
  if (s.IsUnicode()) {
    qwarn("QFile:Write(s); 16-bit string '%s' can't be written", GetName());
    return 0;
  }
  int len = s.GetLength();
  if (!withLength) return Write(s.GetCString(), len);
  if (len > 32767) {
    qwarn("QFile:Write(s); string of %d bytes too long for '%s' (max 32767)", len, GetName());
    return 0;
  }
  int n = WriteShort(int16_t(len));
  return n + Write(s.GetCString(), len);
}

bool QFile::PutChar(int c) {
  if (mem) {
    qwarn("QFile:PutChar() not supported for memory files");
    return false;
  }
  return fp && fputc(c, fp) != EOF;
}

void QFile::Flush() {
  if (fp && !mem) fflush(fp);
}

long QFile::BeginSizeField() {
  if (mem || !fp) return 0;
  long pos = ftell(fp);
  WriteInt(0);
  return pos;
}

void QFile::EndSizeField(long pos) {
  if (mem || !fp) return;
  long here = ftell(fp);
  int32_t size = int32_t(here - pos);
  uint8_t b[4];
  QPutLE32(b, uint32_t(size));
  WriteAt(pos, b, 4);
}

// --- Positioning --------------------------------------------------------------------

bool QFile::Seek(long offset, int m) {
  if (m < 0 || m > 2) return false;
  if (mem) {
    long p = m == 0 ? offset : m == 1 ? memSize - offset : memPos + offset;
    if (p < 0) p = 0;
    if (p > memSize) p = memSize;
    memPos = p;
    return true;
  }
  if (!fp) return false;
  static const int origin[] = {SEEK_SET, SEEK_END, SEEK_CUR};
  return fseek(fp, offset, origin[m]) == 0;
}

long QFile::Tell() const {
  if (mem) return memPos;
  return fp ? ftell(fp) : 0;
}

long QFile::Size() {
  if (mem) return memSize;
  if (!fp) return 0;
  long here = ftell(fp);
  fseek(fp, 0, SEEK_END);
  long size = ftell(fp);
  fseek(fp, here, SEEK_SET);
  return size;
}
