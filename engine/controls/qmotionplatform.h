// The base of the motion-platform drivers, and what both drivers share: the
// pause of their blocking procedures (a hook, so that a test's scripted
// platform answers and its manual clock moves while a procedure waits), a
// bounded reader of the platform's datagrams and the error-report text.
#pragma once

#include "ulmo/qnaddress.h"
#include "vendax/core/log.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

class QComm;
class QNSocket;

// The fields both platforms' dumps write, in the dump file's order; the
// null ones are left out.
struct QMotionDumpView {
  int32_t controlCommand;
  const float *a, *angleA, *buffetA; // 3 each
  float groundFlightSwitch;
  const float *velRollPitch; // 3 or null
  const float *vehiclePQRb;  // 3
  const float *terrSlopeRoll;
  int32_t channelCmd;
  float forceInput, forceOff, forceGrad, fwdDamping, jamPos, jamOvrd, rpm, clutch;
  int32_t systemModelSw, maxGear;
  const float *pva; // 18
};

class QMotionPlatform {
public:
  QMotionPlatform() = default;
  virtual ~QMotionPlatform() = default;
  QMotionPlatform(const QMotionPlatform &) = delete;
  QMotionPlatform &operator=(const QMotionPlatform &) = delete;

  // The procedures' pauses go through this; null restores QSleep.
  static void SetSleeper(void (*sleep)(int ms));
  static void Sleep(int ms);
  // "Ctrl&Model timeout - IOCard problem - IOCard not found" by bits 1, 4, 8; "OK" for none.
  static const char *GetErrorReportText(int bits, char *buffer, int size);
  // A progress line to the platform's channel (none: nowhere).
  static void Print(QComm *comm, const char *fmt, ...) QPRINTF(2, 3);
  static void DumpRecord(FILE *f, const QMotionDumpView &v);
};

// A platform's UDP link: the send socket (bound to the platform's port
// unless replies have a port of their own) and the optional reply socket.
// Received datagrams are taken only from the platform's address and port.
class QMotionLink {
public:
  // A call reads at most MAX_READS datagrams, a stranger's counted too: a
  // flood waits for the next call rather than holding this one.
  enum { MAX_DATAGRAM = 2000, MAX_READS = 64 };
  QMotionLink() = default;
  ~QMotionLink();
  QMotionLink(const QMotionLink &) = delete;
  QMotionLink &operator=(const QMotionLink &) = delete;

  // The failure texts carry the port as their one "%d"; false: nothing open.
  bool Open(const char *host, int port, bool hasReadPort, int readPort, const char *sendFailure,
            const char *readFailure);
  void Send(const void *data, int n);
  // Each waiting datagram of the platform to read(data, n), in order, up to
  // MAX_READS read; true when any.
  template <class Read> bool ReceiveAll(Read read);

  bool IsOpen() const { return send_ != nullptr; }
  QNSocket *GetSendSocket() const { return send_; }
  const QNAddress &GetDestination() const { return destination_; }
  const char *GetHost() const { return host_.GetCString(); }
  int GetPort() const { return port_; }
  int GetReadPort() const; // the bound reply port (0: replies come to the send socket)
  int GetDroppedCount() const { return dropped_; }

private:
  // The next datagram of the platform, a stranger's dropped on the way;
  // each one read counts down reads, and none is read at 0.
  int ReadOne(unsigned char *buffer, int size, int &reads);

  QNSocket *send_ = nullptr, *read_ = nullptr;
  QNAddress destination_, readAddress_;
  qstring host_;
  int32_t port_ = 0;
  int32_t dropped_ = 0;
};

template <class Read> bool QMotionLink::ReceiveAll(Read read) {
  unsigned char buffer[MAX_DATAGRAM];
  bool any = false;
  int reads = MAX_READS, n;
  while ((n = ReadOne(buffer, sizeof buffer, reads)) > 0) {
    any = true;
    read(buffer, n);
  }
  return any;
}

// Reads the fields of one received datagram in order, little- or
// big-endian; a read past the end fails and leaves the value 0.
class QMotionReader {
public:
  QMotionReader(const unsigned char *data, int length, bool bigEndian)
      : data_(data), length_(length), bigEndian_(bigEndian) {}
  bool Int(int32_t &v) {
    uint32_t u = 0;
    bool ok = Word(u);
    v = int32_t(u);
    return ok;
  }
  bool Float(float &v) {
    uint32_t u = 0;
    bool ok = Word(u);
    memcpy(&v, &u, 4);
    return ok;
  }
  // Out of line: g++ 12 misjudges the inlined loop's stores at -O3.
  __attribute__((noinline)) bool Floats(float *v, int n) {
    bool ok = true;
    for (int i = 0; i < n; i++) ok = Float(v[i]) && ok;
    return ok;
  }
  bool Skip(int bytes) {
    if (bytes < 0 || at_ + bytes > length_) return failed_ = true, false;
    at_ += bytes;
    return true;
  }
  bool Short(uint16_t &v) {
    if (at_ + 2 > length_) return v = 0, failed_ = true, false;
    const unsigned char *p = data_ + at_;
    v = bigEndian_ ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]);
    at_ += 2;
    return true;
  }
  bool Byte(uint8_t &v) {
    if (at_ + 1 > length_) return v = 0, failed_ = true, false;
    v = data_[at_++];
    return true;
  }
  // The rest of the datagram as text, cut at its end or at n characters.
  void Text(char *out, int size, int n = 1 << 30) {
    int left = length_ - at_;
    if (n > left) n = left;
    if (n > size - 1) n = size - 1;
    if (n < 0) n = 0;
    memcpy(out, data_ + at_, size_t(n));
    out[n] = 0;
    at_ += n;
  }
  bool Failed() const { return failed_; }
  int Left() const { return length_ - at_; }

private:
  bool Word(uint32_t &u) {
    if (at_ + 4 > length_) return u = 0, failed_ = true, false;
    const unsigned char *p = data_ + at_;
    u = bigEndian_ ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                   : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    at_ += 4;
    return true;
  }

  const unsigned char *data_;
  int length_;
  int at_ = 0;
  bool bigEndian_;
  bool failed_ = false;
};
