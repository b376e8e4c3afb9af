/*
 * Packs typed fields into a fixed buffer and reads them back in the same order. Writers append at
 * length_ and readers advance readIndex_, each after a bounds check, so a refused field leaves the
 * buffer alone. The put and get helpers do no checking themselves and rely on their callers for
 * it. The time stamp shares the buffer with the fields: it occupies the first four bytes, which
 * Clear(true) reserves, SetTime overwrites and Rewind(true) reads.
 */
#include "ulmo/qnmessage.h"

#include "ulmo/qnet.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int MAX_STRING = 32767;

// Copying the bytes gives the bit pattern without breaking the aliasing rules a pointer cast
// would.
uint32_t floatBits(float f) {
  uint32_t b;
  memcpy(&b, &f, sizeof b);
  return b;
}

// NaN or infinite: all eight exponent bits set. Neither may go out on the wire.
bool NotFinite(float f) { return (floatBits(f) & 0x7F800000u) == 0x7F800000u; }

float bitsFloat(uint32_t b) {
  float f;
  memcpy(&f, &b, sizeof f);
  return f;
}

} // namespace

QNMessage::QNMessage() : sender_(0), data_{}, length_(0), readIndex_(0), time_(0), flags_(0) {}

QNMessage::~QNMessage() { address_ = QNAddress(); }

// The read index, the time and the old bytes stay; only length and flags are reset. Adding a zero
// int reserves room for the stamp, so fields added later start at offset 4.
void QNMessage::Clear(bool withTime) {
  length_ = 0;
  flags_ = 0;
  if (withTime) AddInt(0);
}

// put32 writes at length_, so the length is set to 0 for the write and then restored. The first
// four bytes are overwritten whatever they hold, so a message meant to be stamped needs
// Clear(true) first.
void QNMessage::stampTime() {
  int keep = length_;
  length_ = 0;
  put32(uint32_t(time_));
  length_ = keep;
}

void QNMessage::SetTime(int t) {
  time_ = t;
  stampTime();
}

void QNMessage::AdjustTime(int delta) {
  // Unsigned addition wraps, where signed overflow would be undefined.
  time_ = int(uint32_t(time_) + uint32_t(delta));
  stampTime();
}

void QNMessage::Rewind(bool withTime) {
  readIndex_ = 0;
  if (!withTime) return;
  if (length_ < 4) {
    qnReportError("QNMessage:GetInt(); get overflow");
    time_ = 0;
    return;
  }
  time_ = int32_t(get32(0));
  readIndex_ = 4;
}

void QNMessage::MakeFrom(const void *bytes, int n) {
  if (n > MAX_SIZE) {
    qerr("QNMessage:MakeFrom() length too big; len=%d, max=%d", n, int(MAX_SIZE));
    // An oversized block is cut to 1999 bytes, while one of exactly 2000 is taken whole.
    n = MAX_SIZE - 1;
  }
  if (n < 0 || !bytes) n = 0;
  if (n > 0) memcpy(data_, bytes, size_t(n));
  // Flags, time and read index keep their former values; Rewind has to follow before reading.
  length_ = n;
}

// The caller owns the copy. Flags and read index are carried over too, so it is sent and read just
// like the source.
QNMessage *QNMessage::Clone() const {
  QNMessage *m = new QNMessage;
  m->sender_ = sender_;
  memcpy(m->data_, data_, sizeof data_);
  m->length_ = length_;
  m->readIndex_ = readIndex_;
  m->time_ = time_;
  m->flags_ = flags_;
  m->address_ = address_;
  return m;
}

void QNMessage::DbgPrint(const char *label) {
  qmsg("QNMessage (%s)\n", label ? label : "");
  qmsg("  getIndex %d, len %d\n", readIndex_, length_);
  qmsg("  from %s\n", address_.ToString());
}

// Writers ---------------------------------------------------------------

bool QNMessage::fits(int n, const char *what) {
  // The Add operations keep the length at 1999 at most.
  if (n >= 0 && length_ + n < MAX_SIZE) return true;
  if (what) qnReportError("QNMessage:%s() overflow", what);
  return false;
}

// 0x1234 is stored as 34 12, or as 12 34 with byte-swap. The flag applies to each write, so
// changing it midway would mix both orders in one message.
void QNMessage::put16(uint16_t v) {
  if (flags_ & BYTE_SWAP) {
    data_[length_] = uint8_t(v >> 8);
    data_[length_ + 1] = uint8_t(v);
  } else {
    data_[length_] = uint8_t(v);
    data_[length_ + 1] = uint8_t(v >> 8);
  }
  length_ += 2;
}

void QNMessage::put32(uint32_t v) {
  for (int i = 0; i < 4; i++) {
    int shift = (flags_ & BYTE_SWAP) ? 24 - 8 * i : 8 * i;
    data_[length_ + i] = uint8_t(v >> shift);
  }
  length_ += 4;
}

void QNMessage::AddChar(char c) {
  if (!fits(1, "AddChar")) return;
  data_[length_++] = uint8_t(c);
}

void QNMessage::AddBool(bool b) {
  if (!fits(1, "AddBool")) return;
  data_[length_++] = b ? 1 : 0;
}

void QNMessage::AddShort(int16_t v) {
  if (!fits(2, "AddShort")) return;
  put16(uint16_t(v));
}

void QNMessage::AddInt(int32_t v) {
  if (!fits(4, "AddInt")) return;
  put32(uint32_t(v));
}

// Bad values are replaced before the size check, so the caller's array may change even when
// nothing is added. All n floats go in or none do.
void QNMessage::AddFloats(float *f, int n) {
  if (!f || n <= 0) return;
  for (int i = 0; i < n; i++) {
    if (NotFinite(f[i])) {
      qwarn("QNMessage:AddFloats(n=%d); float %d is NaN (%f/%x); setting to 0", n, i, double(f[i]),
            floatBits(f[i]));
      f[i] = 0;
    }
  }
  // 64-bit arithmetic, because 4 * n overflows an int for large n. An empty message takes 499
  // floats (1996 bytes); 500 would reach 2000 and are refused.
  if (int64_t(length_) + 4 * int64_t(n) >= MAX_SIZE) {
    qnReportError("QNMessage:AddFloats() overflow");
    return;
  }
  // Written one by one from the caller's values: the caller's array is never swapped.
  for (int i = 0; i < n; i++) put32(floatBits(f[i]));
}

void QNMessage::AddFloat(float f) { AddFloats(&f, 1); }

void QNMessage::AddString(const char *s) {
  if (!s) {
    qerr("QNMessage:AddString(%p) bad pointer", static_cast<const void *>(s));
    s = "<QNMessage:AddString(badptr)>";
  }
  size_t len = strlen(s);
  int n;
  if (len + 2 > size_t(MAX_STRING)) {
    qnReportError("QNMessage:AddString() can't add strings of len>%d", MAX_STRING);
    // From 32766 characters on, only the first character is added, with a length of 1.
    n = 1;
  } else {
    n = int(len);
  }
  // Slightly tighter than fits(): an empty message takes at most 1995 characters, 1997 bytes with
  // the length field.
  if (length_ >= MAX_SIZE - 2 - (n + 2)) {
    qnReportError("QNMessage:AddString() overflow");
    return;
  }
  put16(uint16_t(n));
  memcpy(data_ + length_, s, size_t(n));
  length_ += n;
}

void QNMessage::AddString(const qstring &s) { AddString(s.GetCString()); }

void QNMessage::AddObject(const void *bytes, int n) {
  if (!bytes || !fits(n, "AddObject")) return;
  memcpy(data_ + length_, bytes, size_t(n));
  length_ += n;
}

void QNMessage::AddChars(const void *bytes, int n) {
  // The null name makes fits() refuse without a report.
  if (!bytes || !fits(n, nullptr)) return;
  memcpy(data_ + length_, bytes, size_t(n));
  length_ += n;
}

// Readers ---------------------------------------------------------------

bool QNMessage::canRead(int64_t n, const char *what) {
  // length may come from outside: never trust it beyond the buffer.
  int end = std::min(length_, int(MAX_SIZE));
  // n is 64-bit, so the sum can't wrap for a huge count; a negative count is refused.
  if (n >= 0 && readIndex_ >= 0 && readIndex_ + n <= end) return true;
  qnReportError("QNMessage:%s(); get overflow", what);
  return false;
}

uint16_t QNMessage::get16(int at) const {
  if (flags_ & BYTE_SWAP) return uint16_t(data_[at] << 8 | data_[at + 1]);
  return uint16_t(data_[at] | data_[at + 1] << 8);
}

uint32_t QNMessage::get32(int at) const {
  uint32_t v = 0;
  for (int i = 0; i < 4; i++) {
    int shift = (flags_ & BYTE_SWAP) ? 24 - 8 * i : 8 * i;
    v |= uint32_t(data_[at + i]) << shift;
  }
  return v;
}

char QNMessage::GetChar() {
  if (!canRead(1, "GetChar")) return 0;
  return char(data_[readIndex_++]);
}

bool QNMessage::GetBool() {
  if (!canRead(1, "GetBool")) return false;
  return data_[readIndex_++] != 0;
}

int16_t QNMessage::GetShort() {
  if (!canRead(2, "GetShort")) return 0;
  int16_t v = int16_t(get16(readIndex_));
  readIndex_ += 2;
  return v;
}

int32_t QNMessage::GetInt() {
  if (!canRead(4, "GetInt")) return 0;
  int32_t v = int32_t(get32(readIndex_));
  readIndex_ += 4;
  return v;
}

void QNMessage::GetFloats(float *f, int n) {
  if (!f || n <= 0) return;
  // Checked for the whole array at once: when too few bytes remain, f is left untouched, which is
  // why GetFloat presets its result to 0.
  if (!canRead(4 * int64_t(n), "GetFloats")) return;
  for (int i = 0; i < n; i++) {
    f[i] = bitsFloat(get32(readIndex_));
    readIndex_ += 4;
  }
}

float QNMessage::GetFloat() {
  float f = 0.0f;
  GetFloats(&f, 1);
  return f;
}

void QNMessage::GetChars(void *out, int n) {
  if (!out || !canRead(n, "GetChars")) return;
  memcpy(out, data_ + readIndex_, size_t(n));
  readIndex_ += n;
}

void QNMessage::GetObject(void *out, int n) {
  if (!out || !canRead(n, "GetObject")) return;
  memcpy(out, data_ + readIndex_, size_t(n));
  readIndex_ += n;
}

int QNMessage::GetString(char *buffer, int size) {
  int n = 0;
  if (canRead(2, "GetShort")) {
    // The top bit is masked off, so a stored 0x8005 reads as length 5 and the result never exceeds
    // 32767.
    n = get16(readIndex_) & 0x7FFF;
    readIndex_ += 2;
  }
  int end = std::min(length_, int(MAX_SIZE));
  if (end - readIndex_ < n) {
    qnReportError("QNMessage:GetString(); get overflow (len=%d, slen=%d, getIndex=%d)", length_, n,
                  readIndex_);
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  if (buffer && size > 0) {
    // A small buffer gets a shortened, terminated copy, yet the whole string is skipped and its
    // full length returned: "hello" into 4 bytes gives "hel" and returns 5.
    int copy = std::min(size - 1, n);
    memcpy(buffer, data_ + readIndex_, size_t(copy));
    buffer[copy] = 0;
  }
  readIndex_ += n;
  return n;
}

int QNMessage::GetString(qstring &s) {
  // Large enough for the longest readable length, 32767, plus the terminator.
  char buf[32768];
  int n = GetString(buf, sizeof buf);
  s = buf;
  return n;
}
